// The rack queries behind the rack screen and the search dialog, and the software-settings
// lookups: statement texts and what the station takes from the replies.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "racks/rack_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

using RackQueries = RackFixture;

// The lab code is trimmed (" VELTRA " becomes 'VELTRA') but the group is kept as given (" PQ"
// stays ' PQ'); an empty group is sent as null, and a SCALE station adds two more arguments, 0 and
// 1, before the closing zeros.
TEST_F(RackQueries, PriorityStatement) {
    struct Case {
        const char* station;
        const char* lab_code;
        const char* group;
        const char* sql;
    };
    const Case cases[] = {
        {"JXR", " VELTRA ", "PQ", "labrack.dbo.get_rack_priority 'VELTRA' , 'PQ' , 0, 0, 0"},
        {"JXR", "VELTRA", "", "labrack.dbo.get_rack_priority 'VELTRA' , null, 0, 0, 0"},
        {"JXR", "VELTRA", " PQ", "labrack.dbo.get_rack_priority 'VELTRA' , ' PQ' , 0, 0, 0"},
        {"SCALE", "VELTRA", "KF", "labrack.dbo.get_rack_priority 'VELTRA' , 'KF' , 0, 0, 1, 0 , 0"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so statements[0] is the one statement this case produced.
        db.statements.clear();
        // The current station decides which form the statement takes.
        the_Employee().Station = c.station;
        the_Rack().Get_Rack_Priority(c.lab_code, c.group);
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0], c.sql);
    }
}

// The priority is trimmed (" RUSH " becomes 'RUSH') and an empty one is sent as null; an empty
// group leaves out @test_group entirely; SCALE adds the weight arguments, SPAT sets @spat to -1
// with @visual null, and VISUAL does the reverse.
TEST_F(RackQueries, OutstandingRacksStatement) {
    struct Case {
        const char* station;
        const char* group;
        const char* priority;
        const char* sql;
    };
    const Case cases[] = {
        {"JXR", "PQ", "",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , "
         "@priority = null"},
        {"JXR", "PQ", " RUSH ",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , "
         "@priority = 'RUSH'"},
        {"JXR", "", "", "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @priority = null"},
        {"SCALE", "KF", "",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'KF' , "
         "@priority = null, @weight_required = 1, @isWeighed = 0 "},
        {"SPAT", "VIS", "",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'VIS' , "
         "@priority = null, @spat = -1, @visual = null "},
        {"VISUAL", "VIS", "URGENT",
         "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'VIS' , "
         "@priority = 'URGENT', @spat = null, @visual = -1 "},
    };
    for (const Case& c : cases) {
        db.statements.clear();
        the_Employee().Station = c.station;
        the_Rack().Get_Samples(c.group, c.priority);
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0], c.sql);
    }
}

TEST_F(RackQueries, OutstandingRacksRowsAreHandedBackOpen) {
    // Every statement gets this two-row reply.
    db.always(
        Reply::table({"RACK_DESC", "RACK_ID"}, {{QString("PQ-001"), 1}, {QString("PQ-002"), 2}}));
    // The result set comes back open on its first row, and move_next steps to the second.
    platform::ResultSet rs = the_Rack().Get_Samples("PQ", "");
    ASSERT_TRUE(rs.is_open());
    EXPECT_EQ(rs.field("RACK_DESC"), Variant(QString("PQ-001")));
    rs.move_next();
    EXPECT_EQ(rs.field("RACK_ID"), Variant(2));
}

// true adds the isWeighed filter; the group is trimmed, and both a null and an all-blank group are
// sent as null.
TEST_F(RackQueries, TestGroupCountStatement) {
    the_Rack().Rack_Outstanding_Tests(true, Variant::null());
    the_Rack().Rack_Outstanding_Tests(false, QString(" PQ "));
    the_Rack().Rack_Outstanding_Tests(false, QString("   "));
    ASSERT_EQ(db.statements.size(), 3u);
    EXPECT_EQ(db.statements[0],
              "select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', null) where isWeighed = 1 ");
    EXPECT_EQ(db.statements[1], "select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', 'PQ') ");
    EXPECT_EQ(db.statements[2], "select * from labrack.dbo.TBL_TestGroup_Count('VELTRA', null) ");
}

TEST_F(RackQueries, SampleFoundStatement) {
    // Both values are trimmed before they go into the statement.
    the_Rack().Sample_Found(QString(" 00123 "), QString(" PQ "));
    EXPECT_EQ(db.statements.at(0),
              "exec labrack.dbo.Get_RackSample  @lab_number = '00123', @lab_code = 'VELTRA', "
              "@lab_id = null, @test_group = 'PQ', @weight_required = 0, @showWeighed = 0, "
              "@status = 'READY', @test = 'n' ");

    db.statements.clear();
    // A single quote in the number is doubled, so the text stays one SQL literal.
    the_Rack().Sample_Found(QString("12'3"), QString("PQ"));
    EXPECT_TRUE(db.statements.at(0).contains("@lab_number = '12''3', "));
}

// Sample_Found returns the trimmed RACK_DESC of the first row; with no result set, no row, a null
// name or a failed statement it falls back to the rack's current description, here CURRENT.
TEST_F(RackQueries, SampleFoundAnswers) {
    the_Rack().Rack_Desc = "CURRENT";
    struct Case {
        const char* what;
        Reply reply;
        QString answer;
    };
    const Case cases[] = {
        {"rack named", Reply::table({"RACK_DESC"}, {{QString(" PQ-007 ")}}), "PQ-007"},
        {"no row set", Reply::no_row_set(), "CURRENT"},
        {"columns, no row", Reply::table({"RACK_DESC"}), "CURRENT"},
        {"null rack name", Reply::table({"RACK_DESC"}, {{Variant::null()}}), "CURRENT"},
        {"statement failed", Reply::failed(), "CURRENT"},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.what);
        db.always(c.reply);
        EXPECT_EQ(the_Rack().Sample_Found(QString("123"), QString("PQ")), c.answer);
    }
}

TEST_F(RackQueries, SoftwareIdAndSettingsRows) {
    the_Rack().softWare_Name = " JXR ";
    // The reply is picked by statement text: the software lookup gets id 3, and anything else gets
    // one settings row.
    db.responder = [](const QString& sql) {
        if (sql.contains("Lab_Software (nolock)"))
            return Reply::table({"SOFTWARE_ID", "NAME"}, {{3, QString("JXR")}});
        return Reply::table({"SOFTWARE_ID", "SETTING", "VALUE"},
                            {{3, QString("COM_PORT"), QString("2")}});
    };
    // Two statements in order: the id is looked up by the trimmed name, then the NORMAL settings
    // for that id are fetched, and their rows are returned.
    platform::ResultSet rs = the_Rack().Software_GetSettings();
    EXPECT_EQ(the_Rack().softWare_id, Variant(3));
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[0],
              "SELECT * FROM   labrack.dbo.Lab_Software (nolock) WHERE  name = 'JXR' ");
    EXPECT_EQ(db.statements[1],
              "SELECT * FROM   labrack.dbo.Lab_Software_Settings (nolock) WHERE  software_id = 3 "
              "AND    type = 'NORMAL' ORDER BY     software_id, Setting");
    EXPECT_EQ(rs.field("SETTING"), Variant(QString("COM_PORT")));
}

TEST_F(RackQueries, UnknownSoftwareAsksForNoSettings) {
    // No name: no lookup, the id stays null, and the settings query matches nothing.
    the_Rack().softWare_id = 9;
    the_Rack().Software_GetSettings();
    EXPECT_TRUE(the_Rack().softWare_id.is_null());
    ASSERT_EQ(db.statements.size(), 1u);
    EXPECT_TRUE(db.statements[0].contains("WHERE  software_id = null AND"));

    // A name the database does not know.
    db.statements.clear();
    the_Rack().softWare_Name = "JXR";
    // The column exists but there is no row, so no id can be read and it stays null.
    db.always(Reply::table({"SOFTWARE_ID"}));
    the_Rack().Get_SoftwareId();
    EXPECT_TRUE(the_Rack().softWare_id.is_null());
    // Get_SoftwareId looks up only the id and does not go on to fetch settings.
    EXPECT_EQ(db.statements.size(), 1u);
}

}  // namespace

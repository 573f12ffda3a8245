// The statements the rack code and the PQ record send, against the embedded laboratory
// database: each must run and answer with every column the station reads.
#include <gtest/gtest.h>

#include "data/db_access.h"
#include "racks/labdb_fixture.h"
#include "racks/rack_sql.h"
#include "results/jxr_fdm.h"

using platform::ResultSet;
using platform::Variant;

namespace {

// Gives the contract tests their own suite name over the embedded-database fixture, so each test
// starts from a new demo database file in its own temporary folder, with technician kTechnician
// logged in at the JXR station.
class EmbeddedContract : public EmbeddedLabDbFixture {};

// Each case runs one statement built by the rack_sql helpers or the PQ record against the real
// database, then checks three things: that the cursor opens, that every listed column is present
// and, where has_row is set, that at least one row comes back.
TEST_F(EmbeddedContract, EveryCallAnswersWithTheColumnsTheStationReads) {
    // The fifteen columns the rack load reads, in the same order as SampleRow::columns() in the
    // fixture, so the fake database and the embedded one answer the station in the same shape.
    const QStringList rack_columns = {"RACK_ID",        "CURRENT_RACK_STATUS",
                                      "CURR_USER",      "CURR_STATION",
                                      "POSITION",       "RECEIVED_DATETIME",
                                      "DESIRED_WEIGHT", "STATUS",
                                      "PRIORITY",       "RUN_NO",
                                      "WORK_ORDER_NO",  "LAB_ID",
                                      "LAB_CODE",       "COMPONENT_CODE",
                                      "DOPICTURE"};
    // With an empty columns list only a nonzero column count is checked. A false has_row means the
    // demo data may leave that statement without rows, so only the shape of the answer is tested.
    struct Case {
        const char* what;
        QString sql;
        QStringList columns;
        bool has_row;
    };
    // The cases run in array order on one database, so the release (PUT) of rack 1 follows its
    // acquisition (GET) by the same technician. Blank priority and test-group arguments,
    // weighing-station variants and a null test group check that the statement builders still
    // produce statements that run.
    const Case cases[] = {
        {"rack positions", rack_sql::outstanding_rack_tests("PQ-0101", "PQ", "JXR"), rack_columns,
         true},
        {"rack positions, weighing station",
         rack_sql::outstanding_rack_tests("KF-0401", "KF", "SCALE"), rack_columns, true},
        {"acquire",
         rack_sql::rack_acquisition("1", kTechnician, "JXR", "GET"),
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         true},
        {"release",
         rack_sql::rack_acquisition("1", kTechnician, "JXR", "PUT"),
         {"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"},
         true},
        {"priorities", rack_sql::get_rack_priority("VELTRA", "PQ", "JXR"), {"PRIORITY"}, true},
        {"priorities, no group",
         rack_sql::get_rack_priority("VELTRA", "", "JXR"),
         {"PRIORITY"},
         true},
        {"priorities, weighing",
         rack_sql::get_rack_priority("VELTRA", "KF", "SCALE"),
         {"PRIORITY"},
         false},
        {"outstanding racks",
         rack_sql::outstanding_racks("VELTRA", "PQ", "", "JXR"),
         {"RACK_DESC", "RACK_ID"},
         true},
        {"outstanding racks, priority",
         rack_sql::outstanding_racks("VELTRA", "PQ", "RUSH", "JXR"),
         {"RACK_DESC", "RACK_ID"},
         true},
        {"outstanding racks, weighing",
         rack_sql::outstanding_racks("VELTRA", "KF", "", "SCALE"),
         {"RACK_DESC", "RACK_ID"},
         true},
        {"outstanding racks, water",
         rack_sql::outstanding_racks("VELTRA", "SCREEN", "", "SPAT"),
         {"RACK_DESC", "RACK_ID"},
         false},
        {"outstanding racks, visual",
         rack_sql::outstanding_racks("VELTRA", "SCREEN", "", "VISUAL"),
         {"RACK_DESC", "RACK_ID"},
         false},
        {"rack of a sample",
         rack_sql::get_rack_sample(QString("07310001"), "VELTRA", QString("PQ")),
         {"RACK_DESC"},
         true},
        {"test group counts", rack_sql::test_group_count("VELTRA", false, QString("PQ")), {}, true},
        {"weighed counts", rack_sql::test_group_count("VELTRA", true, Variant::null()), {}, false},
        {"software", rack_sql::lab_software("JXR"), {"SOFTWARE_ID"}, true},
        {"software settings", rack_sql::lab_software_settings(3), {}, true},
        {"save a PQ result",
         JXR_FDM::save_statement("07310001", kTechnician, "512"),
         {"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"},
         true},
        {"insert a redo", JXR_FDM::redo_statement("07310001", "Maria Lopez"), {"STATUS"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The SQL text goes to the station's own query function unchanged, so a statement that
        // fails here would also fail at a station.
        ResultSet rs = DB_Query(c.sql, true);
        // ASSERT rather than EXPECT: a statement that does not open ends the test with its SQL
        // text printed, instead of probing a closed result set.
        ASSERT_TRUE(rs.is_open()) << c.sql.toStdString();
        EXPECT_GT(rs.column_count(), 0);
        for (const QString& column : c.columns) {
            EXPECT_TRUE(rs.has_column(column)) << column.toStdString();
        }
        // eof() false means the cursor stands on a first row.
        if (c.has_row) {
            EXPECT_FALSE(rs.eof());
        }
        // Each result set is closed before the next statement runs.
        rs.close();
    }
    // The fixture's alert presenter collects every alert raised during the cases, so a database
    // problem reported only as an alert still fails the test, with all messages joined in the
    // output.
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

// Loads demo racks through Rack_Load against the real database and checks padding, converted
// fields, growth past twenty places and a rack that does not exist.
TEST_F(EmbeddedContract, LoadingDemoRacks) {
    Rack& rack = the_Rack();
    rack.Rack_Load("PQ-0103", "PQ");  // positions 3, 7, 12 and 18 only
    // Pos(k) is 1-based while the Pos field inside it is the 0-based index: position 3 sits at
    // index 2 and Pos(3).
    ASSERT_EQ(rack.Pos().Count(), 20);
    for (int i = 0; i < 20; ++i) {
        // Positions 3, 7, 12 and 18 map to indices 2, 6, 11 and 17; all other places are padding
        // with empty records.
        const bool filled = i == 2 || i == 6 || i == 11 || i == 17;
        EXPECT_EQ(rack.Pos(i + 1).Pos, i);
        EXPECT_EQ(rack.Pos(i + 1).Active, filled) << i;
        EXPECT_EQ(rack.Pos(i + 1).Rec->isEmpty, !filled) << i;
    }
    EXPECT_EQ(rack.Pos(18).Status, "DONE");  // PENDING in the database
    EXPECT_EQ(rack.Pos(12).Priority, "URGENT");
    EXPECT_FALSE(rack.Rack_id.isEmpty());
    EXPECT_LT(rack.Rack_Date, QDateTime::currentDateTime());

    // This rack has more than twenty places, so the list grows to 25 instead of being cut off.
    rack.Rack_Load("PQ-0102", "PQ");
    EXPECT_EQ(rack.Pos().Count(), 25);

    rack.Rack_Load("PQ-0101", "PQ");
    EXPECT_TRUE(rack.Pos(19).doPicture);
    EXPECT_EQ(rack.Pos(13).Run_no, 3);
    EXPECT_EQ(rack.Pos(17).Status, "DONE");  // PENDING

    // A rack of another laboratory's group, or no such rack: nothing loaded, nothing to acquire.
    rack.Rack_Load("NO SUCH RACK", "PQ");
    // An unknown description clears the rack id and still leaves twenty empty places.
    EXPECT_EQ(rack.Rack_id, "");
    EXPECT_EQ(rack.Pos().Count(), 20);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
}

TEST_F(EmbeddedContract, SampleSearchAndAcquisitionBetweenTwoTechnicians) {
    Rack& rack = the_Rack();
    // Rack_Desc is set before loading because the later reload reads it back from the rack.
    rack.Rack_Desc = "PQ-0101";
    rack.Rack_Load(rack.Rack_Desc, "PQ");
    // The work order stored at position 2 is used as the search key, so the test does not depend
    // on the demo data's numbering.
    const QString work_order = rack.Pos(2).Sample_Desc;
    EXPECT_EQ(rack.Sample_Found(work_order, QString("PQ")), "PQ-0101");
    // An unknown sample also answers with the loaded rack's description, so the return value alone
    // does not tell a hit from a miss.
    EXPECT_EQ(rack.Sample_Found(QString("99999999"), QString("PQ")), "PQ-0101");  // not found

    // GET acquires the rack for the employee the fixture logged in, and the holder is written back
    // to Curr_User.
    ASSERT_TRUE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User, Variant(kTechnician));

    // A colleague at another station is refused and told who holds the rack.
    the_Employee().Emp_Num = kColleague;
    the_Employee().Station = "JXR-2";
    // The refused GET leaves Curr_User and Curr_Station naming the holder and puts a non-empty
    // text in Rack_Status.
    EXPECT_FALSE(rack.Rack_Status_Update("GET"));
    EXPECT_EQ(rack.Curr_User.to_int32(), kTechnician);
    EXPECT_EQ(rack.Curr_Station, "JXR");
    EXPECT_FALSE(rack.Rack_Status.isEmpty());
    EXPECT_FALSE(rack.Rack_Status_Update("PUT"));  // nor can the colleague release it

    the_Employee().Emp_Num = kTechnician;
    the_Employee().Station = "JXR";
    // The holder, back at the original station, can release.
    EXPECT_TRUE(rack.Rack_Status_Update("PUT"));
    // A reload reads the holder columns fresh: after the release CURR_USER comes back as an
    // empty-text Variant and the station as an empty string.
    rack.Rack_Load(rack.Rack_Desc, "PQ");
    EXPECT_EQ(rack.Curr_User, Variant(QString()));
    EXPECT_EQ(rack.Curr_Station, "");
}

}  // namespace

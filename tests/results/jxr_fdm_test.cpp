// The PQ result record: the save and redo calls and how their replies are taken.
#include "results/jxr_fdm.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "racks/rack_fixture.h"
#include "results/prt_count.h"
#include "results/screen.h"
#include "results/weights.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// Builds a one-row reply with the four columns Save_Results reads. Only the status has to be
// given; the defaults are the identity a successful save should leave in the record.
Reply save_reply(Variant status, Variant lab_id = 777, Variant lab_code = QString("VELTRA"),
                 Variant run_no = 2) {
    return Reply::table({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"},
                        {{status, lab_id, lab_code, run_no}});
}

// RackFixture supplies the database double (db), the collected alerts and the global settings used
// below. SetUp seeds a known identity so each test can tell whether a reply was taken or the
// record was left alone.
class JxrFdm : public RackFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up before the record is seeded.
        RackFixture::SetUp();
        rec.Lab_Id = "111";
        rec.Lab_Code = "OLD";
        rec.Run_no = 1;
        rec.Status = "READY";
    }
    // Failed saves must not take any part of the reply; this checks that all four fields still
    // hold their SetUp values.
    void expect_unchanged() {
        EXPECT_EQ(rec.Lab_Id, "111");
        EXPECT_EQ(rec.Lab_Code, "OLD");
        EXPECT_EQ(rec.Run_no, 1);
        EXPECT_EQ(rec.Status, "READY");
    }
    JXR_FDM rec;
};

// The call text's lab code differs from the record's Lab_Code ("OLD" from SetUp), so Save_Results
// does not take the lab code from the record. The fields after the result, @completed 'Y' and
// @test 'N', are fixed.
TEST_F(JxrFdm, SaveCallText) {
    // db.always gives every call this reply, so the single Save_Results call receives a DONE row.
    db.always(save_reply(QString("DONE")));
    rec.Save_Results("987", 42, QString("512"));
    ASSERT_EQ(db.statements.size(), 1u);
    EXPECT_EQ(db.statements[0],
              "exec Lab.dbo.tgrp_PQ_upd @labnumber = '987', @labcode = 'VELTRA', @pq = '512', "
              "@empnum = 42, @completed = 'Y', @test = 'N' ");

    // Blanks around the lab number and the result are trimmed; a numeric result is sent as its
    // text; a negative employee number stays a plain decimal.
    rec.Save_Results(" 987 ", -1, 512.0);
    // The second call shows three rules: " 987 " is trimmed to '987', the numeric 512.0 is sent as
    // '512' rather than '512.0', and -1 is sent unquoted.
    EXPECT_EQ(db.statements[1],
              "exec Lab.dbo.tgrp_PQ_upd @labnumber = '987', @labcode = 'VELTRA', @pq = '512', "
              "@empnum = -1, @completed = 'Y', @test = 'N' ");
}

// The quote is doubled in the SQL text ('98''7'), so the procedure receives the lab number exactly
// as typed.
TEST_F(JxrFdm, LabNumberWithAQuoteReachesTheProcedureIntact) {
    db.always(save_reply(QString("DONE")));
    rec.Save_Results("98'7", 42, QString("5"));
    EXPECT_EQ(db.statements.at(0),
              "exec Lab.dbo.tgrp_PQ_upd @labnumber = '98''7', @labcode = 'VELTRA', @pq = '5', "
              "@empnum = 42, @completed = 'Y', @test = 'N' ");
    // Redo_Sample doubles quotes the same way. Only its lab number fragment is checked here.
    rec.Redo_Sample("98'7", "x");
    EXPECT_TRUE(db.statements.at(1).contains("@labnumber = '98''7', "));
}

TEST_F(JxrFdm, SaveReplies) {
    struct Case {
        const char* what;
        Variant status;
        bool ok;
        QString stored;
    };
    // Status matching trims blanks and is case-sensitive. A trimmed PENDING is stored as DONE and
    // counts as a success. A lower-case "done" fails. Any other word is stored trimmed and fails.
    const Case cases[] = {
        {"done", QString("DONE"), true, "DONE"},
        {"pending with blanks", QString("  PENDING "), true, "DONE"},
        {"lower-case done", QString("done"), false, "done"},
        {"other status", QString(" READY "), false, "READY"},
        {"empty status", QString(""), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // saveOk starts as the opposite of the expected result, so the check proves that
        // Save_Results set the flag.
        rec.saveOk = !c.ok;
        db.always(save_reply(c.status, QString("4242"), QString("LABX"), 3));
        rec.Save_Results("987", 42, QString("512"));
        EXPECT_EQ(rec.saveOk, c.ok);
        EXPECT_EQ(rec.Status, c.stored);
        // The identity columns are taken from the row whether or not the status was accepted.
        EXPECT_EQ(rec.Lab_Id, "4242");
        EXPECT_EQ(rec.Lab_Code, "LABX");
        EXPECT_EQ(rec.Run_no, 3);
    }
}

TEST_F(JxrFdm, FailedSavesNeverReportSuccess) {
    struct Case {
        const char* what;
        Reply reply;
    };
    // Each reply here is unusable. A missing row, a missing row set, a failed call, a null, or a
    // missing column all leave saveOk false and the record as SetUp made it. 40000 is above the
    // signed 16-bit maximum of 32767.
    const Case cases[] = {
        {"no row", Reply::table({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"})},
        {"no row set", Reply::no_row_set()},
        {"call failed", Reply::failed(50000, "sample not found")},
        {"null status", save_reply(Variant::null())},
        {"null lab id", save_reply(QString("DONE"), Variant::null())},
        {"run number beyond 16 bits", save_reply(QString("DONE"), 777, QString("VELTRA"), 40000)},
        {"column missing", Reply::table({"STATUS"}, {{QString("DONE")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.saveOk = true;
        db.always(c.reply);
        // A failed or malformed reply is not thrown out of Save_Results.
        ASSERT_NO_THROW(rec.Save_Results("987", 42, QString("512")));
        EXPECT_FALSE(rec.saveOk);
        expect_unchanged();
    }
    EXPECT_TRUE(alerts.isEmpty());  // DB_Query speaks for the database; nothing added here
}

TEST_F(JxrFdm, UnreachableDatabaseIsAFailedSaveThatTheTechnicianHearsOf) {
    // An unreachable database is the one failure that alerts the technician, and the alert names
    // the lab number.
    db.unreachable = true;
    rec.saveOk = true;
    ASSERT_NO_THROW(rec.Save_Results("987", 42, QString("512")));
    EXPECT_FALSE(rec.saveOk);
    expect_unchanged();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("987"));
    // The redo call against the same unreachable database adds exactly one more alert.
    EXPECT_FALSE(rec.Redo_Sample("987", "x"));
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(JxrFdm, SimulationSavesWithoutTheDatabase) {
    // In Debug_Mode no statement is sent. The save still reports DONE and sets the lab code, but
    // Lab_Id keeps its SetUp value.
    g().Debug_Mode = true;
    rec.Save_Results("987", 42, QString("512"));
    EXPECT_TRUE(rec.saveOk);
    EXPECT_EQ(rec.Status, "DONE");
    EXPECT_EQ(rec.Lab_Code, "VELTRA");
    EXPECT_EQ(rec.Lab_Id, "111");
    EXPECT_TRUE(rec.Redo_Sample("987", "x"));
    EXPECT_TRUE(db.statements.empty());
}

TEST_F(JxrFdm, RedoCallText) {
    // In the redo comment text the employee's full name is trimmed and its quote doubled. The name
    // argument passed to Redo_Sample does not appear in the call.
    the_Employee().Full_name = QString("  Dana O'Hara ");
    db.always(Reply::table({"STATUS"}, {{QString("READY")}}));
    // Unlike Save_Results, Redo_Sample does not trim the lab number, so the leading blank reaches
    // the call text.
    rec.Redo_Sample(" 987", "ignored name");
    ASSERT_EQ(db.statements.size(), 1u);
    EXPECT_EQ(db.statements[0],
              "exec Lab.dbo.labtrack_inserttest  @labnumber = ' 987', @labcode = 'VELTRA', "
              "@testgrp = 'PQ', @class = 'REDO', @comments = 'Test inserted by technician "
              "(Dana O''Hara)',@return_status = 'Y'");
}

// Redo_Sample returns true only when STATUS, after trimming, is exactly READY. A missing row, a
// null or a failed call gives false.
TEST_F(JxrFdm, RedoIsReadyOnlyWhenTheDatabaseSaysSo) {
    struct Case {
        const char* what;
        Reply reply;
        bool ready;
    };
    const Case cases[] = {
        {"ready", Reply::table({"STATUS"}, {{QString("READY")}}), true},
        {"ready with blanks", Reply::table({"STATUS"}, {{QString(" READY  ")}}), true},
        {"lower case", Reply::table({"STATUS"}, {{QString("ready")}}), false},
        {"inserted but pending", Reply::table({"STATUS"}, {{QString("PENDING")}}), false},
        {"no row", Reply::table({"STATUS"}), false},
        {"null status", Reply::table({"STATUS"}, {{Variant::null()}}), false},
        {"call failed", Reply::failed(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.always(c.reply);
        EXPECT_EQ(rec.Redo_Sample("987", "x"), c.ready);
    }
}

// This record supports no removal and no history: both calls return at once and nothing is sent.
TEST_F(JxrFdm, NoHistoryAndNoRemoval) {
    EXPECT_FALSE(rec.Remove_Sample("987", "CANCEL"));
    EXPECT_FALSE(rec.Get_JXR_History("987").is_open());
    EXPECT_TRUE(db.statements.empty());
}

// Start values of three other record types, built without a fixture or database.
TEST(OtherRecords, StartValues) {
    Screen screen;
    EXPECT_EQ(screen.Insert_Code, "Default test package");
    EXPECT_EQ(screen.Appearance, "");
    EXPECT_EQ(screen.dflt_Appearance, screen.Appearance);
    EXPECT_EQ(screen.dflt_status_Image, 0);
    EXPECT_FALSE(screen.Edited);
    Weights weights;
    EXPECT_EQ(weights.Weight, weights.dflt_Weight);
    PrtCount pc;
    EXPECT_FALSE(pc.saveOk);
}

}  // namespace

// The particle-count record: its import, redo and test-action calls, how their replies are
// taken, simulation mode, and the calls against the embedded laboratory database.
#include "results/prt_count.h"

#include <gtest/gtest.h>

#include "data/db_access.h"
#include "platform/errors.h"
#include "racks/labdb_fixture.h"
#include "racks/rack_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// A one-row import reply. Its default identity (4242, LABX, run 3) differs from the SetUp values,
// so taking the reply is visible.
Reply import_reply(Variant status, Variant lab_id = QString("4242"),
                   Variant lab_code = QString("LABX"), Variant run_no = 3) {
    return Reply::table({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"},
                        {{status, lab_id, lab_code, run_no}});
}

// Fixture with the same seeded identity as the PQ record tests, so untouched fields can be checked
// after failures.
class PrtCountRecord : public RackFixture {
  protected:
    void SetUp() override {
        RackFixture::SetUp();
        rec.Lab_Id = "111";
        rec.Lab_Code = "OLD";
        rec.Run_no = 1;
        rec.Status = "READY";
    }
    // Save_Results arguments, in order: lab number, employee number, sample volume, then the seven
    // counts sent as @pc2m, @pc5m, @pc15m, @pc25m, @pc50m, @pc100m and @pc200m, and a last text
    // that does not appear in the import call.
    void save(const QString& lab_number = "987") {
        rec.Save_Results(lab_number, 42, 10, 1200, 300, 40, 12, 3, 1, 0, "not sent");
    }
    void expect_unchanged() {
        EXPECT_EQ(rec.Lab_Id, "111");
        EXPECT_EQ(rec.Lab_Code, "OLD");
        EXPECT_EQ(rec.Run_no, 1);
        EXPECT_EQ(rec.Status, "READY");
    }
    PrtCount rec;
};

TEST_F(PrtCountRecord, ImportCallTexts) {
    struct Case {
        const char* what;
        QString lab_number;
        Variant volume, pc2, pc200;
        int16_t emp;
        QString expected;
    };
    // The cases vary the lab number, volume, first and last count, and employee number. In the
    // third case a null count is sent as an empty quoted value, and quotes are doubled in every
    // quoted value, including the volume.
    const Case cases[] = {
        {"ordinary values", "987", 10, 1200, 0, 42,
         "exec Lab.dbo.import_PC002 @labnumber = '987', @instrumentid = 'PC002', @filename = "
         "'USER_INTERFACE', @labcode = 'VELTRA', @method = 'ISO4406', @sampleVolume = '10', "
         "@factorVolume = 1, @pc2m = '1200', @pc5m = '300', @pc15m = '40', @pc25m = '12', @pc50m "
         "= '3', @pc100m = '1', @pc200m = '0', @empnum = 42, @test = 'N' "},
        {"blanks trimmed, texts and fractions", "  987 ", QString(" 12.5 "), 1200.0, QString("0 "),
         -1,
         "exec Lab.dbo.import_PC002 @labnumber = '987', @instrumentid = 'PC002', @filename = "
         "'USER_INTERFACE', @labcode = 'VELTRA', @method = 'ISO4406', @sampleVolume = '12.5', "
         "@factorVolume = 1, @pc2m = '1200', @pc5m = '300', @pc15m = '40', @pc25m = '12', @pc50m "
         "= '3', @pc100m = '1', @pc200m = '0', @empnum = -1, @test = 'N' "},
        {"null count sent blank, quotes doubled", "98'7", QString("1'0"), 1200, Variant::null(), 42,
         "exec Lab.dbo.import_PC002 @labnumber = '98''7', @instrumentid = 'PC002', @filename = "
         "'USER_INTERFACE', @labcode = 'VELTRA', @method = 'ISO4406', @sampleVolume = '1''0', "
         "@factorVolume = 1, @pc2m = '1200', @pc5m = '300', @pc15m = '40', @pc25m = '12', @pc50m "
         "= '3', @pc100m = '1', @pc200m = '', @empnum = 42, @test = 'N' "},
    };
    // One reply serves all cases. Clearing statements on each pass keeps index 0 pointing at the
    // current case's call.
    db.always(import_reply(QString("DONE")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.statements.clear();
        rec.Save_Results(c.lab_number, c.emp, c.volume, c.pc2, 300, 40, 12, 3, 1, c.pc200, "x");
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0], c.expected);
    }
}

// Neither call trims the lab number. Remove_Sample takes its employee number from the_Employee
// (1001) rather than from an argument. It doubles the quote in the action ('CAN''T').
TEST_F(PrtCountRecord, RedoAndActionCallTextsKeepTheLabNumberAsGiven) {
    the_Employee().Full_name = QString("  Dana O'Hara ");
    the_Employee().Emp_Num = 1001;
    // The row carries both columns, so the redo call (STATUS) and the action call (LAB_STATUS)
    // each find the column they read.
    db.always(Reply::table({"STATUS", "LAB_STATUS"}, {{QString("READY"), QString("DONE")}}));
    rec.Redo_Sample(" 987 ", "ignored name");
    rec.Remove_Sample(" 987 ", "CAN'T");
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[0],
              "exec Lab.dbo.labtrack_inserttest  @labnumber = ' 987 ', @labcode = 'VELTRA', "
              "@testgrp = 'PrtCount', @class = 'REDO', @comments = 'Test inserted by technician "
              "(Dana O''Hara)',@return_status = 'Y'");
    EXPECT_EQ(db.statements[1],
              "exec lab.dbo.labtrack_testaction @labnumber = ' 987 ', @empnum = 1001, @labcode = "
              "'VELTRA', @testgrp = 'PrtCount', @testaction = 'CAN''T' ");
}

TEST_F(PrtCountRecord, ImportReplies) {
    struct Case {
        const char* what;
        Variant status;
        bool ok;
        QString stored;
    };
    // Only a trimmed, exact-case DONE is accepted. PENDING is stored as it stands and fails,
    // unlike the PQ record, which turns PENDING into DONE.
    const Case cases[] = {
        {"done", QString("DONE"), true, "DONE"},
        {"done with blanks", QString("  DONE "), true, "DONE"},
        {"pending is not an accepted import", QString("PENDING"), false, "PENDING"},
        {"lower-case done", QString("done"), false, "done"},
        {"empty status", QString(""), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting with the opposite flag proves that the save set it.
        rec.saveOk = !c.ok;
        db.always(import_reply(c.status));
        save();
        EXPECT_EQ(rec.saveOk, c.ok);
        EXPECT_EQ(rec.Status, c.stored);
        // The row's identity is taken whatever the status says.
        EXPECT_EQ(rec.Lab_Id, "4242");
        EXPECT_EQ(rec.Lab_Code, "LABX");
        EXPECT_EQ(rec.Run_no, 3);
    }
}

TEST_F(PrtCountRecord, FailedImportsNeverReportSuccess) {
    struct Case {
        const char* what;
        Reply reply;
    };
    // The same unusable replies as for the PQ record. 40000 is again above the signed 16-bit
    // maximum, and here it is the lab code that is null.
    const Case cases[] = {
        {"no row", Reply::table({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"})},
        {"no row set", Reply::no_row_set()},
        {"call failed", Reply::failed(50000, "The value of @pc2m is not a number.")},
        {"null status", import_reply(Variant::null())},
        {"null lab code", import_reply(QString("DONE"), QString("4242"), Variant::null())},
        {"run number beyond 16 bits", import_reply(QString("DONE"), 1, QString("V"), 40000)},
        {"column missing", Reply::table({"STATUS"}, {{QString("DONE")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.saveOk = true;
        db.always(c.reply);
        ASSERT_NO_THROW(save());
        EXPECT_FALSE(rec.saveOk);
        expect_unchanged();
    }
    EXPECT_TRUE(alerts.isEmpty());  // DB_Query speaks for the database; nothing added here

    // A value with no text (an object) is never sent.
    db.statements.clear();
    rec.saveOk = true;
    // A Variant holding a shared pointer has no text form. The whole import is then abandoned
    // before any SQL is built, so no statement is recorded and saveOk is false.
    rec.Save_Results("987", 42, Variant(std::make_shared<int>(1)), 1, 1, 1, 1, 1, 1, 1, "");
    EXPECT_FALSE(rec.saveOk);
    EXPECT_TRUE(db.statements.empty());
}

TEST_F(PrtCountRecord, RedoAndActionOutcomes) {
    struct Case {
        const char* what;
        Reply reply;
        bool redo;    // labtrack_inserttest reads STATUS, true for READY
        bool action;  // labtrack_testaction reads LAB_STATUS, true for DONE
    };
    // Builds a one-row reply carrying both status columns, so one reply drives both calls.
    auto row = [](Variant status, Variant lab_status) {
        return Reply::table({"STATUS", "LAB_STATUS"}, {{status, lab_status}});
    };
    // "other words" shows that each call reads only its own column: STATUS DONE fails the redo,
    // and LAB_STATUS HOLD fails the action. Matching trims blanks and is case-sensitive.
    const Case cases[] = {
        {"ready / done", row(QString("READY"), QString("DONE")), true, true},
        {"with blanks", row(QString(" READY  "), QString(" DONE ")), true, true},
        {"lower case", row(QString("ready"), QString("done")), false, false},
        {"other words", row(QString("DONE"), QString("HOLD")), false, false},
        {"nulls", row(Variant::null(), Variant::null()), false, false},
        {"no row", Reply::table({"STATUS", "LAB_STATUS"}), false, false},
        {"call failed", Reply::failed(), false, false},
        {"column missing", Reply::table({"OTHER"}, {{1}}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.always(c.reply);
        EXPECT_EQ(rec.Redo_Sample("987", "x"), c.redo);
        EXPECT_EQ(rec.Remove_Sample("987", "CANCEL"), c.action);
    }
    expect_unchanged();  // neither call touches the record
}

// Each of the three calls adds one alert naming the lab number and saying the database cannot be
// reached. The save's blank-padded lab number still yields "987" in its alert.
TEST_F(PrtCountRecord, UnreachableDatabaseFailsEveryCallAndTheTechnicianHearsOfIt) {
    db.unreachable = true;
    rec.saveOk = true;
    ASSERT_NO_THROW(save(" 987 "));
    EXPECT_FALSE(rec.saveOk);
    expect_unchanged();
    EXPECT_FALSE(rec.Redo_Sample("987", "x"));
    EXPECT_FALSE(rec.Remove_Sample("987", "CANCEL"));
    ASSERT_EQ(alerts.size(), 3);
    for (const QString& a : alerts) {
        EXPECT_TRUE(a.contains("987")) << a.toStdString();
        EXPECT_TRUE(a.contains("cannot be reached")) << a.toStdString();
    }
}

// A failing reply is installed, yet Debug_Mode sends nothing. All three calls report success, the
// status becomes DONE, the lab code is set, and Lab_Id and Run_no keep their SetUp values.
TEST_F(PrtCountRecord, SimulationReportsSuccessWithoutTheDatabase) {
    g().Debug_Mode = true;
    db.always(Reply::failed());
    save();
    EXPECT_TRUE(rec.saveOk);
    EXPECT_EQ(rec.Status, "DONE");
    EXPECT_EQ(rec.Lab_Code, "VELTRA");
    EXPECT_EQ(rec.Lab_Id, "111");
    EXPECT_EQ(rec.Run_no, 1);
    EXPECT_TRUE(rec.Redo_Sample("987", "x"));
    EXPECT_TRUE(rec.Remove_Sample("987", "CANCEL"));
    EXPECT_TRUE(db.statements.empty());
}

// History is not available for this record: the result set comes back closed and nothing is sent.
TEST_F(PrtCountRecord, NoHistory) {
    EXPECT_FALSE(rec.Get_PC_History("987").is_open());
    EXPECT_TRUE(db.statements.empty());
}

// ---- Against the embedded laboratory database ------------------------------------------------

class PrtCountOnLabDb : public EmbeddedLabDbFixture {
  protected:
    // Sets the station and technician, then loads a rack whose positions the tests below read by
    // number.
    void SetUp() override {
        EmbeddedLabDbFixture::SetUp();
        the_Employee().Station = "PC";
        the_Employee().Full_name = QString("Maria Lopez");
        the_Rack().Rack_Load("PC-0201", "PrtCount");
    }
    // The record of a rack position (1-based), as the rack loader made it.
    PrtCount& record(int position) {
        // The cast yields null if the position's record is not a PrtCount, which EXPECT_NE
        // reports.
        auto* rec = dynamic_cast<PrtCount*>(the_Rack().Pos(position).Rec.get());
        EXPECT_NE(rec, nullptr);
        return *rec;
    }
    // The position's Sample_Desc is what these tests pass as the lab number.
    QString work_order(int position) { return the_Rack().Pos(position).Sample_Desc; }
    // The particle counts stored for the sample's latest run.
    Variant stored(const QString& lab_number, const char* column) {
        // Reads the stored counts back through the history procedure. An empty Variant is returned
        // when there is no row.
        ResultSet rs =
            DB_Query("exec labrack.dbo.get_PC_History @labCode = 'VELTRA', @labNumber = '" +
                         lab_number + "'",
                     true);
        return rs.eof() ? Variant() : rs.field(column);
    }
};

TEST_F(PrtCountOnLabDb, ImportStoresTheCountsAndTheRecordTakesTheReply) {
    PrtCount& rec = record(4);
    const QString wo = work_order(4);
    ASSERT_EQ(rec.Status, "READY");
    // Lab_Code is blanked so the check below proves it came from the reply.
    rec.Lab_Code = "";
    rec.Save_Results(wo, kTechnician, QString("25"), 2100, 640, 81, 20, 5, 2, 0, "");
    EXPECT_TRUE(rec.saveOk);
    EXPECT_EQ(rec.Status, "DONE");
    EXPECT_EQ(rec.Lab_Code, "VELTRA");
    EXPECT_EQ(rec.Lab_Id, the_Rack().Pos(4).Lab_Id);
    EXPECT_EQ(rec.Run_no, 1);
    // The counts and volume given to Save_Results are read back from the database, and the stored
    // status is DONE.
    EXPECT_EQ(stored(wo, "PC2").to_int32(), 2100);
    EXPECT_EQ(stored(wo, "PC15").to_int32(), 81);
    EXPECT_EQ(stored(wo, "SAMPLE_VOLUME").to_int32(), 25);
    EXPECT_EQ(stored(wo, "STATUS").to_text(), "DONE");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("|").toStdString();
}

TEST_F(PrtCountOnLabDb, RefusedImportsAreFailedSavesWithTheDatabasesReason) {
    PrtCount& rec = record(5);
    const QString wo = work_order(5);
    // A count that is no number, and a lab number carrying a quote: both reach the procedure
    // as typed and are refused by it.
    rec.Save_Results(wo, kTechnician, QString("10"), QString("12'00"), 1, 1, 1, 1, 1, 1, "");
    // A count that is not a number is refused by the procedure. The alert carries the database
    // error number and the value as typed, with the quote not doubled.
    EXPECT_FALSE(rec.saveOk);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("Error[50000]"));
    EXPECT_TRUE(alerts[0].contains("12'00")) << alerts[0].toStdString();

    // A lab number with a quote is also refused, and its alert shows the number as typed.
    rec.Save_Results("0731'0005", kTechnician, 10, 1, 1, 1, 1, 1, 1, 1, "");
    EXPECT_FALSE(rec.saveOk);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[1].contains("0731'0005")) << alerts[1].toStdString();
    // Both refusals leave the record's status and the stored status at READY.
    EXPECT_EQ(rec.Status, "READY");
    EXPECT_EQ(stored(wo, "STATUS").to_text(), "READY");
}

TEST_F(PrtCountOnLabDb, RedoAfterAnImportAndTestActions) {
    PrtCount& rec = record(6);
    const QString wo = work_order(6);
    // An import first, so the redo below works on a finished run.
    rec.Save_Results(wo, kTechnician, 10, 1, 1, 1, 1, 1, 1, 1, "");
    ASSERT_TRUE(rec.saveOk);
    // The redo starts a second run (RUN_NO 2) and puts the test back to READY.
    EXPECT_TRUE(rec.Redo_Sample(wo, "ignored"));
    EXPECT_EQ(stored(wo, "RUN_NO").to_int32(), 2);
    EXPECT_EQ(stored(wo, "STATUS").to_text(), "READY");

    // HOLD parks the test (not done), CANCEL closes it.
    EXPECT_FALSE(rec.Remove_Sample(wo, "HOLD"));
    EXPECT_EQ(stored(wo, "STATUS").to_text(), "HOLD");
    // Remove_Sample returns true only when the resulting LAB_STATUS is DONE, so HOLD gives false
    // and CANCEL gives true.
    EXPECT_TRUE(rec.Remove_Sample(wo, "CANCEL"));
    EXPECT_EQ(stored(wo, "STATUS").to_text(), "DONE");
    // An action the database does not know is refused and said so.
    EXPECT_FALSE(rec.Remove_Sample(wo, "SHRED"));
    // The false from HOLD raised no alert. The only alert comes from the refused action SHRED.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("SHRED"));
}

}  // namespace

// The sample-weight record: the weight check, the two update commands of a save and their
// outcomes, against a recording database and against the embedded laboratory database.
#include "results/weights.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/db_access.h"
#include "racks/labdb_fixture.h"
#include "racks/rack_fixture.h"

using fakedb::Reply;
using platform::Variant;

namespace {

// Exact alert text expected when a zero or negative weight is entered; the weight check compares
// the whole alert list against this one entry.
constexpr const char* kNegative = "A negative weight value is not a valid";

// Each test starts from a record keyed by lab id 2503176, run 1, in test group KF with status
// READY, so the expected command texts below can name these values literally.
class WeightsTest : public RackFixture {
  protected:
    void SetUp() override {
        RackFixture::SetUp();
        g().Curr_TestGroup = "KF";
        rec.Lab_Id = "2503176";
        rec.Lab_Code = "VELTRA";
        rec.Run_no = 1;
        rec.Status = "READY";
    }
    Weights rec;
};

// A fresh record has an empty weight equal to its empty baseline, so nothing counts as changed
// until a weight is assigned.
TEST_F(WeightsTest, NewRecordIsUnweighedAndUnchanged) {
    EXPECT_EQ(rec.Weight, "");
    EXPECT_EQ(rec.dflt_Weight, "");
    EXPECT_FALSE(rec.isChanged());
    EXPECT_EQ(rec.class_name(), "Weights");
}

// Each case resets the weight to "7", so an unchanged "7" afterwards shows a rejected entry that
// left the field alone.
TEST_F(WeightsTest, WeightCheck) {
    struct Case {
        const char* what;
        Variant entered;
        bool accepted;
        QString stored;  // Weight afterwards (it starts as "7")
        bool message;
    };
    // The accepted cases show the lower-case unit "g" and anything after it being cut off ("12g5"
    // keeps "12"). Zero and negatives are rejected with the alert, while other unreadable input is
    // rejected silently. Empty text or an empty value is accepted and clears the field.
    const Case cases[] = {
        {"number with a blank and the unit", QString("12.5 g"), true, "12.5", false},
        {"number with the unit", QString("12.5g"), true, "12.5", false},
        {"blanks around", QString("  4.25  "), true, "4.25", false},
        {"unit followed by more text", QString("12g5"), true, "12", false},
        {"a double", 12.5, true, "12.5", false},
        {"an integer", 3, true, "3", false},
        {"upper-case unit is not cut", QString("12.5G"), false, "7", false},
        {"unit alone", QString("g"), false, "7", false},
        {"other unit", QString("5 mg"), false, "7", false},
        {"no number", QString("abc"), false, "7", false},
        {"only blanks", QString("   "), false, "7", false},
        {"two points", QString("1.2.3 g"), false, "7", false},
        {"null", Variant::null(), false, "7", false},
        {"zero", QString("0"), false, "7", true},
        {"zero grams", QString("0 g"), false, "7", true},
        {"negative", QString("-3"), false, "7", true},
        {"negative number", -0.5, false, "7", true},
        {"empty text clears", QString(""), true, "", false},
        {"empty value clears", Variant(), true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so that each case's alert check sees only the alerts raised by its own
        // entry.
        alerts.clear();
        rec.Weight = "7";
        EXPECT_EQ(rec.Weight_Assigned(c.entered), c.accepted);
        EXPECT_EQ(rec.Weight, c.stored);
        if (c.message) {
            EXPECT_EQ(alerts, QStringList{kNegative});
        } else {
            EXPECT_TRUE(alerts.isEmpty());
        }
    }
    // The check only validates and stores the value; no case may send a statement to the database.
    EXPECT_TRUE(db.statements.empty());
}

// Each group maps to its own weight table: KF to kf, tbn to tbn, "TAN MAN" to tanman, "TAN Auto"
// to tanauto. SpecGravity keeps its mixed case.
TEST_F(WeightsTest, SaveCallTextsPerTestGroup) {
    struct Case {
        QString group;
        const char* table;
    };
    const Case cases[] = {
        {"KF", "kf"},
        {"tbn", "tbn"},
        {"TAN MAN", "tanman"},
        {"TAN Auto", "tanauto"},
        {"SpecGravity", "SpecGravity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        db.statements.clear();
        g().Curr_TestGroup = c.group;
        // The baseline and status are reset because a successful save in the previous case set
        // them to the saved command form and DONE.
        rec.dflt_Weight = "";
        rec.Status = "READY";
        ASSERT_TRUE(rec.Weight_Assigned(QString("123.456 g")));
        EXPECT_TRUE(rec.Save_Weight(1002));
        ASSERT_EQ(db.statements.size(), 2u);
        // The expected weight is '123.4': 123.456 appears cut to five characters and is not
        // rounded. Only the row of this run that has no completion date is updated.
        EXPECT_EQ(db.statements[0], QString("update lab.dbo.testgroup_") + c.table +
                                        " set    weight =  '123.4' ,        emp_num = 1002 where  "
                                        "lab_id = 2503176 and    run_no = 1 and    date_completed "
                                        "is null ");
        // The tracking command names the test group as the station holds it.
        EXPECT_EQ(db.statements[1],
                  "update lab.dbo.lab_tracking set    weight =  '123.4'  where  lab_id = 2503176 "
                  "and    test_group = '" +
                      c.group + "' and    status = 'READY' and    isNumeric(weight) = 0 ");
        // After both commands succeed with a weight, the test is DONE and the field and the
        // baseline both hold the quoted command form, so the record no longer reports a change.
        EXPECT_EQ(rec.Status, "DONE");
        EXPECT_EQ(rec.Weight, " '123.4' ");
        EXPECT_EQ(rec.dflt_Weight, " '123.4' ");
        EXPECT_FALSE(rec.isChanged());
    }
}

TEST_F(WeightsTest, ValuesAroundTheCommand) {
    // Blanks around the lab id and the employee number are trimmed; the run number is decimal;
    // an apostrophe in a weight set through the field stays inside its quotes.
    rec.Lab_Id = " 2503176 ";
    rec.Run_no = 3;
    // Set directly on the field rather than through the weight check. The expected command shows
    // the apostrophe doubled to '1''2', so it stays inside the quotes.
    rec.Weight = "1'2";
    // The employee number is passed as text with blanks; the command shows it trimmed to 1002.
    EXPECT_TRUE(rec.Save_Weight(QString(" 1002 ")));
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_EQ(db.statements[0],
              "update lab.dbo.testgroup_kf set    weight =  '1''2' ,        emp_num = 1002 where  "
              "lab_id = 2503176 and    run_no = 3 and    date_completed is null ");
    EXPECT_TRUE(db.statements[1].startsWith(
        "update lab.dbo.lab_tracking set    weight =  '1''2'  where  lab_id = 2503176 and"));
}

// First a real weight is saved so that the baseline is " '12.5' "; clearing it afterwards then
// counts as a change.
TEST_F(WeightsTest, ClearedWeightWritesNullAndLeavesTheTestReady) {
    ASSERT_TRUE(rec.Weight_Assigned(QString("12.5")));
    ASSERT_TRUE(rec.Save_Weight(1002));
    ASSERT_EQ(rec.dflt_Weight, " '12.5' ");
    db.statements.clear();

    ASSERT_TRUE(rec.Weight_Assigned(QString("")));
    EXPECT_TRUE(rec.isChanged());
    EXPECT_TRUE(rec.Save_Weight(1002));
    ASSERT_EQ(db.statements.size(), 2u);
    // An empty weight is written as the bare word null, without quotes, into both tables.
    EXPECT_TRUE(db.statements[0].contains("set    weight =  null ,        emp_num = 1002 "));
    EXPECT_TRUE(db.statements[1].contains("set    weight =  null  where"));
    // A saved null leaves the test READY rather than DONE, and the field and the baseline become "
    // null ".
    EXPECT_EQ(rec.Status, "READY");
    EXPECT_EQ(rec.Weight, " null ");
    EXPECT_EQ(rec.dflt_Weight, " null ");
}

TEST_F(WeightsTest, UnchangedWeightSavesNothing) {
    // Nothing was assigned, so the weight still equals its baseline: the save reports false and
    // runs nothing.
    EXPECT_FALSE(rec.Save_Weight(1002));
    ASSERT_TRUE(rec.Weight_Assigned(QString("5")));
    ASSERT_TRUE(rec.Save_Weight(1002));
    db.statements.clear();
    EXPECT_FALSE(rec.Save_Weight(1002));  // the command form is the baseline now
    EXPECT_TRUE(db.statements.empty());
}

// Group PQ has no weight table. The weight is still rewritten to its command form, but no command
// runs, the baseline stays empty and the record stays changed, so it can be saved later.
TEST_F(WeightsTest, GroupWithoutWeightTableRewritesButSavesNothing) {
    g().Curr_TestGroup = "PQ";
    ASSERT_TRUE(rec.Weight_Assigned(QString("12.5")));
    EXPECT_FALSE(rec.Save_Weight(1002));
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(rec.Weight, " '12.5' ");
    EXPECT_EQ(rec.dflt_Weight, "");
    EXPECT_TRUE(rec.isChanged());
    EXPECT_EQ(rec.Status, "READY");
}

// In debug mode the save reports success but sends nothing. Status and baseline stay as they were,
// while the weight field is still rewritten.
TEST_F(WeightsTest, SimulationRunsNothingAndKeepsStatusAndBaseline) {
    g().Debug_Mode = true;
    ASSERT_TRUE(rec.Weight_Assigned(QString("12.5")));
    EXPECT_TRUE(rec.Save_Weight(1002));
    EXPECT_TRUE(db.statements.empty());
    EXPECT_EQ(rec.Status, "READY");
    EXPECT_EQ(rec.dflt_Weight, "");
    EXPECT_EQ(rec.Weight, " '12.5' ");
}

TEST_F(WeightsTest, FailedCommandsAreFailedSaves) {
    struct Case {
        const char* what;
        Reply first;
        Reply second;
        size_t statements_run;
    };
    // A reply that carries an error entry counts as a failure even though it is otherwise a normal
    // reply without a row set.
    Reply entry_on_success = Reply::no_row_set();
    entry_on_success.errors.push_back({50000, "42000", "The test is completed."});
    const Case cases[] = {
        {"first fails", Reply::failed(), Reply::no_row_set(), 1},
        {"first answers with an error entry", entry_on_success, Reply::no_row_set(), 1},
        {"second fails", Reply::no_row_set(), Reply::failed(), 2},
        {"second answers with an error entry", Reply::no_row_set(), entry_on_success, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Weights r;
        r.Lab_Id = "2503176";
        r.Run_no = 1;
        r.Status = "READY";
        db.statements.clear();
        // Routes each statement by its text: the test-group update gets the first reply and the
        // tracking update gets the second.
        db.responder = [&](const QString& sql) {
            return sql.startsWith("update lab.dbo.testgroup_") ? c.first : c.second;
        };
        ASSERT_TRUE(r.Weight_Assigned(QString("12.5")));
        EXPECT_FALSE(r.Save_Weight(1002));
        // When the first command fails, the tracking command is never sent. Either failure leaves
        // the status READY and the baseline empty, so the record stays changed.
        EXPECT_EQ(db.statements.size(), c.statements_run);
        EXPECT_EQ(r.Status, "READY");
        EXPECT_EQ(r.dflt_Weight, "");
        EXPECT_TRUE(r.isChanged());
    }
}

TEST_F(WeightsTest, RetryAfterAFailedSaveSendsTheSameWeight) {
    db.always(Reply::failed());
    ASSERT_TRUE(rec.Weight_Assigned(QString("12.5")));
    ASSERT_FALSE(rec.Save_Weight(1002));
    // The failed save has already rewritten the field to its quoted command form.
    ASSERT_EQ(rec.Weight, " '12.5' ");

    db.always(Reply::no_row_set());
    db.statements.clear();
    // The retry sends '12.5' once more and does not quote the already quoted form again.
    EXPECT_TRUE(rec.Save_Weight(1002));
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_TRUE(db.statements[0].contains("set    weight =  '12.5' ,"))
        << db.statements[0].toStdString();
    EXPECT_TRUE(db.statements[1].contains("set    weight =  '12.5'  where"))
        << db.statements[1].toStdString();
    EXPECT_EQ(rec.Status, "DONE");
    EXPECT_EQ(rec.dflt_Weight, " '12.5' ");

    // A cleared weight that failed once is still a cleared weight on the retry.
    ASSERT_TRUE(rec.Weight_Assigned(QString("")));
    db.always(Reply::failed());
    ASSERT_FALSE(rec.Save_Weight(1002));
    db.always(Reply::no_row_set());
    db.statements.clear();
    EXPECT_TRUE(rec.Save_Weight(1002));
    ASSERT_EQ(db.statements.size(), 2u);
    EXPECT_TRUE(db.statements[0].contains("set    weight =  null ,"));
    EXPECT_EQ(rec.Status, "READY");
}

// A lab id or employee number that is not a plain number makes the save fail before any statement
// is built or sent.
TEST_F(WeightsTest, ValuesThatAreNoNumbersNeverReachTheCommands) {
    struct Case {
        const char* what;
        QString lab_id;
        Variant emp_num;
    };
    const Case cases[] = {
        {"lab id with SQL", "1 or 1=1", 1002},
        {"blank lab id", "  ", 1002},
        {"employee with SQL", "2503176", QString("1002; delete from x")},
        {"no employee", "2503176", Variant::null()},
        {"empty employee", "2503176", Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Weights r;
        r.Lab_Id = c.lab_id;
        r.Status = "READY";
        ASSERT_TRUE(r.Weight_Assigned(QString("12.5")));
        EXPECT_FALSE(r.Save_Weight(c.emp_num));
        EXPECT_EQ(r.Status, "READY");
        EXPECT_TRUE(r.isChanged());
    }
    EXPECT_TRUE(db.statements.empty());
}

// A database that cannot be reached surfaces as an exception rather than a false return, and the
// record keeps its READY status and pending change.
TEST_F(WeightsTest, UnreachableDatabaseIsRaisedToTheCaller) {
    db.unreachable = true;
    ASSERT_TRUE(rec.Weight_Assigned(QString("12.5")));
    EXPECT_THROW(rec.Save_Weight(1002), platform::RuntimeError);
    EXPECT_EQ(rec.Status, "READY");
    EXPECT_TRUE(rec.isChanged());
}

// The rating operations do nothing for this record: they return empty text or 0, setting a field
// has no effect, and only SetValues touches the weight, clearing it and its changed state.
TEST_F(WeightsTest, RatingOperationsAreEmpty) {
    rec.Weight = "3";
    EXPECT_EQ(rec.Rating_Strings("APPEARANCE"), "");
    EXPECT_EQ(rec.Get_Rating_String("ODOR"), "");
    EXPECT_EQ(rec.Field_Value_Get("SILT"), 0);
    rec.Field_Value_Set("SILT", 4);
    EXPECT_EQ(rec.Field_Value_Get("SILT"), 0);
    EXPECT_TRUE(rec.isChanged());
    rec.SetValues();
    EXPECT_EQ(rec.Weight, "");
    EXPECT_FALSE(rec.isChanged());
}

// ---- Against the embedded laboratory database ---------------------------------------------

class WeightsLabDb : public EmbeddedLabDbFixture {
  protected:
    // Runs a read query and returns the named column of the first row, or null when the query
    // could not open or found no rows. A query that could not open is also recorded as a test
    // failure.
    Variant first_value(const QString& sql, const char* column) {
        ResultSet rs = DB_Query(sql, true);
        EXPECT_TRUE(rs.is_open()) << sql.toStdString();
        if (!rs.is_open() || rs.eof()) return Variant::null();
        return rs.field(column);
    }
};

// The station is set to SCALE before the rack load, so the load returns weight records for the
// samples still waiting to be weighed.
TEST_F(WeightsLabDb, WeighingStationSavesAWeightIntoBothTables) {
    the_Employee().Station = "SCALE";
    g().Curr_TestGroup = "KF";
    the_Rack().Rack_Load("KF-0401", "KF");

    // The weighing station's load names the unweighed samples; take the first.
    std::shared_ptr<Weights> rec;
    QString work_order;
    for (const auto& p : the_Rack().Pos()) {
        auto w = std::dynamic_pointer_cast<Weights>(p->Rec);
        ASSERT_NE(w, nullptr);
        // Empty positions are skipped and only the first filled one is kept, together with its
        // sample description for the check after reloading.
        if (!w->isEmpty && !rec) {
            rec = w;
            work_order = p->Sample_Desc;
        }
    }
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->Status, "READY");

    ASSERT_TRUE(rec->Weight_Assigned(QString("0.4987 g")));
    // kColleague is cast to int for the save and then compared with the employee number read back
    // from the table.
    EXPECT_TRUE(rec->Save_Weight(static_cast<int>(kColleague)));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("|").toStdString();
    EXPECT_EQ(rec->Status, "DONE");

    const QString where = " where lab_id = " + rec->Lab_Id;
    EXPECT_EQ(
        first_value("select WEIGHT from lab.dbo.testgroup_kf (nolock)" + where, "WEIGHT").to_text(),
        "0.498");
    EXPECT_EQ(first_value("select EMP_NUM from lab.dbo.testgroup_kf (nolock)" + where, "EMP_NUM")
                  .to_int32(),
              kColleague);
    EXPECT_EQ(first_value("select WEIGHT from lab.dbo.lab_tracking (nolock)" + where +
                              " and test_group = 'KF'",
                          "WEIGHT")
                  .to_text(),
              "0.498");

    // Weighed now: the next load of the weighing station no longer offers it.
    the_Rack().Rack_Load("KF-0401", "KF");
    // The weighed sample now has a numeric weight, so reloading the same rack must not offer its
    // work order again.
    for (const auto& p : the_Rack().Pos()) EXPECT_NE(p->Sample_Desc, work_order);
}

}  // namespace

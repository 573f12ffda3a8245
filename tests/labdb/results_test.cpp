// Result procedures: PQ saves with their audit, redo tests and their run numbers, particle
// counts, test actions, screening ratings and weight updates.
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Fixture whose helpers each build one procedure call or query as SQL text. Tests call them in
// sequence, and each call sees the writes of the calls before it.
class ResultTest : public DemoDbTest {
  protected:
    // Calls tgrp_PQ_upd. completed 'Y' finishes the test as DONE and 'N' leaves it PENDING; test
    // 'Y' makes it a trial that answers but writes nothing.
    Outcome save_pq(const std::string& number, const std::string& pq, int emp = 1001,
                    const std::string& completed = "Y", const std::string& test = "N") {
        return run("exec Lab.dbo.tgrp_PQ_upd @labnumber = '" + number +
                   "', @labcode = 'VELTRA', @pq = '" + pq + "', @empnum = " + std::to_string(emp) +
                   ", @completed = '" + completed + "', @test = '" + test + "' ");
    }
    // Schedules a REDO run through labtrack_inserttest. return_status 'Y' asks for an answer row
    // with STATUS and RUN_NO.
    Outcome redo(const std::string& number, const std::string& group = "PQ") {
        return run("exec Lab.dbo.labtrack_inserttest  @labnumber = '" + number +
                   "', @labcode = 'VELTRA', @testgrp = '" + group +
                   "', @class = 'REDO', @comments = 'Test inserted by technician (Maria Lopez)',"
                   "@return_status = 'Y'");
    }
    // Lists the rack and returns a copy cut down to the row at the given position, so callers read
    // it as row 0.
    Outcome position(const std::string& rack, int pos, const std::string& group = "PQ") {
        Outcome o = run("exec labrack.dbo.outstanding_rackTests @rack_desc = '" + rack +
                        "', @test_group = '" + group + "'");
        for (size_t i = 0; i < row_count(o); ++i)
            if (int_of(cell(o, i, "POSITION")) == pos) {
                // Copying the whole Outcome keeps the column names, and only the row list is
                // replaced.
                Outcome one = o;
                one.rows->rows = {o.rows->rows[i]};
                return one;
            }
        // ADD_FAILURE marks the test failed without stopping it, and the caller still gets the
        // full Outcome to read.
        ADD_FAILURE() << "no position " << pos << " on " << rack;
        return o;
    }
    // RESULT audit rows for one lab id and group, oldest first by AUDIT_ID.
    Outcome audit(int64_t lab_id, const std::string& group) {
        return run("select * from lab.dbo.result_audit where LAB_ID = " + std::to_string(lab_id) +
                   " and TEST_GROUP = '" + group + "' and ACTION = 'RESULT' order by AUDIT_ID");
    }
    // Returns the first column of the first row as an integer, or -1 when the query gives no row;
    // the tests use it for count(*) queries.
    int64_t count(const std::string& sql) {
        Outcome o = run(sql);
        return row_count(o) ? int_of(o.rows->rows[0][0]) : -1;
    }
};

TEST_F(ResultTest, PqSaveFinishesTheTestAndKeepsEveryVersion) {
    Outcome o = save_pq("07310001", "512");
    ASSERT_TRUE(o.ok) << describe(o);
    EXPECT_TRUE(o.errors.empty());
    ASSERT_EQ(row_count(o), 1u);
    EXPECT_EQ(text_of(cell(o, 0, "STATUS")), "DONE");
    // Lab number 07310001 is lab id 2503101, the sample at PQ-0101 position 1.
    EXPECT_EQ(int_of(cell(o, 0, "LAB_ID")), 2503101);
    EXPECT_EQ(text_of(cell(o, 0, "LAB_CODE")), "VELTRA");
    EXPECT_EQ(int_of(cell(o, 0, "RUN_NO")), 1);
    EXPECT_EQ(text_of(cell(position("PQ-0101", 1), 0, "STATUS")), "DONE");

    // A second save of the same test (another technician, another value) replaces the value
    // but the audit keeps both, each with its employee and time.
    Outcome again = save_pq("07310001", "498.5", 1002);
    EXPECT_EQ(text_of(cell(again, 0, "STATUS")), "DONE");
    EXPECT_EQ(int_of(cell(again, 0, "RUN_NO")), 1);
    // tgrp_query shows the current value, which is now the second save's 498.5 by employee 1002.
    Outcome q = run("exec lab.dbo.tgrp_query @testgroup = 'PQ', @labid = 2503101");
    EXPECT_EQ(text_of(cell(q, 0, "PQ")), "498.5");
    EXPECT_EQ(int_of(cell(q, 0, "EMP_NUM")), 1002);
    Outcome a = audit(2503101, "PQ");
    ASSERT_EQ(row_count(a), 2u) << describe(a);
    EXPECT_EQ(int_of(cell(a, 0, "EMP_NUM")), 1001);
    // The first version appears in its audit detail as PQ=512.0 even though it was saved as 512.
    EXPECT_NE(text_of(cell(a, 0, "DETAIL")).find("PQ=512.0"), std::string::npos);
    EXPECT_EQ(int_of(cell(a, 1, "EMP_NUM")), 1002);
    EXPECT_NE(text_of(cell(a, 1, "DETAIL")).find("PQ=498.5"), std::string::npos);
    EXPECT_FALSE(text_of(cell(a, 1, "WRITTEN_AT")).empty());
}

TEST_F(ResultTest, PqSaveVariants) {
    Outcome pending = save_pq("  7310002 ", " 77 ", 1001, "N");  // blanks and missing zero
    // With completed 'N' the test is PENDING, both in the answer and on the rack.
    EXPECT_EQ(text_of(cell(pending, 0, "STATUS")), "PENDING");
    EXPECT_EQ(text_of(cell(position("PQ-0101", 2), 0, "STATUS")), "PENDING");
    // A trial save answers as a save would and writes nothing.
    int64_t audits = count("select count(*) from lab.dbo.result_audit");
    Outcome trial = save_pq("07310003", "100", 1001, "Y", "Y");
    EXPECT_EQ(text_of(cell(trial, 0, "STATUS")), "DONE");
    // Position 3 stays READY and the audit count is unchanged, so the DONE answer of the trial was
    // never written.
    EXPECT_EQ(text_of(cell(position("PQ-0101", 3), 0, "STATUS")), "READY");
    EXPECT_EQ(count("select count(*) from lab.dbo.result_audit"), audits);
}

// Each bad input must give one error numbered kUserErrorNumber whose text names the bad part, an
// empty result that still has a STATUS column, and no write.
TEST_F(ResultTest, PqSaveRefusalsAreEntries50000WithoutRowsAndWithoutWrites) {
    int64_t audits = count("select count(*) from lab.dbo.result_audit");
    struct Case {
        std::string number, pq;
        int emp;
        std::string in_message;
    };
    const Case cases[] = {
        {"99999999", "512", 1001, "99999999"},    // unknown lab number
        {"07310003", "abc", 1001, "abc"},         // no number
        {"07310003", "", 1001, "PQ value"},       // empty
        {"07310003", "512", 1004, "1004"},        // dismissed employee
        {"07310003", "512", 4242, "4242"},        // unknown employee
        {"07310087", "512", 1001, "07310087"},    // another laboratory's sample
        {"07310073", "512", 1001, "no PQ test"},  // a KF sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number + "/" + c.pq);
        Outcome o = save_pq(c.number, c.pq, c.emp);
        ASSERT_TRUE(o.ok) << describe(o);
        ASSERT_EQ(o.errors.size(), 1u) << describe(o);
        EXPECT_EQ(o.errors[0].number, kUserErrorNumber);
        // The message must contain the offending piece, such as the lab number, the PQ text or the
        // employee number.
        EXPECT_NE(o.errors[0].description.find(c.in_message), std::string::npos)
            << o.errors[0].description;
        ASSERT_TRUE(o.rows.has_value());
        EXPECT_EQ(row_count(o), 0u);
        EXPECT_GE(column_index(*o.rows, "STATUS"), 0);
    }
    // After all seven refusals the audit count and position 3 are unchanged.
    EXPECT_EQ(count("select count(*) from lab.dbo.result_audit"), audits);
    EXPECT_EQ(text_of(cell(position("PQ-0101", 3), 0, "STATUS")), "READY");
}

TEST_F(ResultTest, RedoAddsTheNextRunAtTheSamePositionAndSavesGoThere) {
    ASSERT_EQ(text_of(cell(save_pq("07310001", "512"), 0, "STATUS")), "DONE");
    Outcome r2 = redo("07310001");
    ASSERT_EQ(row_count(r2), 1u) << describe(r2);
    EXPECT_EQ(text_of(cell(r2, 0, "STATUS")), "READY");
    // The redo run is 2, one above the finished run 1. It takes the same rack position, which
    // reads READY with priority RETEST.
    EXPECT_EQ(int_of(cell(r2, 0, "RUN_NO")), 2);
    Outcome p = position("PQ-0101", 1);
    EXPECT_EQ(text_of(cell(p, 0, "STATUS")), "READY");
    EXPECT_EQ(int_of(cell(p, 0, "RUN_NO")), 2);
    EXPECT_EQ(text_of(cell(p, 0, "PRIORITY")), "RETEST");

    // Asking twice does not make a second open run.
    Outcome twice = redo("07310001");
    // A second redo while run 2 is still open answers with run 2 again and does not add a run.
    EXPECT_EQ(int_of(cell(twice, 0, "RUN_NO")), 2);
    EXPECT_EQ(text_of(cell(twice, 0, "STATUS")), "READY");
    // Any messages present must carry number 0, so informational output is allowed but failures
    // are not.
    for (const auto& e : twice.errors) EXPECT_EQ(e.number, 0);

    Outcome s2 = save_pq("07310001", "530");
    // The save goes to the open run 2. Once that run is DONE, a further redo opens run 3.
    EXPECT_EQ(int_of(cell(s2, 0, "RUN_NO")), 2);
    EXPECT_EQ(int_of(cell(redo("07310001"), 0, "RUN_NO")), 3);
    Outcome s3 = save_pq("07310001", "528");
    EXPECT_EQ(int_of(cell(s3, 0, "RUN_NO")), 3);
    // Every run keeps its own result.
    Outcome hist =
        run("exec lab.dbo.tgrp_query @testgroup = 'PQ', @labid = 2503101, @histories = 'Y'");
    // With histories 'Y' every run is listed, newest first: 528, 530, 512.
    ASSERT_EQ(row_count(hist), 3u);
    EXPECT_EQ(text_of(cell(hist, 0, "PQ")), "528");
    EXPECT_EQ(text_of(cell(hist, 1, "PQ")), "530");
    EXPECT_EQ(text_of(cell(hist, 2, "PQ")), "512");
    Outcome scheduled =
        run("select * from lab.dbo.lab_tracking where LAB_ID = 2503101 and TEST_GROUP = 'PQ' "
            "and RUN_NO = 2");
    // The scheduled run keeps the class and the comment given to the redo.
    EXPECT_EQ(text_of(cell(scheduled, 0, "CLASS")), "REDO");
    EXPECT_EQ(text_of(cell(scheduled, 0, "COMMENTS")), "Test inserted by technician (Maria Lopez)");
}

TEST_F(ResultTest, RedoOfAnOpenRetestAndOfUnknownSamples) {
    Outcome open = redo("07310013");  // run 3 is READY already
    // Sample 07310013 is at position 13, whose run 3 is already READY, so the redo adds nothing
    // and answers run 3.
    EXPECT_EQ(int_of(cell(open, 0, "RUN_NO")), 3);
    Outcome unknown = redo("99999999");
    ASSERT_TRUE(unknown.ok);
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_EQ(unknown.errors[0].number, kUserErrorNumber);
    // An unknown lab number gives one user error and no row.
    EXPECT_EQ(row_count(unknown), 0u);
    Outcome no_row =
        run("exec Lab.dbo.labtrack_inserttest  @labnumber = '07310014', @labcode = 'VELTRA', "
            "@testgrp = 'PQ', @class = 'REDO', @comments = 'x',@return_status = 'N'");
    EXPECT_TRUE(no_row.ok);
    // return_status 'N' suppresses the answer entirely, so there is no result set at all, not even
    // an empty one.
    EXPECT_FALSE(no_row.rows.has_value());
    // Position 14 was DONE in run 1, and the redo gave it run 2.
    EXPECT_EQ(int_of(cell(position("PQ-0101", 14), 0, "RUN_NO")), 2);
}

TEST_F(ResultTest, ParticleCountImportAndItsChecks) {
    // Builds an import_PC002 call for lab number 07310004 with fixed counts; only the pc200m value
    // and the employee vary.
    auto import = [&](const std::string& pc200, int emp) {
        return run(
            "exec Lab.dbo.import_PC002 @labnumber = '07310004', @instrumentid = 'PC002', @filename "
            "= "
            "'USER_INTERFACE', @labcode = 'VELTRA', @method = 'ISO4406', @sampleVolume = '10', "
            "@factorVolume = 1, @pc2m = '1200', @pc5m = '300', @pc15m = '40', @pc25m = '12', "
            "@pc50m = "
            "'3', @pc100m = '1', @pc200m = '" +
            pc200 + "', @empnum = " + std::to_string(emp) + ", @test = 'N' ");
    };
    // Two refusals, each with one bad input: a non-numeric count with a known employee, then a
    // numeric count with unknown employee 42.
    for (const auto& [pc200, emp] :
         std::vector<std::pair<std::string, int>>{{"PC200", 1002}, {"0", 42}}) {
        Outcome refused = import(pc200, emp);  // no number; unknown employee
        EXPECT_EQ(row_count(refused), 0u);
        ASSERT_EQ(refused.errors.size(), 1u);
        EXPECT_EQ(refused.errors[0].number, kUserErrorNumber);
    }
    // With both inputs valid, the import becomes run 1, DONE.
    Outcome ok = import("0", 1002);
    ASSERT_EQ(row_count(ok), 1u) << describe(ok);
    EXPECT_EQ(text_of(cell(ok, 0, "STATUS")), "DONE");
    EXPECT_EQ(int_of(cell(ok, 0, "RUN_NO")), 1);
    Outcome hist =
        run("exec labrack.dbo.get_PC_History @labCode = 'VELTRA', @labNumber = '07310004'");
    // get_PC_History returns the saved counts as text along with the employee. The sample's
    // PrtCount position on PC-0201 reads DONE.
    ASSERT_EQ(row_count(hist), 1u);
    EXPECT_EQ(text_of(cell(hist, 0, "PC2")), "1200");
    EXPECT_EQ(text_of(cell(hist, 0, "PC200")), "0");
    EXPECT_EQ(int_of(cell(hist, 0, "EMP_NUM")), 1002);
    EXPECT_EQ(text_of(cell(position("PC-0201", 4, "PrtCount"), 0, "STATUS")), "DONE");
}

TEST_F(ResultTest, TestActions) {
    // Runs labtrack_testaction on lab number 07310006 in PrtCount. The calls below build on each
    // other: HOLD, then RELEASE back to READY, then CANCEL.
    auto action = [&](const std::string& what) {
        return run(
            "exec lab.dbo.labtrack_testaction @labnumber = '07310006', @empnum = 1001, "
            "@labcode = 'VELTRA', @testgrp = 'PrtCount', @testaction = '" +
            what + "' ");
    };
    EXPECT_EQ(text_of(cell(action("HOLD"), 0, "LAB_STATUS")), "HOLD");
    EXPECT_EQ(text_of(cell(action("RELEASE"), 0, "LAB_STATUS")), "READY");
    Outcome cancel = action("CANCEL");
    // CANCEL ends the test as DONE with sample priority NORMAL, and its position 6 on PC-0201
    // shows DONE.
    EXPECT_EQ(text_of(cell(cancel, 0, "LAB_STATUS")), "DONE");
    EXPECT_EQ(text_of(cell(cancel, 0, "SAMPLE_PRIORITY")), "NORMAL");
    EXPECT_EQ(text_of(cell(position("PC-0201", 6, "PrtCount"), 0, "STATUS")), "DONE");
    Outcome unknown = action("EXPLODE");
    // An unknown action word gives one user error and no row.
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_EQ(unknown.errors[0].number, kUserErrorNumber);
    EXPECT_EQ(row_count(unknown), 0u);
    // The screening form names the sample by lab id.
    Outcome by_id =
        run("exec lab.dbo.labtrack_testaction @empnum = 1002, @labId = '2503163', "
            "@testgrp = 'SCREEN', @testAction = 'NOSAMPLE'");
    ASSERT_EQ(row_count(by_id), 1u) << describe(by_id);
    EXPECT_EQ(text_of(cell(by_id, 0, "LAB_STATUS")), "DONE");
    Outcome log =
        run("select * from lab.dbo.result_audit where LAB_ID = 2503163 and ACTION = 'TRACKING'");
    ASSERT_EQ(row_count(log), 1u);
    EXPECT_EQ(int_of(cell(log, 0, "EMP_NUM")), 1002);
    EXPECT_NE(text_of(cell(log, 0, "DETAIL")).find("NOSAMPLE"), std::string::npos);
}

TEST_F(ResultTest, ScreeningRatingsRoundTrip) {
    const std::string lab_id = "2503164";  // SCR-0301 position 2
    // Before the save, the READY query finds the sample and its appearance is null.
    Outcome before = run("exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + lab_id +
                         ", @labcode = 'VELTRA', @status = 'READY', @histories = 'N'");
    ASSERT_EQ(row_count(before), 1u) << describe(before);
    EXPECT_TRUE(is_null(cell(before, 0, "APPEARANCE")));
    std::string save =
        "exec lab.dbo.tgrp_Screen_upd @labid = " + lab_id +
        ", @saveaction = 'UPDATE', @testgroup = 'SCREEN', @white_metal = 'NONE' , "
        "@babbitt = 'VLITE' , @precipitate = 'NONE' , @silt = 'NONE' , @debris = 'NONE' , "
        "@dirt = 'NONE' , @appearance = 'MILKY' , @odor = 'NORML' , @h2o_emul = '0.5%' , "
        "@h2o_free = 'NEG' , @completed = 'Y', @runno = 1, @status_visual = 0, "
        "@status_spat = 0, @status_image = 0";
    Outcome saved = run(save);
    ASSERT_EQ(row_count(saved), 1u) << describe(saved);
    EXPECT_EQ(text_of(cell(saved, 0, "LAB_STATUS")), "DONE");
    Outcome after = run("exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + lab_id +
                        ", @labcode = 'VELTRA', @status = 'DONE', @histories = 'N'");
    EXPECT_EQ(text_of(cell(after, 0, "APPEARANCE")), "MILKY");
    EXPECT_EQ(text_of(cell(after, 0, "BABBITT")), "VLITE");
    EXPECT_EQ(text_of(cell(after, 0, "H2O_EMUL")), "0.5%");
    EXPECT_EQ(int_of(cell(after, 0, "STATUS_IMAGE")), 0);
    // The READY query no longer finds it.
    EXPECT_EQ(row_count(run("exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + lab_id +
                            ", @labcode = 'VELTRA', @status = 'READY', @histories = 'N'")),
              0u);
    // A word outside its scale is refused.
    std::string bad = save;
    // Seven characters are the quoted 'MILKY', which is replaced with 'PURPLE'.
    bad.replace(bad.find("'MILKY'"), 7, "'PURPLE'");
    Outcome refused = run(bad);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].number, kUserErrorNumber);
    // After the refusal the stored appearance is still MILKY; this query passes no status.
    EXPECT_EQ(text_of(cell(run("exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = " + lab_id +
                               ", @histories = 'N'"),
                           0, "APPEARANCE")),
              "MILKY");
}

TEST_F(ResultTest, WeightUpdatesReachResultAndTrackingTablesOnly) {
    const std::string lab_id = "2503176";  // KF-0401 position 4, not weighed yet
    // Only the open run 1 is changed, since a completed run has a date_completed.
    Outcome u1 =
        run("update lab.dbo.testgroup_kf set    weight =  '0.498' ,        emp_num = 1002 where  "
            "lab_id = " +
            lab_id + " and    run_no = 1 and    date_completed is null ");
    ASSERT_TRUE(u1.ok) << describe(u1);
    EXPECT_TRUE(u1.errors.empty());
    Outcome u2 =
        run("update lab.dbo.lab_tracking set    weight =  '0.498'  where  lab_id = " + lab_id +
            " and    test_group = 'kf' and    status = 'READY' and    isNumeric(weight) = 0 ");
    ASSERT_TRUE(u2.ok) << describe(u2);
    Outcome p = position("KF-0401", 4, "KF");
    EXPECT_EQ(text_of(cell(p, 0, "WEIGHT")), "0.498");
    Outcome a = audit(2503176, "KF");
    // The result-table update made one RESULT audit row for KF, with employee 1002 from the
    // update.
    ASSERT_EQ(row_count(a), 1u);
    EXPECT_EQ(int_of(cell(a, 0, "EMP_NUM")), 1002);
    // A weighed test is not overwritten by the tracking update (its weight is numeric now).
    run("update lab.dbo.lab_tracking set    weight =  '9.999'  where  lab_id = " + lab_id +
        " and    test_group = 'KF' and    status = 'READY' and    isNumeric(weight) = 0 ");
    // The 9.999 update matched nothing, because the weight is numeric now.
    EXPECT_EQ(text_of(cell(position("KF-0401", 4, "KF"), 0, "WEIGHT")), "0.498");
    // Only result and tracking tables may be changed by an update statement.
    for (const std::string& sql : {
             // Updates to employees, racks and the audit table must fail with error number 229,
             // and the Outcome is not ok.
             std::string("update korvo.dbo.employees set isadmin = 1 where emp_num = 1001"),
             std::string("update labrack.dbo.racks set CURR_USER = 1 where RACK_ID = 1"),
             std::string("update lab.dbo.result_audit set EMP_NUM = 1"),
         }) {
        Outcome o = run(sql);
        EXPECT_FALSE(o.ok) << sql;
        ASSERT_FALSE(o.errors.empty());
        EXPECT_EQ(o.errors[0].number, 229);
    }
    Outcome unknown_column = run("update lab.dbo.testgroup_kf set colour = 'red' where lab_id = 1");
    EXPECT_FALSE(unknown_column.ok);
    // An unknown column fails with error number 207.
    EXPECT_EQ(unknown_column.errors[0].number, 207);
}

}  // namespace
}  // namespace labdb::testing

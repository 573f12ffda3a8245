// Result procedures of the lab database: saving PQ results, particle counts and screening
// ratings, inserting redo tests, test actions, and reading a test group's results.
//
// A save goes to the sample's open (READY) run of the test group; when every run is finished it
// goes to the latest run again (a corrected result). The result tables keep the latest values;
// their audit triggers keep every saved version with the employee and the time.
#include <cmath>

#include "procedures.h"
#include "schema.h"
#include "text_util.h"

namespace labdb::procs {

namespace {

// An absent optional becomes a null Value, so unset optional parameters are stored as SQL NULL and
// not as empty text.
Value opt_value(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value();
}

// One tracking row of a test group. desired_weight stays empty when the column is NULL, so a later
// copy of it can tell absent from blank.
struct Run {
    int64_t run_no = 0;
    std::string status;
    std::optional<std::string> desired_weight;
};

// Picks the run that a save should go to, or nullopt when the sample has no tracking row for the
// group. Callers must check for nullopt before using the run.
std::optional<Run> open_or_latest_run(sql::Connection& db, int64_t lab_id,
                                      const std::string& group) {
    // STATUS = 'READY' is 1 or 0, so sorting it DESC puts a READY run first, and RUN_NO DESC then
    // picks the highest run. For example, with runs 1 DONE, 2 READY and 3 DONE, run 2 is chosen.
    // With runs 1 to 3 all DONE, run 3 is chosen.
    auto s = db.prepare(
        "SELECT RUN_NO, STATUS, DESIRED_WEIGHT FROM lab_lab_tracking WHERE LAB_ID = ? AND "
        "TEST_GROUP = ? COLLATE labdb_ci ORDER BY STATUS = 'READY' DESC, RUN_NO DESC LIMIT 1");
    s.bind(1, lab_id).bind(2, group);
    if (!s.step()) return std::nullopt;
    Run r;
    r.run_no = s.column_int(0);
    r.status = s.column_text(1);
    if (!s.column_is_null(2)) r.desired_weight = s.column_text(2);
    return r;
}

// Looks up a sample by its trimmed number, and also by lab code when lab_param is given. A null
// lab_param searches by number alone. When no sample matches, it raises and returns nullopt, and
// every caller then stops.
std::optional<Sample> sample_for(Context& c, const char* number_param, const char* lab_param) {
    std::string number = text::trim(c.text(number_param));
    // An absent lab code is passed on as nullopt. The error message names the laboratory only in
    // that case's opposite, when a code was given.
    std::optional<std::string> lab = lab_param ? c.opt_text(lab_param) : std::nullopt;
    auto s = find_sample_by_number(c.db, number, lab);
    if (!s)
        c.raise("Lab number '" + number + "' was not found" +
                (lab ? " for laboratory " + *lab : std::string()) + ".");
    return s;
}

// Returns false after raising when the employee parameter is absent or names no active employee.
// The message shows "(none)" for a missing number, so the caller only has to return.
bool check_employee(Context& c, const char* param) {
    std::optional<int64_t> emp = c.opt_int(param);
    if (!emp || !is_active_employee(c.db, *emp)) {
        c.raise("Employee number " + (emp ? std::to_string(*emp) : std::string("(none)")) +
                " is not a current employee.");
        return false;
    }
    return true;
}

// A measured value given as text: null when blank, a number otherwise; false when it is no
// number.
bool measured(const Context& c, const char* param, Value& out) {
    // An absent parameter is a valid null measurement. It is not an error.
    std::optional<std::string> t = c.opt_text(param);
    if (!t) {
        out = Value();
        return true;
    }
    // The numeric check comes before std::stod, which would otherwise throw on non-numeric text
    // instead of letting the caller raise its own message.
    if (!text::looks_numeric(*t)) return false;
    out = Value(std::stod(*t));
    return true;
}

// Finishes (or parks) a run: status, employee and completion time on the tracking row.
void set_tracking_status(sql::Connection& db, int64_t lab_id, const std::string& group,
                         int64_t run_no, const std::string& status, const Value& emp,
                         const std::string& now) {
    // ?1 is used twice: once as the new status, and once to decide whether DATE_COMPLETED gets ?3.
    // Any status other than DONE, such as PENDING, HOLD or READY, clears the completion time.
    // ifnull(?2, EMP_NUM) keeps the previous employee when none is given.
    db.prepare(
          "UPDATE lab_lab_tracking SET STATUS = ?1, EMP_NUM = ifnull(?2, EMP_NUM), "
          "DATE_COMPLETED = CASE WHEN ?1 = 'DONE' THEN ?3 ELSE NULL END "
          "WHERE LAB_ID = ?4 AND TEST_GROUP = ?5 AND RUN_NO = ?6")
        .bind_all(status, emp, now, lab_id, group, run_no)
        .run();
}

// Makes sure the result row of a run exists (tests scheduled before a group got its table).
void ensure_result_row(sql::Connection& db, const schema::TestGroup& g, int64_t lab_id,
                       int64_t run_no) {
    // OR IGNORE leaves an existing row and its results untouched, so this can run before every
    // save. The table name comes from the test group definition, because it cannot be bound as a
    // parameter.
    db.prepare(std::string("INSERT OR IGNORE INTO ") + g.table + " (LAB_ID, RUN_NO) VALUES (?, ?)")
        .bind_all(lab_id, run_no)
        .run();
}

// Lab.dbo.tgrp_PQ_upd: stores a PQ result. @completed 'Y' finishes the test (STATUS DONE);
// 'N' keeps the result as PENDING (saved, awaiting completion). @test 'Y' checks everything and
// answers as a save would, without writing. Reply: STATUS, LAB_ID, LAB_CODE, RUN_NO.
void tgrp_pq_upd(Context& c) {
    // The reply columns are declared before any check, so every path, including the early returns,
    // has declared them.
    c.result({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"});
    auto sample = sample_for(c, "labnumber", "labcode");
    if (!sample) return;
    if (!check_employee(c, "empnum")) return;
    std::string pq_text = text::trim(c.text("pq"));
    // An empty value is rejected here as well. The later std::stod(pq_text) relies on this check
    // passing.
    if (pq_text.empty() || !text::looks_numeric(pq_text)) {
        c.raise("The PQ value '" + pq_text + "' is not a number.");
        return;
    }
    // When no PQ run is READY, the latest finished run is overwritten, which stores a corrected
    // result.
    auto run = open_or_latest_run(c.db, sample->lab_id, "PQ");
    if (!run) {
        c.raise("Sample " + sample->work_order_no + " has no PQ test.");
        return;
    }
    // completed defaults to Y in the registration, so a save finishes the test unless the caller
    // passes N.
    std::string status = c.flag("completed") ? "DONE" : "PENDING";
    // In test mode the sample, the employee, the value and the run are all still checked. The
    // reply is therefore the same as a real save's, but nothing is written.
    if (!c.flag("test")) {
        const auto* g = schema::find_test_group("PQ");
        // The row must exist before the UPDATE, since an UPDATE on a missing row changes nothing
        // and raises no error.
        ensure_result_row(c.db, *g, sample->lab_id, run->run_no);
        std::string now = now_text();
        // DATE_UPDATED always gets the time. DATE_COMPLETED gets it only for DONE, so saving
        // PENDING over a finished result clears its completion time.
        c.db.prepare(
                "UPDATE lab_testgroup_pq SET PQ = ?1, EMP_NUM = ?2, DATE_UPDATED = ?3, "
                "DATE_COMPLETED = CASE WHEN ?4 = 'DONE' THEN ?3 ELSE NULL END "
                "WHERE LAB_ID = ?5 AND RUN_NO = ?6")
            .bind_all(Value(std::stod(pq_text)), c.arg("empnum"), now, status, sample->lab_id,
                      run->run_no)
            .run();
        // The tracking row is given the same status and timestamp as the result row, so the two
        // stay in step.
        set_tracking_status(c.db, sample->lab_id, "PQ", run->run_no, status, c.arg("empnum"), now);
    }
    c.add_row({Value(status), Value(sample->lab_id), Value(sample->lab_code), Value(run->run_no)});
}

// Lab.dbo.import_PC002: stores a particle count. The counts and the volume are texts holding
// numbers (blank: not counted). Reply: STATUS (DONE), LAB_ID, LAB_CODE, RUN_NO.
void import_pc002(Context& c) {
    c.result({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO"});
    auto sample = sample_for(c, "labnumber", "labcode");
    if (!sample) return;
    if (!check_employee(c, "empnum")) return;
    // The order of these names matches the SET list: parameter i binds to placeholder 4 + i. For
    // example, sampleVolume goes to placeholder 4 (SAMPLE_VOLUME) and pc200m goes to placeholder
    // 12 (PC200).
    static const char* const params[] = {"sampleVolume", "factorVolume", "pc2m",   "pc5m",  "pc15m",
                                         "pc25m",        "pc50m",        "pc100m", "pc200m"};
    Value values[9];
    // Every value is checked before the run is looked up or anything is written. One bad count
    // therefore stops the whole import, and the message quotes the trimmed text of that parameter.
    for (size_t i = 0; i < 9; ++i) {
        if (!measured(c, params[i], values[i])) {
            c.raise(std::string("The value of @") + params[i] + " ('" +
                    text::trim(c.text(params[i])) + "') is not a number.");
            return;
        }
    }
    // As with PQ, a finished run is overwritten when no run is READY.
    auto run = open_or_latest_run(c.db, sample->lab_id, "PrtCount");
    if (!run) {
        c.raise("Sample " + sample->work_order_no + " has no particle count test.");
        return;
    }
    // Test mode only validates. The reply still says DONE and names the run that would have been
    // written.
    if (!c.flag("test")) {
        const auto* g = schema::find_test_group("PrtCount");
        ensure_result_row(c.db, *g, sample->lab_id, run->run_no);
        std::string now = now_text();
        auto u = c.db.prepare(
            "UPDATE lab_testgroup_prtcount SET INSTRUMENT_ID = ?, FILE_NAME = ?, METHOD = ?, "
            "SAMPLE_VOLUME = ?, FACTOR_VOLUME = ?, PC2 = ?, PC5 = ?, PC15 = ?, PC25 = ?, PC50 = ?, "
            "PC100 = ?, PC200 = ?, EMP_NUM = ?, DATE_UPDATED = ?, DATE_COMPLETED = ? "
            "WHERE LAB_ID = ? AND RUN_NO = ?");
        // Absent instrument, file and method values are written as NULL, so they replace whatever
        // an earlier import stored. The same holds for each count left blank.
        u.bind(1, opt_value(c.opt_text("instrumentid")));
        u.bind(2, opt_value(c.opt_text("filename")));
        u.bind(3, opt_value(c.opt_text("method")));
        for (int i = 0; i < 9; ++i) u.bind(4 + i, values[i]);
        // Placeholders 14 and 15 both take the current time, because a particle count import
        // always completes the test.
        u.bind(13, c.arg("empnum"))
            .bind(14, now)
            .bind(15, now)
            .bind(16, sample->lab_id)
            .bind(17, run->run_no);
        u.run();
        // Unlike PQ, there is no pending state here: the tracking row is always set to DONE.
        set_tracking_status(c.db, sample->lab_id, "PrtCount", run->run_no, "DONE", c.arg("empnum"),
                            now);
    }
    c.add_row({Value(std::string("DONE")), Value(sample->lab_id), Value(sample->lab_code),
               Value(run->run_no)});
}

// Lab.dbo.labtrack_inserttest: inserts a new run of a test group for a sample (a redo), READY,
// with priority RETEST for the class REDO. When the sample already has a READY run of the group
// no second one is made; the reply names the open run. Reply (when @return_status is Y): STATUS
// READY, LAB_ID, LAB_CODE, RUN_NO, TEST_GROUP.
void labtrack_inserttest(Context& c) {
    // When the sample is missing, the reply columns are still declared if return_status is Y, and
    // nothing else is returned.
    auto sample = sample_for(c, "labnumber", "labcode");
    if (!sample) {
        if (c.flag("return_status"))
            c.result({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO", "TEST_GROUP"});
        return;
    }
    std::optional<std::string> group_text = c.opt_text("testgrp");
    // The class defaults to REDO and is upper-cased, so "redo" also yields the RETEST priority
    // below.
    std::string test_class = text::upper(c.opt_text("class").value_or("REDO"));
    if (c.flag("return_status")) c.result({"STATUS", "LAB_ID", "LAB_CODE", "RUN_NO", "TEST_GROUP"});
    if (!group_text) {
        c.raise("No test group given.");
        return;
    }
    // canonical_test_group maps the given text to the stored group name, which is then used for
    // both lookup and insert.
    std::string group = canonical_test_group(c.db, *group_text);
    // Only the highest-numbered run is examined. For example, with runs 1 READY and 2 DONE, the
    // newest is not READY, so a run 3 is inserted.
    auto last = c.db.prepare(
        "SELECT RUN_NO, STATUS, DESIRED_WEIGHT FROM lab_lab_tracking WHERE LAB_ID = ? AND "
        "TEST_GROUP = ? ORDER BY RUN_NO DESC LIMIT 1");
    last.bind(1, sample->lab_id).bind(2, group);
    // A sample with no run of the group starts at run 1.
    int64_t run_no = 1;
    Value desired;
    if (last.step()) {
        // When the newest run is still READY, no insert is made. The reply reports that open run's
        // number instead of a new one.
        if (text::iequals(last.column_text(1), "READY")) {
            c.message("Sample " + sample->work_order_no + " has an open " + group +
                      " test already.");
            if (c.flag("return_status"))
                c.add_row({Value(std::string("READY")), Value(sample->lab_id),
                           Value(sample->lab_code), Value(last.column_int(0)), Value(group)});
            return;
        }
        // The next run number follows the newest one (last 3 gives 4), and the desired weight is
        // carried over from it. The first run has a null desired weight.
        run_no = last.column_int(0) + 1;
        desired = last.column(2);
    } else if (!schema::find_test_group(group)) {
        c.raise("Unknown test group '" + group + "'.");
        return;
    }
    // A REDO always gets priority RETEST. Any other class takes the sample's own priority.
    std::string priority = test_class == "REDO" ? "RETEST" : sample->sample_priority;
    std::string now = now_text();
    c.db.prepare(
            "INSERT INTO lab_lab_tracking (LAB_ID, TEST_GROUP, RUN_NO, STATUS, PRIORITY, CLASS, "
            "COMMENTS, DESIRED_WEIGHT, DATE_ADDED) VALUES (?, ?, ?, 'READY', ?, ?, ?, ?, ?)")
        .bind_all(sample->lab_id, group, run_no, priority, test_class,
                  opt_value(c.opt_text("comments")), desired, now)
        .run();
    // A result row is created only for groups that the schema knows. A group accepted because of
    // earlier tracking rows may have no result table.
    if (const auto* g = schema::find_test_group(group))
        ensure_result_row(c.db, *g, sample->lab_id, run_no);
    if (c.flag("return_status"))
        c.add_row({Value(std::string("READY")), Value(sample->lab_id), Value(sample->lab_code),
                   Value(run_no), Value(group)});
}

// lab.dbo.labtrack_testaction: records an action on a sample's test of a group (the open run,
// else the latest). CANCEL, REMOVE, NOSAMPLE and INSUFFICIENT close the test without a result
// (DONE), HOLD parks it, RELEASE returns a held test to READY. Reply: LAB_STATUS (the test's
// status afterwards), SAMPLE_PRIORITY, LAB_ID, RUN_NO, TEST_GROUP.
void labtrack_testaction(Context& c) {
    c.result({"LAB_STATUS", "SAMPLE_PRIORITY", "LAB_ID", "RUN_NO", "TEST_GROUP"});
    std::optional<Sample> sample;
    // A lab number takes precedence: labId is consulted only when no lab number is given.
    if (auto number = c.opt_text("labnumber")) {
        sample = sample_for(c, "labnumber", "labcode");
        if (!sample) return;
    } else if (auto id = c.opt_int("labId")) {
        sample = find_sample_by_id(c.db, *id);
        if (!sample) {
            c.raise("Lab id " + std::to_string(*id) + " was not found.");
            return;
        }
    } else {
        c.raise("Give a lab number or a lab id.");
        return;
    }
    if (!check_employee(c, "empnum")) return;
    // The group is canonicalised before the run lookup, and the same name is used in the UPDATE's
    // WHERE clause.
    std::string group = canonical_test_group(c.db, c.text("testgrp"));
    auto run = open_or_latest_run(c.db, sample->lab_id, group);
    if (!run) {
        c.raise("Sample " + sample->work_order_no + " has no " + group + " test.");
        return;
    }
    std::string action = text::upper(text::trim(c.text("testaction")));
    std::string status;
    // Both "NOSAMPLE" and "NO SAMPLE" are accepted. Every closing action stores DONE, so the test
    // leaves the open work list.
    if (action == "CANCEL" || action == "REMOVE" || action == "NOSAMPLE" || action == "NO SAMPLE" ||
        action == "INSUFFICIENT")
        status = "DONE";
    else if (action == "HOLD")
        status = "HOLD";
    else if (action == "RELEASE")
        status = text::iequals(run->status, "HOLD") ? "READY" : run->status;
    else {
        c.raise("Unknown test action '" + action + "'.");
        return;
    }
    std::string now = now_text();
    // check_employee has already ensured the employee is present, so EMP_NUM is set directly. A
    // HOLD or RELEASE clears DATE_COMPLETED because its status is not DONE.
    c.db.prepare(
            "UPDATE lab_lab_tracking SET TEST_ACTION = ?1, STATUS = ?2, EMP_NUM = ?3, "
            "DATE_COMPLETED = CASE WHEN ?2 = 'DONE' THEN ?4 ELSE NULL END "
            "WHERE LAB_ID = ?5 AND TEST_GROUP = ?6 AND RUN_NO = ?7")
        .bind_all(action, status, c.arg("empnum"), now, sample->lab_id, group, run->run_no)
        .run();
    // LAB_STATUS is the status just written. For a RELEASE of a test that was not held, that is
    // the unchanged status.
    c.add_row({Value(status), Value(sample->sample_priority), Value(sample->lab_id),
               Value(run->run_no), Value(group)});
}

// lab.dbo.tgrp_query: the results of a sample's test group with the run's identity; the latest
// matching run, or every run when @histories is Y.
void tgrp_query(Context& c) {
    // The canonical group name selects both the tracking rows and, through the schema, the result
    // table and its columns.
    std::string group = canonical_test_group(c.db, c.text("testgroup"));
    const schema::TestGroup* g = schema::find_test_group(group);
    // These names must follow the SELECT order built below, because each row copies columns.size()
    // values by position. The order is seven identity columns, then the group's result columns,
    // then WEIGHT, EMP_NUM and DATE_COMPLETED.
    std::vector<std::string> columns = {"LAB_ID", "LAB_CODE", "WORK_ORDER_NO", "TEST_GROUP",
                                        "RUN_NO", "STATUS",   "PRIORITY"};
    if (g)
        for (const char* col : g->result_columns) columns.push_back(col);
    for (const char* col : {"WEIGHT", "EMP_NUM", "DATE_COMPLETED"}) columns.push_back(col);
    c.result(columns);
    // An unknown group still declares the fixed columns before raising, so the reply keeps its
    // shape.
    if (!g) {
        c.raise("Unknown test group '" + group + "'.");
        return;
    }
    std::optional<int64_t> lab_id = c.opt_int("labid");
    // Without a lab id the reply is an empty result, not an error.
    if (!lab_id) return;
    std::string select =
        "SELECT t.LAB_ID, s.LAB_CODE, s.WORK_ORDER_NO, t.TEST_GROUP, t.RUN_NO, "
        "t.STATUS, t.PRIORITY";
    for (const char* col : g->result_columns) select += std::string(", r.") + col;
    // The LEFT JOIN keeps runs that have no result row, and their result columns come back null. A
    // null :lab or :status parameter drops that filter, so any lab code or status matches.
    select +=
        ", r.WEIGHT, r.EMP_NUM, r.DATE_COMPLETED FROM lab_lab_tracking t "
        "JOIN lab_samples s ON s.LAB_ID = t.LAB_ID "
        "LEFT JOIN " +
        std::string(g->table) +
        " r ON r.LAB_ID = t.LAB_ID AND r.RUN_NO = t.RUN_NO "
        "WHERE t.LAB_ID = :lab_id AND t.TEST_GROUP = :group "
        "AND (:lab IS NULL OR s.LAB_CODE = :lab COLLATE labdb_ci) "
        "AND (:status IS NULL OR t.STATUS = :status COLLATE labdb_ci) ORDER BY t.RUN_NO DESC";
    // Runs are sorted newest first, so LIMIT 1 returns the latest run that passes the filters.
    // Setting histories to Y returns all of them.
    if (!c.flag("histories")) select += " LIMIT 1";
    auto s = c.db.prepare(select);
    s.bind(":lab_id", Value(*lab_id));
    s.bind(":group", Value(group));
    s.bind(":lab", opt_value(c.opt_text("labcode")));
    s.bind(":status", opt_value(c.opt_text("status")));
    while (s.step()) {
        std::vector<Value> row;
        for (size_t i = 0; i < columns.size(); ++i) row.push_back(s.column(static_cast<int>(i)));
        c.add_row(std::move(row));
    }
}

// The rating words of the screening scales.
bool valid_rating(const std::string& column, const std::string& word) {
    // Each scale lists the words that a rating column accepts. The check ignores case, and the
    // caller stores the word upper-cased.
    static const char* const appearance[] = {"NORML", "LAYRD", "MILKY", "HAZY", "GLYCL"};
    static const char* const odour[] = {"NORML", "AMMON", "BURNT", "FREON", "SOLVT", "OTHER"};
    static const char* const water[] = {"NEG", "0.1%", "0.5%", "1.0%", "2.0%", "5.0%", ">10%"};
    static const char* const amount[] = {"NONE",  "VLITE", "LIGHT", "LTMOD",
                                         "MODER", "MDHVY", "HEAVY"};
    auto in = [&](const auto& words) {
        for (const char* w : words)
            if (text::iequals(w, word)) return true;
        return false;
    };
    if (column == "APPEARANCE") return in(appearance);
    if (column == "ODOR") return in(odour);
    if (column == "H2O_EMUL" || column == "H2O_FREE") return in(water);
    // Every column not named above falls back to the amount scale. For example, "light" is
    // accepted for DEBRIS, but "HAZY" is not.
    return in(amount);
}

// lab.dbo.tgrp_Screen_upd: stores the screening ratings of a run (blank or null: not rated),
// the three group statuses, and with @completed Y finishes the test. Reply: LAB_STATUS,
// SAMPLE_PRIORITY, LAB_ID, RUN_NO.
void tgrp_screen_upd(Context& c) {
    c.result({"LAB_STATUS", "SAMPLE_PRIORITY", "LAB_ID", "RUN_NO"});
    // UPDATE is the only save action. It is also the default in the registration.
    std::string action = text::upper(text::trim(c.text("saveaction")));
    if (action != "UPDATE") {
        c.raise("Unknown save action '" + action + "'.");
        return;
    }
    // This procedure writes only to the SCREEN tables, so any other group name is refused rather
    // than misrouted.
    if (!text::iequals(text::trim(c.text("testgroup")), "SCREEN")) {
        c.raise("tgrp_Screen_upd saves the SCREEN test group only.");
        return;
    }
    std::optional<int64_t> lab_id = c.opt_int("labid");
    auto sample = lab_id ? find_sample_by_id(c.db, *lab_id) : std::nullopt;
    if (!sample) {
        c.raise("Lab id " + (lab_id ? std::to_string(*lab_id) : std::string("(none)")) +
                " was not found.");
        return;
    }
    // Unlike the other saves, the employee is optional here. When it is null, the ifnull in the
    // UPDATE and in set_tracking_status keeps the previous employee.
    std::optional<int64_t> emp = c.opt_int("empnum");
    if (emp && !is_active_employee(c.db, *emp)) {
        c.raise("Employee number " + std::to_string(*emp) + " is not a current employee.");
        return;
    }
    // A given run number must exist as a SCREEN tracking row. Without one, the open or latest run
    // is used, as in the other saves.
    std::optional<int64_t> run_no = c.opt_int("runno");
    if (!run_no) {
        auto run = open_or_latest_run(c.db, sample->lab_id, "SCREEN");
        if (run) run_no = run->run_no;
    } else {
        auto s = c.db.prepare(
            "SELECT 1 FROM lab_lab_tracking WHERE LAB_ID = ? AND TEST_GROUP = 'SCREEN' AND RUN_NO "
            "= ?");
        s.bind(1, sample->lab_id).bind(2, *run_no);
        if (!s.step()) run_no.reset();
    }
    if (!run_no) {
        c.raise("Sample " + sample->work_order_no + " has no such SCREEN test run.");
        return;
    }
    // Each rating is read from the lower-cased column name used as a parameter. For example,
    // WHITE_METAL comes from white_metal, and values[i] binds to placeholder i + 1.
    static const char* const ratings[] = {"WHITE_METAL", "BABBITT", "PRECIPITATE", "SILT",
                                          "DEBRIS",      "DIRT",    "APPEARANCE",  "ODOR",
                                          "H2O_EMUL",    "H2O_FREE"};
    Value values[10];
    for (size_t i = 0; i < 10; ++i) {
        std::string param = text::lower(ratings[i]);
        std::optional<std::string> word = c.opt_text(param.c_str());
        // A word is checked against its column's scale before anything is written. An absent
        // rating is stored as null, which overwrites any earlier rating.
        if (word && !valid_rating(ratings[i], *word)) {
            c.raise(std::string("'") + *word + "' is not a rating of " + ratings[i] + ".");
            return;
        }
        values[i] = word ? Value(text::upper(*word)) : Value();
    }
    bool completed = c.flag("completed");
    std::string now = now_text();
    auto u = c.db.prepare(
        "UPDATE lab_testgroup_screen SET WHITE_METAL = ?, BABBITT = ?, PRECIPITATE = ?, SILT = ?, "
        "DEBRIS = ?, DIRT = ?, APPEARANCE = ?, ODOR = ?, H2O_EMUL = ?, H2O_FREE = ?, "
        "STATUS_VISUAL = ?, STATUS_SPAT = ?, STATUS_IMAGE = ?, EMP_NUM = ifnull(?, EMP_NUM), "
        "DATE_UPDATED = ?, DATE_COMPLETED = ? WHERE LAB_ID = ? AND RUN_NO = ?");
    for (int i = 0; i < 10; ++i) u.bind(i + 1, values[i]);
    // The three group statuses take placeholders 11 to 13, in the order of this list.
    int k = 11;
    for (const char* p : {"status_visual", "status_spat", "status_image"}) {
        std::optional<int64_t> v = c.opt_int(p);
        u.bind(k++, v ? Value(*v) : Value());
    }
    u.bind(14, emp ? Value(*emp) : Value());
    u.bind(15, now);
    // DATE_COMPLETED gets the time only when the test is completed. Otherwise it is set to null.
    u.bind(16, completed ? Value(now) : Value());
    u.bind(17, sample->lab_id).bind(18, *run_no);
    const auto* g = schema::find_test_group("SCREEN");
    // The result row is created before the already prepared UPDATE runs, so the first save of a
    // run is not lost.
    ensure_result_row(c.db, *g, sample->lab_id, *run_no);
    u.run();
    // A save that is not completed leaves the test READY. It does not use PENDING as the PQ save
    // does.
    std::string status = completed ? "DONE" : "READY";
    set_tracking_status(c.db, sample->lab_id, "SCREEN", *run_no, status,
                        emp ? Value(*emp) : Value(), now);
    c.add_row(
        {Value(status), Value(sample->sample_priority), Value(sample->lab_id), Value(*run_no)});
}

// labrack.dbo.get_PC_History: the particle counts of every run of a sample, newest first.
void get_pc_history(Context& c) {
    c.result({"LAB_ID", "WORK_ORDER_NO", "RUN_NO", "STATUS", "PC2", "PC5", "PC15", "PC25", "PC50",
              "PC100", "PC200", "SAMPLE_VOLUME", "EMP_NUM", "DATE_COMPLETED"});
    // A missing sample gives an empty result, not an error.
    auto sample = find_sample_by_number(c.db, c.text("labNumber"), c.opt_text("labCode"));
    if (!sample) return;
    // ?2 echoes the sample's work order number as a column. The inner JOIN skips runs that have no
    // particle count row.
    auto s = c.db.prepare(
        "SELECT t.LAB_ID, ?2, t.RUN_NO, t.STATUS, r.PC2, r.PC5, r.PC15, r.PC25, r.PC50, r.PC100, "
        "r.PC200, r.SAMPLE_VOLUME, r.EMP_NUM, r.DATE_COMPLETED FROM lab_lab_tracking t "
        "JOIN lab_testgroup_prtcount r ON r.LAB_ID = t.LAB_ID AND r.RUN_NO = t.RUN_NO "
        "WHERE t.LAB_ID = ?1 AND t.TEST_GROUP = 'PrtCount' ORDER BY t.RUN_NO DESC");
    s.bind(1, sample->lab_id).bind(2, sample->work_order_no);
    while (s.step()) {
        std::vector<Value> row;
        // Fourteen columns are copied, matching both the SELECT list and the declared result.
        for (int i = 0; i < 14; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

}  // namespace

void add_result_procedures(std::map<std::string, Procedure>& r) {
    // These Values are shared defaults for the registrations below: null, "Y" and "N".
    const Value null, yes(std::string("Y")), no(std::string("N"));
    // completed defaults to Y and test to N, so a plain call stores a finished PQ result.
    r["lab_tgrp_pq_upd"] = {{{"labnumber", std::nullopt},
                             {"labcode", std::nullopt},
                             {"pq", std::nullopt},
                             {"empnum", std::nullopt, true},
                             {"completed", yes},
                             {"test", no}},
                            &tgrp_pq_upd,
                            true};
    r["lab_import_pc002"] = {{{"labnumber", std::nullopt},
                              {"instrumentid", null},
                              {"filename", null},
                              {"labcode", std::nullopt},
                              {"method", null},
                              {"sampleVolume", null},
                              {"factorVolume", Value(int64_t{1})},
                              {"pc2m", null},
                              {"pc5m", null},
                              {"pc15m", null},
                              {"pc25m", null},
                              {"pc50m", null},
                              {"pc100m", null},
                              {"pc200m", null},
                              {"empnum", std::nullopt, true},
                              {"test", no}},
                             &import_pc002,
                             true};
    r["lab_labtrack_inserttest"] = {{{"labnumber", std::nullopt},
                                     {"labcode", std::nullopt},
                                     {"testgrp", std::nullopt},
                                     {"class", Value(std::string("REDO"))},
                                     {"comments", null},
                                     {"return_status", yes}},
                                    &labtrack_inserttest,
                                    true};
    // Both labnumber and labId default to null. labtrack_testaction raises when neither is given.
    r["lab_labtrack_testaction"] = {{{"labnumber", null},
                                     {"labId", null, true},
                                     {"empnum", std::nullopt, true},
                                     {"labcode", null},
                                     {"testgrp", std::nullopt},
                                     {"testaction", std::nullopt}},
                                    &labtrack_testaction,
                                    true};
    // histories defaults to N, so a query returns only the latest matching run unless Y is passed.
    r["lab_tgrp_query"] = {{{"testgroup", std::nullopt},
                            {"labid", std::nullopt, true},
                            {"labcode", null},
                            {"status", null},
                            {"histories", no}},
                           &tgrp_query,
                           false};
    // saveaction and testgroup default to the only values tgrp_screen_upd accepts.
    r["lab_tgrp_screen_upd"] = {{{"labid", std::nullopt, true},
                                 {"saveaction", Value(std::string("UPDATE"))},
                                 {"testgroup", Value(std::string("SCREEN"))},
                                 {"white_metal", null},
                                 {"babbitt", null},
                                 {"precipitate", null},
                                 {"silt", null},
                                 {"debris", null},
                                 {"dirt", null},
                                 {"appearance", null},
                                 {"odor", null},
                                 {"h2o_emul", null},
                                 {"h2o_free", null},
                                 {"completed", no},
                                 {"runno", null, true},
                                 {"status_visual", null, true},
                                 {"status_spat", null, true},
                                 {"status_image", null, true},
                                 {"empnum", null, true}},
                                &tgrp_screen_upd,
                                true};
    // These parameter names use mixed case (labCode, labNumber), unlike the other registrations,
    // and get_pc_history reads them under the same names.
    r["labrack_get_pc_history"] = {
        {{"labCode", null}, {"labNumber", std::nullopt}}, &get_pc_history, false};
}

}  // namespace labdb::procs

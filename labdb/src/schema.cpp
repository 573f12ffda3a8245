/*
 * Creates and upgrades the SQLite schema of the laboratory database. It also answers which test
 * groups, databases and tables the engine knows. stored_version reads the version kept in
 * labdb_meta, and migrate applies one step per write transaction until the target is reached,
 * saving the new version in the same transaction. The test_groups list is the single source for
 * the result tables, their audit triggers and the lookups find_test_group and is_updatable. The
 * views of version 1 are created last, after every table they read.
 */
#include "schema.h"

#include <stdexcept>

#include "text_util.h"

namespace labdb::schema {

namespace {

// Version 1: employees, documents, software settings, samples and their tests, result tables
// with their audit, racks, instrument batches, and the engine's own tables.
const char* const kSchemaV1 = R"SQL(
CREATE TABLE labdb_meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE labdb_faults (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pattern TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('timeout','error','attach','broken','delay')),
    number INTEGER NOT NULL DEFAULT 0,
    message TEXT NOT NULL DEFAULT '',
    delay_ms INTEGER NOT NULL DEFAULT 0,
    remaining INTEGER NOT NULL DEFAULT 1);
CREATE TABLE labdb_credentials (
    emp_num INTEGER PRIMARY KEY,
    pw_hash TEXT NOT NULL,
    changed_at TEXT NOT NULL);

CREATE TABLE korvo_employees (
    emp_num INTEGER PRIMARY KEY,
    first_name TEXT NOT NULL COLLATE NOCASE,
    last_name TEXT NOT NULL COLLATE NOCASE,
    lab_code TEXT NOT NULL COLLATE NOCASE,
    func_group TEXT COLLATE NOCASE,
    supervisor_id INTEGER,
    job_desc TEXT COLLATE NOCASE,
    tuv_func TEXT COLLATE NOCASE,
    isadmin INTEGER NOT NULL DEFAULT 0,
    dismissed TEXT NOT NULL DEFAULT 'N' COLLATE NOCASE CHECK (dismissed IN ('Y','N')),
    date_hired TEXT,
    date_dismissed TEXT);
CREATE VIEW korvo_view_employees AS
    SELECT emp_num, first_name, last_name,
           first_name || ' ' || last_name AS full_name,
           lab_code, func_group, supervisor_id, job_desc, tuv_func AS Tuv_Func,
           isadmin, dismissed
    FROM korvo_employees;

CREATE TABLE sop_documents (
    DOC_ID TEXT PRIMARY KEY COLLATE NOCASE,
    DOC_TYPE TEXT COLLATE NOCASE,
    TITLE TEXT,
    Test_Group TEXT COLLATE NOCASE,
    REVISION TEXT);

CREATE TABLE labrack_lab_software (
    SOFTWARE_ID INTEGER PRIMARY KEY,
    NAME TEXT NOT NULL UNIQUE COLLATE NOCASE,
    DESCRIPTION TEXT,
    VERSION TEXT);
CREATE TABLE labrack_lab_software_settings (
    SOFTWARE_ID INTEGER NOT NULL,
    SETTING TEXT NOT NULL COLLATE NOCASE,
    VALUE TEXT,
    DESCRIPTION TEXT,
    TYPE TEXT NOT NULL DEFAULT 'NORMAL' COLLATE NOCASE,
    PRIMARY KEY (SOFTWARE_ID, SETTING));

CREATE TABLE lab_samples (
    LAB_ID INTEGER PRIMARY KEY,
    LAB_CODE TEXT NOT NULL COLLATE NOCASE,
    WORK_ORDER_NO TEXT NOT NULL COLLATE NOCASE,
    COMPONENT_CODE TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
    CUSTOMER TEXT,
    RECEIVED_DATETIME TEXT NOT NULL,
    SAMPLE_PRIORITY TEXT NOT NULL DEFAULT 'NORMAL' COLLATE NOCASE,
    DOPICTURE INTEGER NOT NULL DEFAULT 0,
    UNIQUE (LAB_CODE, WORK_ORDER_NO));

CREATE TABLE lab_lab_tracking (
    LAB_ID INTEGER NOT NULL,
    TEST_GROUP TEXT NOT NULL COLLATE NOCASE,
    RUN_NO INTEGER NOT NULL CHECK (RUN_NO >= 1),
    STATUS TEXT NOT NULL COLLATE NOCASE,
    PRIORITY TEXT NOT NULL DEFAULT 'NORMAL' COLLATE NOCASE,
    CLASS TEXT NOT NULL DEFAULT 'ROUTINE' COLLATE NOCASE,
    COMMENTS TEXT,
    DESIRED_WEIGHT TEXT,
    WEIGHT TEXT,
    EMP_NUM INTEGER,
    TEST_ACTION TEXT,
    DATE_ADDED TEXT NOT NULL,
    DATE_COMPLETED TEXT,
    PRIMARY KEY (LAB_ID, TEST_GROUP, RUN_NO));

CREATE TABLE lab_result_audit (
    AUDIT_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    LAB_ID INTEGER,
    TEST_GROUP TEXT COLLATE NOCASE,
    RUN_NO INTEGER,
    EMP_NUM INTEGER,
    ACTION TEXT NOT NULL,
    DETAIL TEXT,
    WRITTEN_AT TEXT NOT NULL);
CREATE INDEX lab_result_audit_sample ON lab_result_audit (LAB_ID, TEST_GROUP, RUN_NO);

CREATE TABLE labrack_racks (
    RACK_ID INTEGER PRIMARY KEY,
    RACK_DESC TEXT NOT NULL UNIQUE COLLATE NOCASE,
    LAB_CODE TEXT NOT NULL COLLATE NOCASE,
    TEST_GROUP TEXT NOT NULL COLLATE NOCASE,
    CURR_USER INTEGER,
    CURR_STATION TEXT COLLATE NOCASE,
    DATE_CREATED TEXT NOT NULL);
CREATE TABLE labrack_rack_positions (
    RACK_ID INTEGER NOT NULL,
    POSITION INTEGER NOT NULL CHECK (POSITION >= 1),
    LAB_ID INTEGER NOT NULL,
    PRIMARY KEY (RACK_ID, POSITION));
CREATE INDEX labrack_rack_positions_sample ON labrack_rack_positions (LAB_ID);

CREATE TABLE labrack_instrument_batch_log (
    BATCH_ID INTEGER PRIMARY KEY,
    BATCH_NAME TEXT COLLATE NOCASE,
    INSTRUMENT_ID TEXT COLLATE NOCASE,
    TEST_GROUP TEXT COLLATE NOCASE,
    LAB_CODE TEXT COLLATE NOCASE,
    SAMPLE_COUNT INTEGER NOT NULL DEFAULT 0,
    DATE_CREATED TEXT NOT NULL,
    DATE_UPDATED TEXT,
    DATE_COMPLETED TEXT,
    fileName TEXT,
    COMPLETED_BY TEXT);
CREATE TABLE labrack_instrument_batch_samples (
    BATCH_ID INTEGER NOT NULL,
    POSITION INTEGER NOT NULL,
    SAMPLE_ID TEXT COLLATE NOCASE,
    SAMPLE_TYPE TEXT COLLATE NOCASE,
    WEIGHT TEXT,
    EMP_NUM INTEGER,
    PRIMARY KEY (BATCH_ID, POSITION));
CREATE TABLE labrack_batchfile_location (
    INSTRUMENT_ID TEXT COLLATE NOCASE,
    TEST_GROUP TEXT NOT NULL COLLATE NOCASE,
    DIRECTORY TEXT NOT NULL);
)SQL";

// Views of version 1, created after the result tables they read.
const char* const kViewsV1 = R"SQL(
-- One row per filled rack position with the sample and the latest run of the rack's test group.
CREATE VIEW labrack_rack_contents AS
    SELECT r.RACK_ID, r.RACK_DESC, r.LAB_CODE AS RACK_LAB_CODE, r.TEST_GROUP, r.CURR_USER,
           r.CURR_STATION, p.POSITION, s.LAB_ID, s.LAB_CODE, s.WORK_ORDER_NO, s.COMPONENT_CODE,
           s.RECEIVED_DATETIME, s.SAMPLE_PRIORITY, s.DOPICTURE, t.RUN_NO, t.STATUS, t.PRIORITY,
           t.CLASS, t.DESIRED_WEIGHT, t.WEIGHT, t.EMP_NUM, t.DATE_COMPLETED,
           sc.STATUS_VISUAL, sc.STATUS_SPAT, sc.STATUS_IMAGE
    FROM labrack_racks r
    JOIN labrack_rack_positions p ON p.RACK_ID = r.RACK_ID
    JOIN lab_samples s ON s.LAB_ID = p.LAB_ID
    JOIN lab_lab_tracking t ON t.LAB_ID = p.LAB_ID AND t.TEST_GROUP = r.TEST_GROUP
         AND t.RUN_NO = (SELECT max(t2.RUN_NO) FROM lab_lab_tracking t2
                         WHERE t2.LAB_ID = p.LAB_ID AND t2.TEST_GROUP = r.TEST_GROUP)
    LEFT JOIN lab_testgroup_screen sc ON sc.LAB_ID = t.LAB_ID AND sc.RUN_NO = t.RUN_NO
         AND t.TEST_GROUP = 'SCREEN';
-- Racks with their fill, outstanding count and status word: held racks are IN PROGRESS, racks
-- with READY positions AVAILABLE, the others COMPLETE.
CREATE VIEW labrack_rack_list AS
    SELECT r.RACK_ID, r.RACK_DESC, r.LAB_CODE, r.TEST_GROUP, r.CURR_USER, r.CURR_STATION,
           (SELECT count(*) FROM labrack_rack_positions p WHERE p.RACK_ID = r.RACK_ID) AS POSITIONS,
           (SELECT count(*) FROM labrack_rack_contents c
            WHERE c.RACK_ID = r.RACK_ID AND c.STATUS = 'READY') AS READY_COUNT,
           CASE WHEN r.CURR_STATION IS NOT NULL THEN 'IN PROGRESS'
                WHEN EXISTS (SELECT 1 FROM labrack_rack_contents c
                             WHERE c.RACK_ID = r.RACK_ID AND c.STATUS = 'READY') THEN 'AVAILABLE'
                ELSE 'COMPLETE' END AS CURRENT_RACK_STATUS
    FROM labrack_racks r;

)SQL";

// Version 2: racks remember since when they are held, and every acquisition attempt is logged.
const char* const kMigrateV2 = R"SQL(
ALTER TABLE labrack_racks ADD COLUMN ACQUIRED_AT TEXT;
UPDATE labrack_racks SET ACQUIRED_AT = DATE_CREATED WHERE CURR_STATION IS NOT NULL;
CREATE TABLE labrack_rack_log (
    LOG_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    RACK_ID INTEGER NOT NULL,
    ACTION TEXT NOT NULL,
    EMP_NUM INTEGER,
    STATION TEXT,
    OUTCOME INTEGER NOT NULL,
    MESSAGE TEXT,
    LOGGED_AT TEXT NOT NULL);
CREATE INDEX labrack_rack_log_rack ON labrack_rack_log (RACK_ID);
)SQL";

// Version 3: a lookup key per credential under a salt per laboratory, so the login finds its
// one candidate without trying every hash. Older credentials keep a null key until their owner
// logs in or gets a new password.
const char* const kMigrateV3 = R"SQL(
ALTER TABLE labdb_credentials ADD COLUMN lookup_key TEXT;
CREATE INDEX labdb_credentials_lookup ON labdb_credentials (lookup_key);
CREATE TABLE labdb_lab_salts (lab_code TEXT PRIMARY KEY, salt TEXT NOT NULL);
)SQL";

// An SQL expression rather than a value: it is spliced into trigger and insert text, so the time
// is taken when the statement or trigger runs, as local time in the form YYYY-MM-DD HH:MM:SS.SSS.
const char* const kNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";

// Ratings and identifiers are texts, group statuses whole numbers, measurements real numbers.
const char* column_type(const std::string& col) {
    // Names matched exactly and case-sensitively; every other column falls through to the prefix
    // test and then to REAL.
    static const char* const texts[] = {
        "INSTRUMENT_ID", "FILE_NAME", "METHOD", "APPEARANCE",  "BABBITT", "DEBRIS",     "DIRT",
        "H2O_EMUL",      "H2O_FREE",  "ODOR",   "PRECIPITATE", "SILT",    "WHITE_METAL"};
    for (const char* t : texts)
        if (col == t) return " TEXT COLLATE NOCASE";
    // A prefix test, because rfind starting at position 0 can only match there: "STATUS_SPAT"
    // gives INTEGER, while "PC2" or "RESULT" give REAL.
    if (col.rfind("STATUS_", 0) == 0) return " INTEGER";
    return " REAL";
}

// Builds the table and its audit trigger for one group. For KF it yields LAB_ID, RUN_NO, RESULT
// REAL, WEIGHT, EMP_NUM, DATE_COMPLETED and DATE_UPDATED, keyed by (LAB_ID, RUN_NO), followed by
// trigger lab_testgroup_kf_audit.
std::string common_result_table(const TestGroup& g) {
    std::string ddl = std::string("CREATE TABLE ") + g.table +
                      " (\n    LAB_ID INTEGER NOT NULL,\n    RUN_NO INTEGER NOT NULL,\n";
    // Result columns appear in the order of result_columns, between the key columns and the fixed
    // trailing ones.
    for (const char* col : g.result_columns)
        ddl += std::string("    ") + col + column_type(col) + ",\n";
    ddl +=
        "    WEIGHT TEXT,\n    EMP_NUM INTEGER,\n    DATE_COMPLETED TEXT,\n    DATE_UPDATED TEXT,\n"
        "    PRIMARY KEY (LAB_ID, RUN_NO));\n";
    // Every change of a result keeps a copy in the audit: who (EMP_NUM of the row) and when.
    std::string changed =
        "new.WEIGHT IS NOT old.WEIGHT OR new.DATE_COMPLETED IS NOT old.DATE_COMPLETED "
        "OR new.EMP_NUM IS NOT old.EMP_NUM OR new.DATE_UPDATED IS NOT old.DATE_UPDATED";
    // For KF the finished detail is 'WEIGHT=' || quote(new.WEIGHT) || '; RESULT=' ||
    // quote(new.RESULT). quote keeps NULL distinct from the text 'NULL'.
    std::string detail = "'WEIGHT=' || quote(new.WEIGHT)";
    for (const char* col : g.result_columns) {
        // IS NOT treats NULL as a comparable value, so a change from NULL to a number counts as a
        // change. With <> the test would yield NULL and the trigger would not fire.
        changed += std::string(" OR new.") + col + " IS NOT old." + col;
        detail += std::string(" || '; ") + col + "=' || quote(new." + col + ")";
    }
    // The WHEN clause means an UPDATE that writes back identical values adds no audit row. The
    // group code is baked in as a quoted literal, so "TAN Man" is stored with its space.
    ddl += std::string("CREATE TRIGGER ") + g.table + "_audit AFTER UPDATE ON " + g.table +
           " WHEN " + changed +
           " BEGIN INSERT INTO lab_result_audit (LAB_ID, TEST_GROUP, RUN_NO, "
           "EMP_NUM, ACTION, DETAIL, WRITTEN_AT) VALUES (new.LAB_ID, '" +
           g.code + "', new.RUN_NO, new.EMP_NUM, 'RESULT', " + detail + ", " + kNow + "); END;\n";
    return ddl;
}

// The insert trigger logs every scheduled run as SCHEDULED. The update trigger logs TRACKING only
// when STATUS, WEIGHT or TEST_ACTION changes, so an edit of COMMENTS or PRIORITY alone leaves no
// audit row.
std::string tracking_triggers() {
    return std::string(
               "CREATE TRIGGER lab_lab_tracking_audit_insert AFTER INSERT ON lab_lab_tracking "
               "BEGIN INSERT INTO lab_result_audit (LAB_ID, TEST_GROUP, RUN_NO, EMP_NUM, ACTION, "
               "DETAIL, WRITTEN_AT) VALUES (new.LAB_ID, new.TEST_GROUP, new.RUN_NO, new.EMP_NUM, "
               "'SCHEDULED', 'STATUS=' || quote(new.STATUS) || '; CLASS=' || quote(new.CLASS) || "
               "'; COMMENTS=' || quote(new.COMMENTS), ") +
           kNow +
           "); END;\n"
           "CREATE TRIGGER lab_lab_tracking_audit_update AFTER UPDATE ON lab_lab_tracking WHEN "
           "new.STATUS IS NOT old.STATUS OR new.WEIGHT IS NOT old.WEIGHT OR new.TEST_ACTION IS "
           "NOT old.TEST_ACTION BEGIN INSERT INTO lab_result_audit (LAB_ID, TEST_GROUP, RUN_NO, "
           "EMP_NUM, ACTION, DETAIL, WRITTEN_AT) VALUES (new.LAB_ID, new.TEST_GROUP, new.RUN_NO, "
           "new.EMP_NUM, 'TRACKING', 'STATUS=' || quote(new.STATUS) || '; WEIGHT=' || "
           "quote(new.WEIGHT) || '; TEST_ACTION=' || quote(new.TEST_ACTION), " +
           kNow + "); END;\n";
}

// INSERT OR REPLACE on the primary key keeps exactly one schema_version row. It overwrites the old
// value instead of failing on the duplicate key.
void set_version(sql::Connection& c, int v) {
    c.prepare("INSERT OR REPLACE INTO labdb_meta (key, value) VALUES ('schema_version', ?)")
        .bind_all(std::to_string(v))
        .run();
}

}  // namespace

// Built once on first call, since initialisation of a function-local static happens once even
// across threads. The returned reference and the TestGroup pointers taken from it stay valid for
// the life of the program.
const std::vector<TestGroup>& test_groups() {
    static const std::vector<TestGroup> groups = {
        {"PQ", "lab_testgroup_pq", {"PQ"}},
        {"PrtCount",
         "lab_testgroup_prtcount",
         {"INSTRUMENT_ID", "FILE_NAME", "METHOD", "SAMPLE_VOLUME", "FACTOR_VOLUME", "PC2", "PC5",
          "PC15", "PC25", "PC50", "PC100", "PC200"}},
        {"SCREEN",
         "lab_testgroup_screen",
         {"APPEARANCE", "BABBITT", "DEBRIS", "DIRT", "H2O_EMUL", "H2O_FREE", "ODOR", "PRECIPITATE",
          "SILT", "WHITE_METAL", "STATUS_VISUAL", "STATUS_SPAT", "STATUS_IMAGE"}},
        {"KF", "lab_testgroup_kf", {"RESULT"}},
        {"TAN Man", "lab_testgroup_tanman", {"RESULT"}},
        {"TAN Auto", "lab_testgroup_tanauto", {"RESULT"}},
        {"TBN", "lab_testgroup_tbn", {"RESULT"}},
        {"SpecGravity", "lab_testgroup_specgravity", {"RESULT"}},
    };
    return groups;
}

// Surrounding spaces and case are ignored, so " tan auto " finds the group "TAN Auto".
const TestGroup* find_test_group(const std::string& code) {
    std::string c = text::trim(code);
    for (const auto& g : test_groups())
        if (text::iequals(g.code, c)) return &g;
    return nullptr;
}

// Compares exactly, so callers must pass lower-case names: "LAB" is not known, "lab" is.
bool is_known_database(const std::string& db) {
    return db == "lab" || db == "labrack" || db == "sop" || db == "korvo";
}

// Exact comparison with lower-case names: only lab_lab_tracking and the result tables pass, and
// lab_samples or the rack tables do not.
bool is_updatable(const std::string& table) {
    if (table == "lab_lab_tracking") return true;
    for (const auto& g : test_groups())
        if (table == g.table) return true;
    return false;
}

// Outcomes: an empty file gives 0; a file with tables but no labdb_meta gives -1; labdb_meta
// without a schema_version row gives -1; a value stoi cannot parse gives -1.
int stored_version(sql::Connection& c) {
    auto has_meta = c.prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'labdb_meta'");
    has_meta.step();
    if (has_meta.column_int(0) == 0) {
        auto any = c.prepare("SELECT count(*) FROM sqlite_master");
        any.step();
        return any.column_int(0) == 0 ? 0 : -1;
    }
    auto v = c.prepare("SELECT value FROM labdb_meta WHERE key = 'schema_version'");
    if (!v.step()) return -1;
    try {
        return std::stoi(v.column_text(0));
    } catch (const std::exception&) {
        return -1;
    }
}

// From an empty file with target 3 the loop runs three times (0→1, 1→2, 2→3) and then breaks on
// the fourth pass. With target 2 it stops after two passes.
void migrate(sql::Connection& c, int target) {
    if (target < 1 || target > kCurrentVersion)
        throw std::runtime_error("unknown schema version " + std::to_string(target));
    // WAL lets several station processes read while one writes; it is a property of the file.
    c.exec("PRAGMA journal_mode=WAL");
    while (true) {
        // Each step opens its own transaction, and the version is read inside it under the write
        // lock. A second process migrating at the same time waits for the lock, then rereads the
        // already raised version and stops.
        sql::Transaction tx(c);
        int v = stored_version(c);
        if (v < 0) throw std::runtime_error("the file is not a laboratory database");
        if (v >= target) break;
        switch (v) {
            // The DDL runs in one exec: the version 1 tables first, then one table per test group,
            // the tracking triggers, and the views last.
            case 0: {
                std::string ddl = kSchemaV1;
                for (const auto& g : test_groups()) ddl += common_result_table(g);
                ddl += tracking_triggers();
                ddl += kViewsV1;
                c.exec(ddl);
                // created_at records when version 1 was built and is written only by this step.
                c.exec(std::string("INSERT INTO labdb_meta (key, value) VALUES ('application', "
                                   "'labdb'), ('created_at', ") +
                       kNow + ")");
                break;
            }
            case 1:
                c.exec(kMigrateV2);
                break;
            case 2:
                c.exec(kMigrateV3);
                break;
            default:
                throw std::runtime_error("no migration from schema version " + std::to_string(v));
        }
        // The version is written in the same transaction as the step's DDL. If either fails, the
        // Transaction destructor rolls both back and the file keeps its previous version.
        set_version(c, v + 1);
        tx.commit();
    }
}

}  // namespace labdb::schema

// Creating, opening and migrating database files: versions, refusals with clear messages, and
// the step from an older schema keeping its data.
#include "../../labdb/src/schema.h"

#include <fstream>

#include "../../labdb/src/sqlite_util.h"
#include "labdb/admin.h"
#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// Returns the message of the runtime_error that Database::open throws, or an empty string when the
// file opens. Other exception types propagate.
std::string open_error(const std::string& path) {
    try {
        Database::open(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

int version_of(const std::string& path) {
    // Reads the stored version over a plain connection, opened with false as for every existing
    // file in these tests.
    sql::Connection c(path, false);
    return schema::stored_version(c);
}

TEST(SchemaTest, OpenRefusesFilesItCannotServe) {
    TempDir dir;
    EXPECT_NE(open_error(dir.file("missing.sqlite")).find("does not exist"), std::string::npos);
    // The message for a missing file also points to the labdb --db option.
    EXPECT_NE(open_error(dir.file("missing.sqlite")).find("labdb --db"), std::string::npos);
    EXPECT_NE(open_error("").find("does not exist"), std::string::npos);

    std::string text_file = dir.file("notes.txt");
    std::ofstream(text_file) << "these are notes, not a database\n";
    // A text file must be refused, though only the presence of a message is checked.
    EXPECT_FALSE(open_error(text_file).empty());

    std::string other = dir.file("other.sqlite");
    {
        // A valid SQLite file holding only foreign tables is refused by open.
        sql::Connection c(other, true);
        c.exec("CREATE TABLE invoices (id INTEGER)");
    }
    EXPECT_NE(open_error(other).find("not a laboratory database"), std::string::npos);
    // init refuses it too, so no laboratory tables are added to that file.
    EXPECT_THROW(Database::init(other, false), std::runtime_error);

    std::string newer = dir.file("newer.sqlite");
    Database::init(newer, false);
    {
        sql::Connection c(newer, false);
        // A stored version of 99, above the current one, must be refused with a message naming
        // both the word newer and the number.
        c.exec("UPDATE labdb_meta SET value = '99' WHERE key = 'schema_version'");
    }
    std::string msg = open_error(newer);
    EXPECT_NE(msg.find("newer"), std::string::npos) << msg;
    EXPECT_NE(msg.find("99"), std::string::npos) << msg;
    EXPECT_THROW(Database::init(newer, false), std::runtime_error);
}

TEST(SchemaTest, InitCreatesTheCurrentVersionAndIsSafeToRepeat) {
    TempDir dir;
    std::string path = dir.file("lab.sqlite");
    Database::init(path, false);
    EXPECT_EQ(version_of(path), schema::kCurrentVersion);
    // A second init on a current file leaves the version where it was.
    Database::init(path, false);
    EXPECT_EQ(version_of(path), schema::kCurrentVersion);
    auto db = Database::open(path);
    // A fresh database has the employee view but no rows in it.
    Outcome o = db->execute("select * from korvo.dbo.view_employees", 20);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(row_count(o), 0u);
    // Demo data goes into an empty database only, once.
    Database::init(path, true);
    Database::init(path, true);
    // Two inits with demo data leave a single copy of the 6 demo employees.
    EXPECT_EQ(admin::list_employees(path).size(), 6u);
    std::string used = dir.file("used.sqlite");
    Database::init(used, false);
    admin::Employee e;
    e.emp_num = 7;
    e.first_name = "Alex";
    e.last_name = "Brown";
    admin::add_employee(used, e, "pw-7");
    // Once a database has data of its own, here one added employee, a request for demo data
    // throws.
    EXPECT_THROW(Database::init(used, true), std::runtime_error);
    // Journal in WAL mode, so stations read while another writes.
    sql::Connection c(path, false);
    // WAL journal mode lets stations read while another writes.
    auto mode = c.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.column_text(0), "wal");
}

// A file of schema version 1 with a rack held by a station.
std::string make_version_one(const TempDir& dir) {
    std::string path = dir.file("v1.sqlite");
    sql::Connection c(path, true);
    // Builds only the version 1 schema, then stores a sample with a READY PQ test on rack 5, which
    // employee 1001 holds at station JXR.
    schema::migrate(c, 1);
    c.exec(
        "INSERT INTO korvo_employees (emp_num, first_name, last_name, lab_code) VALUES (1001, "
        "'Maria', "
        "'Lopez', 'VELTRA'), (1002, 'Tom', 'Becker', 'VELTRA');"
        "INSERT INTO lab_samples (LAB_ID, LAB_CODE, WORK_ORDER_NO, RECEIVED_DATETIME) VALUES (1, "
        "'VELTRA', "
        "'07000001', '2024-01-02 08:00:00');"
        "INSERT INTO lab_lab_tracking (LAB_ID, TEST_GROUP, RUN_NO, STATUS, DATE_ADDED) VALUES (1, "
        "'PQ', 1, "
        "'READY', '2024-01-02 08:00:00');"
        "INSERT INTO lab_testgroup_pq (LAB_ID, RUN_NO) VALUES (1, 1);"
        "INSERT INTO labrack_racks (RACK_ID, RACK_DESC, LAB_CODE, TEST_GROUP, CURR_USER, "
        "CURR_STATION, "
        "DATE_CREATED) VALUES (5, 'OLD-01', 'VELTRA', 'PQ', 1001, 'JXR', '2024-01-02 07:00:00');"
        "INSERT INTO labrack_rack_positions (RACK_ID, POSITION, LAB_ID) VALUES (5, 1, 1);");
    return path;
}

TEST(SchemaTest, InitMigratesVersionOneKeepingItsData) {
    TempDir dir;
    std::string path = make_version_one(dir);
    ASSERT_EQ(version_of(path), 1);
    // init migrates the file to the current version.
    Database::init(path, false);
    EXPECT_EQ(version_of(path), schema::kCurrentVersion);
    {
        sql::Connection c(path, false);
        // The migration gives the held rack an ACQUIRED_AT value.
        auto s = c.prepare("SELECT ACQUIRED_AT FROM labrack_racks WHERE RACK_ID = 5");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.column_text(0), "2024-01-02 07:00:00");  // held racks get a start time
    }
    auto db = Database::open(path);
    Outcome rack = db->execute(
        "exec labrack.dbo.outstanding_rackTests @rack_desc = 'OLD-01', @test_group = 'PQ'", 20);
    ASSERT_EQ(row_count(rack), 1u) << describe(rack);
    // The held rack keeps its holder through the migration.
    EXPECT_EQ(int_of(cell(rack, 0, "CURR_USER")), 1001);
    // The holder's PUT and another's GET work and are logged in the new log table.
    auto call = [&](int emp, const char* action) {
        return db->execute("exec labrack.dbo.rack_acquisition_upd @rack_id = 5, @emp_num = " +
                               std::to_string(emp) + ", @station = 'JXR', @action = '" + action +
                               "'",
                           20);
    };
    // The migrated hold still refuses 1002 with ERROR 4 until 1001 releases it. The three calls
    // leave three rows in the log.
    EXPECT_EQ(int_of(cell(call(1002, "GET"), 0, "ERROR")), 4);
    EXPECT_EQ(int_of(cell(call(1001, "PUT"), 0, "ERROR")), 0);
    EXPECT_EQ(int_of(cell(call(1002, "GET"), 0, "ERROR")), 0);
    EXPECT_EQ(row_count(db->execute("select * from labrack.dbo.rack_log where RACK_ID = 5", 20)),
              3u);
}

TEST(SchemaTest, OpenMigratesAnOlderFileToo) {
    TempDir dir;
    std::string path = make_version_one(dir);
    // Opening an old file migrates it as init does, and the log table exists afterwards.
    auto db = Database::open(path);
    EXPECT_EQ(version_of(path), schema::kCurrentVersion);
    EXPECT_TRUE(db->execute("select * from labrack.dbo.rack_log", 20).ok);
}

}  // namespace
}  // namespace labdb::testing

/*
 * Administrative operations for the command-line tool. Each function opens its own connection with
 * engine::open_existing, so a missing file is refused and an older schema is migrated before any
 * work is done. Functions that write wrap all their steps in one sql::Transaction and commit only
 * as the last step, so an std::runtime_error thrown midway (unknown employee, duplicate rack name,
 * bad input) leaves the file unchanged. Functions that read turn rows into Employee, RackSummary
 * and SavedResult values. Racks are looked up by name through rack_id_of.
 */
#include "labdb/admin.h"

#include <stdexcept>

#include "data_ops.h"
#include "engine.h"
#include "procedures.h"
#include "schema.h"
#include "text_util.h"

namespace labdb::admin {

namespace {

// Trims the name and compares it under the labdb_ci collation; the error message quotes the name
// untrimmed, as the caller gave it.
int64_t rack_id_of(sql::Connection& c, const std::string& rack_desc) {
    auto s = c.prepare("SELECT RACK_ID FROM labrack_racks WHERE RACK_DESC = ? COLLATE labdb_ci");
    s.bind(1, text::trim(rack_desc));
    if (!s.step()) throw std::runtime_error("There is no rack '" + rack_desc + "'.");
    return s.column_int(0);
}

}  // namespace

void add_employee(const std::string& db_path, const Employee& e, const std::string& password) {
    sql::Connection c = engine::open_existing(db_path);
    sql::Transaction tx(c);
    data::insert_employee(c, e, password);
    tx.commit();
}

void set_password(const std::string& db_path, int64_t emp_num, const std::string& password) {
    sql::Connection c = engine::open_existing(db_path);
    sql::Transaction tx(c);
    auto s = c.prepare("SELECT 1 FROM korvo_employees WHERE emp_num = ?");
    s.bind(1, emp_num);
    if (!s.step())
        throw std::runtime_error("There is no employee " + std::to_string(emp_num) + ".");
    // store_password looks the employee up again for its lab_code and rejects an empty password, a
    // trailing blank, or a password that another current employee of the same laboratory already
    // uses.
    data::store_password(c, emp_num, password);
    tx.commit();
}

void disable_employee(const std::string& db_path, int64_t emp_num) {
    sql::Connection c = engine::open_existing(db_path);
    sql::Transaction tx(c);
    c.prepare(
         "UPDATE korvo_employees SET dismissed = 'Y', date_dismissed = "
         "date('now','localtime') WHERE emp_num = ?")
        .bind_all(emp_num)
        .run();
    // changes() counts the rows the WHERE matched, so 0 means no such employee. An already
    // dismissed employee still matches, and date_dismissed is stamped again with today's date.
    if (c.changes() == 0)
        throw std::runtime_error("There is no employee " + std::to_string(emp_num) + ".");
    tx.commit();
}

std::vector<Employee> list_employees(const std::string& db_path) {
    sql::Connection c = engine::open_existing(db_path);
    // ifnull turns the optional text columns into empty strings, which undoes insert_employee
    // storing empty strings as NULL. supervisor_id is left as NULL so that it can leave the
    // optional unset.
    auto s = c.prepare(
        "SELECT emp_num, first_name, last_name, lab_code, ifnull(func_group, ''), "
        "ifnull(job_desc, ''), ifnull(tuv_func, ''), supervisor_id, isadmin, dismissed "
        "FROM korvo_employees ORDER BY lab_code, emp_num");
    std::vector<Employee> out;
    while (s.step()) {
        Employee e;
        e.emp_num = s.column_int(0);
        e.first_name = s.column_text(1);
        e.last_name = s.column_text(2);
        e.lab_code = s.column_text(3);
        e.func_group = s.column_text(4);
        e.job_desc = s.column_text(5);
        e.tuv_func = s.column_text(6);
        if (!s.column_is_null(7)) e.supervisor_id = s.column_int(7);
        // is_admin holds only for a stored 1. dismissed compares with 'Y' ignoring case.
        e.is_admin = s.column_int(8) == 1;
        e.dismissed = text::iequals(s.column_text(9), "Y");
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<RackSummary> list_racks(const std::string& db_path) {
    sql::Connection c = engine::open_existing(db_path);
    auto s = c.prepare(
        "SELECT RACK_ID, RACK_DESC, LAB_CODE, TEST_GROUP, CURRENT_RACK_STATUS, POSITIONS, "
        "READY_COUNT, CURR_USER, ifnull(CURR_STATION, '') FROM labrack_rack_list "
        "ORDER BY LAB_CODE, RACK_DESC");
    std::vector<RackSummary> out;
    while (s.step()) {
        RackSummary r;
        r.rack_id = s.column_int(0);
        r.rack_desc = s.column_text(1);
        r.lab_code = s.column_text(2);
        r.test_group = s.column_text(3);
        r.status = s.column_text(4);
        r.positions = s.column_int(5);
        r.ready = s.column_int(6);
        // A NULL CURR_USER means the rack is not held, and holder_emp stays empty.
        if (!s.column_is_null(7)) r.holder_emp = s.column_int(7);
        r.holder_station = s.column_text(8);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<SavedResult> rack_results(const std::string& db_path, const std::string& rack_desc) {
    sql::Connection c = engine::open_existing(db_path);
    int64_t rack_id = rack_id_of(c, rack_desc);
    auto g = c.prepare("SELECT TEST_GROUP FROM labrack_racks WHERE RACK_ID = ?");
    g.bind(1, rack_id);
    // rack_id_of has just found this rack, so the step yields a row.
    g.step();
    std::string group = g.column_text(0);
    const schema::TestGroup* tg = schema::find_test_group(group);
    std::vector<SavedResult> out;
    // A group that the schema does not describe has no result table, so its rack has no saved
    // results.
    if (!tg) return out;
    // detail builds one text per result row, such as "WEIGHT=12.5; A=null; B=3" for result columns
    // A and B. any keeps only the rows where at least one of these values is set.
    std::string detail = "'WEIGHT=' || ifnull(r.WEIGHT, 'null')";
    std::string any = "r.WEIGHT IS NOT NULL";
    for (const char* col : tg->result_columns) {
        detail += std::string(" || '; ") + col + "=' || ifnull(r." + col + ", 'null')";
        any += std::string(" OR r.") + col + " IS NOT NULL";
    }
    // ?1 is the rack and ?2 its group. Each run of a sample is joined to its own result row, so a
    // sample run twice yields two rows, ordered by position and then by run.
    auto s =
        c.prepare("SELECT p.POSITION, smp.WORK_ORDER_NO, p.LAB_ID, t.RUN_NO, t.STATUS, " + detail +
                  ", r.EMP_NUM, ifnull(r.DATE_UPDATED, '') FROM labrack_rack_positions p "
                  "JOIN lab_samples smp ON smp.LAB_ID = p.LAB_ID "
                  "JOIN lab_lab_tracking t ON t.LAB_ID = p.LAB_ID AND t.TEST_GROUP = ?2 "
                  "JOIN " +
                  std::string(tg->table) +
                  " r ON r.LAB_ID = t.LAB_ID AND r.RUN_NO = t.RUN_NO "
                  "WHERE p.RACK_ID = ?1 AND (" +
                  any + ") ORDER BY p.POSITION, t.RUN_NO");
    s.bind(1, rack_id).bind(2, group);
    while (s.step()) {
        SavedResult r;
        r.position = s.column_int(0);
        r.work_order_no = s.column_text(1);
        r.lab_id = s.column_int(2);
        r.run_no = s.column_int(3);
        r.status = s.column_text(4);
        r.result = s.column_text(5);
        if (!s.column_is_null(6)) r.emp_num = s.column_int(6);
        r.saved_at = s.column_text(7);
        out.push_back(std::move(r));
    }
    return out;
}

bool release_rack(const std::string& db_path, const std::string& rack_desc) {
    sql::Connection c = engine::open_existing(db_path);
    sql::Transaction tx(c);
    int64_t rack_id = rack_id_of(c, rack_desc);
    // Only a rack held by a station is cleared. The log row below is written in either case.
    c.prepare(
         "UPDATE labrack_racks SET CURR_USER = NULL, CURR_STATION = NULL, ACQUIRED_AT = NULL "
         "WHERE RACK_ID = ? AND CURR_STATION IS NOT NULL")
        .bind_all(rack_id)
        .run();
    // Read here, before the INSERT below replaces the change count.
    bool was_held = c.changes() > 0;
    c.prepare(
         "INSERT INTO labrack_rack_log (RACK_ID, ACTION, EMP_NUM, STATION, OUTCOME, MESSAGE, "
         "LOGGED_AT) VALUES (?, 'RELEASE', NULL, 'labdb tool', 0, ?, ?)")
        .bind_all(rack_id, std::string(was_held ? "RELEASED BY ADMINISTRATOR" : "NOT HELD"),
                  procs::now_text())
        .run();
    tx.commit();
    return was_held;
}

int64_t add_rack(const std::string& db_path, const NewRack& rack) {
    // Input is checked before the file is opened.
    if (text::trim(rack.rack_desc).empty()) throw std::runtime_error("The rack needs a name.");
    if (rack.samples < 1 || rack.samples > 200)
        throw std::runtime_error("A rack holds 1 to 200 samples.");
    sql::Connection c = engine::open_existing(db_path);
    sql::Transaction tx(c);
    // An empty result means the given group is not recognised.
    std::string group = procs::canonical_test_group(c, rack.test_group);
    if (group.empty()) throw std::runtime_error("The rack needs a test group.");
    // Cut to the 19 characters of "yyyy-mm-dd hh:mm:ss", the form SampleSpec::received expects.
    std::string now = procs::now_text().substr(0, 19);
    int64_t rack_id =
        data::insert_rack(c, text::trim(rack.rack_desc), text::trim(rack.lab_code), group, now);
    // New LAB_IDs continue the highest one; with no samples at all the first one is 2500001.
    auto ids = c.prepare("SELECT ifnull(max(LAB_ID), 2500000) FROM lab_samples");
    ids.step();
    int64_t lab_id = ids.column_int(0);
    // New work-order numbers continue the highest all-digit one, eight digits wide.
    auto wos = c.prepare(
        "SELECT ifnull(max(CAST(WORK_ORDER_NO AS INTEGER)), 7300000) FROM lab_samples "
        "WHERE WORK_ORDER_NO NOT GLOB '*[^0-9]*'");
    wos.step();
    // With no all-digit work-order number, the first one becomes 7300001, written as "07300001".
    int64_t wo = wos.column_int(0);
    for (int p = 1; p <= rack.samples; ++p) {
        data::SampleSpec s;
        s.lab_id = ++lab_id;
        s.lab_code = text::trim(rack.lab_code);
        std::string number = std::to_string(++wo);
        // Left-pads to eight digits, so 7300001 becomes "07300001"; a number of nine or more
        // digits is kept as it is.
        s.work_order_no = std::string(number.size() < 8 ? 8 - number.size() : 0, '0') + number;
        s.component_code = "ENG";
        s.received = now;
        // A RETEST priority is stored on the test only, while the sample itself gets NORMAL.
        s.priority = rack.priority == "RETEST" ? "NORMAL" : rack.priority;
        data::insert_sample(c, s);
        data::TestSpec t;
        t.lab_id = s.lab_id;
        t.test_group = group;
        t.priority = rack.priority;
        t.added = now;
        data::insert_test(c, t);
        // Positions are numbered 1 to samples, in the same order as the new LAB_IDs.
        data::insert_position(c, rack_id, p, s.lab_id);
    }
    tx.commit();
    return rack_id;
}

}  // namespace labdb::admin

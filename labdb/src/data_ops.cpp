/*
 * Writes shared by the administration functions and the demo data: employees with their password
 * credential, samples, tests with an empty result row, racks and rack positions. None of these
 * functions opens a transaction, so the caller's transaction decides whether a batch of inserts
 * lands together. Input errors are thrown as std::runtime_error before or between the writes.
 */
#include "data_ops.h"

#include <stdexcept>

#include "credentials.h"
#include "procedures.h"
#include "schema.h"
#include "text_util.h"

namespace labdb::data {

void store_password(sql::Connection& c, int64_t emp_num, const std::string& password,
                    bool check_unique) {
    if (password.empty()) throw std::runtime_error("The password must not be empty.");
    // Trailing blanks would be removed by the station, so a password ending in one could never
    // match at login.
    if (password.back() == ' ')
        throw std::runtime_error(
            "The password must not end with a blank (the station removes trailing blanks).");
    auto lab = c.prepare("SELECT lab_code FROM korvo_employees WHERE emp_num = ?");
    lab.bind(1, emp_num);
    if (!lab.step())
        throw std::runtime_error("There is no employee " + std::to_string(emp_num) + ".");
    const std::string lab_code = lab.column_text(0);
    // The password alone identifies a technician of a laboratory at login.
    if (check_unique && credentials::find_current(c, lab_code, password, emp_num))
        throw std::runtime_error(
            "This password cannot be used: choose another one (passwords identify the "
            "technician at login and must differ within a laboratory).");
    credentials::store(c, emp_num, lab_code, password, procs::now_text());
}

void insert_employee(sql::Connection& c, const admin::Employee& e, const std::string& password,
                     bool check_unique) {
    // Range 1 to 32767; find_current relies on 0 never being a real employee number.
    if (e.emp_num <= 0 || e.emp_num > 32767)
        throw std::runtime_error("The employee number must be between 1 and 32767.");
    if (text::trim(e.first_name).empty() || text::trim(e.last_name).empty())
        throw std::runtime_error("The first and last name must not be empty.");
    if (text::trim(e.lab_code).empty())
        throw std::runtime_error("The laboratory code must not be empty.");
    auto exists = c.prepare("SELECT 1 FROM korvo_employees WHERE emp_num = ?");
    exists.bind(1, e.emp_num);
    if (exists.step())
        throw std::runtime_error("Employee number " + std::to_string(e.emp_num) +
                                 " exists already.");
    auto ins = c.prepare(
        "INSERT INTO korvo_employees (emp_num, first_name, last_name, lab_code, func_group, "
        "supervisor_id, job_desc, tuv_func, isadmin, dismissed, date_hired) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, date('now','localtime'))");
    // The names are bound as given, while the lab code is trimmed.
    ins.bind(1, e.emp_num)
        .bind(2, e.first_name)
        .bind(3, e.last_name)
        .bind(4, text::trim(e.lab_code));
    // Empty strings are stored as NULL.
    auto opt = [&](int i, const std::string& v) {
        if (v.empty())
            ins.bind_null(i);
        else
            ins.bind(i, v);
    };
    opt(5, e.func_group);
    if (e.supervisor_id)
        ins.bind(6, *e.supervisor_id);
    else
        ins.bind_null(6);
    opt(7, e.job_desc);
    opt(8, e.tuv_func);
    ins.bind(9, static_cast<int64_t>(e.is_admin ? 1 : 0));
    ins.bind(10, std::string(e.dismissed ? "Y" : "N"));
    ins.run();
    // Runs after the employee row exists, because store_password reads that row's lab_code.
    store_password(c, e.emp_num, password, check_unique);
}

void insert_sample(sql::Connection& c, const SampleSpec& s) {
    c.prepare(
         "INSERT INTO lab_samples (LAB_ID, LAB_CODE, WORK_ORDER_NO, COMPONENT_CODE, CUSTOMER, "
         "RECEIVED_DATETIME, SAMPLE_PRIORITY, DOPICTURE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(s.lab_id, s.lab_code, s.work_order_no, s.component_code, s.customer, s.received,
                  s.priority, static_cast<int64_t>(s.dopicture))
        .run();
}

void insert_test(sql::Connection& c, const TestSpec& t) {
    auto ins = c.prepare(
        "INSERT INTO lab_lab_tracking (LAB_ID, TEST_GROUP, RUN_NO, STATUS, PRIORITY, CLASS, "
        "COMMENTS, DESIRED_WEIGHT, WEIGHT, DATE_ADDED) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // bind_all fills parameters 1 to 6 in order; 7 to 10 are bound below, as NULL when not given.
    ins.bind_all(t.lab_id, t.test_group, t.run_no, t.status, t.priority, t.test_class);
    if (t.comments.empty())
        ins.bind_null(7);
    else
        ins.bind(7, t.comments);
    if (t.desired_weight)
        ins.bind(8, *t.desired_weight);
    else
        ins.bind_null(8);
    if (t.weight)
        ins.bind(9, *t.weight);
    else
        ins.bind_null(9);
    ins.bind(10, t.added);
    ins.run();
    if (const auto* g = schema::find_test_group(t.test_group)) {
        // The result row shares LAB_ID and RUN_NO with the tracking row, which is how rack_results
        // joins them. It starts with the same weight.
        auto r = c.prepare(std::string("INSERT INTO ") + g->table +
                           " (LAB_ID, RUN_NO, WEIGHT) VALUES (?, ?, ?)");
        r.bind(1, t.lab_id).bind(2, t.run_no);
        if (t.weight)
            r.bind(3, *t.weight);
        else
            r.bind_null(3);
        r.run();
    }
}

int64_t insert_rack(sql::Connection& c, const std::string& desc, const std::string& lab_code,
                    const std::string& test_group, const std::string& created) {
    auto exists = c.prepare("SELECT 1 FROM labrack_racks WHERE RACK_DESC = ? COLLATE labdb_ci");
    exists.bind(1, desc);
    // The duplicate check uses the labdb_ci collation, the same comparison that rack_id_of uses.
    if (exists.step()) throw std::runtime_error("A rack named '" + desc + "' exists already.");
    c.prepare(
         "INSERT INTO labrack_racks (RACK_DESC, LAB_CODE, TEST_GROUP, DATE_CREATED) VALUES (?, ?, "
         "?, ?)")
        .bind_all(desc, lab_code, test_group, created)
        .run();
    // The rowid of the new row is returned as the rack's id.
    return c.last_insert_rowid();
}

void insert_position(sql::Connection& c, int64_t rack_id, int64_t position, int64_t lab_id) {
    c.prepare("INSERT INTO labrack_rack_positions (RACK_ID, POSITION, LAB_ID) VALUES (?, ?, ?)")
        .bind_all(rack_id, position, lab_id)
        .run();
}

}  // namespace labdb::data

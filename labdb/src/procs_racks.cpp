// Rack procedures of the labrack database: loading a rack's positions, acquiring and releasing a
// rack, the outstanding racks and their priorities, and the rack that holds a sample.
//
// A rack position shows the latest run of the rack's test group for its sample, so a redo test
// inserted for a sample appears at the sample's old position as soon as it exists.
#include "procedures.h"
#include "text_util.h"

namespace labdb::procs {

namespace {

Value opt_value(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value();
}
Value opt_value(const std::optional<int64_t>& i) {
    return i ? Value(*i) : Value();
}

// Filters shared by the queries over rack contents (alias c):
//   :weight_required non-zero: only tests that need a weight;
//   :weighed 0 / non-zero: only tests whose weight is missing / entered (null: both);
//   :spat, :visual non-zero: only screening tests whose water / visual group is still open.
const char* const kContentFilters =
    " AND (ifnull(:weight_required, 0) = 0 OR c.DESIRED_WEIGHT IS NOT NULL)"
    " AND (:weighed IS NULL OR (:weighed = 0 AND isnumeric(c.WEIGHT) = 0)"
    "      OR (:weighed <> 0 AND isnumeric(c.WEIGHT) = 1))"
    " AND (ifnull(:spat, 0) = 0 OR ifnull(c.STATUS_SPAT, -1) <> 0)"
    " AND (ifnull(:visual, 0) = 0 OR ifnull(c.STATUS_VISUAL, -1) <> 0)";

void bind_filters(sql::Stmt& s, const Value& weight_required, const Value& weighed,
                  const Value& spat, const Value& visual) {
    s.bind(":weight_required", weight_required);
    s.bind(":weighed", weighed);
    s.bind(":spat", spat);
    s.bind(":visual", visual);
}

// labrack.dbo.outstanding_rackTests: one row per filled position of a rack, in position order.
void outstanding_rack_tests(Context& c) {
    c.result({"RACK_ID", "CURRENT_RACK_STATUS", "CURR_USER", "CURR_STATION", "POSITION",
              "RECEIVED_DATETIME", "DESIRED_WEIGHT", "STATUS", "PRIORITY", "RUN_NO",
              "WORK_ORDER_NO", "LAB_ID", "LAB_CODE", "COMPONENT_CODE", "DOPICTURE", "RACK_DESC",
              "TEST_GROUP", "WEIGHT"});
    auto s = c.db.prepare(
        std::string(
            "SELECT c.RACK_ID, l.CURRENT_RACK_STATUS, c.CURR_USER, c.CURR_STATION, "
            "c.POSITION, c.RECEIVED_DATETIME, c.DESIRED_WEIGHT, c.STATUS, c.PRIORITY, "
            "c.RUN_NO, c.WORK_ORDER_NO, c.LAB_ID, c.LAB_CODE, c.COMPONENT_CODE, "
            "c.DOPICTURE, c.RACK_DESC, c.TEST_GROUP, c.WEIGHT "
            "FROM labrack_rack_contents c JOIN labrack_rack_list l ON l.RACK_ID = c.RACK_ID "
            "WHERE c.RACK_DESC = :rack_desc COLLATE labdb_ci "
            "AND (:test_group IS NULL OR c.TEST_GROUP = :test_group COLLATE labdb_ci)") +
        kContentFilters + " ORDER BY c.POSITION");
    s.bind(":rack_desc", Value(c.text("rack_desc")));
    s.bind(":test_group", opt_value(c.opt_text("test_group")));
    // Without a weight option every position shows, weighed or not.
    Value weighed = c.opt_int("weight_required").value_or(0) != 0
                        ? opt_value(c.opt_int("showWeighed"))
                        : Value();
    if (!is_null(weighed) && std::get<int64_t>(weighed) != 0) weighed = Value();
    bind_filters(s, opt_value(c.opt_int("weight_required")), weighed, Value(), Value());
    while (s.step()) {
        std::vector<Value> row;
        for (int i = 0; i < 18; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

std::string holder_name(sql::Connection& db, const Value& emp) {
    if (is_null(emp)) return "";
    auto s =
        db.prepare("SELECT first_name || ' ' || last_name FROM korvo_employees WHERE emp_num = ?");
    s.bind(1, emp);
    return s.step() ? text::upper(s.column_text(0)) : "EMPLOYEE " + sql::value_text(emp);
}

// labrack.dbo.rack_acquisition_upd: GET takes a rack for an employee at a station, PUT gives it
// back. Reply: one row ERROR (0 = done), CURR_USER, CURR_STATION (the holder afterwards, or the
// holder that refused the call), MESSAGE (shown by the station as the rack status).
// Error numbers: 1 no such rack, 2 employee unknown or dismissed, 3 no station, 4 held by
// another holder (GET), 5 held by another holder (PUT), 6 unknown action.
void rack_acquisition(Context& c) {
    c.result({"ERROR", "CURR_USER", "CURR_STATION", "MESSAGE"});
    std::optional<int64_t> rack_id = c.opt_int("rack_id");
    std::optional<int64_t> emp = c.opt_int("emp_num");
    std::string station = text::trim(c.text("station"));
    std::string action = text::upper(text::trim(c.text("action")));

    auto reply = [&](int64_t error, const Value& user, const Value& st, const std::string& msg) {
        c.add_row({Value(error), user, st, Value(msg)});
        if (rack_id) {
            c.db.prepare(
                    "INSERT INTO labrack_rack_log (RACK_ID, ACTION, EMP_NUM, STATION, OUTCOME, "
                    "MESSAGE, LOGGED_AT) VALUES (?, ?, ?, ?, ?, ?, ?)")
                .bind_all(*rack_id, action, opt_value(emp), station, error, msg, now_text())
                .run();
        }
    };

    Value holder_user, holder_station;
    bool exists = false;
    if (rack_id) {
        auto s =
            c.db.prepare("SELECT CURR_USER, CURR_STATION FROM labrack_racks WHERE RACK_ID = ?");
        s.bind(1, *rack_id);
        if (s.step()) {
            exists = true;
            holder_user = s.column(0);
            holder_station = s.column(1);
        }
    }
    if (!exists) {
        rack_id.reset();  // nothing to log against
        reply(1, Value(), Value(), "RACK NOT FOUND");
        return;
    }
    if (!emp || !is_active_employee(c.db, *emp)) {
        reply(2, holder_user, holder_station, "EMPLOYEE NOT ALLOWED TO TAKE RACKS");
        return;
    }
    if (station.empty()) {
        reply(3, holder_user, holder_station, "NO STATION GIVEN");
        return;
    }
    bool held = !is_null(holder_station);
    bool held_by_caller = held && !is_null(holder_user) &&
                          std::holds_alternative<int64_t>(holder_user) &&
                          std::get<int64_t>(holder_user) == *emp &&
                          text::iequals(text::trim(sql::value_text(holder_station)), station);
    std::string in_use = "IN USE BY " + holder_name(c.db, holder_user) + " AT " +
                         text::upper(sql::value_text(holder_station));
    if (action == "GET") {
        if (held && !held_by_caller) {
            reply(4, holder_user, holder_station, in_use);
            return;
        }
        if (!held_by_caller)
            c.db.prepare(
                    "UPDATE labrack_racks SET CURR_USER = ?, CURR_STATION = ?, ACQUIRED_AT = ? "
                    "WHERE RACK_ID = ?")
                .bind_all(*emp, station, now_text(), *rack_id)
                .run();
        reply(0, Value(*emp), Value(station), "IN PROGRESS");
        return;
    }
    if (action == "PUT") {
        if (held && !held_by_caller) {
            reply(5, holder_user, holder_station, in_use);
            return;
        }
        c.db.prepare(
                "UPDATE labrack_racks SET CURR_USER = NULL, CURR_STATION = NULL, "
                "ACQUIRED_AT = NULL WHERE RACK_ID = ?")
            .bind_all(*rack_id)
            .run();
        reply(0, Value(*emp), Value(station), "RELEASED");
        return;
    }
    reply(6, holder_user, holder_station, "UNKNOWN ACTION");
}

// labrack.dbo.get_rack_priority: the priority words other than NORMAL for which the
// laboratory has outstanding positions of the test group, at most one row each, in the order
// RETEST, RUSH, URGENT, CRITICAL. Positional call: lab code, test group, spat, visual,
// weight_required, isWeighed and one further option that is accepted and not used.
void get_rack_priority(Context& c) {
    c.result({"PRIORITY"});
    auto s = c.db.prepare(
        std::string("SELECT c.PRIORITY FROM labrack_rack_contents c "
                    "WHERE c.RACK_LAB_CODE = :lab COLLATE labdb_ci AND c.STATUS = 'READY' "
                    "AND (:test_group IS NULL OR c.TEST_GROUP = :test_group COLLATE labdb_ci) "
                    "AND upper(c.PRIORITY) IN ('RETEST','RUSH','URGENT','CRITICAL')") +
        kContentFilters +
        " GROUP BY upper(c.PRIORITY) ORDER BY CASE upper(c.PRIORITY) WHEN 'RETEST' THEN 1 "
        "WHEN 'RUSH' THEN 2 WHEN 'URGENT' THEN 3 ELSE 4 END");
    s.bind(":lab", Value(text::trim(c.text("lab_code"))));
    s.bind(":test_group", opt_value(c.opt_text("test_group")));
    bool weight = c.opt_int("weight_required").value_or(0) != 0;
    bind_filters(s, opt_value(c.opt_int("weight_required")),
                 weight ? opt_value(c.opt_int("isWeighed")) : Value(), opt_value(c.opt_int("spat")),
                 opt_value(c.opt_int("visual")));
    while (s.step()) c.add_row({Value(text::upper(text::trim(s.column_text(0))))});
}

// labrack.dbo.outstanding_racks: racks of a laboratory with at least one READY position that
// passes the filters (test group, priority, weight and screening options), by description.
void outstanding_racks(Context& c) {
    c.result({"RACK_DESC", "RACK_ID", "TEST_GROUP", "LAB_CODE", "OUTSTANDING", "POSITIONS",
              "CURRENT_RACK_STATUS", "CURR_USER", "CURR_STATION", "OLDEST_RECEIVED"});
    auto s = c.db.prepare(
        std::string(
            "SELECT l.RACK_DESC, l.RACK_ID, l.TEST_GROUP, l.LAB_CODE, count(*), "
            "l.POSITIONS, l.CURRENT_RACK_STATUS, l.CURR_USER, l.CURR_STATION, "
            "min(c.RECEIVED_DATETIME) "
            "FROM labrack_rack_contents c JOIN labrack_rack_list l ON l.RACK_ID = c.RACK_ID "
            "WHERE c.RACK_LAB_CODE = :lab COLLATE labdb_ci AND c.STATUS = 'READY' "
            "AND (:test_group IS NULL OR c.TEST_GROUP = :test_group COLLATE labdb_ci) "
            "AND (:priority IS NULL OR c.PRIORITY = :priority COLLATE labdb_ci)") +
        kContentFilters + " GROUP BY l.RACK_ID ORDER BY l.RACK_DESC COLLATE labdb_ci");
    s.bind(":lab", Value(text::trim(c.text("lab_code"))));
    s.bind(":test_group", opt_value(c.opt_text("test_group")));
    s.bind(":priority", opt_value(c.opt_text("priority")));
    bool weight = c.opt_int("weight_required").value_or(0) != 0;
    bind_filters(s, opt_value(c.opt_int("weight_required")),
                 weight ? opt_value(c.opt_int("isWeighed")) : Value(), opt_value(c.opt_int("spat")),
                 opt_value(c.opt_int("visual")));
    while (s.step()) {
        std::vector<Value> row;
        for (int i = 0; i < 10; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

// labrack.dbo.Get_RackSample: the rack that holds a sample (by work-order number or lab id) in a
// test group, the newest rack first. No row when no rack holds it.
void get_rack_sample(Context& c) {
    c.result(
        {"RACK_DESC", "RACK_ID", "POSITION", "LAB_ID", "WORK_ORDER_NO", "STATUS", "TEST_GROUP"});
    std::optional<std::string> number = c.opt_text("lab_number");
    std::optional<int64_t> lab_id = c.opt_int("lab_id");
    if (!number && !lab_id) {
        c.raise("Give a lab number or a lab id to find a sample's rack.");
        return;
    }
    auto s = c.db.prepare(
        std::string(
            "SELECT c.RACK_DESC, c.RACK_ID, c.POSITION, c.LAB_ID, c.WORK_ORDER_NO, c.STATUS, "
            "c.TEST_GROUP FROM labrack_rack_contents c "
            "WHERE (:lab IS NULL OR c.LAB_CODE = :lab COLLATE labdb_ci) "
            "AND ((:number IS NOT NULL AND (c.WORK_ORDER_NO = :number COLLATE labdb_ci OR "
            "      (:digits AND c.WORK_ORDER_NO NOT GLOB '*[^0-9]*' "
            "       AND ltrim(c.WORK_ORDER_NO, '0') = ltrim(:number, '0')))) "
            "     OR (:lab_id IS NOT NULL AND c.LAB_ID = :lab_id)) "
            "AND (:test_group IS NULL OR c.TEST_GROUP = :test_group COLLATE labdb_ci) "
            "AND (:status IS NULL OR c.STATUS = :status COLLATE labdb_ci)") +
        kContentFilters + " ORDER BY c.RACK_ID DESC, c.POSITION");
    s.bind(":lab", opt_value(c.opt_text("lab_code")));
    s.bind(":number", opt_value(number));
    s.bind(":digits", Value(static_cast<int64_t>(number && text::all_digits(*number) ? 1 : 0)));
    s.bind(":lab_id", opt_value(lab_id));
    s.bind(":test_group", opt_value(c.opt_text("test_group")));
    s.bind(":status", opt_value(c.opt_text("status")));
    bool weight = c.opt_int("weight_required").value_or(0) != 0;
    Value weighed = weight ? opt_value(c.opt_int("showWeighed")) : Value();
    if (!is_null(weighed) && std::get<int64_t>(weighed) != 0) weighed = Value();
    bind_filters(s, opt_value(c.opt_int("weight_required")), weighed, Value(), Value());
    while (s.step()) {
        std::vector<Value> row;
        for (int i = 0; i < 7; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

// labrack.dbo.get_BatchRacks_Available: racks of a test group with READY positions, for an
// instrument's next batch.
void batch_racks_available(Context& c) {
    c.result({"RACK_ID", "RACK_DESC", "TEST_GROUP", "LAB_CODE", "READY_COUNT", "CURR_USER",
              "CURR_STATION"});
    auto s = c.db.prepare(
        "SELECT RACK_ID, RACK_DESC, TEST_GROUP, LAB_CODE, READY_COUNT, CURR_USER, CURR_STATION "
        "FROM labrack_rack_list WHERE TEST_GROUP = ? COLLATE labdb_ci AND READY_COUNT > 0 "
        "ORDER BY RACK_DESC COLLATE labdb_ci");
    s.bind(1, text::trim(c.text("test_group")));
    while (s.step()) {
        std::vector<Value> row;
        for (int i = 0; i < 7; ++i) row.push_back(s.column(i));
        c.add_row(std::move(row));
    }
}

}  // namespace

void add_rack_procedures(std::map<std::string, Procedure>& r) {
    const Value zero(int64_t{0}), one(int64_t{1}), null;
    r["labrack_outstanding_racktests"] = {{{"rack_desc", std::nullopt},
                                           {"test_group", null},
                                           {"weight_required", zero, true},
                                           {"showWeighed", one, true}},
                                          &outstanding_rack_tests,
                                          false};
    r["labrack_rack_acquisition_upd"] = {{{"rack_id", std::nullopt, true},
                                          {"emp_num", std::nullopt, true},
                                          {"station", std::nullopt},
                                          {"action", std::nullopt}},
                                         &rack_acquisition,
                                         true};
    r["labrack_get_rack_priority"] = {{{"lab_code", std::nullopt},
                                       {"test_group", null},
                                       {"spat", zero, true},
                                       {"visual", zero, true},
                                       {"weight_required", zero, true},
                                       {"isWeighed", null, true},
                                       {"option", zero, true}},
                                      &get_rack_priority,
                                      false};
    r["labrack_outstanding_racks"] = {{{"lab_code", std::nullopt},
                                       {"test_group", null},
                                       {"priority", null},
                                       {"weight_required", zero, true},
                                       {"isWeighed", null, true},
                                       {"spat", null, true},
                                       {"visual", null, true}},
                                      &outstanding_racks,
                                      false};
    r["labrack_get_racksample"] = {{{"lab_number", null},
                                    {"lab_code", null},
                                    {"lab_id", null, true},
                                    {"test_group", null},
                                    {"weight_required", zero, true},
                                    {"showWeighed", one, true},
                                    {"status", null},
                                    {"test", Value(std::string("N"))}},
                                   &get_rack_sample,
                                   false};
    r["labrack_get_batchracks_available"] = {
        {{"instrument_id", null}, {"test_group", std::nullopt}}, &batch_racks_available, false};
}

}  // namespace labdb::procs

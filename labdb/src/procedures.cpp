/*
 * Argument access and output building for procedures, the lazily built procedure registry, and
 * look-ups shared by several procedures. Context maps a declared parameter name to the argument at
 * the same index and converts it as text, integer or flag. result starts the row set that add_row
 * fills, and raise and message append error entries to the same Outcome. The look-ups run prepared
 * SQLite statements on the caller's connection.
 */
#include "procedures.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "schema.h"
#include "statement_error.h"
#include "text_util.h"

namespace labdb::procs {

// params_ and values_ run in parallel by index. Asking for a name the procedure did not declare is
// a programming error, so it throws logic_error rather than a statement error.
const Value& Context::arg(const char* name) const {
    for (size_t i = 0; i < params_.size(); ++i)
        if (text::iequals(params_[i].name, name)) return values_[i];
    throw std::logic_error(std::string("procedure reads undeclared parameter ") + name);
}

std::string Context::text(const char* name) const {
    return sql::value_text(arg(name));
}

std::optional<std::string> Context::opt_text(const char* name) const {
    const Value& v = arg(name);
    // A whitespace-only argument counts as missing too, so callers cannot tell a blank value from
    // a null one.
    if (labdb::is_null(v)) return std::nullopt;
    std::string t = text::trim(sql::value_text(v));
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<int64_t> Context::opt_int(const char* name) const {
    const Value& v = arg(name);
    if (labdb::is_null(v)) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) {
        // The bounds stay just inside the int64_t range so the cast is defined; the fraction is
        // truncated toward zero, so 3.9 gives 3 and -3.9 gives -3.
        if (*d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
        throw StatementError(8115, "22003", "Arithmetic overflow error converting float to int.");
    }
    std::string t = text::trim(std::get<std::string>(v));
    if (t.empty()) return 0;  // the server converts an empty text to 0
    int64_t out = 0;
    const char* b = t.data();
    // std::from_chars does not accept a leading '+', so it is skipped here; a leading '-' is
    // parsed by from_chars itself.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), out);
    // The whole trimmed text must be consumed: "12a" stops at 'a' and raises error 245 quoting the
    // text.
    if (ec != std::errc() || p != t.data() + t.size())
        throw StatementError(
            245, "22018",
            "Conversion failed when converting the varchar value '" + t + "' to data type int.");
    return out;
}

bool Context::flag(const char* name) const {
    // A null argument reads as "" through text() and so gives false.
    std::string t = text::upper(text::trim(text(name)));
    return t == "Y" || t == "YES" || t == "1" || t == "-1" || t == "TRUE";
}

RowSet& Context::result(std::vector<std::string> columns) {
    // Assigning a fresh RowSet drops any earlier result set, so only the columns and rows after
    // the last call reach the caller.
    out_.rows = RowSet{};
    out_.rows->columns = std::move(columns);
    return *out_.rows;
}

void Context::add_row(std::vector<Value> row) {
    // add_row is only valid after result(), which creates the row set.
    if (!out_.rows) throw std::logic_error("row before result set");
    out_.rows->rows.push_back(std::move(row));
}

void Context::raise(const std::string& message) {
    // raised_ is the flag the engine checks; message() below appends an entry without setting it,
    // so informational messages never cause a rollback.
    raised_ = true;
    out_.errors.push_back({kUserErrorNumber, "42000", message});
}

void Context::message(const std::string& message) {
    out_.errors.push_back({0, "01000", message});
}

const std::map<std::string, Procedure>& registry() {
    // Built once on first use and never changed afterwards. Each add_* function writes entries
    // with operator[], so a key registered twice keeps the later function's entry.
    static const std::map<std::string, Procedure> r = [] {
        std::map<std::string, Procedure> m;
        add_people_procedures(m);
        add_rack_procedures(m);
        add_result_procedures(m);
        add_batch_procedures(m);
        return m;
    }();
    return r;
}

size_t param_index(const Procedure& p, const std::string& name) {
    for (size_t i = 0; i < p.params.size(); ++i)
        if (text::iequals(p.params[i].name, name)) return i;
    // Returning params.size() lets callers test "not found" without a separate flag.
    return p.params.size();
}

namespace {

// Column positions must match the SELECT lists of both finders below: id, lab code, work order,
// priority.
Sample read_sample(sql::Stmt& s) {
    Sample out;
    out.lab_id = s.column_int(0);
    out.lab_code = s.column_text(1);
    out.work_order_no = s.column_text(2);
    out.sample_priority = s.column_text(3);
    return out;
}

}  // namespace

std::optional<Sample> find_sample_by_number(sql::Connection& db, const std::string& number,
                                            const std::optional<std::string>& lab_code) {
    std::string n = text::trim(number);
    if (n.empty()) return std::nullopt;
    // ?2 NULL matches any lab. ?3 enables the numeric match only when the typed number is all
    // digits, and only against all-digit work orders, comparing them without leading zeros, so
    // "0123" finds "123". ORDER BY puts an exact text match first, then the highest LAB_ID.
    auto s = db.prepare(
        "SELECT LAB_ID, LAB_CODE, WORK_ORDER_NO, SAMPLE_PRIORITY FROM lab_samples "
        "WHERE (?2 IS NULL OR LAB_CODE = ?2 COLLATE labdb_ci) AND "
        "(WORK_ORDER_NO = ?1 COLLATE labdb_ci OR (?3 AND WORK_ORDER_NO NOT GLOB '*[^0-9]*' "
        "AND ltrim(WORK_ORDER_NO, '0') = ltrim(?1, '0'))) "
        "ORDER BY WORK_ORDER_NO = ?1 DESC, LAB_ID DESC LIMIT 1");
    s.bind(1, n);
    if (lab_code)
        s.bind(2, text::trim(*lab_code));
    else
        s.bind_null(2);
    // SQLite has no boolean type, so the flag is bound as the integer 0 or 1.
    s.bind(3, static_cast<int64_t>(text::all_digits(n) ? 1 : 0));
    if (!s.step()) return std::nullopt;
    return read_sample(s);
}

std::optional<Sample> find_sample_by_id(sql::Connection& db, int64_t lab_id) {
    auto s = db.prepare(
        "SELECT LAB_ID, LAB_CODE, WORK_ORDER_NO, SAMPLE_PRIORITY FROM lab_samples WHERE LAB_ID = "
        "?");
    s.bind(1, lab_id);
    if (!s.step()) return std::nullopt;
    return read_sample(s);
}

bool is_active_employee(sql::Connection& db, int64_t emp_num) {
    // Only the exact value 'N' counts as not dismissed; a null or any other value makes the
    // employee inactive.
    auto s = db.prepare("SELECT 1 FROM korvo_employees WHERE emp_num = ? AND dismissed = 'N'");
    s.bind(1, emp_num);
    return s.step();
}

std::string now_text() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The milliseconds come from the same time point as the seconds, so both describe one instant.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // The formatted text is 23 characters, well below the buffer size.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// Preference order: a code in the schema's list gives that entry's spelling, then a spelling
// already used in lab_lab_tracking (case ignored), and otherwise the trimmed input unchanged.
std::string canonical_test_group(sql::Connection& db, const std::string& code) {
    std::string c = text::trim(code);
    if (const auto* g = schema::find_test_group(c)) return g->code;
    auto s = db.prepare(
        "SELECT TEST_GROUP FROM lab_lab_tracking WHERE TEST_GROUP = ? COLLATE labdb_ci LIMIT 1");
    s.bind(1, c);
    if (s.step()) return s.column_text(0);
    return c;
}

}  // namespace labdb::procs

/*
 * Gives each test its own scratch folder and database, plus helpers that read query outcomes.
 * TempDir makes a uniquely named folder and deletes it with all its contents. copy_demo_database
 * builds one template database on first use and copies it on every call. DemoDbTest::SetUp copies
 * that template into the fixture's folder and opens the connection that run executes on. cell and
 * int_of report problems through gtest failures and return a default value, so a test keeps going
 * and describe can show what came back.
 */
#include "labdb_test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

namespace labdb::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The process id, a per-process counter and a random number together keep folder names apart,
    // both within one run and between test processes running at once.
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("labdb-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd() % 100000));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // This overload of remove_all takes an error_code instead of throwing, so a failed removal
    // cannot throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void copy_demo_database(const std::string& path) {
    // These statics live until the program exits. call_once makes sure the template is built only
    // once, even from several threads, and every later call only copies the file.
    static TempDir template_dir;
    static std::once_flag once;
    static std::string template_path = template_dir.file("demo.sqlite");
    std::call_once(once, [] { Database::init(template_path, true); });
    // overwrite_existing lets the same target path be filled again with a fresh copy.
    fs::copy_file(template_path, path, fs::copy_options::overwrite_existing);
}

void DemoDbTest::SetUp() {
    // The copy has to exist before Database::open, and it sits in the fixture's own dir_, which is
    // deleted after the test.
    path_ = dir_.file("lab.sqlite");
    copy_demo_database(path_);
    db_ = Database::open(path_);
}

Outcome DemoDbTest::run(const std::string& sql, int timeout_s) {
    return db_->execute(sql, timeout_s);
}

int column_index(const RowSet& rs, const std::string& name) {
    for (size_t i = 0; i < rs.columns.size(); ++i) {
        const std::string& c = rs.columns[i];
        // Names of different length are skipped before any character is compared. Each byte is
        // cast to unsigned char because tolower is undefined for negative values. For example,
        // "emp_num" finds the column "EMP_NUM", and the first matching column wins.
        if (c.size() != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < c.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(c[k])) !=
                std::tolower(static_cast<unsigned char>(name[k])))
                same = false;
        if (same) return static_cast<int>(i);
    }
    return -1;
}

Value cell(const Outcome& o, size_t row, const std::string& name) {
    // The checks run in order: is there a row set, is there such a column, is the row in range.
    // Each one fails the test and returns an empty Value instead of reading out of bounds.
    if (!o.rows) {
        ADD_FAILURE() << "no row set; " << describe(o);
        return {};
    }
    int i = column_index(*o.rows, name);
    if (i < 0) {
        ADD_FAILURE() << "no column " << name << "; " << describe(o);
        return {};
    }
    if (row >= o.rows->rows.size()) {
        ADD_FAILURE() << "no row " << row << "; " << describe(o);
        return {};
    }
    return o.rows->rows[row][static_cast<size_t>(i)];
}

std::string text_of(const Value& v) {
    if (is_null(v)) return "<null>";
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    // "%g" prints 2.5 as "2.5" and 1e20 as "1e+20".
    if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    // Any other alternative is taken to be text; std::get throws bad_variant_access if it is not.
    return std::get<std::string>(v);
}

int64_t int_of(const Value& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    // A double is truncated toward zero, so 2.9 becomes 2. stoll throws on text that does not
    // start with a number.
    if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
    ADD_FAILURE() << "null where a number was expected";
    return 0;
}

size_t row_count(const Outcome& o) {
    // Gives 0 both when there is no row set and when the row set is empty.
    return o.rows ? o.rows->rows.size() : 0;
}

std::string describe(const Outcome& o) {
    // For example: "failed [4060 xxxxx Cannot open database] no row set".
    std::string s = o.ok ? "ok" : "failed";
    for (const auto& e : o.errors)
        s += " [" + std::to_string(e.number) + " " + e.sqlstate + " " + e.description + "]";
    if (o.rows) {
        s += " columns:";
        for (const auto& c : o.rows->columns) s += " " + c;
        s += " rows: " + std::to_string(o.rows->rows.size());
    } else {
        s += " no row set";
    }
    return s;
}

}  // namespace labdb::testing

// Timings of what a station does against the embedded database: opening a connection, the login
// check (at 10, 100 and 1000 employees, beside one argon2id verification measured in the same
// run), loading a rack, acquiring and releasing it, saving a result, and parsing alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../../labdb/src/passwords.h"
#include "../../labdb/src/sqlite_util.h"
#include "labdb/admin.h"
#include "labdb/database.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls the body once untimed with index 0, then n times with indexes 0 to n-1, and prints the
// mean per call; for example 200 calls taking 4000 us in all print 20.0 us/call.
void measure(const char* what, int n, const std::function<void(int)>& body) {
    body(0);  // warm up
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) body(i);
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
    std::printf("%-44s %10.1f us/call  (%d calls)\n", what, us, n);
}

// Same timing as measure but returns the mean instead of printing it, so two timings can be set
// side by side on one row.
double time_us(int n, const std::function<void(int)>& body) {
    body(0);
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) body(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

// A failed call prints its first error's description, or "?" when there is none, and ends the
// whole run with status 1, so a timing is never printed for calls that did not succeed.
void check(const labdb::Outcome& o, const char* what) {
    if (!o.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what,
                     o.errors.empty() ? "?" : o.errors[0].description.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A missing argument gives 200; atoi returns 0 for text that is not a number.
    int n = argc > 1 ? std::atoi(argv[1]) : 200;
    // Kept at least 1 because measure and time_us divide by the count.
    if (n < 1) n = 1;
    // Any folder left by an earlier run is removed first, so init starts without an existing
    // database file.
    auto dir = std::filesystem::temp_directory_path() / "labdb-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "bench.sqlite").string();
    auto t0 = Clock::now();
    labdb::Database::init(path, true);
    std::printf("%-44s %10.1f ms\n", "init with demo data",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    // Each call opens a connection and discards the returned one.
    measure("open a connection", n, [&](int) { labdb::Database::open(path); });
    // This single connection serves every measurement below.
    auto db = labdb::Database::open(path);
    // A twentieth of the calls, but never fewer than one: n = 10 gives 10 / 20 = 0, raised to 1.
    measure("login check (accepted, VELTRA)", std::max(1, n / 20), [&](int) {
        check(db->execute(
                  "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'pq-demo-1', "
                  "@labcode = 'VELTRA'",
                  20),
              "login");
    });
    measure("login check (rejected)", std::max(1, n / 20), [&](int) {
        check(db->execute("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'nope', "
                          "@labcode = 'VELTRA'",
                          20),
              "login");
    });
    // The login check against laboratories of 10, 100 and 1000 current employees. The others'
    // credentials are written directly (random lookup keys, a copied hash): hashing 1000 real
    // passwords would take minutes and does not change what the check does.
    const std::string filler_hash = labdb::passwords::hash("filler");
    // At least three calls per row; n = 200 gives 5.
    const int login_calls = std::max(3, n / 40);
    std::printf("%-44s %10s %10s %10s %7s\n", "login check", "employees", "us/call",
                "1 argon2id", "ratio");
    // Shared across the three laboratories, so filler numbers never repeat: 9 + 99 + 999 = 1107
    // fillers take 10000 to 11106.
    int64_t next_emp = 10000;
    for (int staff : {10, 100, 1000}) {
        std::string lab = "BENCH" + std::to_string(staff);
        {
            labdb::sql::Connection c(path, false);
            labdb::sql::Transaction tx(c);
            // Starts at 1 because the one real employee added below brings each laboratory to
            // exactly `staff` employees.
            for (int i = 1; i < staff; ++i, ++next_emp) {
                c.prepare("INSERT INTO korvo_employees (emp_num, first_name, last_name, lab_code) "
                          "VALUES (?, 'Filler', 'Employee', ?)")
                    .bind_all(next_emp, lab)
                    .run();
                char key[65];
                // The employee number as 64 zero-padded hex digits (the buffer adds room for the
                // NUL), unique per employee; 10000 becomes sixty zeros followed by 2710.
                std::snprintf(key, sizeof key, "%064llx", static_cast<unsigned long long>(next_emp));
                c.prepare("INSERT INTO labdb_credentials (emp_num, pw_hash, changed_at, lookup_key) "
                          "VALUES (?, ?, '2024-01-01', ?)")
                    .bind_all(next_emp, filler_hash, std::string(key))
                    .run();
            }
            // All the filler rows of one laboratory are written in this single transaction.
            tx.commit();
        }
        labdb::admin::Employee e;
        // Gives 30010, 30100 and 31000, which do not clash with the fillers' numbers.
        e.emp_num = 30000 + staff;
        e.first_name = "Bench";
        e.last_name = "Technician";
        e.lab_code = lab;
        // Added through the administration API, so this employee's credentials come from the
        // password "bench-pw".
        labdb::admin::add_employee(path, e, "bench-pw");
        for (const char* pw : {"bench-pw", "wrong-pw"}) {
            // Times one rejected login per employee count alongside one accepted login.
            double login = time_us(login_calls, [&](int) {
                check(db->execute("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '" +
                                      std::string(pw) + "', @labcode = '" + lab + "'",
                                  20),
                      "login");
            });
            // The ratio printed below is the login time divided by this single verification; for
            // example 3000 us against 1500 us prints 2.00.
            double one = time_us(login_calls, [&](int) {
                if (!labdb::passwords::verify(filler_hash, "filler")) std::exit(1);
            });
            // Only "bench-pw" starts with 'b', so this picks the row label.
            std::printf("  %-42s %10d %10.0f %10.0f %7.2f\n",
                        pw[0] == 'b' ? "accepted" : "rejected", staff, login, one, login / one);
        }
    }
    measure("rack load (25 positions)", n, [&](int) {
        check(
            db->execute(
                "exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0102', @test_group = 'PQ'",
                20),
            "load");
    });
    measure("outstanding racks", n, [&](int) {
        check(db->execute(
                  "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA' , @test_group = 'PQ' , "
                  "@priority = null",
                  20),
              "racks");
    });
    measure("acquire + release (two write transactions)", n, [&](int) {
        check(db->execute(
                  "exec labrack.dbo.rack_acquisition_upd @rack_id = 2, @emp_num = 1001, @station = "
                  "'JXR', @action = 'GET'",
                  20),
              "get");
        check(db->execute(
                  "exec labrack.dbo.rack_acquisition_upd @rack_id = 2, @emp_num = 1001, @station = "
                  "'JXR', @action = 'PUT'",
                  20),
              "put");
    });
    // The saved value cycles through 100 to 499, so successive calls write different values.
    measure("PQ save (with audit)", n, [&](int i) {
        check(db->execute(
                  "exec Lab.dbo.tgrp_PQ_upd @labnumber = '07310021', @labcode = 'VELTRA', @pq = '" +
                      std::to_string(100 + i % 400) +
                      "', @empnum = 1001, @completed = 'Y', @test = 'N' ",
                  20),
              "save");
    });
    measure("employee list (union, order by)", n, [&](int) {
        check(db->execute(
                  "select * from   korvo.dbo.view_employees(nolock) where  lab_code = 'VELTRA' and "
                  "   "
                  "dismissed = 'N'and    (func_group is not null and func_group = 'OIL') union "
                  "select * "
                  "from   korvo.dbo.view_employees(nolock)where  emp_num in ( select  distinct "
                  "supervisor_id from    korvo.dbo.view_employees(nolock) where   lab_code = "
                  "'VELTRA' "
                  "and     (func_group is not null and func_group = 'OIL') and    dismissed = "
                  "'N')Order by    job_desc, full_name ",
                  20),
              "list");
    });
    // The result is not passed to check, since this statement is meant to fail and check would end
    // the run.
    measure("syntax error (parse only)", n, [&](int) { db->execute("select * from where", 20); });
    // Deletes the temporary database folder before exiting.
    std::filesystem::remove_all(dir);
    return 0;
}

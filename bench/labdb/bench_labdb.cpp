// Timings of what a station does against the embedded database: opening a connection (the
// station opens one per call), the login check (argon2id per current employee of the lab),
// loading a rack, acquiring and releasing it, saving a result, and parsing alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "labdb/database.h"

namespace {

using Clock = std::chrono::steady_clock;

void measure(const char* what, int n, const std::function<void(int)>& body) {
    body(0);  // warm up
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) body(i);
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
    std::printf("%-44s %10.1f us/call  (%d calls)\n", what, us, n);
}

void check(const labdb::Outcome& o, const char* what) {
    if (!o.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what,
                     o.errors.empty() ? "?" : o.errors[0].description.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 200;
    if (n < 1) n = 1;
    auto dir = std::filesystem::temp_directory_path() / "labdb-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "bench.sqlite").string();
    auto t0 = Clock::now();
    labdb::Database::init(path, true);
    std::printf("%-44s %10.1f ms\n", "init with demo data",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    measure("open a connection", n, [&](int) { labdb::Database::open(path); });
    auto db = labdb::Database::open(path);
    measure("login check (accepted, VELTRA)", std::max(1, n / 20), [&](int) {
        check(db->execute(
                  "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'pq-demo-1', "
                  "@labcode = 'VELTRA'",
                  20),
              "login");
    });
    measure("login check (rejected: every hash tried)", std::max(1, n / 20), [&](int) {
        check(db->execute("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'nope', "
                          "@labcode = 'VELTRA'",
                          20),
              "login");
    });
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
    measure("syntax error (parse only)", n, [&](int) { db->execute("select * from where", 20); });
    std::filesystem::remove_all(dir);
    return 0;
}

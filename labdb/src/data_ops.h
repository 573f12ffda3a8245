#pragma once
// Writes shared by the administration functions and the demo data.

#include <optional>
#include <string>

#include "labdb/admin.h"
#include "sqlite_util.h"

namespace labdb::data {

// `check_unique` false skips the comparison with the laboratory's other passwords; only for data
// whose passwords are known to differ, like the demo.
void insert_employee(sql::Connection& c, const admin::Employee& e, const std::string& password,
                     bool check_unique = true);
void store_password(sql::Connection& c, int64_t emp_num, const std::string& password,
                    bool check_unique = true);

struct SampleSpec {
    int64_t lab_id = 0;
    std::string lab_code = "VELTRA";
    std::string work_order_no;
    std::string component_code;
    std::string customer;
    std::string received;  // "yyyy-mm-dd hh:mm:ss"
    std::string priority = "NORMAL";
    int dopicture = 0;
};
void insert_sample(sql::Connection& c, const SampleSpec& s);

struct TestSpec {
    int64_t lab_id = 0;
    std::string test_group;
    int64_t run_no = 1;
    std::string status = "READY";
    std::string priority = "NORMAL";
    std::string test_class = "ROUTINE";
    std::string comments;
    std::optional<std::string> desired_weight;
    std::optional<std::string> weight;
    std::string added;
};
// The tracking row and, for groups with a result table, its empty result row.
void insert_test(sql::Connection& c, const TestSpec& t);

int64_t insert_rack(sql::Connection& c, const std::string& desc, const std::string& lab_code,
                    const std::string& test_group, const std::string& created);
void insert_position(sql::Connection& c, int64_t rack_id, int64_t position, int64_t lab_id);

}  // namespace labdb::data

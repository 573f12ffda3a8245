#pragma once
// Administration of a laboratory database file: employees and their passwords, racks and their
// saved results. Used by the `labdb` tool and by tests that need their own employees or racks.
// Every function opens the file itself and throws std::runtime_error with a readable message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace labdb::admin {

struct Employee {
    int64_t emp_num = 0;
    std::string first_name, last_name;
    std::string lab_code = "VELTRA";
    std::string func_group, job_desc, tuv_func;
    std::optional<int64_t> supervisor_id;
    bool is_admin = false;
    bool dismissed = false;
};

// Adds an employee with a password. The station identifies a technician by the password alone
// (with the laboratory code), so a password already used by a current employee of the same
// laboratory is refused, as is an empty one or one ending in a blank (the station never sends
// trailing blanks).
void add_employee(const std::string& db_path, const Employee& e, const std::string& password);
void set_password(const std::string& db_path, int64_t emp_num, const std::string& password);
// Marks the employee dismissed: the login check no longer accepts the password.
void disable_employee(const std::string& db_path, int64_t emp_num);
std::vector<Employee> list_employees(const std::string& db_path);

struct RackSummary {
    int64_t rack_id = 0;
    std::string rack_desc, lab_code, test_group, status;
    int64_t positions = 0, ready = 0;
    std::optional<int64_t> holder_emp;
    std::string holder_station;
};
std::vector<RackSummary> list_racks(const std::string& db_path);

struct SavedResult {
    int64_t position = 0;
    std::string work_order_no;
    int64_t lab_id = 0;
    int64_t run_no = 0;
    std::string status;
    std::string result;  // the result values as "NAME=value; ..."
    std::optional<int64_t> emp_num;
    std::string saved_at;
};
// Every run of every position of the rack that holds a result, in position and run order.
std::vector<SavedResult> rack_results(const std::string& db_path, const std::string& rack_desc);

// Releases a rack whatever holds it; returns false when it was not held.
bool release_rack(const std::string& db_path, const std::string& rack_desc);

struct NewRack {
    std::string rack_desc, test_group;
    std::string lab_code = "VELTRA";
    int samples = 20;
    std::string priority = "NORMAL";
};
// Creates a rack filled with new samples (positions 1..samples), each with a READY test of the
// rack's test group; returns the rack id.
int64_t add_rack(const std::string& db_path, const NewRack& rack);

}  // namespace labdb::admin

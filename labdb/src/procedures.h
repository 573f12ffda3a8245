#pragma once
// The laboratory database's stored procedures, written as C++ functions over SQLite.
//
// A procedure declares its parameters (name and default; no default = required) and receives
// the call's arguments bound to them by position or name, as the server binds them. Writing
// procedures run inside one BEGIN IMMEDIATE transaction that the engine commits when the
// procedure raised no error, so concurrent stations see all of a call or nothing of it.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "labdb/database.h"
#include "sqlite_util.h"

namespace labdb::procs {

struct Param {
    std::string name;               // without "@", as the server declares it
    std::optional<Value> default_;  // nullopt: the caller must pass it
    bool integer = false;           // an int parameter: arguments are converted when bound
    bool secret = false;            // a password: its argument never reaches the statement trace
};

class Context {
  public:
    Context(sql::Connection& db, std::string display_name, const std::vector<Param>& params,
            std::vector<Value> values, Outcome& out)
        : db(db),
          name_(std::move(display_name)),
          params_(params),
          values_(std::move(values)),
          out_(out) {}

    sql::Connection& db;

    const Value& arg(const char* name) const;
    bool is_null(const char* name) const { return labdb::is_null(arg(name)); }
    // Text of an argument (numbers converted); "" for null.
    std::string text(const char* name) const;
    // Trimmed text, nullopt for null or blank.
    std::optional<std::string> opt_text(const char* name) const;
    // Whole number; nullopt for null; a text that is no whole number is a conversion error.
    std::optional<int64_t> opt_int(const char* name) const;
    // "Y"/"N" style flag: true for Y, YES, 1, -1, TRUE (any case).
    bool flag(const char* name) const;

    // Starts the procedure's result set (the first one is what the caller reads).
    RowSet& result(std::vector<std::string> columns);
    void add_row(std::vector<Value> row);
    // Raises an error entry numbered 50000 (the procedure's own error); the engine then rolls
    // the procedure's writes back.
    void raise(const std::string& message);
    // An informational message (number 0).
    void message(const std::string& message);
    bool raised() const { return raised_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    const std::vector<Param>& params_;
    std::vector<Value> values_;
    Outcome& out_;
    bool raised_ = false;
};

struct Procedure {
    std::vector<Param> params;
    void (*run)(Context&);
    bool writes = false;
};

// Procedures by lower-case key <db>_<name>.
const std::map<std::string, Procedure>& registry();

// The index of the parameter an argument named `name` (without "@") binds to, letter case
// ignored; params.size() when the procedure has no such parameter.
size_t param_index(const Procedure& p, const std::string& name);

// Registration per area (each file adds its own).
void add_people_procedures(std::map<std::string, Procedure>& r);
void add_rack_procedures(std::map<std::string, Procedure>& r);
void add_result_procedures(std::map<std::string, Procedure>& r);
void add_batch_procedures(std::map<std::string, Procedure>& r);

// Shared look-ups.
struct Sample {
    int64_t lab_id = 0;
    std::string lab_code, work_order_no, sample_priority;
};
// The sample with a work-order ("lab") number; leading zeros of an all-digit number do not
// count, so "00000123" finds "123" and the other way round. `lab_code` nullopt: any lab.
std::optional<Sample> find_sample_by_number(sql::Connection& db, const std::string& number,
                                            const std::optional<std::string>& lab_code);
std::optional<Sample> find_sample_by_id(sql::Connection& db, int64_t lab_id);
// An employee who may work (exists and is not dismissed).
bool is_active_employee(sql::Connection& db, int64_t emp_num);
std::string now_text();  // local "yyyy-mm-dd hh:mm:ss.fff"
std::string canonical_test_group(sql::Connection& db, const std::string& code);

}  // namespace labdb::procs

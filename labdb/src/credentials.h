#pragma once
// Finding the current employee of a laboratory that a password belongs to, at the cost of one
// lookup-key computation and one verification whatever the staff size.
//
// Credentials written before lookup keys existed have none: they are still found by verifying
// each of them (only those), and a credential found that way gets its key on the spot, so a
// laboratory's old passwords become fast one login at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "sqlite_util.h"

namespace labdb::credentials {

// The laboratory's salt, created on first use (inside the caller's write transaction).
std::string ensure_lab_salt(sql::Connection& c, const std::string& lab_code);

struct Match {
    int64_t emp_num = 0;
    bool keyless = false;  // found by verification alone: give_key() makes it fast next time
};

// The current (not dismissed) employee of `lab_code` whose password this is, other than
// `except_emp`; nullopt when there is none.
std::optional<Match> find_current(sql::Connection& c, const std::string& lab_code,
                                  const std::string& password,
                                  std::optional<int64_t> except_emp = std::nullopt);

// Gives a keyless credential its lookup key (a write).
void give_key(sql::Connection& c, int64_t emp_num, const std::string& lab_code,
              const std::string& password);

// Stores an employee's password hash and lookup key (replacing any earlier one).
void store(sql::Connection& c, int64_t emp_num, const std::string& lab_code,
           const std::string& password, const std::string& changed_at);

}  // namespace labdb::credentials

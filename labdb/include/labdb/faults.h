#pragma once
// Fault injection for tests. Rules live in the database file itself, so a rule added by a test
// (or by `labdb fault add`) takes effect in every process that uses the file, station processes
// included. Before a statement runs, the engine takes the rules whose pattern occurs in the
// statement text (case-insensitive; an empty pattern matches every statement), in the order
// they were added, and applies them:
//
//   timeout  the statement fails with a time-out entry (number kTimeoutNumber, SQLSTATE HYT00)
//   error    the statement fails with an entry of the given number and message (SQLSTATE 42000)
//   broken   the statement fails as if the link were cut (SQLSTATE 08S01, connection_broken)
//   delay    the engine waits delay_ms, then runs the statement; a wait beyond the command
//            time-out ends as a time-out instead
//   attach   the statement runs normally and the given entry (number, message) is attached to
//            its successful outcome; several attach rules attach in rule order
//
// Rules are applied up to and including the first failing one (timeout, error, broken). Each
// applied rule counts down its `remaining`; at 0 it is spent; -1 means forever.

#include <cstdint>
#include <string>
#include <vector>

namespace labdb {

enum class FaultKind { timeout, error, attach, broken, delay };

struct FaultRule {
    std::string pattern;  // case-insensitive substring of the statement text
    FaultKind kind = FaultKind::error;
    int32_t number = 0;
    std::string message;
    int delay_ms = 0;
    int remaining = 1;  // -1: forever
};

// Adds a rule to the database file at `db_path` (which must exist). Throws std::runtime_error.
void add_fault(const std::string& db_path, const FaultRule& rule);
// Removes every rule.
void clear_faults(const std::string& db_path);
// The rules still active, in order.
std::vector<FaultRule> list_faults(const std::string& db_path);

const char* to_string(FaultKind kind);
// "timeout", "error", "attach", "broken", "delay" (any case); throws std::invalid_argument.
FaultKind parse_fault_kind(const std::string& word);

}  // namespace labdb

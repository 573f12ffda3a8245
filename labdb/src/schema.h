#pragma once
// The laboratory database's schema: versioned, created and migrated step by step.
//
// Object naming: the server's <db>.dbo.<name> lives here as table or view <db>_<name> (lower
// case). Tables whose names start with "labdb_" are the engine's own (schema version, fault
// rules, password hashes) and are never reachable through statements.

#include <string>
#include <vector>

#include "sqlite_util.h"

namespace labdb::schema {

constexpr int kCurrentVersion = 3;

// The databases whose objects statements may name.
bool is_known_database(const std::string& db_lower);

// A test group with a result table lab_testgroup_<suffix>.
struct TestGroup {
    const char* code;   // as the laboratory writes it ("PQ", "PrtCount", "TAN Auto")
    const char* table;  // SQLite table
    std::vector<const char*> result_columns;
};
const std::vector<TestGroup>& test_groups();
// Case-insensitive lookup by code; nullptr when the group has no result table.
const TestGroup* find_test_group(const std::string& code);

// Version stored in the file; 0 when the file holds no laboratory schema at all, -1 when it
// holds other tables (not a laboratory database).
int stored_version(sql::Connection& c);

// Brings the file to `target` (default: current) inside one write transaction per step.
void migrate(sql::Connection& c, int target = kCurrentVersion);

// Tables the front end lets an update statement change.
bool is_updatable(const std::string& table_lower);

}  // namespace labdb::schema

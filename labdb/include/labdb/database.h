#pragma once
// The embedded laboratory database: one SQLite file that answers the T-SQL the station sends
// (procedure calls, selects, updates) with the row sets and error entries a laboratory server
// would give. Plain C++; the station reaches it through its database client only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace labdb {

// A column value: null, whole number, real number or text (date-times travel as
// "yyyy-mm-dd hh:mm:ss" text).
using Value = std::variant<std::monostate, int64_t, double, std::string>;

inline bool is_null(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The number an entry carries when a command timed out.
constexpr int32_t kTimeoutNumber = static_cast<int32_t>(0x80040E31);
// The number of an error raised by a procedure.
constexpr int32_t kUserErrorNumber = 50000;
// Syntax errors and unknown objects carry the server's own numbers.
constexpr int32_t kSyntaxErrorNumber = 102;
constexpr int32_t kUnknownObjectNumber = 2812;
constexpr int32_t kLinkFailureNumber = 11;  // "communication link failure"

struct ErrorEntry {
    int32_t number = 0;    // 0 for an informational message
    std::string sqlstate;  // "HYT00" for a time-out, "08S01" for a broken link, "42000" syntax
    std::string description;
};

struct RowSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

struct Outcome {
    bool ok = true;                 // false: the statement failed (see errors)
    std::vector<ErrorEntry> errors; // also on success (messages, errors raised beside rows)
    std::optional<RowSet> rows;     // the first row set, when the statement produced one
    bool connection_broken = false; // the link is gone; the connection must be opened again
};

struct Options {
    int busy_timeout_ms = 20000;  // lock waits longer than this come back as time-outs
    std::string trace_path;       // statement trace; empty: LABDB_TRACE, else none
};

class Database {
public:
    virtual ~Database() = default;
    // Opens an existing database file (created by `labdb init`); throws std::runtime_error when
    // the file is missing, not a laboratory database, or of a newer schema version.
    static std::unique_ptr<Database> open(const std::string& path, const Options& options = {});
    // Creates the file when missing and brings its schema to the current version.
    static void init(const std::string& path, bool demo_data);

    // Runs one statement text. Never throws for bad SQL: errors come back as entries.
    virtual Outcome execute(const std::string& sql, int command_timeout_s) = 0;
};

}  // namespace labdb

#pragma once
// Thin RAII layer over the SQLite C API: a connection, prepared statements with bound values,
// and an exception that keeps SQLite's result code so the engine can tell lock waits and
// interrupts apart from real errors.

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "labdb/database.h"

namespace labdb::sql {

class Error : public std::runtime_error {
  public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // True for a lock wait that gave up or a statement interrupted at its deadline.
    bool is_timeout() const {
        int primary = code_ & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_INTERRUPT;
    }

  private:
    int code_;
};

class Stmt;

class Connection {
  public:
    Connection() = default;
    // Opens a file; `create` allows a missing file to be created.
    Connection(const std::string& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;

    sqlite3* handle() const { return db_; }
    // Runs SQL text without results (several statements allowed); no outside text ever goes
    // through here, only the engine's own schema and transaction statements.
    void exec(const std::string& sql);
    Stmt prepare(const std::string& sql);
    int64_t changes() const;
    int64_t last_insert_rowid() const;

    // Deadline for lock waits and for running statements; a default (zero) time point means no
    // limit. The lock wait gives up at `lock_deadline`, a running statement is interrupted at
    // `run_deadline`.
    void set_deadlines(std::chrono::steady_clock::time_point lock_deadline,
                       std::chrono::steady_clock::time_point run_deadline);
    void clear_deadlines();

    [[noreturn]] void fail(int code) const;

  private:
    static int busy_callback(void* self, int count);
    static int progress_callback(void* self);

    sqlite3* db_ = nullptr;
    std::chrono::steady_clock::time_point lock_deadline_{};
    std::chrono::steady_clock::time_point run_deadline_{};
};

class Stmt {
  public:
    Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

    // Binds parameters 1..n in order.
    Stmt& bind(int index, const Value& v);
    Stmt& bind(int index, int64_t v);
    Stmt& bind(int index, const std::string& v);
    Stmt& bind(int index, const char* v) { return bind(index, std::string(v)); }
    Stmt& bind_null(int index);
    // Binds a named parameter (":name"); a name the statement does not use is ignored.
    Stmt& bind(const char* name, const Value& v);
    template <typename... Args>
    Stmt& bind_all(const Args&... args) {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Steps once; true when a row is available.
    bool step();
    // Runs to completion (for statements without rows).
    void run();

    int column_count() const;
    std::string column_name(int i) const;
    Value column(int i) const;
    int64_t column_int(int i) const;
    std::string column_text(int i) const;
    bool column_is_null(int i) const;

    // All remaining rows with the column names.
    RowSet fetch_all();

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// A write transaction (BEGIN IMMEDIATE) rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();

  private:
    Connection& c_;
    bool open_ = false;
};

// Text of a value as the server would convert it for a text parameter.
std::string value_text(const Value& v);

}  // namespace labdb::sql

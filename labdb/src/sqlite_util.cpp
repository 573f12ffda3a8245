/*
 * Implements the RAII wrappers over the SQLite C API. Connection opens the file, installs the busy
 * and progress handlers that enforce the lock and run deadlines, and hands out Stmt objects. Stmt
 * binds Values, steps, and reads columns back as Values, failing with Error carrying SQLite's
 * code. Transaction nests as a savepoint when a transaction is already open and otherwise begins
 * an immediate one.
 */
#include "sqlite_util.h"

#include <cstdio>
#include <thread>

#include "functions.h"

namespace labdb::sql {

Connection::Connection(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    // SQLite usually allocates a handle even when opening fails, so its message is taken from the
    // handle and the handle is closed before throwing.
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(rc, msg);
    }
    // Extended codes are enabled, which is why Error::is_timeout masks the code with 0xff before
    // comparing.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &Connection::busy_callback, this);
    // No double-quoted string fallback: a misspelt column must be an error, not a text.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // SQL functions belong to a single connection in SQLite, so each new connection registers them
    // again.
    register_functions(db_);
}

Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this == &other) return *this;
    if (db_) sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
    lock_deadline_ = other.lock_deadline_;
    run_deadline_ = other.run_deadline_;
    if (db_) {
        // The handlers carry the object's address: point them at the new owner.
        sqlite3_busy_handler(db_, &Connection::busy_callback, this);
        set_deadlines(lock_deadline_, run_deadline_);
    }
    return *this;
}

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

void Connection::fail(int code) const {
    throw Error(code, sqlite3_errmsg(db_));
}

void Connection::exec(const std::string& sql) {
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text. Its error message is allocated by SQLite and
    // must be released with sqlite3_free.
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw Error(rc, msg);
    }
}

Stmt Connection::prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled; any text after it is ignored, because no
    // tail pointer is requested.
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    return Stmt(db_, stmt);
}

int64_t Connection::changes() const {
    // Counts the rows changed by the last INSERT, UPDATE or DELETE, not the rows changed by
    // triggers, so audit inserts are excluded.
    return sqlite3_changes(db_);
}
int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

void Connection::set_deadlines(std::chrono::steady_clock::time_point lock_deadline,
                               std::chrono::steady_clock::time_point run_deadline) {
    lock_deadline_ = lock_deadline;
    run_deadline_ = run_deadline;
    // The progress handler is installed only when there is a run deadline. The lock deadline is
    // only stored, and busy_callback reads it.
    if (run_deadline_ != std::chrono::steady_clock::time_point{})
        sqlite3_progress_handler(db_, 2000, &Connection::progress_callback, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

void Connection::clear_deadlines() {
    set_deadlines({}, {});
}

int Connection::busy_callback(void* self, int count) {
    auto* c = static_cast<Connection*>(self);
    auto now = std::chrono::steady_clock::now();
    if (c->lock_deadline_ == std::chrono::steady_clock::time_point{}) {
        // Engine-internal work outside a statement (schema, tool): wait a fixed while.
        if (count > 5000) return 0;
    } else if (now >= c->lock_deadline_) {
        return 0;
    }
    // Short sleeps first so a lock held for a moment costs little, then 5 ms steps.
    std::this_thread::sleep_for(std::chrono::microseconds(count < 10 ? 200 : 5000));
    return 1;
}

int Connection::progress_callback(void* self) {
    auto* c = static_cast<Connection*>(self);
    // Called about every 2000 virtual machine instructions. A non-zero return interrupts the
    // statement with SQLITE_INTERRUPT, which Error::is_timeout reports as a timeout.
    return std::chrono::steady_clock::now() >= c->run_deadline_ ? 1 : 0;
}

Stmt::~Stmt() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int index, const Value& v) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v))
        rc = sqlite3_bind_null(stmt_, index);
    else if (auto* i = std::get_if<int64_t>(&v))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto* d = std::get_if<double>(&v))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else {
        const auto& s = std::get<std::string>(v);
        rc =
            sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw Error(rc, sqlite3_errmsg(db_));
    return *this;
}

Stmt& Stmt::bind(int index, int64_t v) {
    return bind(index, Value(v));
}
Stmt& Stmt::bind(int index, const std::string& v) {
    return bind(index, Value(v));
}
Stmt& Stmt::bind_null(int index) {
    return bind(index, Value());
}

Stmt& Stmt::bind(const char* name, const Value& v) {
    int index = sqlite3_bind_parameter_index(stmt_, name);
    // sqlite3_bind_parameter_index returns 0 for an unknown name, and the bind is then skipped.
    if (index > 0) bind(index, v);
    return *this;
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // A lock wait abandoned by busy_callback or a deadline interrupt reaches the caller here as an
    // Error.
    throw Error(rc, sqlite3_errmsg(db_));
}

void Stmt::run() {
    while (step()) {
    }
}

int Stmt::column_count() const {
    return sqlite3_column_count(stmt_);
}

std::string Stmt::column_name(int i) const {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

Value Stmt::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt_, i));
        case SQLITE_NULL:
            return Value();
        default: {
            // Text and blob values both land here, and a blob comes back as a string of its bytes.
            // The text pointer is fetched before the byte count, as SQLite requires for the count
            // to match that text.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            int n = sqlite3_column_bytes(stmt_, i);
            return Value(std::string(p ? p : "", static_cast<size_t>(n)));
        }
    }
}

int64_t Stmt::column_int(int i) const {
    // A NULL column reads as 0.
    return sqlite3_column_int64(stmt_, i);
}

std::string Stmt::column_text(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return std::string(p ? p : "", static_cast<size_t>(n));
}

bool Stmt::column_is_null(int i) const {
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

RowSet Stmt::fetch_all() {
    RowSet rs;
    int n = column_count();
    // Column names are taken before the first step, so an empty result still carries its columns.
    for (int i = 0; i < n; ++i) rs.columns.push_back(column_name(i));
    while (step()) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(column(i));
        rs.rows.push_back(std::move(row));
    }
    return rs;
}

// Inside a transaction that the connection's user began (a check that rolls everything back),
// a write is a savepoint of that transaction: its commit keeps the work for the outer rollback
// to undo. Only such a write creates the savepoint "labdb_write", so its presence tells the two
// cases apart at the end.
Transaction::Transaction(Connection& c) : c_(c) {
    // A zero autocommit flag means a transaction is already open. BEGIN IMMEDIATE takes the write
    // lock at the start, so waiting happens there instead of at the first write.
    c_.exec(sqlite3_get_autocommit(c.handle()) == 0 ? "SAVEPOINT labdb_write" : "BEGIN IMMEDIATE");
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    // ROLLBACK TO succeeds only when the savepoint exists. After it, RELEASE drops the savepoint
    // and leaves the outer transaction open; otherwise the whole transaction is rolled back.
    // Results are ignored because a destructor must not throw.
    if (sqlite3_exec(c_.handle(), "ROLLBACK TO labdb_write", nullptr, nullptr, nullptr) ==
        SQLITE_OK) {
        sqlite3_exec(c_.handle(), "RELEASE labdb_write", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    if (sqlite3_exec(c_.handle(), "RELEASE labdb_write", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // If COMMIT throws, open_ stays true and the destructor rolls back.
        c_.exec("COMMIT");
    }
    open_ = false;
}

std::string value_text(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // %.15g prints up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20". NULL
        // gives an empty string.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return std::get<std::string>(v);
}

}  // namespace labdb::sql

// The statement engine: fault rules, parsing, dispatch to procedures or translated SQL, time-out
// handling, error entries and the statement trace.
#include "labdb/database.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ast.h"
#include "engine.h"
#include "labdb/faults.h"
#include "labdb/transaction.h"
#include "lexer.h"
#include "procedures.h"
#include "schema.h"
#include "statement_error.h"
#include "text_util.h"
#include "trace.h"
#include "translate.h"

namespace labdb {

namespace engine {

// Refuses an empty path, a missing file and anything that is not a regular file. The file is
// opened without the create flag, and its version must be at least 1, so a blank file is refused
// here, whereas Database::init accepts it. An older version is migrated before the connection is
// returned, and a newer one is refused.
sql::Connection open_existing(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("The laboratory database file '" + path +
                                 "' does not exist. Create it with: labdb --db " + path + " init");
    sql::Connection c;
    int version = 0;
    try {
        c = sql::Connection(path, false);
        version = schema::stored_version(c);
    } catch (const sql::Error& e) {
        throw std::runtime_error("The file '" + path +
                                 "' cannot be opened as a laboratory database: " + e.what());
    }
    if (version <= 0)
        throw std::runtime_error("The file '" + path + "' is not a laboratory database.");
    if (version > schema::kCurrentVersion)
        throw std::runtime_error("The laboratory database '" + path + "' has schema version " +
                                 std::to_string(version) + ", newer than this program knows (" +
                                 std::to_string(schema::kCurrentVersion) +
                                 "). Use a newer version of the program.");
    if (version < schema::kCurrentVersion) schema::migrate(c);
    return c;
}

}  // namespace engine

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kInvalidColumn = 207;
constexpr int32_t kInvalidObject = 208;
constexpr int32_t kGenericFailure = 8180;

// Shared by timeout rules, delays that pass the deadline and SQLite time-outs, so all three look
// the same to the caller.
ErrorEntry timeout_entry() {
    return {kTimeoutNumber, "HYT00", "Query timeout expired"};
}

// A matched rule copied out of labdb_faults, so that it can be acted on after the counting
// transaction has committed.
struct ActiveFault {
    FaultKind kind;
    int32_t number;
    std::string message;
    int delay_ms;
};

class Engine final : public Database {
  public:
    Engine(sql::Connection conn, Options options)
        : conn_(std::move(conn)), options_(std::move(options)) {
        // An explicit trace_path takes precedence over LABDB_TRACE.
        if (options_.trace_path.empty()) {
            if (const char* env = std::getenv("LABDB_TRACE")) options_.trace_path = env;
        }
        // The catalog is read once, so a table created later by another process is not seen until
        // the file is reopened.
        load_catalog();
    }

    // Never lets an exception escape: anything thrown becomes a failed outcome with entry 8180 and
    // SQLSTATE HY000.
    Outcome execute(const std::string& sql, int command_timeout_s) override {
        auto start = Clock::now();
        Outcome out;
        try {
            out = run(sql, command_timeout_s, start);
        } catch (const std::exception& e) {
            out = Outcome{};
            out.ok = false;
            out.errors.push_back({kGenericFailure, "HY000", e.what()});
        } catch (...) {
            out = Outcome{};
            out.ok = false;
            out.errors.push_back({kGenericFailure, "HY000", "internal error"});
        }
        // Deadlines are cleared after each statement, so begin_transaction and rollback run
        // without them.
        conn_.clear_deadlines();
        if (!options_.trace_path.empty()) {
            auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // Every statement is traced, failed ones included, together with its elapsed
            // milliseconds.
            trace::append(options_.trace_path, trace::format_line(sql, out, ms));
        }
        return out;
    }

    // IMMEDIATE takes the write lock at once, so a busy lock makes it fail here rather than at the
    // first write.
    void begin_transaction() { conn_.exec("BEGIN IMMEDIATE"); }
    void rollback() {
        // A ROLLBACK runs only while a transaction is open, so calling this twice is harmless.
        if (sqlite3_get_autocommit(conn_.handle()) == 0) conn_.exec("ROLLBACK");
    }

  private:
    void load_catalog() {
        auto s = conn_.prepare(
            "SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'view') AND "
            "name NOT LIKE 'labdb\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        while (s.step()) catalog_.objects.insert(s.column_text(0));
    }

    Outcome run(const std::string& sql, int command_timeout_s, Clock::time_point start) {
        Clock::time_point run_deadline{};
        // A time-out of 0 or less leaves run_deadline at its zero value, which means no limit.
        if (command_timeout_s > 0) run_deadline = start + std::chrono::seconds(command_timeout_s);
        Clock::time_point lock_deadline =
            start + std::chrono::milliseconds(std::max(0, options_.busy_timeout_ms));
        // The lock wait is capped by the run deadline: with a 2 s time-out and busy_timeout_ms
        // 5000, lock waits end 2 s after start.
        if (run_deadline != Clock::time_point{} && run_deadline < lock_deadline)
            lock_deadline = run_deadline;
        conn_.set_deadlines(lock_deadline, run_deadline);

        std::vector<ActiveFault> attach;
        std::optional<Outcome> faulted;
        try {
            faulted = apply_faults(sql, run_deadline, attach);
        } catch (const sql::Error& e) {
            // Reading the rules may itself wait for the lock; running out of time there becomes a
            // time-out outcome.
            if (!e.is_timeout()) throw;
            faulted = failed(timeout_entry());
        }
        if (faulted) return *faulted;

        Outcome out;
        try {
            out = dispatch(sql);
        } catch (const front::SyntaxError& e) {
            out = failed({e.number(), "42000", e.what()});
        } catch (const StatementError& e) {
            out = failed({e.number(), e.sqlstate(), e.what()});
        } catch (const sql::Error& e) {
            out = failed(sqlite_entry(e));
        }
        // Attached entries are added only on success. Number 0 gets SQLSTATE 01000, any other
        // number 42000.
        if (out.ok)
            for (const auto& a : attach)
                out.errors.push_back({a.number, a.number == 0 ? "01000" : "42000", a.message});
        return out;
    }

    static Outcome failed(ErrorEntry e) {
        Outcome o;
        o.ok = false;
        o.errors.push_back(std::move(e));
        return o;
    }

    static ErrorEntry sqlite_entry(const sql::Error& e) {
        if (e.is_timeout()) return timeout_entry();
        std::string msg = e.what();
        const std::string no_column = "no such column: ";
        if (msg.rfind(no_column, 0) == 0) {
            std::string col = msg.substr(no_column.size());
            // Drops a qualifier, so "t.x" is reported as 'x'.
            auto dot = col.rfind('.');
            if (dot != std::string::npos) col = col.substr(dot + 1);
            return {kInvalidColumn, "42S22", "Invalid column name '" + col + "'."};
        }
        if (msg.rfind("no such table: ", 0) == 0)
            return {kInvalidObject, "42S02", "Invalid object name '" + msg.substr(15) + "'."};
        if (msg.find("too many SQL variables") != std::string::npos ||
            msg.find("too many terms") != std::string::npos ||
            msg.find("too large") != std::string::npos || msg.find("too big") != std::string::npos)
            return {8623, "42000",
                    "The query processor ran out of internal resources and could not produce a "
                    "query plan."};
        return {kGenericFailure, "42000", msg};
    }

    // Consults the fault rules; returns an outcome when a rule decides the statement's fate.
    std::optional<Outcome> apply_faults(const std::string& sql, Clock::time_point run_deadline,
                                        std::vector<ActiveFault>& attach) {
        {
            // A quick check outside any transaction, so that a file without active rules never
            // takes the write lock here.
            auto any = conn_.prepare("SELECT 1 FROM labdb_faults WHERE remaining <> 0 LIMIT 1");
            if (!any.step()) return std::nullopt;
        }
        std::vector<ActiveFault> applied;
        {
            // Matching rules and counting them down happen in one transaction.
            sql::Transaction tx(conn_);
            auto s = conn_.prepare(
                "SELECT id, pattern, kind, number, message, delay_ms, remaining FROM labdb_faults "
                "WHERE remaining <> 0 ORDER BY id");
            std::vector<int64_t> to_count;
            while (s.step()) {
                // An empty pattern is contained in every statement.
                if (!text::icontains(sql, s.column_text(1))) continue;
                ActiveFault f{parse_fault_kind(s.column_text(2)),
                              static_cast<int32_t>(s.column_int(3)), s.column_text(4),
                              static_cast<int>(s.column_int(5))};
                applied.push_back(f);
                // Only positive counts go down; -1 never changes and stays active.
                if (s.column_int(6) > 0) to_count.push_back(s.column_int(0));
                // The first failing rule ends the scan; later rules are neither applied nor
                // counted.
                if (f.kind == FaultKind::timeout || f.kind == FaultKind::error ||
                    f.kind == FaultKind::broken)
                    break;
            }
            for (int64_t id : to_count)
                conn_.prepare("UPDATE labdb_faults SET remaining = remaining - 1 WHERE id = ?")
                    .bind_all(id)
                    .run();
            tx.commit();
        }
        // The rules are acted on after the commit, so a delay does not hold the write lock.
        for (const auto& f : applied) {
            switch (f.kind) {
                case FaultKind::attach:
                    attach.push_back(f);
                    break;
                case FaultKind::delay: {
                    auto until = Clock::now() + std::chrono::milliseconds(std::max(0, f.delay_ms));
                    // With a 1 s time-out and delay_ms 3000, the wait stops at the deadline and
                    // the statement fails with HYT00.
                    if (run_deadline != Clock::time_point{} && until > run_deadline) {
                        std::this_thread::sleep_until(run_deadline);
                        return failed(timeout_entry());
                    }
                    std::this_thread::sleep_until(until);
                    break;
                }
                case FaultKind::timeout:
                    return failed(timeout_entry());
                case FaultKind::error:
                    return failed({f.number, "42000", f.message});
                case FaultKind::broken: {
                    Outcome o =
                        failed({f.number != 0 ? f.number : kLinkFailureNumber, "08S01",
                                f.message.empty() ? "Communication link failure" : f.message});
                    o.connection_broken = true;
                    return o;
                }
            }
        }
        return std::nullopt;
    }

    Outcome dispatch(const std::string& sql) {
        front::Statement st = front::parse(sql);
        if (auto* e = std::get_if<front::ExecStmt>(&st)) return call(*e);
        Outcome out;
        if (auto* s = std::get_if<front::SelectStmt>(&st)) {
            // Values are bound in order as ?1, ?2 and so on, matching the order of t.binds.
            front::Translated t = front::translate_select(*s, catalog_);
            auto stmt = conn_.prepare(t.sql);
            for (size_t i = 0; i < t.binds.size(); ++i)
                stmt.bind(static_cast<int>(i + 1), t.binds[i]);
            out.rows = stmt.fetch_all();
            return out;
        }
        auto& u = std::get<front::UpdateStmt>(st);
        front::Translated t = front::translate_update(u, catalog_);
        // An update runs in its own transaction, committed only after the run succeeds.
        sql::Transaction tx(conn_);
        auto stmt = conn_.prepare(t.sql);
        for (size_t i = 0; i < t.binds.size(); ++i) stmt.bind(static_cast<int>(i + 1), t.binds[i]);
        stmt.run();
        tx.commit();
        return out;
    }

    Outcome call(const front::ExecStmt& e) {
        const front::ObjectName& o = e.procedure;
        const auto& reg = procs::registry();
        auto it = reg.find(o.key());
        // The schema must be dbo, whatever key lookup finds.
        if (!text::iequals(o.schema, "dbo") || it == reg.end())
            throw StatementError(kUnknownObjectNumber, "42000",
                                 "Could not find stored procedure '" + o.display() + "'.");
        const procs::Procedure& p = it->second;
        std::vector<std::optional<Value>> bound(p.params.size());
        std::vector<bool> given(p.params.size(), false);
        size_t positional = 0;
        for (const auto& a : e.args) {
            size_t index;
            if (!a.name) {
                // Unnamed arguments fill the parameters from the first one on, in order.
                index = positional++;
                if (index >= p.params.size())
                    throw StatementError(
                        8144, "42000",
                        "Procedure or function " + o.name + " has too many arguments specified.");
            } else {
                index = procs::param_index(p, *a.name);
                if (index == p.params.size())
                    throw StatementError(
                        8145, "42000",
                        "@" + *a.name + " is not a parameter for procedure " + o.name + ".");
                if (given[index])
                    throw StatementError(
                        8143, "42000",
                        "Parameter '@" + p.params[index].name + "' was supplied multiple times.");
            }
            given[index] = true;
            // DEFAULT leaves the slot empty, so the parameter's default is used below, or error
            // 201 is raised when it has none.
            if (!a.use_default) bound[index] = a.value;
        }
        std::vector<Value> values;
        for (size_t i = 0; i < p.params.size(); ++i) {
            if (bound[i]) {
                values.push_back(*bound[i]);
            } else if (p.params[i].default_) {
                values.push_back(*p.params[i].default_);
            } else {
                throw StatementError(201, "42000",
                                     "Procedure or function '" + o.name + "' expects parameter '@" +
                                         p.params[i].name + "', which was not supplied.");
            }
        }
        // Arguments of int parameters are converted as the server converts them on binding: a
        // text must hold a whole number (blank: 0), a real number loses its fraction.
        for (size_t i = 0; i < p.params.size(); ++i) {
            if (!p.params[i].integer) continue;
            Value& v = values[i];
            if (auto* d = std::get_if<double>(&v)) {
                // The negated range test also rejects NaN. Casting truncates toward zero: 3.9
                // becomes 3 and -3.9 becomes -3.
                if (!(*d > -9.2e18 && *d < 9.2e18))
                    throw StatementError(
                        8115, "22003",
                        "Arithmetic overflow error converting numeric to data type int.");
                v = Value(static_cast<int64_t>(*d));
            } else if (auto* t = std::get_if<std::string>(&v)) {
                std::string s = text::trim(*t);
                int64_t n = 0;
                const char* b = s.data();
                const char* e = s.data() + s.size();
                // " +42 " gives 42, a blank text gives 0, and "4x" or "+" alone fail with 8114.
                if (b != e && *b == '+') ++b;
                auto [ptr, ec] = std::from_chars(b, e, n);
                if (!s.empty() && (ec != std::errc() || ptr != e || b == e))
                    throw StatementError(8114, "22018",
                                         "Error converting data type varchar to int.");
                v = Value(s.empty() ? int64_t{0} : n);
            }
        }
        Outcome out;
        procs::Context ctx(conn_, o.display(), p.params, std::move(values), out);
        // A writing procedure runs in a transaction that is committed only when the procedure
        // raised no error.
        if (p.writes) {
            sql::Transaction tx(conn_);
            p.run(ctx);
            if (!ctx.raised()) tx.commit();
        } else {
            p.run(ctx);
        }
        return out;
    }

    sql::Connection conn_;
    Options options_;
    front::Catalog catalog_;
};

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, const Options& options) {
    return std::make_unique<Engine>(engine::open_existing(path), options);
}

// Unlike open_existing, this may create the file. Version 0, a new file, is accepted. migrate runs
// on every call, even at the current version, and the demo data is loaded afterwards.
void Database::init(const std::string& path, bool demo_data) {
    if (path.empty()) throw std::runtime_error("No database file given.");
    sql::Connection c;
    try {
        c = sql::Connection(path, true);
    } catch (const sql::Error& e) {
        throw std::runtime_error("The laboratory database file '" + path +
                                 "' cannot be created: " + e.what());
    }
    int version = schema::stored_version(c);
    if (version < 0)
        throw std::runtime_error("The file '" + path + "' is not a laboratory database.");
    if (version > schema::kCurrentVersion)
        throw std::runtime_error("The laboratory database '" + path + "' has schema version " +
                                 std::to_string(version) + ", newer than this program knows (" +
                                 std::to_string(schema::kCurrentVersion) + ").");
    schema::migrate(c);
    if (demo_data) engine::load_demo(c);
}

void begin_transaction(Database& db) {
    // Only the Engine returned by Database::open supports transactions; any other Database throws.
    auto* engine = dynamic_cast<Engine*>(&db);
    if (!engine) throw std::runtime_error("this database has no transactions");
    engine->begin_transaction();
}

void rollback(Database& db) {
    auto* engine = dynamic_cast<Engine*>(&db);
    if (!engine) throw std::runtime_error("this database has no transactions");
    engine->rollback();
}

}  // namespace labdb

/*
 * Adapts the labdb library to the DbConnection interface. open checks that the file exists, then
 * opens it with the command time-out as the lock-wait time. execute copies each outcome's error
 * entries into errors_ and converts any row set into memory, so rows stay readable after the
 * connection closes. A lost link drops the database and sets broken_, after which every call fails
 * until open is called again. The transaction calls need an open database.
 */
#include "platform/embedded_connection.h"

#include <labdb/database.h>
#include <labdb/transaction.h>

#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"

namespace platform {

namespace {

// Integers, doubles and strings map to the matching Variant; any other alternative of labdb::Value
// becomes null.
Variant to_variant(const labdb::Value& v) {
    if (std::holds_alternative<int64_t>(v)) {
        return Variant(static_cast<long long>(std::get<int64_t>(v)));
    }
    if (std::holds_alternative<double>(v)) return Variant(std::get<double>(v));
    if (std::holds_alternative<std::string>(v)) {
        return Variant(QString::fromStdString(std::get<std::string>(v)));
    }
    return Variant::null();
}

// The row set is converted once; it holds no link to the database, so it outlives the
// connection as the other engine's row sets do.
class EmbeddedRows : public DbRows {
  public:
    // Copies every value at construction, so the whole result is held in memory for the life of
    // the row set.
    explicit EmbeddedRows(const labdb::RowSet& rows) {
        for (const std::string& c : rows.columns) columns_ << QString::fromStdString(c);
        rows_.reserve(rows.rows.size());
        for (const auto& row : rows.rows) {
            std::vector<Variant> r;
            r.reserve(row.size());
            for (const labdb::Value& v : row) r.push_back(to_variant(v));
            rows_.push_back(std::move(r));
        }
    }
    QStringList columns() const override { return columns_; }
    bool at_end() const override { return current_ >= rows_.size(); }
    Variant value(int column) const override {
        const auto& row = rows_.at(current_);
        // An index outside the row raises SubscriptOutOfRange rather than reading out of bounds.
        if (column < 0 || column >= static_cast<int>(row.size())) {
            throw RuntimeError(err::SubscriptOutOfRange, "Column index out of range");
        }
        return row[static_cast<size_t>(column)];
    }
    void next() override {
        // Stays at the end once reached instead of counting past it.
        if (current_ < rows_.size()) ++current_;
    }

  private:
    QStringList columns_;
    std::vector<std::vector<Variant>> rows_;
    size_t current_ = 0;
};

}  // namespace

EmbeddedConnection::EmbeddedConnection() = default;
EmbeddedConnection::~EmbeddedConnection() = default;

void EmbeddedConnection::open(const QString& connection_string, int /*connection_timeout_s*/,
                              int command_timeout_s) {
    // Any earlier database is dropped and the error list and broken flag are reset, so a reopened
    // connection starts clean. The connection time-out is not used by this engine.
    close();
    errors_.clear();
    broken_ = false;
    command_timeout_s_ = command_timeout_s;
    const QMap<QString, QString> parts = parse_connection_string(connection_string);
    const QString path = parts.value("LABDB");
    // A missing file is reported here so that labdb is never asked to open, and possibly create,
    // it.
    if (path.isEmpty() || !file_exists(path)) {
        throw RuntimeError(err::ConnectionFailed,
                           "The laboratory database file \"" + path + "\" does not exist.");
    }
    labdb::Options options;
    // Seconds to milliseconds: a command time-out of 30 gives a lock wait of 30000 ms.
    options.busy_timeout_ms = command_timeout_s * 1000;
    options.trace_path = parts.value("TRACE").toStdString();
    try {
        db_ = labdb::Database::open(path.toStdString(), options);
    } catch (const std::exception& e) {
        // The library's text may quote the connection string, so it is masked before it can reach
        // a message.
        throw RuntimeError(err::ConnectionFailed,
                           mask_connection_secrets("The laboratory database cannot be opened: " +
                                                       QString::fromStdString(e.what()),
                                                   connection_string));
    }
}

ResultSet EmbeddedConnection::execute(const QString& sql) {
    errors_.clear();
    // broken_ tells a lost link apart from a connection that was never opened or has been closed.
    if (!db_) {
        throw RuntimeError(err::ConnectionFailed,
                           broken_ ? "The link to the laboratory database was lost."
                                   : "The database connection is not open.");
    }
    labdb::Outcome outcome = db_->execute(sql.toStdString(), command_timeout_s_);
    for (const labdb::ErrorEntry& e : outcome.errors) {
        errors_.push_back(
            {e.number, QString::fromStdString(e.sqlstate), QString::fromStdString(e.description)});
    }
    // Entries are copied before the database is dropped, so errors() still explains the lost link.
    if (outcome.connection_broken) {
        db_.reset();
        broken_ = true;
    }
    // A broken link raises even when the outcome reports success.
    if (!outcome.ok || outcome.connection_broken) {
        // The exception carries the first entry with a nonzero number; entries numbered 0 are
        // passed over, and err::Database with a generic text is used when there is none.
        const DbErrorEntry* first = nullptr;
        for (const DbErrorEntry& e : errors_) {
            if (e.number != 0) {
                first = &e;
                break;
            }
        }
        throw RuntimeError(first ? first->number : err::Database,
                           first ? first->description : QString("The statement failed."));
    }
    // A statement that gives no row set returns a closed ResultSet, on which every read raises.
    if (!outcome.rows) return ResultSet();
    return ResultSet(std::make_shared<EmbeddedRows>(*outcome.rows));
}

void EmbeddedConnection::close() {
    db_.reset();
}

void EmbeddedConnection::begin_transaction() {
    if (!db_) throw RuntimeError(err::ConnectionFailed, "The database connection is not open.");
    try {
        // Library exceptions are turned into RuntimeError so that callers only need to catch one
        // type.
        labdb::begin_transaction(*db_);
    } catch (const std::exception& e) {
        throw RuntimeError(err::Database, QString("No transaction could be begun: ") + e.what());
    }
}

void EmbeddedConnection::rollback() {
    if (!db_) throw RuntimeError(err::ConnectionFailed, "The database connection is not open.");
    try {
        labdb::rollback(*db_);
    } catch (const std::exception& e) {
        throw RuntimeError(err::Database,
                           QString("The transaction could not be undone: ") + e.what());
    }
}

}  // namespace platform

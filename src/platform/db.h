#pragma once
// The database client: a connection that runs SQL text, the error entries it attaches to a call,
// and forward-only result sets read by column name. Two engines stand behind it, chosen by the
// connection string: ODBC ("DSN=...;UID=...;PWD=...") and the embedded laboratory database
// ("LABDB=<path>").

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/variant.h"

namespace platform {

// The number an entry carries when the command timed out (SQLSTATE HYT00/HYT01).
constexpr int32_t kQueryTimeout = static_cast<int32_t>(0x80040E31);  // -2147217871

struct DbErrorEntry {
    int32_t number = 0;  // native error number; 50000 for an error raised by a procedure
    QString sqlstate;
    QString description;
};

// One forward-only, read-only row source. Implementations keep their connection alive.
class DbRows {
  public:
    virtual ~DbRows() = default;
    virtual QStringList columns() const = 0;
    virtual bool at_end() const = 0;
    virtual Variant value(int column) const = 0;  // of the current row
    virtual void next() = 0;
};

// Rows held in memory: what a test double answers, or a copy of a result set kept after its
// connection has gone.
class MemoryRows : public DbRows {
public:
    MemoryRows(QStringList columns, std::vector<std::vector<Variant>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    QStringList columns() const override { return columns_; }
    bool at_end() const override { return current_ >= rows_.size(); }
    Variant value(int column) const override { return rows_.at(current_).at(column); }
    void next() override { ++current_; }

private:
    QStringList columns_;
    std::vector<std::vector<Variant>> rows_;
    size_t current_ = 0;
};

// What a query hands back. Not open when the statement failed (or produced no row set): then
// every read raises RuntimeError. Copies share the same rows.
class ResultSet {
  public:
    ResultSet() = default;  // not open
    explicit ResultSet(std::shared_ptr<DbRows> rows) : rows_(std::move(rows)) {}

    bool is_open() const { return rows_ != nullptr; }
    int column_count() const { return rows_ ? static_cast<int>(rows_->columns().size()) : 0; }
    QStringList columns() const { return rows_ ? rows_->columns() : QStringList(); }
    bool has_column(const QString& name) const;
    bool eof() const;                          // end of data; fails when not open
    Variant field(const QString& name) const;  // by name, case-insensitive; fails at end
    void move_next();
    void close() { rows_.reset(); }

  private:
    void require_open() const;
    std::shared_ptr<DbRows> rows_;
};

class DbConnection {
  public:
    virtual ~DbConnection() = default;
    // Opens with the connection string; raises RuntimeError when it cannot.
    virtual void open(const QString& connection_string, int connection_timeout_s,
                      int command_timeout_s) = 0;
    // Runs SQL text. Returns the first row set (not open when the statement gives none). Raises
    // RuntimeError when execution fails; the entries are then in errors(). Entries attached to a
    // successful call (messages, errors raised by a procedure that still returned rows) are in
    // errors() as well.
    virtual ResultSet execute(const QString& sql) = 0;
    virtual const std::vector<DbErrorEntry>& errors() const = 0;
    virtual void close() = 0;
};

// The engine for a connection string: "LABDB=" gives the embedded database, anything else ODBC.
std::shared_ptr<DbConnection> make_connection(const QString& connection_string);

// Test hook: the next connections are made by this factory (empty function: the real one).
void set_connection_factory(std::function<std::shared_ptr<DbConnection>(const QString&)> factory);

// ---- Connection strings ------------------------------------------------------------------
// "KEY=value;KEY={value with ; inside}" -> keys in upper case, values as written (braces removed,
// "}}" inside braces read as "}"). Later keys win.
QMap<QString, QString> parse_connection_string(const QString& connection_string);
// A value ready to paste after "KEY=": unchanged when plain, else in braces (a value with ";",
// braces or blanks at either end would otherwise change what the string says).
QString connection_string_value(const QString& value);
// The text with the connection string and its password value replaced by "***", for anything
// that may reach a message, a log or an exception.
QString mask_connection_secrets(const QString& text, const QString& connection_string);

}  // namespace platform

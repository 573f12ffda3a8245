/*
 * Implements DbConnection over the ODBC wide-character API. open allocates the environment and
 * connection handles into an OdbcLink, connects without prompting, and keeps the link only on
 * success. execute gives each statement its own handle holding a shared pointer to the link, then
 * hands the statement to OdbcRows at the first result with columns, so a row set keeps the link
 * alive after close(). Diagnostics from each call are gathered into errors_ with their
 * descriptions masked, and a failure raises the first non-informational entry. begin_transaction
 * and rollback switch autocommit off and back on around SQLEndTran.
 */
#include "platform/odbc_connection.h"

// clang-format off
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
// clang-format on

#include <QDate>
#include <QTime>

#include "platform/errors.h"

namespace platform {

// Texts cross the driver manager as UTF-16 (the wide API), which is what QString holds.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC API must use UTF-16 units");

namespace {

// The pointer refers into s's own buffer, so it is only valid while that QString lives unchanged;
// callers keep a local copy for the duration of the call.
const SQLWCHAR* wide(const QString& s) {
    return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}
QString from_wide(const SQLWCHAR* s, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s), length);
}

// All diagnostic records of a handle, in order.
std::vector<DbErrorEntry> read_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle,
                                           const QString& connection_string) {
    std::vector<DbErrorEntry> out;
    if (!handle) return out;
    // Records are numbered from 1; the loop stops at the first unsuccessful call, which is
    // SQL_NO_DATA once past the last record.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> message(1024);
        SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        // A message that did not fit reports its full length; the buffer is resized to that plus a
        // terminator and the same record is read again. For example, a 1500-character message
        // gives a 1501-unit buffer.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        DbErrorEntry e;
        // A SQLSTATE is always five characters; the sixth unit holds the terminator.
        e.sqlstate = from_wide(state, 5);
        e.number = odbc_entry_number(e.sqlstate, native);
        // The length is clamped to the buffer less its terminator in case the second read still
        // truncated.
        const qsizetype n = std::min<qsizetype>(length, static_cast<qsizetype>(message.size()) - 1);
        // Driver messages may echo the connection string, so they are masked before they are
        // stored.
        e.description = mask_connection_secrets(from_wide(message.data(), n), connection_string);
        out.push_back(std::move(e));
    }
    return out;
}

// Takes its argument by value and moves each entry onto the end, keeping diagnostic order.
void append(std::vector<DbErrorEntry>& to, std::vector<DbErrorEntry> from) {
    for (DbErrorEntry& e : from) to.push_back(std::move(e));
}

// The first entry that is not informational, for an exception's number and text.
const DbErrorEntry* first_error(const std::vector<DbErrorEntry>& entries) {
    // SQLSTATE class "01" marks warnings; when every entry is a warning, the first one is used
    // anyway.
    for (const DbErrorEntry& e : entries) {
        if (!e.sqlstate.startsWith("01")) return &e;
    }
    return entries.empty() ? nullptr : &entries.front();
}

[[noreturn]] void raise(int fallback_number, const QString& prefix,
                        const std::vector<DbErrorEntry>& entries) {
    const DbErrorEntry* e = first_error(entries);
    // Warnings carry number 0, so the fallback number stands in for them and for a missing entry.
    const int number = e && e->number != 0 ? e->number : fallback_number;
    throw RuntimeError(number, e ? prefix + e->description : prefix + "no diagnostic record");
}

}  // namespace

int32_t odbc_entry_number(const QString& sqlstate, int32_t native_error) {
    // Both time-out states get kQueryTimeout whatever the native number, so callers can test one
    // value; warnings get 0 so they never look like errors.
    if (sqlstate == "HYT00" || sqlstate == "HYT01") return kQueryTimeout;
    if (sqlstate.startsWith("01")) return 0;
    return native_error;
}

// Environment and connection handles, shared by the connection and every row set it handed out.
struct OdbcLink {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    // Handles are released in reverse order of allocation, and SQLDisconnect only runs after a
    // successful connect.
    ~OdbcLink() {
        if (connected) SQLDisconnect(dbc);
        if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

namespace {

// Holding the link means the connection handle outlives this statement handle, whichever owner is
// released last.
struct OdbcStatement {
    std::shared_ptr<OdbcLink> link;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ~OdbcStatement() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};

// How a column is fetched, chosen from its SQL type.
enum class Fetch { Integer, Double, DateTime, Time, Text };

Fetch fetch_kind(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits) {
    switch (type) {
        case SQL_BIT:  // kept as 0/1: callers compare flags with 1
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return Fetch::Integer;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            // A scale of 0 with at most 18 digits always fits a signed 64-bit integer:
            // DECIMAL(10,0) reads as Integer, while DECIMAL(10,2) or DECIMAL(20,0) reads as
            // Double.
            return digits == 0 && size <= 18 ? Fetch::Integer : Fetch::Double;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return Fetch::Double;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP:
            return Fetch::DateTime;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return Fetch::Time;
        default:
            return Fetch::Text;
    }
}

class OdbcRows : public DbRows {
  public:
    // Column names and fetch kinds are read once from the statement's metadata; the row set then
    // shares ownership of the statement and, through it, of the link.
    OdbcRows(std::shared_ptr<OdbcStatement> statement, QString connection_string)
        : st_(std::move(statement)), connection_string_(std::move(connection_string)) {
        SQLSMALLINT count = 0;
        SQLNumResultCols(st_->stmt, &count);
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(st_->stmt, c, name, 256, &name_length, &type, &size, &digits,
                            &nullable);
            // The name buffer holds 255 characters plus a terminator; a longer name is cut there.
            columns_ << from_wide(name, std::min<SQLSMALLINT>(name_length, 255));
            kinds_.push_back(fetch_kind(type, size, digits));
        }
        // The first row is fetched at construction, so at_end() is already right for an empty
        // result.
        fetch();
    }

    QStringList columns() const override { return columns_; }
    bool at_end() const override { return at_end_; }
    Variant value(int column) const override {
        if (column < 0 || column >= static_cast<int>(row_.size())) {
            throw RuntimeError(err::SubscriptOutOfRange, "Column index out of range");
        }
        return row_[static_cast<size_t>(column)];
    }
    void next() override { fetch(); }

  private:
    // Reads the whole row at once: many drivers only allow SQLGetData in column order.
    void fetch() {
        // After the end, st_ is null, so this guard keeps every later next() from touching the
        // released statement.
        if (at_end_) return;
        const SQLRETURN rc = SQLFetch(st_->stmt);
        if (rc == SQL_NO_DATA) {
            at_end_ = true;
            row_.clear();
            st_.reset();  // nothing more to read: give the statement and the link back
            return;
        }
        if (!SQL_SUCCEEDED(rc)) fail("Reading a row failed: ");
        row_.clear();
        for (size_t c = 0; c < kinds_.size(); ++c) {
            row_.push_back(read(static_cast<SQLUSMALLINT>(c + 1), kinds_[c]));
        }
    }

    Variant read(SQLUSMALLINT column, Fetch kind) {
        SQLLEN indicator = 0;
        SQLHSTMT stmt = st_->stmt;
        switch (kind) {
            case Fetch::Integer: {
                SQLBIGINT v = 0;
                // The indicator is examined only after check(), since a failed call leaves it
                // unset.
                check(SQLGetData(stmt, column, SQL_C_SBIGINT, &v, sizeof v, &indicator));
                if (indicator == SQL_NULL_DATA) return Variant::null();
                return Variant(static_cast<long long>(v));
            }
            case Fetch::Double: {
                SQLDOUBLE v = 0;
                check(SQLGetData(stmt, column, SQL_C_DOUBLE, &v, sizeof v, &indicator));
                if (indicator == SQL_NULL_DATA) return Variant::null();
                return Variant(static_cast<double>(v));
            }
            case Fetch::DateTime: {
                SQL_TIMESTAMP_STRUCT t{};
                check(SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator));
                if (indicator == SQL_NULL_DATA) return Variant::null();
                return Variant(QDateTime(
                    QDate(t.year, t.month, t.day),
                    QTime(t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000))));
            }
            case Fetch::Time: {
                // A time of day alone sits on the zero day of the date arithmetic, 1899-12-30.
                SQL_TIME_STRUCT t{};
                check(SQLGetData(stmt, column, SQL_C_TYPE_TIME, &t, sizeof t, &indicator));
                if (indicator == SQL_NULL_DATA) return Variant::null();
                return Variant(QDateTime(QDate(1899, 12, 30), QTime(t.hour, t.minute, t.second)));
            }
            case Fetch::Text:
                break;
        }
        // Text in pieces: each truncated piece fills the buffer but its terminating zero.
        QString text;
        // The buffer is 2048 units, 4096 bytes, and the indicator counts bytes. For a 5000-unit
        // text, two truncated pieces give 2047 units each and the third call reports 1812 bytes,
        // that is 906 units, which completes the value.
        SQLWCHAR buffer[2048];
        constexpr qsizetype kUnits = sizeof buffer / sizeof(SQLWCHAR);
        for (;;) {
            const SQLRETURN rc =
                SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            check(rc);
            if (indicator == SQL_NULL_DATA) return Variant::null();
            const bool truncated =
                rc == SQL_SUCCESS_WITH_INFO &&
                (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
            if (truncated) {
                text += from_wide(buffer, kUnits - 1);
                continue;
            }
            text += from_wide(buffer, static_cast<qsizetype>(indicator / sizeof(SQLWCHAR)));
            break;
        }
        return Variant(text);
    }

    void check(SQLRETURN rc) {
        if (!SQL_SUCCEEDED(rc)) fail("Reading a column failed: ");
    }

    [[noreturn]] void fail(const QString& prefix) {
        raise(err::Database, prefix,
              read_diagnostics(SQL_HANDLE_STMT, st_->stmt, connection_string_));
    }

    std::shared_ptr<OdbcStatement> st_;
    QString connection_string_;
    QStringList columns_;
    std::vector<Fetch> kinds_;
    std::vector<Variant> row_;
    bool at_end_ = false;
};

}  // namespace

OdbcConnection::~OdbcConnection() = default;

void OdbcConnection::open(const QString& connection_string, int connection_timeout_s,
                          int command_timeout_s) {
    // An earlier link is released first; row sets handed out before keep their own reference to
    // it.
    close();
    errors_.clear();
    connection_string_ = connection_string;
    command_timeout_s_ = command_timeout_s;

    // The link stays local until the connection succeeds; when any step raises, its destructor
    // frees the handles allocated so far without disconnecting.
    auto link = std::make_shared<OdbcLink>();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env))) {
        throw RuntimeError(err::ConnectionFailed, "The ODBC driver manager cannot be used.");
    }
    // ODBC 3 behaviour must be declared before a connection handle can be allocated on this
    // environment.
    SQLSetEnvAttr(link->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link->env, &link->dbc))) {
        throw RuntimeError(err::ConnectionFailed, "The ODBC driver manager cannot be used.");
    }
    SQLSetConnectAttr(link->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_timeout_s)), 0);
    SQLWCHAR out[1024];
    SQLSMALLINT out_length = 0;
    const QString text = connection_string;  // keeps the UTF-16 buffer alive for the call
    const SQLRETURN rc = SQLDriverConnectW(link->dbc, nullptr, const_cast<SQLWCHAR*>(wide(text)),
                                           SQL_NTS, out, 1024, &out_length, SQL_DRIVER_NOPROMPT);
    // Diagnostics are kept on success too, so informational messages from the driver reach
    // errors().
    errors_ = read_diagnostics(SQL_HANDLE_DBC, link->dbc, connection_string_);
    if (!SQL_SUCCEEDED(rc)) {
        raise(err::ConnectionFailed, "The database connection cannot be opened: ", errors_);
    }
    // Marks the link for SQLDisconnect in its destructor.
    link->connected = true;
    link_ = std::move(link);
}

ResultSet OdbcConnection::execute(const QString& sql) {
    errors_.clear();
    if (!link_) {
        throw RuntimeError(err::ConnectionFailed, "The database connection is not open.");
    }
    // A statement handle per call, freed when the last owner of st goes: at return when no row set
    // is built, or when the row set ends.
    auto st = std::make_shared<OdbcStatement>();
    st->link = link_;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link_->dbc, &st->stmt))) {
        // Reset so that the destructor does not free a handle that was never allocated.
        st->stmt = SQL_NULL_HSTMT;
        errors_ = read_diagnostics(SQL_HANDLE_DBC, link_->dbc, connection_string_);
        raise(err::ConnectionFailed, "", errors_);
    }
    SQLSetStmtAttr(st->stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(command_timeout_s_)), 0);

    const QString text = sql;
    SQLRETURN rc = SQLExecDirectW(st->stmt, const_cast<SQLWCHAR*>(wide(text)), SQL_NTS);
    append(errors_, read_diagnostics(SQL_HANDLE_STMT, st->stmt, connection_string_));
    // SQL_NO_DATA here, as from a statement that touched no rows, is not an error; it still leads
    // into the search of further results below.
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) raise(err::Database, "", errors_);

    // Skip the results that carry no columns (counts of affected rows) up to the first row set.
    // The bound keeps a misbehaving driver from holding the station in this loop.
    for (int result = 0; result < 1000; ++result) {
        if (rc != SQL_NO_DATA) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(st->stmt, &columns);
            // The first result with columns becomes the row set; later results on the same
            // statement are never read.
            if (columns > 0) return ResultSet(std::make_shared<OdbcRows>(st, connection_string_));
        }
        rc = SQLMoreResults(st->stmt);
        if (rc == SQL_NO_DATA) break;
        append(errors_, read_diagnostics(SQL_HANDLE_STMT, st->stmt, connection_string_));
        if (!SQL_SUCCEEDED(rc)) raise(err::Database, "", errors_);
    }
    // No result carried columns, so a closed ResultSet is returned and the statement handle is
    // freed with st.
    return ResultSet();
}

void OdbcConnection::close() {
    // Only the connection's reference is dropped; the handles stay open while any row set still
    // holds the link.
    link_.reset();
}

void OdbcConnection::begin_transaction() {
    errors_.clear();
    if (!link_) throw RuntimeError(err::ConnectionFailed, "The database connection is not open.");
    // With autocommit off, later statements on this link join one open transaction until
    // rollback() ends it.
    const SQLRETURN rc = SQLSetConnectAttr(link_->dbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    errors_ = read_diagnostics(SQL_HANDLE_DBC, link_->dbc, connection_string_);
    if (!SQL_SUCCEEDED(rc)) raise(err::Database, "No transaction could be begun: ", errors_);
}

void OdbcConnection::rollback() {
    errors_.clear();
    if (!link_) throw RuntimeError(err::ConnectionFailed, "The database connection is not open.");
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, link_->dbc, SQL_ROLLBACK);
    errors_ = read_diagnostics(SQL_HANDLE_DBC, link_->dbc, connection_string_);
    // Autocommit is turned back on even when the rollback failed, and the rollback's diagnostics
    // stay in errors_ for the raised error.
    SQLSetConnectAttr(link_->dbc, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!SQL_SUCCEEDED(rc)) raise(err::Database, "The transaction could not be undone: ", errors_);
}

}  // namespace platform

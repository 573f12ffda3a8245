#pragma once
// The database check: every call the station makes, run against the configured data source on
// one connection inside a transaction that is rolled back at the end, so nothing it does stays
// in the database. For each call it tells whether the source answered with a row set, whether
// the columns the station reads are there with values the station can use, and how long it
// took. IT staff run it after setting up a data source (jxr-station --check-db).

#include <QList>
#include <QString>
#include <QStringList>

namespace db_check {

// What the station does with a column's value, and so what a usable value is.
enum class Use {
    Text,      // read as text
    Int16,     // a 16-bit whole number (halves rounded to even)
    Int32,     // a 32-bit whole number
    Number,    // compared as a number
    DateTime,  // compared as a date and time
    Any,       // kept as it comes
};

struct Column {
    QString name;
    Use use = Use::Text;
    bool nullable = false;  // the station copes with null here
};

struct Call {
    QString name;  // the database object and, where it matters, the action
    bool writes = false;
    QList<Column> columns;
};

struct CallResult {
    QString name;
    bool writes = false;
    bool answered = false;  // ran and gave a row set
    bool had_row = false;   // its types could be looked at
    int columns_expected = 0;
    QStringList missing;   // columns the station reads that are not there
    QStringList unusable;  // "COLUMN: why" for values the station cannot use
    QStringList errors;    // error entries and failures, passwords masked
    qint64 ms = 0;
    bool passed() const {
        return answered && missing.isEmpty() && unusable.isEmpty() && errors.isEmpty();
    }
};

struct Report {
    QString source;  // the data source, without its password
    bool connected = false;
    QString connect_error;
    qint64 connect_ms = 0;
    bool rolled_back = false;
    QString rollback_error;
    QList<CallResult> calls;
    bool passed() const;
};

// The calls the station makes, in the order the check runs them.
QList<Call> station_calls();

// Runs the check through the connection string (ODBC or the embedded database).
Report run(const QString& connection_string, int connection_timeout_s, int command_timeout_s);

// The table printed for IT staff, then the details of what failed.
QString format(const Report& report);

}  // namespace db_check

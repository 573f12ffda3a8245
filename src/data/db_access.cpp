#include "data/db_access.h"

#include "data/config.h"
#include "data/document_sql.h"
#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "platform/seams.h"

using platform::DbConnection;
using platform::DbErrorEntry;
using platform::RuntimeError;

namespace {

// One pair per operation: the most attempts and the running count of attempts. The count is 0
// whenever no call (or chain of retries) is running; a call that finds it 0 starts it at 1.
struct RetryCounter {
    int16_t max_count = kMaxAttempts;
    int16_t count = 0;
};
RetryCounter query_counter;
RetryCounter execute_counter;

// Sets the counter back to 0 on every way out of a call, an exception included, so that a
// connection failure in the middle of a chain cannot leave the next call fewer attempts.
struct CounterReset {
    RetryCounter& c;
    ~CounterReset() { c.count = 0; }
};

void begin(RetryCounter& c) {
    c.max_count = kMaxAttempts;
    if (c.count == 0) c.count = 1;
}

std::shared_ptr<DbConnection> open_connection() {
    if (g().Conn_String.isEmpty()) g().Conn_String = Station_Conn_String();
    auto connection = platform::make_connection(g().Conn_String);
    connection->open(g().Conn_String, kConnectionTimeoutSeconds, kCommandTimeoutSeconds);
    return connection;
}

// Counts the time-out entries of a failed call into the counter; true when there was one.
bool note_time_outs(const DbConnection& connection, RetryCounter& c) {
    bool timed_out = false;
    for (const DbErrorEntry& e : connection.errors()) {
        if (e.number == platform::kQueryTimeout) {
            timed_out = true;
            ++c.count;
        }
    }
    return timed_out;
}

}  // namespace

ResultSet DB_Query(const QString& sql, bool showErrors) {
    begin(query_counter);
    CounterReset reset{query_counter};
    std::shared_ptr<DbConnection> connection = open_connection();

    ResultSet result;
    try {
        result = connection->execute(sql);
    } catch (const RuntimeError&) {
        // A failed execution is never shown; only a time-out earns another attempt.
        if (note_time_outs(*connection, query_counter) &&
            query_counter.count <= query_counter.max_count) {
            platform::ignore_error([&] { connection->close(); });
            return DB_Query(sql, showErrors);
        }
        return ResultSet();
    }
    DB_CheckErrors(*connection, showErrors);
    return result;
}

bool DB_Execute(const QString& sql, bool showErrors) {
    begin(execute_counter);
    CounterReset reset{execute_counter};
    std::shared_ptr<DbConnection> connection = open_connection();

    try {
        connection->execute(sql);
        if (DB_CheckErrors(*connection, showErrors) == 0) return true;
        // Error entries on a command that ran: shown above, and scanned for time-outs below as
        // if it had failed.
    } catch (const RuntimeError&) {
    }
    if (note_time_outs(*connection, execute_counter) &&
        execute_counter.count <= execute_counter.max_count) {
        platform::ignore_error([&] { connection->close(); });
        return DB_Execute(sql, showErrors);
    }
    return false;
}

int16_t DB_CheckErrors(DbConnection& connection, bool showErrors) {
    const std::vector<DbErrorEntry>& entries = connection.errors();
    if (entries.empty()) return 0;
    QString message;
    int16_t count = 0;
    for (const DbErrorEntry& e : entries) {
        if (e.number == 0) continue;
        message += "Error[" + QString::number(e.number) + "]\r\n\r\n" + e.description + "\r\n\r\n";
        ++count;
    }
    // Diagnostic texts of some drivers repeat the connection attributes; the password and the
    // connection string never reach the screen.
    message = platform::mask_connection_secrets(message, g().Conn_String);
    if (!message.isEmpty() && showErrors) Show_Alert(message);
    return count;
}

QString document_statement(const QString& test_group) {
    return "select * from sop.dbo.documents (nolock) where charindex('" +
           sql_text(platform::trim_blanks(test_group)) + ";', Test_Group) > 0";
}

void Show_Document(const QString& test_group) {
    // A lookup that fails (no database, no register, a broken row) shows nothing: the document
    // link is a convenience and must not interrupt the technician.
    platform::ignore_error([&] {
        ResultSet rs = DB_Query(document_statement(test_group), true);
        if (!rs.eof() && !rs.field("DOC_TYPE").is_null()) {
            const QString address =
                "\"http://" + station_config().document_host + "/DocsOnLine/" +
                "/ISO9001-2000/LWI/" + platform::trim_blanks(rs.field("DOC_ID").text_or_empty()) +
                "." + platform::trim_blanks(rs.field("DOC_TYPE").to_text()) + "\"";
            platform::open_browser(address);
        }
        rs.close();
    });
}

int16_t db_query_retry_count() {
    return query_counter.count;
}
int16_t db_execute_retry_count() {
    return execute_counter.count;
}

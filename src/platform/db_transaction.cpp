/*
 * Dispatches begin_transaction and rollback to whichever of the two engine classes the connection
 * is, by dynamic_cast; any other DbConnection, such as a test double, raises err::Database.
 */
#include "platform/db_transaction.h"

#include "platform/embedded_connection.h"
#include "platform/errors.h"
#include "platform/odbc_connection.h"

namespace platform {

namespace {
// Never returns; it lets both dispatchers end without a return value.
[[noreturn]] void no_transactions() {
    throw RuntimeError(err::Database, QStringLiteral("This database client has no transactions."));
}
}  // namespace

void begin_transaction(DbConnection& connection) {
    if (auto* odbc = dynamic_cast<OdbcConnection*>(&connection)) return odbc->begin_transaction();
    if (auto* embedded = dynamic_cast<EmbeddedConnection*>(&connection)) {
        return embedded->begin_transaction();
    }
    no_transactions();
}

void rollback(DbConnection& connection) {
    if (auto* odbc = dynamic_cast<OdbcConnection*>(&connection)) return odbc->rollback();
    if (auto* embedded = dynamic_cast<EmbeddedConnection*>(&connection))
        return embedded->rollback();
    no_transactions();
}

}  // namespace platform

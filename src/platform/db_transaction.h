#pragma once
// A transaction that only rollback() ends, on a connection of the ODBC or the embedded engine:
// the statements run after begin_transaction() see each other's writes, and rollback() undoes
// them all; nothing is ever committed through these two. Row sets should be released before
// rollback(). Both raise RuntimeError when the engine cannot (a connection of another kind, a
// driver without transactions, a write lock held elsewhere).

#include "platform/db.h"

namespace platform {

void begin_transaction(DbConnection& connection);
void rollback(DbConnection& connection);

}  // namespace platform

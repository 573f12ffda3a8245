#pragma once
// A transaction around the following statements of one Database object that only rollback()
// ends: their writes are seen by the later statements of that object and then undone. It holds
// the write lock of the file from begin to rollback. Used to try every call of the station
// without leaving anything behind.

#include "labdb/database.h"

namespace labdb {

// Throws std::runtime_error when no transaction can begin (the file's write lock is busy).
void begin_transaction(Database& db);
void rollback(Database& db);

}  // namespace labdb

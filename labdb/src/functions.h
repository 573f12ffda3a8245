#pragma once
// Functions and the collation that every engine connection carries, so that translated
// statements behave like the laboratory server: `labdb_ci` compares texts ignoring letter case
// and trailing blanks; charindex() and isnumeric() follow the server's built-ins.

#include <sqlite3.h>

namespace labdb {

void register_functions(sqlite3* db);

}  // namespace labdb

#pragma once
// Engine internals shared by the database, the fault rules, the administration functions and
// the demo data.

#include <string>

#include "sqlite_util.h"

namespace labdb::engine {

// Opens an existing laboratory database file and brings an older schema up to date. Throws
// std::runtime_error with a message for the technician or the lab's IT staff when the file is
// missing, is not a laboratory database, or was written by a newer program.
sql::Connection open_existing(const std::string& path);

void load_demo(sql::Connection& c);

}  // namespace labdb::engine

#pragma once
// Statement trace: one line per statement received, appended by every process that uses the
// database, so it shows what the stations sent and how each call ended.
//
// Line layout (fields separated by tabs):
//   local time "yyyy-mm-dd hh:mm:ss.fff", "pid=<process id>", "ok" or "failed", the entry
//   numbers ("-" for none, else comma-separated), the run time "<n>ms", the statement text with
//   backslash, tab, CR and LF written as \\, \t, \r, \n.
// Password values never reach the file (see mask_secrets).

#include <string>

#include "labdb/database.h"

namespace labdb::trace {

// The statement with every value that reaches a password parameter replaced by **** ('****'
// for a quoted one). Which value that is comes from the statement as the engine reads it: the
// argument that binds, by name or by place, to a procedure parameter marked secret. An argument
// that binds to no parameter is masked too; comments and other text are left alone, whatever
// they contain. A statement that does not parse is read as far as its tokens go (see trace.cpp).

std::string mask_secrets(const std::string& sql);

std::string format_line(const std::string& sql, const Outcome& outcome, long long elapsed_ms);
// Appends one line (ending in a line feed) in a single write; errors are ignored, a trace must
// never break a call.
void append(const std::string& path, const std::string& line);

}  // namespace labdb::trace

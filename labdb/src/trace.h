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

// Replaces the value of every @UserPassword argument by ****, and every positional value of a
// validate_password call; an unterminated quoted value is masked to the end of the text.
std::string mask_secrets(const std::string& sql);

std::string format_line(const std::string& sql, const Outcome& outcome, long long elapsed_ms);
// Appends one line (ending in a line feed) in a single write; errors are ignored, a trace must
// never break a call.
void append(const std::string& path, const std::string& line);

}  // namespace labdb::trace

#pragma once
// The application log: one text file in the station folder ("station.log") that the laboratory's
// IT staff read when something went wrong. One line per event:
//
//   2026-12-13 08:00:00.123 [DB] lab.dbo.validate_password: time-out after 30 s
//
// Categories in use: START, STOP, DB, SERIAL, ALERT, RACK, RESULT, CONFIG. The file is rotated by
// size (station.log -> station.log.1 -> ... -> station.log.<keep>). Nothing secret may be written:
// callers pass texts without passwords; connection strings are masked here as a last guard.
//
// Before open() (tools, most unit tests) lines go nowhere, or to the sink a test installs.

#include <QString>
#include <functional>

namespace platform::app_log {

constexpr qint64 default_max_bytes = 1024 * 1024;
constexpr int default_keep = 5;

// Starts writing to <folder>/station.log (the folder must exist). A second call moves the log.
void open(const QString& folder, qint64 max_bytes = default_max_bytes, int keep = default_keep);
// Stops writing to a file (sinks stay).
void close();
// The file being written, or empty.
QString path();

// Appends one line; line breaks in text become " | " so one event stays one line.
void write(const QString& category, const QString& text);

// Tests: every line written (with its time) also goes to this function; empty: none.
void set_sink(std::function<void(const QString& line)> sink);

}  // namespace platform::app_log

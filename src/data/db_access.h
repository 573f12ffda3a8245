#pragma once
// The station's database calls. Each call opens its own connection from g().Conn_String; a
// query that times out is run again, five attempts in all; error entries that the database
// attaches to a call are shown to the technician in one alert.

#include <QString>
#include <cstdint>

#include "platform/db.h"

using platform::ResultSet;

constexpr int kCommandTimeoutSeconds = 20;
constexpr int kConnectionTimeoutSeconds = 300;
constexpr int16_t kMaxAttempts = 5;

// Runs SQL text; the result set is open when it ran, not open (every read fails) when it did not.
// A connection that cannot be opened raises platform::RuntimeError to the caller.
ResultSet DB_Query(const QString& sql, bool showErrors);
// Runs a command whose rows are not read; true when it ran without error entries.
bool DB_Execute(const QString& sql, bool showErrors);
// Counts the connection's error entries with a non-zero number and shows them in one alert.
int16_t DB_CheckErrors(platform::DbConnection& connection, bool showErrors);
// Opens the work instruction of a test group in the browser.
void Show_Document(const QString& test_group);

// The retry counters, 0 whenever no call is running (exposed for tests).
int16_t db_query_retry_count();
int16_t db_execute_retry_count();

#pragma once
// What the result records share when they talk to the result procedures: the one-row reply of a
// save, and the message for a database that cannot be reached.

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/errors.h"

// The row a save procedure answers with.
struct SaveReply {
    QString status;  // trimmed
    QString lab_id;
    QString lab_code;
    int16_t run_no = 0;
};

// Runs the save and reads its whole first row before anything else happens, so that a reply
// that cannot be read (a null where text is needed, a run number beyond 16 bits, a missing
// column) leaves the caller's record as it was. No row, a failed call or an unreadable row give
// nothing; a database that cannot be reached is also told to the technician with `what`.
std::optional<SaveReply> run_save(const QString& sql, const QString& what);

// Runs a call whose reply is one row with a status column; true when that status, trimmed, is
// exactly `wanted`. No row, a failed call or an unreadable status give false.
bool reply_status_is(const QString& sql, const char* column, const QString& wanted,
                     const QString& what);

// DB_Query raises a connection that cannot be opened without a message of its own; whoever asked
// for the save must learn that nothing reached the database.
void tell_unreachable(const platform::RuntimeError& e, const QString& what);

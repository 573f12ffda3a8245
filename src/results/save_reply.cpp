/*
 * Runs save and status calls and turns the first reply row into plain values, so callers never
 * hold an open result set. Every column is read inside the try block, so a platform::RuntimeError
 * from reading a value fails the same way as a failed call. Only a connection failure is shown to
 * the technician.
 */
#include "results/save_reply.h"

#include "data/db_access.h"
#include "data/messages.h"

using platform::RuntimeError;
using platform::trim_blanks;

std::optional<SaveReply> run_save(const QString& sql, const QString& what) {
    try {
        ResultSet rs = DB_Query(sql, true);
        if (rs.eof()) return std::nullopt;
        SaveReply r;
        r.status = trim_blanks(rs.field("STATUS").to_text());
        r.lab_id = rs.field("LAB_ID").to_text();
        r.lab_code = rs.field("LAB_CODE").to_text();
        r.run_no = rs.field("RUN_NO").to_int16();
        rs.close();
        return r;
    } catch (const RuntimeError& e) {
        tell_unreachable(e, what);
        return std::nullopt;
    }
}

bool reply_status_is(const QString& sql, const char* column, const QString& wanted,
                     const QString& what) {
    try {
        ResultSet rs = DB_Query(sql, true);
        if (rs.eof()) return false;
        const bool match = trim_blanks(rs.field(column).to_text()) == wanted;
        rs.close();
        return match;
    } catch (const RuntimeError& e) {
        tell_unreachable(e, what);
        return false;
    }
}

void tell_unreachable(const RuntimeError& e, const QString& what) {
    // Any other error is not shown; the caller sees only an empty or false result.
    if (e.number() == platform::err::ConnectionFailed) {
        Show_Alert(what + "\r\n\r\nThe laboratory database cannot be reached.");
    }
}

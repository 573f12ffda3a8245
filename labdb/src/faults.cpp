/*
 * Keeps fault rules in the labdb_faults table of a laboratory database file. add_fault inserts one
 * rule, clear_faults deletes them all, and list_faults reads back those whose remaining count is
 * not zero, in id order. Each call opens the file through open_existing, so a missing or foreign
 * file throws before any SQL runs. The kind is stored as a lower-case word, written by to_string
 * and read back by parse_fault_kind.
 */
#include "labdb/faults.h"

#include <stdexcept>

#include "engine.h"
#include "text_util.h"

namespace labdb {

const char* to_string(FaultKind kind) {
    switch (kind) {
        case FaultKind::timeout:
            return "timeout";
        case FaultKind::error:
            return "error";
        case FaultKind::attach:
            return "attach";
        case FaultKind::broken:
            return "broken";
        case FaultKind::delay:
            return "delay";
    }
    // Reached only for a value outside the five enumerators, which is then written as "error".
    return "error";
}

FaultKind parse_fault_kind(const std::string& word) {
    // Input is trimmed and lower-cased, so " Timeout " parses. The error message quotes the word
    // as given.
    std::string w = text::lower(text::trim(word));
    for (FaultKind k : {FaultKind::timeout, FaultKind::error, FaultKind::attach, FaultKind::broken,
                        FaultKind::delay})
        if (w == to_string(k)) return k;
    throw std::invalid_argument("unknown fault kind '" + word +
                                "' (timeout, error, attach, broken or delay)");
}

void add_fault(const std::string& db_path, const FaultRule& rule) {
    sql::Connection c = engine::open_existing(db_path);
    c.prepare(
         "INSERT INTO labdb_faults (pattern, kind, number, message, delay_ms, remaining) "
         "VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(rule.pattern, std::string(to_string(rule.kind)),
                  static_cast<int64_t>(rule.number), rule.message,
                  static_cast<int64_t>(rule.delay_ms), static_cast<int64_t>(rule.remaining))
        .run();
}

void clear_faults(const std::string& db_path) {
    sql::Connection c = engine::open_existing(db_path);
    c.exec("DELETE FROM labdb_faults");
}

std::vector<FaultRule> list_faults(const std::string& db_path) {
    sql::Connection c = engine::open_existing(db_path);
    // Rules whose count has reached 0 stay in the table but are not listed.
    auto s = c.prepare(
        "SELECT pattern, kind, number, message, delay_ms, remaining FROM labdb_faults "
        "WHERE remaining <> 0 ORDER BY id");
    std::vector<FaultRule> out;
    while (s.step()) {
        FaultRule r;
        r.pattern = s.column_text(0);
        // A stored kind outside the five words throws invalid_argument and ends the whole listing.
        r.kind = parse_fault_kind(s.column_text(1));
        r.number = static_cast<int32_t>(s.column_int(2));
        r.message = s.column_text(3);
        r.delay_ms = static_cast<int>(s.column_int(4));
        r.remaining = static_cast<int>(s.column_int(5));
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace labdb

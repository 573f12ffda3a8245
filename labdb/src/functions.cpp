/*
 * Adds SQL functions and a collation to an SQLite connection so that statements written for the
 * server run unchanged. The functions charindex, isnumeric and labdb_len follow the server's rules
 * for case, trailing blanks and numeric text. The collation labdb_ci compares text without regard
 * to case and ignores trailing spaces. register_functions has to run on each connection before any
 * statement that uses these names is prepared.
 */
#include "functions.h"

#include <string_view>

#include "text_util.h"

namespace labdb {

namespace text {

// Accepts an optional sign, then digits with at most one point, then an optional exponent, with
// blanks trimmed first. "-1.5e3" and ".5" pass. "." has no digit and fails, "1e" has no exponent
// digit and fails, and in "1.2.3" the second point stops the scan short of the end. Empty text is
// false.
bool looks_numeric(std::string_view s) {
    s = trim_view(s);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    // Reached only with digits seen, so an exponent never stands alone.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        bool exp_digits = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            exp_digits = true;
            ++i;
        }
        if (!exp_digits) return false;
    }
    return i == s.size();
}

}  // namespace text

namespace {

// Trailing spaces are dropped before comparing, so "abc " equals "ABC". When one text is a prefix
// of the other, the shorter sorts first.
int compare_ci(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const char*>(p1);
    const auto* b = static_cast<const char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ') --n1;
    while (n2 > 0 && b[n2 - 1] == ' ') --n2;
    int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(text::lower_char(a[i]));
        auto cb = static_cast<unsigned char>(text::lower_char(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// The length comes from sqlite3_value_bytes after the text conversion, so it matches the converted
// text. A null pointer gives an empty view.
std::string_view arg_text(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    int n = sqlite3_value_bytes(v);
    return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

// charindex(needle, haystack [, start]): 1-based position of the first match at or after
// `start`, 0 when none; null when an argument is null. Case-insensitive like the server's
// default collation.
void charindex_fn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    std::string needle = text::lower(arg_text(argv[0]));
    std::string hay = text::lower(arg_text(argv[1]));
    int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    // A start below 1 counts as 1. A start past the end plus one returns 0. Example:
    // charindex('b', 'abcb', 3) searches from index 2, finds index 3 and returns 4.
    if (start < 1) start = 1;
    // An empty needle returns 0 rather than matching at the start.
    if (needle.empty() || static_cast<size_t>(start - 1) > hay.size()) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    size_t pos = hay.find(needle, static_cast<size_t>(start - 1));
    sqlite3_result_int64(ctx, pos == std::string::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

// Integer and real values are numeric, and NULL is not. Text and blobs go through looks_numeric,
// so ' 12 ' gives 1 and '12a' gives 0.
void isnumeric_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            sqlite3_result_int(ctx, 1);
            return;
        case SQLITE_NULL:
            sqlite3_result_int(ctx, 0);
            return;
        default:
            sqlite3_result_int(ctx, text::looks_numeric(arg_text(argv[0])) ? 1 : 0);
    }
}

// len(): length without trailing blanks, as the server counts it.
void len_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Example: 'héllo  ' loses its two trailing blanks and counts 5 characters, although 'é' takes
    // two bytes.
    std::string s = text::rtrim(arg_text(argv[0]));
    // Count characters, not bytes: skip UTF-8 continuation bytes.
    int64_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    sqlite3_result_int64(ctx, n);
}

}  // namespace

// charindex is registered twice, once for 2 and once for 3 arguments, because each registration
// fixes the argument count. Deterministic functions may also be used in indexes and constraints.
void register_functions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation(db, "labdb_ci", SQLITE_UTF8, nullptr, &compare_ci);
    sqlite3_create_function(db, "charindex", 2, flags, nullptr, &charindex_fn, nullptr, nullptr);
    sqlite3_create_function(db, "charindex", 3, flags, nullptr, &charindex_fn, nullptr, nullptr);
    sqlite3_create_function(db, "isnumeric", 1, flags, nullptr, &isnumeric_fn, nullptr, nullptr);
    sqlite3_create_function(db, "labdb_len", 1, flags, nullptr, &len_fn, nullptr, nullptr);
}

}  // namespace labdb

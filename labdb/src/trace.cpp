#include "trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "text_util.h"

namespace labdb::trace {

namespace {

// End of a quoted value starting at `open` (the quote); npos when unterminated.
size_t quoted_end(const std::string& s, size_t open) {
    char q = s[open];
    for (size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                ++i;
                continue;
            }
            return i;
        }
    }
    return std::string::npos;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Masks the value that starts at `i` (after "=" and blanks); returns the index after it.
size_t mask_value_at(std::string& s, size_t i) {
    if (i >= s.size()) return i;
    size_t start = i;
    if ((s[i] == 'N' || s[i] == 'n') && i + 1 < s.size() && s[i + 1] == '\'') start = ++i;
    if (s[start] == '\'' || s[start] == '"') {
        size_t end = quoted_end(s, start);
        if (end == std::string::npos) {
            s.replace(start + 1, std::string::npos, "****");
            return s.size();
        }
        s.replace(start + 1, end - start - 1, "****");
        return start + 6;
    }
    size_t end = start;
    while (end < s.size() && s[end] != ',' && s[end] != ';' && !is_blank(s[end])) ++end;
    s.replace(start, end - start, "****");
    return start + 4;
}

}  // namespace

std::string mask_secrets(const std::string& sql) {
    std::string s = sql;
    const std::string key = "@userpassword";
    // Named arguments, wherever they stand.
    for (size_t i = 0; i + key.size() <= s.size(); ++i) {
        if (!text::iequals(std::string_view(s).substr(i, key.size()), key)) continue;
        size_t j = i + key.size();
        while (j < s.size() && is_blank(s[j])) ++j;
        if (j >= s.size() || s[j] != '=') continue;
        ++j;
        while (j < s.size() && is_blank(s[j])) ++j;
        i = mask_value_at(s, j);
        if (i > 0) --i;
    }
    // Positional arguments of the login check: every value not given as "@name = value".
    const std::string proc = "validate_password";
    size_t at = std::string::npos;
    for (size_t i = 0; i + proc.size() <= s.size(); ++i)
        if (text::iequals(std::string_view(s).substr(i, proc.size()), proc)) {
            at = i + proc.size();
            break;
        }
    if (at == std::string::npos) return s;
    char last = ',';  // what stood before the current value: ',' or the procedure name
    for (size_t i = at; i < s.size();) {
        char c = s[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '\'' || c == '"' ||
            ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'')) {
            size_t open = (c == '\'' || c == '"') ? i : i + 1;
            if (last != '=') {
                i = mask_value_at(s, i);
            } else {
                size_t end = quoted_end(s, open);
                if (end == std::string::npos) break;
                i = end + 1;
            }
            last = 'v';
            continue;
        }
        if (c == ',' || c == '=') {
            last = c;
            ++i;
            continue;
        }
        if (c == '@') {
            while (i < s.size() && !is_blank(s[i]) && s[i] != '=' && s[i] != ',') ++i;
            last = '@';
            continue;
        }
        // A bare value (number or word) in a positional place.
        if (last == ',') {
            i = mask_value_at(s, i);
            last = 'v';
            continue;
        }
        last = 'v';
        ++i;
    }
    return s;
}

std::string format_line(const std::string& sql, const Outcome& outcome, long long elapsed_ms) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
    long long pid = _getpid();
#else
    localtime_r(&t, &tm);
    long long pid = static_cast<long long>(getpid());
#endif
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    std::string numbers;
    for (const auto& e : outcome.errors) {
        if (!numbers.empty()) numbers += ",";
        numbers += std::to_string(e.number);
    }
    if (numbers.empty()) numbers = "-";
    std::string line = std::string(stamp) + "\tpid=" + std::to_string(pid) + "\t" +
                       (outcome.ok ? "ok" : "failed") + "\t" + numbers + "\t" +
                       std::to_string(elapsed_ms) + "ms\t";
    for (char c : mask_secrets(sql)) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
                line += c;
        }
    }
    line += '\n';
    return line;
}

void append(const std::string& path, const std::string& line) {
#ifdef _WIN32
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
#else
    // O_APPEND makes each write land at the end of the file even with several writers.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
#endif
}

}  // namespace labdb::trace

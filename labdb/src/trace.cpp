#include "trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "ast.h"
#include "lexer.h"
#include "procedures.h"
#include "text_util.h"

namespace labdb::trace {

namespace {

// A value written in the statement that must not reach the trace: bytes [begin, end), and
// whether it is a quoted string there.
struct Secret {
    size_t begin = 0, end = 0;
    bool quoted = false;
};

// Whether the argument given by name (or, without a name, as positional argument number
// `positional`, from 0) must be masked: it binds to a secret parameter of the procedure, or to
// nothing at all (an unknown procedure, a misspelt name, one argument too many), in which case
// what it carries cannot be told.
bool masked_argument(const procs::Procedure* proc, const std::optional<std::string>& name,
                     size_t positional) {
    if (!proc) return true;
    const size_t index = name ? procs::param_index(*proc, *name) : positional;
    return index >= proc->params.size() || proc->params[index].secret;
}

// The procedure the engine would call for <db>.<schema>.<name>; nullptr when there is none.
const procs::Procedure* find_procedure(const std::string& db, const std::string& schema,
                                       const std::string& name) {
    if (!text::iequals(schema, "dbo")) return nullptr;
    const auto& reg = procs::registry();
    auto it = reg.find(text::lower(db + "_" + name));
    return it == reg.end() ? nullptr : &it->second;
}

// The secrets of a statement that parses: only a procedure call carries any.
std::vector<Secret> secrets_of_parsed(const front::Statement& st) {
    std::vector<Secret> out;
    const auto* e = std::get_if<front::ExecStmt>(&st);
    if (!e) return out;
    const procs::Procedure* proc =
        find_procedure(e->procedure.db, e->procedure.schema, e->procedure.name);
    size_t positional = 0;
    for (const auto& a : e->args) {
        const size_t place = a.name ? 0 : positional++;
        if (masked_argument(proc, a.name, place))
            out.push_back({a.value_begin, a.value_end, a.quoted});
    }
    return out;
}

bool is_word(const front::Token& t, const char* w) {
    return t.kind == front::Tok::Ident && text::iequals(t.text, w);
}
bool is_op(const front::Token& t, const char* op) {
    return t.kind == front::Tok::Op && t.text == op;
}
bool is_name(const front::Token& t) {
    return t.kind == front::Tok::Ident || t.kind == front::Tok::QuotedIdent;
}

// The secrets of a statement that does not parse (it never runs, but its text is traced). When
// its tokens still read as a procedure call - [exec] name.name.name, then arguments separated by
// commas, each "@name [=] value" or "value" - the same binding rule applies to each argument;
// text that cannot even be tokenized belongs to the argument it stands in. Anything else has
// every quoted string masked, since there is no telling what it would have bound.
std::vector<Secret> secrets_of_unparsed(const std::string& sql) {
    using front::Tok;
    const front::PartialTokens lexed = front::tokenize_partial(sql);
    const std::vector<front::Token>& t = lexed.tokens;  // ends with an End token
    std::vector<Secret> out;
    auto mask_tail = [&] {
        if (lexed.failed_at) out.push_back({*lexed.failed_at, sql.size(), false});
    };

    size_t i = 0;
    const bool exec_word = is_word(t[0], "exec") || is_word(t[0], "execute");
    if (exec_word) ++i;
    std::vector<std::string> parts;
    const bool call_shape = is_name(t[i]) && (exec_word || is_op(t[i + 1], "."));
    if (!call_shape) {
        for (const auto& tok : t)
            if (tok.kind == Tok::String) out.push_back({tok.pos, tok.end, true});
        mask_tail();
        return out;
    }
    while (is_name(t[i])) {
        parts.push_back(t[i].text);
        ++i;
        if (!is_op(t[i], ".")) break;
        ++i;
    }
    const procs::Procedure* proc =
        parts.size() == 3 ? find_procedure(parts[0], parts[1], parts[2]) : nullptr;

    size_t positional = 0;
    while (true) {
        // One argument: tokens [first, last) up to a comma or the end.
        const size_t first = i;
        while (t[i].kind != Tok::End && !is_op(t[i], ",")) ++i;
        const size_t last = i;
        const bool at_end = t[i].kind == Tok::End;
        std::optional<std::string> name;
        size_t value = first;
        if (value < last && t[value].kind == Tok::Variable) {
            name = t[value].text.substr(1);
            ++value;
            if (value < last && is_op(t[value], "=")) ++value;
        }
        const size_t place = name ? 0 : positional++;
        if ((value < last || (at_end && lexed.failed_at)) && masked_argument(proc, name, place)) {
            Secret s;
            s.begin = value < last ? t[value].pos : *lexed.failed_at;
            s.end = at_end && lexed.failed_at ? sql.size() : t[last - 1].end;
            s.quoted = last - value == 1 && t[value].kind == Tok::String && s.end == t[value].end;
            out.push_back(s);
        }
        if (at_end) break;
        ++i;  // the comma
    }
    return out;
}

}  // namespace

std::string mask_secrets(const std::string& sql) {
    std::vector<Secret> secrets;
    try {
        secrets = secrets_of_parsed(front::parse(sql));
    } catch (const std::exception&) {
        secrets = secrets_of_unparsed(sql);
    }
    // Replaced from the end, so that the offsets of the earlier ones still hold.
    std::sort(secrets.begin(), secrets.end(),
              [](const Secret& a, const Secret& b) { return a.begin > b.begin; });
    std::string s = sql;
    size_t limit = s.size();
    for (const Secret& m : secrets) {
        if (m.begin >= m.end || m.end > limit) continue;
        s.replace(m.begin, m.end - m.begin, m.quoted ? "'****'" : "****");
        limit = m.begin;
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

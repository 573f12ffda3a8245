/*
 * Turns statement text into a flat token vector that always ends with an End token, and builds the
 * server-worded syntax errors the parser also throws. `lex` does the single left-to-right scan: it
 * skips blanks and comments and reads strings, bracketed names, variables, numbers, identifiers
 * and operators, appending each token with its byte span. `tokenize` is the strict entry: any NUL
 * byte or unreadable text raises SyntaxError. `tokenize_partial` runs the same scan but keeps the
 * tokens read before a failure and records where that failure began.
 */
#include "lexer.h"

#include "labdb/database.h"

namespace labdb::front {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
// Bytes of 0x80 and above count as letters, so a UTF-8 multibyte name lexes as one identifier; '#'
// may also start a name.
bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}
// Digits, '$' and '@' may follow the first character but cannot start a name.
bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '@';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives at most 40 bytes of the statement from `from`, for the unclosed-quote messages.
std::string excerpt(const std::string& s, size_t from) {
    std::string e = s.substr(from, 40);
    return e;
}

// Reads a delimited text that starts after sql[open] and ends at the next lone `close`; a doubled
// `close` stands for one. Returns the index after the closing character, or npos when the text is
// never closed.
size_t read_delimited(const std::string& sql, size_t open, char close, std::string* value) {
    // Example: for sql = "'it''s'" and open = 0, value becomes "it's" and the return is 7, just
    // past the last quote.
    const size_t n = sql.size();
    size_t j = open + 1;
    while (j < n) {
        if (sql[j] == close) {
            if (j + 1 < n && sql[j + 1] == close) {
                value->push_back(close);
                j += 2;
                continue;
            }
            return j + 1;
        }
        value->push_back(sql[j]);
        ++j;
    }
    return std::string::npos;
}

}  // namespace

// Both the End case and the 40-byte cut keep the message short; for a string token the text is its
// unescaped contents, without quotes.
SyntaxError syntax_error_near(const Token& t) {
    std::string near;
    switch (t.kind) {
        case Tok::End:
            return SyntaxError(kSyntaxErrorNumber,
                               "Incorrect syntax near the end of the statement.");
        case Tok::String:
            near = t.text;
            break;
        default:
            near = t.text;
    }
    if (near.size() > 40) near = near.substr(0, 40);
    return SyntaxError(kSyntaxErrorNumber, "Incorrect syntax near '" + near + "'.");
}

namespace {

// Appends the tokens of `sql` to `out`; `at` follows the start of the text being read, so that
// when an error is thrown it tells where the unreadable text begins.
void lex(const std::string& sql, std::vector<Token>& out, size_t& at) {
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        // `at` moves only at the start of a comment or token, never on blanks, so after a throw it
        // holds where the failing piece began.
        at = i;
        // A line comment runs to the newline and leaves it for the blank skip; one that ends the
        // text needs no newline.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t depth = 0;
            while (i < n) {
                if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
                    --depth;
                    i += 2;
                    if (depth == 0) break;
                } else {
                    ++i;
                }
            }
            if (depth != 0) throw SyntaxError(kSyntaxErrorNumber, "Missing end comment mark '*/'.");
            continue;
        }
        Token t;
        // pos is taken before the N prefix is skipped, so an N'..' token starts at the N; only an
        // N directly followed by a quote is a prefix, so "Name" stays an identifier.
        t.pos = i;
        // N'...' is a Unicode string; the prefix changes nothing here.
        if ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'') {
            ++i;
            c = '\'';
        }
        // Double-quoted text takes the same path as single-quoted text and yields a String token.
        if (c == '\'' || c == '"') {
            std::string value;
            const size_t end = read_delimited(sql, i, c, &value);
            if (end == std::string::npos)
                throw SyntaxError(kSyntaxErrorNumber,
                                  "Unclosed quotation mark after the character string '" +
                                      excerpt(sql, i + 1) + "'.");
            t.kind = Tok::String;
            t.text = std::move(value);
            t.end = end;
            out.push_back(std::move(t));
            i = end;
            continue;
        }
        if (c == '[') {
            std::string value;
            const size_t end = read_delimited(sql, i, ']', &value);
            // An empty [] is rejected with the same unclosed-quote message as a bracket that never
            // closes.
            if (end == std::string::npos || value.empty())
                throw SyntaxError(kSyntaxErrorNumber,
                                  "Unclosed quotation mark after the character string '" +
                                      excerpt(sql, i + 1) + "'.");
            t.kind = Tok::QuotedIdent;
            t.text = std::move(value);
            t.end = end;
            out.push_back(std::move(t));
            i = end;
            continue;
        }
        if (c == '@') {
            // A second '@' is allowed, as in @@name; the token text keeps every '@', and "@" with
            // no name after it is an error.
            size_t j = i + 1;
            if (j < n && sql[j] == '@') ++j;
            size_t name_start = j;
            while (j < n && is_ident_char(sql[j])) ++j;
            if (j == name_start)
                throw SyntaxError(kSyntaxErrorNumber, "Incorrect syntax near '@'.");
            t.kind = Tok::Variable;
            t.text = sql.substr(i, j - i);
            t.end = j;
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(sql[i + 1]))) {
            size_t j = i;
            while (j < n && is_digit(sql[j])) ++j;
            if (j < n && sql[j] == '.') {
                ++j;
                while (j < n && is_digit(sql[j])) ++j;
            }
            // The exponent is taken only when a digit follows the e and optional sign; otherwise j
            // stays before the e and the check below rejects it, so "1e" fails as near '1e'.
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-')) ++k;
                if (k < n && is_digit(sql[k])) {
                    while (k < n && is_digit(sql[k])) ++k;
                    j = k;
                }
            }
            // The error text includes the first offending character: for "12abc", j points at 'a'
            // and the text is "12a". A following '#' is allowed and starts a separate name.
            if (j < n && is_ident_start(sql[j]) && sql[j] != '#') {
                // "12abc" is not a number followed by a name.
                t.text = sql.substr(i, j - i + 1);
                throw syntax_error_near(t);
            }
            t.kind = Tok::Number;
            t.text = sql.substr(i, j - i);
            t.end = j;
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        if (is_ident_start(c)) {
            size_t j = i;
            while (j < n && is_ident_char(sql[j])) ++j;
            t.kind = Tok::Ident;
            t.text = sql.substr(i, j - i);
            t.end = j;
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        // Two-character operators are tried first so that "<=" is not split into "<" and "=". A
        // lone '!' is in neither list and falls through to the error below.
        static const char* const two_char[] = {"<>", "!=", "<=", ">=", "!<", "!>"};
        if (i + 1 < n) {
            bool matched = false;
            for (const char* op : two_char) {
                if (sql[i] == op[0] && sql[i + 1] == op[1]) {
                    out.push_back(Token{Tok::Op, std::string(op, 2), i, i + 2});
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        static const std::string one_char = "=<>+-*/%(),.;";
        if (one_char.find(c) != std::string::npos) {
            t.kind = Tok::Op;
            t.text = std::string(1, c);
            t.end = i + 1;
            out.push_back(std::move(t));
            ++i;
            continue;
        }
        // Any other character, such as '!' alone or '{', is reported as a syntax error near
        // itself.
        t.kind = Tok::Op;
        t.text = std::string(1, c);
        throw syntax_error_near(t);
    }
}

// The End token has zero width at `at`, so pos and end are equal.
Token end_token(size_t at) {
    Token end;
    end.kind = Tok::End;
    end.pos = at;
    end.end = at;
    return end;
}

}  // namespace

std::vector<Token> tokenize(const std::string& sql) {
    // A NUL anywhere rejects the whole statement before any lexing, so no tokens are returned.
    if (sql.find('\0') != std::string::npos)
        throw SyntaxError(kSyntaxErrorNumber, "Incorrect syntax near '\\0'.");
    std::vector<Token> out;
    size_t at = 0;
    lex(sql, out, at);
    // The End token sits at the text's length, which lets the parser report "near the end of the
    // statement".
    out.push_back(end_token(sql.size()));
    return out;
}

PartialTokens tokenize_partial(const std::string& sql) {
    PartialTokens p;
    // failed_at starts at the first NUL and only the text before it is lexed; a lexing failure
    // earlier in that text replaces it with the offset where the failing piece began.
    const size_t nul = sql.find('\0');
    if (nul != std::string::npos) p.failed_at = nul;
    size_t at = 0;
    try {
        lex(nul == std::string::npos ? sql : sql.substr(0, nul), p.tokens, at);
    } catch (const SyntaxError&) {
        // Tokens read before the failure stay in p.tokens, because lex appends to it in place; the
        // piece that failed was never pushed.
        p.failed_at = at;
    }
    // With no failure and no NUL, the End token sits at the text's length, as in tokenize.
    p.tokens.push_back(end_token(p.failed_at.value_or(sql.size())));
    return p;
}

}  // namespace labdb::front

#pragma once
// Tokenizer for the T-SQL text the station sends. Strings use single quotes with doubled quotes
// inside; because the station connects with quoted identifiers off, a double-quoted text is a
// string as well. Identifiers may be bracketed ([fileName]). Comments (-- and nested /* */) are
// skipped.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace labdb::front {

enum class Tok { Ident, QuotedIdent, Variable, String, Number, Op, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier as written, string contents unescaped, operator symbol
    size_t pos = 0;    // byte offset in the statement
    size_t end = 0;    // byte offset just after the token's text
};

// A statement the front end cannot accept; carries the server's error number and text.
class SyntaxError : public std::runtime_error {
  public:
    SyntaxError(int number, const std::string& message)
        : std::runtime_error(message), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

std::vector<Token> tokenize(const std::string& sql);

// The tokens of a statement as far as they can be read: where tokenize would fail, `failed_at`
// holds the offset of the text it could not read (an unclosed string, name or comment, a stray
// character, a NUL byte) and the tokens end with an End token there.
struct PartialTokens {
    std::vector<Token> tokens;
    std::optional<size_t> failed_at;
};
PartialTokens tokenize_partial(const std::string& sql);

// The server's wording for a syntax error at a token.
SyntaxError syntax_error_near(const Token& t);

}  // namespace labdb::front

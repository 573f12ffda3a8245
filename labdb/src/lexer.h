#pragma once
// Tokenizer for the T-SQL text the station sends. Strings use single quotes with doubled quotes
// inside; because the station connects with quoted identifiers off, a double-quoted text is a
// string as well. Identifiers may be bracketed ([fileName]). Comments (-- and nested /* */) are
// skipped.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace labdb::front {

enum class Tok { Ident, QuotedIdent, Variable, String, Number, Op, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier as written, string contents unescaped, operator symbol
    size_t pos = 0;    // byte offset in the statement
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

// The server's wording for a syntax error at a token.
SyntaxError syntax_error_near(const Token& t);

}  // namespace labdb::front

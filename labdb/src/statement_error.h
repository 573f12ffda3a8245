#pragma once
// An error entry raised while a statement runs: the server's number, SQLSTATE and text.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace labdb {

class StatementError : public std::runtime_error {
  public:
    StatementError(int32_t number, std::string sqlstate, const std::string& message)
        : std::runtime_error(message), number_(number), sqlstate_(std::move(sqlstate)) {}
    int32_t number() const { return number_; }
    const std::string& sqlstate() const { return sqlstate_; }

  private:
    int32_t number_;
    std::string sqlstate_;
};

}  // namespace labdb

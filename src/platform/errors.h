#pragma once
// Runtime errors that pass from an operation to its caller. Event handlers catch them at their
// top; nothing in between catches blanket-wise.

#include <QString>
#include <stdexcept>
#include <string>

namespace platform {

// Error numbers, kept compatible with the numbers a technician or lab IT may already know.
namespace err {
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;  // missing item in a list, index out of range
constexpr int TypeMismatch = 13;        // text that is not a number, not a date
constexpr int InvalidUseOfNull = 94;    // a null read where a value is needed
constexpr int FileNotFound = 53;
constexpr int PathNotFound = 76;
constexpr int Database = 3704;                 // read of a result set that is not open
constexpr int ItemNotFound = 3265;             // column name not in the result set
constexpr int NoCurrentRow = 3021;             // read at end of data
constexpr int ConnectionFailed = -2147467259;  // connection could not be opened / was lost
}  // namespace err

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number) {}
    int number() const { return number_; }
    QString description() const { return QString::fromStdString(what()); }

  private:
    int number_;
};

// Runs one statement and swallows a RuntimeError it raises, so the caller goes on with the next
// statement. Returns false when the statement failed.
template <class F>
bool ignore_error(F&& statement) {
    try {
        statement();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace platform

#pragma once
// A value that may be empty, null, a number, a text, a date-time or an object reference, with the
// conversions the station relies on. Null is distinct from the empty text.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

namespace platform {

class Variant {
  public:
    enum class Kind { Empty, Null, Integer, Double, Text, DateTime, Object };

    Variant() = default;  // empty
    Variant(int v) : kind_(Kind::Integer), int_(v) {}
    // Both spellings of a 64-bit integer (int64_t is one, qint64 may be the other).
    Variant(long v) : kind_(Kind::Integer), int_(v) {}
    Variant(long long v) : kind_(Kind::Integer), int_(v) {}
    Variant(double v) : kind_(Kind::Double), double_(v) {}
    Variant(bool v) : kind_(Kind::Integer), int_(v ? -1 : 0) {}  // true is -1
    Variant(const QString& v) : kind_(Kind::Text), text_(v) {}
    Variant(const char* v) : kind_(Kind::Text), text_(QString::fromUtf8(v)) {}
    Variant(const QDateTime& v) : kind_(Kind::DateTime), date_(v) {}
    Variant(std::shared_ptr<void> object) : kind_(Kind::Object), object_(std::move(object)) {}

    static Variant null() {
        Variant v;
        v.kind_ = Kind::Null;
        return v;
    }

    Kind kind() const { return kind_; }
    bool is_empty() const { return kind_ == Kind::Empty; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_object() const { return kind_ == Kind::Object; }
    bool is_date() const;     // a date-time, or a text that reads as one
    bool is_numeric() const;  // a number, or a text that reads as one (blanks around allowed)

    // Conversions; each raises RuntimeError (type mismatch, overflow, invalid use of null).
    QString to_text() const;   // empty gives "", null fails
    int16_t to_int16() const;  // nearest, halves to even; fails outside -32768..32767
    int32_t to_int32() const;  // same rules for 32 bits
    double to_double() const;
    bool to_bool() const;  // non-zero number is true; "True"/"False" texts
    QDateTime to_date_time() const;
    std::shared_ptr<void> object() const { return object_; }

    // Text for display or SQL: null and empty give "".
    QString text_or_empty() const { return is_null() || is_empty() ? QString() : to_text(); }

    bool operator==(const Variant& o) const;

  private:
    Kind kind_ = Kind::Empty;
    int64_t int_ = 0;
    double double_ = 0;
    QString text_;
    QDateTime date_;
    std::shared_ptr<void> object_;
};

// Rounds to the nearest whole number, halves to even.
double round_half_even(double v);

// Blank-only trimming: removes spaces, never tabs or control characters.
QString trim_blanks(const QString& s);
QString ltrim_blanks(const QString& s);
QString rtrim_blanks(const QString& s);

// 1-based position of needle in haystack from 1-based start; 0 when absent.
int text_pos(const QString& haystack, const QString& needle, int start = 1);
// 1-based substring: length -1 means to the end.
QString text_mid(const QString& s, int start, int length = -1);

// Locale-independent general date text, always date and time: "2026-12-13 08:05:09".
QString general_date_text(const QDateTime& t);
// Reads the texts general_date_text writes, and ISO forms with 'T' or fractions of seconds.
bool parse_date_time(const QString& s, QDateTime* out);

}  // namespace platform

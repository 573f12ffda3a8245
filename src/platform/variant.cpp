#include "platform/variant.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"

namespace platform {

namespace {

[[noreturn]] void type_mismatch() {
    throw RuntimeError(err::TypeMismatch, "Type mismatch");
}
[[noreturn]] void overflow() {
    throw RuntimeError(err::Overflow, "Overflow");
}
[[noreturn]] void invalid_null() {
    throw RuntimeError(err::InvalidUseOfNull, "Invalid use of Null");
}

// Reads a decimal number with optional sign, fraction and exponent, blanks around allowed.
bool parse_number(const QString& s, double* out) {
    const QString t = trim_blanks(s);
    if (t.isEmpty()) return false;
    for (QChar c : t) {
        if (!(c.isDigit() || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A magnitude too large for a double is refused here, so callers never receive an infinity
    // from a text.
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

int64_t to_whole(double v, double lo, double hi) {
    // For example 2.5 gives 2, 3.5 gives 4 and -0.5 gives -0. The range test is written negated so
    // that a NaN, which fails both comparisons, also raises an overflow.
    const double r = round_half_even(v);
    if (!(r >= lo && r <= hi)) overflow();
    return static_cast<int64_t>(r);
}

}  // namespace

double round_half_even(double v) {
    return std::nearbyint(v);
}  // default rounding mode: to even

QString ltrim_blanks(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i] == QChar(' ')) ++i;
    return s.mid(i);
}

QString rtrim_blanks(const QString& s) {
    int n = s.size();
    while (n > 0 && s[n - 1] == QChar(' ')) --n;
    return s.left(n);
}

QString trim_blanks(const QString& s) {
    return ltrim_blanks(rtrim_blanks(s));
}

int text_pos(const QString& haystack, const QString& needle, int start) {
    // Worked example: haystack "abcabc", needle "c", start 4 searches from index 3, finds index 5
    // and returns 6. A start of size+1 is still allowed, so an empty needle there returns size+1,
    // while a non-empty one returns 0.
    if (start < 1) start = 1;
    if (start > haystack.size() + 1) return 0;
    if (needle.isEmpty()) return start;
    const int i = haystack.indexOf(needle, start - 1, Qt::CaseSensitive);
    return i < 0 ? 0 : i + 1;
}

QString text_mid(const QString& s, int start, int length) {
    if (start < 1) start = 1;
    // A start past the end gives an empty text. A start below 1 is moved to 1, so text_mid("abc",
    // 0, 2) gives "ab".
    return length < 0 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString general_date_text(const QDateTime& t) {
    return t.toString("yyyy-MM-dd HH:mm:ss");
}

bool parse_date_time(const QString& s, QDateTime* out) {
    const QString t = trim_blanks(s);
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                          "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                                          "yyyy-MM-dd HH:mm",    "yyyy-MM-dd"};
    // The first format that matches the whole text wins. A bare "yyyy-MM-dd" reads as midnight of
    // that day.
    for (const char* f : formats) {
        QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) {
            *out = d;
            return true;
        }
    }
    return false;
}

bool Variant::is_date() const {
    // A DateTime holding an invalid QDateTime does not count as a date.
    if (kind_ == Kind::DateTime) return date_.isValid();
    if (kind_ == Kind::Text) {
        QDateTime d;
        return parse_date_time(text_, &d);
    }
    return false;
}

bool Variant::is_numeric() const {
    switch (kind_) {
        case Kind::Integer:
        case Kind::Double:
        case Kind::Empty:  // an empty value reads as 0
            return true;
        case Kind::Text: {
            double d;
            return parse_number(text_, &d);
        }
        default:
            return false;
    }
}

QString Variant::to_text() const {
    switch (kind_) {
        case Kind::Empty:
            return QString();
        case Kind::Null:
            // invalid_null never returns, so this case cannot fall through into the Integer case.
            invalid_null();
        case Kind::Integer:
            return QString::number(int_);
        case Kind::Double:
            return QString::number(double_, 'g', 15);
        case Kind::Text:
            return text_;
        case Kind::DateTime:
            return general_date_text(date_);
        case Kind::Object:
            type_mismatch();
    }
    // Reached only for a kind value outside the enumeration.
    type_mismatch();
}

double Variant::to_double() const {
    switch (kind_) {
        case Kind::Empty:
            return 0;
        case Kind::Null:
            invalid_null();
        case Kind::Integer:
            return static_cast<double>(int_);
        case Kind::Double:
            return double_;
        case Kind::Text: {
            double d;
            if (!parse_number(text_, &d)) {
                const QString t = trim_blanks(text_);
                // "True" reads as -1, the same value the bool constructor stores, so to_bool and
                // the comparison operator agree for both spellings.
                if (t.compare("True", Qt::CaseInsensitive) == 0) return -1;
                if (t.compare("False", Qt::CaseInsensitive) == 0) return 0;
                type_mismatch();
            }
            return d;
        }
        default:
            type_mismatch();
    }
}

int16_t Variant::to_int16() const {
    // An Integer is range-checked directly, without a detour through double, so a 64-bit value
    // beyond 2^53 is never rounded before the check.
    if (kind_ == Kind::Integer) {
        if (int_ < std::numeric_limits<int16_t>::min() ||
            int_ > std::numeric_limits<int16_t>::max())
            overflow();
        return static_cast<int16_t>(int_);
    }
    return static_cast<int16_t>(to_whole(to_double(), -32768.0, 32767.0));
}

int32_t Variant::to_int32() const {
    if (kind_ == Kind::Integer) {
        if (int_ < std::numeric_limits<int32_t>::min() ||
            int_ > std::numeric_limits<int32_t>::max())
            overflow();
        return static_cast<int32_t>(int_);
    }
    return static_cast<int32_t>(to_whole(to_double(), -2147483648.0, 2147483647.0));
}

// Built on to_double: Null raises, Empty and "False" give false, "True" and any non-zero number
// give true, and a DateTime raises a type mismatch.
bool Variant::to_bool() const {
    return to_double() != 0;
}

QDateTime Variant::to_date_time() const {
    switch (kind_) {
        case Kind::DateTime:
            return date_;
        case Kind::Null:
            invalid_null();
        case Kind::Text: {
            QDateTime d;
            if (parse_date_time(text_, &d)) return d;
            type_mismatch();
        }
        default:
            type_mismatch();
    }
}

bool Variant::operator==(const Variant& o) const {
    // Different kinds are equal only when both are numbers: Integer 2 equals Double 2.0, but Text
    // "2" is not equal to Integer 2, and Empty is not equal to Text "".
    if (kind_ != o.kind_) {
        const bool a_num = kind_ == Kind::Integer || kind_ == Kind::Double;
        const bool b_num = o.kind_ == Kind::Integer || o.kind_ == Kind::Double;
        return a_num && b_num && to_double() == o.to_double();
    }
    switch (kind_) {
        case Kind::Empty:
        case Kind::Null:
            return true;
        case Kind::Integer:
            return int_ == o.int_;
        case Kind::Double:
            return double_ == o.double_;
        case Kind::Text:
            return text_ == o.text_;
        case Kind::DateTime:
            return date_ == o.date_;
        case Kind::Object:
            // Objects compare by pointer identity, not by content.
            return object_ == o.object_;
    }
    return false;
}

}  // namespace platform

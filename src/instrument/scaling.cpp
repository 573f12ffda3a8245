/*
 * Parses a calibration record and an instrument reply into 16-bit fields and computes the scaling
 * factor and the PQ result from them. scale_reply does all its work inside one try block. Any
 * RuntimeError from field parsing, difference16 or divide ends it with ok false and an empty
 * trace. The text helpers fix how the numbers appear in the logs and the trace.
 */
#include "instrument/scaling.h"

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "platform/variant.h"

using platform::RuntimeError;
using platform::text_mid;
using platform::trim_blanks;
using platform::Variant;

namespace instrument {

namespace {

constexpr int kDivisionByZero = 11;

int16_t field(const QString& text) {
    return Variant(text).to_int16();
}

int16_t signed_field(const QString& sign, const QString& digits) {
    const int16_t v = field(digits);
    // Any sign character other than "-" counts as positive.
    return sign == QStringLiteral("-") ? static_cast<int16_t>(-v) : v;
}

int16_t difference16(int16_t a, int16_t b) {
    // The difference is taken in int so that its true value can be checked: 32000 - (-1000) =
    // 33000 is above the int16 maximum and raises Overflow instead of wrapping round.
    const int d = static_cast<int>(a) - static_cast<int>(b);
    if (d < std::numeric_limits<int16_t>::min() || d > std::numeric_limits<int16_t>::max()) {
        throw RuntimeError(platform::err::Overflow, "Overflow");
    }
    return static_cast<int16_t>(d);
}

double divide(double a, double b) {
    // Covers both a zero scaled standard and a zero factor, which happens when the embedded
    // reading equals Zero.
    if (b == 0) throw RuntimeError(kDivisionByZero, "Division by zero");
    return a / b;
}

}  // namespace

QString general_number_text(double value) {
    // -0.0 compares equal to 0, and the assignment replaces it with +0.
    if (value == 0) value = 0;  // no "-0"
    return QString::number(value, 'g', 15);
}

QString rounded_text(double value) {
    // Ties go to the even neighbour: 2.5 gives "2" and 3.5 gives "4".
    double r = platform::round_half_even(value);
    if (r == 0) r = 0;
    return QString::number(r, 'f', 0);
}

Scaling scale_reply(const QString& calibration_record, const QString& reply) {
    Scaling s;
    // An empty record returns at once: ok false, result empty, nothing thrown.
    if (calibration_record.isEmpty()) return s;
    try {
        const QString& cal = calibration_record;
        int16_t scaled = field(text_mid(cal, 8, std::max<int>(trim_blanks(cal).size() - 5, 0)));
        // The sign at position 7 is applied after the digits are parsed.
        if (text_mid(cal, 7, 1) == QStringLiteral("-")) scaled = static_cast<int16_t>(-scaled);
        s.embedded_scaled = scaled;
        s.zero = signed_field(text_mid(cal, 1, 1), text_mid(cal, 2, 5));

        // The length minus 10 covers position 10 up to the second-last character, leaving out the
        // EOT. E.g. "OK+01100+02100" followed by EOT is 15 characters, which gives 5 digits,
        // "02100".
        const int emb_length = trim_blanks(reply).size() - 10;
        if (emb_length < 0) throw RuntimeError(platform::err::TypeMismatch, "Reply too short");
        s.embedded_sample = field(text_mid(reply, 10, emb_length));
        s.sample = signed_field(text_mid(reply, 3, 1), text_mid(reply, 4, 5));

        // E.g. (2100 - 100)/1000 = 2, then (1100 - 100)/2 = 500.
        s.factor = divide(difference16(s.embedded_sample, s.zero), s.embedded_scaled);
        const double value = divide(difference16(s.sample, s.zero), s.factor);
        // The whole rounded value: keeping only its first five characters would turn e.g.
        // 123456 into 12345, a different and plausible-looking reading.
        s.result = rounded_text(value);

        // The first trace line shows the factor cut to six characters, while the second shows it
        // whole.
        const QString factor_text = general_number_text(s.factor);
        s.trace = "scalingFactor = (EmbdStd_Sample - Zero)/EmbdStd_Scaled ----> (" +
                  QString::number(s.embedded_sample) + " - " + QString::number(s.zero) + ")/" +
                  QString::number(s.embedded_scaled) + " = " + factor_text.left(6) + "\r\n" +
                  "sample_scaled = (Sample - Zero)/ScalingFactor ----> (" +
                  QString::number(s.sample) + " - " + QString::number(s.zero) + ")/" + factor_text +
                  " = " + s.result + "\r\n";

        // Numeric compare without a 16-bit limit: a five-digit result above 32767 is a valid
        // reading and must not make the row disappear.
        bool numeric = false;
        const double r = s.result.toDouble(&numeric);
        // A result at or below zero, e.g. "-3", is logged as "0".
        if (numeric && r <= 0) s.result = QStringLiteral("0");
        s.ok = true;
    } catch (const RuntimeError&) {
        // Fields parsed before the failure keep their values in s.
        s.ok = false;
        s.trace.clear();
    }
    return s;
}

}  // namespace instrument

#pragma once
// Turning a measurement reply into a PQ result with the instrument's calibration record.
//
// Calibration record (12 characters as the station writes it, 1-based):
//   1      sign of Zero ("-" negative, anything else positive)
//   2-6    Zero, five digits
//   7      sign of the scaled embedded standard
//   8-     scaled embedded standard, digits
// Measurement reply, after the "MS" echo was stripped (the frame's EOT still at the end):
//   1-2    status characters (not read)
//   3      sign of the sample reading
//   4-8    sample reading, five digits
//   9      sign of the embedded standard (not read here)
//   10-    embedded standard reading, up to the second-last character
//
//   factor = (embedded standard reading - Zero) / scaled embedded standard
//   PQ     = (sample - Zero) / factor, rounded half to even
//
// Every field is a 16-bit signed number; the differences are taken in 16 bits.

#include <QString>
#include <cstdint>

namespace instrument {

struct Scaling {
    QString result;   // the PQ text ("" when the computation failed before it was made)
    bool ok = false;  // every step succeeded: the values below and the trace are valid
    int16_t zero = 0;
    int16_t embedded_scaled = 0;  // from the calibration record
    int16_t embedded_sample = 0;  // from the reply
    int16_t sample = 0;
    double factor = 0;
    QString trace;  // two lines, each ending in CR LF, for the calibration label
};

// Scales one reply. An empty record gives an empty, failed result. A field that is not a number
// or does not fit 16 bits, an overflowing difference or a zero divisor fails the computation.
// A result of 0 or less becomes "0".
Scaling scale_reply(const QString& calibration_record, const QString& reply);

// The double as the logs and the trace write it: general form, up to 15 significant digits.
QString general_number_text(double value);

// Rounds half to even and gives the whole number's plain decimal text ("-0" never appears).
QString rounded_text(double value);

}  // namespace instrument

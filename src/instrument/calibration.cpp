/*
 * Computes the calibration averages, the signed five-digit record fields and the WRCD upload
 * command, and builds the CSV row logged for each upload. Form_Calib calls the averages after each
 * step's four scans, then calibration_upload once at step 3. It passes the result, with the
 * totals, to calibration_row.
 */
#include "instrument/calibration.h"

#include <cmath>

#include "instrument/scaling.h"
#include "instrument/station_logs.h"
#include "platform/errors.h"
#include "platform/variant.h"

namespace instrument {

// Example: a zero sum of 402 gives 100.5, which rounds half to even to 100.
double calibration_average(double sum) {
    return platform::round_half_even(sum / kScansPerStep);
}

double calibration_net_average(double sum, double zero) {
    return platform::round_half_even(sum / kScansPerStep - zero);
}

// A -0.0 fails the < 0 test and gets "+". The five zeros in front pad short values, and right(5)
// cuts long ones.
QString signed_five_digits(double whole_value) {
    const QString sign = whole_value < 0 ? "-" : "+";
    return sign + ("00000" + rounded_text(std::fabs(whole_value))).right(5);
}

CalibrationUpload calibration_upload(double zero, double std750, double emb_std) {
    // Checked before the division, so a zero net standard never yields an infinite or NaN scaled
    // value.
    if (std750 == 0) {
        throw platform::RuntimeError(11, "The standard's net reading is 0; nothing to scale by.");
    }
    CalibrationUpload u;
    u.embedded_scaled = platform::round_half_even(kStandardPq / std750 * emb_std);
    // A rounded -0 compares equal to 0, so this stores +0 in its place and the kept value carries
    // no negative sign.
    if (u.embedded_scaled == 0) u.embedded_scaled = 0;
    const QString zero_field = signed_five_digits(zero);
    const QString scaled_field = signed_five_digits(u.embedded_scaled);
    // The logged digits are the scaled field without its sign character.
    u.embedded_scaled_digits = scaled_field.mid(1);
    u.command = "WRCD" + zero_field + scaled_field;
    return u;
}

QString calibration_row(const QDateTime& when, const QString& user, const CalibrationTotals& t,
                        const CalibrationUpload& upload) {
    // The column order must match instrument::kCalibrationHeader, which Form_Calib writes as the
    // header of the same log.
    return platform::trim_blanks(platform::general_date_text(when)) + "," + csv_field(user) + "," +
           rounded_text(t.zero_total) + "," + rounded_text(t.zero) + "," +
           general_number_text(t.std750_total) + "," + rounded_text(t.std750) + "," +
           general_number_text(t.emb_std_total) + "," + rounded_text(t.emb_std) + "," +
           upload.embedded_scaled_digits + "," + upload.command;
}

}  // namespace instrument

#pragma once
// Calibration arithmetic. Four scans of an empty bottle give the zero; four scans of the 750 PQ
// standard give the standard and the embedded-standard readings; the record uploaded to the
// instrument is
//
//   WRCD <sign><Zero, 5 digits> <sign><EmbdStd_Scaled, 5 digits>     e.g. WRCD+00100+00900
//
// with Zero = sum of zero readings / 4, Std750 = standard sum / 4 - Zero, EmbStd = embedded sum
// / 4 - Zero, EmbdStd_Scaled = 750 / Std750 * EmbStd, each rounded half to even. A value of
// more than five digits keeps its last five.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace instrument {

inline constexpr int kScansPerStep = 4;
inline constexpr double kStandardPq = 750;

// Sum / 4, rounded half to even.
double calibration_average(double sum);
// Sum / 4 - zero, rounded half to even.
double calibration_net_average(double sum, double zero);

struct CalibrationUpload {
    double embedded_scaled = 0;      // rounded, with its sign
    QString embedded_scaled_digits;  // the five digits placed in the record, no sign
    QString command;                 // "WRCD" + record
};
// Raises platform::RuntimeError when Std750 is 0 (nothing to scale by).
CalibrationUpload calibration_upload(double zero, double std750, double emb_std);

// "+00012" / "-00012": the sign and the last five digits of the absolute value.
QString signed_five_digits(double whole_value);

struct CalibrationTotals {
    double zero_total = 0, zero = 0;
    double std750_total = 0, std750 = 0;
    double emb_std_total = 0, emb_std = 0;
};
QString calibration_row(const QDateTime& when, const QString& user, const CalibrationTotals& t,
                        const CalibrationUpload& upload);

}  // namespace instrument

/*
 * Formats the rows of the station's CSV logs and appends them to their files. The row builders
 * write numbers directly and pass user, sample, reading and raw-buffer texts through csv_field,
 * which adds quotes only when needed. append_log_line writes the header before the first row of a
 * new file.
 */
#include "instrument/station_logs.h"

#include "data/shared.h"
#include "platform/files.h"
#include "platform/variant.h"

namespace instrument {

QString csv_field(const QString& text) {
    const bool plain = !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
                       !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
    if (plain) return text;
    QString quoted = text;
    // E.g. the text a,"b is written as "a,""b".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString results_file_name(const QDateTime& when) {
    platform::Variant date(when);
    // The month is not padded, so March gives "_3_" in the name.
    return QString::number(when.date().year()) + "_" + QString::number(when.date().month()) + "_" +
           Month_Name(date) + ".csv";
}

QString results_row(const QDateTime& when, const QString& user, const QString& sample_id,
                    const Scaling& s, const QString& instrument_output) {
    // Result comes from rounded_text and the other numeric columns from number formatting, so none
    // of them can hold a comma.
    return platform::trim_blanks(platform::general_date_text(when)) + "," + csv_field(user) + "," +
           csv_field(sample_id) + "," + s.result + "," + QString::number(s.zero) + "," +
           QString::number(s.embedded_sample) + "," + QString::number(s.embedded_scaled) + "," +
           general_number_text(s.factor) + "," + QString::number(s.sample) + "," +
           csv_field(instrument_output);
}

QString standard_row(const QDateTime& when, const QString& user, const QString& reading, int16_t lo,
                     int16_t hi, bool passed, const QString& buffer) {
    // The reading is trimmed before it is quoted.
    return platform::trim_blanks(platform::general_date_text(when)) + "," + csv_field(user) + "," +
           csv_field(platform::trim_blanks(reading)) + "," + QString::number(lo) + "," +
           QString::number(hi) + "," + (passed ? "PASSED" : "FAILED") + "," + csv_field(buffer);
}

bool standard_passes(int16_t reading, int16_t lo, int16_t hi) {
    return lo <= reading && reading <= hi;
}

void append_log_line(const QString& path, const QString& header, const QString& row) {
    // The header is written only when the file is missing, and always before that file's first
    // row.
    if (!platform::file_exists(path)) platform::append_line(path, header);
    platform::append_line(path, row);
}

}  // namespace instrument

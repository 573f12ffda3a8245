// Fuzz target: the rows of the three CSV logs built from hostile texts (a technician's name, a
// sample id, the receive buffer, a calibration record and readings). Every row must read back,
// with an ordinary CSV reader, as exactly its header's columns, with each text field as it was
// given. Input: user NUL sample id NUL buffer NUL calibration record NUL reading NUL three
// numbers (zero, standard, embedded standard) separated by blanks.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "../common/fuzz_input.h"
#include "instrument/calibration.h"
#include "instrument/protocol.h"
#include "instrument/scaling.h"
#include "instrument/station_logs.h"
#include "platform/errors.h"

using namespace instrument;

namespace {

QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// One record of RFC 4180 text: fields separated by commas, a field in double quotes may hold
// commas, line breaks and doubled quotes. nullopt when the text is not exactly one record.
std::optional<QStringList> read_record(const QString& row) {
    QStringList out;
    QString field;
    qsizetype i = 0;
    const qsizetype n = row.size();
    while (true) {
        field.clear();
        if (i < n && row[i] == '"') {
            ++i;
            while (true) {
                if (i >= n) return std::nullopt;  // unterminated
                if (row[i] == '"') {
                    if (i + 1 < n && row[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += row[i++];
            }
            if (i < n && row[i] != ',') return std::nullopt;  // text after the closing quote
        } else {
            while (i < n && row[i] != ',') {
                if (row[i] == '"' || row[i] == '\r' || row[i] == '\n') return std::nullopt;
                field += row[i++];
            }
        }
        out << field;
        if (i >= n) return out;
        ++i;  // the comma
    }
}

qsizetype columns(const char* header) {
    return QString::fromLatin1(header).split(',').size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> f = fuzz::fields(data, size, 6);
    const QString user = latin1(f[0]), sample_id = latin1(f[1]), buffer = latin1(f[2]);
    const QString record = latin1(f[3]), reading = latin1(f[4]);
    const QDateTime when(QDate(2026, 12, 13), QTime(8, 30, 5));

    const Scaling s = scale_reply(record, Strip_CurrentCommand(Strip_Frame(buffer), "MS"));
    const auto results = read_record(results_row(when, user, sample_id, s, buffer));
    fuzz::check(results.has_value(), "results row is one record");
    fuzz::check(results->size() == columns(kResultsHeader), "results row columns");
    fuzz::check((*results)[1] == user && (*results)[2] == sample_id, "results row texts");
    fuzz::check((*results)[9] == buffer, "results row buffer");

    const auto standard = read_record(standard_row(when, user, reading, -5, 800, false, buffer));
    fuzz::check(standard.has_value(), "standard row is one record");
    fuzz::check(standard->size() == columns(kStandardHeader), "standard row columns");
    fuzz::check((*standard)[1] == user && (*standard)[6] == buffer, "standard row texts");

    const QStringList numbers = latin1(f[5]).split(' ');
    auto number = [&](int k) { return k < numbers.size() ? numbers[k].toDouble() : 0.0; };
    CalibrationTotals t;
    t.zero_total = number(0);
    t.zero = calibration_average(t.zero_total);
    t.std750_total = number(1);
    t.std750 = calibration_net_average(t.std750_total, t.zero);
    t.emb_std_total = number(2);
    t.emb_std = calibration_net_average(t.emb_std_total, t.zero);
    try {
        const CalibrationUpload up = calibration_upload(t.zero, t.std750, t.emb_std);
        fuzz::check(up.command.startsWith("WRCD"), "upload command");
        const auto cal = read_record(calibration_row(when, user, t, up));
        fuzz::check(cal.has_value(), "calibration row is one record");
        fuzz::check(cal->size() == columns(kCalibrationHeader), "calibration row columns");
        fuzz::check((*cal)[1] == user, "calibration row user");
    } catch (const platform::RuntimeError&) {
        // No standard to scale by: nothing is uploaded or logged.
    }
    return 0;
}

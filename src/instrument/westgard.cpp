/*
 * Turns the standard log into quality-control results. parse_standard_log splits CSV text with
 * csv_records and converts each record with read_row; load_standard_history supplies that text
 * from a file. standard_qc keeps the newest kQcWindow readings, takes control limits from the
 * passed ones only, and runs westgard over all of them. westgard converts each reading to a
 * z-score once and checks every rule at each index by looking backwards, so a flag lands on the
 * reading that completes the pattern. Apart from the file read, nothing here keeps or shares
 * state.
 */
#include "instrument/westgard.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/variant.h"

namespace instrument::qc {

QString rule_name(Rule rule) {
    switch (rule) {
        case Rule::k1_3s: return "1-3s";
        case Rule::k2_2s: return "2-2s";
        case Rule::kR_4s: return "R-4s";
        case Rule::k4_1s: return "4-1s";
        case Rule::k10_x: return "10-x";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return {};
}

QString rule_names(const std::vector<Rule>& rules) {
    QStringList names;
    for (Rule r : rules) names << rule_name(r);
    return names.join(", ");
}

std::optional<Limits> control_limits(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    // Divides by n - 1 (sample SD): for {1, 3} the mean is 2, the squares sum to 2, and sd =
    // sqrt(2 / 1) ≈ 1.414.
    const double sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
    // Identical values give sd 0, and a NaN input makes sd NaN; both fail !(sd > 0), so no limits
    // are returned and no division by zero follows in westgard.
    if (!(sd > 0) || !std::isfinite(sd)) return std::nullopt;
    return Limits{mean, sd};
}

namespace {
// All of z[from..to] above bound (side +1) or below -bound (side -1).
bool all_beyond(const std::vector<double>& z, size_t from, size_t to, double bound, int side) {
    for (size_t k = from; k <= to; ++k) {
        if (side > 0 ? !(z[k] > bound) : !(z[k] < -bound)) return false;
    }
    return true;
}
bool run_beyond(const std::vector<double>& z, size_t i, size_t length, double bound) {
    // Too few readings so far to complete a run of this length; also keeps i + 1 - length from
    // wrapping below zero.
    if (i + 1 < length) return false;
    const size_t from = i + 1 - length;
    return all_beyond(z, from, i, bound, 1) || all_beyond(z, from, i, bound, -1);
}
}  // namespace

std::vector<std::vector<Rule>> westgard(const std::vector<double>& values, const Limits& limits) {
    std::vector<double> z;
    z.reserve(values.size());
    // limits.sd is expected to be above 0, as control_limits guarantees.
    for (double v : values) z.push_back((v - limits.mean) / limits.sd);

    std::vector<std::vector<Rule>> flags(values.size());
    for (size_t i = 0; i < z.size(); ++i) {
        auto& f = flags[i];
        // One reading can collect several flags; z = 3.5 after z = 2.5 gets both 1-3s and 2-2s.
        if (std::fabs(z[i]) > 3) f.push_back(Rule::k1_3s);
        if (run_beyond(z, i, 2, 2)) f.push_back(Rule::k2_2s);
        if (i >= 1 && ((z[i - 1] > 2 && z[i] < -2) || (z[i - 1] < -2 && z[i] > 2)))
            f.push_back(Rule::kR_4s);
        if (run_beyond(z, i, 4, 1)) f.push_back(Rule::k4_1s);
        // Bound 0 with strict comparison means a reading exactly at the mean breaks a 10-x run.
        if (run_beyond(z, i, 10, 0)) f.push_back(Rule::k10_x);
    }
    return flags;
}

namespace {

// Splits CSV text into records of fields: quoted fields may hold commas, doubled quotes and line
// breaks; records end at CR LF, LF or CR outside quotes.
std::vector<QStringList> csv_records(const QString& text) {
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Lets blank lines, and the second half of a CR LF pair, end without producing an empty
    // record; an opening quote counts as content, so "" alone still yields one empty field.
    bool any = false;  // the current record has content
    const auto end_field = [&] {
        fields << field;
        field.clear();
    };
    const auto end_record = [&] {
        if (any) {
            end_field();
            records.push_back(fields);
        }
        fields.clear();
        field.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes, a doubled quote is one literal quote; a single quote closes the
                // quoted part.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            end_field();
            any = true;
        } else if (c == '\r' || c == '\n') {
            end_record();
        } else {
            field += c;
            any = true;
        }
    }
    // Flushes a last record that has no line break after it.
    end_record();
    return records;
}

bool read_row(const QStringList& f, StandardReading* out) {
    // Fields are Date, User, reading, low, high, Status; User (index 1) and anything after Status
    // are not read.
    if (f.size() < 6) return false;
    bool ok_reading = false;
    bool ok_lo = false;
    bool ok_hi = false;
    out->reading = f[2].trimmed().toDouble(&ok_reading);
    out->lo = f[3].trimmed().toInt(&ok_lo);
    out->hi = f[4].trimmed().toInt(&ok_hi);
    const QString status = f[5].trimmed();
    if (!ok_reading || !ok_lo || !ok_hi || !std::isfinite(out->reading)) return false;
    if (status != "PASSED" && status != "FAILED") return false;
    out->passed = status == "PASSED";
    // The date is parsed last, so a row is counted as read only when every field before it also
    // parsed.
    return platform::parse_date_time(f[0].trimmed(), &out->when);
}

}  // namespace

StandardHistory parse_standard_log(const QString& text) {
    StandardHistory history;
    for (const QStringList& record : csv_records(text)) {
        // Header lines are skipped without being counted as unreadable.
        if (!record.isEmpty() && record[0].trimmed() == "Date") continue;  // a header line
        StandardReading r;
        if (read_row(record, &r)) {
            history.readings.push_back(r);
        } else {
            ++history.unreadable_rows;
        }
    }
    return history;
}

StandardHistory load_standard_history(const QString& path) {
    if (!platform::file_exists(path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::RuntimeError(75, "The standard log " + path +
                                             " could not be read: " + file.errorString());
    }
    // Decoded as Latin-1, so every byte becomes one character and no byte is rejected.
    return parse_standard_log(QString::fromLatin1(file.readAll()));
}

StandardQc standard_qc(const StandardHistory& history) {
    StandardQc qc;
    qc.unreadable_rows = history.unreadable_rows;
    const auto& all = history.readings;
    // With 75 readings, first = 15 and the window holds readings 15 to 74; with 60 or fewer, it
    // holds all of them.
    const size_t first = all.size() > static_cast<size_t>(kQcWindow) ? all.size() - kQcWindow : 0;
    qc.readings.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());

    std::vector<double> passed;
    std::vector<double> values;
    for (const auto& r : qc.readings) {
        values.push_back(r.reading);
        if (r.passed) passed.push_back(r.reading);
    }
    // Limits come from the passed readings, but the rules are checked on every reading in the
    // window, FAILED ones included.
    qc.limits = control_limits(passed);
    if (qc.limits) {
        qc.flags = westgard(values, *qc.limits);
    } else {
        // Keeps one (empty) flag list per reading, so flags and readings always have the same
        // length.
        qc.flags.assign(values.size(), {});
    }
    return qc;
}

}  // namespace instrument::qc

/*
 * Writes and reads the station's provenance journal and builds a readable history of one lab
 * number from it. record stamps an event with the current time when it has none and appends it as
 * one compact JSON line. read_all parses the journal back line by line. trace_text joins the two
 * sources a result rests on: the journal events whose lab number or sample matches, each formatted
 * by event_text, and the rows of every monthly results log whose third field matches. Lab numbers
 * are compared through lab_key in both cases.
 */
#include "instrument/provenance.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include "instrument/station_labels.h"
#include "instrument/station_logs.h"
#include "platform/durable_files.h"
#include "platform/files.h"
#include "platform/seams.h"

namespace instrument::provenance {

namespace {

QString journal_path(const QString& station_dir) {
    return platform::with_separator(station_dir) + kJournal;
}

// Normalises a lab number for comparison by trimming blanks and removing leading zeros, but one
// character is kept, so "0007" gives "7" and "000" gives "0"; an empty or all-blank text gives
// empty.
QString lab_key(const QString& text) {
    QString t = text.trimmed();
    while (t.size() > 1 && t.startsWith('0')) t.remove(0, 1);
    return t;
}

// The fields of one CSV line of the station's logs: plain fields, or fields in double quotes
// with their quotes doubled (see station_logs.h).
QStringList csv_fields(const QString& line) {
    QStringList fields;
    QString field;
    // True between a quote that opens a field and its closing quote; commas in between belong to
    // the field.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one literal quote, and the extra increment
            // skips its second half, so "a""b" gives a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty()) {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is pushed here; an empty line gives one empty
    // field and a trailing comma gives a final empty field.
    fields << field;
    return fields;
}

// Numbers print with up to 15 significant digits, so a whole number such as 3 shows as "3"; a
// missing key or a value of another type gives an empty text.
QString text(const QJsonObject& e, const char* key) {
    const QJsonValue v = e.value(QLatin1String(key));
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// One event as the trace prints it: a heading line, then what it rests on.
QString event_text(const QJsonObject& e) {
    QString out = text(e, "time") + "  " + text(e, "event");
    if (e.contains("result")) out += "  result " + text(e, "result");
    out += "  lab number " + text(e, "lab_number");
    // The sample is shown only when its text differs from the lab number, so the usual case where
    // both are equal prints the number once.
    if (e.contains("sample") && text(e, "sample") != text(e, "lab_number")) {
        out += " (sample " + text(e, "sample") + ")";
    }
    if (e.contains("rack")) out += "  rack " + text(e, "rack");
    if (e.contains("position")) out += " position " + text(e, "position");
    out += "\n";
    // For an event recorded at the moment of its reading the two times are equal and this line is
    // left out.
    if (e.contains("reading") && text(e, "reading") != text(e, "time")) {
        out += "    of the reading of " + text(e, "reading") + "\n";
    }
    if (e.contains("raw_reply")) {
        // The raw reply carries framing control characters, written out here as <STX>, <EOT> and
        // so on.
        out += "    raw reply: " + readable_control_chars(text(e, "raw_reply")) + "\n";
    }
    if (e.contains("calibration_record")) {
        out += "    calibration record " + text(e, "calibration_record");
        if (e.contains("calibration_read")) out += " (read " + text(e, "calibration_read") + ")";
        out += "\n";
    }
    if (e.contains("scaling_factor")) {
        // Writes both formulas with the recorded numbers; fields that are absent print empty. E.g.
        // zero 100, embedded_std 2100 and embedded_std_scaled 1000 give factor 2, and
        // sample_reading 1100 gives (1100 - 100)/2 = 500.
        out += "    scaling factor " + text(e, "scaling_factor") + " = (" +
               text(e, "embedded_std") + " - " + text(e, "zero") + ")/" +
               text(e, "embedded_std_scaled") + "; result = (" + text(e, "sample_reading") + " - " +
               text(e, "zero") + ")/" + text(e, "scaling_factor") + "\n";
    }
    if (e.contains("technician") || e.contains("employee")) {
        out += "    technician " + text(e, "employee") + " " + text(e, "technician") +
               ", station " + text(e, "station") + ", workstation " + text(e, "workstation") + "\n";
    }
    if (e.contains("results_file")) out += "    results log " + text(e, "results_file") + "\n";
    if (e.contains("detail")) out += "    " + text(e, "detail") + "\n";
    return out;
}

}  // namespace

QString time_text(const QDateTime& when) {
    return when.toString("yyyy-MM-dd HH:mm:ss.zzz");
}

void record(const QString& station_dir, QJsonObject event) {
    // An event that already carries a time keeps it.
    if (!event.contains("time")) event.insert("time", time_text(platform::now()));
    // Compact JSON has no line break inside it, so each event is exactly one line and read_all can
    // split the journal at line ends.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n";
    platform::append_synced(journal_path(station_dir), line);
}

QList<QJsonObject> read_all(const QString& station_dir) {
    QList<QJsonObject> events;
    QFile f(journal_path(station_dir));
    // A journal that does not exist yet, or cannot be opened, reads as no events rather than as an
    // error.
    if (!f.open(QIODevice::ReadOnly)) return events;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty()) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // A line that is cut short, is not valid JSON or is not an object is skipped, so one
        // damaged line does not hide the others.
        if (error.error == QJsonParseError::NoError && doc.isObject()) events << doc.object();
    }
    return events;
}

bool same_lab_number(const QString& a, const QString& b) {
    // The emptiness check stops two blank numbers from matching each other, so an event without a
    // lab number never matches an empty query.
    return !lab_key(a).isEmpty() && lab_key(a) == lab_key(b);
}

QString trace_text(const QString& station_dir, const QString& lab_number) {
    QString events;
    // Matching on either "lab_number" or "sample" also brings in events recorded under another lab
    // number for the same sample; events keep journal order.
    for (const QJsonObject& e : read_all(station_dir)) {
        if (same_lab_number(text(e, "lab_number"), lab_number) ||
            same_lab_number(text(e, "sample"), lab_number)) {
            events += event_text(e);
        }
    }
    QString rows;
    const QDir results(platform::with_separator(station_dir) + kResultsFolder);
    // Files come in name order, and because month numbers have no leading zero, "2007_10_OCT.csv"
    // sorts before "2007_2_FEB.csv".
    for (const QString& name : results.entryList(QStringList{"*.csv"}, QDir::Files, QDir::Name)) {
        QStringList lines;
        try {
            lines = platform::read_lines(results.filePath(name));
        } catch (const std::exception&) {
            // A log that cannot be read is passed over so the rows of the others still show.
            continue;
        }
        // Starting at 1 skips the header line; field 2 is the SampleId column, and rows with fewer
        // than three fields are ignored.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList fields = csv_fields(lines[i]);
            if (fields.size() > 2 && same_lab_number(fields[2], lab_number)) {
                rows += "  " + QString(kResultsFolder) + "/" + name + ": " +
                        readable_control_chars(lines[i]) + "\n";
            }
        }
    }
    // An empty text tells the caller that the station's files know nothing of the number.
    if (events.isEmpty() && rows.isEmpty()) return {};
    QString out = "History of " + lab_number.trimmed() + " at this station\n\n";
    if (!events.isEmpty()) out += events;
    if (!rows.isEmpty()) out += "\nResults log rows:\n" + rows;
    return out;
}

}  // namespace instrument::provenance

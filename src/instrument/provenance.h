#pragma once
// The provenance journal: what a result rests on, kept by the station beside its CSV logs (whose
// columns stay as they are). One JSON object per line in "provenance.jsonl" in the station folder,
// appended and synced to the disk before the call returns, so a line written stays after a power
// cut. Each line is one event in the life of a reading:
//
//   {"time":"2026-12-13 08:00:05.123","event":"reading","reading":"2026-12-13 08:00:05.123",
//    "lab_number":"07310023","sample":"07310023","rack":"PQ-0102","position":3,"result":"500",
//    "raw_reply":"\u0002MSOK+01100+02100\u0004","calibration_record":"+00100+01000",
//    "calibration_read":"2026-12-13 07:58:10.000","zero":100,"embedded_std":2100,
//    "embedded_std_scaled":1000,"scaling_factor":2,"sample_reading":1100,
//    "employee":1001,"technician":"Maria Lopez","station":"JXR","workstation":"lab-pc-7",
//    "results_file":"Results/2026_12_DEC.csv"}
//
// Events: "reading" (scaled and written to the results log), "saved" (the database confirmed it),
// "not saved" (refused or unanswered; "detail" says why), "queued", "sent", "send failed",
// "replaced" (of the queue of unsaved results). Every event names its reading by "reading" (the
// time of the reading) and its lab number.
//
// A line cut by a power cut in the middle of a write is skipped when the journal is read.

#include <QJsonObject>
#include <QList>
#include <QString>

namespace instrument::provenance {

inline constexpr const char* kJournal = "provenance.jsonl";

// The time form of the journal: local time with milliseconds.
QString time_text(const QDateTime& when);

// Appends the event to the journal of the station folder; "time" is set to now when missing.
// Raises platform::RuntimeError when it cannot be written.
void record(const QString& station_dir, QJsonObject event);

// The journal's events, oldest first.
QList<QJsonObject> read_all(const QString& station_dir);

// Whether two lab numbers name the same sample: blanks and leading zeros do not count.
bool same_lab_number(const QString& a, const QString& b);

// The history of a lab number for a person to read: every journal event of it with what it rests
// on, then the rows of the monthly results logs whose SampleId is that number. Empty when the
// station's files know nothing of it.
QString trace_text(const QString& station_dir, const QString& lab_number);

}  // namespace instrument::provenance

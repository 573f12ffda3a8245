#pragma once
// The station's three comma-separated logs, written one line at a time:
//
//   Results/<year>_<month>_<MON>.csv   one row per sample reading, a new file every month
//   standard.csv                       one row per judged standard
//   calibration.csv                    one row per calibration upload
//
// A file gets its header line when it is created. The date column is the locale-independent
// general form "yyyy-MM-dd HH:mm:ss". InstrumentOutput and Bffr hold the receive buffer exactly
// as it came, control characters included. Fields are written as they are; only a text that
// would break the line (a comma, a double quote, a CR or LF) is put in double quotes with its
// quotes doubled, so an ordinary row is plain and every row keeps its columns.

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "instrument/scaling.h"

namespace instrument {

inline constexpr const char* kResultsHeader =
    "Date,User,SampleId,Result,Zero,EmbeddedStd,EmbeddedStdScaled,ScalingFactor,Sample,"
    "InstrumentOutput";
inline constexpr const char* kStandardHeader = "Date,User,sJXROutput,StdLo,StdHi,Status,Bffr";
inline constexpr const char* kCalibrationHeader =
    "Date,User,ZeroTotal,ZeroAvg,750Std,750StdAvg,EmbeddedStd,EmbeddedStdAvg,EmbeddedStdScaled,"
    "UploadCommand";

inline constexpr const char* kResultsFolder = "Results";
inline constexpr const char* kStandardLog = "standard.csv";
inline constexpr const char* kCalibrationLog = "calibration.csv";

// A text as one field of a log line (see above).
QString csv_field(const QString& text);

// "2007_11_NOV.csv": year, month number without a leading zero, month abbreviation.
QString results_file_name(const QDateTime& when);

QString results_row(const QDateTime& when, const QString& user, const QString& sample_id,
                    const Scaling& s, const QString& instrument_output);

QString standard_row(const QDateTime& when, const QString& user, const QString& reading, int16_t lo,
                     int16_t hi, bool passed, const QString& buffer);

// The standard passes when lo <= reading <= hi, both limits included.
bool standard_passes(int16_t reading, int16_t lo, int16_t hi);

// Appends one line to path; a new file first gets the header line. Raises
// platform::RuntimeError when the file cannot be written.
void append_log_line(const QString& path, const QString& header, const QString& row);

}  // namespace instrument

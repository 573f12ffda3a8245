#pragma once
// Installation values of the station folder ("station.ini"), read once at start-up. Nothing here
// is ever logged or shown; the connection string holds the database password.
//
// The file's form:
//   [section]            a section; names of sections and keys are case-insensitive
//   key = value          the value is everything after the first "=" up to the end of the line,
//                        blanks around it dropped; a value in double quotes ("...") is taken as
//                        written between them, so it may begin or end with blanks
//   ; text  or  # text   a comment: only as a whole line (a ";" or "#" in a value is part of it)
// Anything else, a key the station does not know, a key given twice or a file that cannot be
// read is a problem: it is kept in `problems` (with its line number, never with a value) and
// reported at start-up.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

struct StationConfig {
    QString odbc_dsn;  // [database] dsn; empty: the embedded database of the station folder
    QString odbc_uid;  // [database] uid
    QString odbc_pwd;  // [database] pwd; without the key a built-in default, "pwd=" is empty
    bool odbc_pwd_set = false;  // the file gave pwd (possibly empty)
    QString labdb_path;         // [database] labdb; default <station folder>/labdb.sqlite
    QString labdb_trace;        // [database] trace: statement trace file of the embedded database
    QString document_host;      // [documents] host
    QString debug_password;     // [login] debug_password; without the key a built-in default
    QMap<int, QString> serial_devices;  // [serial] port<N> = /dev/ttyUSB0 | /path/to/pty | sim

    // Whether a COM_PORT without a [serial] line may stand for the platform's default device
    // (/dev/ttyS<N-1>): only when station.ini is absent or was read without a problem. After a
    // failed or partial read the station opens no device it was not told to open.
    bool default_serial_ports = true;
    bool file_found = false;  // station.ini exists in the station folder
    QStringList problems;     // what was wrong with the file; empty when all is well
};

// Reads the text of a station.ini (pure: no file access). station_dir makes relative file names
// absolute.
StationConfig parse_station_config(const QByteArray& text, const QString& station_dir);
// Reads <station_dir>/station.ini; a missing file gives the defaults, an unreadable one the
// defaults with a problem and no default serial devices.
StationConfig load_station_config(const QString& station_dir);
// The configuration read at start-up (defaults until set).
StationConfig& station_config();

// Writes the outcome of reading station.ini to the application log, and tells the technician in
// one alert when the file had problems. Never writes a value.
void report_station_config(const StationConfig& config, const QString& station_dir);

// The station folder of a start without --station-dir: $JXR_STATION_DIR when set; else the
// working directory when it is a station folder (holds station.ini or settings.txt: ./run, or a
// station started from its folder); else the installed station folder when it exists; else the
// working directory.
QString find_station_dir(const QString& from_environment, const QString& working_dir,
                         const QString& installed_dir);

// The connection string the station uses: ODBC when a data source is configured, else the
// embedded database file of the station folder.
QString Station_Conn_String();

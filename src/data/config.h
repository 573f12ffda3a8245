#pragma once
// Installation values of the station folder ("station.ini"), read once at start-up. Nothing here
// is ever logged or shown; the connection string holds the database password.

#include <QMap>
#include <QString>

struct StationConfig {
    QString odbc_dsn;        // [database] dsn; empty: the embedded database of the station folder
    QString odbc_uid;        // [database] uid
    QString odbc_pwd;        // [database] pwd
    QString labdb_path;      // [database] labdb; default <station folder>/labdb.sqlite
    QString labdb_trace;     // [database] trace: statement trace file of the embedded database
    QString document_host;   // [documents] host
    QString debug_password;  // [login] debug_password
    QMap<int, QString> serial_devices;  // [serial] port<N> = /dev/ttyUSB0 | /path/to/pty | sim
};

// Reads <station_dir>/station.ini; missing file or keys give the defaults.
StationConfig load_station_config(const QString& station_dir);
// The configuration read at start-up (defaults until set).
StationConfig& station_config();

// The connection string the station uses: ODBC when a data source is configured, else the
// embedded database file of the station folder.
QString Station_Conn_String();

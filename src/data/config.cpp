#include "data/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/db.h"
#include "platform/files.h"

namespace {

// Built-in values of the two passwords; an installation sets its own in station.ini.
const char* const kDefaultDatabasePassword = "rb5172kx";
const char* const kDefaultDebugPassword = "h7ojeb";

// The value part of "key = value": a value in double quotes is taken as written (so it may hold
// ";" or "#"); otherwise a ";" or "#" at the start or after a blank begins a comment, and blanks
// around the value are dropped.
QString ini_value(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.startsWith('"')) {
        const int end = t.indexOf('"', 1);
        if (end > 0) return t.mid(1, end - 1);
    }
    for (int i = 0; i < t.size(); ++i) {
        if ((t[i] == ';' || t[i] == '#') && (i == 0 || t[i - 1].isSpace())) {
            return t.left(i).trimmed();
        }
    }
    return t;
}

// A file named in the config: relative names are taken from the station folder.
QString in_station_folder(const QString& station_dir, const QString& name) {
    if (name.isEmpty() || QFileInfo(name).isAbsolute()) return name;
    return platform::with_separator(station_dir) + name;
}

}  // namespace

static StationConfig defaults_for(const QString& station_dir) {
    StationConfig c;
    c.odbc_pwd = QString::fromLatin1(kDefaultDatabasePassword);
    c.labdb_path = in_station_folder(station_dir, "labdb.sqlite");
    c.debug_password = QString::fromLatin1(kDefaultDebugPassword);
    c.document_host = "localhost";
    return c;
}

StationConfig load_station_config(const QString& station_dir) {
    StationConfig c = defaults_for(station_dir);
    QFile f(platform::with_separator(station_dir) + "station.ini");
    if (!f.open(QIODevice::ReadOnly)) return c;
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression port_key("^port(\\d+)$",
                                             QRegularExpression::CaseInsensitiveOption);
    QString section;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = ini_value(line.mid(eq + 1));
        if (section == "database") {
            if (key == "dsn")
                c.odbc_dsn = value;
            else if (key == "uid")
                c.odbc_uid = value;
            else if (key == "pwd" && !value.isEmpty())
                c.odbc_pwd = value;
            else if (key == "labdb" && !value.isEmpty())
                c.labdb_path = in_station_folder(station_dir, value);
            else if (key == "trace")
                c.labdb_trace = in_station_folder(station_dir, value);
        } else if (section == "documents") {
            if (key == "host" && !value.isEmpty()) c.document_host = value;
        } else if (section == "login") {
            if (key == "debug_password" && !value.isEmpty()) c.debug_password = value;
        } else if (section == "serial") {
            const QRegularExpressionMatch m = port_key.match(key);
            if (m.hasMatch() && !value.isEmpty())
                c.serial_devices.insert(m.captured(1).toInt(), value);
        }
    }
    return c;
}

StationConfig& station_config() {
    static StationConfig config = defaults_for(platform::working_dir());
    return config;
}

QString Station_Conn_String() {
    const StationConfig& c = station_config();
    using platform::connection_string_value;
    if (!c.odbc_dsn.isEmpty()) {
        return "DSN=" + connection_string_value(c.odbc_dsn) +
               ";UID=" + connection_string_value(c.odbc_uid) +
               ";PWD=" + connection_string_value(c.odbc_pwd) + ";QuotedID=No";
    }
    QString s = "LABDB=" + connection_string_value(c.labdb_path);
    if (!c.labdb_trace.isEmpty()) s += ";TRACE=" + connection_string_value(c.labdb_trace);
    return s;
}

/*
 * Turns the bytes of station.ini into a StationConfig by starting from built-in values and
 * overwriting them key by key. Every line it cannot use becomes a problem text that carries its
 * line number and at most a name-like key, never a value. load_station_config reads the file and
 * hands its bytes to parse_station_config. station_config holds the process-wide copy, which is
 * the working directory's defaults until a caller assigns to it; report_station_config then logs
 * the outcome and raises at most one alert. Station_Conn_String builds its string from that shared
 * copy, so it reflects whatever was assigned before the call.
 */
#include "data/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include "data/messages.h"
#include "platform/app_log.h"
#include "platform/db.h"
#include "platform/files.h"

namespace {

// Built-in values of the two passwords; an installation sets its own in station.ini.
const char* const kDefaultDatabasePassword = "rb5172kx";
const char* const kDefaultDebugPassword = "h7ojeb";

const char* const kFileName = "station.ini";

// Blanks around keys and values: spaces and tabs (a line's end may carry a carriage return).
QString trim_blanks(QString s) {
    // Two indices close in from both ends, so an all-blank line gives b == e and an empty string;
    // e.g. "\tkey \r" stops at b=1, e=4 and gives "key".
    qsizetype b = 0;
    qsizetype e = s.size();
    auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The value part of "key = value": the rest of the line, blanks around it dropped; a value in
// double quotes is what stands between them, blanks included.
QString ini_value(const QString& raw) {
    const QString t = trim_blanks(raw);
    // The size check keeps a lone '"' from counting as both quotes; e.g. `  " a "  ` gives " a "
    // with its blanks, and `""` gives an empty value.
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) return t.mid(1, t.size() - 2);
    return t;
}

// A file named in the config: relative names are taken from the station folder.
QString in_station_folder(const QString& station_dir, const QString& name) {
    // An empty name stays empty, so an unset trace never turns into the folder path itself.
    if (name.isEmpty() || QFileInfo(name).isAbsolute()) return name;
    return platform::with_separator(station_dir) + name;
}

// A key as it may appear in a report: keys are not secret, but a line of junk may hold anything,
// so only a short run of name characters is repeated.
QString shown_key(const QString& key) {
    // Runs of letters, digits, '_', '.' and '-' joined by single spaces, at most 40 characters;
    // e.g. "port1" is repeated, but "p@ss" is replaced by the fixed text.
    static const QRegularExpression name_like("^[A-Za-z0-9_.-]+( [A-Za-z0-9_.-]+)*$");
    return key.size() <= 40 && name_like.match(key).hasMatch()
               ? key
               : QStringLiteral("(a key that is not a name)");
}

// Values for absent keys; every other field keeps its StationConfig default, so file_found is
// false and default_serial_ports true.
StationConfig defaults_for(const QString& station_dir) {
    StationConfig c;
    c.odbc_pwd = QString::fromLatin1(kDefaultDatabasePassword);
    c.labdb_path = in_station_folder(station_dir, "labdb.sqlite");
    c.debug_password = QString::fromLatin1(kDefaultDebugPassword);
    c.document_host = "localhost";
    return c;
}

// Stores one key's value. Returns false for a key the station does not know.
bool apply_key(StationConfig& c, const QString& section, const QString& key, const QString& value,
               const QString& station_dir, QString& problem) {
    // Accepts port1 to port99999 with no leading zero; numbers above 32767 are turned down below
    // as unknown keys, e.g. port40000.
    static const QRegularExpression port_key("^port([1-9][0-9]{0,4})$");
    if (section == "database") {
        if (key == "dsn") {
            c.odbc_dsn = value;
        } else if (key == "uid") {
            c.odbc_uid = value;
        } else if (key == "pwd") {
            c.odbc_pwd = value;  // an empty value is an empty password
            // Lets report_station_config tell whether the built-in password is still sent when a
            // DSN is set.
            c.odbc_pwd_set = true;
        } else if (key == "labdb") {
            // Empty: the database file of the station folder, as without the key.
            c.labdb_path = in_station_folder(station_dir, value.isEmpty() ? "labdb.sqlite" : value);
        } else if (key == "trace") {
            // An empty value stays empty, which leaves TRACE out of Station_Conn_String.
            c.labdb_trace = in_station_folder(station_dir, value);
        } else {
            return false;
        }
        return true;
    }
    if (section == "documents") {
        // Each of these sections knows one key; any other key is reported by the caller as
        // unknown.
        if (key != "host") return false;
        c.document_host = value.isEmpty() ? QStringLiteral("localhost") : value;
        return true;
    }
    if (section == "login") {
        if (key != "debug_password") return false;
        c.debug_password = value;
        return true;
    }
    if (section == "serial") {
        const QRegularExpressionMatch m = port_key.match(key);
        if (!m.hasMatch() || m.captured(1).toInt() > 32767) return false;
        // An empty device still counts as a known key, so it is reported with its own problem
        // rather than as unknown. No map entry is made, and the added problem also turns off
        // default serial ports.
        if (value.isEmpty()) {
            problem = "no device is given for " + key;
            return true;
        }
        // QMap::insert replaces an earlier device for the same number, so the later line wins; the
        // caller reports the repeat.
        c.serial_devices.insert(m.captured(1).toInt(), value);
        return true;
    }
    return false;
}

}  // namespace

StationConfig parse_station_config(const QByteArray& text, const QString& station_dir) {
    StationConfig c = defaults_for(station_dir);
    // Any text counts as a found file, even empty text, so the report says the file was read
    // rather than not found.
    c.file_found = true;
    // Bad bytes become replacement characters and set hasError; parsing goes on, so the good lines
    // still take effect.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (utf8.hasError()) {
        c.problems << QStringLiteral(
            "the file is not UTF-8 text; characters that are not were "
            "replaced");
    }
    // Without this, a byte-order mark would stay in front of the first line, which would then not
    // start with '['.
    if (decoded.startsWith(QChar(0xFEFF))) decoded.remove(0, 1);

    static const QSet<QString> known_sections = {"database", "documents", "login", "serial"};
    QString section;             // the section being read, lower case
    bool in_section = false;     // a section line was seen (known or not)
    bool section_known = false;  // ... and the station knows it
    QSet<QString> seen;          // "section/key" already given
    const QStringList lines = decoded.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        const QString line = trim_blanks(lines[n]);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Catches "[database" and "[]". The three assignments below make later keys skip
            // silently at the section_known check, instead of being reported as standing before
            // any section or applied to the previous section.
            if (!line.endsWith(']') || line.size() < 3) {
                c.problems << where +
                                  "a section name must stand alone between [ and ]; the "
                                  "lines up to the next section are ignored";
                section.clear();
                in_section = true;
                section_known = false;
                continue;
            }
            // Blanks inside the brackets are dropped and case is folded, so "[ Database ]" becomes
            // "database".
            section = trim_blanks(line.mid(1, line.size() - 2)).toLower();
            in_section = true;
            section_known = known_sections.contains(section);
            if (!section_known) {
                c.problems << where + "unknown section [" + shown_key(section) +
                                  "]; its lines are ignored";
            }
            continue;
        }
        // A line starting with '=' (eq 0) or without '=' (eq -1) gets an empty key; splitting at
        // the first '=' lets a value hold further '=' signs.
        const qsizetype eq = line.indexOf('=');
        const QString key = eq > 0 ? trim_blanks(line.left(eq)).toLower() : QString();
        if (key.isEmpty()) {
            c.problems << where + "not \"key = value\", a [section] or a comment; ignored";
            continue;
        }
        if (!in_section) {
            c.problems << where + "key " + shown_key(key) + " stands before any [section]; ignored";
            continue;
        }
        if (!section_known) continue;  // reported once, at the section's line
        QString problem;
        if (!apply_key(c, section, key, ini_value(line.mid(eq + 1)), station_dir, problem)) {
            c.problems << where + "unknown key " + shown_key(key) + " in [" + section +
                              "]; ignored";
            continue;
        }
        if (!problem.isEmpty()) c.problems << where + problem;
        // The key is already lower case, so "DSN" and "dsn" in one section count as a repeat. Only
        // keys that apply_key accepted are remembered here.
        if (seen.contains(section + '/' + key)) {
            c.problems << where + key + " in [" + section +
                              "] is given again; this later line counts";
        }
        seen.insert(section + '/' + key);
    }
    // A problem of any kind, not only one in [serial], turns off the default serial devices; e.g.
    // one unknown key in [login] is enough.
    c.default_serial_ports = c.problems.isEmpty();
    return c;
}

StationConfig load_station_config(const QString& station_dir) {
    const QString path = platform::with_separator(station_dir) + kFileName;
    const QFileInfo info(path);
    // A dangling symlink does not exist but is a symlink, so it goes on to the open attempt and is
    // reported as unreadable rather than treated as absent.
    if (!info.exists() && !info.isSymLink()) return defaults_for(station_dir);
    QFile f(path);
    // A folder of that name and a file that fails to open both keep the defaults, but they set
    // file_found and clear default_serial_ports, like a parse with problems.
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        StationConfig c = defaults_for(station_dir);
        c.file_found = true;
        c.default_serial_ports = false;
        c.problems << QStringLiteral("the file cannot be read (%1); built-in values are used")
                          .arg(info.isDir() ? QStringLiteral("it is a folder") : f.errorString());
        return c;
    }
    return parse_station_config(f.readAll(), station_dir);
}

StationConfig& station_config() {
    // Function-local static: built on first call from the working directory's defaults; callers
    // replace it through the returned reference.
    static StationConfig config = defaults_for(platform::working_dir());
    return config;
}

void report_station_config(const StationConfig& c, const QString& station_dir) {
    using platform::app_log::write;
    const QString path = platform::with_separator(station_dir) + kFileName;
    const QString category = QStringLiteral("CONFIG");
    // When there are problems, the "read" line is left out and each problem is logged on its own
    // line below.
    if (!c.file_found) {
        write(category, path + " not found: built-in values are used");
    } else if (c.problems.isEmpty()) {
        write(category, path + " read");
    }
    for (const QString& p : c.problems) write(category, path + ", " + p);
    // Only with a DSN, because the password is part of the ODBC string alone.
    if (!c.odbc_dsn.isEmpty() && !c.odbc_pwd_set) {
        write(category, QStringLiteral("[database] has no pwd: the built-in database password "
                                       "is sent"));
    }
    if (c.problems.isEmpty()) return;
    QString message = "The installation file " + path + " has problems:\r\n\r\n";
    for (const QString& p : c.problems) message += "- " + p + "\r\n";
    if (!c.default_serial_ports) {
        message += "\r\nOnly the serial ports named in its [serial] section are opened.";
    }
    message += "\r\nPlease tell the laboratory's IT staff.";
    Show_Alert(message);
}

QString find_station_dir(const QString& from_environment, const QString& working_dir,
                         const QString& installed_dir) {
    if (!from_environment.isEmpty()) return from_environment;
    const QDir here(working_dir);
    if (here.exists(kFileName) || here.exists("settings.txt")) return working_dir;
    // An installed path that is missing or is a file falls through to the working directory.
    if (!installed_dir.isEmpty() && QFileInfo(installed_dir).isDir()) return installed_dir;
    return working_dir;
}

QString Station_Conn_String() {
    const StationConfig& c = station_config();
    using platform::connection_string_value;
    // A non-empty DSN decides the form: uid and pwd are sent and labdb and trace are ignored;
    // without one, only the embedded file and optional trace are used.
    if (!c.odbc_dsn.isEmpty()) {
        return "DSN=" + connection_string_value(c.odbc_dsn) +
               ";UID=" + connection_string_value(c.odbc_uid) +
               ";PWD=" + connection_string_value(c.odbc_pwd) + ";QuotedID=No";
    }
    QString s = "LABDB=" + connection_string_value(c.labdb_path);
    if (!c.labdb_trace.isEmpty()) s += ";TRACE=" + connection_string_value(c.labdb_trace);
    return s;
}

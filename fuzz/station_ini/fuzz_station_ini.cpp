// Fuzz target: the bytes of station.ini through the installation config reader, and the
// connection string made from what it read: that string must give back the same data source,
// user and password when it is parsed again, whatever characters they hold.
#include <QString>

#include "../common/fuzz_input.h"
#include "data/config.h"
#include "platform/db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StationConfig c = parse_station_config(text, "/srv/station");
    fuzz::check(c.file_found, "read as a file that was found");
    fuzz::check(!c.labdb_path.isEmpty(), "embedded database path");
    fuzz::check(c.odbc_pwd_set || !c.odbc_pwd.isEmpty(), "database password default");
    fuzz::check(c.default_serial_ports == c.problems.isEmpty(),
                "default ports only without problems");
    for (auto it = c.serial_devices.begin(); it != c.serial_devices.end(); ++it)
        fuzz::check(it.key() >= 1 && !it.value().isEmpty(), "serial device mapping");
    for (const QString& p : c.problems) fuzz::check(!p.contains('\n'), "a problem is one line");

    station_config() = c;
    const QString conn = Station_Conn_String();
    const QMap<QString, QString> parts = platform::parse_connection_string(conn);
    if (!c.odbc_dsn.isEmpty()) {
        fuzz::check(parts.value("DSN") == c.odbc_dsn, "data source round trip");
        fuzz::check(parts.value("UID") == c.odbc_uid, "user round trip");
        fuzz::check(parts.value("PWD") == c.odbc_pwd, "password round trip");
        fuzz::check(parts.value("QUOTEDID") == "No", "quoted identifiers");
        // A message that quotes the connection string shows it masked.
        const QString masked = platform::mask_connection_secrets("open " + conn + " failed", conn);
        fuzz::check(!masked.contains(conn), "connection string in a message");
    } else {
        fuzz::check(parts.value("LABDB") == c.labdb_path, "embedded path round trip");
        fuzz::check(parts.value("TRACE") == c.labdb_trace, "trace path round trip");
    }
    return 0;
}

// Fuzz target: the bytes of station.ini through the installation config reader, and the
// connection string made from what it read: that string must give back the same data source,
// user and password when it is parsed again, whatever characters they hold.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../common/fuzz_input.h"
#include "data/config.h"
#include "platform/db.h"

namespace {

const QString& folder() {
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile f(folder() + "/station.ini");
        fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "write station.ini");
        f.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    const StationConfig c = load_station_config(folder());
    fuzz::check(!c.labdb_path.isEmpty(), "embedded database path");
    fuzz::check(!c.odbc_pwd.isEmpty() && !c.debug_password.isEmpty(), "passwords have defaults");
    for (auto it = c.serial_devices.begin(); it != c.serial_devices.end(); ++it)
        fuzz::check(!it.value().isEmpty(), "empty serial device");

    station_config() = c;
    const QString conn = Station_Conn_String();
    const QMap<QString, QString> parts = platform::parse_connection_string(conn);
    if (!c.odbc_dsn.isEmpty()) {
        fuzz::check(parts.value("DSN") == c.odbc_dsn, "data source round trip");
        fuzz::check(parts.value("UID") == c.odbc_uid, "user round trip");
        fuzz::check(parts.value("PWD") == c.odbc_pwd, "password round trip");
        fuzz::check(parts.value("QUOTEDID") == "No", "quoted identifiers");
        // A message that quotes the connection string or the password shows neither.
        const QString masked = platform::mask_connection_secrets("open " + conn + " failed", conn);
        fuzz::check(!masked.contains(conn), "connection string in a message");
    } else {
        fuzz::check(parts.value("LABDB") == c.labdb_path, "embedded path round trip");
        fuzz::check(parts.value("TRACE") == c.labdb_trace, "trace path round trip");
    }
    return 0;
}

// The station program. It runs in its station folder (made its working directory): station.ini,
// settings.txt, the images folder, the Results folder and the log files live there. Without
// --station-dir the folder is $JXR_STATION_DIR, else the working directory when it is a station
// folder, else the installed station folder (PQ_INSTALLED_STATION_DIR).
//
//   jxr-station [--station-dir DIR] [--windowed]
//   jxr-station [--station-dir DIR] --check-db
//   jxr-station [--station-dir DIR] --trace LABNUMBER
//
// --station-dir DIR  use DIR as the station folder (the program changes into it)
// --windowed         show the login screen as a normal window instead of full-screen
// --check-db         runs every database call of the station against the data source of
//                    station.ini (writes rolled back), prints a table; exit code 0 when all
//                    pass. Needs no display.
// --trace LABNUMBER  prints what the station's own files hold on that sample (the provenance
//                    journal and the results log rows); exit code 1 when nothing. Needs no
//                    display, opens no database, writes no log line.

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/screens.h"
#include "check/db_check.h"
#include "data/config.h"
#include "data/db_access.h"
#include "instrument/provenance.h"
#include "platform/app_log.h"
#include "platform/comm_port.h"
#include "shell/fonts.h"
#include "shell/form_login.h"
#include "shell/forms.h"
#include "shell/screen_routines.h"
#include "shell/screen_scale.h"

namespace {

struct Options {
    QString station_dir;
    QString trace;
    bool windowed = false;
    bool check_db = false;
    bool ok = true;
    bool help = false;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--station-dir") == 0 && i + 1 < argc) {
            o.station_dir = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--windowed") == 0) {
            o.windowed = true;
        } else if (std::strcmp(argv[i], "--check-db") == 0) {
            o.check_db = true;
        } else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc) {
            o.trace = QString::fromLocal8Bit(argv[++i]).trimmed();
            if (o.trace.isEmpty()) o.ok = false;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            o.help = true;
        } else if (std::strncmp(argv[i], "-platform", 9) != 0) {
            std::fprintf(stderr, "jxr-station: unknown argument %s\n", argv[i]);
            o.ok = false;
        }
    }
    return o;
}

bool wants_check_db(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-db") == 0 || std::strcmp(argv[i], "--trace") == 0) {
            return true;
        }
    }
    return false;
}

int print_trace(const QString& lab_number) {
    const QString history = instrument::provenance::trace_text(QDir::currentPath(), lab_number);
    if (history.isEmpty()) {
        std::fprintf(stderr, "jxr-station: the files of %s hold nothing on %s\n",
                     QDir::currentPath().toLocal8Bit().constData(),
                     lab_number.toLocal8Bit().constData());
        return 1;
    }
    std::fputs(history.toLocal8Bit().constData(), stdout);
    return 0;
}

int check_database() {
    const StationConfig config = load_station_config(QDir::currentPath());
    for (const QString& p : config.problems) {
        std::fprintf(stderr, "station.ini: %s\n", p.toLocal8Bit().constData());
    }
    station_config() = config;
    const db_check::Report report =
        db_check::run(Station_Conn_String(), kConnectionTimeoutSeconds, kCommandTimeoutSeconds);
    std::fputs(db_check::format(report).toLocal8Bit().constData(), stdout);
    return report.passed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The database check and the trace run where there is no display (a terminal, a script).
    std::unique_ptr<QCoreApplication> app;
    double scale = 1.0;
    if (wants_check_db(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // One scale for the whole station, from the size of the screen it runs on.
        scale = shell::apply_screen_scale(argc, argv);
        app = std::make_unique<QApplication>(argc, argv);
    }
    const Options options = parse(argc, argv);
    if (options.help || !options.ok) {
        std::fprintf(stderr,
                     "usage: jxr-station [--station-dir DIR] [--windowed]\n"
                     "       jxr-station [--station-dir DIR] --check-db\n"
                     "       jxr-station [--station-dir DIR] --trace LABNUMBER\n");
        return options.ok ? 0 : 2;
    }
    const QString station_dir =
        !options.station_dir.isEmpty()
            ? options.station_dir
            : find_station_dir(qEnvironmentVariable("JXR_STATION_DIR"), QDir::currentPath(),
                               QStringLiteral(PQ_INSTALLED_STATION_DIR));
    if (!QDir::setCurrent(station_dir)) {
        std::fprintf(stderr, "jxr-station: cannot use %s as the station folder\n",
                     station_dir.toLocal8Bit().constData());
        return 2;
    }
    if (options.check_db) return check_database();
    if (!options.trace.isEmpty()) return print_trace(options.trace);

    platform::app_log::open(QDir::currentPath());
    platform::app_log::write(QStringLiteral("START"),
                             QStringLiteral("station started in %1").arg(QDir::currentPath()));
    if (scale != 1.0) {
        platform::app_log::write(
            QStringLiteral("START"),
            QStringLiteral("screens drawn at scale %1 for this screen size").arg(scale, 0, 'g', 6));
    }
    shell::register_font_substitutes();
    station_config() = load_station_config(QDir::currentPath());
    // "COM_PORT" N names the device of [serial] portN in station.ini (a device, a pty or "sim").
    // After a failed or partial read no port falls back to a default device.
    platform::set_serial_device_resolver(
        [](int16_t port) { return station_config().serial_devices.value(port); });
    platform::set_serial_default_devices(station_config().default_serial_ports);
    install_alert_presenter();
    register_station_screens();

    // The login screen is the start-up window: its load sets the connection string, the colours
    // and the status word.
    forms().Login().show_full_screen(options.windowed);
    // Problems of station.ini are told over the login screen, once the event loop runs.
    QTimer::singleShot(0, [] { report_station_config(station_config(), QDir::currentPath()); });
    const int code = app->exec();
    // Windows go before the application object does; no screen's unload code runs here.
    forms().release_all();
    platform::app_log::write(QStringLiteral("STOP"),
                             QStringLiteral("station ended (code %1)").arg(code));
    return code;
}

// Measures, on a fresh embedded laboratory database in a temporary folder:
//   - Rack_Load of a 20-position and of a 1000-position rack (milliseconds per load);
//   - rack acquisitions per second when 1, 2 and 8 station processes compete for the same racks
//     (each process repeatedly GETs every rack and PUTs back the ones it won).
// The competing stations are this program started again with --station.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/messages.h"
#include "labdb/admin.h"
#include "labdb/database.h"
#include "platform/errors.h"
#include "racks/rack.h"
#include "shell/employee.h"

namespace {

constexpr int16_t kEmployee = 1001;  // a current technician of the demo data

int64_t add_rack(const QString& db_path, const std::string& desc, int samples) {
    labdb::admin::NewRack rack;
    rack.rack_desc = desc;
    rack.test_group = "PQ";
    rack.samples = samples;
    return labdb::admin::add_rack(db_path.toStdString(), rack);
}

// The administration API makes racks of at most 200 samples; a 1000-position rack is made of
// five of them whose positions are moved onto the first, after its own.
int64_t add_big_rack(const QString& db_path, const std::string& desc, int parts) {
    const int64_t id = add_rack(db_path, desc, 200);
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.toUtf8().constData(), &db) != SQLITE_OK) {
        throw std::runtime_error("cannot open " + db_path.toStdString());
    }
    for (int part = 1; part < parts; ++part) {
        const int64_t other = add_rack(db_path, desc + "-part" + std::to_string(part), 200);
        const std::string sql =
            "UPDATE labrack_rack_positions SET RACK_ID = " + std::to_string(id) +
            ", POSITION = POSITION + " + std::to_string(200 * part) +
            " WHERE RACK_ID = " + std::to_string(other);
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error(text);
        }
    }
    sqlite3_close(db);
    return id;
}

void log_in(const QString& db_path, int16_t emp_num, const QString& station) {
    the_Rack();  // created first: it sets the station's own connection string
    g().Conn_String = "LABDB=" + db_path;
    the_Employee().Emp_Num = emp_num;
    the_Employee().Station = station;
}

// Child mode: --station DB STATION_NO SECONDS RACK_ID... ; prints "won refused failed". Every
// station is the same demo technician at a station of its own: the database tells holders apart
// by employee and station together.
int run_station(const QStringList& args) {
    if (args.size() < 5) return 2;
    log_in(args[1], kEmployee, "JXR-" + args[2]);
    const qint64 ms = args[3].toLongLong() * 1000;
    const QStringList ids = args.mid(4);
    long won = 0, refused = 0, failed = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        for (const QString& id : ids) {
            the_Rack().Rack_id = id;
            try {
                if (the_Rack().Rack_Status_Update("GET")) {
                    ++won;
                    the_Rack().Rack_Status_Update("PUT");
                } else {
                    ++refused;
                }
            } catch (const platform::RuntimeError&) {
                ++failed;
            }
        }
    }
    std::printf("%ld %ld %ld\n", won, refused, failed);
    return 0;
}

double time_loads(const QString& desc, int repeats, int* positions) {
    for (int i = 0; i < 2; ++i) the_Rack().Rack_Load(desc, "PQ");  // warm the file cache
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        the_Rack().Rack_Load(desc, "PQ");
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    *positions = the_Rack().Pos().Count();
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    set_alert_presenter(
        [](const QString& m) { std::fprintf(stderr, "alert: %s\n", m.toLocal8Bit().constData()); });
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "--station") return run_station(args);

    QTemporaryDir dir;
    const QString db_path = dir.filePath("bench.sqlite");
    labdb::Database::init(db_path.toStdString(), true);  // demo employees
    add_rack(db_path, "BENCH-20", 20);
    add_big_rack(db_path, "BENCH-1000", 5);
    QStringList race_ids;
    for (int r = 1; r <= 4; ++r) {
        race_ids << QString::number(add_rack(db_path, "RACE-" + std::to_string(r), 20));
    }

    log_in(db_path, kEmployee, "JXR");
    int n20 = 0, n1000 = 0;
    const double ms20 = time_loads("BENCH-20", 50, &n20);
    const double ms1000 = time_loads("BENCH-1000", 10, &n1000);
    std::printf("Rack_Load, %d positions:   %8.2f ms (median of 50)\n", n20, ms20);
    std::printf("Rack_Load, %d positions: %8.2f ms (median of 10)\n", n1000, ms1000);

    // One station alone, in this process: the cost of one acquisition and its release.
    {
        the_Rack().Rack_id = race_ids[0];
        const int pairs = 100;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < pairs; ++i) {
            the_Rack().Rack_Status_Update("GET");
            the_Rack().Rack_Status_Update("PUT");
        }
        std::printf("GET + PUT, one station in process: %6.2f ms per pair (mean of %d)\n",
                    t.nsecsElapsed() / 1e6 / pairs, pairs);
    }

    const int seconds = 3;
    for (int stations : {1, 2, 8}) {
        std::vector<QProcess*> procs;
        for (int s = 0; s < stations; ++s) {
            auto* p = new QProcess;
            p->start(app.applicationFilePath(),
                     QStringList{"--station", db_path, QString::number(s + 1),
                                 QString::number(seconds)} +
                         race_ids);
            procs.push_back(p);
        }
        long won = 0, refused = 0, failed = 0;
        for (QProcess* p : procs) {
            p->waitForFinished(-1);
            const QStringList parts =
                QString::fromLatin1(p->readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
            if (parts.size() == 3) {
                won += parts[0].toLong();
                refused += parts[1].toLong();
                failed += parts[2].toLong();
            }
            delete p;
        }
        std::printf(
            "%d station(s), 4 racks, %d s: %7.1f acquisitions/s, %7.1f refusals/s, "
            "%ld failed calls\n",
            stations, seconds, won / double(seconds), refused / double(seconds), failed);
    }
    return 0;
}

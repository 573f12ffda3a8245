// A long day at the station, on demand: N sample cycles, one after the other, with the real
// station window, rack screen and a fresh embedded laboratory database (the demo data and enough
// extra racks of 20 PQ samples), the simulated instrument in process with no pacing and no
// measuring time, and a manual clock that each pump turn moves on by 10 ms. The result dialog's
// poll is driven directly, so the pace is the station's own work per cycle: selecting the next
// sample, sending "MS", taking and scaling the reply, the results-log line, the database save,
// the questions and the redrawn tile.
//
// A cycle is one sample reading saved. The technician takes every next sample offered and
// declines every rerun; at the end of a rack the next of the day's racks is fetched by name.
//
// Printed: cycles per minute over the first and over the last window of cycles, with their ratio;
// resident memory after the first window and at the end, with the growth; and the counts that
// must agree: cycles, rows in the monthly results logs and PQ results in the database.
//
//   build/bin/bench_soak [cycles] [window]      defaults: 10000 cycles, windows of 500
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "instrument/form_test.h"
#include "labdb/admin.h"
#include "labdb/database.h"
#include "platform/files.h"
#include "platform/seams.h"
#include "platform/sim_comm_port.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "shell/employee.h"
#include "shell/form_alert.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/forms.h"
#include "shell/screen_routines.h"

namespace {

double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

struct Day {
    int cycles_wanted = 10000;
    int cycles = 0;      // sample readings saved
    int unexpected = 0;  // alerts other than the standard's
    QString last_alert;
};

Day day;

void answer(QWidget* dialog) {
    dialog->show();
    if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
        if (a->Message != "Standard Passed") {
            ++day.unexpected;
            day.last_alert = a->Message;
        }
        a->lbl_ok_Click();
    } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
        const QString& m = q->Message;
        const bool yes =
            m.startsWith("Establishing") || m.startsWith("The JXR Standard has not been run") ||
            (m.startsWith("Click yes to run sample") && day.cycles < day.cycles_wanted);
        if (yes) {
            q->lbl_Yes_Click();
        } else {
            q->lbl_no_Click();
        }
    } else if (auto* s = qobject_cast<Form_Search*>(dialog)) {
        s->Timer1_Timer();
    }
    dialog->hide();
}

// Turns the pump and the result dialog's poll until no reading is outstanding.
void drive(Form_Test& st) {
    while (Form_StableResult* d = st.stable_result()) {
        for (int i = 0; i < 10; ++i) platform::pump_events();
        if ((d = st.stable_result())) d->Timer1_Timer();
        // What the program's main loop does between events: windows closed since are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int first_ready_tile() {
    for (int i = 0; i < Form_Rack::kTiles && i < the_Rack().Pos().Count(); ++i) {
        if (the_Rack().Pos(i + 1).Status == "READY") return i;
    }
    return -1;
}

int results_log_rows(const QString& folder) {
    int rows = 0;
    QDirIterator it(folder, {"*.csv"}, QDir::Files);
    while (it.hasNext()) rows += std::max<qsizetype>(0, platform::read_lines(it.next()).size() - 1);
    return rows;
}

int database_results(const std::string& db) {
    int n = 0;
    for (const auto& r : labdb::admin::list_racks(db)) {
        if (r.test_group != "PQ") continue;
        for (const auto& res : labdb::admin::rack_results(db, r.rack_desc)) {
            if (res.result.find("PQ=") != std::string::npos) ++n;
        }
    }
    return n;
}

QString rack_name(int i) {
    return QString("SOAK-%1").arg(i, 5, 10, QChar('0'));
}

struct Window {
    double cycles_per_min = 0;
    double rss = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && !msg.startsWith("This plugin does not support") &&
            !msg.startsWith("QStandardPaths")) {
            std::fprintf(stderr, "%s\n", qPrintable(msg));
        }
    });
    day.cycles_wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int window = argc > 2 ? std::max(10, std::atoi(argv[2])) : 500;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        QFile f(dir.filePath("settings.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("COM_PORT;1;x\nMIN_JXR_READING;0;x\nSTD_LO;700;x\nSTD_HI;800;x\n");
    }
    const QString db = dir.filePath("labdb.sqlite");
    labdb::Database::init(db.toStdString(), true);
    const int racks = day.cycles_wanted / 20 + 2;
    for (int i = 1; i <= racks; ++i) {
        labdb::admin::NewRack r;
        r.rack_desc = rack_name(i).toStdString();
        r.test_group = "PQ";
        labdb::admin::add_rack(db.toStdString(), r);
    }

    platform::ManualClock clock;
    clock.install();
    platform::set_pump_hook([&clock] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        clock.advance_ms(10);
        return true;
    });
    Init_Colors();
    install_alert_presenter();
    the_Rack();
    g().Conn_String = "LABDB=" + db;
    the_Employee().Emp_Num = 1001;
    the_Employee().Full_name = QString("Maria Lopez");
    platform::set_serial_device_resolver([](int16_t) { return QString("sim"); });
    platform::set_modal_handler([](QWidget* d, QWidget*) { answer(d); });
    forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
    forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });

    jxrsim::Options o;
    o.fast = true;
    o.measure_ms = 0;
    o.holder.content = jxrsim::Content::Standard;
    platform::reset_sim_instrument(o);

    auto& st = dynamic_cast<Form_Test&>(forms().Test());
    auto& rack = dynamic_cast<Form_Rack&>(forms().Rack());
    st.Show();
    forms().Header().show();
    rack.Show(nullptr);
    st.img_Connect_Click(0);
    int tile = first_ready_tile();
    if (!st.is_online() || tile < 0) {
        std::fprintf(stderr, "bench_soak: the station did not come online with a rack\n");
        return 1;
    }
    rack.lbl_sample_Click(static_cast<int16_t>(tile));
    drive(st);
    if (!st.standard_passed()) {
        std::fprintf(stderr, "bench_soak: the standard did not pass\n");
        return 1;
    }

    QObject::connect(&st, &Form_Test::readingScaled, [&st](const QString&) {
        if (st.standard_run_mode()) return;
        ++day.cycles;
        // The next sample's true PQ: a spread of ordinary values.
        platform::sim_instrument().set_holder(
            jxrsim::Holder{jxrsim::Content::Sample, 20.0 + (day.cycles * 37) % 400});
    });
    platform::sim_instrument().set_holder(jxrsim::Holder{jxrsim::Content::Sample, 57});

    const int db_before = database_results(db.toStdString());
    std::vector<Window> windows;
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer in_window;
    in_window.start();
    int window_start = 0;
    int stalled = 0;
    int next_rack = 0;
    while (day.cycles < day.cycles_wanted) {
        tile = first_ready_tile();
        if (tile < 0) {
            // The next of the day's racks, found by its name as the search screen does; the
            // rack held so far is released first, as the navigation buttons do.
            if (!the_Rack().Rack_id.isEmpty()) the_Rack().Rack_Status_Update("PUT");
            rack.Get_Racks(-1, rack_name(++next_rack));
            tile = first_ready_tile();
            if (tile < 0) {
                std::fprintf(stderr,
                             "bench_soak: no rack with ready samples left after %d cycles\n",
                             day.cycles);
                break;
            }
        }
        const int before = day.cycles;
        rack.lbl_sample_Click(static_cast<int16_t>(tile));
        st.img_Start_Click(0);  // then the next sample offered, to the end of the rack
        drive(st);
        if (day.cycles == before && ++stalled > 3) {
            std::fprintf(stderr, "bench_soak: no progress at %d cycles; last alert: %s\n",
                         day.cycles, qPrintable(day.last_alert));
            break;
        }
        while (day.cycles - window_start >= window) {
            const double minutes = in_window.nsecsElapsed() / 60e9;
            windows.push_back({window / minutes, rss_mb()});
            window_start += window;
            in_window.restart();
            std::printf("  %6d cycles  %8.0f cycles/min  RSS %6.1f MB\n", window_start,
                        windows.back().cycles_per_min, windows.back().rss);
            std::fflush(stdout);
        }
    }
    const double total_min = wall.nsecsElapsed() / 60e9;

    const int csv_rows = results_log_rows(dir.filePath("Results"));
    const int db_rows = database_results(db.toStdString()) - db_before;
    std::printf("\ncycles %d in %.1f min (%.0f cycles/min overall)\n", day.cycles, total_min,
                day.cycles / total_min);
    if (windows.size() >= 2) {
        const Window& a = windows.front();
        const Window& b = windows.back();
        std::printf("pace   first %d cycles %8.0f/min, last %d cycles %8.0f/min, end/start %.2f\n",
                    window, a.cycles_per_min, window, b.cycles_per_min,
                    b.cycles_per_min / a.cycles_per_min);
        std::printf(
            "memory after the first %d cycles %.1f MB, at the end %.1f MB, growth %+.1f %%\n",
            window, a.rss, b.rss, 100.0 * (b.rss - a.rss) / a.rss);
    } else {
        std::printf("(fewer than two windows of %d cycles: no pace or memory comparison)\n",
                    window);
    }
    std::printf("counts cycles %d, results-log rows %d, database PQ results %d: %s\n", day.cycles,
                csv_rows, db_rows,
                day.cycles == csv_rows && csv_rows == db_rows ? "equal" : "NOT EQUAL");
    std::printf("alerts other than the standard's: %d%s%s\n", day.unexpected,
                day.unexpected ? "; last: " : "", qPrintable(day.last_alert));

    platform::set_modal_handler({});
    platform::set_pump_hook({});
    forms().release_all();
    return 0;
}

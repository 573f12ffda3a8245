// Measures the instrument station on the real event loop and clock, with the simulated
// instrument answering at 9600 baud on the in-process line, the real rack screen and a fresh demo
// laboratory database in a temporary station folder:
//   - the connect sequence (reboot question answered at once, SETRC, RDCD): wall time;
//   - the connect sequence against a silent instrument (6 s SETRC, 3 s QS): wall time and the
//     process's CPU time during it, which shows that the waits sleep instead of spinning;
//   - one sample cycle (start button to the result saved in the database and the tile redrawn),
//     with the instrument's measuring time set to 0, so what remains is the line, the 100 ms poll,
//     the scaling, the log line and the database save;
//   - within that cycle, the time from the reply's last character being read off the line to
//     the scaled result (the station takes a complete reply at the result dialog's next poll);
//   - for comparison, the CPU a wait would take that turned the event loop without sleeping.
// Questions are answered by a modal handler: Yes to the reboot and to the standard, No to the
// rerun and to the next sample.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "instrument/form_test.h"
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

double cpu_ms() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void answer(QWidget* dialog) {
    dialog->show();
    if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
        a->lbl_ok_Click();
    } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
        const bool yes = q->Message.startsWith("Establishing") ||
                         q->Message.startsWith("The JXR Standard has not been run");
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

// The simulated line, noting when the last character of a reply (its EOT) was read.
QElapsedTimer g_clock;
qint64 g_last_eot_ns = -1;

class TimingSimPort : public platform::SimCommPort {
  public:
    QString Input() override {
        QString text = SimCommPort::Input();
        if (text.endsWith(QChar(0x04))) g_last_eot_ns = g_clock.nsecsElapsed();
        return text;
    }
};

void print_spread(const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    std::printf("%-35s mean %6.1f ms  min %6.1f  max %6.1f  (%zu)\n", what, mean, v.front(),
                v.back(), v.size());
}

// Pumps the real event loop until done() or the limit.
bool wait_for(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        platform::pump_events();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform's notes about window operations it cannot do are noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && !msg.startsWith("This plugin does not support") &&
            !msg.startsWith("QStandardPaths")) {
            std::fprintf(stderr, "%s\n", qPrintable(msg));
        }
    });
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        QFile f(dir.filePath("settings.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;700;x\nSTD_HI;800;x\n");
    }
    const QString db = dir.filePath("labdb.sqlite");
    labdb::Database::init(db.toStdString(), true);
    Init_Colors();
    install_alert_presenter();
    the_Rack();
    g().Conn_String = "LABDB=" + db;
    the_Employee().Emp_Num = 1001;
    the_Employee().Full_name = QString("Maria Lopez");
    platform::set_serial_device_resolver([](int16_t) { return QString("sim"); });
    g_clock.start();
    platform::set_comm_port_factory([] { return std::make_unique<TimingSimPort>(); });
    platform::set_modal_handler([](QWidget* d, QWidget*) { answer(d); });
    forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
    forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });

    jxrsim::Options o;
    o.measure_ms = 0;
    o.holder.content = jxrsim::Content::Standard;
    platform::reset_sim_instrument(o);

    auto& st = dynamic_cast<Form_Test&>(forms().Test());
    auto& rack = dynamic_cast<Form_Rack&>(forms().Rack());
    st.Show();
    forms().Header().show();
    rack.Show(nullptr);

    QElapsedTimer t;
    t.start();
    st.img_Connect_Click(0);
    std::printf("connect (SETRC, RDCD):             %8.1f ms  online=%d\n", t.nsecsElapsed() / 1e6,
                st.is_online());

    // The standard, from a tap on the first ready tile.
    int tile = 0;
    while (tile < 20 && the_Rack().Pos(tile + 1).Status != "READY") ++tile;
    rack.lbl_sample_Click(static_cast<int16_t>(tile));
    wait_for([&] { return st.stable_result() == nullptr; }, 20000);
    std::printf("standard passed:                   %d\n", st.standard_passed());

    std::vector<double> cycle;
    std::vector<double> reply_to_result;
    QObject::connect(&st, &Form_Test::readingScaled, [&](const QString&) {
        if (g_last_eot_ns >= 0)
            reply_to_result.push_back((g_clock.nsecsElapsed() - g_last_eot_ns) / 1e6);
    });
    for (int i = 0; i < samples; ++i) {
        tile = 0;
        while (tile < 20 && the_Rack().Pos(tile + 1).Status != "READY") ++tile;
        if (tile >= 20) break;
        platform::sim_instrument().set_holder(jxrsim::Holder{jxrsim::Content::Sample, 100.0 + i});
        rack.lbl_sample_Click(static_cast<int16_t>(tile));
        t.restart();
        st.img_Start_Click(0);
        if (!wait_for([&] { return st.stable_result() == nullptr; }, 20000)) break;
        cycle.push_back(t.nsecsElapsed() / 1e6);
    }
    print_spread("sample cycle:", cycle);
    print_spread("last reply character -> result:", reply_to_result);

    // A silent instrument: the full 6 s + 3 s of waiting.
    jxrsim::Options silent = o;
    silent.starts_rebooted = false;
    platform::reset_sim_instrument(silent);
    platform::set_sim_reboot_on_open(false);
    t.restart();
    const double cpu0 = cpu_ms();
    st.img_Connect_Click(0);
    const double wall = t.nsecsElapsed() / 1e6;
    std::printf("connect, silent instrument:        %8.1f ms wall  %6.1f ms CPU (%.1f%%)\n", wall,
                cpu_ms() - cpu0, 100.0 * (cpu_ms() - cpu0) / wall);

    // What the same kind of wait costs when it turns the event loop without sleeping.
    t.restart();
    const double spin_cpu0 = cpu_ms();
    while (t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double spin_wall = t.nsecsElapsed() / 1e6;
    std::printf("for comparison, a 2 s spinning wait: %7.1f ms CPU (%.1f%%)\n",
                cpu_ms() - spin_cpu0, 100.0 * (cpu_ms() - spin_cpu0) / spin_wall);

    platform::set_modal_handler({});
    platform::set_comm_port_factory({});
    forms().release_all();
    return 0;
}

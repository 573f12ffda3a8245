#pragma once
// The instrument station under test: a temporary station folder (settings.txt, Results, the
// logs) that is the working directory, an embedded laboratory database with the demo data, the
// real rack screen, the simulated instrument on the serial line (no pacing), a manual clock that
// every pump turn moves on by 10 ms, and a modal handler that answers questions from a script
// and acknowledges alerts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "instrument/form_test.h"
#include "labdb/admin.h"
#include "labdb/database.h"
#include "platform/comm_port.h"
#include "platform/files.h"
#include "platform/seams.h"
#include "platform/sim_comm_port.h"
#include "print_qt.h"
#include "racks/form_rack.h"
#include "racks/form_search.h"
#include "racks/rack.h"
#include "shell/employee.h"
#include "shell/form_alert.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/forms.h"
#include "shell/screen_routines.h"

namespace stationtest {

struct SeenDialog {
    QString kind;  // "alert", "question"
    QString text;
};

inline const QString kSettings =
    "COM_PORT;1;serial port of the instrument\n"
    "MIN_JXR_READING;10;smallest reading taken as a result\n"
    "STD_LO;730;lowest passing standard\n"
    "STD_HI;770;highest passing standard\n";

class StationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous_dir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        folder = platform::with_separator(dir.path());
        write_settings(kSettings);

        reset_globals_for_tests();
        reset_employee_for_tests();
        reset_rack_for_tests();
        reset_forms_for_tests();
        clock.install();
        Init_Colors();
        install_alert_presenter();

        db_path = dir.filePath("labdb.sqlite");
        labdb::Database::init(db_path.toStdString(), true);
        the_Rack();  // sets the installation's connection string first
        g().Conn_String = "LABDB=" + db_path;
        Employee& emp = the_Employee();
        emp.Emp_Num = kTechnician;
        emp.Full_name = QString("Maria Lopez");

        jxrsim::Options o;
        o.fast = true;
        o.holder.content = jxrsim::Content::Standard;
        platform::reset_sim_instrument(o);
        platform::set_sim_reboot_on_open(true);
        platform::set_sim_line_trace([this](const QString& line) { line_trace << line; });
        platform::set_serial_device_resolver([this](int16_t) { return device; });

        platform::set_pump_hook([this] {
            ++pumps;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock.advance_ms(10);
            return true;
        });
        platform::set_modal_handler([this](QWidget* d, QWidget*) { on_modal(d); });

        forms().set_test_factory([this] { return std::make_unique<Form_Test>(debug_checked); });
        forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
    }

    void TearDown() override {
        reset_forms_for_tests();
        platform::set_modal_handler({});
        platform::set_pump_hook({});
        platform::set_sim_line_trace({});
        platform::set_serial_device_resolver({});
        set_alert_presenter({});
        reset_rack_for_tests();
        reset_employee_for_tests();
        reset_globals_for_tests();
        QDir::setCurrent(previous_dir);
        // Windows closed by the screens are deleted on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void write_settings(const QString& text) {
        QFile f(folder + "settings.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toLatin1());
    }

    // ---- Scripted answers
    void then_yes() { answers.push_back(kAnswerYes); }
    void then_no() { answers.push_back(kAnswerNo); }
    void then_exit() { answers.push_back(kAnswerExit); }

    void on_modal(QWidget* dialog) {
        dialog->show();
        if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
            dialogs.push_back({"alert", a->Message});
            a->lbl_ok_Click();
        } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
            dialogs.push_back({"question", q->Message});
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected question: " << q->Message.toStdString();
                q->lbl_exit_Click();
            } else {
                const int16_t a = answers.front();
                answers.pop_front();
                if (a == kAnswerYes) q->lbl_Yes_Click();
                if (a == kAnswerNo) q->lbl_no_Click();
                if (a == kAnswerExit) q->lbl_exit_Click();
            }
        } else if (auto* s = qobject_cast<Form_Search*>(dialog)) {
            if (s->auto_choice()) {
                s->Timer1_Timer();
            } else {
                ADD_FAILURE() << "the search dialog asked for a choice";
                s->lbl_exit_Click();
            }
        } else {
            ADD_FAILURE() << "unexpected modal dialog";
        }
        dialog->hide();
    }

    QStringList alerts() const {
        QStringList out;
        for (const SeenDialog& d : dialogs) {
            if (d.kind == "alert") out << d.text;
        }
        return out;
    }
    QStringList questions() const {
        QStringList out;
        for (const SeenDialog& d : dialogs) {
            if (d.kind == "question") out << d.text;
        }
        return out;
    }
    // The commands the simulated instrument received, in order.
    QStringList commands() const {
        QStringList out;
        for (const QString& l : line_trace) {
            if (l.startsWith("<- ")) {
                QString c = l.mid(3);
                c.remove("<STX>");
                c.remove("<EOT>");
                out << c;
            }
        }
        return out;
    }

    // ---- The station
    Form_Test& station() { return dynamic_cast<Form_Test&>(forms().Test()); }
    Form_Rack& rack() { return dynamic_cast<Form_Rack&>(forms().Rack()); }

    // Loads the working screens as the login does and shows them.
    void load_station() {
        Form_Test& st = station();
        st.Show();
        forms().Header().show();
        forms().Rack().Show(nullptr);
    }

    // The login's connect: the reboot question answered Yes.
    void connect_station() {
        then_yes();
        station().img_Connect_Click(0);
    }

    // Waits, pumping, until the condition holds or max_ms of clock time passed.
    bool pump_until(const std::function<bool()>& done, int max_ms = 20000) {
        for (int waited = 0; waited <= max_ms; waited += 10) {
            if (done()) return true;
            platform::pump_events();
        }
        return done();
    }

    // Lets the reading run: the result-stabilising dialog polls every 100 ms until it closes.
    // Returns false when the dialog is still open after max_ms.
    bool run_reading(int max_ms = 20000) {
        for (int waited = 0; waited <= max_ms; waited += 100) {
            Form_StableResult* d = station().stable_result();
            if (!d) return true;
            for (int i = 0; i < 10; ++i) platform::pump_events();
            if ((d = station().stable_result())) d->Timer1_Timer();
        }
        return station().stable_result() == nullptr;
    }

    void holder(jxrsim::Content content, double pq = 0) {
        platform::sim_instrument().set_holder(jxrsim::Holder{content, pq});
    }

    // Runs the standard from a tap on tile; the technician agrees to run it.
    void pass_standard(int tile) {
        holder(jxrsim::Content::Standard);
        then_yes();
        rack().lbl_sample_Click(static_cast<int16_t>(tile));
        ASSERT_TRUE(run_reading());
        ASSERT_TRUE(station().standard_passed()) << alerts().join("\n").toStdString();
        ASSERT_EQ(alerts().last(), "Standard Passed");
    }

    // Index of the first tile whose status is READY, -1 when none.
    int first_ready_tile() {
        for (int i = 0; i < Form_Rack::kTiles && i < the_Rack().Pos().Count(); ++i) {
            if (the_Rack().Pos(i + 1).Status == "READY") return i;
        }
        return -1;
    }

    // The work order shown on tile i.
    QString tile_work_order(int i) { return rack().lbl_sample(i)->text().trimmed(); }

    static constexpr int16_t kTechnician = 1001;
    QTemporaryDir dir;
    QString folder;
    QString previous_dir;
    QString db_path;
    QString device = "sim";
    bool debug_checked = false;
    platform::ManualClock clock;
    std::deque<int16_t> answers;
    std::vector<SeenDialog> dialogs;
    QStringList line_trace;
    long pumps = 0;
};

// The station loaded and online (the reboot question answered Yes), with the first READY tile of
// the loaded rack and its work order at hand.
class OnlineStationTest : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        load_station();
        connect_station();
        ASSERT_TRUE(station().is_online());
        tile = first_ready_tile();
        ASSERT_GE(tile, 0);
        work_order = tile_work_order(tile);
    }

    int tile = -1;
    QString work_order;
};

}  // namespace stationtest

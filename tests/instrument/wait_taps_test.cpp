// Every wait that turns the event loop, with every tap that can land while it runs: the connect
// (opening the port, SETRC, QS, the calibration record), a reading, the calibration scans, the
// rack choice and the leave-taking at exit. Whatever the tap does, the station keeps running on
// live windows (the sanitizer build of this program catches any use of a destroyed one), an exit
// ends the program once with one EXITRC, and a tap that asks for no exit leaves the station up.
#include <QPushButton>
#include <QTest>
#include <ostream>

#include "shell/form_login.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

enum class Wait { PortOpen, Setrc, Qs, Record, Reading, Calibration, RackChoice, CloseDown };
enum class Tap {
    Exit,
    ExitTwice,
    HeaderLogin,
    HeaderLoginThenExit,
    Tile,
    Next,
    Prev,
    Connect,
    ManualMode,
    AutoMode
};

// Case names, in the order of the enumerations.
const char* const kWaitNames[] = {"PortOpen", "Setrc",       "Qs",         "Record",
                                  "Reading",  "Calibration", "RackChoice", "CloseDown"};
const char* const kTapNames[] = {"Exit",       "ExitTwice", "HeaderLogin", "HeaderLoginThenExit",
                                 "Tile",       "Next",      "Prev",        "Connect",
                                 "ManualMode", "AutoMode"};

using Case = std::tuple<Wait, Tap>;

class WaitTaps : public StationTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        // The login screen exists for the whole run; its load sets the installation's connection
        // string, which the test's database replaces again.
        forms().Login();
        g().Conn_String = "LABDB=" + db_path;
        shell::set_exit_hook([this](int code) { exit_codes.push_back(code); });
        platform::set_pump_hook([this] {
            ++pumps;
            maybe_tap();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock.advance_ms(10);
            return true;
        });
        platform::set_modal_handler([this](QWidget* d, QWidget*) { answer(d); });
    }

    void TearDown() override {
        shell::set_exit_hook({});
        StationTest::TearDown();
    }

    // The technician agrees to connect, to run the standard and to run a sample, declines
    // everything else (a rerun, retrying a port) and lets the search dialog choose.
    void answer(QWidget* dialog) {
        dialog->show();
        if (auto* a = qobject_cast<Form_Alert*>(dialog)) {
            dialogs.push_back({"alert", a->Message});
            a->lbl_ok_Click();
        } else if (auto* q = qobject_cast<Form_AlertYesNo*>(dialog)) {
            dialogs.push_back({"question", q->Message});
            const bool yes = q->Message.contains("Reboot the instrument") ||
                             q->Message.contains("Standard has not been run");
            yes ? q->lbl_Yes_Click() : q->lbl_no_Click();
        } else if (auto* s = qobject_cast<Form_Search*>(dialog)) {
            in_search = true;
            maybe_tap();
            in_search = false;
            if (s->isVisible() && s->auto_choice()) {
                s->Timer1_Timer();
            } else {
                s->lbl_exit_Click();
            }
        }
        dialog->hide();
    }

    // ---- The tap, once, at the first turn of the wait under test
    void maybe_tap() {
        if (tapped || !in_wait || !in_wait()) return;
        tapped = true;
        tap(std::get<1>(GetParam()));
    }

    // A tap lands only on a control that is shown and enabled, as on the touch screen.
    bool tap_on(QWidget* w) {
        if (!w || !w->isVisible() || !w->isEnabled()) return false;
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    template <size_t N>
    bool tap_shown(const std::array<shell::PictureBox*, N>& pair) {
        for (shell::PictureBox* p : pair) {
            if (p && p->isVisible()) return tap_on(p);
        }
        return false;
    }

    void tap(Tap t) {
        Form_Rack& r = rack();
        switch (t) {
            case Tap::Exit:
                exit_landed = tap_on(r.lbl_exit);
                break;
            case Tap::ExitTwice:
                exit_landed = tap_on(r.lbl_exit);
                tap_on(r.lbl_exit);
                break;
            case Tap::HeaderLogin:
                tap_on(forms().Header().img_Login);
                break;
            case Tap::HeaderLoginThenExit:
                exit_landed =
                    tap_on(forms().Header().img_Login) && tap_on(forms().Login().cmd_Exit);
                break;
            case Tap::Tile:
                tap_on(r.lbl_sample(tile >= 0 ? tile : 0));
                break;
            case Tap::Next:
                tap_on(r.bttn_Nav(1));
                break;
            case Tap::Prev:
                tap_on(r.bttn_Nav(0));
                break;
            case Tap::Connect:
                if (st) tap_shown(st->img_Connect);
                break;
            case Tap::ManualMode:
                if (st) tap_shown(st->img_incMan);
                break;
            case Tap::AutoMode:
                if (st) tap_shown(st->img_IncAuto);
                break;
        }
    }

    // ---- Bringing the station to the wait
    void connect_online() {
        load_station();
        station().img_Connect_Click(0);
        ASSERT_TRUE(station().is_online());
        tile = first_ready_tile();
        ASSERT_GE(tile, 0);
    }

    // Pumps and lets the dialog timers tick while the condition holds (the station may be gone).
    void run_while(const std::function<bool()>& busy, int max_turns = 3000) {
        for (int i = 0; i < max_turns && busy(); ++i) {
            platform::pump_events();
            if (i % 10 != 9 || !st) continue;
            if (Form_StableResult* d = st->stable_result()) d->Timer1_Timer();
            if (Form_Calib* c = st->calib_dialog(); c && c->Timer1->isActive()) c->Timer1_Timer();
        }
    }

    void run_case() {
        const Wait w = wait;
        if (w == Wait::PortOpen) device = dir.filePath("no-such-line");
        if (w == Wait::Qs) {
            // An instrument that was not rebooted: SETRC goes unanswered and QS follows.
            platform::set_sim_reboot_on_open(false);
            jxrsim::Options o;
            o.fast = true;
            o.starts_rebooted = false;
            platform::reset_sim_instrument(o);
        }

        if (w == Wait::PortOpen || w == Wait::Setrc || w == Wait::Qs || w == Wait::Record) {
            load_station();
            st = &station();
            tile = first_ready_tile();
            in_wait = [this, w] {
                if (!st || !st->is_connecting()) return false;
                switch (w) {
                    case Wait::PortOpen:
                        return !st->is_port_open();
                    case Wait::Setrc:
                        return st->current_command() == "SETRC" && !st->is_online();
                    case Wait::Qs:
                        return st->current_command() == "QS";
                    default:
                        return st->current_command() == "RDCD";
                }
            };
            QTest::mouseClick(st->img_Connect[0], Qt::LeftButton);
            return;
        }

        connect_online();
        st = &station();
        if (w == Wait::Reading) {
            in_wait = [this] { return st && st->stable_result() != nullptr; };
            QTest::mouseClick(rack().lbl_sample(tile), Qt::LeftButton);  // the standard first
            ASSERT_NE(st->stable_result(), nullptr);
            run_while([this] { return st && st->stable_result() != nullptr; });
        } else if (w == Wait::Calibration) {
            st->img_Calib_Click(0);
            Form_Calib* d = st->calib_dialog();
            ASSERT_NE(d, nullptr);
            holder(jxrsim::Content::EmptyBottle);
            in_wait = [this] { return st && st->calib_dialog() && st->calib_dialog()->scanning(); };
            QTest::mouseClick(d->cmd_Calib[1], Qt::LeftButton);  // GO
            run_while(
                [this] { return st && st->calib_dialog() && st->calib_dialog()->scanning(); });
        } else if (w == Wait::RackChoice) {
            in_wait = [this] { return in_search; };
            ASSERT_TRUE(rack().bttn_Nav(1)->isVisible());
            QTest::mouseClick(rack().bttn_Nav(1), Qt::LeftButton);  // NEXT: the search chooses
        } else if (w == Wait::CloseDown) {
            in_wait = [this] { return st && st->current_command() == "EXITRC"; };
            QTest::mouseClick(rack().lbl_exit, Qt::LeftButton);
        }
    }

    // Back in the main event loop: what was put off until the waits returned happens now.
    void back_in_main_loop() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Wait wait = std::get<0>(GetParam());
    QPointer<Form_Test> st;
    std::function<bool()> in_wait;
    bool tapped = false;
    bool in_search = false;  // the search dialog is open
    bool exit_landed = false;
    int tile = -1;
    std::vector<int> exit_codes;
};

TEST_P(WaitTaps, TheStationSurvivesAndAnExitEndsItOnce) {
    run_case();
    back_in_main_loop();
    ASSERT_TRUE(tapped) << "the wait was never reached";

    const bool ends = exit_landed || wait == Wait::CloseDown;
    if (ends) {
        EXPECT_EQ(exit_codes, std::vector<int>({0}));
        EXPECT_FALSE(forms().test_loaded());
        EXPECT_TRUE(st.isNull()) << "the station window outlived the exit";
        // Leave is taken once, and only of an instrument whose line was opened.
        EXPECT_EQ(commands().count("EXITRC"), wait == Wait::PortOpen ? 0 : 1)
            << commands().join(" ").toStdString();
    } else {
        EXPECT_TRUE(exit_codes.empty());
        EXPECT_TRUE(forms().test_loaded());
        EXPECT_FALSE(st.isNull());
        EXPECT_EQ(commands().count("EXITRC"), 0);
    }
    EXPECT_FALSE(platform::wait_running());
    EXPECT_FALSE(platform::action_after_waits_pending());
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(kWaitNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
           kTapNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    EveryWaitEveryTap, WaitTaps,
    ::testing::Combine(::testing::Values(Wait::PortOpen, Wait::Setrc, Wait::Qs, Wait::Record,
                                         Wait::Reading, Wait::Calibration, Wait::RackChoice,
                                         Wait::CloseDown),
                       ::testing::Values(Tap::Exit, Tap::ExitTwice, Tap::HeaderLogin,
                                         Tap::HeaderLoginThenExit, Tap::Tile, Tap::Next, Tap::Prev,
                                         Tap::Connect, Tap::ManualMode, Tap::AutoMode)),
    case_name);

}  // namespace
}  // namespace stationtest

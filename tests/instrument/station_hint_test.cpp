// The hint line at the foot of the display: what the station waits for, why it is offline and
// what comes next; and the reading window's countdown.
#include <set>

#include "instrument/station_hint.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

using instrument::HintState;
using instrument::OfflineReason;

// Baseline for the online cases: port 1 open, station online and connected, standard passed. Each
// such case starts here and changes one or two flags to reach its hint.
HintState online_state() {
    HintState s;
    s.port_open = true;
    s.port = 1;
    s.online = true;
    s.connected = true;
    s.standard_passed = true;
    return s;
}

// Table of cases: each one resets the state, sets the flags of one situation and expects the exact
// hint text. An empty expected hint means the line shows nothing in that situation.
TEST(StationHint, EachStateSaysWhatTheStationWaitsForOrWhatComesNext) {
    struct Case {
        const char* name;
        std::function<void(HintState&)> set;
        QString hint;
    };
    const std::vector<Case> cases = {
        {"opening the port",
         [](HintState& s) {
             // Starting from a default state leaves the case's own flags as the only ones set.
             s = {};
             s.connecting = true;
             s.port = 3;
         },
         "Connecting: opening COM_PORT 3 ..."},
        {"SETRC just sent",
         [](HintState& s) {
             s = {};
             s.connecting = true;
             s.port_open = true;
             s.command = "SETRC";
         },
         "Connecting, step 1 of 2: waiting for the JXR to answer, 6 s left"},
        {"SETRC 5.2 s ago",
         [](HintState& s) {
             s = {};
             s.connecting = true;
             s.port_open = true;
             s.command = "SETRC";
             // The two SETRC cases fix the countdown: at 0 ms of command age the hint reads 6 s
             // left, and at 5200 ms it reads 1 s.
             s.command_age_ms = 5200;
         },
         "Connecting, step 1 of 2: waiting for the JXR to answer, 1 s left"},
        {"QS past its limit never counts below zero",
         [](HintState& s) {
             s = {};
             s.connecting = true;
             s.port_open = true;
             s.command = "QS";
             // At 3900 ms QS is past its limit, so the time left would be negative; the expected 0
             // shows it is held at zero and never printed below it.
             s.command_age_ms = 3900;
         },
         "Connecting, step 2 of 2: asking the JXR for its status, 0 s left"},
        {"reading the record",
         [](HintState& s) {
             s = {};
             s.connecting = true;
             s.port_open = true;
             s.command = "RDCD";
             // One second into RDCD the hint reads 4 s left; this step is not numbered as one of
             // the two connect steps.
             s.command_age_ms = 1000;
         },
         "Connecting: reading the calibration record, 4 s left"},
        {"no answer", [](HintState& s) { s = {}; s.offline = OfflineReason::NoAnswer; },
         "The JXR did not answer. Check that it is on and the cable is in, then tap CONNECT."},
        {"not rebooted", [](HintState& s) { s = {}; s.offline = OfflineReason::NotRemote; },
         "The JXR answered but is not in remote mode. Reboot it, then tap CONNECT."},
        {"port",
         [](HintState& s) {
             s = {};
             s.port = 2;
             // The port number in the message comes from s.port, here 2, not from the offline
             // reason.
             s.offline = OfflineReason::PortNotOpened;
         },
         "COM_PORT 2 could not be opened. Check the cable, then tap CONNECT."},
        {"line lost", [](HintState& s) { s = {}; s.offline = OfflineReason::LineLost; },
         "The line to the JXR was lost. Check the cable, then tap CONNECT."},
        {"never connected", [](HintState& s) { s = {}; }, "Tap CONNECT to connect to the JXR."},
        {"online, reboot declined",
         [](HintState& s) {
             s = online_state();
             // Online but not connected: the reboot was declined, so measuring needs another
             // CONNECT.
             s.connected = false;
         },
         "Not connected: tap CONNECT and reboot the JXR to measure."},
        {"standard due",
         [](HintState& s) {
             s = online_state();
             s.standard_passed = false;
         },
         "Next: run the 750 standard."},
        {"standard due but a reading runs",
         [](HintState& s) {
             s = online_state();
             s.standard_passed = false;
             // While a reading runs (busy), the standard-due hint is held back and the line stays
             // empty.
             s.busy = true;
         },
         ""},
        {"ready, nothing shown", [](HintState& s) { s = online_state(); }, ""},
        {"reading of the selected sample",
         [](HintState& s) {
             s = online_state();
             s.result_shown = true;
             s.result_sample = "A1";
             // The result shown belongs to the selected sample, so nothing needs marking.
             s.current_sample = "A1";
         },
         ""},
        {"another sample selected",
         [](HintState& s) {
             s = online_state();
             s.result_shown = true;
             s.result_sample = "A1";
             s.current_sample = "B2";
         },
         "Shown above: the previous reading, of sample A1."},
        {"standard shown, a sample selected",
         [](HintState& s) {
             s = online_state();
             s.result_shown = true;
             // When the shown result is the standard's, the hint names the standard; result_sample
             // is left empty in this case.
             s.result_is_standard = true;
             s.current_sample = "B2";
         },
         "Shown above: the previous reading, of the standard."},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message from this iteration.
        SCOPED_TRACE(c.name);
        HintState s;
        c.set(s);
        EXPECT_EQ(instrument::station_hint(s), c.hint);
    }
}

// The station with every hint it showed while pumping.
class HintAtTheStation : public StationTest {
  protected:
    // Every pump turns the event loop, moves the test clock on 10 ms and, while the station is
    // loaded, refreshes the hint and records its text if shown. A blocking connect keeps pumping,
    // so hints that appear only briefly inside it still reach `seen`.
    void SetUp() override {
        StationTest::SetUp();
        platform::set_pump_hook([this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            clock.advance_ms(10);
            // The station form may not be loaded yet, or may already be gone, when a pump runs.
            if (forms().test_loaded()) {
                station().refresh_hint();
                if (station().lbl_Hint->isVisible()) seen.insert(station().lbl_Hint->text());
            }
            return true;
        });
    }
    // Refreshes first so the text matches the current state. A hidden label returns an empty
    // string, so "" matches both a hidden and an empty hint.
    QString hint() {
        station().refresh_hint();
        return station().lbl_Hint->isVisible() ? station().lbl_Hint->text() : QString();
    }
    // A set: repeats of the same hint collapse and order is lost, so the tests check only that a
    // text appeared.
    std::set<QString> seen;
};

TEST_F(HintAtTheStation, ConnectToAnInstrumentNotRebootedCountsDownAndSaysWhy) {
    // SETRC goes unanswered on an instrument that was not rebooted, so the connect moves on to QS
    // and ends offline.
    platform::set_sim_reboot_on_open(false);
    jxrsim::Options o;
    o.fast = true;
    o.starts_rebooted = false;
    platform::reset_sim_instrument(o);
    load_station();
    connect_station();
    ASSERT_FALSE(station().is_online());
    // Each of these countdown texts must have been shown at least once while the connect pumped.
    for (const char* h : {"Connecting, step 1 of 2: waiting for the JXR to answer, 6 s left",
                          "Connecting, step 1 of 2: waiting for the JXR to answer, 1 s left",
                          "Connecting, step 2 of 2: asking the JXR for its status, 3 s left",
                          "Connecting, step 2 of 2: asking the JXR for its status, 1 s left"}) {
        EXPECT_TRUE(seen.count(h)) << h;
    }
    EXPECT_EQ(hint(), "The JXR answered but is not in remote mode. Reboot it, then tap CONNECT.");
    // The hint adds its explanation without replacing the status label's text.
    EXPECT_EQ(station().lbl_JXRResult->text(), "---OFFLINE---");  // the written status stays
}

TEST_F(HintAtTheStation, SilentInstrumentAndClosedPortAreToldApart) {
    load_station();
    // A silent instrument yields the no-answer hint.
    platform::sim_instrument().set_fault(jxrsim::Fault::Silence);
    connect_station();
    ASSERT_FALSE(station().is_online());
    EXPECT_EQ(hint(),
              "The JXR did not answer. Check that it is on and the cable is in, then tap CONNECT.");

    // A device path that does not exist makes the port fail to open, a different offline reason.
    device = folder + "no-such-tty";
    then_yes();  // reboot
    then_no();   // do not try the port again
    station().img_Connect_Click(0);
    EXPECT_EQ(hint(), "COM_PORT 1 could not be opened. Check the cable, then tap CONNECT.");
}

TEST_F(HintAtTheStation, NextStepAndThePreviousReadingAreMarked) {
    load_station();
    connect_station();
    ASSERT_TRUE(station().is_online());
    // Right after connecting, the standard is due.
    EXPECT_EQ(hint(), "Next: run the 750 standard.");
    const int tile = first_ready_tile();
    ASSERT_GE(tile, 0);
    pass_standard(tile);
    // Once the standard has passed and its reading is shown for no selected sample, the line is
    // empty.
    EXPECT_EQ(hint(), "");

    // A sample selected: the standard's reading above is the previous one.
    holder(jxrsim::Content::Sample, 300);
    // Selecting a sample while the standard's reading is still shown makes that reading the
    // previous one.
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_FALSE(station().current_sample_id().isEmpty());
    EXPECT_EQ(hint(), "Shown above: the previous reading, of the standard.");

    // Its reading: the countdown runs in the reading window, and the result is its own.
    then_no();  // no rerun
    then_no();  // not the next sample now
    station().img_Start_Click(0);
    ASSERT_NE(station().stable_result(), nullptr);
    EXPECT_EQ(station().stable_result()->lbl_Countdown->text(), "Reading ... 15 s left");
    clock.advance_ms(4500);
    // Called directly so the label follows the advanced clock without waiting for the window's
    // timer; 4500 ms take it from 15 to 11 s left, so the half second still counts.
    station().stable_result()->show_countdown();
    EXPECT_EQ(station().stable_result()->lbl_Countdown->text(), "Reading ... 11 s left");
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(hint(), "");

    // Reconnecting with a reboot makes the standard due again.
    connect_station();
    // A reconnect with a reboot clears the passed standard.
    EXPECT_EQ(hint(), "Next: run the 750 standard.");
}

}  // namespace
}  // namespace stationtest

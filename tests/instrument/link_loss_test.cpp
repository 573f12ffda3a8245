// The serial line going away while the station is connected (the USB adapter pulled out): the
// station goes offline at once, tells the technician once, refuses samples, does not freeze in a
// reading or in the calibration dialog, and connects again once the cable is back.
#include "station_fixture.h"

namespace stationtest {
namespace {

const QString kLostAlert =
    "The connection to the JXR was lost (COM_PORT 1, sim).\r\n\r\nCheck the cable, then click "
    "the connect button to connect again.";
const QString kRefused = "Communication with the JXR has not been established or has been severed.";

class LinkLoss : public OnlineStationTest {
  protected:
    // Pulls the plug and lets the notification arrive.
    void pull_plug() {
        platform::pull_sim_plug();
        ASSERT_TRUE(pump_until([&] { return alerts().contains(kLostAlert); }, 1000))
            << alerts().join("\n").toStdString();
    }

    void expect_offline() {
        Form_Test& st = station();
        EXPECT_FALSE(st.is_online());
        EXPECT_FALSE(st.is_connected());
        EXPECT_FALSE(st.is_port_open());
        EXPECT_FALSE(st.MSComm1->PortOpen());
        EXPECT_EQ(st.lbl_JXRResult->text(), "---OFFLINE---");
        EXPECT_TRUE(st.img_Start[0]->isHidden());
        EXPECT_FALSE(st.img_Start[1]->isHidden());
        EXPECT_TRUE(st.img_Calib[0]->isHidden());
        EXPECT_FALSE(st.img_Calib[1]->isHidden());
    }

    // Measures the selected sample with the given true PQ; the rerun is declined and the next
    // sample not taken now. Returns the result shown.
    QString measure(double pq) {
        holder(jxrsim::Content::Sample, pq);
        then_no();  // no rerun
        then_no();  // not the next sample now
        station().img_Start_Click(0);
        EXPECT_TRUE(run_reading());
        return station().lbl_JXRResult->text();
    }

    int saved_rows(const QString& wo) {
        int n = 0;
        for (const auto& r : labdb::admin::rack_results(db_path.toStdString(),
                                                        the_Rack().Rack_Desc.toStdString())) {
            if (QString::fromStdString(r.work_order_no) == wo) ++n;
        }
        return n;
    }
};

TEST_F(LinkLoss, OfflineAtOnceSamplesRefusedAndTheConnectButtonBringsItBack) {
    pass_standard(tile);
    const QStringList sent_before = commands();
    pull_plug();
    expect_offline();
    EXPECT_EQ(alerts().count(kLostAlert), 1);
    // Nothing was sent to find out: the control itself reported the loss.
    EXPECT_EQ(commands(), sent_before);

    // A tap on a sample is refused with the usual message; the start button does nothing.
    EXPECT_FALSE(station().Process_Sample(static_cast<int16_t>(tile), work_order, "READY"));
    EXPECT_EQ(alerts().last(), kRefused);
    station().img_Start_Click(0);
    EXPECT_EQ(station().stable_result(), nullptr);

    // Still unplugged: the connect button tries, the technician gives up, the station stays
    // offline and usable.
    then_yes();  // reboot
    then_no();   // the port cannot be opened: stop trying
    station().img_Connect_Click(0);
    expect_offline();
    EXPECT_FALSE(station().is_connecting());
    EXPECT_TRUE(questions().last().contains("cannot be opened"))
        << questions().last().toStdString();

    // Plugged back in: connected, the record read, the standard required again, then a sample
    // is measured and saved as before.
    platform::plug_sim_back_in();
    connect_station();
    Form_Test& st = station();
    EXPECT_TRUE(st.is_online());
    EXPECT_TRUE(st.is_connected());
    EXPECT_TRUE(st.is_port_open());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
    EXPECT_FALSE(st.img_Start[0]->isHidden());
    EXPECT_FALSE(st.standard_passed());
    pass_standard(tile);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_NEAR(measure(333).toInt(), 333, 8);
    EXPECT_EQ(saved_rows(work_order), 1);
    EXPECT_EQ(alerts().count(kLostAlert), 1);
}

TEST_F(LinkLoss, ReadingInProgressEndsAtOnceAndTheStationIsUsableAfter) {
    pass_standard(tile);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(g().Current_Position, tile);
    holder(jxrsim::Content::Sample, 333);
    station().img_Start_Click(0);
    ASSERT_NE(station().stable_result(), nullptr);
    EXPECT_FALSE(station().isEnabled());
    // The adapter goes with "MS" sent and its reply still on the line.
    const QDateTime start = platform::now();
    platform::pull_sim_plug();

    const QString lost_in_reading =
        "The connection to the JXR was lost (COM_PORT 1, sim).\r\n\r\nThe reading under way "
        "ended without a result; nothing was saved.\r\n\r\nCheck the cable, then click the "
        "connect button to connect again.";
    ASSERT_TRUE(pump_until([&] { return alerts().contains(lost_in_reading); }, 1000))
        << alerts().join("\n").toStdString();
    Form_Test& st = station();
    EXPECT_LT(start.msecsTo(platform::now()), 1000);
    EXPECT_EQ(st.stable_result(), nullptr);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    expect_offline();
    // Nothing more is said about the reading later.
    for (int i = 0; i < 2000; ++i) platform::pump_events();
    EXPECT_EQ(alerts().count(lost_in_reading), 1);
    EXPECT_FALSE(alerts().join("\n").contains("Result transmission was not detected"))
        << alerts().join("\n").toStdString();
    EXPECT_EQ(saved_rows(work_order), 0);
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "READY");

    // Back on the line: reconnect, the standard again, and the same sample is measured.
    platform::plug_sim_back_in();
    connect_station();
    ASSERT_TRUE(st.is_online());
    pass_standard(tile);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_NEAR(measure(333).toInt(), 333, 8);
    EXPECT_EQ(saved_rows(work_order), 1);
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "DONE");
}

TEST_F(LinkLoss, OpenCalibrationDialogIsClosedAndTheWindowsEnabled) {
    station().img_Calib_Click(0);
    Form_Calib* d = station().calib_dialog();
    ASSERT_NE(d, nullptr);
    holder(jxrsim::Content::EmptyBottle);
    d->cmd_Calib_Click(1);  // the zero scans start
    ASSERT_TRUE(d->scanning());
    EXPECT_FALSE(station().isEnabled());

    pull_plug();
    Form_Test& st = station();
    EXPECT_EQ(st.calib_dialog(), nullptr);
    EXPECT_FALSE(st.isCalibrating);
    EXPECT_FALSE(st.isCalibrated);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_TRUE(forms().Header().isEnabled());
    expect_offline();  // not the status the dialog found when it opened
    EXPECT_FALSE(platform::file_exists(folder + "calibration.csv"));
    // Time passes without further messages: nothing is left polling the dead line.
    for (int i = 0; i < 2000; ++i) platform::pump_events();
    EXPECT_EQ(alerts(), QStringList({kLostAlert}));
}

TEST_F(LinkLoss, LossWhileNotConnectedIsStillReported) {
    // The reboot question declined after a connect: the port is open but the station counts as
    // not connected. The loss still closes the port and is reported.
    then_no();
    station().img_Connect_Click(0);
    ASSERT_FALSE(station().is_connected());
    pull_plug();
    expect_offline();
    EXPECT_EQ(alerts().count(kLostAlert), 1);
}

}  // namespace
}  // namespace stationtest

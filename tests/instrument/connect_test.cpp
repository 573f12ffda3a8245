// Loading the station window and connecting the instrument: the reboot question, SETRC, the
// status query when the instrument stays silent, reading the calibration record, a port that
// cannot be opened, and settings that are missing or not numbers.
#include "station_fixture.h"

namespace stationtest {
namespace {

class Connect : public StationTest {};

TEST_F(Connect, LoadSetsTheStationUp) {
    load_station();
    Form_Test& st = station();
    EXPECT_EQ(g().Station_Dir, folder);
    EXPECT_EQ(g().Images_Dir, folder + "images/");
    EXPECT_TRUE(platform::folder_exists(folder + "Results"));
    EXPECT_EQ(g().Curr_TestGroup, "PQ");
    EXPECT_EQ(the_Employee().Station, "JXR");
    EXPECT_EQ(the_Rack().softWare_Name, "JXR");
    EXPECT_EQ(st.min_reading(), 10);
    EXPECT_TRUE(st.advanced_mode());  // the rack screen's load ran Init
    EXPECT_EQ(st.lbl_Inc->text(), "ADVANCED SAMPLING MODE");
    EXPECT_EQ(st.lbl_JXRResult->text(), "--- OFFLINE ---");
    EXPECT_FALSE(g().Debug_Mode);
    // The first outstanding rack was loaded by the rack screen inside the station's load.
    EXPECT_FALSE(the_Rack().Rack_id.isEmpty());
    // Disabled looks until the instrument is online.
    EXPECT_TRUE(st.img_Start[0]->isHidden());
    EXPECT_FALSE(st.img_Start[1]->isHidden());
    EXPECT_TRUE(st.img_Calib[0]->isHidden());
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join("\n").toStdString();
}

TEST_F(Connect, RebootYesBringsTheInstrumentOnlineWithItsRecord) {
    load_station();
    connect_station();
    Form_Test& st = station();
    ASSERT_EQ(questions().size(), 1);
    EXPECT_EQ(questions()[0],
              "Establishing a connection to the JXR.\r\n\r\nReboot the instrument and click Yes "
              "when the date and time information has been displayed. \r\nNOTE: This requires "
              "user to rerun JXR Standard.\r\n\r\nclick No to abort");
    EXPECT_EQ(commands(), QStringList({"SETRC", "RDCD"}));
    EXPECT_TRUE(st.is_online());
    EXPECT_TRUE(st.is_connected());
    EXPECT_TRUE(st.is_port_open());
    EXPECT_FALSE(st.is_connecting());
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
    EXPECT_EQ(st.lbl_Calib->text(), "+00100+01000");
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    EXPECT_FALSE(st.standard_passed());
    EXPECT_FALSE(st.img_Start[0]->isHidden());
    EXPECT_FALSE(st.img_Calib[0]->isHidden());
    // The log of replies, newest first.
    EXPECT_TRUE(st.txt_Bffr->toPlainText().startsWith("RDCD+00100+01000\nSETRC\n"))
        << st.txt_Bffr->toPlainText().toStdString();
}

TEST_F(Connect, SilentInstrumentGetsTheStatusQueryAndStaysOffline) {
    platform::set_sim_reboot_on_open(false);
    jxrsim::Options o;
    o.fast = true;
    o.starts_rebooted = false;  // not rebooted: SETRC goes unanswered
    platform::reset_sim_instrument(o);
    load_station();
    const QDateTime start = platform::now();
    connect_station();
    Form_Test& st = station();
    EXPECT_EQ(commands(), QStringList({"SETRC", "QS"}));
    // 6 whole seconds for SETRC, then more than 3 for QS.
    const qint64 waited = start.msecsTo(platform::now());
    EXPECT_GE(waited, 9000);
    EXPECT_LT(waited, 11000);
    EXPECT_FALSE(st.is_online());
    EXPECT_FALSE(st.is_connected());
    EXPECT_EQ(st.lbl_JXRResult->text(), "---OFFLINE---");
    EXPECT_TRUE(st.calibration_data().isEmpty());
    EXPECT_TRUE(st.img_Start[0]->isHidden());
    // The idle status does not bring it online, and the buffer was emptied.
    EXPECT_TRUE(st.Bffr.isEmpty());
    EXPECT_TRUE(st.txt_Bffr->toPlainText().startsWith("QSIDLE"));
}

TEST_F(Connect, RebootNoLeavesTheLinkAsItWas) {
    load_station();
    then_no();
    station().img_Connect_Click(0);
    Form_Test& st = station();
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_FALSE(st.is_connected());
    EXPECT_EQ(st.lbl_JXRResult->text(), "---OFFLINE---");

    // Online, then No to the reconnect: not connected, label ONLINE, samples refused (that a
    // passed standard stays passed is checked with the sample workflow).
    connect_station();
    ASSERT_TRUE(st.is_online());
    then_no();
    st.img_Connect_Click(0);
    EXPECT_FALSE(st.is_connected());
    EXPECT_TRUE(st.is_online());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    const int tile = first_ready_tile();
    ASSERT_GE(tile, 0);
    EXPECT_FALSE(st.Process_Sample(static_cast<int16_t>(tile), "x", "READY"));
    EXPECT_EQ(alerts().last(),
              "Communication with the JXR has not been established or has been severed.");
}

TEST_F(Connect, PortThatCannotBeOpenedIsRetriedUntilTheTechnicianDecides) {
    device = folder + "no-such-tty";
    load_station();
    Form_Test& st = station();
    // First question: reboot. Second: the port failed for a few seconds, try again? Yes -
    // and meanwhile the cable is plugged in (the port now leads to the instrument).
    then_yes();
    then_yes();
    int asked = 0;
    platform::set_modal_handler([&](QWidget* d, QWidget*) {
        if (auto* q = qobject_cast<Form_AlertYesNo*>(d)) {
            if (q->Message.contains("cannot be opened")) {
                ++asked;
                EXPECT_TRUE(st.is_connecting());
                EXPECT_TRUE(q->Message.contains("COM_PORT 1")) << q->Message.toStdString();
                EXPECT_TRUE(q->Message.contains("no-such-tty")) << q->Message.toStdString();
                device = "sim";
            }
        }
        on_modal(d);
    });
    st.img_Connect_Click(0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(st.is_online());
    EXPECT_EQ(st.calibration_data(), "+00100+01000");

    // Giving up ends offline, without freezing.
    device = folder + "no-such-tty";
    then_yes();
    then_no();
    st.img_Connect_Click(0);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(st.is_connecting());
    EXPECT_FALSE(st.is_connected());
    EXPECT_FALSE(st.is_online());
    EXPECT_EQ(st.lbl_JXRResult->text(), "---OFFLINE---");
}

TEST_F(Connect, PortIsNotOpenedDuringARackNavigation) {
    load_station();
    Form_Test& st = station();
    st.Nav_Start();
    then_yes();  // reboot
    then_no();   // the port stays closed: give up
    st.img_Connect_Click(0);
    EXPECT_FALSE(st.is_connecting());
    EXPECT_FALSE(st.is_online());
    EXPECT_TRUE(questions().last().contains("cannot be opened"))
        << questions().last().toStdString();
    EXPECT_TRUE(commands().isEmpty());
    st.Nav_End();
    connect_station();
    EXPECT_TRUE(st.is_online());
}

TEST_F(Connect, MissingOrBadSettingsAreNamedNotFatal) {
    write_settings("MIN_JXR_READING;ten;smallest reading\nSTD_LO;730;x\nSTD_HI;770;x\n");
    load_station();
    Form_Test& st = station();
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].contains("MIN_JXR_READING")) << alerts()[0].toStdString();
    EXPECT_TRUE(alerts()[0].contains(folder + "settings.txt")) << alerts()[0].toStdString();
    EXPECT_TRUE(alerts()[0].contains("\"ten\"")) << alerts()[0].toStdString();
    EXPECT_EQ(st.min_reading(), 0);

    // No COM_PORT: the connect stops with a message and asks nothing.
    st.img_Connect_Click(0);
    ASSERT_EQ(alerts().size(), 2);
    EXPECT_TRUE(alerts()[1].contains("COM_PORT is missing from " + folder + "settings.txt"))
        << alerts()[1].toStdString();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(st.is_connecting());
    EXPECT_TRUE(commands().isEmpty());

    // The file is read again at every connect: fixed, it connects.
    write_settings(kSettings);
    connect_station();
    EXPECT_TRUE(st.is_online());
}

TEST_F(Connect, SimulationModeTouchesNoPort) {
    debug_checked = true;
    load_station();
    Form_Test& st = station();
    EXPECT_TRUE(g().Debug_Mode);
    EXPECT_EQ(g().Curr_TestGroup, "PrtCount");
    EXPECT_EQ(g().Station_Dir, folder);  // the working directory, as outside simulation
    st.img_Connect_Click(0);
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(st.is_online());
    EXPECT_TRUE(st.is_connected());
    EXPECT_TRUE(st.standard_passed());
    EXPECT_FALSE(st.is_port_open());
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(Connect, UnloadTakesLeaveOfTheInstrument) {
    load_station();
    connect_station();
    const QDateTime start = platform::now();
    forms().unload_Test();
    EXPECT_EQ(commands().last(), "EXITRC");
    EXPECT_GT(start.msecsTo(platform::now()), 1000);
    EXPECT_LE(start.msecsTo(platform::now()), 2100);
}

TEST_F(Connect, HibernateRemembersTheTimer) {
    load_station();
    Form_Test& st = station();
    st.Timer1->start();
    st.Hibernate();
    EXPECT_FALSE(st.Timer1->isActive());
    st.ReActivate();
    EXPECT_TRUE(st.Timer1->isActive());
    st.Timer1->stop();
    st.Hibernate();
    st.ReActivate();
    EXPECT_FALSE(st.Timer1->isActive());
}

}  // namespace
}  // namespace stationtest

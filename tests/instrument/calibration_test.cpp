// The calibration dialog against the simulated instrument: zero scans, standard scans, the
// computed record written with WRCD, logged, read back, and the standard required again.
#include "station_fixture.h"

namespace stationtest {
namespace {

class CalibrationDialog : public OnlineStationTest {
  protected:
    Form_Calib* open_dialog() {
        station().img_Calib_Click(0);
        return station().calib_dialog();
    }

    // Lets the scans of the current step run: the dialog's timer polls the station.
    void run_scans(Form_Calib* d, int max_ticks = 200) {
        for (int i = 0; i < max_ticks && d->scanning(); ++i) {
            for (int k = 0; k < 10; ++k) platform::pump_events();
            if (d->Timer1->isActive()) d->Timer1_Timer();
        }
    }

    QStringList calibration_log() {
        const QString path = folder + "calibration.csv";
        return platform::file_exists(path) ? platform::read_lines(path) : QStringList();
    }
    int measurements() const { return static_cast<int>(commands().count("MS")); }
};

TEST_F(CalibrationDialog, ThreeStepsWriteTheRecordAndRequireTheStandard) {
    pass_standard(tile);
    const int before = measurements();

    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    Form_Test& st = station();
    EXPECT_TRUE(st.isCalibrating);
    EXPECT_EQ(st.lbl_JXRResult->text(), "CALIBRATING");
    EXPECT_FALSE(st.isEnabled());
    EXPECT_FALSE(rack().isEnabled());
    EXPECT_TRUE(d->isEnabled());
    EXPECT_EQ(d->step(), 0);
    EXPECT_EQ(d->cmd_Calib[1]->text(), "GO");
    EXPECT_TRUE(d->cmd_Calib[0]->isHidden());
    EXPECT_EQ(g().Station_Status, "IDLE");

    // Step 1: four scans of the empty bottle. The first GO moves from step 0 to step 1.
    holder(jxrsim::Content::EmptyBottle);
    d->cmd_Calib_Click(1);
    EXPECT_EQ(d->step(), 1);
    EXPECT_TRUE(d->scanning());
    EXPECT_EQ(d->cmd_Calib[1]->text(), "STOP");
    run_scans(d);
    EXPECT_EQ(measurements() - before, 4);
    EXPECT_EQ(d->step(), 2);
    ASSERT_TRUE(d->zero().has_value());
    EXPECT_NEAR(*d->zero(), 100, 3);
    EXPECT_FALSE(d->cmd_Calib[0]->isHidden());  // Back from step 2

    // Step 2: four scans of the 750 standard.
    holder(jxrsim::Content::Standard);
    d->cmd_Calib_Click(1);
    run_scans(d);
    EXPECT_EQ(measurements() - before, 8);
    EXPECT_EQ(d->step(), 3);
    EXPECT_NEAR(*d->std750(), 750, 25);
    EXPECT_NEAR(*d->emb_std(), 1000, 35);
    EXPECT_EQ(d->scans_in_step(), 0);
    EXPECT_TRUE(d->shp_StepRun[0]->isHidden());

    // Step 3: the record goes up; the instrument's reply closes the dialog.
    d->cmd_Calib_Click(1);
    const QString upload = commands().last();
    ASSERT_TRUE(upload.startsWith("WRCD")) << upload.toStdString();
    EXPECT_EQ(upload.size(), 16);
    ASSERT_TRUE(pump_until([&] { return station().calib_dialog() == nullptr; }, 2000));
    EXPECT_EQ(QString::fromStdString(platform::sim_instrument().record()), upload.mid(4));
    EXPECT_EQ(st.calibration_data(), upload.mid(4));
    EXPECT_TRUE(pump_until([&] { return commands().last() == "RDCD"; }, 2000));
    EXPECT_TRUE(st.isCalibrated);
    EXPECT_FALSE(st.standard_passed());  // the standard is due again
    EXPECT_FALSE(st.isCalibrating);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");

    const QStringList log = calibration_log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0],
              "Date,User,ZeroTotal,ZeroAvg,750Std,750StdAvg,EmbeddedStd,EmbeddedStdAvg,"
              "EmbeddedStdScaled,UploadCommand");
    const QStringList f = log[1].split(',');
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f[1], "Maria Lopez");
    EXPECT_NEAR(f[2].toDouble() / 4, f[3].toDouble(), 0.51);  // total and average of the zero
    EXPECT_EQ(f[8], upload.mid(11));
    EXPECT_EQ(f[9], upload);
    EXPECT_TRUE(alerts().size() == 1) << alerts().join("\n").toStdString();  // "Standard Passed"

    // A sample needs the standard again.
    then_no();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_TRUE(questions().last().startsWith("The JXR Standard has not been run."));
}

TEST_F(CalibrationDialog, BackEmptiesWhatTheEarlierStepsMeasured) {
    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    holder(jxrsim::Content::EmptyBottle);
    d->cmd_Calib_Click(1);
    run_scans(d);
    ASSERT_EQ(d->step(), 2);
    d->cmd_Calib_Click(0);  // back to step 1: the zero is gone (step 1 starts it at 0)
    EXPECT_EQ(d->step(), 1);
    EXPECT_EQ(d->zero().value_or(-1), 0);
    EXPECT_TRUE(d->cmd_Calib[0]->isHidden());

    d->cmd_Calib_Click(1);  // GO in step 1 repeats the zero scans
    run_scans(d);
    ASSERT_EQ(d->step(), 2);
    const double zero = *d->zero();
    holder(jxrsim::Content::Standard);
    d->cmd_Calib_Click(1);
    run_scans(d);
    ASSERT_EQ(d->step(), 3);
    d->cmd_Calib_Click(0);  // back to step 2: the zero stays, the standard goes
    EXPECT_EQ(d->step(), 2);
    ASSERT_TRUE(d->zero().has_value());
    EXPECT_EQ(*d->zero(), zero);
    EXPECT_EQ(d->std750().value_or(-1), 0);
    EXPECT_EQ(d->emb_std().value_or(-1), 0);
}

TEST_F(CalibrationDialog, ScansAfterStopStillBelongToTheCalibration) {
    pass_standard(tile);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));  // a sample is selected meanwhile
    ASSERT_EQ(g().Current_Position, tile);

    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    holder(jxrsim::Content::EmptyBottle);
    d->cmd_Calib_Click(1);
    d->cmd_Calib_Click(1);  // STOP, with the first scan's reply still on its way
    Form_Test& st = station();
    EXPECT_FALSE(d->scanning());
    EXPECT_FALSE(st.isCalibrating);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_EQ(d->cmd_Calib[1]->text(), "GO");
    // The reply arrives; no reading waits for it, so it is discarded and cannot become the
    // sample's result.
    for (int k = 0; k < 50; ++k) platform::pump_events();
    EXPECT_FALSE(st.isResponseComplete);
    EXPECT_TRUE(st.Bffr.isEmpty());
    EXPECT_FALSE(d->Timer1->isActive());

    d->cmd_Calib_Click(1);  // GO again: the scans come back to the dialog
    EXPECT_TRUE(st.isCalibrating);
    run_scans(d);
    EXPECT_EQ(d->step(), 2);
    // Nothing went the sample path: no result saved for the selected sample, no log row.
    EXPECT_EQ(g().Current_Position, tile);
    EXPECT_FALSE(platform::folder_exists(folder + "Results") &&
                 !QDir(folder + "Results").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(alerts().size(), 1);  // only "Standard Passed"
}

TEST_F(CalibrationDialog, TextsAndFontsAsDesigned) {
    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    struct Case {
        QWidget* w;
        QString text;
        int size;
        bool bold;
    } cases[] = {
        {d->lbl_CalibTitle, "JXR Instrument Calibration", 12, false},
        {d->lbl_CalibStepInfo[0],
         " Place an empty sample bottle upside down in the instrument sample holder.  ", 9, false},
        {d->lbl_CalibStepInfo[1],
         " Place the 750 PQ Standard (750 STD, 2705) in the instrument sample holder", 9, false},
        {d->lbl_CalibStepInfo[2],
         " Calculate calibration information and upload information to instrument", 9, false},
        {d->lbl_StepRun[0], "1", 9, false},
        {d->lbl_StepRun[3], "4", 9, false},
        {d->cmd_Calib[0], "BACK", 8, true},
        {d->cmd_Calib[1], "GO", 8, true},
        {d->cmd_Calib[2], "CANCEL", 8, true},
    };
    for (const Case& c : cases) {
        const QString text = qobject_cast<QLabel*>(c.w) ? qobject_cast<QLabel*>(c.w)->text()
                                                        : qobject_cast<QPushButton*>(c.w)->text();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(c.w->font().family(), "Arial") << c.text.toStdString();
        EXPECT_EQ(c.w->font().pointSize(), c.size) << c.text.toStdString();
        EXPECT_EQ(c.w->font().bold(), c.bold) << c.text.toStdString();
    }
    // A finished scan keeps the regular caption.
    holder(jxrsim::Content::EmptyBottle);
    d->cmd_Calib_Click(1);
    run_scans(d);
    EXPECT_FALSE(d->lbl_StepRun[0]->font().bold());
}

TEST_F(CalibrationDialog, CancelLeavesTheInstrumentAlone) {
    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    d->cmd_Calib_Click(2);
    Form_Test& st = station();
    EXPECT_EQ(st.calib_dialog(), nullptr);
    EXPECT_FALSE(st.isCalibrating);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_FALSE(commands().join(" ").contains("WRCD"));
    EXPECT_FALSE(st.isCalibrated);
}

TEST_F(CalibrationDialog, UnansweredScanIsReportedOnceAndCanBeStopped) {
    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    holder(jxrsim::Content::EmptyBottle);
    platform::sim_instrument().set_fault(jxrsim::Fault::Silence, 1);
    d->cmd_Calib_Click(1);
    // Twenty seconds of polling: one notice, the dialog still waiting.
    for (int i = 0; i < 20; ++i) {
        for (int k = 0; k < 100; ++k) platform::pump_events();
        if (d->Timer1->isActive()) d->Timer1_Timer();
    }
    EXPECT_EQ(alerts(), QStringList({"Result transmission was not detected\r\n\r\n"}));
    EXPECT_EQ(station().calib_dialog(), d);
    EXPECT_TRUE(d->scanning());
    d->cmd_Calib_Click(1);  // STOP
    d->cmd_Calib_Click(1);  // GO: the step again from its first scan
    run_scans(d);
    EXPECT_EQ(d->step(), 2);
}

TEST_F(CalibrationDialog, ScanThatCannotBeReadStopsTheStep) {
    jxrsim::Options o;
    o.fast = true;
    o.status = "MS";  // the cut after the echo shifts every field
    platform::reset_sim_instrument(o);
    platform::sim_instrument().feed(std::string("\x02SETRC\x04"));
    Form_Calib* d = open_dialog();
    ASSERT_NE(d, nullptr);
    d->cmd_Calib_Click(1);
    run_scans(d);
    EXPECT_FALSE(d->scanning());
    EXPECT_EQ(d->step(), 1);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].startsWith("Scan 1 of step 1 could not be read:"))
        << alerts()[0].toStdString();
    EXPECT_EQ(measurements(), 1);  // no scan after the unreadable one
}

}  // namespace
}  // namespace stationtest

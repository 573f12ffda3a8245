// Samples and standards end to end: the real rack screen on the demo database, the simulated
// instrument on the line, the station's logs in its folder and the results in the database.
#include <QTextBlock>
#include <QTextDocument>

#include "labdb/faults.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

struct Saved {
    int64_t run_no;
    QString result;
    std::optional<int64_t> emp;
};

class Workflow : public OnlineStationTest {
  protected:
    void pass_standard() { StationTest::pass_standard(tile); }

    std::vector<Saved> saved(const QString& wo) {
        std::vector<Saved> out;
        for (const auto& r : labdb::admin::rack_results(db_path.toStdString(),
                                                        the_Rack().Rack_Desc.toStdString())) {
            if (QString::fromStdString(r.work_order_no) == wo) {
                out.push_back({r.run_no, QString::fromStdString(r.result), r.emp_num});
            }
        }
        return out;
    }

    QStringList results_log() {
        const QString path = folder + "Results/2026_12_DEC.csv";
        return platform::file_exists(path) ? platform::read_lines(path) : QStringList();
    }
    QStringList standard_log() {
        const QString path = folder + "standard.csv";
        return platform::file_exists(path) ? platform::read_lines(path) : QStringList();
    }
    int measurements() const { return static_cast<int>(commands().count("MS")); }
};

TEST_F(Workflow, StandardComesFirst) {
    // Declined: nothing starts and the tile is not taken.
    then_no();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(questions().size(), 2);
    EXPECT_EQ(questions()[1],
              "The JXR Standard has not been run.\r\n\r\nThe standard must be processed before "
              "testing any other samples.  Place the standard in the JXR.\r\n\r\nclick No to "
              "abort");
    EXPECT_EQ(measurements(), 0);
    EXPECT_EQ(g().Current_Position, -1);

    // Agreed: the standard is read, judged, logged, and the tile is still not taken.
    holder(jxrsim::Content::Standard);
    then_yes();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_EQ(measurements(), 1);
    EXPECT_EQ(station().lbl_JXRResult->text(), "READING");
    EXPECT_FALSE(station().isEnabled());
    EXPECT_FALSE(rack().isEnabled());
    ASSERT_TRUE(run_reading());
    Form_Test& st = station();
    EXPECT_TRUE(st.standard_passed());
    EXPECT_FALSE(st.standard_run_mode());
    EXPECT_EQ(alerts().last(), "Standard Passed");
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_TRUE(st.lbl_JXRResult->text().startsWith("STD* "))
        << st.lbl_JXRResult->text().toStdString();
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_EQ(g().Station_Status, "ACTIVE");

    const QStringList log = standard_log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "Date,User,sJXROutput,StdLo,StdHi,Status,Bffr");
    const QStringList f = log[1].split(',');
    ASSERT_EQ(f.size(), 7);
    EXPECT_EQ(f[0], "2026-12-13 " + f[0].mid(11));
    EXPECT_EQ(f[1], "Maria Lopez");
    EXPECT_NEAR(f[2].toInt(), 750, 8);
    EXPECT_EQ(f[3], "730");
    EXPECT_EQ(f[4], "770");
    EXPECT_EQ(f[5], "PASSED");
    EXPECT_TRUE(f[6].startsWith(QChar(0x02) + QString("MS"))) << f[6].toStdString();
    EXPECT_TRUE(f[6].endsWith(QChar(0x04)));
    // A standard is no sample result.
    EXPECT_TRUE(results_log().isEmpty());
    EXPECT_TRUE(saved(work_order).empty());
}

TEST_F(Workflow, ReconnectRequiresTheStandardOnlyWhenTheRebootIsAccepted) {
    pass_standard();
    Form_Test& st = station();
    then_no();  // the reboot question declined
    st.img_Connect_Click(0);
    EXPECT_TRUE(st.standard_passed());
    EXPECT_FALSE(st.is_connected());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");

    connect_station();  // rebooted
    ASSERT_TRUE(st.is_online());
    EXPECT_FALSE(st.standard_passed());
    then_no();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_TRUE(questions().last().startsWith("The JXR Standard has not been run."));
    EXPECT_EQ(g().Current_Position, -1);
}

TEST_F(Workflow, FailedStandardIsLoggedBeforeTheQuestionAndStaysDue) {
    holder(jxrsim::Content::Sample, 500);
    then_yes();  // run the standard
    then_no();   // do not run it again now
    QStringList log_at_question;
    platform::set_modal_handler([&](QWidget* d, QWidget*) {
        if (auto* q = qobject_cast<Form_AlertYesNo*>(d)) {
            if (q->Message.startsWith("STANDARD FAILED.")) log_at_question = standard_log();
        }
        on_modal(d);
    });
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_TRUE(run_reading());
    Form_Test& st = station();
    EXPECT_FALSE(st.standard_passed());
    EXPECT_TRUE(st.standard_run_mode());
    EXPECT_EQ(questions().last(),
              "STANDARD FAILED.\r\n\r\nResult must be between 730 and 770.  Please run the sample "
              "again.\r\n\r\nclick No to abort");
    ASSERT_EQ(log_at_question.size(), 2);
    EXPECT_TRUE(log_at_question[1].contains(",730,770,FAILED,"));
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());

    // The next reading, from the start button, is judged as the standard.
    holder(jxrsim::Content::Standard);
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_TRUE(st.standard_passed());
    EXPECT_FALSE(st.standard_run_mode());
    ASSERT_EQ(standard_log().size(), 3);
    EXPECT_TRUE(standard_log()[2].contains(",PASSED,"));
}

TEST_F(Workflow, FailedStandardRunAgainAtOnce) {
    holder(jxrsim::Content::Sample, 600);
    then_yes();  // run the standard
    then_yes();  // failed: run it again, and this time the standard is in the holder
    platform::set_modal_handler([&](QWidget* d, QWidget*) {
        if (auto* q = qobject_cast<Form_AlertYesNo*>(d)) {
            if (q->Message.startsWith("STANDARD FAILED.")) holder(jxrsim::Content::Standard);
        }
        on_modal(d);
    });
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(measurements(), 2);
    EXPECT_TRUE(station().standard_passed());
    const QStringList log = standard_log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[1].contains(",FAILED,"));
    EXPECT_TRUE(log[2].contains(",PASSED,"));
}

TEST_F(Workflow, SampleIsMeasuredScaledLoggedAndSaved) {
    pass_standard();
    holder(jxrsim::Content::Sample, 512);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    // Advanced mode: the tile is taken, nothing starts by itself.
    EXPECT_EQ(g().Current_Position, tile);
    EXPECT_EQ(g().Current_LabId, work_order);
    EXPECT_EQ(station().current_sample_id(), work_order);
    EXPECT_EQ(measurements(), 1);

    then_no();  // no rerun
    then_no();  // not the next sample now
    station().img_Start_Click(0);
    EXPECT_EQ(measurements(), 2);
    ASSERT_TRUE(run_reading());

    Form_Test& st = station();
    const QString result = st.lbl_JXRResult->text();
    EXPECT_NEAR(result.toInt(), 512, 8) << result.toStdString();
    const QStringList q = questions();
    ASSERT_GE(q.size(), 2);
    EXPECT_EQ(q[q.size() - 2], "Do you want to rerun the sample?");
    EXPECT_TRUE(q.last().startsWith("Click yes to run sample 0")) << q.last().toStdString();

    // The monthly log.
    const QStringList log = results_log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0],
              "Date,User,SampleId,Result,Zero,EmbeddedStd,EmbeddedStdScaled,ScalingFactor,Sample,"
              "InstrumentOutput");
    const QStringList f = log[1].split(',');
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f[1], "Maria Lopez");
    EXPECT_EQ(f[2], work_order);
    EXPECT_EQ(f[3], result);
    EXPECT_EQ(f[4], "100");
    EXPECT_EQ(f[6], "1000");
    EXPECT_TRUE(f[9].startsWith(QChar(0x02) + QString("MSOK")));

    // The database, the position and the tile.
    const auto rows = saved(work_order);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].result.contains("PQ=" + result)) << rows[0].result.toStdString();
    EXPECT_EQ(rows[0].emp, std::optional<int64_t>(kTechnician));
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "DONE");
    EXPECT_TRUE(the_Rack().Pos(tile + 1).isSaved);
    EXPECT_EQ(rack().lbl_Result(tile)->text(), result);
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_TRUE(g().Current_LabId.isEmpty());
    EXPECT_EQ(g().Station_Status, "ACTIVE");
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_FALSE(st.img_Start[0]->isHidden());
    // The trace of the scaling follows the record in the calibration label.
    EXPECT_TRUE(st.lbl_Calib->text().startsWith("+00100+01000scalingFactor = "));
    EXPECT_TRUE(st.lbl_Calib->text().contains(" = " + result + "\r\n"));

    // A tile that is done is not taken again.
    EXPECT_FALSE(st.Process_Sample(static_cast<int16_t>(tile), "x", "DONE"));
}

TEST_F(Workflow, RerunMeasuresTheSamePositionAgain) {
    pass_standard();
    holder(jxrsim::Content::Sample, 300);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_yes();  // rerun: the same position is read again at once
    then_no();   // no second rerun
    then_no();   // not the next sample now
    int position_at_rerun = -2;
    QString lab_at_rerun;
    platform::set_modal_handler([&](QWidget* d, QWidget*) {
        if (auto* q = qobject_cast<Form_AlertYesNo*>(d)) {
            if (q->Message == "Do you want to rerun the sample?" && measurements() == 3) {
                position_at_rerun = g().Current_Position;
                lab_at_rerun = g().Current_LabId;
            }
        }
        on_modal(d);
    });
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(measurements(), 3);
    EXPECT_EQ(position_at_rerun, tile);
    EXPECT_EQ(lab_at_rerun, work_order);
    const auto rows = saved(work_order);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].run_no, rows[0].run_no + 1);
    EXPECT_EQ(results_log().size(), 3);
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "DONE");
}

TEST_F(Workflow, NextSampleOfferedInAdvancedMode) {
    pass_standard();
    holder(jxrsim::Content::Sample, 200);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();   // no rerun
    then_yes();  // run the next sample offered
    then_no();   // no rerun of that one
    then_no();   // and not the one after
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(measurements(), 3);
    const QStringList q = questions();
    ASSERT_EQ(q.size(), 6);
    ASSERT_TRUE(q[3].startsWith("Click yes to run sample ")) << q[3].toStdString();
    const QString next = q[3].mid(QString("Click yes to run sample ").size());
    EXPECT_NE(next, work_order);
    EXPECT_EQ(saved(work_order).size(), 1u);
    EXPECT_EQ(saved(next).size(), 1u);
    EXPECT_EQ(g().Current_Position, -1);
}

TEST_F(Workflow, ManualModeAsksBeforeEachReading) {
    pass_standard();
    Form_Test& st = station();
    st.img_incMan_Click(0);
    EXPECT_FALSE(st.advanced_mode());
    EXPECT_EQ(st.lbl_Inc->text(), "MANUAL SAMPLING MODE");
    holder(jxrsim::Content::Sample, 400);
    then_no();  // not now
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_EQ(questions().last(), "Click the YES option to run sample " + work_order +
                                      "\r\n\r\nCAUTION:\r\n\r\nPlace sample into position for "
                                      "measuring before clicking YES");
    EXPECT_EQ(g().Current_Position, -1);
    EXPECT_EQ(measurements(), 1);

    then_yes();  // run it
    then_no();   // no rerun; manual mode offers no next sample
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_EQ(measurements(), 2);
    EXPECT_EQ(g().Current_Position, tile);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(saved(work_order).size(), 1u);
    EXPECT_EQ(questions().last(), "Do you want to rerun the sample?");
    EXPECT_TRUE(answers.empty());
}

TEST_F(Workflow, SelectedSampleTappedAgainIsReadButNotSaved) {
    pass_standard();
    holder(jxrsim::Content::Sample, 333);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));  // advanced mode: selected
    ASSERT_EQ(g().Current_Position, tile);
    station().img_incMan_Click(0);
    then_yes();  // the run question is still asked
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    EXPECT_EQ(g().Current_Position, -1);  // not taken a second time
    ASSERT_TRUE(run_reading());
    const QString shown = station().lbl_JXRResult->text();
    EXPECT_NEAR(shown.toInt(), 333, 8);
    EXPECT_EQ(alerts().last(),
              "The reading " + shown + " was not saved: no rack position is selected for it.");
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_TRUE(results_log().isEmpty());
}

TEST_F(Workflow, MeasurementReplyTakenWithItsLastCharacters) {
    // Complete at its 16th character, the reply still lacks a digit and the terminator; the
    // poll waits one turn for them instead of scaling a cut value. The instrument stays silent
    // and the reply is put into the buffer of the reading under way by hand.
    pass_standard();
    Form_Test& st = station();
    platform::sim_instrument().set_fault(jxrsim::Fault::Silence, 2);
    st.img_Start_Click(0);
    ASSERT_NE(st.stable_result(), nullptr);
    const QString trace_before = st.lbl_Calib->text();
    st.Bffr = QChar(0x02) + QString("MSOK+01100+0210");
    st.isResponseComplete = true;
    st.Get_Results(false);
    EXPECT_TRUE(st.isResponseComplete);
    EXPECT_EQ(st.lbl_Calib->text(), trace_before);
    st.Bffr += QString("0") + QChar(0x04);
    st.Get_Results(false);
    EXPECT_FALSE(st.isResponseComplete);
    EXPECT_EQ(st.lbl_JXRResult->text(), "500");

    // A reply that never gets its terminator is taken on the poll after.
    st.img_Start_Click(0);
    ASSERT_NE(st.stable_result(), nullptr);
    st.Bffr = QChar(0x02) + QString("MSOK+01100+02100");
    st.isResponseComplete = true;
    st.Get_Results(false);
    EXPECT_TRUE(st.isResponseComplete);
    st.Get_Results(false);
    EXPECT_FALSE(st.isResponseComplete);
    EXPECT_EQ(st.stable_result(), nullptr);
}

TEST_F(Workflow, TwoRepliesInOneReadingAreNeitherSaved) {
    pass_standard();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    Form_Test& st = station();
    platform::sim_instrument().set_fault(jxrsim::Fault::Silence, 1);
    st.img_Start_Click(0);
    ASSERT_NE(st.stable_result(), nullptr);
    // An earlier reading's reply and then this one's: which is which cannot be told.
    st.Bffr = QChar(0x02) + QString("MSOK+00212+01100") + QChar(0x04) + QChar(0x02) +
              "MSOK+00322+01100" + QChar(0x04);
    st.isResponseComplete = true;
    st.Get_Results(false);
    EXPECT_EQ(st.stable_result(), nullptr);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_EQ(alerts().last(),
              "The reading of sample " + work_order +
                  " was not used: the instrument sent more than one reply for one reading."
                  "\r\n\r\nNothing was saved. Run it again.");
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_TRUE(results_log().isEmpty());
    EXPECT_EQ(g().Current_Position, tile);  // still selected, to be measured again

    // The next reading first brings the line back in step, then is saved.
    holder(jxrsim::Content::Sample, 150);
    then_no();
    then_no();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(commands().mid(commands().size() - 2), QStringList({"RDCD", "MS"}));
    ASSERT_EQ(saved(work_order).size(), 1u);
    EXPECT_EQ(results_log().size(), 2);
}

TEST_F(Workflow, NoReplyWithinFifteenSecondsLeavesTheStationUsable) {
    pass_standard();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    platform::sim_instrument().set_fault(jxrsim::Fault::Silence, 1);
    const QDateTime start = platform::now();
    station().img_Start_Click(0);
    // Within the limit nothing happens.
    for (int i = 0; i < 100; ++i) platform::pump_events();
    station().stable_result()->Timer1_Timer();
    EXPECT_NE(station().stable_result(), nullptr);
    EXPECT_FALSE(station().isEnabled());

    ASSERT_TRUE(run_reading(30000));
    const qint64 waited = start.msecsTo(platform::now());
    EXPECT_GT(waited, 15000);
    EXPECT_LT(waited, 17500);
    Form_Test& st = station();
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_EQ(alerts().last(), "Result transmission was not detected\r\n\r\n");
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_TRUE(results_log().isEmpty());
    EXPECT_EQ(g().Current_Position, tile);  // still selected

    // Usable again: the next reading gets its result.
    holder(jxrsim::Content::Sample, 150);
    then_no();
    then_no();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(saved(work_order).size(), 1u);
}

TEST_F(Workflow, ReadingBelowTheMinimumIsSavedAsZeroButLoggedAsRead) {
    pass_standard();
    holder(jxrsim::Content::Sample, 5);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(station().lbl_JXRResult->text(), "0");
    const auto rows = saved(work_order);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].result.contains("PQ=0")) << rows[0].result.toStdString();
    const QStringList f = results_log().value(1).split(',');
    ASSERT_EQ(f.size(), 10);
    EXPECT_GT(f[3].toInt(), 0);
    EXPECT_LT(f[3].toInt(), 10);
}

TEST_F(Workflow, SixDigitReadingIsShownLoggedAndSavedWhole) {
    // A record whose scaled standard is 30 times the embedded standard's reading: every result
    // comes out 30 times the true PQ, so a sample of 5000 reads about 150000.
    ASSERT_TRUE(platform::sim_instrument().set_record("+00100+30000"));
    write_settings("COM_PORT;1;x\nMIN_JXR_READING;10;x\nSTD_LO;0;x\nSTD_HI;32767;x\n");
    connect_station();
    ASSERT_EQ(station().calibration_data(), "+00100+30000");
    pass_standard();
    holder(jxrsim::Content::Sample, 5000);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());

    const QString shown = station().lbl_JXRResult->text();
    EXPECT_EQ(shown.size(), 6) << shown.toStdString();
    EXPECT_NEAR(shown.toDouble(), 150000, 3000);
    const QStringList f = results_log().value(1).split(',');
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f[3], shown);
    const auto rows = saved(work_order);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].result.contains("PQ=" + shown)) << rows[0].result.toStdString();
    EXPECT_EQ(rack().lbl_Result(tile)->text(), shown);
}

TEST_F(Workflow, RefusedSaveIsReportedAndTheSampleStaysSelected) {
    pass_standard();
    // The database refuses the result: the employee is no longer current.
    the_Employee().Emp_Num = 1004;
    holder(jxrsim::Content::Sample, 420);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();  // advanced mode still offers the next sample
    const int before = static_cast<int>(questions().size());
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    const QString result = station().lbl_JXRResult->text();
    // The database's own message, then the station's.
    const QStringList a = alerts();
    ASSERT_GE(a.size(), 2);
    EXPECT_TRUE(a[a.size() - 2].startsWith("Error[50000]")) << a[a.size() - 2].toStdString();
    EXPECT_EQ(a.last(), "The result " + result + " of sample " + work_order +
                            " was not accepted by the laboratory database.\r\n\r\nIt has not "
                            "been saved. The sample stays selected so that it can be measured "
                            "again.");
    // No rerun question, only the next-sample offer.
    ASSERT_EQ(questions().size(), before + 1);
    EXPECT_TRUE(questions().last().startsWith("Click yes to run sample"));
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_EQ(g().Current_Position, tile);
    EXPECT_NE(the_Rack().Pos(tile + 1).Status, "DONE");

    // Measured again by a current technician, it is saved.
    the_Employee().Emp_Num = kTechnician;
    then_no();
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(saved(work_order).size(), 1u);
}

// A result the database refused leaves the sample selected. Whatever the technician answers
// next, the result the database takes later has its row in the results log with its value.
class RefusedSave : public Workflow {
  protected:
    void refused_then_saved(bool manual) {
        pass_standard();
        Form_Test& st = station();
        if (manual) st.img_incMan_Click(0);
        labdb::FaultRule rule;
        rule.pattern = "tgrp_PQ_upd";
        rule.kind = labdb::FaultKind::error;
        rule.number = 50000;
        rule.message = "The result cannot be taken now.";
        rule.remaining = 1;
        labdb::add_fault(db_path.toStdString(), rule);

        holder(jxrsim::Content::Sample, 420);
        if (manual) then_yes();  // the run question
        rack().lbl_sample_Click(static_cast<int16_t>(tile));
        if (!manual) {
            then_no();  // not the next sample
            st.img_Start_Click(0);
        }
        ASSERT_TRUE(run_reading());
        ASSERT_TRUE(alerts().last().contains("was not accepted by the laboratory database"))
            << alerts().last().toStdString();
        ASSERT_TRUE(saved(work_order).empty());
        EXPECT_EQ(g().Current_Position, tile);
        EXPECT_EQ(st.current_sample_id(), work_order);

        then_no();               // no rerun
        if (!manual) then_no();  // not the next sample
        st.img_Start_Click(0);
        ASSERT_TRUE(run_reading());
        const auto rows = saved(work_order);
        ASSERT_EQ(rows.size(), 1u);
        const QStringList log = results_log();
        ASSERT_GE(log.size(), 2);
        const QStringList f = log.last().split(',');
        ASSERT_EQ(f.size(), 10) << log.last().toStdString();
        EXPECT_EQ(f[2], work_order);
        EXPECT_TRUE(rows[0].result.contains("PQ=" + f[3]))
            << rows[0].result.toStdString() << " vs " << f[3].toStdString();
        EXPECT_EQ(g().Current_Position, -1);
    }
};

TEST_F(RefusedSave, NextSampleDeclinedThenSavedWithItsLogRow) {
    refused_then_saved(false);
}

TEST_F(RefusedSave, ManualModeThenSavedWithItsLogRow) {
    refused_then_saved(true);
}

TEST_F(Workflow, StartAfterAReconnectRunsTheStandardFirst) {
    pass_standard();
    holder(jxrsim::Content::Sample, 240);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(g().Current_Position, tile);
    connect_station();  // rebooted: the standard is due again
    Form_Test& st = station();
    ASSERT_TRUE(st.is_connected());
    ASSERT_FALSE(st.standard_passed());

    // Declined: nothing is measured.
    then_no();
    st.img_Start_Click(0);
    EXPECT_TRUE(questions().last().startsWith("The JXR Standard has not been run."))
        << questions().last().toStdString();
    EXPECT_EQ(measurements(), 1);
    EXPECT_EQ(st.stable_result(), nullptr);

    // Agreed: the reading is the standard; the sample stays selected and nothing is saved.
    holder(jxrsim::Content::Standard);
    then_yes();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(measurements(), 2);
    EXPECT_TRUE(st.standard_passed());
    EXPECT_EQ(alerts().last(), "Standard Passed");
    EXPECT_EQ(standard_log().size(), 3);
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_TRUE(results_log().isEmpty());
    EXPECT_EQ(g().Current_Position, tile);

    // Now the sample.
    holder(jxrsim::Content::Sample, 240);
    then_no();
    then_no();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    ASSERT_EQ(saved(work_order).size(), 1u);
    EXPECT_EQ(results_log().size(), 2);
}

TEST_F(Workflow, DisplaysKeepOnlyTheLatestReadings) {
    // Failed standards, run again and again: each reading adds its two trace lines to the
    // calibration label and its reply to the reply log.
    constexpr int kReadings = 75;
    holder(jxrsim::Content::Sample, 500);
    for (int i = 0; i < kReadings; ++i) then_yes();  // run the standard, then run it again
    then_no();                                       // the last failure: not again now
    QStringList shown;
    QObject::connect(&station(), &Form_Test::readingScaled, [&](const QString& r) { shown << r; });
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_TRUE(run_reading(kReadings * 2000));
    ASSERT_EQ(shown.size(), kReadings);
    Form_Test& st = station();
    const QString label = st.lbl_Calib->text();
    EXPECT_TRUE(label.startsWith("+00100+01000scalingFactor = ")) << label.toStdString();
    EXPECT_EQ(label.count("scalingFactor = "), 20);
    EXPECT_EQ(label.count("sample_scaled = "), 20);
    EXPECT_TRUE(label.endsWith(" = " + shown.last() + "\r\n")) << label.toStdString();

    // The reply log, newest first, keeps its latest 200 lines and no undo history.
    const QTextDocument* log = st.txt_Bffr->document();
    EXPECT_LE(log->blockCount(), 201);
    EXPECT_GE(log->blockCount(), 200);
    EXPECT_TRUE(log->firstBlock().text().startsWith("OK+"))
        << log->firstBlock().text().toStdString();
    EXPECT_FALSE(log->isUndoAvailable());
}

// After a reading without a reply, the next start first asks the instrument for its record.
// An instrument that answers only the status query was rebooted or switched off and on; one
// that answers nothing is not there.
struct SilentAfterCase {
    const char* what;
    bool reboot;  // else: silent to everything
    const char* alert_start;
    bool connected_after;
};

class NoReplyThenStart : public Workflow, public ::testing::WithParamInterface<SilentAfterCase> {};

TEST_P(NoReplyThenStart, TheTechnicianIsToldWhatToDo) {
    const SilentAfterCase& c = GetParam();
    pass_standard();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    if (c.reboot) {
        platform::sim_instrument().reboot();
    } else {
        platform::sim_instrument().set_fault(jxrsim::Fault::Silence);
    }
    Form_Test& st = station();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading(30000));
    EXPECT_EQ(alerts().last(), "Result transmission was not detected\r\n\r\n");

    st.img_Start_Click(0);
    EXPECT_TRUE(alerts().last().startsWith(c.alert_start)) << alerts().last().toStdString();
    EXPECT_EQ(measurements(), 2);  // the standard and the reading without a reply
    EXPECT_EQ(st.stable_result(), nullptr);
    EXPECT_EQ(st.is_connected(), c.connected_after);
    EXPECT_EQ(st.img_Start[0]->isHidden(), !c.connected_after);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_TRUE(rack().isEnabled());
    EXPECT_TRUE(saved(work_order).empty());

    // Connected again (the instrument rebooted, its faults gone): the standard first, then the
    // sample is measured and saved.
    platform::sim_instrument().set_fault(jxrsim::Fault::None);
    connect_station();
    ASSERT_TRUE(st.is_connected());
    EXPECT_FALSE(st.standard_passed());
    pass_standard();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    holder(jxrsim::Content::Sample, 180);
    then_no();
    then_no();
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(saved(work_order).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoReplyThenStart,
    ::testing::Values(SilentAfterCase{"rebooted", true,
                                      "The JXR no longer takes commands from the station: it was "
                                      "rebooted or switched off and on.",
                                      false},
                      SilentAfterCase{"silent", false,
                                      "The JXR does not answer. Nothing was measured.", true}),
    [](const ::testing::TestParamInfo<SilentAfterCase>& i) { return std::string(i.param.what); });

TEST_F(Workflow, ReplyThatCannotBeScaledIsReportedNotSaved) {
    pass_standard();
    // Status characters that read as a second "MS": the cut after the echo shifts every field.
    jxrsim::Options o;
    o.fast = true;
    o.status = "MS";
    o.holder = jxrsim::Holder{jxrsim::Content::Sample, 300};
    platform::reset_sim_instrument(o);
    platform::sim_instrument().feed(std::string("\x02SETRC\x04"));  // remote control again
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_TRUE(alerts().last().startsWith(
        "The instrument's reply could not be turned into a PQ result; nothing was saved."))
        << alerts().last().toStdString();
    EXPECT_TRUE(station().lbl_JXRResult->text().isEmpty());
    EXPECT_TRUE(saved(work_order).empty());
    EXPECT_TRUE(results_log().isEmpty());
    EXPECT_TRUE(station().isEnabled());
    EXPECT_EQ(g().Station_Status, "ACTIVE");
}

TEST_F(Workflow, ResultsLogFolderMadeAgainWhenItWentMissing) {
    pass_standard();
    QDir(folder + "Results").removeRecursively();
    holder(jxrsim::Content::Sample, 250);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();
    then_no();
    station().img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(results_log().size(), 2);
    EXPECT_EQ(saved(work_order).size(), 1u);
}

}  // namespace
}  // namespace stationtest

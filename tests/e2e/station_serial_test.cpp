// The whole station on a real serial line: the station window with the real rack screen and a
// demo laboratory database in a temporary station folder, COM_PORT 1 mapped to the station's end
// of a socat pty pair, the jxr-sim program (fast) on the other end. Real clock and real event
// pump: every character crosses the pty. Questions are answered from a script, alerts noted.
//
// One walk: connect (reboot Yes), the standard, a sample of PQ 240 measured and saved (results
// log and database), then the plug pulled (socat ends), the station offline with one alert,
// and a new pair at the same paths connected again with the connect button.
// Needs socat (skipped without it) and the jxr-sim binary (JXR_SIM).
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "instrument/station_fixture.h"
#include "platform/app_log.h"

namespace stationtest {
namespace {

// The instrument's side of the line: socat making the pty pair, jxr-sim serving one end.
class InstrumentLine {
  public:
    InstrumentLine(QString socat, QString sim, QString station_end, QString instrument_end)
        : socat_path_(std::move(socat)),
          sim_path_(std::move(sim)),
          station_end_(std::move(station_end)),
          instrument_end_(std::move(instrument_end)) {}
    ~InstrumentLine() {
        stop(sim_);
        stop(socat_);
    }

    // socat, its two links, then jxr-sim announcing itself. Empty on success, else what failed.
    QString start() {
        socat_.setProgram(socat_path_);
        socat_.setArguments(
            {"pty,raw,echo=0,link=" + station_end_, "pty,raw,echo=0,link=" + instrument_end_});
        socat_.setStandardErrorFile(QProcess::nullDevice());
        socat_.start();
        if (!socat_.waitForStarted(5000)) return "socat did not start";
        if (!QTest::qWaitFor(
                [&] {
                    return QFileInfo::exists(station_end_) && QFileInfo::exists(instrument_end_);
                },
                5000)) {
            return "socat made no pty pair";
        }
        sim_.setProgram(sim_path_);
        sim_.setArguments({"--device", instrument_end_, "--fast", "--holder", "standard"});
        sim_.setProcessChannelMode(QProcess::MergedChannels);
        sim_.start();
        if (!sim_.waitForStarted(5000)) return "jxr-sim did not start";
        if (!said("## jxr-sim on")) return "jxr-sim did not come up: " + log_;
        return {};
    }

    // A control line to the simulator; true once it answered without an error.
    bool control(const QString& line) {
        log_.clear();
        sim_.write((line + "\n").toLocal8Bit());
        return said("## ") && !log_.contains("## error");
    }

    // The plug pulled: socat ends, both ptys and their links go.
    void pull_plug() { stop(socat_); }
    // The simulator's end is dead too; it is ended rather than left to notice.
    void stop_simulator() { stop(sim_); }

    const QString& log() const { return log_; }

  private:
    bool said(const QString& text, int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                log_ += QString::fromLocal8Bit(sim_.readAll());
                return log_.contains(text);
            },
            ms);
    }
    static void stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
    }

    QString socat_path_, sim_path_, station_end_, instrument_end_;
    QProcess socat_, sim_;
    QString log_;
};

class StationOnSerialLine : public StationTest {
  protected:
    void SetUp() override {
        socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed (scripts/install-deps)";
        sim = qEnvironmentVariable("JXR_SIM");
        ASSERT_TRUE(QFileInfo(sim).isExecutable()) << "JXR_SIM: " << sim.toStdString();
        StationTest::SetUp();
        // Characters come over a real line: real time, and the real event pump that sleeps
        // until the next event.
        platform::set_clock({});
        platform::set_pump_hook({});
        platform::set_sim_line_trace({});
        ASSERT_TRUE(lines_dir.isValid());
        device = lines_dir.filePath("station");
        walk.start();
    }

    void TearDown() override {
        platform::app_log::set_sink({});
        line.reset();
        StationTest::TearDown();
    }

    void start_line() {
        line =
            std::make_unique<InstrumentLine>(socat, sim, device, lines_dir.filePath("instrument"));
        const QString failed = line->start();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    // Turns the real event pump until done() or ms of wall time.
    static bool wait_for(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return done();
            platform::pump_events();
        }
        return true;
    }
    // A reading ends when its result-stabilising dialog closes.
    bool reading_ends() {
        return wait_for([&] { return station().stable_result() == nullptr; }, 10000);
    }

    QStringList results_rows() {
        QStringList rows;
        QDirIterator it(folder + "Results", {"*.csv"}, QDir::Files);
        while (it.hasNext()) rows += platform::read_lines(it.next());
        return rows;
    }

    // The database rows of a work order's results on the loaded rack.
    QStringList saved_results(const QString& work_order) {
        QStringList out;
        for (const auto& r : labdb::admin::rack_results(db_path.toStdString(),
                                                        the_Rack().Rack_Desc.toStdString())) {
            if (QString::fromStdString(r.work_order_no) == work_order) {
                out << QString::fromStdString(r.result);
            }
        }
        return out;
    }

    // Connects and passes the standard from a tap on the first ready tile, which it returns.
    int online_with_standard() {
        start_line();
        load_station();
        connect_station();
        EXPECT_TRUE(station().is_online()) << line->log().toStdString();
        const int tile = first_ready_tile();
        EXPECT_GE(tile, 0);
        then_yes();
        rack().lbl_sample_Click(static_cast<int16_t>(tile));
        EXPECT_TRUE(reading_ends());
        EXPECT_TRUE(station().standard_passed()) << alerts().join("\n").toStdString();
        return tile;
    }

    QString socat, sim;
    QTemporaryDir lines_dir;
    std::unique_ptr<InstrumentLine> line;
    QElapsedTimer walk;
};

const QString kLostAlert =
    "The connection to the JXR was lost (COM_PORT 1, %1).\r\n\r\nCheck the "
    "cable, then click the connect button to connect again.";

TEST_F(StationOnSerialLine, MeasureThenLoseTheLineAndConnectAgain) {
    start_line();
    load_station();
    Form_Test& st = station();

    // Connect: the reboot question answered Yes, SETRC, the record read.
    connect_station();
    ASSERT_TRUE(st.is_online()) << line->log().toStdString();
    EXPECT_TRUE(st.is_connected());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
    EXPECT_FALSE(st.img_Start[0]->isHidden());

    // The standard from a tap on the first ready tile.
    const int tile = first_ready_tile();
    ASSERT_GE(tile, 0);
    const QString work_order = tile_work_order(tile);
    then_yes();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_TRUE(reading_ends());
    ASSERT_TRUE(st.standard_passed()) << alerts().join("\n").toStdString();
    EXPECT_EQ(alerts().last(), "Standard Passed");

    // A sample of PQ 240: selected (advanced mode), started, scaled, logged, saved.
    ASSERT_TRUE(line->control("holder sample 240")) << line->log().toStdString();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(g().Current_Position, tile);
    then_no();  // no rerun
    then_no();  // not the next sample now
    st.img_Start_Click(0);
    ASSERT_TRUE(reading_ends());
    const QString shown = st.lbl_JXRResult->text();
    EXPECT_NEAR(shown.toInt(), 240, 5) << shown.toStdString();
    ASSERT_GE(questions().size(), 2);
    EXPECT_EQ(questions()[questions().size() - 2], "Do you want to rerun the sample?");

    const QStringList rows = results_rows();
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    const QStringList f = rows[1].split(',');
    ASSERT_EQ(f.size(), 10) << rows[1].toStdString();
    EXPECT_EQ(f[2], work_order);
    EXPECT_EQ(f[3], shown);
    EXPECT_TRUE(f[9].startsWith(QChar(0x02) + QString("MS"))) << f[9].toStdString();

    int saved = 0;
    for (const auto& r :
         labdb::admin::rack_results(db_path.toStdString(), the_Rack().Rack_Desc.toStdString())) {
        if (QString::fromStdString(r.work_order_no) != work_order) continue;
        ++saved;
        EXPECT_TRUE(QString::fromStdString(r.result).contains("PQ=" + shown))
            << r.result << " vs " << shown.toStdString();
        EXPECT_EQ(r.emp_num, std::optional<int64_t>(kTechnician));
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(the_Rack().Pos(tile + 1).Status, "DONE");

    // The plug pulled: the station goes offline by itself within a few seconds, says so once,
    // and stays responsive.
    QElapsedTimer since_pull;
    since_pull.start();
    line->pull_plug();
    ASSERT_TRUE(wait_for([&] { return st.lbl_JXRResult->text() == "---OFFLINE---"; }, 5000))
        << st.lbl_JXRResult->text().toStdString();
    std::printf("offline %lld ms after the plug was pulled\n",
                static_cast<long long>(since_pull.elapsed()));
    line->stop_simulator();
    EXPECT_FALSE(st.is_online());
    EXPECT_FALSE(st.is_connected());
    EXPECT_FALSE(st.is_port_open());
    EXPECT_FALSE(st.MSComm1->PortOpen());
    EXPECT_TRUE(st.img_Start[0]->isHidden());
    EXPECT_EQ(alerts().count(kLostAlert.arg(device)), 1) << alerts().join("\n").toStdString();
    // Half a second more of pumping: nothing more is reported.
    wait_for([] { return false; }, 500);
    EXPECT_EQ(alerts().count(kLostAlert.arg(device)), 1);
    EXPECT_TRUE(st.isEnabled());
    EXPECT_FALSE(st.is_connecting());

    // A new pair at the same paths (the adapter plugged back in), then the connect button.
    start_line();
    connect_station();
    EXPECT_TRUE(st.is_online()) << line->log().toStdString();
    EXPECT_TRUE(st.is_connected());
    EXPECT_TRUE(st.MSComm1->PortOpen());
    EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
    EXPECT_FALSE(st.standard_passed());
    std::printf("walk: %lld ms\n", static_cast<long long>(walk.elapsed()));
}

// Sample 1's reply comes 19 s after its "MS", past the 15 s limit, while sample 2 is already being
// measured: it must not become sample 2's result. The station first waits for the line to be in
// step again; the late reply is discarded and logged.
TEST_F(StationOnSerialLine, LateReplyNeverBecomesTheNextSamplesResult) {
    const int tile = online_with_standard();
    ASSERT_GE(tile, 0);
    Form_Test& st = station();
    QStringList app_log;
    platform::app_log::set_sink([&](const QString& l) { app_log << l; });

    ASSERT_TRUE(line->control("holder sample 112")) << line->log().toStdString();
    ASSERT_TRUE(line->control("fault delay 19000 1")) << line->log().toStdString();
    const QString first = tile_work_order(tile);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(g().Current_Position, tile);
    st.img_Start_Click(0);
    ASSERT_TRUE(wait_for([&] { return st.stable_result() == nullptr; }, 20000));
    ASSERT_EQ(alerts().last(), "Result transmission was not detected\r\n\r\n");

    int next = tile + 1;
    while (next < Form_Rack::kTiles && the_Rack().Pos(next + 1).Status != "READY") ++next;
    ASSERT_LT(next, Form_Rack::kTiles);
    const QString second = tile_work_order(next);
    ASSERT_TRUE(line->control("holder sample 222")) << line->log().toStdString();
    // From here the instrument takes its real time to measure, so sample 2's own reply comes
    // seconds after the late one.
    ASSERT_TRUE(line->control("fast off")) << line->log().toStdString();
    ASSERT_TRUE(line->control("measure 3000")) << line->log().toStdString();
    rack().lbl_sample_Click(static_cast<int16_t>(next));
    ASSERT_EQ(g().Current_Position, next);
    then_no();  // no rerun
    then_no();  // not the next sample now
    st.img_Start_Click(0);
    ASSERT_TRUE(wait_for([&] { return st.stable_result() == nullptr; }, 20000));

    EXPECT_TRUE(saved_results(first).isEmpty());
    const QStringList saved = saved_results(second);
    ASSERT_EQ(saved.size(), 1) << saved.join("\n").toStdString();
    const QString shown = st.lbl_JXRResult->text();
    EXPECT_NEAR(shown.toInt(), 222, 5) << shown.toStdString();
    EXPECT_TRUE(saved[0].contains("PQ=" + shown)) << saved[0].toStdString();
    const QStringList rows = results_rows();
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    EXPECT_EQ(rows[1].split(',').value(2), second);
    EXPECT_EQ(rows[1].split(',').value(3), shown);
    EXPECT_TRUE(app_log.filter("no reading waited for was discarded").size() == 1)
        << app_log.join("\n").toStdString();
}

// A reconnect (the instrument rebooted) requires the standard again: the start button with a
// sample still selected runs the standard, never the sample.
TEST_F(StationOnSerialLine, StartAfterAReconnectRunsTheStandardFirst) {
    const int tile = online_with_standard();
    ASSERT_GE(tile, 0);
    Form_Test& st = station();
    const QString work_order = tile_work_order(tile);
    ASSERT_TRUE(line->control("holder sample 240")) << line->log().toStdString();
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    ASSERT_EQ(g().Current_Position, tile);

    ASSERT_TRUE(line->control("reboot")) << line->log().toStdString();
    connect_station();
    ASSERT_TRUE(st.is_connected()) << line->log().toStdString();
    ASSERT_FALSE(st.standard_passed());

    then_yes();  // run the standard (the sample is still in the holder)
    then_no();   // it failed: not again now
    st.img_Start_Click(0);
    ASSERT_TRUE(reading_ends());
    const QStringList q = questions();
    ASSERT_GE(q.size(), 2);
    EXPECT_TRUE(q[q.size() - 2].startsWith("The JXR Standard has not been run."))
        << q.join("\n").toStdString();
    EXPECT_TRUE(q.last().startsWith("STANDARD FAILED.")) << q.last().toStdString();
    EXPECT_FALSE(st.standard_passed());
    EXPECT_TRUE(saved_results(work_order).isEmpty());
    EXPECT_TRUE(results_rows().isEmpty());

    // The standard in the holder, then the sample: saved with its log row.
    ASSERT_TRUE(line->control("holder standard")) << line->log().toStdString();
    st.img_Start_Click(0);
    ASSERT_TRUE(reading_ends());
    ASSERT_TRUE(st.standard_passed()) << alerts().join("\n").toStdString();
    ASSERT_TRUE(line->control("holder sample 240")) << line->log().toStdString();
    then_no();
    then_no();
    st.img_Start_Click(0);
    ASSERT_TRUE(reading_ends());
    const QStringList saved = saved_results(work_order);
    ASSERT_EQ(saved.size(), 1);
    const QStringList rows = results_rows();
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    EXPECT_TRUE(saved[0].contains("PQ=" + rows[1].split(',').value(3))) << saved[0].toStdString();
}

}  // namespace
}  // namespace stationtest

// End to end on a real serial line: the station's serial control (QtCommPort, reached through
// the port-number mapping) on one end of a socat pty pair, the jxr-sim program on the other.
// Needs socat and the jxr-sim binary (JXR_SIM); both processes are ended after every test.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "instrument/protocol.h"
#include "instrument/scaling.h"
#include "jxrsim/jxrsim_test_support.h"
#include "platform/comm_port.h"

namespace {

const QString kStx = QString(QChar(2));
const QString kEot = QString(QChar(4));

QString frame(const QString& command) {
    return kStx + command + kEot;
}

// The PQ the station makes of a measurement reply as received (frame and echo included) with
// this calibration record: the echo stripped, then scaled.
int station_pq(const QString& record, const QString& received) {
    const instrument::Scaling s =
        instrument::scale_reply(record, instrument::Strip_CurrentCommand(received, "MS"));
    EXPECT_TRUE(s.ok) << received.toStdString();
    return s.result.toInt();
}

class SerialLine : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString socat = QStandardPaths::findExecutable("socat");
        sim_path_ = qEnvironmentVariable("JXR_SIM");
        if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed (scripts/install-deps)";
        ASSERT_TRUE(QFileInfo(sim_path_).isExecutable()) << "JXR_SIM: " << sim_path_.toStdString();
        ASSERT_TRUE(dir_.isValid());
        station_end_ = dir_.filePath("station");
        instrument_end_ = dir_.filePath("instrument");

        socat_.setProgram(socat);
        socat_.setArguments({"-d", "-d", "pty,raw,echo=0,link=" + station_end_,
                             "pty,raw,echo=0,link=" + instrument_end_});
        socat_.setStandardErrorFile(QProcess::nullDevice());
        socat_.start();
        ASSERT_TRUE(socat_.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo::exists(station_end_) && QFileInfo::exists(instrument_end_); },
            5000))
            << "socat made no pty pair";

        sim_.setProgram(sim_path_);
        sim_.setArguments({"--device", instrument_end_, "--fast", "--holder", "standard"});
        sim_.start();
        ASSERT_TRUE(sim_.waitForStarted(5000));
        ASSERT_TRUE(sim_said("## jxr-sim on")) << sim_log_.toStdString();

        platform::set_serial_device_resolver(
            [this](int16_t n) { return n == 1 ? station_end_ : QString(); });
        port_ = platform::make_comm_port();
        // What the station's Open_Port does.
        port_->set_Settings("9600,n,8,1");
        port_->set_CommPort(1);
        port_->set_InputLen(1);
        port_->set_RThreshold(1);
        port_->set_SThreshold(1);
        port_->set_InputModeText();
        port_->set_PortOpen(true);
        ASSERT_TRUE(port_->PortOpen());
        port_->set_on_comm([this] {
            const QString text = port_->Input();
            ++notifications_;
            if (port_->CommEvent() == platform::kCommEventReceive) received_ += text;
        });
    }

    void TearDown() override {
        if (port_) port_->set_PortOpen(false);
        port_.reset();
        platform::set_serial_device_resolver({});
        for (QProcess* p : {&sim_, &socat_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    bool sim_said(const QString& text, int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                sim_log_ += QString::fromLocal8Bit(sim_.readAllStandardOutput());
                return sim_log_.contains(text);
            },
            ms);
    }
    // A control line to the simulator; returns once it has answered.
    void control(const QString& line) {
        sim_.readAllStandardOutput();
        sim_log_.clear();
        sim_.write((line + "\n").toLocal8Bit());
        ASSERT_TRUE(sim_said("## ")) << line.toStdString();
        EXPECT_FALSE(sim_log_.contains("## error")) << sim_log_.toStdString();
    }
    // Sends a command as the station does and waits for a reply ending in EOT.
    QString round_trip(const QString& command, int ms = 3000) {
        received_.clear();
        port_->Output(frame(command));
        // Silence is a valid outcome: the caller checks what came.
        static_cast<void>(QTest::qWaitFor([&] { return received_.endsWith(kEot); }, ms));
        return received_;
    }

    QTemporaryDir dir_;
    QString sim_path_, station_end_, instrument_end_, sim_log_;
    QProcess socat_, sim_;
    std::unique_ptr<platform::CommPort> port_;
    QString received_;
    int notifications_ = 0;
};

}  // namespace

TEST_F(SerialLine, ConnectReadRecordAndMeasure) {
    EXPECT_EQ(round_trip("SETRC"), frame("SETRC"));
    const QString rdcd = round_trip("RDCD");
    EXPECT_EQ(rdcd, frame("RDCD+00100+01000"));
    const QString record = instrument::calibration_record_from_rdcd(rdcd);
    EXPECT_EQ(record, "+00100+01000");
    const QString standard = round_trip("MS");
    ASSERT_TRUE(jxrsim_test::parse_ms(standard.toLatin1().toStdString())) << standard.toStdString();
    EXPECT_NEAR(station_pq(record, standard), 750, 5);

    control("holder sample 240");
    const QString sample = round_trip("MS");
    ASSERT_TRUE(jxrsim_test::parse_ms(sample.toLatin1().toStdString())) << sample.toStdString();
    EXPECT_NEAR(station_pq(record, sample), 240, 5);
    // One character per notification, as the station reads them.
    EXPECT_GE(notifications_, 7 + 18 + 18 + 18);

    EXPECT_EQ(round_trip("WRCD+00101+00998"), frame("WRCD+00101+00998"));
    EXPECT_EQ(round_trip("RDCD"), frame("RDCD+00101+00998"));
    EXPECT_TRUE(sim_said("<- <STX>WRCD+00101+00998<EOT>"));
}

TEST_F(SerialLine, RebootRuleAndCloseDown) {
    EXPECT_EQ(round_trip("SETRC"), frame("SETRC"));
    EXPECT_EQ(round_trip("SETRC", 500), "");  // no reboot in between: silent
    EXPECT_EQ(round_trip("QS"), frame("QSIDLE"));
    control("reboot");
    EXPECT_EQ(round_trip("SETRC"), frame("SETRC"));
    // The station's close-down: EXITRC, then a break on the line.
    port_->Output(frame("EXITRC"));
    EXPECT_TRUE(sim_said("remote control off"));
    port_->set_InputLen(0);
    port_->set_Break(true);
    EXPECT_EQ(round_trip("MS", 500), "");  // no longer under remote control
}

TEST_F(SerialLine, FaultsOnTheRealLine) {
    ASSERT_EQ(round_trip("SETRC"), frame("SETRC"));
    // A reply in pieces at the line's pace: complete and in order, in several reads.
    control("fast off");
    control("fault split 1");
    port_->set_InputLen(0);
    notifications_ = 0;
    EXPECT_EQ(round_trip("RDCD"), frame("RDCD+00100+01000"));
    EXPECT_GE(notifications_, 2);
    // A cut reply never ends; garbage ends but is no reply.
    control("fast on");
    control("fault cut 1");
    EXPECT_EQ(round_trip("RDCD", 500), frame("RDCD+00100+01000").left(9));
    control("fault garbage 1");
    const QString junk = round_trip("RDCD");
    EXPECT_EQ(junk.size(), 18);
    EXPECT_FALSE(junk.contains("RDCD"));
    control("fault silence 1");
    EXPECT_EQ(round_trip("QS", 500), "");
    EXPECT_EQ(round_trip("QS"), frame("QSIDLE"));
}

TEST_F(SerialLine, SimulatorEndsWhenTheLineGoesAway) {
    ASSERT_EQ(round_trip("SETRC"), frame("SETRC"));
    // The pty pair is gone (socat ended): the simulator says so and ends instead of spinning on
    // the hung-up line.
    socat_.terminate();
    ASSERT_TRUE(socat_.waitForFinished(3000));
    ASSERT_TRUE(sim_.waitForFinished(5000)) << "jxr-sim kept running on a hung-up line";
    EXPECT_EQ(sim_.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(sim_.readAllStandardError()).contains("the line closed"));
}

TEST(JxrSimProgram, HelpAndRefusedArguments) {
    const QString sim = qEnvironmentVariable("JXR_SIM");
    ASSERT_TRUE(QFileInfo(sim).isExecutable()) << "JXR_SIM: " << sim.toStdString();
    struct Case {
        QStringList args;
        int exit_code;
        const char* says;  // on standard output (help) or standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: jxr-sim --device PATH"},
        {{}, 2, "--device PATH is required"},
        {{"--device"}, 2, "--device needs a value"},
        {{"--device", "/tmp/x", "--speed"}, 2, "unknown argument --speed"},
        {{"--device", "/tmp/x", "--holder", "sample:-4"}, 2, "--holder takes"},
        {{"--device", "/tmp/x", "--seed", "many"}, 2, "--seed takes a whole number"},
        {{"--device", "/tmp/x", "--measure-ms", "-1"}, 2, "--measure-ms takes milliseconds"},
        {{"--device", "/nonexistent/jxr-line"}, 1, "cannot open /nonexistent/jxr-line"},
        {{"--device", "/dev/null"}, 1, "/dev/null is not a serial device or pty"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(sim, c.args);
        ASSERT_TRUE(p.waitForFinished(5000)) << c.args.join(' ').toStdString();
        const QString out =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exit_code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    }
}

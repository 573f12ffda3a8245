// The serial control over a real device, here the slave side of a pseudo-terminal whose master
// side the test plays as the instrument, or one end of a socat pty pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "platform/comm_port.h"
#include "platform/errors.h"
#include "platform/qt_comm_port.h"

namespace {

class Pty : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = QString::fromLocal8Bit(ptsname(master_));
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override {
        platform::set_serial_device_resolver({});
        if (master_ >= 0) ::close(master_);
    }
    void instrument_sends(const QByteArray& bytes) {
        ASSERT_EQ(::write(master_, bytes.constData(), bytes.size()), bytes.size());
    }
    QByteArray instrument_reads(int expected) {
        QByteArray got;
        const bool complete = QTest::qWaitFor(
            [&] {
                char buf[64];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) got.append(buf, n);
                return got.size() >= expected;
            },
            2000);
        EXPECT_TRUE(complete) << got.size() << " of " << expected << " bytes";
        return got;
    }
    static void configure(platform::CommPort& port, const QString& settings = "9600,n,8,1") {
        port.set_Settings(settings);
        port.set_CommPort(1);
        port.set_InputLen(1);
        port.set_RThreshold(1);
        port.set_SThreshold(1);
        port.set_InputModeText();
    }

    int master_ = -1;
    QString slave_;
};

}  // namespace

TEST_F(Pty, ReceivesEightBitCharactersOneReadAtATime) {
    platform::QtCommPort port(slave_);
    configure(port);
    port.set_PortOpen(true);
    ASSERT_TRUE(port.PortOpen());
    QString got;
    int notifications = 0;
    port.set_on_comm([&] {
        got += port.Input();
        ++notifications;
        EXPECT_EQ(port.CommEvent(), platform::kCommEventReceive);
    });
    instrument_sends(QByteArray("\x02SETRC\x04\xe9\xff", 9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 9; }, 2000)) << got.size();
    EXPECT_EQ(got, QString(QChar(2)) + "SETRC" + QChar(4) + QChar(0xE9) + QChar(0xFF));
    EXPECT_EQ(notifications, 9);  // one character per read, none stranded
}

TEST_F(Pty, SendsEightBitCharacters) {
    platform::QtCommPort port(slave_);
    configure(port);
    port.set_PortOpen(true);
    port.Output(QString(QChar(2)) + "WRCD+00120+01032" + QChar(4) + QChar(0xE9));
    EXPECT_EQ(instrument_reads(19), QByteArray("\x02WRCD+00120+01032\x04\xe9", 19));
    port.set_Break(true);  // held and released without error on an open line
    port.set_Break(false);
    port.set_PortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_THROW(port.Output("x"), platform::RuntimeError);
}

TEST_F(Pty, AppliesTheLineSettingsToTheDevice) {
    struct Case {
        const char* settings;
        speed_t speed;
        tcflag_t size;
        bool parity;
        bool two_stop;
    };
    // A pty takes speed and stop bits but keeps 8 bits without parity, so only those vary.
    const Case cases[] = {{"9600,n,8,1", B9600, CS8, false, false},
                          {"19200,n,8,2", B19200, CS8, false, true}};
    for (const Case& c : cases) {
        platform::QtCommPort port(slave_);
        configure(port, c.settings);
        port.set_PortOpen(true);
        const int fd = ::open(slave_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.settings;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.settings;
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << c.settings;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.settings;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.settings;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << c.settings;  // raw: nothing echoed back
    }
}

TEST_F(Pty, FacadeOpensTheDeviceThePortNumberResolvesTo) {
    platform::set_serial_device_resolver([this](int16_t n) { return n == 3 ? slave_ : QString(); });
    auto port = platform::make_comm_port();
    configure(*port);
    port->set_CommPort(3);
    port->set_PortOpen(true);
    ASSERT_TRUE(port->PortOpen());
    port->Output(QString(QChar(2)) + "QS" + QChar(4));
    EXPECT_EQ(instrument_reads(4), QByteArray("\x02QS\x04"));
    QString got;
    port->set_on_comm([&] { got += port->Input(); });
    instrument_sends("\x02QSIDLE\x04");
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() == 8; }, 2000));
    EXPECT_EQ(port->CommEvent(), platform::kCommEventReceive);
}

TEST(QtCommPortErrors, MissingDeviceAndSimulatorName) {
    platform::QtCommPort missing("/dev/jxr-no-such-port");
    try {
        missing.set_PortOpen(true);
        FAIL() << "opened a missing device";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::comm_err::InvalidPort);
        EXPECT_TRUE(e.description().startsWith("Cannot open serial port 1 (/dev/jxr-no-such-port)"))
            << e.description().toStdString();
    }
    EXPECT_FALSE(missing.PortOpen());
    platform::QtCommPort sim("sim");
    EXPECT_THROW(sim.set_PortOpen(true), platform::RuntimeError);
    EXPECT_EQ(sim.Input(), "");
}

namespace {

// Records the notifications a receive handler gets: the kind of each and the text read first.
struct Notifications {
    explicit Notifications(platform::CommPort& p) : port(p) {
        port.set_on_comm([this] {
            text += port.Input();
            kinds.push_back(port.CommEvent());
        });
    }
    int lost() const {
        return static_cast<int>(
            std::count(kinds.begin(), kinds.end(), platform::kCommEventLineLost));
    }
    platform::CommPort& port;
    std::vector<int> kinds;
    QString text;
};

}  // namespace

// The instrument's end closes (its pty master goes, as when a USB adapter is pulled out: the tty
// is hung up and its device node removed). The control may notice it through the read notifier
// or through a write; either way the port is closed and the handler told once.
TEST_F(Pty, FarEndClosedIsReportedOnceAndThePortCloses) {
    for (const bool by_write : {false, true}) {
        SCOPED_TRACE(by_write ? "noticed by a write" : "noticed by the read notifier");
        if (master_ < 0) SetUp();
        platform::QtCommPort port(slave_);
        configure(port);
        port.set_PortOpen(true);
        Notifications seen(port);
        instrument_sends("\x02QS");
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.text.size() == 3; }, 2000));

        ::close(master_);
        master_ = -1;
        if (by_write) {
            // Before the event loop runs again: the write is what meets the hung-up line.
            EXPECT_NO_THROW(port.Output(QString(QChar(2)) + "MS" + QChar(4)));
            EXPECT_FALSE(port.PortOpen());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lost() > 0; }, 2000));
        EXPECT_FALSE(port.PortOpen());
        EXPECT_EQ(port.CommEvent(), platform::kCommEventLineLost);
        // Nothing more comes: the hung-up descriptor no longer wakes the event loop.
        QTest::qWait(100);
        EXPECT_EQ(seen.lost(), 1);
        EXPECT_EQ(seen.kinds.size(), 4u);
        EXPECT_EQ(seen.text, QString(QChar(2)) + "QS");
        EXPECT_EQ(port.Input(), "");
        EXPECT_THROW(port.Output("x"), platform::RuntimeError);
    }
}

namespace {

// A socat pty pair with fixed link names: the station's end and the instrument's end.
class SocatPair {
  public:
    explicit SocatPair(const QString& folder)
        : station_(folder + "/station"), instrument_(folder + "/instrument") {}
    ~SocatPair() { stop(); }

    static QString program() { return QStandardPaths::findExecutable("socat"); }

    bool start() {
        socat_.setProgram(program());
        socat_.setArguments(
            {"pty,raw,echo=0,link=" + station_, "pty,raw,echo=0,link=" + instrument_});
        socat_.setStandardErrorFile(QProcess::nullDevice());
        socat_.start();
        if (!socat_.waitForStarted(5000)) return false;
        if (!QTest::qWaitFor(
                [&] { return QFileInfo::exists(station_) && QFileInfo::exists(instrument_); },
                5000)) {
            return false;
        }
        fd_ = ::open(instrument_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd_ >= 0;
    }
    // The plug pulled: socat ends, both ptys go, the links are removed.
    void stop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (socat_.state() == QProcess::NotRunning) return;
        socat_.terminate();
        if (!socat_.waitForFinished(3000)) {
            socat_.kill();
            socat_.waitForFinished(3000);
        }
    }
    bool instrument_sends(const QByteArray& bytes) {
        return ::write(fd_, bytes.constData(), bytes.size()) == bytes.size();
    }
    const QString& station_end() const { return station_; }

  private:
    QString station_, instrument_;
    QProcess socat_;
    int fd_ = -1;
};

}  // namespace

// The whole control as the station holds it, on a socat pair: socat ends (the plug pulled),
// the handler hears of it once, and after a new pair at the same paths (the same adapter
// plugged back in) the same control opens again and works.
TEST(SocatLine, PlugPulledAndPluggedBackIn) {
    if (SocatPair::program().isEmpty()) GTEST_SKIP() << "socat is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto pair = std::make_unique<SocatPair>(dir.path());
    ASSERT_TRUE(pair->start());
    platform::set_serial_device_resolver(
        [&](int16_t n) { return n == 1 ? pair->station_end() : QString(); });
    auto port = platform::make_comm_port();
    port->set_Settings("9600,n,8,1");
    port->set_CommPort(1);
    port->set_InputLen(1);
    port->set_RThreshold(1);
    port->set_PortOpen(true);
    Notifications seen(*port);
    ASSERT_TRUE(pair->instrument_sends("\x02SETRC\x04"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.text.size() == 7; }, 3000));

    pair->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lost() > 0; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(seen.lost(), 1);
    EXPECT_FALSE(port->PortOpen());
    EXPECT_FALSE(QFileInfo::exists(pair->station_end()));
    // While unplugged the device cannot be opened.
    EXPECT_THROW(port->set_PortOpen(true), platform::RuntimeError);

    pair = std::make_unique<SocatPair>(dir.path());
    ASSERT_TRUE(pair->start());
    port->set_PortOpen(false);
    port->set_PortOpen(true);
    ASSERT_TRUE(port->PortOpen());
    seen.text.clear();
    ASSERT_TRUE(pair->instrument_sends("\x02QSIDLE\x04"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.text.size() == 8; }, 3000));
    EXPECT_EQ(seen.text, QString(QChar(2)) + "QSIDLE" + QChar(4));
    EXPECT_EQ(port->CommEvent(), platform::kCommEventReceive);
    port->set_PortOpen(false);
    platform::set_serial_device_resolver({});
}

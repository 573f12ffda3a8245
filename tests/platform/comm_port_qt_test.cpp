// The serial control over a real device, here the slave side of a pseudo-terminal whose master
// side the test plays as the instrument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>
#include <cstdlib>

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

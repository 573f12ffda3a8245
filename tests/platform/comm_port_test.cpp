// The serial controls: settings strings, the in-process simulated line, receive notifications
// through the event loop, and the choice of line by port number.
#include "platform/comm_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <vector>

#include "platform/comm_port_buffered.h"
#include "platform/errors.h"
#include "platform/qt_comm_port.h"
#include "platform/sim_comm_port.h"

namespace {

using platform::CommLineSettings;
using platform::CommParity;
using platform::CommStopBits;

// Every command and reply is framed by these two control characters, codes 2 and 4.
const QString kStx = QString(QChar(2));
const QString kEot = QString(QChar(4));

// For example, frame("QS") gives the four characters STX, Q, S, EOT.
QString frame(const QString& command) {
    return kStx + command + kEot;
}

// A fast simulated instrument holding Standard content. The replies expected in these tests, such
// as RDCD's "+00100+01000", come from this configuration.
jxrsim::Options fast_options() {
    jxrsim::Options o;
    o.fast = true;
    o.holder.content = jxrsim::Content::Standard;
    return o;
}

// A fresh fast simulated instrument for each test; the demo defaults come back afterwards.
class SimLine : public ::testing::Test {
  protected:
    // The simulated instrument is shared by the whole process. It is reset for every test and set
    // to reboot on open, so SETRC is answered as soon as the port opens.
    void SetUp() override {
        platform::reset_sim_instrument(fast_options());
        platform::set_sim_reboot_on_open(true);
    }
    // Restores the demo instrument and clears the device resolver and the control factory. These
    // are process-wide, so leaving them set would change later tests.
    void TearDown() override {
        platform::reset_sim_instrument(platform::demo_sim_options());
        platform::set_sim_reboot_on_open(true);
        platform::set_serial_device_resolver({});
        platform::set_comm_port_factory({});
    }

    // The station's configuration of the control (Open_Port), then open.
    static void open_like_station(platform::CommPort& port) {
        // Settings must be valid before opening. InputLen 1 makes each Input() return at most one
        // character, and RThreshold 1 asks for a notification as characters arrive. The order
        // matches the station's Open_Port, with PortOpen last.
        port.set_Settings("9600,n,8,1");
        port.set_CommPort(1);
        port.set_InputLen(1);
        port.set_RThreshold(1);
        port.set_SThreshold(1);
        port.set_InputModeText();
        port.set_PortOpen(true);
    }
};

// Collects what a receive handler sees, one entry per notification.
struct Receiver {
    // The handler reads Input() first and then records CommEvent(). Each piece is kept separately,
    // so tests can count notifications and check their sizes as well as the joined text.
    explicit Receiver(platform::CommPort& p) : port(p) {
        port.set_on_comm([this] {
            const QString text = port.Input();
            events.push_back(port.CommEvent());
            pieces.push_back(text);
            all += text;
        });
    }
    // Pumps the event loop until the joined text contains the given text, or until ms milliseconds
    // pass; it returns false on a timeout.
    bool wait_for(const QString& text, int ms = 2000) {
        return QTest::qWaitFor([&] { return all.contains(text); }, ms);
    }
    platform::CommPort& port;
    std::vector<int> events;
    std::vector<QString> pieces;
    QString all;
};

// Returns the RuntimeError's number, or 0 when f does not throw. Exceptions of other types
// propagate to the test.
template <class F>
int error_number(F&& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

// The accepted forms are speed, parity letter in either case (n, e, o, m, s), data bits 5 to 8,
// and stop bits 1, 1.5 or 2. Spaces around fields are allowed. A wrong field count, a non-numeric,
// zero or negative speed, a word for parity, data bits 9 or 4, stop bits 3, or an empty last field
// each give nullopt.
TEST(CommSettings, ParsesTheSettingsString) {
    struct Case {
        const char* text;
        std::optional<CommLineSettings> expected;
    };
    const Case cases[] = {
        {"9600,n,8,1", CommLineSettings{9600, CommParity::None, 8, CommStopBits::One}},
        {"19200,E,7,2", CommLineSettings{19200, CommParity::Even, 7, CommStopBits::Two}},
        {" 1200 , o , 5 , 1.5 ",
         CommLineSettings{1200, CommParity::Odd, 5, CommStopBits::OneAndHalf}},
        {"9600,m,8,1", CommLineSettings{9600, CommParity::Mark, 8, CommStopBits::One}},
        {"9600,S,6,1", CommLineSettings{9600, CommParity::Space, 6, CommStopBits::One}},
        {"", std::nullopt},
        {"9600", std::nullopt},
        {"9600,n,8", std::nullopt},
        {"9600,n,8,1,1", std::nullopt},
        {"fast,n,8,1", std::nullopt},
        {"0,n,8,1", std::nullopt},
        {"-9600,n,8,1", std::nullopt},
        {"9600,x,8,1", std::nullopt},
        {"9600,none,8,1", std::nullopt},
        {"9600,n,9,1", std::nullopt},
        {"9600,n,4,1", std::nullopt},
        {"9600,n,8,3", std::nullopt},
        {"9600,n,8,", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::parse_comm_settings(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

TEST_F(SimLine, MalformedSettingsRaiseAndKeepTheOldOnes) {
    platform::SimCommPort port;
    port.set_Settings("19200,e,7,1");
    // The semicolon-separated string is refused with InvalidPropertyValue. The previous settings
    // stay, in their original spelling with a lowercase e.
    EXPECT_EQ(error_number([&] { port.set_Settings("9600;n;8;1"); }),
              platform::comm_err::InvalidPropertyValue);
    EXPECT_EQ(port.Settings(), "19200,e,7,1");
    // The facade refuses malformed settings and a negative input length with the same error
    // number, even before any line is open.
    auto facade = platform::make_comm_port();
    EXPECT_EQ(error_number([&] { facade->set_Settings("9600,n,8"); }),
              platform::comm_err::InvalidPropertyValue);
    EXPECT_EQ(error_number([&] { facade->set_InputLen(-1); }),
              platform::comm_err::InvalidPropertyValue);
}

TEST_F(SimLine, RepliesArriveThroughTheEventLoopOneCharacterPerRead) {
    platform::SimCommPort port;
    open_like_station(port);
    Receiver rx(port);
    port.Output(frame("SETRC"));
    // Never inside the write: the station sets its flags after writing and before it waits.
    EXPECT_TRUE(rx.all.isEmpty());
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    EXPECT_EQ(rx.all, frame("SETRC"));
    // SETRC's echo is seven characters, STX S E T R C EOT, and each arrives in its own
    // notification of one character.
    ASSERT_EQ(rx.pieces.size(), 7u);
    for (const QString& p : rx.pieces) EXPECT_EQ(p.size(), 1);
    for (int e : rx.events) EXPECT_EQ(e, platform::kCommEventReceive);
}

TEST_F(SimLine, StationSequenceSetrcRdcdMs) {
    platform::SimCommPort port;
    open_like_station(port);
    Receiver rx(port);
    port.Output(frame("SETRC"));
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    rx.all.clear();
    port.Output(frame("RDCD"));
    ASSERT_TRUE(rx.wait_for(kEot));
    // The RDCD reply repeats the command name followed by two signed five-digit fields.
    EXPECT_EQ(rx.all, frame("RDCD+00100+01000"));
    rx.all.clear();
    port.Output(frame("MS"));
    ASSERT_TRUE(rx.wait_for(kEot));
    // The MS reply is 18 characters long; only its length and its STX MS opening are checked here.
    ASSERT_EQ(rx.all.size(), 18);
    EXPECT_TRUE(rx.all.startsWith(kStx + "MS"));
}

TEST_F(SimLine, SilentUntilRebootedWhenTheInstrumentIsNotRebootedOnOpen) {
    auto o = fast_options();
    // With the instrument not rebooted, and not rebooted by opening either, SETRC gets no reply
    // while QS still answers IDLE. After reboot(), SETRC is echoed again.
    o.starts_rebooted = false;
    platform::reset_sim_instrument(o);
    platform::set_sim_reboot_on_open(false);
    platform::SimCommPort port;
    open_like_station(port);
    Receiver rx(port);
    port.Output(frame("SETRC"));
    port.Output(frame("QS"));
    ASSERT_TRUE(rx.wait_for(frame("QSIDLE")));
    EXPECT_EQ(rx.all, frame("QSIDLE"));  // SETRC went unanswered
    platform::sim_instrument().reboot();
    rx.all.clear();
    port.Output(frame("SETRC"));
    EXPECT_TRUE(rx.wait_for(frame("SETRC")));
}

TEST_F(SimLine, SplitReplyComesInSeparateNotifications) {
    platform::SimCommPort port;
    open_like_station(port);
    // With InputLen 0 a single read takes everything available. That way the count of pieces
    // reflects how the reply was split on the line, not the read size.
    port.set_InputLen(0);  // everything available per read
    Receiver rx(port);
    port.Output(frame("SETRC"));
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    rx.pieces.clear();
    rx.all.clear();
    // With the Split fault set, the RDCD reply must reach the handler in at least three separate
    // notifications while its text stays whole.
    platform::sim_instrument().set_fault(jxrsim::Fault::Split, 1);
    port.Output(frame("RDCD"));
    ASSERT_TRUE(rx.wait_for(kEot));
    EXPECT_EQ(rx.all, frame("RDCD+00100+01000"));
    EXPECT_GE(rx.pieces.size(), 3u);
}

TEST_F(SimLine, InputLengthAndThresholdSemantics) {
    platform::SimCommPort port;
    open_like_station(port);
    // RThreshold 0 suppresses notifications, so the seven SETRC characters stay buffered for
    // direct reads.
    port.set_RThreshold(0);  // no notifications at all
    int calls = 0;
    port.set_on_comm([&] { ++calls; });
    port.Output(frame("SETRC"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.InBufferCount() == 7; }, 2000));
    QTest::qWait(5);
    EXPECT_EQ(calls, 0);
    // InputLen 3 takes STX S E. InputLen 0 then takes the remaining four, TRC EOT. An empty buffer
    // gives "", not an error.
    port.set_InputLen(3);
    EXPECT_EQ(port.Input(), kStx + "SE");
    port.set_InputLen(0);
    EXPECT_EQ(port.Input(), "TRC" + kEot);
    EXPECT_EQ(port.Input(), "");
}

TEST_F(SimLine, HandlerThatReadsNothingIsNotCalledAgainUntilMoreArrives) {
    platform::SimCommPort port;
    open_like_station(port);
    int calls = 0;
    port.set_on_comm([&] { ++calls; });
    port.Output(frame("QS"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.InBufferCount() == 8; }, 2000));
    QTest::qWait(10);
    const int after_reply = calls;
    // The handler here never reads. The eight QS characters may cause up to eight calls, and none
    // may repeat while the buffer stays untouched.
    EXPECT_GE(after_reply, 1);
    EXPECT_LE(after_reply, 8);  // at most one per arrival, no endless loop
    QTest::qWait(10);
    EXPECT_EQ(calls, after_reply);
    // Taking characters brings the remaining ones out, one notification each.
    QString got;
    port.set_on_comm([&] { got += port.Input(); });
    // This read takes one of the eight buffered characters, because InputLen is still 1. The other
    // seven then come out through notifications, followed by the second reply's eight, for 16 in
    // all.
    got += port.Input();  // what a late reader would do
    port.Output(frame("QS"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 16; }, 2000));
    EXPECT_EQ(got, frame("QSIDLE") + frame("QSIDLE"));
}

TEST_F(SimLine, NestedEventPumpingInsideTheHandlerKeepsOrder) {
    // The station's handler may wait (pumping events) while handling a character, e.g. when a
    // SETRC reply makes it read the calibration record; characters arriving meanwhile are
    // handled by nested notifications and must still come out in order.
    platform::SimCommPort port;
    open_like_station(port);
    QString got;
    bool nested = false;
    port.set_on_comm([&] {
        got += port.Input();
        // Only the first STX starts the nested wait, and the flag keeps deeper calls from waiting
        // again. The seven characters that follow are read by nested notifications inside it, and
        // the text must still be in order.
        if (got == kStx && !nested) {
            nested = true;
            EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() >= 8; }, 2000));
        }
    });
    port.Output(frame("QS"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 8; }, 2000));
    EXPECT_EQ(got, frame("QSIDLE"));
}

TEST_F(SimLine, ClosedAndDoubleOpenErrors) {
    platform::SimCommPort port;
    EXPECT_EQ(error_number([&] { port.Output(frame("QS")); }), platform::comm_err::PortNotOpen);
    EXPECT_EQ(error_number([&] { port.set_Break(true); }), 0);  // a break on a closed line: nothing
    open_like_station(port);
    // Opening an open port raises PortAlreadyOpen, and changing the port number while open raises
    // PortOpen. After closing, the number can be changed.
    EXPECT_EQ(error_number([&] { port.set_PortOpen(true); }), platform::comm_err::PortAlreadyOpen);
    EXPECT_EQ(error_number([&] { port.set_CommPort(2); }), platform::comm_err::PortOpen);
    port.set_PortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    port.set_CommPort(2);
    EXPECT_EQ(port.get_CommPort(), 2);
}

TEST_F(SimLine, ClosingDropsWhatIsStillOnTheLine) {
    platform::SimCommPort port;
    open_like_station(port);
    Receiver rx(port);
    port.Output(frame("SETRC"));
    // Closing right after the write discards the reply still on its way. Nothing reaches the
    // handler and the buffer stays empty.
    port.set_PortOpen(false);
    QTest::qWait(20);
    EXPECT_TRUE(rx.all.isEmpty());
    EXPECT_EQ(port.InBufferCount(), 0);
}

TEST(SerialDevice, PortNumbersMapToDevices) {
    platform::set_serial_device_resolver({});
    // Without a resolver, port N maps to /dev/ttyS<N-1>: port 1 gives ttyS0 and port 4 gives
    // ttyS3.
    EXPECT_EQ(platform::serial_device_for_port(1), "/dev/ttyS0");
    EXPECT_EQ(platform::serial_device_for_port(4), "/dev/ttyS3");
    platform::set_serial_device_resolver([](int16_t n) -> QString {
        if (n == 1) return "sim";
        if (n == 2) return " SIM ";
        if (n == 3) return "/dev/ttyUSB0";
        return "";
    });
    EXPECT_EQ(platform::serial_device_for_port(1), "sim");
    // The resolver's " SIM " comes back trimmed and in lower case as "sim".
    EXPECT_EQ(platform::serial_device_for_port(2), "sim");
    EXPECT_EQ(platform::serial_device_for_port(3), "/dev/ttyUSB0");
    EXPECT_EQ(platform::serial_device_for_port(5), "/dev/ttyS4");  // no mapping: the default
    platform::set_serial_device_resolver({});
}

// After a failed read of the installation file only the ports it names are opened: an unmapped
// port is refused before any device is touched, never taken for /dev/ttyS<N-1>.
TEST(SerialDevice, WithoutDefaultDevicesOnlyMappedPortsResolve) {
    platform::set_serial_device_resolver([](int16_t n) -> QString { return n == 1 ? "sim" : ""; });
    // With default devices turned off, an empty resolver answer is an error rather than a
    // fallback. Port 2 raises InvalidPort, and the message names COM_PORT 2.
    platform::set_serial_default_devices(false);
    EXPECT_EQ(platform::serial_device_for_port(1), "sim");
    try {
        platform::serial_device_for_port(2);
        ADD_FAILURE() << "an unmapped port resolved to a device";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::comm_err::InvalidPort);
        EXPECT_TRUE(e.description().contains("COM_PORT 2")) << e.description().toStdString();
    }
    auto port = platform::make_comm_port();
    port->set_CommPort(2);
    EXPECT_THROW(port->set_PortOpen(true), platform::RuntimeError);
    EXPECT_FALSE(port->PortOpen());

    // Turning defaults back on restores the ttyS<N-1> fallback. Nothing resets this process-wide
    // switch after a plain TEST, so the test resets it itself.
    platform::set_serial_default_devices(true);
    EXPECT_EQ(platform::serial_device_for_port(2), "/dev/ttyS1");
    platform::set_serial_device_resolver({});
}

TEST_F(SimLine, FacadeOpensTheSimulatorForSim) {
    // A resolver answering "sim" for every port makes the facade drive the in-process simulator
    // instead of a device.
    platform::set_serial_device_resolver([](int16_t) { return QString("sim"); });
    auto port = platform::make_comm_port();
    open_like_station(*port);
    EXPECT_TRUE(port->PortOpen());
    Receiver rx(*port);
    port->Output(frame("SETRC"));
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    for (int e : rx.events) EXPECT_EQ(e, platform::kCommEventReceive);
    // Close and open again, as the station's Open_Port does: the same control, still working.
    port->set_PortOpen(false);
    port->set_PortOpen(true);
    rx.all.clear();
    port->Output(frame("SETRC"));  // reopened: the technician rebooted the instrument
    EXPECT_TRUE(rx.wait_for(frame("SETRC")));
}

TEST_F(SimLine, OpeningAMissingDeviceRaisesAClearError) {
    platform::set_serial_device_resolver([](int16_t) { return QString("/nonexistent/ttyJXR"); });
    auto port = platform::make_comm_port();
    try {
        open_like_station(*port);
        FAIL() << "opened a missing device";
    } catch (const platform::RuntimeError& e) {
        // The error for a missing device carries InvalidPort and names both the device path and
        // the port number. Afterwards the control stays closed: Output raises PortNotOpen and
        // Input returns "".
        EXPECT_EQ(e.number(), platform::comm_err::InvalidPort);
        EXPECT_TRUE(e.description().contains("/nonexistent/ttyJXR"))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("port 1")) << e.description().toStdString();
    }
    EXPECT_FALSE(port->PortOpen());
    EXPECT_EQ(error_number([&] { port->Output(frame("QS")); }), platform::comm_err::PortNotOpen);
    EXPECT_EQ(port->Input(), "");
}

TEST_F(SimLine, FactoryReplacesTheControl) {
    struct Fake : platform::SimCommPort {};
    int made = 0;
    // The factory runs once for each make_comm_port() call. After it is cleared, make_comm_port()
    // returns the built-in control again instead of a Fake.
    platform::set_comm_port_factory([&]() -> std::unique_ptr<platform::CommPort> {
        ++made;
        return std::make_unique<Fake>();
    });
    auto port = platform::make_comm_port();
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<Fake*>(port.get()), nullptr);
    platform::set_comm_port_factory({});
    EXPECT_EQ(dynamic_cast<Fake*>(platform::make_comm_port().get()), nullptr);
}

TEST_F(SimLine, LinePaceDeliversEveryCharacterInOrder) {
    // Unlike fast_options, these options keep the line's real pace. Even so, the 18-character MS
    // reply must arrive as 18 single-character notifications in order.
    jxrsim::Options o;  // the line's real pace, with a short measuring time
    o.holder.content = jxrsim::Content::Sample;
    o.holder.pq = 250;
    o.measure_ms = 5;
    platform::reset_sim_instrument(o);
    platform::SimCommPort port;
    open_like_station(port);
    Receiver rx(port);
    port.Output(frame("SETRC"));
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    rx.all.clear();
    rx.pieces.clear();
    port.Output(frame("MS"));
    ASSERT_TRUE(rx.wait_for(kEot));
    EXPECT_EQ(rx.all.size(), 18);
    EXPECT_EQ(rx.pieces.size(), 18u);
    EXPECT_TRUE(rx.all.startsWith(kStx + "MSOK+00"));
}

TEST_F(SimLine, PullingThePlugClosesTheLineAndTellsTheHandlerOnce) {
    // Through the facade, as the station holds it: the kind must reach the station's handler.
    platform::set_serial_device_resolver([](int16_t) { return QString("sim"); });
    auto port = platform::make_comm_port();
    open_like_station(*port);
    Receiver rx(*port);
    // A reply half on its way when the adapter goes: none of it is handed out afterwards.
    port->Output(frame("SETRC"));
    // The plug is pulled right after SETRC is written. The port closes at once, and within 50 ms
    // the handler sees exactly one LineLost event and none of the echo.
    platform::pull_sim_plug();
    EXPECT_FALSE(port->PortOpen());
    EXPECT_FALSE(platform::sim_plugged_in());
    QTest::qWait(50);
    ASSERT_EQ(rx.events, std::vector<int>({platform::kCommEventLineLost}));
    EXPECT_EQ(rx.all, "");
    EXPECT_EQ(error_number([&] { port->Output(frame("QS")); }), platform::comm_err::PortNotOpen);

    // Unplugged, the line cannot be opened; a second pull reports nothing more.
    EXPECT_EQ(error_number([&] { port->set_PortOpen(true); }), platform::comm_err::InvalidPort);
    platform::pull_sim_plug();
    QTest::qWait(20);
    EXPECT_EQ(rx.events.size(), 1u);

    // Plugged back in: the same control opens and the rebooted instrument answers.
    platform::plug_sim_back_in();
    // Close and then open, as the station's Open_Port does. Once plugged back in, the same control
    // works again.
    port->set_PortOpen(false);
    port->set_PortOpen(true);
    ASSERT_TRUE(port->PortOpen());
    port->Output(frame("SETRC"));
    ASSERT_TRUE(rx.wait_for(frame("SETRC")));
    EXPECT_EQ(rx.events.back(), platform::kCommEventReceive);
}

TEST_F(SimLine, PullingThePlugLeavesClosedPortsAlone) {
    platform::SimCommPort open_port;
    platform::SimCommPort closed_port;
    open_like_station(open_port);
    Receiver open_rx(open_port);
    Receiver closed_rx(closed_port);
    // Only the open port hears of the pull; the closed one gets no event. Resetting the instrument
    // plugs it back in, so the closed port can then open.
    platform::pull_sim_plug();
    QTest::qWait(20);
    EXPECT_EQ(open_rx.events, std::vector<int>({platform::kCommEventLineLost}));
    EXPECT_TRUE(closed_rx.events.empty());
    // A fresh instrument comes plugged in.
    platform::reset_sim_instrument(fast_options());
    EXPECT_TRUE(platform::sim_plugged_in());
    EXPECT_NO_THROW(closed_port.set_PortOpen(true));
}

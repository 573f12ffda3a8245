// The connect sequence whatever way the serial control hands the replies over (one character per
// notification, a few, or a whole frame at once), and the connect that the start and calibrate
// buttons make while the instrument is already online.
#include <QThread>

#include "station_fixture.h"

namespace stationtest {
namespace {

// The simulated line with a serial control that hands over up to `chunk` characters per
// notification (0: everything received), whatever read length the station sets.
class ChunkedSimPort : public platform::SimCommPort {
  public:
    explicit ChunkedSimPort(int16_t chunk) : chunk_(chunk) {}
    void set_InputLen(int16_t) override { SimCommPort::set_InputLen(chunk_); }
    QString Input() override {
        QString text = SimCommPort::Input();
        if (!text.isEmpty()) pieces.push_back(text);
        return text;
    }
    static inline std::vector<QString> pieces;
    // Characters arriving on the line without a command (noise, a late reply).
    void inject(const QByteArray& bytes) { received(bytes); }

  private:
    int16_t chunk_;
};

class ConnectSequence : public StationTest {
  protected:
    void TearDown() override {
        platform::set_comm_port_factory({});
        StationTest::TearDown();
    }
};

TEST_F(ConnectSequence, OnlineWhateverTheRepliesArriveIn) {
    struct Case {
        int16_t chunk;
        size_t fewest_pieces;  // of "<STX>SETRC<EOT>" + "<STX>RDCD+00100+01000<EOT>"
    } cases[] = {{1, 7 + 18}, {2, 4 + 9}, {3, 3 + 6}, {5, 2 + 4}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("characters per notification: " + std::to_string(c.chunk));
        platform::set_comm_port_factory([&] { return std::make_unique<ChunkedSimPort>(c.chunk); });
        ChunkedSimPort::pieces.clear();
        jxrsim::Options o;
        o.fast = true;  // every reply is on the line at once
        platform::reset_sim_instrument(o);
        // A fresh station window (and with it a fresh serial control) for every case.
        reset_forms_for_tests();
        forms().set_test_factory([] { return std::make_unique<Form_Test>(); });
        forms().set_rack_factory([] { return std::make_unique<Form_Rack>(); });
        dialogs.clear();
        line_trace.clear();

        load_station();
        connect_station();
        Form_Test& st = station();
        EXPECT_TRUE(st.is_online());
        EXPECT_TRUE(st.is_connected());
        EXPECT_EQ(st.calibration_data(), "+00100+01000");
        EXPECT_EQ(st.lbl_JXRResult->text(), "ONLINE");
        EXPECT_TRUE(st.Bffr.isEmpty());
        EXPECT_EQ(commands(), QStringList({"SETRC", "RDCD"}));
        EXPECT_GE(ChunkedSimPort::pieces.size(), c.fewest_pieces);
        if (c.chunk > 0) {
            for (const QString& p : ChunkedSimPort::pieces) EXPECT_LE(p.size(), c.chunk);
        }
    }
}

TEST_F(ConnectSequence, PiecesAtTheLinePaceAreCollectedInOrder) {
    // Not fast: the characters come at 9600 baud, and both replies in three pieces with pauses.
    jxrsim::Options o;
    o.fast = false;
    platform::reset_sim_instrument(o);
    platform::sim_instrument().set_fault(jxrsim::Fault::Split, 2);
    load_station();
    int pieces = 0;
    platform::set_sim_line_trace([&](const QString& line) {
        line_trace << line;
        if (line.startsWith("-> ")) ++pieces;
    });
    // The line runs on real time: let every pump turn take as much real time as clock time.
    platform::set_pump_hook([this] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(2);
        clock.advance_ms(2);
        return true;
    });
    connect_station();
    Form_Test& st = station();
    EXPECT_TRUE(st.is_online());
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
    EXPECT_EQ(commands(), QStringList({"SETRC", "RDCD"}));
    EXPECT_GE(pieces, 6);
}

TEST_F(ConnectSequence, UnrecognisedTextStaysAndTheNextCharactersAreAppended) {
    ChunkedSimPort* port = nullptr;
    platform::set_comm_port_factory([&] {
        auto p = std::make_unique<ChunkedSimPort>(1);
        port = p.get();
        return p;
    });
    load_station();
    connect_station();
    Form_Test& st = station();
    ASSERT_TRUE(st.is_online());
    ASSERT_NE(port, nullptr);

    // Junk ending in a CR is a complete reply of no known kind: it stays in the buffer.
    port->inject("junk\r");
    ASSERT_TRUE(pump_until([&] { return st.Bffr.size() == 5; }, 500));
    EXPECT_EQ(st.Bffr, "junk\r");
    EXPECT_EQ(st.lbl_bffr->text(), "junk\r");
    // The next reply is appended to it and recognised with it in front.
    port->inject("\x02QSIDLE\x04");
    ASSERT_TRUE(pump_until([&] { return st.Bffr.isEmpty(); }, 500));
    // (The log shows the CR as a line break.)
    EXPECT_TRUE(st.txt_Bffr->toPlainText().startsWith("unk\n\x02QSIDLE\n"))
        << st.txt_Bffr->toPlainText().toStdString();
    EXPECT_TRUE(st.is_online());
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
}

TEST_F(ConnectSequence, StartWhileOnlineAsksNothingAndKeepsThePassedStandard) {
    load_station();
    connect_station();
    const int tile = first_ready_tile();
    ASSERT_GE(tile, 0);
    pass_standard(tile);
    Form_Test& st = station();
    const size_t asked = questions().size();
    const QStringList before = commands();

    // The start button connects without force first: online already, so no reboot question,
    // no SETRC, the record is not read again and the standard stays passed.
    holder(jxrsim::Content::Sample, 300);
    rack().lbl_sample_Click(static_cast<int16_t>(tile));
    then_no();  // no rerun
    then_no();  // not the next sample now
    st.img_Start_Click(0);
    ASSERT_TRUE(run_reading());
    EXPECT_EQ(questions().size(), asked + 2);
    EXPECT_EQ(commands(), before + QStringList({"MS"}));
    EXPECT_TRUE(st.standard_passed());
    EXPECT_TRUE(st.is_online());
    EXPECT_EQ(st.calibration_data(), "+00100+01000");
}

}  // namespace
}  // namespace stationtest

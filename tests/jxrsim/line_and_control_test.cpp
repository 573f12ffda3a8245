// The transmit side's timing and the control lines of the simulated instrument.
#include <gtest/gtest.h>

#include "jxrsim/control.h"
#include "jxrsim/line.h"
#include "jxrsim_test_support.h"

using jxrsim::Content;
using jxrsim::Engine;
using jxrsim::Fault;
using jxrsim::Line;
using jxrsim::Piece;
using jxrsim_test::ask;
using jxrsim_test::frame;

// With one millisecond per character, the piece sent at 100 waits its 10 ms gap and then paces
// out: 'a' at 111, 'b' at 112 and 'c' at 113. A take at 113 therefore returns both remaining
// characters together.
TEST(Line, CharactersAtTheLinePaceQueuedBehindEachOther) {
    Line line(1.0);
    line.send(100, {Piece{10, "abc"}});
    EXPECT_EQ(line.next_due_ms(), 111.0);  // 10 ms of silence, then a character takes 1 ms
    EXPECT_EQ(line.take_due(110.9), "");
    EXPECT_EQ(line.take_due(111), "a");
    EXPECT_EQ(line.take_due(113), "bc");
    EXPECT_TRUE(line.idle());
    EXPECT_EQ(line.next_due_ms(), std::nullopt);

    // A reply handed over while another is still going out waits for the line.
    line.send(200, {Piece{0, "xy"}});
    // Handed over at 200.5, while 'x' (due 201) and 'y' (due 202) are still queued, the 'z' starts
    // after them and is due at 203 rather than 201.5.
    line.send(200.5, {Piece{0, "z"}});
    EXPECT_EQ(line.take_due(202), "xy");
    EXPECT_EQ(line.next_due_ms(), 203.0);
    EXPECT_EQ(line.take_due(203), "z");
}

// Even when every character is due at the same moment, each take_due returns at most one piece.
// This keeps the boundaries the engine chose between pieces.
TEST(Line, PiecesNeverArriveTogether) {
    Line line(0.0);  // fast: everything due at once
    line.send(0, {Piece{0, "\x02RD"}, Piece{0, "CD+0"}, Piece{0, "0100\x04"}});
    EXPECT_EQ(line.take_due(0), "\x02RD");
    EXPECT_EQ(line.take_due(0), "CD+0");
    EXPECT_EQ(line.take_due(0), "0100\x04");
    EXPECT_EQ(line.take_due(0), "");
    line.send(0, {Piece{0, "a"}});
    // Anything still queued is dropped unsent.
    line.clear();
    EXPECT_TRUE(line.idle());
}

// The default line works out to ten bit times per character at 9600 baud: 18 × 10 / 9600 s gives
// 18.75 ms for the last character.
TEST(Line, EighteenCharacterReplyTakesItsTimeAtNineSixHundredBaud) {
    Line line;
    line.send(0, {Piece{0, std::string(18, 'x')}});
    double last = 0;
    // Takes each character exactly when it falls due, until the line has nothing left.
    while (auto due = line.next_due_ms()) {
        last = *due;
        line.take_due(*due);
    }
    EXPECT_NEAR(last, 18.75, 0.01);
}

// Each control line is judged on its own words. A rejected line must come back with a non-empty
// reason. Only quit and exit may end the session.
TEST(Control, LinesChangeTheInstrument) {
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"holder standard", true},
        {"holder empty", true},
        {"holder auto", true},
        {"holder sample 42.5", true},
        {"holder sample", false},
        {"holder sample -3", false},
        {"holder sample lots", false},
        {"holder full", false},
        {"fault silence", true},
        {"fault cut 2", true},
        {"fault split 0", false},
        {"fault garbage x", false},
        {"fault delay 200", true},
        {"fault delay 200 1", true},
        {"fault delay", false},
        {"fault delay -5", false},
        {"fault none", true},
        {"fault none 3", false},
        {"fault fire", false},
        {"record +00120+01032", true},
        {"record 00120+01032", false},
        {"zero 120", true},
        {"zero", false},
        {"gain 1.5", true},
        {"gain 0", false},
        {"gain -1", false},
        {"fast on", true},
        {"fast maybe", false},
        {"measure 2500", true},
        {"measure 0", true},
        {"measure -1", false},
        {"measure 60001", false},
        {"measure", false},
        {"reboot", true},
        {"reboot now", false},
        {"status", true},
        {"help", true},
        {"", true},
        {"dance", false},
    };
    // One engine runs the whole table, so accepted lines build up state across cases. The loop
    // checks only acceptance, not the effects.
    Engine e;
    for (const Case& c : cases) {
        const auto r = jxrsim::run_control(e, c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line << ": " << r.reply;
        EXPECT_FALSE(r.quit) << c.line;
        if (!c.ok) {
            EXPECT_FALSE(r.reply.empty()) << c.line;  // says what is wrong
        }
    }
    // Surrounding spaces are ignored, so "  exit " still ends the session.
    EXPECT_TRUE(jxrsim::run_control(e, "quit").quit);
    EXPECT_TRUE(jxrsim::run_control(e, "  exit ").quit);
}

TEST(Control, EffectsReachTheReplies) {
    jxrsim::Options o;
    // An engine that has not been rebooted answers SETRC with silence. After the reboot control
    // line it echoes the framed command back.
    o.starts_rebooted = false;
    Engine e(o);
    ASSERT_TRUE(jxrsim::run_control(e, "fast on").ok);
    EXPECT_TRUE(e.fast());
    EXPECT_EQ(ask(e, "SETRC"), "");
    ASSERT_TRUE(jxrsim::run_control(e, "reboot").ok);
    EXPECT_EQ(ask(e, "SETRC"), frame("SETRC"));

    // RDCD returns the 12-character record right after the command letters. A malformed record is
    // refused and leaves the earlier record in place.
    ASSERT_TRUE(jxrsim::run_control(e, "record -00012+00987").ok);
    EXPECT_EQ(ask(e, "RDCD"), frame("RDCD-00012+00987"));
    ASSERT_FALSE(jxrsim::run_control(e, "record +1+2").ok);
    EXPECT_EQ(e.record(), "-00012+00987");

    ASSERT_TRUE(jxrsim::run_control(e, "holder sample 300").ok);
    EXPECT_EQ(e.holder().content, Content::Sample);
    EXPECT_EQ(e.holder().pq, 300);
    // A trailing extra word is enough to reject the line, and a rejected line leaves the holder as
    // it was.
    ASSERT_TRUE(jxrsim::run_control(e, "holder sample 300 extra").ok == false);
    EXPECT_EQ(e.holder().pq, 300);  // a rejected line changes nothing

    // With zero set to 0 and an empty holder, the sample reading stays within 3 counts of zero,
    // even at gain 2.
    ASSERT_TRUE(jxrsim::run_control(e, "zero 0").ok);
    ASSERT_TRUE(jxrsim::run_control(e, "gain 2").ok);
    ASSERT_TRUE(jxrsim::run_control(e, "holder empty").ok);
    const auto m = jxrsim_test::parse_ms(ask(e, "MS"));
    ASSERT_TRUE(m);
    EXPECT_LE(std::abs(m->sample), 3);

    // The cut fault trims the next QS reply to its first four bytes, STX plus "QSI". The QS after
    // that comes back whole.
    ASSERT_TRUE(jxrsim::run_control(e, "fault cut 1").ok);
    EXPECT_EQ(e.fault(), Fault::Cut);
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE").substr(0, 4));
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE"));

    // The delay becomes the gap before the first piece of the reply.
    ASSERT_TRUE(jxrsim::run_control(e, "fault delay 1234").ok);
    const auto ex = e.feed(frame("QS"));
    EXPECT_DOUBLE_EQ(ex[0].reply[0].gap_ms, 1234);

    // The status reply reports the current record and the active fault.
    const auto status = jxrsim::run_control(e, "status");
    EXPECT_NE(status.reply.find("record -00012+00987"), std::string::npos) << status.reply;
    EXPECT_NE(status.reply.find("fault delay"), std::string::npos) << status.reply;

    // A reading takes its measuring time before the reply starts (only when paced).
    ASSERT_TRUE(jxrsim::run_control(e, "fault none").ok);
    // Fast mode is switched off because the measuring time appears as the first gap only when the
    // line is paced.
    ASSERT_TRUE(jxrsim::run_control(e, "fast off").ok);
    ASSERT_TRUE(jxrsim::run_control(e, "measure 4200").ok);
    const auto reading = e.feed(frame("MS"));
    ASSERT_EQ(reading.size(), 1u);
    ASSERT_FALSE(reading[0].reply.empty());
    EXPECT_DOUBLE_EQ(reading[0].reply[0].gap_ms, 4200);
}

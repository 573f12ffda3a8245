// The simulated instrument: command replies, the reboot rule, the calibration record, the
// measurement numbers under the station's arithmetic, noise, drift and faults.
#include "jxrsim/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "jxrsim_test_support.h"

using jxrsim::Content;
using jxrsim::Engine;
using jxrsim::Fault;
using jxrsim::Options;
using jxrsim_test::ask;
using jxrsim_test::frame;
using jxrsim_test::joined;
using jxrsim_test::parse_ms;

namespace {

Options fast(Content content = Content::Standard, double pq = 0) {
    Options o;
    o.fast = true;
    o.holder = {content, pq};
    return o;
}

// An instrument under remote control (rebooted and SETRC answered).
Engine online(Options o = fast()) {
    Engine e(std::move(o));
    EXPECT_EQ(ask(e, "SETRC"), frame("SETRC"));
    return e;
}

}  // namespace

TEST(Replies, EveryCommandUnderRemoteControl) {
    struct Case {
        std::string command;
        std::string reply;  // exact, or "MS" for the measurement form
    };
    const Case cases[] = {
        {"QS", frame("QSIDLE")},
        {"RDCD", frame("RDCD+00100+01000")},
        {"MS", "MS"},
        {"WRCD+00120+01032", frame("WRCD+00120+01032")},
        {"RDCD", frame("RDCD+00120+01032")},  // the stored record reads back
        {"WRCD-00012+99999", frame("WRCD-00012+99999")},
        {"WRCD+0012+01032", frame("WRCD-00012+99999")},   // malformed: kept the record
        {"WRCD 00120+01032", frame("WRCD-00012+99999")},  // no sign
        {"WRCD+00120+01032X", frame("WRCD-00012+99999")},
        {"WRCD", frame("WRCD-00012+99999")},
        {"HELLO", ""},
        {"ms", ""},  // commands are case-sensitive
        {"EXITRC", ""},
        {"MS", ""},  // remote control ended: silent
        {"RDCD", ""},
        {"QS", frame("QSIDLE")},
    };
    Engine e = online();
    for (const Case& c : cases) {
        const std::string r = ask(e, c.command);
        if (c.reply == "MS") {
            EXPECT_TRUE(parse_ms(r).has_value()) << jxrsim::printable(r);
        } else {
            EXPECT_EQ(jxrsim::printable(r), jxrsim::printable(c.reply)) << c.command;
        }
    }
    EXPECT_EQ(e.record(), "-00012+99999");
}

TEST(Reboot, SetrcIsAnsweredOnlyOnceAfterEachReboot) {
    Options o = fast();
    o.starts_rebooted = false;
    Engine e(o);
    EXPECT_EQ(ask(e, "SETRC"), "");  // running for a while: silent
    EXPECT_EQ(ask(e, "MS"), "");     // not under remote control
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE"));
    e.reboot();
    EXPECT_TRUE(e.awaiting_setrc());
    EXPECT_EQ(ask(e, "SETRC"), frame("SETRC"));
    EXPECT_TRUE(e.remote());
    EXPECT_EQ(ask(e, "SETRC"), "");  // a second connect without a reboot
    EXPECT_TRUE(parse_ms(ask(e, "MS")).has_value());
    e.reboot();
    EXPECT_FALSE(e.remote());
    EXPECT_EQ(ask(e, "RDCD"), "");
    EXPECT_EQ(ask(e, "SETRC"), frame("SETRC"));
    EXPECT_EQ(ask(e, "RDCD"), frame("RDCD+00100+01000"));

    Engine fresh(fast());  // freshly powered on by default
    EXPECT_EQ(ask(fresh, "SETRC"), frame("SETRC"));
}

TEST(Reboot, CalibrationRecordSurvivesAReboot) {
    Engine e = online();
    ASSERT_EQ(ask(e, "WRCD+00097+00995"), frame("WRCD+00097+00995"));
    e.reboot();
    ASSERT_EQ(ask(e, "SETRC"), frame("SETRC"));
    EXPECT_EQ(ask(e, "RDCD"), frame("RDCD+00097+00995"));
}

TEST(Framing, CommandsInPiecesNoiseAndOverlongFrames) {
    Engine e(fast());
    // One byte at a time, with line noise before the frame and a stray EOT.
    std::vector<jxrsim::Exchange> got;
    for (char c : std::string("zz\x04") + frame("SETRC")) {
        for (auto& ex : e.feed(std::string(1, c))) got.push_back(ex);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, "SETRC");
    EXPECT_EQ(joined(got[0].reply), frame("SETRC"));
    // A new STX starts over; two frames in one write give two exchanges.
    const auto two = e.feed(std::string("\x02RD\x02QS\x04") + frame("RDCD"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].command, "QS");
    EXPECT_EQ(joined(two[1].reply), frame("RDCD+00100+01000"));
    // A frame that never ends is dropped, and the line works afterwards.
    const auto junk = e.feed("\x02" + std::string(200, 'A') + "\x04");
    ASSERT_FALSE(junk.empty());
    for (const auto& ex : junk) EXPECT_TRUE(ex.reply.empty());
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE"));
}

TEST(Measurement, ReplyHasTheEighteenCharacterForm) {
    // Whatever the holder holds and wherever the numbers fall, including a negative sample.
    struct Case {
        Content content;
        double pq;
        double zero;
    };
    const Case cases[] = {{Content::EmptyBottle, 0, 100}, {Content::Standard, 750, 100},
                          {Content::Sample, 0.4, 100},    {Content::Sample, 42, 100},
                          {Content::Sample, 30000, 100},  {Content::EmptyBottle, 0, -50},
                          {Content::Sample, 99999, 100},  {Content::Auto, 0, 100}};
    for (const Case& c : cases) {
        Options o = fast(c.content, c.pq);
        o.zero_offset = c.zero;
        Engine e = online(o);
        for (int i = 0; i < 20; ++i) {
            const std::string r = ask(e, "MS");
            const auto m = parse_ms(r);
            ASSERT_TRUE(m.has_value()) << jxrsim::printable(r);
            EXPECT_EQ(m->status, "OK");
            // The station strips every "MS" echo and looks for reply words in the payload; the
            // numbers must never spell one.
            EXPECT_EQ(r.find("MS", 3), std::string::npos);
        }
    }
    Options o = fast(Content::EmptyBottle);
    o.zero_offset = -50;
    Engine neg = online(o);
    EXPECT_EQ(ask(neg, "MS")[5], '-');
}

TEST(Measurement, StationResultIsTheTruePqWithTheDefaultRecord) {
    // Default instrument and record: results agree with the true PQ within the noise.
    const double pqs[] = {0, 5, 37, 100, 420, 750, 1500, 9000};
    for (double pq : pqs) {
        Engine e = online(fast(Content::Sample, pq));
        for (int i = 0; i < 50; ++i) {
            const auto m = parse_ms(ask(e, "MS"));
            ASSERT_TRUE(m);
            const double tolerance = 5 + pq * 0.006;
            EXPECT_NEAR(jxrsim_test::station_result(e.record(), *m), pq, tolerance) << pq;
        }
    }
}

TEST(Measurement, CalibrationCorrectsAnOffsetInstrument) {
    // A sensor whose zero and gain differ from the record: before calibration low samples read
    // high; the station's calibration (empty bottle, then the standard) fixes it.
    Options o = fast(Content::EmptyBottle);
    o.zero_offset = 163;
    o.gain = 1.7;
    Engine e = online(o);

    e.set_holder({Content::Sample, 20});
    const auto before = parse_ms(ask(e, "MS"));
    ASSERT_TRUE(before);
    EXPECT_GT(jxrsim_test::station_result(e.record(), *before), 40);

    std::vector<jxrsim_test::MsReply> zero, standard;
    e.set_holder({Content::EmptyBottle, 0});
    for (int i = 0; i < 4; ++i) zero.push_back(*parse_ms(ask(e, "MS")));
    e.set_holder({Content::Standard, 750});
    for (int i = 0; i < 4; ++i) standard.push_back(*parse_ms(ask(e, "MS")));
    const std::string record = jxrsim_test::station_calibration(zero, standard);
    ASSERT_EQ(ask(e, "WRCD" + record), frame("WRCD" + record));

    for (double pq : {0.0, 20.0, 750.0, 2000.0}) {
        e.set_holder({Content::Sample, pq});
        for (int i = 0; i < 30; ++i) {
            const auto m = parse_ms(ask(e, "MS"));
            ASSERT_TRUE(m);
            EXPECT_NEAR(jxrsim_test::station_result(e.record(), *m), pq, 6 + pq * 0.01) << pq;
        }
    }
}

TEST(Measurement, EmbeddedStandardCancelsTheSlowDrift) {
    // Over a whole drift cycle the raw standard reading moves by several per cent, the
    // station's result does not.
    Options o = fast(Content::Standard);
    o.drift = 0.05;
    o.drift_period = 200;
    Engine e = online(o);
    int lowest = 1 << 30, highest = -(1 << 30);
    for (int i = 0; i < 200; ++i) {
        const auto m = parse_ms(ask(e, "MS"));
        ASSERT_TRUE(m);
        lowest = std::min(lowest, m->sample);
        highest = std::max(highest, m->sample);
        EXPECT_NEAR(jxrsim_test::station_result(e.record(), *m), 750, 5);
    }
    EXPECT_GT(highest - lowest, 60);  // the raw reading really drifts (about +-37 counts)
}

TEST(Measurement, NoiseStaysWithinItsBounds) {
    Options o;
    o.drift = 0;
    o.sample_noise = 3;
    o.embedded_noise = 2;
    o.zero_offset = 100;
    o.gain = 1.25;
    o.embedded_level = 1000;
    Engine e(o);
    bool sample_varies = false;
    const jxrsim::Reading first = e.measure(400);
    for (int i = 0; i < 2000; ++i) {
        const jxrsim::Reading r = e.measure(400);
        EXPECT_LE(std::abs(r.sample - (100 + 1.25 * 400)), 3.5);
        EXPECT_LE(std::abs(r.embedded - (100 + 1.25 * 1000)), 2.5);
        sample_varies |= r.sample != first.sample;
    }
    EXPECT_TRUE(sample_varies);

    // Same seed, same readings; another seed, other readings.
    Engine a(o), b(o);
    o.seed += 1;
    Engine c(o);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const auto ra = a.measure(400), rb = b.measure(400), rc = c.measure(400);
        EXPECT_EQ(ra.sample, rb.sample);
        EXPECT_EQ(ra.embedded, rb.embedded);
        differs |= ra.sample != rc.sample || ra.embedded != rc.embedded;
    }
    EXPECT_TRUE(differs);
}

TEST(Faults, ShapeTheReply) {
    const std::string full = frame("RDCD+00100+01000");
    struct Case {
        Fault fault;
        std::size_t pieces;
        std::string bytes;  // "" with pieces 1: checked below (garbage)
    };
    const Case cases[] = {
        {Fault::None, 1, full},
        {Fault::Silence, 0, ""},
        {Fault::Cut, 1, full.substr(0, full.size() / 2)},
        {Fault::Split, 3, full},
        {Fault::Delay, 1, full},
        {Fault::Garbage, 1, ""},
    };
    for (const Case& c : cases) {
        Engine e = online();
        e.set_fault(c.fault);
        const auto ex = e.feed(frame("RDCD"));
        ASSERT_EQ(ex.size(), 1u);
        ASSERT_EQ(ex[0].reply.size(), c.pieces) << int(c.fault);
        const std::string got = joined(ex[0].reply);
        if (c.fault == Fault::Garbage) {
            ASSERT_EQ(got.size(), full.size());
            EXPECT_EQ(got.back(), jxrsim::kEot);
            for (std::size_t i = 0; i + 1 < got.size(); ++i) {
                EXPECT_FALSE(std::isupper(static_cast<unsigned char>(got[i])));
                EXPECT_NE(got[i], jxrsim::kStx);
                EXPECT_NE(got[i], jxrsim::kEot);
            }
        } else {
            EXPECT_EQ(got, c.bytes) << int(c.fault);
        }
        if (c.fault == Fault::Split) {
            for (const auto& p : ex[0].reply) EXPECT_FALSE(p.bytes.empty());
        }
        // A lasting fault stays.
        EXPECT_EQ(e.fault(), c.fault);
    }
}

TEST(Faults, DelayAndSplitTiming) {
    Options o;
    o.holder = {Content::Standard, 750};
    o.answer_ms = 30;
    o.split_gap_ms = 40;
    o.fault_delay_ms = 16000;
    Engine e = online(o);
    e.set_fault(Fault::Delay, 1);
    auto ex = e.feed(frame("QS"));
    ASSERT_EQ(ex[0].reply.size(), 1u);
    EXPECT_DOUBLE_EQ(ex[0].reply[0].gap_ms, 30 + 16000);
    e.set_fault(Fault::Split, 1);
    ex = e.feed(frame("QS"));
    ASSERT_EQ(ex[0].reply.size(), 3u);
    EXPECT_DOUBLE_EQ(ex[0].reply[1].gap_ms, 40);
    EXPECT_DOUBLE_EQ(ex[0].reply[2].gap_ms, 40);
    // An explicit delay holds in fast mode too; the split pieces stay separate without pauses.
    e.set_fast(true);
    e.set_fault(Fault::Delay, 1);
    ex = e.feed(frame("QS"));
    EXPECT_DOUBLE_EQ(ex[0].reply[0].gap_ms, 16000);
    e.set_fault(Fault::Split, 1);
    ex = e.feed(frame("QS"));
    ASSERT_EQ(ex[0].reply.size(), 3u);
    EXPECT_DOUBLE_EQ(ex[0].reply[1].gap_ms, 0);
}

TEST(Faults, CountedFaultsEndAndSilentCommandsDoNotCount) {
    Engine e = online();
    e.set_fault(Fault::Silence, 2);
    EXPECT_EQ(ask(e, "EXITRC"), "");  // no reply to spoil: the count stays
    EXPECT_EQ(ask(e, "QS"), "");
    EXPECT_EQ(e.fault(), Fault::Silence);
    EXPECT_EQ(ask(e, "QS"), "");
    EXPECT_EQ(e.fault(), Fault::None);
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE"));
    e.set_fault(Fault::Garbage, 0);  // a count of none: no fault
    EXPECT_EQ(ask(e, "QS"), frame("QSIDLE"));
}

TEST(Pace, LinePaceAndFastMode) {
    Options o;
    o.holder = {Content::Standard, 750};
    Engine e = online(o);
    EXPECT_NEAR(e.char_ms(), 1.0417, 0.0001);
    auto ex = e.feed(frame("MS"));
    ASSERT_EQ(ex[0].reply.size(), 1u);
    EXPECT_DOUBLE_EQ(ex[0].reply[0].gap_ms, o.measure_ms);  // measuring takes time
    ex = e.feed(frame("RDCD"));
    EXPECT_DOUBLE_EQ(ex[0].reply[0].gap_ms, o.answer_ms);
    e.set_fast(true);
    EXPECT_EQ(e.char_ms(), 0);
    ex = e.feed(frame("MS"));
    EXPECT_EQ(ex[0].reply[0].gap_ms, 0);
}

TEST(AutoHolder, StandardWhenDueSamplesOtherwiseAndCalibrationSteps) {
    // Times as on a real line: each reading's reply is sent at once (fast), and the station's
    // next command comes some time later.
    Engine e = online(fast(Content::Auto));
    double t = 0;
    auto reading = [&](double gap_ms) {
        t += gap_ms;
        auto ex = e.feed(frame("MS"), t);
        EXPECT_EQ(ex.size(), 1u);
        return ex[0].note;
    };
    // After the reboot the station runs the standard; then samples at a technician's pace.
    EXPECT_EQ(reading(5000), "750 standard, true PQ 750");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(reading(8000).rfind("sample, true PQ ", 0), 0u);
    // A calibration: four zero scans a second apart, a pause, four standard scans.
    const std::string first_zero = reading(6000);
    EXPECT_EQ(first_zero.rfind("sample", 0), 0u);  // not yet known to be a calibration
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reading(1000), "empty bottle, true PQ 0");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reading(i == 0 ? 7000 : 1000), "750 standard, true PQ 750");
    // The upload makes the standard due again.
    ASSERT_EQ(ask(e, "WRCD+00102+01001", t), frame("WRCD+00102+01001"));
    EXPECT_EQ(reading(4000), "750 standard, true PQ 750");
    EXPECT_EQ(reading(9000).rfind("sample", 0), 0u);
    e.reboot();
    ASSERT_EQ(ask(e, "SETRC", t), frame("SETRC"));
    EXPECT_EQ(reading(9000), "750 standard, true PQ 750");
}

TEST(AutoHolder, DemoSamplesArePlausible) {
    Engine e = online(fast(Content::Auto));
    ask(e, "MS", 0);  // the standard
    int low = 0;
    for (int i = 1; i <= 300; ++i) {
        const auto ex = e.feed(frame("MS"), i * 10000.0);
        const auto m = parse_ms(joined(ex[0].reply));
        ASSERT_TRUE(m);
        const double pq = jxrsim_test::station_result(e.record(), *m);
        EXPECT_GE(pq, -5);
        EXPECT_LE(pq, 1520);
        low += pq < 80;
    }
    EXPECT_GT(low, 150);  // most oils are clean
}

TEST(Status, DescribesTheInstrument) {
    Engine e = online(fast(Content::Sample, 42));
    e.set_fault(Fault::Cut, 2);
    const std::string s = e.status_line();
    for (const char* part : {"remote control on", "sample PQ 42", "+00100+01000", "cut (2 more)"}) {
        EXPECT_NE(s.find(part), std::string::npos) << s;
    }
}

TEST(Printable, ControlCharactersAreNamed) {
    EXPECT_EQ(jxrsim::printable(std::string("\x02MS\x04\r\n\x06\xe9 a")),
              "<STX>MS<EOT><CR><LF><06><E9> a");
}

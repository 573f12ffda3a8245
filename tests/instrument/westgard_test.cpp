// The Westgard rules, the control limits and the reading of the standard's log.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "instrument/westgard.h"
#include "print_qt.h"

namespace {

using instrument::qc::Limits;
using instrument::qc::Rule;

// A series given as z-scores against mean 750, SD 10.
std::vector<double> from_z(const std::vector<double>& z) {
    // Maps each z-score to 750 + 10·z, matching Limits{750, 10} below; for example z 3.1 gives 781
    // and z -3.4 gives 716.
    std::vector<double> v;
    for (double x : z) v.push_back(750 + 10 * x);
    return v;
}

struct RuleCase {
    const char* name;
    std::vector<double> z;
    // Compared as a vector, so order matters: a reading that completes several rules lists them in
    // rule order.
    std::vector<Rule> at_last;  // the rules the last reading completes
    bool earlier_clean;         // no rule before the last reading
};

TEST(Westgard, EachRuleFromItsDefinition) {
    const Limits limits{750, 10};
    // Boundary cases: exactly 3.0 SD raises no 1-3s, so the comparison is strict. 2.5, 0.0, 2.5
    // raises no 2-2s because the two are not consecutive. 2.3 then -2.2 spans 4.5 SD and raises
    // R-4s without 2-2s.
    const std::vector<RuleCase> cases = {
        {"one beyond +3 SD", {0.2, -0.4, 3.1}, {Rule::k1_3s}, true},
        {"one beyond -3 SD", {-3.4}, {Rule::k1_3s}, true},
        {"exactly 3 SD is not beyond", {0.5, 3.0}, {}, true},
        {"two beyond +2 SD", {0.3, 2.2, 2.6}, {Rule::k2_2s}, true},
        {"two beyond -2 SD", {-2.1, -2.9}, {Rule::k2_2s}, true},
        {"2 SD on both sides: a range above 4 SD", {2.3, -2.2}, {Rule::kR_4s}, true},
        {"range the other way round", {-2.5, 2.1}, {Rule::kR_4s}, true},
        {"two beyond 2 SD but not consecutive", {2.5, 0.0, 2.5}, {}, true},
        {"four beyond +1 SD", {1.2, 1.5, 1.1, 1.9}, {Rule::k4_1s}, true},
        {"four beyond -1 SD", {-1.2, -1.5, -1.1, -1.9}, {Rule::k4_1s}, true},
        {"three of four beyond 1 SD", {1.2, 0.9, 1.1, 1.9}, {}, true},
        {"ten on the plus side", std::vector<double>(10, 0.4), {Rule::k10_x}, true},
        {"ten on the minus side", std::vector<double>(10, -0.4), {Rule::k10_x}, true},
        {"nine then one across the mean", {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, -0.1},
         {}, true},
        {"one reading completes several rules", {2.5, 3.5}, {Rule::k1_3s, Rule::k2_2s}, true},
        {"in control", {0.5, -0.8, 1.2, -1.4, 0.1, 1.9, -1.9, 0.0}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto flags = instrument::qc::westgard(from_z(c.z), limits);
        // One list of rules for each reading, in input order.
        ASSERT_EQ(flags.size(), c.z.size());
        EXPECT_EQ(flags.back(), c.at_last);
        if (c.earlier_clean) {
            // Checks every reading but the last; `i + 1 < size` stays valid for an empty result,
            // where `size() - 1` would wrap.
            for (size_t i = 0; i + 1 < flags.size(); ++i) EXPECT_TRUE(flags[i].empty()) << i;
        }
    }
}

TEST(Westgard, RuleReportedAtEveryReadingThatCompletesIt) {
    // Eleven on one side: 10-x is completed by the tenth and again by the eleventh.
    const auto flags = instrument::qc::westgard(from_z(std::vector<double>(11, 0.5)), {750, 10});
    // Eleven readings at 755: indices 0 to 8 have fewer than ten readings behind them. Index 9
    // completes ten, and index 10 completes ten again with readings 1 to 10.
    for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(flags[i].empty()) << i;
    EXPECT_EQ(flags[9], std::vector<Rule>{Rule::k10_x});
    EXPECT_EQ(flags[10], std::vector<Rule>{Rule::k10_x});
}

TEST(Westgard, Names) {
    EXPECT_EQ(instrument::qc::rule_names({Rule::k1_3s, Rule::k2_2s, Rule::kR_4s, Rule::k4_1s,
                                          Rule::k10_x}),
              "1-3s, 2-2s, R-4s, 4-1s, 10-x");
    // Names join with ", " in the order given; no rules give an empty string.
    EXPECT_EQ(instrument::qc::rule_names({}), "");
}

TEST(Westgard, ControlLimitsAreMeanAndSampleSd) {
    EXPECT_FALSE(instrument::qc::control_limits({}));
    EXPECT_FALSE(instrument::qc::control_limits({748}));
    // Zero readings, one reading, or readings with no spread give no limits.
    EXPECT_FALSE(instrument::qc::control_limits({750, 750, 750}));  // no spread, no z-scores
    const auto l = instrument::qc::control_limits({740, 750, 760, 770});
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->mean, 755);
    // 740, 750, 760, 770: mean 755, squared deviations 225 + 25 + 25 + 225 = 500, divided by n - 1
    // = 3, so SD is the square root of 500/3, about 12.9.
    EXPECT_NEAR(l->sd, std::sqrt(500.0 / 3.0), 1e-9);
}

TEST(StandardLog, RowsReadWithQuotedBuffersAndJunkSkipped) {
    const QString text =
        "Date,User,sJXROutput,StdLo,StdHi,Status,Bffr\r\n"
        "2026-12-01 08:00:00,Maria Lopez,748,700,800,PASSED,\x02MS748\x04\r\n"
        "2026-12-01 12:30:05,\"Lopez, Maria\",691,700,800,FAILED,\"a,b \"\"q\"\"\r\nsecond\"\r\n"
        "not a row\r\n"
        "2026-12-02 08:00:00,Tom Becker,seven,700,800,PASSED,\r\n"
        "2026-12-02 09:00:00,Tom Becker,752.5,700,800,PASSED,\r\n"
        "\r\n";
    // The header is not a reading. The quoted user field with a comma and the quoted buffer with a
    // doubled quote and a CRLF each stay in one field. "not a row" and the row whose reading is
    // "seven" count as unreadable; the blank last line is not counted.
    const auto h = instrument::qc::parse_standard_log(text);
    ASSERT_EQ(h.readings.size(), 3u);
    EXPECT_EQ(h.unreadable_rows, 2);
    EXPECT_EQ(h.readings[0].when, QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0)));
    EXPECT_DOUBLE_EQ(h.readings[0].reading, 748);
    EXPECT_TRUE(h.readings[0].passed);
    EXPECT_EQ(h.readings[0].lo, 700);
    EXPECT_EQ(h.readings[0].hi, 800);
    EXPECT_DOUBLE_EQ(h.readings[1].reading, 691);
    // Failed rows are kept as readings, marked not passed.
    EXPECT_FALSE(h.readings[1].passed);
    EXPECT_DOUBLE_EQ(h.readings[2].reading, 752.5);
}

TEST(StandardLog, MissingFileIsAnEmptyHistory) {
    QTemporaryDir dir;
    // A missing log gives an empty history with no unreadable rows, not an error.
    const auto h = instrument::qc::load_standard_history(dir.filePath("standard.csv"));
    EXPECT_TRUE(h.readings.empty());
    EXPECT_EQ(h.unreadable_rows, 0);
}

TEST(StandardLog, QcLooksAtTheLatestWindowAndLimitsFromPassedReadings) {
    QString text = "Date,User,sJXROutput,StdLo,StdHi,Status,Bffr\n";
    const QDateTime t0(QDate(2026, 11, 1), QTime(8, 0));
    const int total = instrument::qc::kQcWindow + 10;
    for (int i = 0; i < total; ++i) {
        // Alternating 745/755 and, near the end, one failed 990.
        const bool failed = i == total - 5;
        // Alternating 745 and 755 gives mean 750 and SD about 5; one failed 990 sits five rows
        // from the end.
        const double v = failed ? 990 : (i % 2 ? 755 : 745);
        text += t0.addSecs(3600LL * i).toString("yyyy-MM-dd HH:mm:ss") + ",T," +
                QString::number(v) + ",700,800," + (failed ? "FAILED" : "PASSED") + ",\n";
    }
    const auto qc = instrument::qc::standard_qc(instrument::qc::parse_standard_log(text));
    // Only the latest kQcWindow readings are kept, and the newest comes last.
    ASSERT_EQ(qc.readings.size(), static_cast<size_t>(instrument::qc::kQcWindow));
    EXPECT_EQ(qc.readings.back().when, t0.addSecs(3600LL * (total - 1)));
    ASSERT_TRUE(qc.limits);
    // The failed 990 is plotted and judged, but does not widen the limits.
    EXPECT_NEAR(qc.limits->mean, 750, 0.2);
    EXPECT_NEAR(qc.limits->sd, 5, 0.1);
    ASSERT_EQ(qc.flags.size(), qc.readings.size());
    // The failed row is fifth from the end in both the log and the window. At 990 it lies about 48
    // SD above the mean and completes 1-3s.
    EXPECT_EQ(qc.flags[qc.flags.size() - 5], std::vector<Rule>{Rule::k1_3s});
}

}  // namespace

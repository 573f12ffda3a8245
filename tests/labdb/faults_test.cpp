// Fault rules stored in the database file: every kind, counts, order of attached entries, and
// rules set by one connection acting on another (as between a test and a station process).
#include "labdb/faults.h"

#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

const std::string kDocs =
    "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0";

// Each test starts from its own fresh copy of the demo database, so rules added in one test never
// reach another.
class FaultTest : public DemoDbTest {};

TEST_F(FaultTest, TimeoutFailsThenRuleIsSpent) {
    // The rule's last field is 2, so the first two runs fail and the third succeeds. A timeout
    // failure carries no row set at all, not even an empty one.
    add_fault(path_, {"sop.dbo.documents", FaultKind::timeout, 0, "", 0, 2});
    for (int i = 0; i < 2; ++i) {
        Outcome o = run(kDocs);
        EXPECT_FALSE(o.ok);
        ASSERT_EQ(o.errors.size(), 1u);
        EXPECT_EQ(o.errors[0].number, kTimeoutNumber);
        EXPECT_EQ(o.errors[0].sqlstate, "HYT00");
        EXPECT_FALSE(o.rows.has_value());
    }
    Outcome third = run(kDocs);
    EXPECT_TRUE(third.ok) << describe(third);
    EXPECT_EQ(row_count(third), 1u);
    // A rule whose uses are spent is removed from the file, not just skipped, so list_faults comes
    // back empty.
    EXPECT_TRUE(list_faults(path_).empty());
}

TEST_F(FaultTest, PatternIsCaseInsensitiveSubstring) {
    add_fault(path_, {"VALIDATE_password", FaultKind::error, 4060, "Cannot open database", 0, -1});
    Outcome o = run(
        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'x', @labcode = 'VELTRA'");
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.errors.size(), 1u);
    EXPECT_EQ(o.errors[0].number, 4060);
    EXPECT_EQ(o.errors[0].description, "Cannot open database");
    EXPECT_TRUE(run(kDocs).ok);  // other statements unaffected
    EXPECT_FALSE(run("EXEC LAB.DBO.VALIDATE_PASSWORD 'a','b','c'").ok);  // forever
    clear_faults(path_);
    EXPECT_TRUE(run("EXEC LAB.DBO.VALIDATE_PASSWORD 'a','b','c'").ok);
}

TEST_F(FaultTest, AttachAddsEntriesInRuleOrderToSuccessfulCall) {
    // Attach rules let the call succeed and append their entries after it, in the order the rules
    // were added. So number 0 comes first and 50000 second.
    add_fault(path_,
              {"documents", FaultKind::attach, 0, "Warning: null value is eliminated", 0, 1});
    add_fault(path_, {"documents", FaultKind::attach, 50000, "Register is being revised", 0, 1});
    Outcome o = run(kDocs);
    ASSERT_TRUE(o.ok) << describe(o);
    EXPECT_EQ(row_count(o), 1u);
    ASSERT_EQ(o.errors.size(), 2u);
    EXPECT_EQ(o.errors[0].number, 0);
    EXPECT_EQ(o.errors[1].number, 50000);
    EXPECT_EQ(o.errors[1].description, "Register is being revised");
    // Both attach rules had a count of 1, so the next run carries no entries.
    EXPECT_TRUE(run(kDocs).errors.empty());
}

TEST_F(FaultTest, BrokenLinkIsReportedAsSuch) {
    add_fault(path_, {"", FaultKind::broken, 0, "", 0, 1});  // empty pattern: any statement
    Outcome o = run(kDocs);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.connection_broken);
    ASSERT_EQ(o.errors.size(), 1u);
    EXPECT_EQ(o.errors[0].sqlstate, "08S01");
    EXPECT_EQ(o.errors[0].number, kLinkFailureNumber);
    EXPECT_TRUE(run(kDocs).ok);
}

TEST_F(FaultTest, DelayRunsLateOrTimesOutPastTheCommandTimeout) {
    // A 50 ms delay is far below the default 20 s command timeout, so the call only finishes late.
    add_fault(path_, {"documents", FaultKind::delay, 0, "", 50, 1});
    auto t0 = std::chrono::steady_clock::now();
    Outcome late = run(kDocs);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_TRUE(late.ok);
    EXPECT_EQ(row_count(late), 1u);
    add_fault(path_, {"documents", FaultKind::delay, 0, "", 5000, 1});
    t0 = std::chrono::steady_clock::now();
    // Here the delay is 5000 ms against a 1 s timeout. The call must end with the timeout error,
    // and the 3000 ms bound shows it stopped near 1 s rather than waiting out the full delay.
    Outcome slow = run(kDocs, 1);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(slow.ok);
    ASSERT_EQ(slow.errors.size(), 1u);
    EXPECT_EQ(slow.errors[0].number, kTimeoutNumber);
    EXPECT_LT(waited, std::chrono::milliseconds(3000));  // gave up at the 1 s command time-out
}

TEST_F(FaultTest, RulesAddedLaterReachAnOpenConnection) {
    auto station = connect();
    EXPECT_TRUE(station->execute(kDocs, 20).ok);
    add_fault(path_, {"documents", FaultKind::error, 50000, "raised", 0, 1});
    Outcome o = station->execute(kDocs, 20);
    EXPECT_FALSE(o.ok);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0].number, 50000);
}

TEST_F(FaultTest, RulesStopAtTheFirstFailingOne) {
    // The rules run in the order they were added: attach, then two errors. The first error ends
    // the call, so error 456 is left for the next run. The attach entry is dropped, yet its rule
    // is still counted as used.
    add_fault(path_, {"documents", FaultKind::attach, 0, "never attached", 0, 1});
    add_fault(path_, {"documents", FaultKind::error, 123, "first", 0, 1});
    add_fault(path_, {"documents", FaultKind::error, 456, "second", 0, 1});
    Outcome o = run(kDocs);
    ASSERT_EQ(o.errors.size(), 1u);
    EXPECT_EQ(o.errors[0].number, 123);
    Outcome next = run(kDocs);  // the attach rule was used up by the failed call
    ASSERT_EQ(next.errors.size(), 1u);
    EXPECT_EQ(next.errors[0].number, 456);
    EXPECT_TRUE(run(kDocs).errors.empty());
}

TEST(FaultKinds, NamesRoundTrip) {
    // Each of the five kinds must survive to_string and back. Parsing also trims spaces and
    // ignores case, and an unknown name throws invalid_argument.
    for (FaultKind k : {FaultKind::timeout, FaultKind::error, FaultKind::attach, FaultKind::broken,
                        FaultKind::delay})
        EXPECT_EQ(parse_fault_kind(to_string(k)), k);
    EXPECT_EQ(parse_fault_kind(" TimeOut "), FaultKind::timeout);
    EXPECT_THROW(parse_fault_kind("explode"), std::invalid_argument);
}

TEST(FaultAdmin, MissingFileIsReported) {
    TempDir dir;
    // add_fault reports a missing database file by throwing instead of creating the file.
    EXPECT_THROW(add_fault(dir.file("none.sqlite"), {}), std::runtime_error);
}

}  // namespace
}  // namespace labdb::testing

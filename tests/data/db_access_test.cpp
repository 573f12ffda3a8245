// The database call layer through the embedded laboratory database and its fault rules.
#include "data/db_access.h"

#include <gtest/gtest.h>

#include "labdb_fixture.h"
#include "platform/errors.h"

using labdb::FaultKind;

namespace {

const QString kDocuments =
    "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0";
// The fault rules match this statement only through its "validate_password" fragment. Its traced
// text is never compared, because the trace masks the login password.
const QString kLoginCheck =
    "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'nobody', @labcode = "
    "'VELTRA'";

using DbAccess = testdb::LabdbFixture;

// Counts the trace lines whose ok flag equals the argument. For example, two time-outs followed by
// a success give 2 for false and 1 for true.
int count_of(const std::vector<testdb::Traced>& trace, bool ok) {
    int n = 0;
    for (const auto& t : trace) n += t.ok == ok ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(DbAccess, AQueryRunsAndItsRowsAreRead) {
    ResultSet rs = DB_Query(kDocuments, true);
    ASSERT_TRUE(rs.is_open());
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.field("DOC_ID").to_text(), "LWI-PQ-001");
    // This counter stays 0 in every case below, including the ones that retry. Retries made inside
    // DB_Query therefore leave it unchanged.
    EXPECT_EQ(db_query_retry_count(), 0);
    EXPECT_TRUE(alerts.isEmpty());
    ASSERT_EQ(trace().size(), 1u);
    EXPECT_EQ(trace()[0].sql, kDocuments);
}

TEST_F(DbAccess, TwoTimeOutsThenTheThirdAttemptsRows) {
    // With remaining 2, the first two matching executions time out and the third returns rows.
    // That gives three trace lines: failed, failed, ok.
    add_fault(FaultKind::timeout, "sop.dbo.documents", 2);
    ResultSet rs = DB_Query(kDocuments, true);
    ASSERT_TRUE(rs.is_open());
    EXPECT_EQ(rs.field("DOC_ID").to_text(), "LWI-PQ-001");
    EXPECT_EQ(db_query_retry_count(), 0);
    const auto t = trace();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_FALSE(t[0].ok);
    EXPECT_FALSE(t[1].ok);
    EXPECT_TRUE(t[2].ok);
    EXPECT_EQ(t[0].numbers, "-2147217871");
    EXPECT_TRUE(alerts.isEmpty());  // time-outs are retried silently
}

TEST_F(DbAccess, FiveTimeOutsGiveANotOpenSetAndNoSixthAttempt) {
    // The rule allows six time-outs, which is more than the attempt limit. DB_Query stops after
    // five, so 1 is left on the rule, and that shows no sixth attempt was made.
    add_fault(FaultKind::timeout, "sop.dbo.documents", 6);
    ResultSet rs = DB_Query(kDocuments, true);
    EXPECT_FALSE(rs.is_open());
    // A set that is not open throws when it is read; it does not report end of data.
    EXPECT_THROW(rs.eof(), platform::RuntimeError);
    EXPECT_EQ(fault_remaining(), 1);  // five consumed, the sixth never asked for
    EXPECT_EQ(trace().size(), 5u);
    EXPECT_EQ(db_query_retry_count(), 0);
    EXPECT_TRUE(alerts.isEmpty());

    // The next call starts afresh.
    labdb::clear_faults(db_path.toStdString());
    clear_trace();
    ResultSet again = DB_Query(kDocuments, true);
    EXPECT_TRUE(again.is_open());
    EXPECT_EQ(trace().size(), 1u);
}

TEST_F(DbAccess, ASyntaxErrorIsNeitherRetriedNorShown) {
    // A statement the database cannot parse fails on its one attempt. The result is a closed set
    // whose readers throw, and no alert is shown.
    ResultSet rs = DB_Query("selec * fro sop.dbo.documents", true);
    EXPECT_FALSE(rs.is_open());
    EXPECT_THROW(rs.eof(), platform::RuntimeError);
    EXPECT_THROW(rs.field("DOC_ID"), platform::RuntimeError);
    EXPECT_EQ(trace().size(), 1u);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(db_query_retry_count(), 0);
}

TEST_F(DbAccess, AnErrorRaisedByTheCallIsNeitherRetriedNorShown) {
    // An error rule makes the execution itself fail. It is not retried and not alerted, even with
    // number 50000, unlike the attach entries in the next test.
    add_fault(FaultKind::error, "sop.dbo.documents", 1, 50000, "Register locked");
    EXPECT_FALSE(DB_Query(kDocuments, true).is_open());
    EXPECT_EQ(trace().size(), 1u);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(DbAccess, EntriesNumberedZeroAndFiftyThousandMakeOneAlertWithOneBlock) {
    // Attach rules add entries to an execution that succeeds. The entry numbered 0 is left out,
    // and the 50000 entry becomes a block "Error[n]", blank line, message, blank line, all joined
    // into one alert.
    add_fault(FaultKind::attach, "sop.dbo.documents", 1, 0, "Changed database context.");
    add_fault(FaultKind::attach, "sop.dbo.documents", 1, 50000, "Register under revision");
    ResultSet rs = DB_Query(kDocuments, true);
    ASSERT_TRUE(rs.is_open());
    EXPECT_EQ(rs.field("DOC_ID").to_text(), "LWI-PQ-001");  // the rows still arrive
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Error[50000]\r\n\r\nRegister under revision\r\n\r\n");
    EXPECT_EQ(trace().size(), 1u);
}

TEST_F(DbAccess, CheckErrorsCountsTheNumberedEntries) {
    add_fault(FaultKind::attach, "sop.dbo.documents", 1, 0, "informational");
    add_fault(FaultKind::attach, "sop.dbo.documents", 1, 50000, "raised");
    // Opening a connection directly, instead of through DB_Query, keeps its entries available so
    // they can be counted before DB_CheckErrors reads them.
    auto connection = platform::make_connection(g().Conn_String);
    connection->open(g().Conn_String, kConnectionTimeoutSeconds, kCommandTimeoutSeconds);
    connection->execute(kDocuments);
    EXPECT_EQ(connection->errors().size(), 2u);
    // Two entries arrive, but only one is counted and alerted: the entry numbered 0 is skipped.
    EXPECT_EQ(DB_CheckErrors(*connection, true), 1);
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(DbAccess, ExecuteWithAFiftyThousandEntryIsFalseShownAndNotRetried) {
    add_fault(FaultKind::attach, "validate_password", 1, 50000, "Account locked");
    // The statement ran, but a 50000 entry turns the result into false. It is shown once, with one
    // attempt and no retry.
    EXPECT_FALSE(DB_Execute(kLoginCheck, true));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Error[50000]\r\n\r\nAccount locked\r\n\r\n");
    EXPECT_EQ(trace().size(), 1u);
    EXPECT_EQ(db_execute_retry_count(), 0);
}

TEST_F(DbAccess, ExecuteCleanTrueFailedFalseTimeOutRetried) {
    EXPECT_TRUE(DB_Execute(kLoginCheck, true));
    // A failed execution gives false without an alert.
    EXPECT_FALSE(DB_Execute("update nothing here", true));
    EXPECT_TRUE(alerts.isEmpty());

    clear_trace();
    add_fault(FaultKind::timeout, "validate_password", 2);
    EXPECT_TRUE(DB_Execute(kLoginCheck, true));
    EXPECT_EQ(count_of(trace(), false), 2);
    EXPECT_EQ(count_of(trace(), true), 1);

    clear_trace();
    // Remaining -1 never runs out, so every attempt times out. The call gives up after five
    // attempts and returns false.
    add_fault(FaultKind::timeout, "validate_password", -1);
    EXPECT_FALSE(DB_Execute(kLoginCheck, true));
    EXPECT_EQ(trace().size(), 5u);
    EXPECT_EQ(db_execute_retry_count(), 0);
}

TEST_F(DbAccess, ABrokenLinkFailsTheCallWithoutRetry) {
    // A broken link fails on its one attempt. The next call succeeds because it opens a connection
    // of its own.
    add_fault(FaultKind::broken, "sop.dbo.documents", 1);
    EXPECT_FALSE(DB_Query(kDocuments, true).is_open());
    EXPECT_EQ(trace().size(), 1u);
    // Each call opens its own connection: the next one works.
    EXPECT_TRUE(DB_Query(kDocuments, true).is_open());
}

TEST_F(DbAccess, AMissingDatabaseFileReachesTheCaller) {
    // Failing to open the file is thrown with ConnectionFailed; it is not turned into a closed set
    // as execution failures are. DB_Execute throws the same way.
    g().Conn_String = "LABDB=" + dir.filePath("gone.sqlite");
    try {
        DB_Query(kDocuments, true);
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::ConnectionFailed);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.sqlite")));  // never created by a call
    EXPECT_EQ(db_query_retry_count(), 0);
    EXPECT_THROW(DB_Execute(kLoginCheck, true), platform::RuntimeError);
}

TEST_F(DbAccess, TheConnectionStringNeverAppearsInAnAlert) {
    // The entry's message contains the connection string. The alert must still start with the
    // number block and must not repeat that string.
    add_fault(FaultKind::attach, "sop.dbo.documents", 1, 50000,
              ("cannot use " + g().Conn_String).toStdString());
    DB_Query(kDocuments, true);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_FALSE(alerts[0].contains(g().Conn_String));
    EXPECT_TRUE(alerts[0].startsWith("Error[50000]"));
}

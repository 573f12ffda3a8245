// The database call layer against scripted replies: the exact alert text, the retry counters on
// every way out, and secrets kept out of messages.
#include <gtest/gtest.h>

#include "data/config.h"
#include "data/db_access.h"
#include "data/globals.h"
#include "data/messages.h"
#include "fake_db.h"

using platform::DbErrorEntry;
using platform::kQueryTimeout;

namespace {

// Each test starts from reset globals with an ODBC connection string whose password the alert
// checks search for. It collects every alert text in alerts instead of showing it, and the
// presenter is removed before the globals are reset again.
class Scripted : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_globals_for_tests();
        g().Conn_String = "DSN=LAB;UID=station;PWD=rb5172kx;QuotedID=No";
        set_alert_presenter([this](const QString& m) { alerts << m; });
    }
    void TearDown() override {
        set_alert_presenter({});
        reset_globals_for_tests();
    }
    // A reply whose statement fails with the time-out entry, the case the call layer retries.
    testdb::Reply time_out() {
        testdb::Reply r;
        r.fails = true;
        r.errors = {{kQueryTimeout, "HYT00", "Query timeout expired"}};
        return r;
    }
    // A reply with a single column N and one row holding value.
    testdb::Reply one_row(int value) {
        testdb::Reply r;
        r.columns = QStringList{"N"};
        r.rows = {{platform::Variant(value)}};
        return r;
    }

    testdb::FakeDb db;
    QStringList alerts;
};

}  // namespace

TEST_F(Scripted, CheckErrorsBuildsOneBlockPerNumberedEntry) {
    testdb::Reply r = one_row(1);
    r.errors = {{0, "01000", "Changed database context to 'lab'."},
                {50000, "42000", "Rack is held by another station."},
                {0, "01000", "printed"},
                {-2147217900, "42000", "Second"}};
    db.push(r);
    ResultSet rs = DB_Query("exec x", true);
    ASSERT_TRUE(rs.is_open());
    ASSERT_EQ(alerts.size(), 1);
    // The entries numbered 0 (state 01000) add nothing. The two numbered ones are joined into one
    // alert in the order received, each as Error[n], a blank line, the text and a blank line.
    EXPECT_EQ(alerts[0],
              "Error[50000]\r\n\r\nRack is held by another station.\r\n\r\n"
              "Error[-2147217900]\r\n\r\nSecond\r\n\r\n");
}

TEST_F(Scripted, CheckErrorsCountsAndShowsOnlyWhenAsked) {
    testdb::Reply r = one_row(1);
    r.errors = {{0, "01000", "info"}, {50000, "42000", "raised"}, {208, "42S02", "bad name"}};
    db.push(r);
    db.push(r);
    // A connection opened directly, outside DB_Query, so DB_CheckErrors reads the entries left by
    // its last execute.
    auto connection = platform::make_connection(g().Conn_String);
    connection->open(g().Conn_String, 300, 20);
    connection->execute("exec x");
    // Only the two entries with a non-zero number are counted; false only keeps the alert from
    // being shown.
    EXPECT_EQ(DB_CheckErrors(*connection, false), 2);
    EXPECT_TRUE(alerts.isEmpty());
    connection->execute("exec x");
    EXPECT_EQ(DB_CheckErrors(*connection, true), 2);
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(Scripted, OnlyInformationalEntriesShowNothing) {
    testdb::Reply r = one_row(1);
    r.errors = {{0, "01000", "info"}};
    db.push(r);
    EXPECT_TRUE(DB_Query("exec x", true).is_open());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(Scripted, AFailedOpenGoesToTheCallerAndLeavesTheCounterAtZero) {
    db.push(time_out());
    testdb::Reply down;
    down.open_fails = true;
    db.push(down);
    // First attempt times out; the retry cannot connect: the failure reaches the caller.
    EXPECT_THROW(DB_Query("select 1", true), platform::RuntimeError);
    EXPECT_EQ(db_query_retry_count(), 0);

    // So the next call has its five attempts again.
    for (int i = 0; i < 5; ++i) db.push(time_out());
    // Cleared so the count below holds only this call's attempts. Five time-outs in a row use up
    // every attempt, and the query gives a closed result instead of throwing.
    db.statements.clear();
    EXPECT_FALSE(DB_Query("select 2", true).is_open());
    EXPECT_EQ(db.statements.size(), 5);

    db.push(down);
    EXPECT_THROW(DB_Execute("update x", true), platform::RuntimeError);
    EXPECT_EQ(db_execute_retry_count(), 0);
}

TEST_F(Scripted, ExecuteRetriesATimeOutShownAmongTheErrorsOfACommandThatRan) {
    testdb::Reply shown;
    shown.errors = {{kQueryTimeout, "HYT00", "Query timeout expired"}};
    db.push(shown);
    db.push(testdb::Reply{});  // the second attempt runs clean
    // The first command ran but reported a time-out, so it runs again. The alert from the first
    // reply is still shown, and the success leaves the counter at 0.
    EXPECT_TRUE(DB_Execute("update x set y = 1", true));
    EXPECT_EQ(db.statements.size(), 2);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("Error[-2147217871]"));
    EXPECT_EQ(db_execute_retry_count(), 0);
}

TEST_F(Scripted, TheCountersAreSeparate) {
    // A query's chain of retries does not use up the attempts of a command, and the reverse.
    for (int i = 0; i < 4; ++i) db.push(time_out());
    db.push(one_row(9));
    ResultSet rs = DB_Query("select n", true);
    EXPECT_EQ(rs.field("N").to_int16(), 9);
    for (int i = 0; i < 4; ++i) db.push(time_out());
    db.push(testdb::Reply{});
    EXPECT_TRUE(DB_Execute("update x", true));
    // Each call takes five statements, four time-outs and then its answer, so each one got its
    // full five attempts.
    EXPECT_EQ(db.statements.size(), 10);
}

TEST_F(Scripted, AnEmptyConnectionStringFallsBackToTheStationDatabase) {
    g().Conn_String.clear();
    db.push(one_row(1));
    DB_Query("select 1", true);
    // The empty string was replaced by the station string before connecting, and that replacement
    // stays in the globals.
    EXPECT_EQ(db.connection_strings, QStringList{g().Conn_String});
    EXPECT_EQ(g().Conn_String, Station_Conn_String());
}

TEST_F(Scripted, NoAlertEverHoldsTheConnectionStringOrPassword) {
    testdb::Reply r = one_row(1);
    r.errors = {{50000, "42000", "login failed for " + g().Conn_String},
                {18456, "28000", "Login failed; password rb5172kx rejected"}};
    db.push(r);
    DB_Query("exec x", true);
    ASSERT_EQ(alerts.size(), 1);
    // The full connection string quoted by the first entry and the bare password in the second are
    // both kept out, while the entry itself is still shown.
    EXPECT_FALSE(alerts[0].contains(g().Conn_String));
    EXPECT_FALSE(alerts[0].contains("rb5172kx"));
    EXPECT_TRUE(alerts[0].contains("Error[18456]"));
}

// The ODBC engine against a real driver: the SQLite ODBC driver on a temporary file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/errors.h"
#include "platform/odbc_connection.h"

using platform::OdbcConnection;
using platform::ResultSet;
using platform::RuntimeError;

namespace {

// Each test runs the ODBC engine on a new SQLite file through the SQLite3 driver, with three rows
// inserted: row 1 filled in, row 2 with an empty name and nulls, and row 3 with a null name and a
// null ok.
class Odbc : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        cs_ = "Driver=SQLite3;Database=" + dir_.filePath("x.db");
        conn_.open(cs_, 300, 20);
        for (const char* sql :
             {"create table samples (id integer, name text, pq real, taken timestamp, "
              "ok bit)",
              "insert into samples values (1, 'first', 12.5, '2026-12-13 08:05:09', 1)",
              "insert into samples values (2, '', null, null, 0)",
              "insert into samples values (3, null, 7, '2026-01-02 00:00:00', null)"}) {
            // execute is also used for statements that return no rows; any one that fails throws
            // and stops SetUp.
            conn_.execute(sql);
        }
    }

    QTemporaryDir dir_;
    QString cs_;
    OdbcConnection conn_;
};

}  // namespace

TEST_F(Odbc, ReadsRowsForwardByColumnNameWithTypedValues) {
    ResultSet rs = conn_.execute("select id, name, pq, taken, ok from samples order by id");
    ASSERT_TRUE(rs.is_open());
    EXPECT_TRUE(conn_.errors().empty());

    ASSERT_FALSE(rs.eof());
    // Each column keeps its type: id arrives as Integer, pq as the double 12.5, taken as a
    // QDateTime, and the bit column reads as 1.
    EXPECT_EQ(rs.field("ID").kind(), platform::Variant::Kind::Integer);
    EXPECT_EQ(rs.field("id").to_int16(), 1);
    EXPECT_EQ(rs.field("Name").to_text(), "first");
    EXPECT_DOUBLE_EQ(rs.field("pq").to_double(), 12.5);
    EXPECT_EQ(rs.field("taken").to_date_time(), QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9)));
    EXPECT_EQ(rs.field("ok").to_int16(), 1);

    rs.move_next();
    EXPECT_EQ(rs.field("id").to_int16(), 2);
    EXPECT_FALSE(rs.field("name").is_null());  // empty text is not null
    EXPECT_EQ(rs.field("name").to_text(), "");
    EXPECT_TRUE(rs.field("pq").is_null());
    EXPECT_TRUE(rs.field("taken").is_null());
    EXPECT_EQ(rs.field("ok").to_int16(), 0);

    rs.move_next();
    // A SQL null in a text or bit column reads as null, unlike the empty text in the row before.
    EXPECT_TRUE(rs.field("name").is_null());
    EXPECT_TRUE(rs.field("ok").is_null());

    rs.move_next();
    EXPECT_TRUE(rs.eof());
    // After the three rows, eof is true and one more move_next raises.
    EXPECT_THROW(rs.move_next(), RuntimeError);
}

TEST_F(Odbc, LongAndNonAsciiTextArrivesWhole) {
    // 10 characters repeated 700 times gives 7000 characters, enough that the value is read in
    // more than one piece.
    const QString long_text = QString("0123456789").repeated(700);  // several read pieces
    const QString accented = QString::fromUtf8(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC");
    // Both values are pasted into the SQL between single quotes, which works only because neither
    // contains a quote.
    conn_.execute("insert into samples (id, name) values (10, '" + long_text + "')");
    conn_.execute("insert into samples (id, name) values (11, '" + accented + "')");
    ResultSet rs = conn_.execute("select name from samples where id >= 10 order by id");
    EXPECT_EQ(rs.field("name").to_text(), long_text);
    rs.move_next();
    EXPECT_EQ(rs.field("name").to_text(), accented);
}

TEST_F(Odbc, AStatementWithoutRowsGivesANotOpenSet) {
    // An update returns no rows, so the result is a set that is not open, and no error is raised.
    ResultSet rs = conn_.execute("update samples set pq = 1 where id = 99");
    EXPECT_FALSE(rs.is_open());
}

TEST_F(Odbc, ARowSetOutlivesItsConnection) {
    ResultSet rs = conn_.execute("select id from samples order by id");
    // After close, execute raises, yet the set taken before close still moves from id 1 to id 2.
    conn_.close();
    EXPECT_THROW(conn_.execute("select 1"), RuntimeError);
    EXPECT_EQ(rs.field("id").to_int16(), 1);
    rs.move_next();
    EXPECT_EQ(rs.field("id").to_int16(), 2);
}

TEST_F(Odbc, AFailingStatementRaisesAndLeavesItsEntries) {
    try {
        conn_.execute("select * from no_such_table");
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        // The exception's description carries the driver's message, which names the missing table.
        EXPECT_TRUE(e.description().contains("no_such_table")) << e.description().toStdString();
    }
    ASSERT_FALSE(conn_.errors().empty());
    const platform::DbErrorEntry& entry = conn_.errors().front();
    // The entry keeps a five-character sqlstate, a non-zero number and the driver's text.
    EXPECT_EQ(entry.sqlstate.size(), 5);
    EXPECT_NE(entry.number, 0);
    EXPECT_TRUE(entry.description.contains("no such table"));

    // The next call starts with a clean list.
    conn_.execute("select 1 as one");
    EXPECT_TRUE(conn_.errors().empty());
}

TEST(OdbcOpen, AConnectionThatCannotBeOpenedRaisesWithoutTheSecret) {
    // The driver name does not exist, so open fails; the password must appear neither in the
    // exception nor in any entry of errors().
    const QString cs = "Driver=NoSuchDriverHere;UID=station;PWD=s3cretPw;QuotedID=No";
    OdbcConnection conn;
    try {
        conn.open(cs, 5, 5);
        FAIL() << "opened";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::ConnectionFailed);
        EXPECT_FALSE(e.description().contains("s3cretPw"));
        EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_FALSE(conn.errors().empty());
    for (const auto& entry : conn.errors()) EXPECT_FALSE(entry.description.contains("s3cretPw"));
    // A connection that failed to open refuses later statements.
    EXPECT_THROW(conn.execute("select 1"), RuntimeError);
}

TEST(OdbcOpen, AMissingDataSourceRaises) {
    OdbcConnection conn;
    // An unknown data source name also makes open raise.
    EXPECT_THROW(conn.open("DSN=NoSuchLabServer;UID=u;PWD=p;QuotedID=No", 5, 5), RuntimeError);
}

// Through a real driver: a transaction's writes are visible inside it and gone after rollback;
// the connection commits on its own again afterwards.
TEST_F(Odbc, RollbackUndoesTheTransaction) {
    // Counts the table's rows through a set that goes away when the lambda returns.
    auto count = [&] {
        ResultSet rs = conn_.execute("select count(*) as n from samples");
        return rs.field("n").to_int16();
    };
    ASSERT_EQ(count(), 3);
    conn_.begin_transaction();
    conn_.execute("insert into samples (id) values (20)");
    conn_.execute("delete from samples where id = 1");
    // Inside the transaction one row is added and one deleted, so the count stays 3 + 1 - 1 = 3,
    // and the new id 20 is already visible.
    EXPECT_EQ(count(), 3);
    ResultSet inside = conn_.execute("select id from samples where id = 20");
    EXPECT_FALSE(inside.eof());
    inside.close();
    conn_.rollback();
    // After the rollback the count is 3 again and row 1, deleted inside the transaction, is back.
    EXPECT_EQ(count(), 3);
    ResultSet first = conn_.execute("select id from samples where id = 1");
    EXPECT_FALSE(first.eof());
    first.close();

    // This insert comes after the rollback; a second connection sees it, so the first connection
    // commits writes on its own again.
    conn_.execute("insert into samples (id) values (21)");
    OdbcConnection other;
    other.open(cs_, 300, 20);
    ResultSet seen = other.execute("select id from samples where id = 21");
    EXPECT_FALSE(seen.eof());
}

// The embedded engine of the database client over a laboratory database file.
#include "platform/embedded_connection.h"

#include <gtest/gtest.h>
#include <labdb/database.h>
#include <labdb/faults.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/errors.h"

using platform::EmbeddedConnection;
using platform::ResultSet;
using platform::RuntimeError;

namespace {

// Each test gets its own temporary folder and a freshly made laboratory database file; cs_ points
// the embedded engine at that file through the LABDB key.
class Embedded : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("labdb.sqlite");
        labdb::Database::init(path_.toStdString(), true);
        cs_ = "LABDB=" + path_;
    }
    QTemporaryDir dir_;
    QString path_;
    QString cs_;
};

// This query is used throughout; the data it reads is expected to give at least two rows, one of
// which has a null DOC_TYPE.
const char* const kDocuments =
    "select DOC_ID, DOC_TYPE from sop.dbo.documents (nolock) "
    "where charindex('T', Test_Group) > 0";

}  // namespace

TEST_F(Embedded, RowsWithNullDistinctFromText) {
    EmbeddedConnection c;
    c.open(cs_, 300, 20);
    ResultSet rs = c.execute(kDocuments);
    ASSERT_TRUE(rs.is_open());
    // After a statement succeeds, the connection's error list is empty.
    EXPECT_TRUE(c.errors().empty());
    int rows = 0;
    bool saw_null = false;
    for (; !rs.eof(); rs.move_next()) {
        ++rows;
        // DOC_ID arrives as the Text kind, and the lookups go by name in either case.
        EXPECT_EQ(rs.field("doc_id").kind(), platform::Variant::Kind::Text);
        if (rs.field("DOC_ID").to_text() == "LWI-TBN-005") {
            EXPECT_TRUE(rs.field("DOC_TYPE").is_null());
            saw_null = true;
        }
    }
    EXPECT_GE(rows, 2);
    EXPECT_TRUE(saw_null);
    // Once the loop has stepped past the last row, one more move_next raises.
    EXPECT_THROW(rs.move_next(), RuntimeError);
}

TEST_F(Embedded, IntegersArriveAsNumbers) {
    EmbeddedConnection c;
    c.open(cs_, 300, 20);
    ResultSet rs = c.execute(
        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = 'pq-demo-1', "
        "@labcode = 'VELTRA'");
    ASSERT_FALSE(rs.eof());
    // EMP_NUM from the procedure's row arrives as the Integer kind, not as text that only looks
    // like a number.
    EXPECT_EQ(rs.field("EMP_NUM").kind(), platform::Variant::Kind::Integer);
    EXPECT_EQ(rs.field("EMP_NUM").to_int16(), 1001);
}

TEST_F(Embedded, AMissingFileIsNotCreated) {
    EmbeddedConnection c;
    const QString missing = dir_.filePath("none.sqlite");
    try {
        // Opening a file that does not exist raises ConnectionFailed and does not create the file.
        c.open("LABDB=" + missing, 300, 20);
        FAIL() << "opened";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::ConnectionFailed);
    }
    EXPECT_FALSE(QFile::exists(missing));
    // After the failed open the connection is not usable, and an empty LABDB value is refused as
    // well.
    EXPECT_THROW(c.execute("select 1"), RuntimeError);
    EXPECT_THROW(c.open("LABDB=", 300, 20), RuntimeError);
}

TEST_F(Embedded, AFileThatIsNotALaboratoryDatabaseIsRefused) {
    const QString other = dir_.filePath("notes.txt");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some text that is long enough to look like a file\n");
    f.close();
    EmbeddedConnection c;
    // A file that exists but is not a laboratory database is refused at open, not at the first
    // statement.
    EXPECT_THROW(c.open("LABDB=" + other, 300, 20), RuntimeError);
}

TEST_F(Embedded, AFailedStatementRaisesAndKeepsItsEntries) {
    EmbeddedConnection c;
    c.open(cs_, 300, 20);
    // A statement that does not parse raises and leaves at least one entry with a non-zero number
    // in errors().
    EXPECT_THROW(c.execute("selec nonsense"), RuntimeError);
    ASSERT_FALSE(c.errors().empty());
    EXPECT_NE(c.errors().front().number, 0);
    // A failure does not spoil the connection.
    EXPECT_TRUE(c.execute(kDocuments).is_open());
    // The next statement that succeeds clears the list left by the failed one.
    EXPECT_TRUE(c.errors().empty());
}

TEST_F(Embedded, ABrokenLinkFailsEveryLaterCall) {
    // A broken-kind fault matched to the documents table; with remaining set to 1 it fires on the
    // first matching statement only.
    labdb::FaultRule rule;
    rule.kind = labdb::FaultKind::broken;
    rule.pattern = "sop.dbo.documents";
    rule.remaining = 1;
    labdb::add_fault(path_.toStdString(), rule);
    EmbeddedConnection c;
    c.open(cs_, 300, 20);
    EXPECT_THROW(c.execute(kDocuments), RuntimeError);
    ASSERT_FALSE(c.errors().empty());
    // The broken link is reported with sqlstate 08S01.
    EXPECT_EQ(c.errors().front().sqlstate, "08S01");
    // The rule is spent, yet this connection stays broken until it is opened again.
    EXPECT_THROW(c.execute(kDocuments), RuntimeError);
    // Opening again on the same object clears the broken state, and the same query runs.
    c.open(cs_, 300, 20);
    EXPECT_TRUE(c.execute(kDocuments).is_open());
}

TEST_F(Embedded, TheTraceNamedInTheConnectionStringIsWritten) {
    const QString trace = dir_.filePath("trace.log");
    EmbeddedConnection c;
    // The TRACE key is appended to the fixture's string; after one statement the trace file
    // contains that statement's text.
    c.open(cs_ + ";TRACE=" + trace, 300, 20);
    c.execute(kDocuments);
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("sop.dbo.documents"));
}

TEST_F(Embedded, ARowSetOutlivesItsConnection) {
    ResultSet rs;
    {
        EmbeddedConnection c;
        c.open(cs_, 300, 20);
        // The set is assigned out of the block and read after the connection is closed and
        // destroyed, so the rows do not depend on the connection.
        rs = c.execute(kDocuments);
        c.close();
    }
    EXPECT_FALSE(rs.eof());
    EXPECT_FALSE(rs.field("DOC_ID").to_text().isEmpty());
}

// A rolled-back transaction: procedure writes inside it are seen by the following statements of
// the same connection and are gone afterwards, for this connection and for others.
TEST_F(Embedded, WritesInsideATransactionAreUndoneByRollback) {
    // Runs the outstanding-tests procedure and returns the CURR_USER value of its first row; the
    // set itself is local and goes away on return.
    auto curr_user = [&](EmbeddedConnection& c) {
        ResultSet rs = c.execute(
            "exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0101', @test_group = 'PQ'");
        return rs.field("CURR_USER");
    };
    EmbeddedConnection c;
    c.open(cs_, 300, 20);
    ASSERT_TRUE(curr_user(c).is_null());
    ResultSet id_rows = c.execute(
        "exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0101', @test_group = 'PQ'");
    // The rack id is read as text and pasted into the update statement below.
    const QString rack_id = id_rows.field("RACK_ID").to_text();
    id_rows.close();

    c.begin_transaction();
    ResultSet got = c.execute("exec labrack.dbo.rack_acquisition_upd @rack_id = " + rack_id +
                              ", @emp_num = 1001, @station = 'JXR', @action = 'GET'");
    ASSERT_TRUE(got.is_open());
    // The procedure reports ERROR 0 when the acquisition succeeds.
    EXPECT_EQ(got.field("ERROR").to_int16(), 0);
    got.close();
    EXPECT_EQ(curr_user(c).to_int16(), 1001);  // seen inside
    c.rollback();
    EXPECT_TRUE(curr_user(c).is_null());  // undone

    EmbeddedConnection other;
    other.open(cs_, 300, 20);
    // A second connection opened after the rollback also sees no current user.
    EXPECT_TRUE(curr_user(other).is_null());
    // The connection is back to committing each write on its own.
    ResultSet again = c.execute("exec labrack.dbo.rack_acquisition_upd @rack_id = " + rack_id +
                                ", @emp_num = 1001, @station = 'JXR', @action = 'GET'");
    again.close();
    // The other connection sees the write at once, with no commit call, which shows the connection
    // commits each write again.
    EXPECT_EQ(curr_user(other).to_int16(), 1001);
}

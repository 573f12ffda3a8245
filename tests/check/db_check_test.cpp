// The database check against the embedded demo database, a data source that refuses calls, the
// SQLite ODBC driver through unixODBC, and a data source that cannot be reached.
#include "check/db_check.h"

#include <gtest/gtest.h>
#include <labdb/database.h>
#include <labdb/faults.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db.h"
#include "platform/embedded_connection.h"

using platform::ResultSet;

namespace {

class DbCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("labdb.sqlite");
        labdb::Database::init(path_.toStdString(), true);
    }

    // Every row of every outstanding PQ rack: what the check's writes would change.
    QString snapshot() const {
        platform::EmbeddedConnection c;
        c.open("LABDB=" + path_, 300, 20);
        QString text;
        QStringList racks;
        ResultSet list = c.execute(
            "labrack.dbo.outstanding_racks  @lab_code = 'VELTRA', @test_group = 'PQ', "
            "@priority = ''");
        for (; !list.eof(); list.move_next()) racks << list.field("RACK_DESC").to_text();
        list.close();
        EXPECT_FALSE(racks.isEmpty());
        for (const QString& rack : racks) {
            ResultSet rs = c.execute("exec labrack.dbo.outstanding_rackTests @rack_desc = '" +
                                     rack + "', @test_group = 'PQ'");
            for (; !rs.eof(); rs.move_next()) {
                for (const QString& col : rs.columns()) {
                    text += rs.field(col).is_null() ? "<null>" : rs.field(col).to_text();
                    text += '|';
                }
                text += '\n';
            }
        }
        return text;
    }

    static QStringList failed(const db_check::Report& r) {
        QStringList names;
        for (const db_check::CallResult& c : r.calls) {
            if (!c.passed()) names << c.name;
        }
        return names;
    }

    QTemporaryDir dir_;
    QString path_;
};

}  // namespace

TEST_F(DbCheck, EmbeddedDemoDatabasePassesAndKeepsNothing) {
    const QString before = snapshot();
    const db_check::Report r = db_check::run("LABDB=" + path_, 300, 20);
    const QString table = db_check::format(r);
    EXPECT_TRUE(r.passed()) << table.toStdString();
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.rolled_back);
    ASSERT_EQ(r.calls.size(), db_check::station_calls().size());
    for (const db_check::CallResult& c : r.calls) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_TRUE(c.answered);
        EXPECT_TRUE(c.missing.isEmpty());
        // Only the rejected password check has no row; every other call's types were looked at.
        EXPECT_EQ(c.had_row, c.name != "lab.dbo.validate_password");
    }
    EXPECT_TRUE(table.contains("Lab.dbo.tgrp_PQ_upd (rolled back)")) << table.toStdString();
    EXPECT_TRUE(table.contains("the data source serves the station")) << table.toStdString();
    EXPECT_EQ(snapshot(), before);
}

// A source that connects but refuses some or all statements fails the check, call by call, with
// the source's own error entries.
TEST_F(DbCheck, RefusedCallsFailTheCheck) {
    struct Case {
        std::string pattern;
        QStringList expected_failures;  // empty: every call
    };
    const Case cases[] = {
        {"tgrp_PQ_upd", {"Lab.dbo.tgrp_PQ_upd"}},
        {"validate_password", {"lab.dbo.validate_password"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        labdb::clear_faults(path_.toStdString());
        labdb::add_fault(path_.toStdString(),
                         {c.pattern, labdb::FaultKind::error, 229,
                          "The EXECUTE permission was denied on the object", 0, -1});
        const db_check::Report r = db_check::run("LABDB=" + path_, 300, 20);
        const QString table = db_check::format(r);
        EXPECT_FALSE(r.passed()) << table.toStdString();
        EXPECT_TRUE(r.connected);
        QStringList expected = c.expected_failures;
        if (expected.isEmpty()) {
            for (const db_check::Call& call : db_check::station_calls()) expected << call.name;
        }
        EXPECT_EQ(failed(r), expected) << table.toStdString();
        EXPECT_TRUE(table.contains("Error[229] 42000: The EXECUTE permission was denied"))
            << table.toStdString();
        EXPECT_TRUE(table.contains("does NOT serve the station")) << table.toStdString();
    }
}

// A column the station reads that is missing or holds what the station cannot use is named.
TEST_F(DbCheck, ColumnsAreCheckedByName) {
    const QList<db_check::Call> calls = db_check::station_calls();
    auto find = [&](const QString& name) {
        for (const db_check::Call& c : calls) {
            if (c.name == name) return c;
        }
        ADD_FAILURE() << name.toStdString();
        return db_check::Call{};
    };
    QStringList rack_columns;
    for (const db_check::Column& c : find("labrack.dbo.outstanding_rackTests").columns) {
        rack_columns << c.name;
    }
    for (const char* name : {"RACK_ID", "POSITION", "RECEIVED_DATETIME", "STATUS", "PRIORITY",
                             "RUN_NO", "WORK_ORDER_NO", "LAB_ID", "DOPICTURE"}) {
        EXPECT_TRUE(rack_columns.contains(name)) << name;
    }
    db_check::Report r;
    r.source = "test";
    r.connected = true;
    r.rolled_back = true;
    db_check::CallResult c;
    c.name = "labrack.dbo.outstanding_rackTests";
    c.answered = true;
    c.had_row = true;
    c.columns_expected = 15;
    c.missing << "DOPICTURE";
    c.unusable << "POSITION: Type mismatch";
    r.calls << c;
    const QString table = db_check::format(r);
    EXPECT_FALSE(r.passed());
    EXPECT_TRUE(table.contains("14 of 15, 1 unusable")) << table.toStdString();
    EXPECT_TRUE(table.contains("missing column DOPICTURE")) << table.toStdString();
    EXPECT_TRUE(table.contains("unusable value POSITION: Type mismatch")) << table.toStdString();
}

// Through unixODBC and Debian's SQLite ODBC driver, with a data source name as the station uses
// it, pointed at an embedded database file: the link and the transaction work, and the source
// refuses the station's statements (SQLite does not take them), which fails the check. The
// password of the connection string is never printed.
TEST_F(DbCheck, ThroughUnixOdbcWithTheSqliteDriver) {
    const QString driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    if (!QFile::exists(driver)) GTEST_SKIP() << "libsqliteodbc is not installed";
    QFile ini(dir_.filePath("odbc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[LABCHECK]\nDriver=" + driver + "\nDatabase=" + path_ + "\n").toUtf8());
    ini.close();
    qputenv("ODBCINI", dir_.filePath("odbc.ini").toUtf8());

    const db_check::Report r =
        db_check::run("DSN=LABCHECK;UID=station;PWD={s3cret;pw};QuotedID=No", 30, 20);
    const QString table = db_check::format(r);
    qunsetenv("ODBCINI");
    EXPECT_TRUE(r.connected) << table.toStdString();
    EXPECT_TRUE(r.rolled_back) << table.toStdString();
    EXPECT_FALSE(r.passed());
    ASSERT_EQ(r.calls.size(), db_check::station_calls().size());
    for (const db_check::CallResult& c : r.calls) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(c.answered);
        ASSERT_FALSE(c.errors.isEmpty());
    }
    EXPECT_TRUE(table.contains("ODBC data source LABCHECK, user station (password not shown)"))
        << table.toStdString();
    EXPECT_TRUE(table.contains("syntax error")) << table.toStdString();
    EXPECT_FALSE(table.contains("s3cret")) << table.toStdString();
}

TEST_F(DbCheck, ASourceThatCannotBeReached) {
    const db_check::Report odbc = db_check::run("DSN=NO_SUCH_SOURCE;UID=a;PWD=b", 5, 5);
    EXPECT_FALSE(odbc.connected);
    EXPECT_FALSE(odbc.passed());
    EXPECT_TRUE(odbc.calls.isEmpty());
    const QString table = db_check::format(odbc);
    EXPECT_TRUE(table.contains("The data source cannot be reached")) << table.toStdString();

    const db_check::Report missing = db_check::run("LABDB=" + dir_.filePath("gone.sqlite"), 5, 5);
    EXPECT_FALSE(missing.connected);
    EXPECT_FALSE(missing.passed());
}

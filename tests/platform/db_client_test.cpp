// Result sets, connection strings and the choice of engine.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/db.h"
#include "platform/embedded_connection.h"
#include "platform/errors.h"
#include "platform/odbc_connection.h"

using platform::ResultSet;
using platform::RuntimeError;
using platform::Variant;
namespace err = platform::err;
using TableRows = platform::MemoryRows;

namespace {

// Runs f and returns the number carried by the RuntimeError it throws, or nullopt when f returns
// normally; an exception of any other type is not caught here and reaches the test itself.
std::optional<int> error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return std::nullopt;
}

// Builds an open in-memory set of two rows over EMP_NUM and Name: the first row holds 7 and "Ann",
// the second a null and an empty QString, so the tests can tell a null apart from empty text.
ResultSet two_rows() {
    return ResultSet(std::make_shared<TableRows>(
        QStringList{"EMP_NUM", "Name"},
        std::vector<std::vector<Variant>>{{Variant(7), Variant("Ann")},
                                          {Variant::null(), Variant(QString())}}));
}

}  // namespace

TEST(ResultSet, ReadsColumnsByNameIgnoringCaseForwardOnly) {
    ResultSet rs = two_rows();
    ASSERT_TRUE(rs.is_open());
    EXPECT_EQ(rs.column_count(), 2);
    EXPECT_TRUE(rs.has_column("emp_num"));
    EXPECT_FALSE(rs.has_column("missing"));
    EXPECT_FALSE(rs.eof());
    // Asking for "emp_num" finds the column declared as EMP_NUM, so field lookup ignores case just
    // as has_column does.
    EXPECT_EQ(rs.field("emp_num").to_int16(), 7);
    EXPECT_EQ(rs.field("NAME").to_text(), "Ann");
    rs.move_next();
    EXPECT_TRUE(rs.field("EMP_NUM").is_null());
    EXPECT_FALSE(rs.field("Name").is_null());
    EXPECT_EQ(rs.field("Name").to_text(), "");
    // Two rows and two moves: the second move leaves the cursor past the end, so eof turns true.
    rs.move_next();
    EXPECT_TRUE(rs.eof());
    // Past the end, both reading a field and moving again raise NoCurrentRow instead of returning
    // a value or doing nothing.
    EXPECT_EQ(error_of([&] { rs.field("Name"); }), err::NoCurrentRow);
    EXPECT_EQ(error_of([&] { rs.move_next(); }), err::NoCurrentRow);
}

TEST(ResultSet, UnknownColumnRaisesItemNotFound) {
    ResultSet rs = two_rows();
    // A name that matches no column raises ItemNotFound, even while the cursor sits on a valid
    // row.
    EXPECT_EQ(error_of([&] { rs.field("nope"); }), err::ItemNotFound);
}

// A default-constructed set is not open: column_count and has_column still answer quietly with 0
// and false, but eof, field and move_next each raise Database.
TEST(ResultSet, EveryReadOfANotOpenSetFails) {
    ResultSet rs;
    EXPECT_FALSE(rs.is_open());
    EXPECT_EQ(rs.column_count(), 0);
    EXPECT_FALSE(rs.has_column("x"));
    EXPECT_EQ(error_of([&] { rs.eof(); }), err::Database);
    EXPECT_EQ(error_of([&] { rs.field("x"); }), err::Database);
    EXPECT_EQ(error_of([&] { rs.move_next(); }), err::Database);

    ResultSet closed = two_rows();
    // The copy is taken before close, so closing one set leaves the other open on the same rows at
    // the same first row.
    ResultSet copy = closed;
    closed.close();
    EXPECT_EQ(error_of([&] { closed.eof(); }), err::Database);
    EXPECT_EQ(copy.field("Name").to_text(), "Ann");  // a copy shares the rows and stays open
}

TEST(ConnectionString, ParsesPlainAndBracedValues) {
    const auto parts =
        platform::parse_connection_string("DSN=Lab;uid=station;PWD={a;b}}c};QuotedID=No");
    EXPECT_EQ(parts.value("DSN"), "Lab");
    // The key was written as "uid" but is found as "UID", and "QuotedID" is found as "QUOTEDID",
    // so parsed keys are looked up in upper case.
    EXPECT_EQ(parts.value("UID"), "station");
    EXPECT_EQ(parts.value("PWD"), "a;b}c");
    EXPECT_EQ(parts.value("QUOTEDID"), "No");

    const auto labdb = platform::parse_connection_string("LABDB=/st/labdb.sqlite;TRACE=/st/t.log");
    EXPECT_EQ(labdb.value("LABDB"), "/st/labdb.sqlite");
    EXPECT_EQ(labdb.value("TRACE"), "/st/t.log");
    // An empty connection string gives an empty map rather than one entry with an empty key.
    EXPECT_TRUE(platform::parse_connection_string("").isEmpty());
}

TEST(ConnectionString, ValuesThatWouldChangeTheStringGoInBraces) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"rb5172kx", "rb5172kx"}, {"LABSERVER", "LABSERVER"}, {"a;UID=sa", "{a;UID=sa}"},
        {"x}y", "{x}}y}"},        {" lead", "{ lead}"},       {"", ""},
    };
    // Plain values stay bare; a value with a semicolon, a closing brace or a leading blank is put
    // in braces with each closing brace doubled, so "x}y" becomes {x}}y}; empty text stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString text = platform::connection_string_value(c.value);
        EXPECT_EQ(text, c.text);
        // Whatever the value, it reads back as itself and adds no key.
        const auto parts = platform::parse_connection_string("PWD=" + text + ";UID=u");
        EXPECT_EQ(parts.value("PWD"), c.value);
        EXPECT_EQ(parts.value("UID"), "u");
        // Exactly two keys means the case "a;UID=sa" did not add a UID entry of its own beside the
        // real one.
        EXPECT_EQ(parts.size(), 2);
    }
}

TEST(ConnectionString, SecretsAreMasked) {
    const QString cs = "DSN=Lab;UID=station;PWD=rb5172kx;QuotedID=No";
    // Both the whole connection string and the password standing alone are replaced by ***; text
    // without either one passes through unchanged.
    EXPECT_EQ(platform::mask_connection_secrets("failed: " + cs, cs), "failed: ***");
    EXPECT_EQ(platform::mask_connection_secrets("login with rb5172kx refused", cs),
              "login with *** refused");
    EXPECT_EQ(platform::mask_connection_secrets("plain text", cs), "plain text");
    // A short password is masked where it stands alone, not inside other words.
    const QString short_pw = "DSN=Lab;PWD=p";
    EXPECT_EQ(platform::mask_connection_secrets("Password p expired", short_pw),
              "Password *** expired");
    // With the one-letter password "p", only the standalone "p" is masked: the letter inside
    // "Password" and the one in "pwd" stay as they are.
    EXPECT_EQ(platform::mask_connection_secrets("pwd=p;", short_pw), "pwd=***;");
}

TEST(Engines, TheConnectionStringChoosesTheEngine) {
    // A LABDB key, written in either case, selects the embedded engine; a DSN key selects ODBC.
    EXPECT_NE(dynamic_cast<platform::EmbeddedConnection*>(
                  platform::make_connection("LABDB=/x/labdb.sqlite").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<platform::EmbeddedConnection*>(
                  platform::make_connection("labdb=/x/labdb.sqlite;TRACE=/x/t").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<platform::OdbcConnection*>(
                  platform::make_connection("DSN=Lab;UID=u;PWD=p;QuotedID=No").get()),
              nullptr);

    QStringList asked;
    // An installed factory is handed the raw connection string and takes over the choice of
    // engine, so here DSN=Lab gives an embedded connection.
    platform::set_connection_factory([&](const QString& cs) {
        asked << cs;
        return std::make_shared<platform::EmbeddedConnection>();
    });
    platform::make_connection("DSN=Lab");
    // An empty function removes the factory, so the next DSN=Lab goes back to the ODBC engine.
    platform::set_connection_factory({});
    EXPECT_EQ(asked, QStringList{"DSN=Lab"});
    EXPECT_NE(dynamic_cast<platform::OdbcConnection*>(platform::make_connection("DSN=Lab").get()),
              nullptr);
}

TEST(OdbcEntries, NumbersFromDiagnosticRecords) {
    const struct {
        const char* sqlstate;
        int32_t native;
        int32_t number;
    } cases[] = {
        {"HYT00", 0, platform::kQueryTimeout},
        {"HYT01", 0, platform::kQueryTimeout},
        {"01000", 0, 0},
        {"01000", 50000, 0},
        {"01004", 0, 0},
        {"42000", 50000, 50000},
        {"42S02", 208, 208},
        {"08S01", 10054, 10054},
    };
    // HYT00 and HYT01 both map to kQueryTimeout; states starting 01 give 0 even with native 50000;
    // for every other state the native number passes through, for example 42S02 with 208 gives
    // 208.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sqlstate);
        EXPECT_EQ(platform::odbc_entry_number(c.sqlstate, c.native), c.number);
    }
    // Pins the constant to its exact value, so the timeout number cannot change without this test
    // failing.
    EXPECT_EQ(platform::kQueryTimeout, -2147217871);
}

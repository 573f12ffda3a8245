// Statements outside the accepted subset, broken texts and injection attempts: each comes back
// as error entries, never as a crash, a hang or a changed database.
#include <string>

#include "labdb_test_support.h"

namespace labdb::testing {
namespace {

// The employees helper counts rows before and after, to show that no statement changed the
// database.
class MalformedTest : public DemoDbTest {
  protected:
    int64_t employees() {
        Outcome o = run("select count(*) from korvo.dbo.employees");
        // A missing row set gives -1, so a table that was dropped or broken also fails the
        // comparison with 6.
        return row_count(o) ? int_of(o.rows->rows[0][0]) : -1;
    }
};

TEST_F(MalformedTest, EachBadStatementGivesItsErrorEntry) {
    struct Case {
        std::string sql;
        int32_t number;
    };
    // Each case pairs a statement with the number of its first error entry. Numbers without a
    // named constant are checked exactly as written.
    const Case cases[] = {
        {"", kSyntaxErrorNumber},
        {"   ", kSyntaxErrorNumber},
        {";", kSyntaxErrorNumber},
        {"-- only a comment", kSyntaxErrorNumber},
        {"garbage", kSyntaxErrorNumber},
        {"\x01\x02\xff", kSyntaxErrorNumber},
        {"exec lab.dbo.validate_password @source = 'Tuv", kSyntaxErrorNumber},  // unterminated
        {"select * from sop.dbo.documents where DOC_ID = 'x", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents /* open comment", kSyntaxErrorNumber},
        {"exec", kSyntaxErrorNumber},
        {"exec lab.dbo.", kSyntaxErrorNumber},
        {"exec validate_password 'x'", kSyntaxErrorNumber},  // no three-part name
        {"exec lab.dbo.validate_password @source = , @labcode = 'V'", kSyntaxErrorNumber},
        {"exec lab.dbo.validate_password @UserPassword = @x", 137},
        {"select from sop.dbo.documents", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents where", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents where DOC_ID = 'a' and", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents order DOC_ID", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents; select 1", kSyntaxErrorNumber},
        {"insert into sop.dbo.documents values ('a')", kSyntaxErrorNumber},
        {"delete from korvo.dbo.employees", kSyntaxErrorNumber},
        {"drop table labrack_racks", kSyntaxErrorNumber},
        {"select * from sop.dbo.documents where 12abc = 1", kSyntaxErrorNumber},
        {"exec lab.dbo.no_such_procedure @a = 1", kUnknownObjectNumber},
        {"exec labdb.dbo.meta", kUnknownObjectNumber},
        {"exec lab.xyz.validate_password 'a', 'b', 'c'", kUnknownObjectNumber},
        {"select * from lab.dbo.no_such_table", 208},
        {"select * from labdb.dbo.meta", 208},         // the engine's own tables are not reachable
        {"select * from labdb.dbo.credentials", 208},  // nor the password hashes
        {"select * from main.dbo.sqlite_master", 208},
        {"select nosuch from sop.dbo.documents", 207},
        {"select * from sop.dbo.documents where frobnicate(DOC_ID) = 1", 195},
        {"select labrack.dbo.no_function(1)", 4121},
        {"select * from labrack.dbo.TBL_TestGroup_Count('VELTRA')", 313},
        {"exec lab.dbo.validate_password 'a', 'b', 'c', 'd'", 8144},
        {"exec lab.dbo.validate_password @source = 'a', @nosuch = 'b'", 8145},
        {"exec lab.dbo.validate_password @labcode = 'a', @labcode = 'b', @UserPassword = 'c'",
         8143},
        {"exec lab.dbo.validate_password @source = 'Tuv'", 201},
        {"exec lab.dbo.validate_password @source = 'Tuv', 'pw', 'VELTRA'", 119},
        {"exec Lab.dbo.tgrp_PQ_upd @labnumber = '1', @labcode = 'V', @pq = '1', @empnum = 'forty'",
         8114},
    };
    // Every case must fail with a non-empty description, return no row set and leave the
    // connection usable. This is what lets the next case run on the same connection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Outcome o = run(c.sql);
        EXPECT_FALSE(o.ok) << describe(o);
        ASSERT_FALSE(o.errors.empty());
        EXPECT_EQ(o.errors[0].number, c.number) << o.errors[0].description;
        EXPECT_FALSE(o.errors[0].description.empty());
        EXPECT_FALSE(o.rows.has_value());
        EXPECT_FALSE(o.connection_broken);
    }
    // The demo database holds 6 employees. The delete and drop cases above must have left them all
    // in place.
    EXPECT_EQ(employees(), 6);
}

TEST_F(MalformedTest, InjectionAttemptsNeverChangeTheDatabase) {
    // Each attempt is checked only for failing. The employee count afterwards shows that nothing
    // in it ran.
    const std::string attempts[] = {
        // A password typed with a quote, pasted unescaped by a careless caller.
        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = ''; drop table x; --', "
        "@labcode = 'VELTRA'",
        "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '' or 1=1 --', @labcode = "
        "'VELTRA'",
        "select * from sop.dbo.documents (nolock) where charindex('PQ;', Test_Group) > 0; delete "
        "from korvo.dbo.employees",
        "exec labrack.dbo.rack_acquisition_upd @rack_id = 1; update labrack.dbo.racks set "
        "CURR_USER = 1",
        "select * from korvo.dbo.view_employees where lab_code = 'VELTRA' union select pw_hash "
        "from labdb.dbo.credentials",
        "select * from [korvo_employees]",
        "select * from korvo.dbo.[employees\"; DROP TABLE korvo_employees; --]",
    };
    for (const auto& sql : attempts) {
        SCOPED_TRACE(sql);
        Outcome o = run(sql);
        EXPECT_FALSE(o.ok) << describe(o);
    }
    EXPECT_EQ(employees(), 6);
    // A value that holds SQL is only a value: the statement runs and finds nothing.
    Outcome harmless =
        run("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '''; drop table x; "
            "--', @labcode = 'VELTRA'");
    EXPECT_TRUE(harmless.ok) << describe(harmless);
    EXPECT_EQ(row_count(harmless), 0u);
    // The doubled quotes keep the OR clause inside the rack_desc text, so no rack has that
    // description and no rows come back.
    Outcome rack =
        run("exec labrack.dbo.outstanding_rackTests @rack_desc = 'PQ-0101'' OR ''1''=''1', "
            "@test_group = 'PQ'");
    EXPECT_TRUE(rack.ok);
    EXPECT_EQ(row_count(rack), 0u);
    EXPECT_EQ(employees(), 6);
}

TEST_F(MalformedTest, HugeAndDeepTextsAreRefusedOrServedWithoutHarm) {
    // A very long value is just a long value.
    std::string long_password(1 << 20, 'a');
    // A password of 1 MiB (1 << 20 bytes) is accepted as a value and matches nobody.
    Outcome o = run("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '" +
                    long_password + "', @labcode = 'VELTRA'");
    EXPECT_TRUE(o.ok) << describe(o);
    EXPECT_EQ(row_count(o), 0u);
    // A long run of garbage.
    Outcome garbage = run(std::string(1 << 20, '('));
    EXPECT_FALSE(garbage.ok);
    // Deep nesting stops with the server's "nested too deeply".
    std::string deep = "select * from sop.dbo.documents where " + std::string(5000, '(') + "1 = 1" +
                       std::string(5000, ')');
    Outcome nested = run(deep);
    EXPECT_FALSE(nested.ok);
    ASSERT_FALSE(nested.errors.empty());
    EXPECT_EQ(nested.errors[0].number, 191);
    // Modest nesting is fine.
    Outcome fine = run("select * from sop.dbo.documents where ((((DOC_ID = 'LWI-PQ-001'))))");
    EXPECT_EQ(row_count(fine), 1u);
    // Thousands of values in a list.
    std::string list = "select * from sop.dbo.documents where DOC_ID in ('x'";
    for (int i = 0; i < 40000; ++i) list += ",'x'";
    list += ")";
    Outcome many = run(list);
    // Either outcome is accepted: refused, or run and finding nothing, since no DOC_ID is 'x'.
    EXPECT_FALSE(many.ok && row_count(many) > 0);
}

TEST_F(MalformedTest, AcceptedSpellingsOfTheSubset) {
    // Each spelling only has to succeed here. The checks after the loop pin down the values some
    // of them produce.
    const std::string ok[] = {
        "SELECT * FROM SOP.DBO.DOCUMENTS WITH (NOLOCK) WHERE DOC_ID = N'LWI-PQ-001';",
        "select d.DOC_ID, d.DOC_TYPE as kind from sop.dbo.documents as d where d.DOC_ID like "
        "'LWI-%' order by 1 desc",
        "select top 2 * from sop.dbo.documents order by DOC_ID",
        "select count(*) as n from korvo.dbo.view_employees(nolock) where emp_num between 1001 and "
        "1003",
        "select * from sop.dbo.documents where DOC_ID not in ('a', 'b') and not DOC_TYPE is null",
        "select * from sop.dbo.documents where exists (select 1 from korvo.dbo.employees where "
        "emp_num = 1001)",
        "select isnull(DOC_TYPE, 'none') t, len(DOC_ID) n, upper(ltrim(rtrim(TITLE))) u from "
        "sop.dbo.documents",
        "select 'a' + DOC_ID from sop.dbo.documents where -1 < 0 and 2 * 3 % 4 = 2 and 6 / 2 = 3",
        "select * from sop.dbo.documents where DOC_TYPE = \"pdf\"",  // double quotes: a text
        "/* comment */ exec lab.dbo.validate_password 'Tuv', 'x', 'VELTRA' -- trailing comment",
        "execute lab.dbo.validate_password @source = DEFAULT, @UserPassword = 'x', @labcode = "
        "VELTRA",
        "\t\r\nexec\nlab.dbo.validate_password\t@source='Tuv',@UserPassword='x',@labcode='VELTRA'"
        "\r\n",
        "select getdate() as now_, charindex('b', 'abc', 1) as p, isnumeric('1e5') as n",
        "select * from sop.dbo.documents where DOC_ID = 'lwi-pq-001   '",
    };
    for (const auto& sql : ok) {
        SCOPED_TRACE(sql);
        Outcome o = run(sql);
        EXPECT_TRUE(o.ok) << describe(o);
    }
    // With quoted identifiers off (as the station connects), double quotes make a text.
    Outcome quoted =
        run("select \"DOC_ID\" as q from sop.dbo.documents where DOC_ID = 'LWI-PQ-001'");
    EXPECT_EQ(text_of(cell(quoted, 0, "q")), "DOC_ID");
    Outcome concat =
        run("select 'x' + DOC_ID as c from sop.dbo.documents where DOC_ID = 'LWI-PQ-001'");
    EXPECT_EQ(text_of(cell(concat, 0, "c")), "xLWI-PQ-001");
    Outcome top = run("select top 2 * from sop.dbo.documents order by DOC_ID desc");
    EXPECT_EQ(row_count(top), 2u);
    // The match ignores case and trailing spaces, so 'lwi-pq-001   ' finds 'LWI-PQ-001'.
    Outcome ci = run("select * from sop.dbo.documents where DOC_ID = 'lwi-pq-001   '");
    EXPECT_EQ(row_count(ci), 1u);
    // charindex counts from 1, so 'b' in 'abc' is at 2. isnumeric gives 1 for '1e5' and 0 for
    // '12,5' and for null. len ignores trailing spaces, so len('ab  ') is 2.
    Outcome fn =
        run("select charindex('b', 'abc') as p, isnumeric('1e5') as a, isnumeric('12,5') as b, "
            "isnumeric(null) as c, len('ab  ') as l");
    EXPECT_EQ(int_of(cell(fn, 0, "p")), 2);
    EXPECT_EQ(int_of(cell(fn, 0, "a")), 1);
    EXPECT_EQ(int_of(cell(fn, 0, "b")), 0);
    EXPECT_EQ(int_of(cell(fn, 0, "c")), 0);
    EXPECT_EQ(int_of(cell(fn, 0, "l")), 2);
}

}  // namespace
}  // namespace labdb::testing

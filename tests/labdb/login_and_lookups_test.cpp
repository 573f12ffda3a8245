// The login check and the look-ups of the shell and the settings: validate_password,
// view_employees, the document register and the station software tables.
#include "labdb/admin.h"
#include "labdb_test_support.h"
#include "../../labdb/src/passwords.h"
#include "../../labdb/src/schema.h"
#include "../../labdb/src/sqlite_util.h"

namespace labdb::testing {
namespace {

std::string login_call(const std::string& password, const std::string& lab = "VELTRA") {
    return "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '" + password +
           "', @labcode = '" + lab + "'";
}

class LoginTest : public DemoDbTest {};

TEST_F(LoginTest, AcceptedPasswordsReturnTheEmployeeRow) {
    struct Case {
        std::string password, lab;
        int64_t emp;
        int64_t isadmin;
        std::string first, last, func;
    };
    const Case cases[] = {
        {"pq-demo-1", "VELTRA", 1001, 0, "Maria", "Lopez", "TECH"},
        {"pq-demo-2", "VELTRA", 1002, 0, "Tom", "Becker", "TECH"},
        {"pq-admin-1", "VELTRA", 1003, 1, "Anna", "Schmidt", "SUPERVISOR"},
        // Same password in another laboratory: the lab code decides who it is.
        {"pq-demo-1", "NORDAL", 2001, 0, "Ola", "Hansen", "TECH"},
        // Lab codes compare without regard to case, as on the laboratory server.
        {"pq-demo-2", "veltra", 1002, 0, "Tom", "Becker", "TECH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + "/" + c.lab);
        Outcome o = run(login_call(c.password, c.lab));
        ASSERT_TRUE(o.ok) << describe(o);
        EXPECT_TRUE(o.errors.empty());
        ASSERT_EQ(row_count(o), 1u);
        EXPECT_EQ(int_of(cell(o, 0, "EMP_NUM")), c.emp);
        EXPECT_EQ(int_of(cell(o, 0, "ISADMIN")), c.isadmin);
        EXPECT_EQ(text_of(cell(o, 0, "FIRSTNAME")), c.first);
        EXPECT_EQ(text_of(cell(o, 0, "LASTNAME")), c.last);
        EXPECT_EQ(text_of(cell(o, 0, "Tuv_Func")), c.func);
    }
}

TEST_F(LoginTest, RejectedPasswordsReturnNoRowButTheColumns) {
    const std::string rejected[] = {
        "wrong",      "PQ-DEMO-1",  // passwords are case-sensitive
        "pq-demo-1 ", " pq-demo-1",
        "pq-gone-1",  // dismissed employee
        "",           "pq-demo-3' or '1'='1",
    };
    for (const auto& pw : rejected) {
        SCOPED_TRACE(pw);
        std::string quoted;
        for (char ch : pw) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        Outcome o = run(login_call(quoted));
        ASSERT_TRUE(o.ok) << describe(o);
        ASSERT_TRUE(o.rows.has_value());
        EXPECT_EQ(row_count(o), 0u);
        EXPECT_GE(column_index(*o.rows, "EMP_NUM"), 0);
    }
    // A known password under a laboratory it does not belong to.
    Outcome o = run(login_call("pq-admin-1", "NORDAL"));
    EXPECT_EQ(row_count(o), 0u);
}

TEST_F(LoginTest, PasswordWithQuoteWorksWhenQuoteIsDoubled) {
    admin::Employee e;
    e.emp_num = 1200;
    e.first_name = " Jo ";
    e.last_name = "O'Neill";
    e.tuv_func = "TECH";
    admin::add_employee(path_, e, "it's-me");
    Outcome o = run(login_call("it''s-me"));
    ASSERT_EQ(row_count(o), 1u) << describe(o);
    EXPECT_EQ(int_of(cell(o, 0, "EMP_NUM")), 1200);
    EXPECT_EQ(text_of(cell(o, 0, "FIRSTNAME")), " Jo ");  // names as stored, untrimmed
    EXPECT_EQ(text_of(cell(o, 0, "LASTNAME")), "O'Neill");
    // The undoubled form is a broken statement, not a login.
    Outcome broken = run(login_call("it's-me"));
    EXPECT_FALSE(broken.ok);
    ASSERT_FALSE(broken.errors.empty());
    EXPECT_EQ(broken.errors[0].number, kSyntaxErrorNumber);
}

TEST_F(LoginTest, PositionalAndReorderedArgumentsBindLikeTheServer) {
    Outcome positional = run("exec lab.dbo.validate_password 'Tuv', 'pq-demo-2', 'VELTRA'");
    ASSERT_EQ(row_count(positional), 1u) << describe(positional);
    EXPECT_EQ(int_of(cell(positional, 0, "EMP_NUM")), 1002);
    Outcome reordered =
        run("EXEC Lab.DBO.Validate_Password @labcode='VELTRA',@UserPassword='pq-demo-1'");
    ASSERT_EQ(row_count(reordered), 1u) << describe(reordered);
    EXPECT_EQ(int_of(cell(reordered, 0, "EMP_NUM")), 1001);
}

TEST_F(LoginTest, DisabledEmployeeIsRejectedAfterwards) {
    ASSERT_EQ(row_count(run(login_call("pq-demo-2"))), 1u);
    admin::disable_employee(path_, 1002);
    EXPECT_EQ(row_count(run(login_call("pq-demo-2"))), 0u);
}

TEST(EmployeeAdmin, PasswordRules) {
    TempDir dir;
    std::string path = dir.file("lab.sqlite");
    copy_demo_database(path);
    admin::Employee e;
    e.emp_num = 1300;
    e.first_name = "Kim";
    e.last_name = "Park";
    EXPECT_THROW(admin::add_employee(path, e, ""), std::runtime_error);
    EXPECT_THROW(admin::add_employee(path, e, "trailing "), std::runtime_error);
    // Passwords identify the technician, so one in use in the same laboratory is refused, with
    // a message that does not say whose it is...
    try {
        admin::add_employee(path, e, "pq-demo-1");
        ADD_FAILURE() << "a password in use was accepted";
    } catch (const std::runtime_error& err) {
        const std::string msg = err.what();
        for (const char* whose : {"1001", "Maria", "Lopez"})
            EXPECT_EQ(msg.find(whose), std::string::npos) << msg;
    }
    // ...but the refused attempts left no half-made employee behind.
    admin::add_employee(path, e, "kim-1");
    EXPECT_THROW(admin::add_employee(path, e, "kim-2"), std::runtime_error);  // number taken
    e.emp_num = 1301;
    e.lab_code = "NORDAL";
    admin::add_employee(path, e, "pq-demo-2");  // another laboratory may use it
    admin::set_password(path, 1300, "kim-new");
    auto db = Database::open(path);
    EXPECT_EQ(row_count(db->execute(login_call("kim-1"), 20)), 0u);
    EXPECT_EQ(row_count(db->execute(login_call("kim-new"), 20)), 1u);
    EXPECT_THROW(admin::set_password(path, 9999, "x"), std::runtime_error);
    EXPECT_THROW(admin::disable_employee(path, 9999), std::runtime_error);
}

// The login finds its candidate by the password's lookup key: a current employee whose stored
// hash happens to accept the password but whose key differs is never tried.
TEST_F(LoginTest, TheLookupKeyNotAScanOfHashesFindsTheTechnician) {
    {
        sql::Connection c(path_, false);
        c.exec(
            "INSERT INTO korvo_employees (emp_num, first_name, last_name, lab_code) VALUES "
            "(900, 'Eve', 'Early', 'VELTRA');"
            "INSERT INTO labdb_credentials (emp_num, pw_hash, changed_at, lookup_key) "
            "SELECT 900, pw_hash, changed_at, 'feed' FROM labdb_credentials WHERE emp_num = 1001");
    }
    Outcome o = run(login_call("pq-demo-1"));
    ASSERT_EQ(row_count(o), 1u) << describe(o);
    EXPECT_EQ(int_of(cell(o, 0, "EMP_NUM")), 1001);
}

// Credentials written before lookup keys existed (a file of schema version 2) keep working: they
// are found by verification, get their key at the first login, and still count when a new
// password must differ from the laboratory's others.
TEST(LoginUpgrade, KeylessCredentialsOfAnOlderFileLogInAndGetTheirKeys) {
    TempDir dir;
    std::string path = dir.file("v2.sqlite");
    {
        sql::Connection c(path, true);
        schema::migrate(c, 2);
        c.exec(
            "INSERT INTO korvo_employees (emp_num, first_name, last_name, lab_code) VALUES "
            "(1001, 'Maria', 'Lopez', 'VELTRA'), (1002, 'Tom', 'Becker', 'VELTRA')");
        for (auto [emp, pw] : {std::pair<int, const char*>{1001, "old-pw-1"}, {1002, "old-pw-2"}})
            c.prepare("INSERT INTO labdb_credentials (emp_num, pw_hash, changed_at) VALUES (?, ?, "
                      "'2024-01-01')")
                .bind_all(static_cast<int64_t>(emp), passwords::hash(pw))
                .run();
    }
    auto key_of = [&](int64_t emp) {
        sql::Connection c(path, false);
        auto s = c.prepare("SELECT ifnull(lookup_key, '') FROM labdb_credentials WHERE emp_num = ?");
        s.bind(1, emp);
        return s.step() ? s.column_text(0) : std::string("<none>");
    };
    {
        auto db = Database::open(path);
        EXPECT_EQ(key_of(1001), "");
        Outcome o = db->execute(login_call("old-pw-1"), 20);
        ASSERT_EQ(row_count(o), 1u) << describe(o);
        EXPECT_EQ(int_of(cell(o, 0, "EMP_NUM")), 1001);
        EXPECT_EQ(key_of(1001).size(), 64u);
        EXPECT_EQ(key_of(1002), "");
        EXPECT_EQ(row_count(db->execute(login_call("old-pw-1"), 20)), 1u);  // now by its key
        EXPECT_EQ(row_count(db->execute(login_call("old-pw-2"), 20)), 1u);
        EXPECT_EQ(row_count(db->execute(login_call("nope"), 20)), 0u);
    }
    admin::Employee e;
    e.emp_num = 1300;
    e.first_name = "Kim";
    e.last_name = "Park";
    EXPECT_THROW(admin::add_employee(path, e, "old-pw-1"), std::runtime_error);  // keyed
    {
        // A keyless one counts too.
        sql::Connection c(path, false);
        c.exec("UPDATE labdb_credentials SET lookup_key = NULL WHERE emp_num = 1002");
    }
    EXPECT_THROW(admin::add_employee(path, e, "old-pw-2"), std::runtime_error);
    admin::add_employee(path, e, "kim-1");
    EXPECT_EQ(key_of(1300).size(), 64u);
}

class LookupTest : public DemoDbTest {};

TEST_F(LookupTest, EmployeeListWithoutDepartment) {
    Outcome o =
        run("select * from   korvo.dbo.view_employees(nolock) where  lab_code = 'VELTRA' "
            "and    dismissed = 'N'Order by    job_desc, full_name ");
    ASSERT_TRUE(o.ok) << describe(o);
    ASSERT_EQ(row_count(o), 4u);
    // Ordered by job description, then full name.
    EXPECT_EQ(text_of(cell(o, 0, "full_name")), "Anna Schmidt");  // Laboratory Supervisor
    EXPECT_EQ(text_of(cell(o, 1, "full_name")), "Maria Lopez");   // Laboratory Technician
    EXPECT_EQ(text_of(cell(o, 2, "full_name")), "Tom Becker");
    EXPECT_EQ(text_of(cell(o, 3, "full_name")), "Lena Novak");
    for (const char* col : {"emp_num", "lab_code", "func_group", "supervisor_id", "job_desc",
                            "dismissed", "first_name", "last_name"})
        EXPECT_GE(column_index(*o.rows, col), 0) << col;
    EXPECT_LT(column_index(*o.rows, "pw_hash"), 0);
}

TEST_F(LookupTest, EmployeeListWithDepartmentAndSupervisors) {
    auto list = [&](const std::string& dept, bool include_dismissed) {
        std::string s =
            "select * from   korvo.dbo.view_employees(nolock) where  lab_code = 'VELTRA' ";
        if (!include_dismissed) s += "and    dismissed = 'N'";
        s += "and    (func_group is not null and func_group = '" + dept +
             "') union select * from   korvo.dbo.view_employees(nolock)where  emp_num in ( "
             "select  distinct supervisor_id from    korvo.dbo.view_employees(nolock) where   "
             "lab_code = 'VELTRA' and     (func_group is not null and func_group = '" +
             dept + "') ";
        s += include_dismissed ? ")" : "and    dismissed = 'N')";
        s += "Order by    job_desc, full_name ";
        return run(s);
    };
    Outcome wear = list("WEAR", false);
    ASSERT_TRUE(wear.ok) << describe(wear);
    ASSERT_EQ(row_count(wear), 2u);  // Lena and her supervisor Anna
    EXPECT_EQ(text_of(cell(wear, 0, "full_name")), "Anna Schmidt");
    EXPECT_EQ(text_of(cell(wear, 1, "full_name")), "Lena Novak");
    Outcome oil = list("oil", true);  // department compared without regard to case
    ASSERT_TRUE(oil.ok) << describe(oil);
    EXPECT_EQ(row_count(oil), 4u);  // Anna, Maria, Tom and the dismissed Paul
    Outcome oil_current = list("OIL", false);
    EXPECT_EQ(row_count(oil_current), 3u);
}

TEST_F(LookupTest, DocumentRegisterMatchesCodeFollowedBySemicolon) {
    auto find = [&](const std::string& code) {
        return run("select * from sop.dbo.documents (nolock) where charindex('" + code +
                   ";', Test_Group) > 0");
    };
    Outcome pq = find("PQ");
    ASSERT_EQ(row_count(pq), 1u) << describe(pq);
    EXPECT_EQ(text_of(cell(pq, 0, "DOC_ID")), "LWI-PQ-001");
    EXPECT_EQ(text_of(cell(pq, 0, "DOC_TYPE")), "pdf");
    EXPECT_EQ(row_count(find("XPQ")), 1u);  // the same register row lists XPQ;
    EXPECT_EQ(row_count(find("pq")), 1u);   // case-insensitive like the server
    EXPECT_EQ(row_count(find("Q")), 1u);    // "Q;" occurs inside "PQ;"
    EXPECT_EQ(row_count(find("NONE")), 0u);
    Outcome tbn = find("TBN");
    ASSERT_EQ(row_count(tbn), 1u);
    EXPECT_TRUE(is_null(cell(tbn, 0, "DOC_TYPE")));
}

TEST_F(LookupTest, SoftwareAndItsNormalSettings) {
    Outcome sw = run("SELECT * FROM   labrack.dbo.Lab_Software (nolock) WHERE  name = 'JXR' ");
    ASSERT_EQ(row_count(sw), 1u) << describe(sw);
    int64_t id = int_of(cell(sw, 0, "SOFTWARE_ID"));
    Outcome settings =
        run("SELECT * FROM   labrack.dbo.Lab_Software_Settings (nolock) WHERE  software_id = " +
            std::to_string(id) + " AND    type = 'NORMAL' ORDER BY     software_id, Setting");
    ASSERT_TRUE(settings.ok) << describe(settings);
    ASSERT_EQ(row_count(settings), 4u);
    const char* expected[] = {"COM_PORT", "MIN_JXR_READING", "STD_HI", "STD_LO"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(text_of(cell(settings, i, "SETTING")), expected[i]);
    EXPECT_EQ(
        row_count(run("SELECT * FROM labrack.dbo.Lab_Software (nolock) WHERE name = 'jxr  '")), 1u);
}

}  // namespace
}  // namespace labdb::testing

// The employee record and the password check.
#include "shell/employee.h"

#include <gtest/gtest.h>
#include <labdb/admin.h>

#include "data/fake_db.h"
#include "data/globals.h"
#include "data/labdb_fixture.h"
#include "data/messages.h"
#include "platform/errors.h"

using platform::Variant;

namespace {

// These are the columns of the row the password check returns. login_row fills one row in this
// order. no_row has the same columns and no rows, which Login treats as a rejected password.
const QStringList kLoginColumns{"EMP_NUM", "ISADMIN", "FIRSTNAME", "LASTNAME", "Tuv_Func"};

// Each argument is a Variant so that a test can put null, text or a number in any column.
testdb::Reply login_row(Variant emp, Variant admin, Variant first, Variant last, Variant func) {
    testdb::Reply r;
    r.columns = kLoginColumns;
    r.rows = {{emp, admin, first, last, func}};
    return r;
}

testdb::Reply no_row() {
    testdb::Reply r;
    r.columns = kLoginColumns;
    return r;
}

// A record as a technician left it: logged in, with the station's own fields set.
void fill(Employee& e) {
    // Every field set here differs from a fresh record's value, so the reset tests can tell which
    // fields are cleared and which are kept.
    e.Emp_Num = 12;
    e.Full_name = QString("Ann Lee");
    e.First_Name = "Ann";
    e.Last_Name = "Lee";
    e.Department = "OIL";
    e.Password = "old";
    e.isAdmin = true;
    e.Station = "JXR";
    e.Supervisor = 3;
    e.FullName_Supervisor = "Bo Chief";
}

class EmployeeScripted : public ::testing::Test {
  protected:
    void SetUp() override {
        // Globals are reset on both sides of each test so no test inherits another's connection
        // string or status.
        reset_globals_for_tests();
        g().Conn_String = "DSN=LAB;UID=u;PWD=p;QuotedID=No";
        // The presenter lambda captures this. TearDown installs an empty presenter so no later
        // alert calls into a fixture that no longer exists.
        set_alert_presenter([this](const QString& m) { alerts << m; });
    }
    void TearDown() override {
        set_alert_presenter({});
        reset_globals_for_tests();
    }
    testdb::FakeDb db;
    QStringList alerts;
    Employee emp;
};

}  // namespace

// A fresh record has number -1, an empty name, the default lab code and no station. Employee_Reset
// clears identity fields and sets the lab code back to the default, but keeps Station, Supervisor
// and the supervisor's name. Employee_Refresh clears only the number and full name.
TEST_F(EmployeeScripted, CreatedEmptyAndResetKeepsStationAndSupervisor) {
    EXPECT_EQ(emp.Emp_Num, -1);
    EXPECT_EQ(emp.Full_name.to_text(), "");
    EXPECT_EQ(emp.Lab_Code, "VELTRA");
    EXPECT_EQ(emp.Station, "");
    fill(emp);
    emp.Lab_Code = "OTHER";
    emp.Employee_Reset();
    EXPECT_EQ(emp.Emp_Num, -1);
    EXPECT_EQ(emp.Full_name.to_text(), "");
    EXPECT_EQ(emp.First_Name, "");
    EXPECT_EQ(emp.Last_Name, "");
    EXPECT_EQ(emp.Department, "");
    EXPECT_EQ(emp.Password, "");
    EXPECT_FALSE(emp.isAdmin);
    EXPECT_EQ(emp.Lab_Code, "VELTRA");
    EXPECT_EQ(emp.Station, "JXR");
    EXPECT_EQ(emp.Supervisor, 3);
    EXPECT_EQ(emp.FullName_Supervisor, "Bo Chief");

    fill(emp);
    emp.Employee_Refresh();
    EXPECT_EQ(emp.Emp_Num, -1);
    EXPECT_EQ(emp.Full_name.to_text(), "");
    EXPECT_EQ(emp.First_Name, "Ann");
    EXPECT_EQ(emp.Department, "OIL");
}

// The password goes into the exec text as a literal. Trailing blanks are dropped, while leading
// and inner blanks are kept. Each single quote is doubled so it cannot end the literal: for
// example, "x' or '1'='1" is sent as "x'' or ''1''=''1".
TEST_F(EmployeeScripted, LoginCallTextKeepsLeadingBlanksAndDropsTrailingOnes) {
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {
        {"secret", "secret"}, {"  secret  ", "  secret"},           {"pa ss ", "pa ss"},
        {"it's", "it''s"},    {"x' or '1'='1", "x'' or ''1''=''1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Statements are cleared for each case so that index 0 is this case's call. no_row makes
        // every one of these logins return false.
        db.statements.clear();
        db.push(no_row());
        EXPECT_FALSE(emp.Login(c.typed));
        ASSERT_EQ(db.statements.size(), 1);
        EXPECT_EQ(db.statements[0],
                  QString("exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '") +
                      c.sent + "', @labcode = 'VELTRA'");
    }
}

// Full_name is built from the trimmed first and last names joined by one blank. First_Name and
// Last_Name keep the raw values, and Department takes the trimmed function group. Password keeps
// the text exactly as passed. Station is not touched.
TEST_F(EmployeeScripted, AcceptedFillsTheRecordWithTrimmedAndUntrimmedNames) {
    emp.Station = "JXR";
    db.push(login_row(17, 1, "  Ann ", " Lee  ", "  OIL LAB "));
    EXPECT_TRUE(emp.Login(" pw  "));
    EXPECT_EQ(emp.Emp_Num, 17);
    EXPECT_TRUE(emp.isAdmin);
    EXPECT_EQ(emp.Full_name.to_text(), "Ann Lee");
    EXPECT_EQ(emp.First_Name, "  Ann ");
    EXPECT_EQ(emp.Last_Name, " Lee  ");
    EXPECT_EQ(emp.Password, " pw  ");  // as passed, untrimmed
    EXPECT_EQ(emp.Department, "OIL LAB");
    EXPECT_EQ(emp.Station, "JXR");
    EXPECT_TRUE(alerts.isEmpty());
}

// isAdmin is true only when the value equals 1 as a number: 1, "1" and 1.0 qualify, while 2, 0,
// -1, null and "yes" do not. The flag is first set to the opposite of the expected result, so each
// case proves Login wrote it.
TEST_F(EmployeeScripted, AdministratorFlagIsExactlyOne) {
    const struct {
        Variant value;
        bool admin;
    } cases[] = {{1, true},   {2, false},  {0, false},    {-1, false}, {Variant::null(), false},
                 {"1", true}, {1.0, true}, {"yes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.is_null() ? std::string("null")
                                       : c.value.text_or_empty().toStdString());
        emp.isAdmin = !c.admin;
        db.push(login_row(5, c.value, "A", "B", "F"));
        EXPECT_TRUE(emp.Login("pw"));
        EXPECT_EQ(emp.isAdmin, c.admin);
    }
}

// Null columns read as empty text. The full name is joined before any trimming of the result, so a
// null first name gives " Lee" with a leading blank.
TEST_F(EmployeeScripted, NullNamesAndFunctionGroupReadAsEmpty) {
    db.push(login_row(5, Variant::null(), Variant::null(), "Lee", Variant::null()));
    EXPECT_TRUE(emp.Login("pw"));
    EXPECT_EQ(emp.First_Name, "");
    EXPECT_EQ(emp.Last_Name, "Lee");
    EXPECT_EQ(emp.Full_name.to_text(), " Lee");
    EXPECT_EQ(emp.Department, "");
    EXPECT_FALSE(emp.isAdmin);
}

// An empty result clears the record the way Employee_Reset does: number -1, name and password
// cleared, station kept.
TEST_F(EmployeeScripted, RejectedPasswordResetsTheRecord) {
    fill(emp);
    db.push(no_row());
    EXPECT_FALSE(emp.Login("wrong"));
    EXPECT_EQ(emp.Emp_Num, -1);
    EXPECT_EQ(emp.Full_name.to_text(), "");
    EXPECT_EQ(emp.Password, "");
    EXPECT_EQ(emp.Station, "JXR");
}

// A null employee number also makes Login return false. Unlike an empty result, though, it leaves
// every field as it was.
TEST_F(EmployeeScripted, NullEmployeeNumberRejectsButKeepsTheRecord) {
    fill(emp);
    db.push(login_row(Variant::null(), 1, "X", "Y", "Z"));
    EXPECT_FALSE(emp.Login("pw"));
    EXPECT_EQ(emp.Emp_Num, 12);
    EXPECT_EQ(emp.Full_name.to_text(), "Ann Lee");
    EXPECT_EQ(emp.Password, "old");
    EXPECT_TRUE(emp.isAdmin);
}

// A database that cannot be opened makes Login throw a RuntimeError instead of returning false, so
// a caller can tell it apart from a wrong password. The filled record stays unchanged.
TEST_F(EmployeeScripted, ADatabaseThatIsDownIsNotAWrongPassword) {
    fill(emp);
    testdb::Reply down;
    down.open_fails = true;
    db.push(down);
    try {
        emp.Login("pw");
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.description(), "The laboratory database cannot be reached.");
    }
    EXPECT_EQ(emp.Emp_Num, 12);
    EXPECT_EQ(emp.Full_name.to_text(), "Ann Lee");

    // The check itself failed (the result set is not open): the same, the record untouched.
    testdb::Reply failed;
    failed.fails = true;
    db.push(failed);
    EXPECT_THROW(emp.Login("pw"), platform::RuntimeError);
    EXPECT_EQ(emp.Emp_Num, 12);
    EXPECT_EQ(emp.Password, "old");
}

// Storing 40000 into Emp_Num raises Overflow. First_Name keeping its old value shows that no field
// was written before the failure, so the record is not left half filled.
TEST_F(EmployeeScripted, AnEmployeeNumberThatDoesNotFitLeavesTheRecord) {
    fill(emp);
    db.push(login_row(40000, 0, "Big", "Number", "F"));
    try {
        emp.Login("pw");
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), platform::err::Overflow);
    }
    EXPECT_EQ(emp.Emp_Num, 12);
    EXPECT_EQ(emp.First_Name, "Ann");
}

// Errors attached to the reply reach the alert presenter as one alert containing the message text,
// and the login still succeeds.
TEST_F(EmployeeScripted, ErrorsAttachedToTheCheckAreShownBeforeTheRowIsRead) {
    testdb::Reply r = login_row(5, 0, "A", "B", "F");
    r.errors = {{50000, "42000", "Password expires in 3 days"}};
    db.push(r);
    EXPECT_TRUE(emp.Login("pw"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("Password expires in 3 days"));
}

// The list always filters by lab code. It adds "dismissed = 'N'" unless dismissed people are
// wanted. With a department it unions in that department's supervisors, repeating the dismissed
// filter inside the subquery. The spacing is compared exactly.
TEST_F(EmployeeScripted, EmployeeListTexts) {
    const QString base =
        "select * from   korvo.dbo.view_employees(nolock) where  lab_code = 'VELTRA' ";
    const QString order = "Order by    job_desc, full_name ";
    const QString dept_part =
        "and    (func_group is not null and func_group = 'OIL') union select * from   "
        "korvo.dbo.view_employees(nolock)where  emp_num in ( select  distinct supervisor_id from "
        "   korvo.dbo.view_employees(nolock) where   lab_code = 'VELTRA' and     (func_group is "
        "not null and func_group = 'OIL') ";
    const struct {
        const char* dept;
        bool dismissed;
        QString sql;
    } cases[] = {
        {"", false, base + "and    dismissed = 'N'" + order},
        {"", true, base + order},
        {"OIL", false,
         base + "and    dismissed = 'N'" + dept_part + "and    dismissed = 'N')" + order},
        {"OIL", true, base + dept_part + ")" + order},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dept) + (c.dismissed ? " with dismissed" : ""));
        db.statements.clear();
        emp.Employee_List(Variant(99), c.dept, c.dismissed);
        ASSERT_EQ(db.statements.size(), 1);
        EXPECT_EQ(db.statements[0], c.sql);
    }
    db.statements.clear();
    // The department name has its single quote doubled, the same way the password is quoted.
    emp.Employee_List(Variant(), "R&D's", true);
    EXPECT_TRUE(db.statements[0].contains("func_group = 'R&D''s'"));
}

// the_Employee returns the same object on every call. reset_employee_for_tests replaces it with a
// fresh record, which shows as an empty station and number -1.
TEST(EmployeeSingleton, OneRecordForTheRun) {
    reset_employee_for_tests();
    Employee& a = the_Employee();
    a.Station = "JXR";
    EXPECT_EQ(&the_Employee(), &a);
    EXPECT_EQ(the_Employee().Station, "JXR");
    reset_employee_for_tests();
    EXPECT_EQ(the_Employee().Station, "");
    EXPECT_EQ(the_Employee().Emp_Num, -1);
}

// ---- Through the embedded laboratory database ---------------------------------------------

namespace {

// This fixture runs Login and Employee_List against the embedded lab database. add inserts an
// employee with the given password, in group OIL with function TECH.
class EmployeeLab : public testdb::LabdbFixture {
  protected:
    void add(int64_t num, const std::string& first, const std::string& last,
             const std::string& password) {
        labdb::admin::Employee e;
        e.emp_num = num;
        e.first_name = first;
        e.last_name = last;
        e.func_group = "OIL";
        e.job_desc = "Laboratory Technician";
        e.tuv_func = "TECH";
        labdb::admin::add_employee(db_path.toStdString(), e, password);
    }
    // Collects full_name row by row, so the comparisons check the order as well as the names.
    QStringList names(platform::ResultSet rs) {
        QStringList out;
        for (; !rs.eof(); rs.move_next()) out << rs.field("full_name").to_text();
        return out;
    }
    Employee emp;
};

}  // namespace

// Department is taken from the function column ("TECH"), not from the group. A second login
// overwrites the same record with the other employee's data.
TEST_F(EmployeeLab, AcceptedPasswordFillsTheRecord) {
    EXPECT_TRUE(emp.Login("pq-demo-1"));
    EXPECT_EQ(emp.Emp_Num, 1001);
    EXPECT_EQ(emp.Full_name.to_text(), "Maria Lopez");
    EXPECT_EQ(emp.First_Name, "Maria");
    EXPECT_EQ(emp.Last_Name, "Lopez");
    EXPECT_EQ(emp.Department, "TECH");
    EXPECT_FALSE(emp.isAdmin);
    EXPECT_EQ(emp.Password, "pq-demo-1");
    EXPECT_TRUE(alerts.isEmpty());

    EXPECT_TRUE(emp.Login("pq-admin-1"));
    EXPECT_EQ(emp.Emp_Num, 1003);
    EXPECT_TRUE(emp.isAdmin);
}

// The trace masks the password as asterisks. The database still received the real text without its
// trailing blanks, which is why the login resolves to employee 1002.
TEST_F(EmployeeLab, TheCallTextReachesTheDatabaseWithThePasswordMaskedInTheTrace) {
    emp.Login("pq-demo-2   ");
    const auto t = trace();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].sql,
              "exec lab.dbo.validate_password @source = 'Tuv', @UserPassword = '****', "
              "@labcode = 'VELTRA'");
    EXPECT_TRUE(t[0].ok);
    EXPECT_EQ(emp.Emp_Num, 1002);  // trailing blanks were not sent
}

// A wrong password, a dismissed employee's password, and a password with an added leading blank
// all return false and reset the record. Station is kept each time.
TEST_F(EmployeeLab, RejectedAndDismissedPasswordsResetTheRecord) {
    ASSERT_TRUE(emp.Login("pq-demo-1"));
    emp.Station = "JXR";
    EXPECT_FALSE(emp.Login("not-a-password"));
    EXPECT_EQ(emp.Emp_Num, -1);
    EXPECT_EQ(emp.Full_name.to_text(), "");
    EXPECT_EQ(emp.Station, "JXR");
    EXPECT_FALSE(emp.Login("pq-gone-1"));   // dismissed
    EXPECT_FALSE(emp.Login(" pq-demo-1"));  // a leading blank is part of the password
    EXPECT_EQ(emp.Emp_Num, -1);
}

// The lab code is part of the call, so the same password resolves to a different employee under
// another code.
TEST_F(EmployeeLab, TheLaboratoryCodeDecides) {
    emp.Lab_Code = "NORDAL";
    EXPECT_TRUE(emp.Login("pq-demo-1"));
    EXPECT_EQ(emp.Emp_Num, 2001);
}

TEST_F(EmployeeLab, PasswordsWithQuotesAndBlanksWorkEndToEnd) {
    add(1101, "Sean", "O'Neill", "it's mine");
    add(1102, "  Kim ", " Park  ", "  lead");
    add(1103, "Robert'); drop", "Tables", "x' or '1'='1");

    // Passwords and names containing quotes come back intact: the doubled quotes reach the
    // database as single ones.
    EXPECT_TRUE(emp.Login("it's mine"));
    EXPECT_EQ(emp.Emp_Num, 1101);
    EXPECT_EQ(emp.Full_name.to_text(), "Sean O'Neill");

    EXPECT_TRUE(emp.Login("  lead  "));
    EXPECT_EQ(emp.Emp_Num, 1102);
    EXPECT_EQ(emp.Full_name.to_text(), "Kim Park");
    EXPECT_EQ(emp.First_Name, "  Kim ");
    EXPECT_EQ(emp.Last_Name, " Park  ");
    EXPECT_EQ(emp.Password, "  lead  ");

    // A quote cannot turn the password into a condition that is always true.
    EXPECT_FALSE(emp.Login("' or '1'='1"));
    // This injection-shaped text is accepted only because it is exactly the password stored for
    // employee 1103.
    EXPECT_TRUE(emp.Login("x' or '1'='1"));
    EXPECT_EQ(emp.Emp_Num, 1103);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(EmployeeLab, ADatabaseThatIsDownRaisesAndKeepsTheRecord) {
    ASSERT_TRUE(emp.Login("pq-demo-1"));
    const QString good = g().Conn_String;
    // Pointing the connection string at a file that does not exist makes the database unreachable.
    g().Conn_String = "LABDB=" + dir.filePath("moved-away.sqlite");
    try {
        emp.Login("pq-demo-2");
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.description(), "The laboratory database cannot be reached.");
    }
    EXPECT_EQ(emp.Emp_Num, 1001);
    EXPECT_EQ(emp.Full_name.to_text(), "Maria Lopez");

    // The link breaks during the check: the same, not a wrong password.
    g().Conn_String = good;
    add_fault(labdb::FaultKind::broken, "validate_password", 1);
    // A link that breaks during the check throws in the same way, and the record still holds the
    // earlier login.
    EXPECT_THROW(emp.Login("pq-demo-2"), platform::RuntimeError);
    EXPECT_EQ(emp.Emp_Num, 1001);

    // Time-outs are retried; five of them end as a failed check.
    add_fault(labdb::FaultKind::timeout, "validate_password", 5);
    EXPECT_THROW(emp.Login("pq-demo-2"), platform::RuntimeError);
    EXPECT_EQ(emp.Emp_Num, 1001);
    add_fault(labdb::FaultKind::timeout, "validate_password", 2);
    // Two timeouts are absorbed by retries, and the check then succeeds.
    EXPECT_TRUE(emp.Login("pq-demo-2"));
    EXPECT_EQ(emp.Emp_Num, 1002);
}

// Leaving out dismissed people removes exactly one name from the full list. A department list
// holds that department's members plus their supervisors, so WEAR also lists someone from outside
// it.
TEST_F(EmployeeLab, EmployeeListsRunAndSelectAsDescribed) {
    EXPECT_EQ(names(emp.Employee_List(platform::Variant(), "", false)),
              (QStringList{"Anna Schmidt", "Maria Lopez", "Tom Becker", "Lena Novak"}));
    EXPECT_EQ(
        names(emp.Employee_List(platform::Variant(), "", true)),
        (QStringList{"Anna Schmidt", "Maria Lopez", "Paul Weber", "Tom Becker", "Lena Novak"}));
    // A department: its people and their supervisors.
    EXPECT_EQ(names(emp.Employee_List(platform::Variant(), "WEAR", false)),
              (QStringList{"Anna Schmidt", "Lena Novak"}));
    EXPECT_EQ(names(emp.Employee_List(platform::Variant(), "OIL", true)),
              (QStringList{"Anna Schmidt", "Maria Lopez", "Paul Weber", "Tom Becker"}));
    EXPECT_EQ(names(emp.Employee_List(platform::Variant(), "OIL", false)),
              (QStringList{"Anna Schmidt", "Maria Lopez", "Tom Becker"}));
    EXPECT_TRUE(alerts.isEmpty());
}

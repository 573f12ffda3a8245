/*
 * Holds the logged-in technician and queries the laboratory database for the password check and
 * the employee list. Login sends the text from login_statement and turns a failed query into a
 * RuntimeError. A row with an employee number fills the record, and an empty result resets it. A
 * single shared Employee is created on first use by the_Employee.
 */
#include "shell/employee.h"

#include <memory>

#include "data/db_access.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "shell/employee_sql.h"

using platform::ResultSet;
using platform::RuntimeError;
using platform::Variant;

namespace {

// A name column as text: null counts as no name.
QString text_of(const Variant& v) {
    return v.text_or_empty();
}

}  // namespace

Employee::Employee() {
    Employee_Reset();
}

QString login_statement(const QString& password, const QString& lab_code) {
    return "exec lab.dbo.validate_password @source = 'Tuv', "
           "@UserPassword = '" +
           sql_text(platform::rtrim_blanks(password)) + "', " + "@labcode = '" +
           sql_text(lab_code) + "'";
}

bool Employee::Login(const QString& vPassword) {
    // Stays false when the row has a null employee number; the record is then left as it was.
    bool result = false;
    const QString sql = login_statement(vPassword, Lab_Code);

    // A check that cannot run must not read as a wrong password: the record stays as it was and
    // the caller tells the technician what happened.
    ResultSet rs;
    try {
        rs = DB_Query(sql, true);
    } catch (const RuntimeError&) {
        // The caught error is replaced, so callers always get this connection error code and
        // message.
        throw RuntimeError(platform::err::ConnectionFailed,
                           "The laboratory database cannot be reached.");
    }
    if (!rs.is_open()) {
        throw RuntimeError(platform::err::Database,
                           "The laboratory database could not check the password.");
    }

    if (rs.eof()) {
        // No row means the password was rejected: the record returns to its defaults, Lab_Code
        // included.
        Employee_Reset();
    } else {
        const Variant emp_num = rs.field("EMP_NUM");
        if (!emp_num.is_null()) {
            // Everything is read before anything is stored, so a value that does not fit (an
            // employee number above 32767) leaves the record as it was.
            const int16_t number = emp_num.to_int16();
            const Variant admin = rs.field("ISADMIN");
            // Only a numeric 1 makes an administrator; null, text or 0 do not.
            const bool is_admin = admin.is_numeric() && admin.to_double() == 1;
            const QString first = text_of(rs.field("FIRSTNAME"));
            const QString last = text_of(rs.field("LASTNAME"));
            const QString department = platform::trim_blanks(text_of(rs.field("Tuv_Func")));

            result = true;
            Emp_Num = number;
            isAdmin = is_admin;
            // Example: a first name "A " and a last name " B" give "A B", while First_Name and
            // Last_Name keep their blanks.
            Full_name = platform::trim_blanks(first) + " " + platform::trim_blanks(last);
            First_Name = first;
            Last_Name = last;
            Password = vPassword;
            Department = department;
        }
    }
    rs.close();
    return result;
}

void Employee::Employee_Reset() {
    Full_name = QString();
    Emp_Num = -1;
    Department = QString();
    // Each reset restores this lab code, which the next Login and Employee_List use.
    Lab_Code = "VELTRA";
    Password = QString();
    isAdmin = false;
    First_Name = QString();
    Last_Name = QString();
}

void Employee::Employee_Refresh() {
    // Only the number and the full name are cleared; department, password and admin flag stay.
    Emp_Num = -1;
    Full_name = QString();
}

ResultSet Employee::Employee_List(const Variant& /*Emp_Num*/, const QString& whatDepartment,
                                  bool includeDismissed) {
    return DB_Query(employee_list_statement(Lab_Code, whatDepartment, includeDismissed), true);
}

QString employee_list_statement(const QString& lab_code, const QString& whatDepartment,
                                bool includeDismissed) {
    const QString lab = sql_text(lab_code);
    QString sql =
        "select * "
        "from   korvo.dbo.view_employees(nolock) "
        "where  lab_code = '" +
        lab + "' ";
    // When dismissed employees are excluded, the dismissed filter is added to each half of the
    // union.
    if (!includeDismissed) sql += "and    dismissed = 'N'";
    if (!whatDepartment.isEmpty()) {
        const QString dept = sql_text(whatDepartment);
        // The second half adds the supervisors of that department's employees, whatever their own
        // department.
        sql += "and    (func_group is not null and func_group = '" + dept + "') " + "union " +
               "select * " + "from   korvo.dbo.view_employees(nolock)" + "where  emp_num in ( " +
               "select  distinct " + "supervisor_id " +
               "from    korvo.dbo.view_employees(nolock) " + "where   lab_code = '" + lab + "' " +
               "and     (func_group is not null and func_group = '" + dept + "') ";
        sql += includeDismissed ? ")" : "and    dismissed = 'N')";
    }
    sql +=
        "Order "
        "by    job_desc, "
        "full_name ";
    return sql;
}

namespace {
std::unique_ptr<Employee>& employee_slot() {
    static std::unique_ptr<Employee> e;
    return e;
}
}  // namespace

Employee& the_Employee() {
    // Created on the first call; the same object is returned afterwards.
    if (!employee_slot()) employee_slot() = std::make_unique<Employee>();
    return *employee_slot();
}

void reset_employee_for_tests() {
    // Replaces the record, so references obtained earlier from the_Employee no longer refer to a
    // live object.
    employee_slot() = std::make_unique<Employee>();
}

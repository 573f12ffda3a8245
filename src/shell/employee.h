#pragma once
// The technician logged in at the station, and the password check.

#include <QString>
#include <cstdint>

#include "platform/db.h"
#include "platform/variant.h"

class Employee {
  public:
    Employee();  // runs Employee_Reset

    // True when the laboratory database accepts the password; fills or resets the record.
    // When the check cannot reach the database it raises platform::RuntimeError (the caller
    // tells the technician the database is unavailable, never "wrong password").
    bool Login(const QString& vPassword);
    void Employee_Reset();
    void Employee_Refresh();
    platform::ResultSet Employee_List(const platform::Variant& Emp_Num,
                                      const QString& whatDepartment, bool includeDismissed);

    platform::Variant Full_name = QString();
    int16_t Emp_Num = -1;
    QString Department;
    QString Lab_Code = "VELTRA";
    int16_t Supervisor = 0;
    QString FullName_Supervisor;
    QString Password;
    bool isAdmin = false;
    QString First_Name;
    QString Last_Name;
    QString Station;
};

// The one employee record of the station, created on first use.
Employee& the_Employee();
// Tests: a fresh record.
void reset_employee_for_tests();

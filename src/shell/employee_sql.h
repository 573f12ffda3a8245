#pragma once
// The texts of the employee calls: the password check the login sends (the password's trailing
// blanks dropped, quotes doubled) and the employee list of a laboratory.

#include <QString>

QString login_statement(const QString& password, const QString& lab_code);
// Employees of the laboratory, optionally of one department (with their supervisors), ordered
// by job and name.
QString employee_list_statement(const QString& lab_code, const QString& department,
                                bool include_dismissed);

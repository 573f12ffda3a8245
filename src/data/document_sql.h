#pragma once
// The document register lookup of a test group's work instruction (Show_Document).

#include <QString>

QString document_statement(const QString& test_group);

#pragma once
// The PQ result record: saves a PQ reading through Lab.dbo.tgrp_PQ_upd and asks for a rerun
// through Lab.dbo.labtrack_inserttest.

#include <QString>
#include <cstdint>

#include "platform/db.h"
#include "platform/variant.h"
#include "racks/test_record.h"

class JXR_FDM : public TestRecord {
  public:
    QString class_name() const override { return QStringLiteral("JXR_FDM"); }

    bool saveOk = false;       // the last Save_Results was accepted
    platform::Variant Result;  // free slot for callers; the record never uses it

    // Saves one PQ result; afterwards saveOk tells whether the database accepted it, and Status,
    // Lab_Id, Lab_Code and Run_no hold the reply's values. A call that cannot be run or whose
    // reply cannot be read counts as a failed save (saveOk false, other fields unchanged).
    void Save_Results(const QString& Lab_Number, int16_t Emp_Num, const platform::Variant& PQ);
    // Inserts a redo PQ test; true only when the database reports the new test READY. The
    // comment names the logged-in technician, whatever employee_name holds.
    bool Redo_Sample(const QString& Lab_Number, const QString& employee_name);
    // Not offered for PQ: does nothing.
    bool Remove_Sample(const QString& Lab_Number, const QString& Action);
    // Not offered for PQ: no rows (a result set that is not open).
    platform::ResultSet Get_JXR_History(const QString& Lab_Number);

    // The call texts (values quoted with doubled single quotes; ordinary values unchanged).
    static QString save_statement(const QString& lab_number, int16_t emp_num, const QString& pq);
    static QString redo_statement(const QString& lab_number, const QString& full_name);
};

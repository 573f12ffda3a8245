#pragma once
// The particle-count result record, held by rack positions of a particle-count station. It
// imports a set of counts through Lab.dbo.import_PC002, asks for a re-run through
// Lab.dbo.labtrack_inserttest and records test actions through lab.dbo.labtrack_testaction.
// Every command names the laboratory "VELTRA", whatever Lab_Code holds.

#include <QString>
#include <cstdint>

#include "platform/db.h"
#include "platform/variant.h"
#include "racks/test_record.h"

class PrtCount : public TestRecord {
  public:
    QString class_name() const override { return QStringLiteral("PrtCount"); }

    bool saveOk = false;  // the last Save_Results was accepted

    // No particle-count history is offered: a result set that is not open, no query run.
    platform::ResultSet Get_PC_History(const QString& Lab_Number);
    // Inserts a redo particle-count test; true only when the database reports the new test
    // READY. The comment names the logged-in technician, whatever employee_name holds.
    bool Redo_Sample(const QString& Lab_Number, const QString& employee_name);
    // Imports one set of counts (texts or numbers; a null value is sent as a blank, meaning not
    // counted). saveOk is true only when the database answers DONE; a reply row also replaces
    // Status, Lab_Id, Lab_Code and Run_no. A call that cannot be run or whose reply cannot be read
    // is a failed save that leaves the other fields unchanged. Comments is not sent.
    void Save_Results(const QString& Lab_Number, int16_t Emp_Num,
                      const platform::Variant& sample_Volume, const platform::Variant& PC2,
                      const platform::Variant& PC5, const platform::Variant& PC15,
                      const platform::Variant& PC25, const platform::Variant& PC50,
                      const platform::Variant& PC100, const platform::Variant& PC200,
                      const QString& Comments);
    // Records a test action (CANCEL, HOLD, ...) for the logged-in technician; true only when
    // the database reports the test DONE afterwards.
    bool Remove_Sample(const QString& Lab_Number, const QString& Action);

    // The call texts (values quoted with doubled single quotes; ordinary values unchanged).
    // The counts and the volume are the values' texts, trimmed.
    struct Counts {
        QString sample_volume, pc2, pc5, pc15, pc25, pc50, pc100, pc200;
    };
    static QString import_statement(const QString& lab_number, int16_t emp_num, const Counts& c);
    static QString redo_statement(const QString& lab_number, const QString& full_name);
    static QString action_statement(const QString& lab_number, int16_t emp_num,
                                    const QString& action);
};

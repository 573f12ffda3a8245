#pragma once
// The sample-weight record, held by rack positions of a weighing station. It checks an entered
// weight and writes it into the weight column of the test group's table and of the laboratory
// tracking table. The rating operations of the screening record are answered here as empty
// ones, so callers can treat both kinds of record alike.

#include <QString>
#include <cstdint>

#include "platform/variant.h"
#include "racks/test_record.h"

class Weights : public TestRecord {
  public:
    Weights();  // SetValues, then the baseline equals the (empty) weight
    QString class_name() const override { return QStringLiteral("Weights"); }

    QString Test_Action;  // stored and returned only
    // The accepted weight (digits, no unit), or "". Save_Weight rewrites it into the form it
    // takes in the update commands: " null " or " '<first five characters>' ".
    QString Weight;
    QString dflt_Weight;  // baseline of Weight: "" for a new record, the command form after a save
    QString Test_Group;   // stored and returned only; a save uses g().Curr_TestGroup

    // Checks an entered weight ("12.5", "12.5 g", a number) and stores it. The empty text clears
    // the weight; a null, a text that is no weight or a weight of 0 or less is refused (the last
    // with a message to the technician).
    bool Weight_Assigned(const platform::Variant& vWeight);
    // Writes a changed weight into lab.dbo.testgroup_<group> and lab.dbo.lab_tracking; true when
    // both updates ran. An employee number or lab id that is not a number is refused (false)
    // before anything is run. A connection that cannot be opened raises platform::RuntimeError.
    bool Save_Weight(const platform::Variant& Emp_Num);

    // The rating operations: no content for weights.
    QString Rating_Strings(const QString& sType) const;
    QString Get_Rating_String(const QString& sField) const;
    int16_t Field_Value_Get(const QString& sField) const;
    void Field_Value_Set(const QString& sField, int16_t iValue);
    bool isChanged() const { return Weight != dflt_Weight; }
    void SetValues() { Weight = QString(); }

    // The table suffix of a test group (compared in upper case); "" when the group has no
    // weight table.
    static QString table_suffix(const QString& test_group);
    // The command form of an entered weight.
    static QString command_form(const QString& weight);
    static QString test_group_statement(const QString& suffix, const QString& command_weight,
                                        const QString& emp_num, const QString& lab_id,
                                        int16_t run_no);
    static QString tracking_statement(const QString& command_weight, const QString& lab_id,
                                      const QString& test_group);

  private:
    // The command form the last save left in Weight and the weight it was made from. A save
    // that failed leaves the command form in Weight; a retry then sends the weight it stands
    // for instead of quoting the command form a second time.
    QString last_command_form_;
    QString last_entered_;
    bool has_last_ = false;
};

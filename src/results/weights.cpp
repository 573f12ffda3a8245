/*
 * Checks an entered sample weight and writes it to the database. Weight_Assigned trims the input,
 * drops a trailing g unit and keeps only positive numbers in Weight. Save_Weight turns Weight into
 * its command form, then runs the test-group update before the lab_tracking update. isChanged
 * compares Weight with dflt_Weight, and a successful save copies the command form into
 * dflt_Weight, so the record reads as unchanged until a new weight is assigned.
 */
#include "results/weights.h"

#include "data/db_access.h"
#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"

using platform::RuntimeError;
using platform::trim_blanks;
using platform::Variant;

namespace {

bool reads_as_number(const QString& text) {
    return Variant(text).is_numeric();
}

}  // namespace

Weights::Weights() {
    SetValues();
    dflt_Weight = Weight;
}

bool Weights::Weight_Assigned(const Variant& vWeight) {
    if (vWeight.is_null()) return false;
    if (vWeight.is_empty() ||
        (vWeight.kind() == Variant::Kind::Text && vWeight.to_text().isEmpty())) {
        Weight = QString();
        return true;
    }

    QString text = trim_blanks(vWeight.to_text());
    // A unit is allowed after the number, written as a lower-case g ("12.5 g"); anything from
    // the first g on is dropped.
    if (!reads_as_number(text)) {
        const int g_at = text.indexOf(QChar('g'));
        // Example: "12.5 g" trims to "12.5"; "12.5 kg" leaves "12.5 k" and is refused by the next
        // check.
        if (g_at < 0) return false;
        text = trim_blanks(text.left(g_at));
    }
    if (!reads_as_number(text)) return false;
    // Zero or below is refused with an alert, and Weight keeps its previous value.
    if (Variant(text).to_double() > 0) {
        Weight = text;
        return true;
    }
    Show_Alert(QStringLiteral("A negative weight value is not a valid"));
    return false;
}

QString Weights::table_suffix(const QString& test_group) {
    const QString group = test_group.toUpper();
    // Example: "Tan Man" upper-cases to "TAN MAN", so the first update targets
    // lab.dbo.testgroup_tanman.
    if (group == "KF") return QStringLiteral("kf");
    if (group == "TAN MAN") return QStringLiteral("tanman");
    if (group == "TAN AUTO") return QStringLiteral("tanauto");
    if (group == "TBN") return QStringLiteral("tbn");
    if (group == "SPECGRAVITY") return QStringLiteral("SpecGravity");
    return QString();
}

QString Weights::command_form(const QString& weight) {
    // The weight column holds at most five characters: longer weights are cut, not rounded.
    if (weight.isEmpty()) return QStringLiteral(" null ");
    // Example: "123.456" is cut to "123.4" and passed through sql_text before quoting, giving "
    // '123.4' ".
    return " '" + sql_text(trim_blanks(weight).left(5)) + "' ";
}

QString Weights::test_group_statement(const QString& suffix, const QString& command_weight,
                                      const QString& emp_num, const QString& lab_id,
                                      int16_t run_no) {
    return "update lab.dbo.testgroup_" + suffix + " " + "set    weight = " + command_weight + ", " +
           "       emp_num = " + emp_num + " " + "where  lab_id = " + lab_id + " " +
           "and    run_no = " + QString::number(run_no) + " " + "and    date_completed is null ";
}

QString Weights::tracking_statement(const QString& command_weight, const QString& lab_id,
                                    const QString& test_group) {
    return "update lab.dbo.lab_tracking " + QStringLiteral("set    weight = ") + command_weight +
           " " + "where  lab_id = " + lab_id + " " + "and    test_group = '" +
           sql_text(trim_blanks(test_group)) + "' " + "and    status = 'READY' " +
           "and    isNumeric(weight) = 0 ";
}

bool Weights::Save_Weight(const Variant& Emp_Num) {
    if (!isChanged()) return false;

    const QString suffix = table_suffix(g().Curr_TestGroup);
    // After a failed save Weight holds the command form; it stands for the weight it was made
    // from, which is what a retry must send.
    const QString entered = has_last_ && Weight == last_command_form_ ? last_entered_ : Weight;
    // Weight is rewritten before the checks below, so even a save that stops at an unknown group
    // leaves the command form in it. Example: "12.5" becomes " '12.5' ", and a retry recovers
    // "12.5" from last_entered_.
    Weight = command_form(entered);
    last_command_form_ = Weight;
    last_entered_ = entered;
    has_last_ = true;
    if (suffix.isEmpty()) return false;

    // The employee number and the lab id go into the commands unquoted: only numbers may.
    if (Emp_Num.is_null() || Emp_Num.is_empty()) return false;
    QString emp_text;
    QString lab_id;
    try {
        // A RuntimeError from sql_number ends the save with false before either command is built.
        emp_text = sql_number(Emp_Num);
        lab_id = sql_number(Variant(trim_blanks(Lab_Id)));
    } catch (const RuntimeError&) {
        return false;
    }
    const QString first = test_group_statement(suffix, Weight, emp_text, lab_id, Run_no);
    const QString second = tracking_statement(Weight, lab_id, g().Curr_TestGroup);

    // Debug mode builds the commands without running them; Status and dflt_Weight stay as they
    // were, so the record still reads as changed.
    if (g().Debug_Mode) return true;
    if (!DB_Execute(first, true)) return false;
    // Runs only after the test-group update succeeded.
    if (!DB_Execute(second, true)) return false;

    // An empty weight was sent as null and leaves the sample READY; any other weight marks it
    // DONE.
    Status = entered.isEmpty() ? QStringLiteral("READY") : QStringLiteral("DONE");
    dflt_Weight = Weight;
    return true;
}

QString Weights::Rating_Strings(const QString& sType) const {
    Q_UNUSED(sType);
    return QString();
}

QString Weights::Get_Rating_String(const QString& sField) const {
    Q_UNUSED(sField);
    return QString();
}

int16_t Weights::Field_Value_Get(const QString& sField) const {
    Q_UNUSED(sField);
    return 0;
}

void Weights::Field_Value_Set(const QString& sField, int16_t iValue) {
    Q_UNUSED(sField);
    Q_UNUSED(iValue);
}

#include "results/prt_count.h"

#include <optional>

#include "data/db_access.h"
#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/errors.h"
#include "results/save_reply.h"
#include "shell/employee.h"

using platform::RuntimeError;
using platform::trim_blanks;
using platform::Variant;

namespace {

// A count or volume as sent: the value's text, trimmed; null (not counted) gives a blank.
QString count_text(const Variant& v) {
    return trim_blanks(v.text_or_empty());
}

}  // namespace

QString PrtCount::import_statement(const QString& lab_number, int16_t emp_num, const Counts& c) {
    // The instrument id, file name, method (ISO 4406 cleanliness code) and the volume factor are
    // fixed for counts typed at a station; the counts and the volume travel as quoted texts.
    return "exec Lab.dbo.import_PC002 @labnumber = '" + sql_text(trim_blanks(lab_number)) + "', " +
           "@instrumentid = 'PC002', " + "@filename = 'USER_INTERFACE', " + "@labcode = '" +
           sql_text(kLabCode) + "', " + "@method = 'ISO4406', " + "@sampleVolume = '" +
           sql_text(c.sample_volume) + "', " + "@factorVolume = 1, " + "@pc2m = '" +
           sql_text(c.pc2) + "', " + "@pc5m = '" + sql_text(c.pc5) + "', " + "@pc15m = '" +
           sql_text(c.pc15) + "', " + "@pc25m = '" + sql_text(c.pc25) + "', " + "@pc50m = '" +
           sql_text(c.pc50) + "', " + "@pc100m = '" + sql_text(c.pc100) + "', " + "@pc200m = '" +
           sql_text(c.pc200) + "', " + "@empnum = " + QString::number(emp_num) + ", " +
           "@test = 'N' ";
}

QString PrtCount::redo_statement(const QString& lab_number, const QString& full_name) {
    // The lab number goes in as given (not trimmed), and there is no blank before
    // @return_status: the procedure has always been called this way.
    return "exec Lab.dbo.labtrack_inserttest  @labnumber = '" + sql_text(lab_number) + "', " +
           "@labcode = '" + sql_text(kLabCode) + "', " + "@testgrp = 'PrtCount', " +
           "@class = 'REDO', " + "@comments = 'Test inserted by technician (" +
           sql_text(trim_blanks(full_name)) + ")'," + "@return_status = 'Y'";
}

QString PrtCount::action_statement(const QString& lab_number, int16_t emp_num,
                                   const QString& action) {
    return "exec lab.dbo.labtrack_testaction @labnumber = '" + sql_text(lab_number) + "', " +
           "@empnum = " + QString::number(emp_num) + ", " + "@labcode = '" + sql_text(kLabCode) +
           "', " + "@testgrp = 'PrtCount', " + "@testaction = '" + sql_text(action) + "' ";
}

platform::ResultSet PrtCount::Get_PC_History(const QString& Lab_Number) {
    Q_UNUSED(Lab_Number);
    return {};
}

bool PrtCount::Redo_Sample(const QString& Lab_Number, const QString& employee_name) {
    Q_UNUSED(employee_name);
    const QString sql = redo_statement(Lab_Number, the_Employee().Full_name.text_or_empty());
    if (g().Debug_Mode) return true;
    return reply_status_is(sql, "STATUS", "READY",
                           "The particle count of sample " + trim_blanks(Lab_Number) +
                               " could not be requested again.");
}

void PrtCount::Save_Results(const QString& Lab_Number, int16_t Emp_Num,
                            const Variant& sample_Volume, const Variant& PC2, const Variant& PC5,
                            const Variant& PC15, const Variant& PC25, const Variant& PC50,
                            const Variant& PC100, const Variant& PC200, const QString& Comments) {
    Q_UNUSED(Comments);

    QString sql;
    try {
        const Counts counts{count_text(sample_Volume), count_text(PC2),  count_text(PC5),
                            count_text(PC15),          count_text(PC25), count_text(PC50),
                            count_text(PC100),         count_text(PC200)};
        sql = import_statement(Lab_Number, Emp_Num, counts);
    } catch (const RuntimeError&) {
        saveOk = false;  // a value with no text (an object) is never sent
        return;
    }

    if (g().Debug_Mode) {
        Status = "DONE";
        Lab_Code = kLabCode;
        saveOk = true;
        return;
    }

    const std::optional<SaveReply> reply = run_save(
        sql, "The particle count of sample " + trim_blanks(Lab_Number) + " was not saved.");
    if (!reply) {
        saveOk = false;
        return;
    }

    // Only DONE is an accepted import; any other status (PENDING included) is kept as the
    // database gave it, with the row's identity.
    Status = reply->status;
    Lab_Id = reply->lab_id;
    Lab_Code = reply->lab_code;
    Run_no = reply->run_no;
    saveOk = reply->status == "DONE";
}

bool PrtCount::Remove_Sample(const QString& Lab_Number, const QString& Action) {
    const QString sql = action_statement(Lab_Number, the_Employee().Emp_Num, Action);
    if (g().Debug_Mode) return true;
    return reply_status_is(
        sql, "LAB_STATUS", "DONE",
        "The action on sample " + trim_blanks(Lab_Number) + " was not recorded.");
}

/*
 * Builds the PQ save and redo procedure calls as text and runs them through the shared save
 * helpers, copying the reply's status and row identity into the record. Save_Results builds its
 * call first, so a PQ value whose text cannot be produced fails the save before anything is sent.
 * In debug mode no call is sent and both save and redo report success. Remove_Sample and
 * Get_JXR_History do no work and return false or an empty result.
 */
#include "results/jxr_fdm.h"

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

// Lab number, lab code and PQ are trimmed before quoting, the employee number goes in unquoted as
// a decimal, and the flags @completed 'Y' and @test 'N' are fixed.
QString JXR_FDM::save_statement(const QString& lab_number, int16_t emp_num, const QString& pq) {
    return "exec Lab.dbo.tgrp_PQ_upd @labnumber = '" + sql_text(trim_blanks(lab_number)) + "', " +
           "@labcode = '" + sql_text(trim_blanks(kLabCode)) + "', " + "@pq = '" +
           sql_text(trim_blanks(pq)) + "', " + "@empnum = " + QString::number(emp_num) + ", " +
           "@completed = 'Y', " + "@test = 'N' ";
}

QString JXR_FDM::redo_statement(const QString& lab_number, const QString& full_name) {
    // The lab number goes in as given (not trimmed), and there is no blank before
    // @return_status: the procedure has always been called this way.
    return "exec Lab.dbo.labtrack_inserttest  @labnumber = '" + sql_text(lab_number) + "', " +
           "@labcode = '" + sql_text(kLabCode) + "', " + "@testgrp = 'PQ', " + "@class = 'REDO', " +
           "@comments = 'Test inserted by technician (" + sql_text(trim_blanks(full_name)) + ")'," +
           "@return_status = 'Y'";
}

void JXR_FDM::Save_Results(const QString& Lab_Number, int16_t Emp_Num, const Variant& PQ) {
    QString sql;
    try {
        sql = save_statement(Lab_Number, Emp_Num, PQ.to_text());
    } catch (const RuntimeError&) {
        saveOk = false;  // a result without a value is never sent
        return;
    }

    // Debug mode sends nothing: the save counts as DONE under kLabCode, while Lab_Id and Run_no
    // keep their earlier values.
    if (g().Debug_Mode) {
        Status = "DONE";
        Lab_Code = kLabCode;
        saveOk = true;
        return;
    }

    const std::optional<SaveReply> reply =
        run_save(sql, "The result of sample " + trim_blanks(Lab_Number) + " was not saved.");
    if (!reply) {
        saveOk = false;
        return;
    }

    // PENDING counts as accepted and is stored as DONE; any other status, e.g. a reply of "HOLD",
    // is stored as given with saveOk false. Lab_Id, Lab_Code and Run_no are copied in every case.
    const bool accepted = reply->status == "DONE" || reply->status == "PENDING";
    Status = accepted ? QStringLiteral("DONE") : reply->status;
    Lab_Id = reply->lab_id;
    Lab_Code = reply->lab_code;
    Run_no = reply->run_no;
    saveOk = accepted;
}

bool JXR_FDM::Redo_Sample(const QString& Lab_Number, const QString& employee_name) {
    Q_UNUSED(employee_name);
    // The call builds its comment from the logged-in employee's full name, not from employee_name.
    const QString sql = redo_statement(Lab_Number, the_Employee().Full_name.text_or_empty());
    if (g().Debug_Mode) return true;

    // Success needs the reply's STATUS column, trimmed, to read exactly READY.
    return reply_status_is(
        sql, "STATUS", "READY",
        "The rerun of sample " + trim_blanks(Lab_Number) + " could not be requested.");
}

bool JXR_FDM::Remove_Sample(const QString& Lab_Number, const QString& Action) {
    Q_UNUSED(Lab_Number);
    Q_UNUSED(Action);
    return false;
}

platform::ResultSet JXR_FDM::Get_JXR_History(const QString& Lab_Number) {
    Q_UNUSED(Lab_Number);
    return {};
}

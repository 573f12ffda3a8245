/*
 * Runs each database call the station makes against one connection and reports whether it answers
 * with the columns and value types the station reads. run opens the connection, starts a
 * transaction, then walks station_calls in order, building each statement by its index in the
 * statement lambda. Later statements take the employee, rack and work order that earlier answers
 * stored in Found, so the order of station_calls and the case numbers of that lambda must stay in
 * step. Write calls are sent only inside the transaction, which is rolled back at the end. format
 * turns the Report into a text table with failure details and a verdict.
 */
#include "check/db_check.h"

#include <QElapsedTimer>
#include <functional>

#include "data/document_sql.h"
#include "platform/db.h"
#include "platform/db_transaction.h"
#include "platform/errors.h"
#include "racks/rack_sql.h"
#include "racks/test_record.h"
#include "results/jxr_fdm.h"
#include "shell/employee_sql.h"

using platform::ResultSet;
using platform::RuntimeError;
using platform::Variant;

namespace db_check {

namespace {

// The station's own values: station name, test group, laboratory.
const char* const kStation = "JXR";
const char* const kTestGroup = "PQ";
// No employee has this password: the password check answers "rejected", which is enough to see
// that it runs and what columns it gives. The laboratory's server may count it as a failed login.
const char* const kNoOnesPassword = "~database check~";

// The values later calls take from earlier answers.
struct Found {
    // Stays 0 when the employee list gives no row or its EMP_NUM cannot be read.
    int16_t employee = 0;  // the first current employee: the writes are made as this one
    QString rack_desc;
    // Stays "0" when no outstanding rack is found, so the acquisition calls still get a rack id.
    QString rack_id = QStringLiteral("0");
    // Stays eight zeros when the rack-test call gives no row; the sample, save and redo calls then
    // use it.
    QString work_order = QStringLiteral("00000000");  // the lab number results are saved under
};

// Gives an empty string when the value fits the column's use, else a short reason. The conversions
// run only to see whether they throw, and their results are dropped. A null passes only for a
// nullable column, so a null EMP_NUM from view_employees gives "null".
QString usable(const Variant& v, const Column& c) {
    if (v.is_null()) return c.nullable ? QString() : QStringLiteral("null");
    try {
        switch (c.use) {
            case Use::Text:
                if (v.is_object()) return QStringLiteral("not a value");
                v.to_text();
                break;
            case Use::Int16:
                v.to_int16();
                break;
            case Use::Int32:
                v.to_int32();
                break;
            case Use::Number:
                // Number checks only the value's kind and converts nothing.
                if (!v.is_numeric()) return QStringLiteral("not a number");
                break;
            case Use::DateTime:
                v.to_date_time();
                break;
            case Use::Any:
                break;
        }
    } catch (const RuntimeError& e) {
        // A failed conversion's own description becomes the reason.
        return e.description();
    }
    return QString();
}

// Names the data source for the report heading without its password; a LABDB key wins over DSN.
// "DSN=lab;UID=qa;PWD=x" gives "ODBC data source lab, user qa (password not shown)".
QString source_of(const QString& connection_string) {
    const QMap<QString, QString> parts = platform::parse_connection_string(connection_string);
    if (parts.contains("LABDB")) return "embedded database " + parts.value("LABDB");
    QString s = "ODBC data source " + parts.value("DSN");
    if (parts.contains("UID")) s += ", user " + parts.value("UID");
    return s + " (password not shown)";
}

QString entry_text(const platform::DbErrorEntry& e, const QString& connection_string) {
    // Builds e.g. "Error[208] 42S02: text"; simplified folds the driver's line breaks so each
    // error stays one line in the table.
    QString t = "Error[" + QString::number(e.number) + "]";
    if (!e.sqlstate.isEmpty()) t += " " + e.sqlstate;
    t += ": " + e.description.simplified();
    return platform::mask_connection_secrets(t, connection_string);
}

}  // namespace

bool Report::passed() const {
    // A report whose connection failed has no calls and fails here, as does one whose writes were
    // not rolled back.
    if (!connected || !rolled_back || calls.isEmpty()) return false;
    for (const CallResult& c : calls) {
        if (!c.passed()) return false;
    }
    return true;
}

// Each entry is the call's name, whether it writes, and the columns the station reads as name, use
// and nullable. The position of each entry is the case number of run's statement lambda.
QList<Call> station_calls() {
    using U = Use;
    // GET and PUT of rack_acquisition_upd answer with the same columns.
    const QList<Column> acquisition = {{"ERROR", U::Number, false},
                                       {"CURR_USER", U::Any, true},
                                       {"CURR_STATION", U::Text, true},
                                       {"MESSAGE", U::Text, true}};
    return {
        {"lab.dbo.validate_password",
         false,
         {{"EMP_NUM", U::Int16, true},
          {"ISADMIN", U::Any, true},
          {"FIRSTNAME", U::Text, true},
          {"LASTNAME", U::Text, true},
          {"Tuv_Func", U::Text, true}}},
        {"korvo.dbo.view_employees", false, {{"EMP_NUM", U::Int16, false}}},
        {"sop.dbo.documents", false, {{"DOC_ID", U::Text, true}, {"DOC_TYPE", U::Text, true}}},
        {"labrack.dbo.get_rack_priority", false, {{"PRIORITY", U::Text, true}}},
        {"labrack.dbo.outstanding_racks",
         false,
         {{"RACK_DESC", U::Text, false}, {"RACK_ID", U::Int32, false}}},
        {"labrack.dbo.outstanding_rackTests",
         false,
         {{"RACK_ID", U::Text, false},
          {"CURRENT_RACK_STATUS", U::Text, true},
          {"CURR_USER", U::Any, true},
          {"CURR_STATION", U::Text, true},
          {"POSITION", U::Int16, false},
          {"RECEIVED_DATETIME", U::DateTime, true},
          {"DESIRED_WEIGHT", U::Text, true},
          {"STATUS", U::Text, false},
          {"PRIORITY", U::Text, false},
          {"RUN_NO", U::Int16, false},
          {"WORK_ORDER_NO", U::Text, false},
          {"LAB_ID", U::Text, false},
          {"LAB_CODE", U::Text, false},
          {"COMPONENT_CODE", U::Text, false},
          {"DOPICTURE", U::Int16, false}}},
        {"labrack.dbo.Get_RackSample", false, {{"RACK_DESC", U::Text, true}}},
        {"labrack.dbo.rack_acquisition_upd GET", true, acquisition},
        {"labrack.dbo.rack_acquisition_upd PUT", true, acquisition},
        {"Lab.dbo.tgrp_PQ_upd",
         true,
         {{"STATUS", U::Text, false},
          {"LAB_ID", U::Text, true},
          {"LAB_CODE", U::Text, true},
          {"RUN_NO", U::Int16, true}}},
        {"Lab.dbo.labtrack_inserttest", true, {{"STATUS", U::Text, true}}},
    };
}

Report run(const QString& connection_string, int connection_timeout_s, int command_timeout_s) {
    Report report;
    report.source = source_of(connection_string);
    std::shared_ptr<platform::DbConnection> connection;
    QElapsedTimer clock;
    clock.start();
    try {
        // The connect time covers both making and opening the connection.
        connection = platform::make_connection(connection_string);
        connection->open(connection_string, connection_timeout_s, command_timeout_s);
        report.connected = true;
    } catch (const RuntimeError& e) {
        report.connect_error =
            platform::mask_connection_secrets(e.description(), connection_string);
    }
    report.connect_ms = clock.elapsed();
    // Without a connection no call is tried and the report has no calls.
    if (!report.connected) return report;

    // Writes run only inside the transaction: without one nothing that writes is sent.
    QString no_transaction;
    // A failed begin does not stop the reading calls; only the write calls are then skipped.
    try {
        platform::begin_transaction(*connection);
    } catch (const RuntimeError& e) {
        no_transaction = platform::mask_connection_secrets(e.description(), connection_string);
    }

    Found found;
    // Captures found by reference, so cases 5 to 10 see the values that earlier iterations stored.
    // The default branch serves index 10, the last call.
    const std::function<QString(int)> statement = [&found](int i) -> QString {
        switch (i) {
            case 0:
                return login_statement(kNoOnesPassword, kLabCode);
            case 1:
                return employee_list_statement(kLabCode, "", false);
            case 2:
                return document_statement(kTestGroup);
            case 3:
                return rack_sql::get_rack_priority(kLabCode, kTestGroup, kStation);
            case 4:
                return rack_sql::outstanding_racks(kLabCode, kTestGroup, "", kStation);
            case 5:
                return rack_sql::outstanding_rack_tests(found.rack_desc, kTestGroup, kStation);
            case 6:
                return rack_sql::get_rack_sample(found.work_order, kLabCode, QString(kTestGroup));
            case 7:
                return rack_sql::rack_acquisition(found.rack_id, found.employee, kStation, "GET");
            case 8:
                return rack_sql::rack_acquisition(found.rack_id, found.employee, kStation, "PUT");
            case 9:
                return JXR_FDM::save_statement(found.work_order, found.employee, "100");
            default:
                return JXR_FDM::redo_statement(found.work_order, "database check");
        }
    };

    const QList<Call> calls = station_calls();
    for (int i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        CallResult r;
        r.name = call.name;
        r.writes = call.writes;
        r.columns_expected = static_cast<int>(call.columns.size());
        // A write call without a transaction is listed with the reason and never sent.
        if (call.writes && !no_transaction.isEmpty()) {
            r.errors << "not run: " + no_transaction;
            report.calls << r;
            continue;
        }
        clock.restart();
        ResultSet rs;
        try {
            rs = connection->execute(statement(i));
        } catch (const RuntimeError& e) {
            // When the connection has recorded errors, those entries are reported below instead of
            // the exception text, so the same failure is not listed twice.
            if (connection->errors().empty()) {
                r.errors << platform::mask_connection_secrets(e.description(), connection_string);
            }
        }
        r.ms = clock.elapsed();
        for (const platform::DbErrorEntry& e : connection->errors()) {
            // Entries numbered 0 are left out of the errors.
            if (e.number != 0) r.errors << entry_text(e, connection_string);
        }
        // An open row set counts as an answer even when it has no rows.
        r.answered = rs.is_open();
        if (r.answered) {
            for (const Column& c : call.columns) {
                if (!rs.has_column(c.name)) r.missing << c.name;
            }
            try {
                // Types are checked on the first row only; with no row, only the column names are
                // checked.
                r.had_row = !rs.eof();
                if (r.had_row) {
                    for (const Column& c : call.columns) {
                        if (r.missing.contains(c.name)) continue;
                        const QString why = usable(rs.field(c.name), c);
                        if (!why.isEmpty()) r.unusable << c.name + ": " + why;
                    }
                    // Values the following calls use, as the station would take them.
                    if (i == 1) {
                        found.employee = rs.field("EMP_NUM").to_int16();
                    } else if (i == 4) {
                        // Rack description and id are trimmed; the work order below is taken as it
                        // stands.
                        found.rack_desc = rs.field("RACK_DESC").text_or_empty().trimmed();
                        found.rack_id = rs.field("RACK_ID").text_or_empty().trimmed();
                    } else if (i == 5) {
                        found.work_order = rs.field("WORK_ORDER_NO").text_or_empty();
                    }
                }
            } catch (const RuntimeError& e) {
                r.errors << "reading the answer failed: " + e.description();
            }
            // The row set is closed before the next call is sent on the same connection.
            rs.close();
        } else if (r.errors.isEmpty()) {
            r.errors << "no row set came back";
        }
        report.calls << r;
    }

    // Rollback runs only when the transaction began; otherwise the missing transaction is the
    // rollback error.
    if (no_transaction.isEmpty()) {
        try {
            platform::rollback(*connection);
            report.rolled_back = true;
        } catch (const RuntimeError& e) {
            report.rollback_error =
                platform::mask_connection_secrets(e.description(), connection_string);
        }
    } else {
        report.rollback_error = "no transaction: " + no_transaction;
    }
    // The connection is closed whether or not the rollback succeeded.
    connection->close();
    return report;
}

QString format(const Report& report) {
    // Columns are 52, 10 and 34 characters wide; longer text is not cut, so it pushes later
    // columns right.
    auto pad = [](const QString& s, int w) { return s.leftJustified(w, ' '); };
    QString out = "Database check of " + report.source + "\n\n";
    out += pad("call", 52) + pad("answered", 10) + pad("columns", 34) + "time\n";
    out += pad("connect", 52) + pad(report.connected ? "yes" : "NO", 10) + pad("", 34) +
           QString::number(report.connect_ms) + " ms\n";
    int passed = 0;
    for (const CallResult& c : report.calls) {
        if (c.passed()) ++passed;
        QString columns;
        if (c.answered) {
            // Columns present are the expected count minus the missing ones, e.g. 15 expected, 2
            // missing gives "13 of 15".
            const int present = c.columns_expected - static_cast<int>(c.missing.size());
            columns = QString("%1 of %2").arg(present).arg(c.columns_expected);
            if (!c.had_row) {
                columns += ", no row to see types";
            } else if (c.unusable.isEmpty()) {
                columns += ", types usable";
            } else {
                columns += QString(", %1 unusable").arg(c.unusable.size());
            }
        } else {
            columns = "-";
        }
        // Every writing call is labelled "(rolled back)" in the table, including one skipped for
        // lack of a transaction.
        QString name = c.name + (c.writes ? " (rolled back)" : "");
        out += pad(name, 52) + pad(c.answered ? "yes" : "NO", 10) + pad(columns, 34) +
               QString::number(c.ms) + " ms" + (c.passed() ? "" : "  FAILED") + "\n";
    }
    out += "\n";
    if (!report.connected) {
        out += "The data source cannot be reached: " + report.connect_error + "\n";
    }
    for (const CallResult& c : report.calls) {
        // Only failed calls get a detail block: missing columns, unusable values, then errors.
        if (c.passed()) continue;
        out += c.name + ":\n";
        for (const QString& m : c.missing) out += "  missing column " + m + "\n";
        for (const QString& u : c.unusable) out += "  unusable value " + u + "\n";
        for (const QString& e : c.errors) out += "  " + e + "\n";
    }
    // The rollback line is shown only after a connection, since otherwise nothing was sent.
    if (report.connected) {
        out += report.rolled_back
                   ? QString("Every write was rolled back.\n")
                   : "The writes could not be rolled back: " + report.rollback_error + "\n";
    }
    // The verdict follows Report::passed, which also needs the connection and the rollback, not
    // only the per-call count.
    out += QString("%1 of %2 calls passed: %3\n")
               .arg(passed)
               .arg(report.calls.size())
               .arg(report.passed() ? "the data source serves the station"
                                    : "the data source does NOT serve the station");
    return out;
}

}  // namespace db_check

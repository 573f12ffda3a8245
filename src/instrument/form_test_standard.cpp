// The standard check: before any sample, after every reboot of the instrument and after every
// calibration the 750 PQ standard is read, and its scaled reading must lie within the station's
// STD_LO and STD_HI settings. Every judged standard is logged in standard.csv.

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/form_qc_chart.h"
#include "instrument/form_stable_result.h"
#include "instrument/form_test.h"
#include "instrument/scaling.h"
#include "instrument/station_logs.h"
#include "instrument/westgard.h"
#include "platform/app_log.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "shell/employee.h"
#include "shell/screen_routines.h"

using platform::RuntimeError;
using platform::Variant;

namespace {
const char* const kCrLf = "\r\n";
}

void Form_Test::Run_Standard() {
    if (!connected) return;
    g().Station_Status = "IDLE";
    g().Last_Activity = platform::now();
    // Unlike the start button, the standard neither connects nor reads the record first.
    if (!calData.isEmpty() && online) begin_reading();
}

void Form_Test::Check_Standard(const QString& reading) {
    int16_t value = 0;
    int16_t lo = 0;
    int16_t hi = 0;
    try {
        lbl_JXRResult->setText("STD* " + instrument::rounded_text(Variant(reading).to_double()));
        value = Variant(reading).to_int16();
    } catch (const RuntimeError&) {
        // Not a number: the standard cannot be judged. The station is made usable at once and
        // the standard stays due (the next reading is again taken as the standard).
        recover_after_failure(
            "The standard reading could not be turned into a result, so the "
            "standard was not judged.",
            "Run the standard again." + QString(kCrLf) + kCrLf + Bffr);
        return;
    }
    if (!read_setting("STD_LO", &lo) || !read_setting("STD_HI", &hi)) {
        recover_after_failure(
            "The standard was not judged.",
            "Correct the limits in " + settings_file() + " and run the standard again.");
        return;
    }

    stdPassed = instrument::standard_passes(value, lo, hi);
    close_stable_result();
    g().Station_Status = "ACTIVE";
    isResponseComplete = false;

    const QString row = instrument::standard_row(
        platform::now(), platform::trim_blanks(the_Employee().Full_name.text_or_empty()), reading,
        lo, hi, stdPassed, Bffr);
    try {
        Log_Standard(instrument::kStandardHeader, row);
        Show_Qc_Warning();
    } catch (const RuntimeError& e) {
        Show_Alert("The standard could not be written to " + g().Station_Dir +
                   instrument::kStandardLog + ":" + kCrLf + kCrLf + e.description());
    }

    if (stdPassed) {
        Show_Alert("Standard Passed");
        stdRunMode = false;
        enable_and_focus();
        set_working_windows_enabled(true);
        Show_Start_Button(connected);
        return;
    }
    const int16_t answer =
        Ask_YesNo(this,
                  QString("STANDARD FAILED.") + kCrLf + kCrLf + "Result must be between " +
                      QString::number(lo) + " and " + QString::number(hi) +
                      ".  Please run the sample again." + kCrLf + kCrLf + "click No to abort",
                  10);
    // The windows come back first: when the new reading cannot start they must not stay
    // disabled; when it starts, it disables them again.
    enable_and_focus();
    set_working_windows_enabled(true);
    if (answer == kAnswerYes) {
        stdRunMode = true;
        Run_Standard();
    }
}

void Form_Test::Log_Standard(const QString& header, const QString& row) {
    if (row.isEmpty()) return;
    instrument::append_log_line(g().Station_Dir + instrument::kStandardLog, header, row);
}

void Form_Test::Show_Qc_Warning() {
    lbl_QcWarning->hide();
    instrument::qc::StandardQc qc;
    try {
        qc = instrument::qc::standard_qc(
            instrument::qc::load_standard_history(g().Station_Dir + instrument::kStandardLog));
    } catch (const RuntimeError& e) {
        // The warning is an aid; the standard's own outcome stands without it.
        platform::app_log::write("QC", "Standard history not read: " + e.description());
        return;
    }
    if (qc.flags.empty() || qc.flags.back().empty()) return;
    const QString rules = instrument::qc::rule_names(qc.flags.back());
    lbl_QcWarning->setText("QC WARNING: Westgard " + rules);
    lbl_QcWarning->show();
    lbl_QcWarning->raise();
    refresh_hint();
    platform::app_log::write("QC", "Standard " +
                                       QString::number(qc.readings.back().reading) +
                                       " breaks Westgard " + rules);
}

void Form_Test::cmd_QcChart_Click() {
    instrument::qc::StandardQc qc;
    try {
        qc = instrument::qc::standard_qc(
            instrument::qc::load_standard_history(g().Station_Dir + instrument::kStandardLog));
    } catch (const RuntimeError& e) {
        Show_Alert(e.description());
        return;
    }
    Form_QcChart chart(this);
    chart.set_history(qc);
    chart.Show_Modal(this);
}

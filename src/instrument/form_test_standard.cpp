// The standard check: before any sample, after every reboot of the instrument and after every
// calibration the 750 PQ standard is read, and its scaled reading must lie within the station's
// STD_LO and STD_HI settings. Every judged standard is logged in standard.csv.

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/form_stable_result.h"
#include "instrument/form_test.h"
#include "instrument/scaling.h"
#include "instrument/station_logs.h"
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

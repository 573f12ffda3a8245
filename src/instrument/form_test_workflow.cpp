// One sample at the instrument station: accepting a rack position, starting the reading, waiting
// for the reply, scaling and logging it, saving it through the position's PQ record, the rerun
// question and, in advanced sampling mode, offering the next ready sample.

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/form_calib.h"
#include "instrument/form_stable_result.h"
#include "instrument/form_test.h"
#include "instrument/protocol.h"
#include "instrument/scaling.h"
#include "instrument/station_labels.h"
#include "instrument/station_logs.h"
#include "platform/app_log.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/seams.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "results/jxr_fdm.h"
#include "shell/employee.h"
#include "shell/form_alert_yesno.h"
#include "shell/screen_routines.h"

using platform::RuntimeError;
using platform::Variant;

namespace {

// No reply within this many whole seconds of the start ends the reading without a result.
constexpr qint64 kReplySeconds = 15;
// The calibration label keeps the trace of this many latest readings after the record: what its
// box shows and a little more, so a long day costs the same per reading at its end.
constexpr int kTraceReadings = 20;
const char* const kCrLf = "\r\n";

QString technician_name() {
    return platform::trim_blanks(the_Employee().Full_name.text_or_empty());
}

}  // namespace

// ---- Selecting a sample ----------------------------------------------------------------------

bool Form_Test::Process_Sample(int16_t Index, const QString& sSampleId, const QString&) {
    if (!g().Debug_Mode && (connecting || !connected)) {
        if (!connected) {
            Show_Alert(
                "Communication with the JXR has not been established or has been "
                "severed.");
        }
        return false;
    }
    g().Station_Status = "IDLE";
    bool taken = true;
    if (the_Rack().Pos(Index + 1).Status != "DONE" && sSampleId != currentSampleId) {
        Show_Start_Button(connected);
        currentSampleId = sSampleId;
    } else {
        currentSampleId.clear();
        taken = false;
    }
    Show_Start_Button(connected);
    g().Last_Activity = platform::now();
    g().Station_Status = "ACTIVE";

    if (g().Debug_Mode) return taken && stdPassed;

    if (!stdPassed) {
        // Declined or not, the sample is not selected: a later tap on it starts afresh
        // instead of counting as a tap on the sample being measured.
        if (ask_run_standard()) {
            stdRunMode = true;
            g().Current_Sample.clear();
            taken = false;
            Run_Standard();
        }
        currentSampleId.clear();
    } else if (!advancedMode) {
        const int16_t answer = Ask_YesNo(
            this,
            "Click the YES option to run sample " + sSampleId + kCrLf + kCrLf + "CAUTION:" + kCrLf +
                kCrLf + "Place sample into position for measuring before clicking YES",
            11);
        if (answer == kAnswerYes) {
            img_Start_Click(0);
        } else {
            taken = false;
            currentSampleId.clear();
        }
    }
    return taken && stdPassed;
}

// ---- Starting and waiting ----------------------------------------------------------------------

bool Form_Test::ask_run_standard() {
    const int16_t answer =
        Ask_YesNo(this,
                  QString("The JXR Standard has not been run.") + kCrLf + kCrLf +
                      "The standard must be processed before testing any other samples.  Place the "
                      "standard in the JXR." +
                      kCrLf + kCrLf + "click No to abort",
                  10);
    return answer == kAnswerYes;
}

void Form_Test::img_Start_Click(int16_t Index) {
    g().Rerun_Requested = false;
    if (img_Start[0]->isHidden()) return;
    if (reading_open_) return;  // one reading at a time
    g().Station_Status = "IDLE";
    g().Last_Activity = platform::now();
    Connect_Instrument(false);
    Read_Calibration_Data();
    if (calData.isEmpty() || !online || Index != 0) return;
    // The start button is a way to a sample's result like a tap on its tile: while the standard
    // has not passed since the instrument was connected, the reading is the standard. The
    // selected sample stays selected for the reading after it.
    if (!stdRunMode && !stdPassed && !g().Debug_Mode) {
        if (!ask_run_standard()) {
            g().Station_Status = "ACTIVE";
            return;
        }
        stdRunMode = true;
    }
    begin_reading();
}

void Form_Test::begin_reading() {
    if (resync_needed_ && !resynchronise()) return;
    Bffr.clear();
    lbl_bffr->clear();
    Show_Start_Button(connected);
    set_working_windows_enabled(false);
    isResponseComplete = false;
    dStartSave = platform::now();
    timeout_reported_ = false;
    deferred_reply_.clear();
    lbl_QcWarning->hide();
    lbl_JXRResult->setText("READING");
    reading_open_ = true;
    SendCommand("MS");
    show_stable_result();
}

void Form_Test::show_stable_result() {
    close_stable_result();
    auto* dialog = new Form_StableResult([this] { Get_Results(false); }, this);
    stable_ = dialog;
    dialog->set_time_limit(dStartSave, kReplySeconds);
    dialog->Form_Load();
    dialog->show();
}

void Form_Test::close_stable_result() {
    if (stable_) stable_->close_dialog();
    stable_ = nullptr;
}

void Form_Test::Get_Results(bool showMessage) {
    // While a reply is being handled its questions may be open; the timers keep ticking under
    // them and must not take the same reply a second time.
    if (handling_reply_) return;
    handling_reply_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{handling_reply_};

    if (isResponseComplete) {
        // A measurement reply counts as complete at its 16th character; its last characters
        // are normally in by the next poll. One poll of grace keeps a cut value out of the
        // arithmetic; a reply that never gets a terminator is still taken on the poll after.
        if (currentCommand == QStringLiteral("MS") && !instrument::ends_in_terminator(Bffr) &&
            Bffr != deferred_reply_) {
            deferred_reply_ = Bffr;
            return;
        }
        deferred_reply_.clear();
        const QString reply = Strip_CurrentCommand(Bffr);
        if (isCalibrating) {
            if (calib_) calib_->Get_Calibration_Result(reply);
            isResponseComplete = false;
            return;
        }
        if (const QString why = reply_attribution_problem(); !why.isEmpty()) {
            refuse_reading(QString(), why);
            return;
        }
        try {
            const QString result = Scale_Result(reply);
            if (stdRunMode) {
                reading_open_ = false;
                Check_Standard(result);
            } else if (const QString why = save_refusal(); !why.isEmpty()) {
                refuse_reading(result, why);
            } else {
                reading_open_ = false;
                try {
                    Log_Result(resultHeader, resultRow);
                } catch (const RuntimeError& e) {
                    // The reading is still saved; only the log line is missing.
                    close_stable_result();
                    Show_Alert("The reading of sample " + currentSampleId +
                               " could not be written to the results log:" + kCrLf + kCrLf +
                               e.description() + kCrLf + kCrLf +
                               "It is still saved to the laboratory database.");
                }
                record_reading(result);
                Post_Result(result);
            }
        } catch (const RuntimeError& e) {
            recover_after_failure("The reading could not be completed.", e.description());
        }
        isResponseComplete = false;
        return;
    }

    if (instrument::whole_seconds_between(dStartSave, platform::now()) > kReplySeconds) {
        if (reading_open_) {
            // The reply may still come; it must never become the next reading's result.
            reading_open_ = false;
            resync_needed_ = true;
            platform::app_log::write("SERIAL",
                                     "No reply to MS within " + QString::number(kReplySeconds) +
                                         " s; the reading ended without a result (received: " +
                                         instrument::readable_control_chars(Bffr) + ")");
        }
        close_stable_result();
        enable_and_focus();
        if (forms().rack_loaded()) {
            if (QWidget* rack = forms().Rack().window()) rack->setEnabled(true);
        }
        const QString received = Bffr;
        Bffr.clear();
        // The technician learns once per reading that no result came.
        if (showMessage || !timeout_reported_) {
            timeout_reported_ = true;
            Show_Alert(QString("Result transmission was not detected") + kCrLf + kCrLf + received);
        }
    }
}

QString Form_Test::reply_attribution_problem() const {
    if (!reading_open_) {
        return "the instrument's reply came for no reading under way";
    }
    if (instrument::measurement_frames(Bffr) > 1) {
        return "the instrument sent more than one reply for one reading";
    }
    return {};
}

QString Form_Test::save_refusal() const {
    if (const QString why = reply_attribution_problem(); !why.isEmpty()) return why;
    if (g().Debug_Mode) return {};
    if (!stdPassed) return "the standard has not passed since the JXR was connected";
    const Globals& gl = g();
    if (gl.Current_Position != -1) {
        if (currentSampleId.isEmpty() || gl.Current_LabId.isEmpty()) {
            return "the selected rack position has no sample number";
        }
        const Form_Rack* rack_form = rack_screen();
        if (the_Rack().Rack_id.isEmpty() || (rack_form && rack_form->rack_held_elsewhere())) {
            return "the rack is not held by this station";
        }
    }
    return {};
}

void Form_Test::refuse_reading(const QString& result, const QString& why) {
    const QString received = Bffr;
    reading_open_ = false;
    resync_needed_ = true;
    close_stable_result();
    isResponseComplete = false;
    Bffr.clear();
    lbl_bffr->clear();
    lbl_JXRResult->clear();
    set_working_windows_enabled(true);
    enable_and_focus();
    Show_Start_Button(connected);
    g().Station_Status = "ACTIVE";
    const QString what = stdRunMode ? QString("The standard reading") : "The reading";
    const QString of =
        stdRunMode || currentSampleId.isEmpty() ? QString() : " of sample " + currentSampleId;
    const QString value = result.isEmpty() ? QString() : " " + result;
    platform::app_log::write("RESULT", what + value + of + " was discarded: " + why +
                                           " (instrument output " +
                                           instrument::readable_control_chars(received) + ")");
    Show_Alert(what + value + of + " was not used: " + why + "." + kCrLf + kCrLf +
               "Nothing was saved. Run it again.");
}

void Form_Test::discard_unattributed_reply() {
    platform::app_log::write("SERIAL",
                             "A measurement reply that no reading waited for was "
                             "discarded: " +
                                 instrument::readable_control_chars(Bffr));
    Bffr.clear();
    lbl_bffr->clear();
    isResponseComplete = false;
    // More may follow; the next reading first makes sure the line is quiet.
    if (!syncing_) resync_needed_ = true;
}

void Form_Test::end_reading_without_result() {
    reading_open_ = false;
    close_stable_result();
    isResponseComplete = false;
    set_working_windows_enabled(true);
    enable_and_focus();
    g().Station_Status = "ACTIVE";
}

void Form_Test::recover_after_failure(const QString& what, const QString& detail) {
    end_reading_without_result();
    Show_Alert(what + kCrLf + kCrLf + detail);
}

// ---- Scaling and logging -----------------------------------------------------------------------

QString Form_Test::Scale_Result(const QString& reply) {
    const instrument::Scaling s = instrument::scale_reply(calData, reply);
    last_scaling_ = s;
    if (s.ok) {
        trace_readings_.append(s.trace);
        while (trace_readings_.size() > kTraceReadings) trace_readings_.removeFirst();
        lbl_Calib->setText(calData + trace_readings_.join(QString()));
        resultHeader = instrument::kResultsHeader;
        resultRow =
            instrument::results_row(platform::now(), technician_name(), currentSampleId, s, Bffr);
    } else {
        resultRow.clear();
        resultHeader.clear();
    }
    emit readingScaled(s.result);
    return s.result;
}

void Form_Test::Log_Result(const QString& header, const QString& row) {
    if (currentSampleId.isEmpty() || row.isEmpty()) return;
    const QString folder = platform::with_separator(g().Station_Dir + instrument::kResultsFolder);
    // Made again when it went missing since the station started, so no row is lost.
    if (!platform::folder_exists(folder)) platform::create_folder(folder);
    instrument::append_log_line(folder + instrument::results_file_name(platform::now()), header,
                                row);
}

// ---- Posting the result
// --------------------------------------------------------------------------

void Form_Test::Post_Result(QString result) {
    g().Station_Status = "IDLE";
    Timer1->stop();
    close_stable_result();
    lbl_JXRResult->clear();

    const bool numeric = Variant(result).is_numeric();
    QString shown;
    if (numeric) {
        if (platform::round_half_even(Variant(result).to_double()) < minReading) result = "0";
        shown = instrument::rounded_text(Variant(result).to_double());
        lbl_JXRResult->setText(shown);
    }

    Form_Rack* rack_form = rack_screen();
    int16_t k = 0;
    bool declined = false;
    Globals& gl = g();
    if ((numeric && gl.Current_Position != -1) || gl.Debug_Mode) {
        RackPositions& rp = the_Rack().Pos(gl.Current_Position + 1);
        auto* rec = dynamic_cast<JXR_FDM*>(rp.Rec.get());
        if (numeric) {
            if (!rec) {
                throw RuntimeError(91, "Rack position " + QString::number(gl.Current_Position + 1) +
                                           " holds no PQ result record; the result " + shown +
                                           " was not saved.");
            }
            try {
                rec->Save_Results(gl.Current_LabId, the_Employee().Emp_Num, Variant(result));
            } catch (const RuntimeError& e) {
                record_save(false, result, "the save failed: " + e.description());
                throw;
            }
            record_save(rec->saveOk, result,
                        rec->saveOk ? "status " + rec->Status
                                    : "the laboratory database did not confirm the save (status " +
                                          rec->Status + ")");
            if (rec->saveOk) {
                Form_AlertYesNo dialog;
                dialog.Message = "Do you want to rerun the sample?";
                dialog.Align = 0;
                QFont f = dialog.font();
                f.setPointSize(13);
                dialog.setFont(f);
                dialog.Show_Modal(this);
                if (dialog.intInput == kAnswerYes) {
                    gl.Rerun_Requested = rec->Redo_Sample(gl.Current_LabId, technician_name());
                    if (!gl.Rerun_Requested) {
                        Show_Alert("The rerun of sample " + gl.Current_LabId +
                                   " could not be requested from the laboratory database." + kCrLf +
                                   kCrLf + "The result " + shown + " is saved.");
                    }
                } else {
                    declined = true;
                    rp.Status = rec->Status;
                    rp.isSaved = rec->saveOk;
                    // The tile shows the result it was redrawn for.
                    if (rack_form) {
                        rack_form->lbl_Result(gl.Current_Position)->setText(shown);
                        rack_form->Init_Rack_Position(gl.Current_Position);
                    }
                    gl.Current_Position = -1;
                }
            } else {
                // Without this the label would show a result the database never took.
                Show_Alert("The result " + shown + " of sample " + gl.Current_LabId +
                           " was not accepted by the laboratory database." + kCrLf + kCrLf +
                           "It has not been saved. The sample stays selected so that it can be "
                           "measured again.");
            }
        }
        if (declined || gl.Debug_Mode) {
            gl.Results_Saved = true;
            if (gl.Current_Position != -1) {
                k = gl.Current_Position;
                if (rack_form) {
                    rack_form->lbl_Result(gl.Current_Position)->setText(shown);
                    rack_form->Init_Rack_Position(gl.Current_Position);
                }
                gl.Current_Position = -1;
            }
            gl.Current_Sample.clear();
            gl.Current_LabId.clear();
            Show_Start_Button(connected);
        }
        enable_and_focus();
    } else {
        k = -1;
        // A position still selected (its reading gave no result) stays selected whole, to be
        // measured again; its numbers go only together with the selection.
        if (gl.Current_Position == -1) {
            gl.Current_Sample.clear();
            gl.Current_LabId.clear();
        }
        Show_Start_Button(connected);
        enable_and_focus();
    }
    if (forms().rack_loaded()) {
        if (QWidget* rack = forms().Rack().window()) rack->setEnabled(true);
    }
    if (!numeric) {
        // A reply that cannot be scaled is not a result; the technician must know the reading
        // has to be repeated.
        Show_Alert(QString("The instrument's reply could not be turned into a PQ result; nothing "
                           "was saved.") +
                   kCrLf + kCrLf + "Run the sample again." + kCrLf + kCrLf + Bffr);
    } else if (k == -1) {
        // A reading with no rack position to go to (the selected sample tapped a second time):
        // shown, but the technician must not take it for a saved result.
        Show_Alert("The reading " + shown + " was not saved: no rack position is selected for it.");
    }

    if (gl.Rerun_Requested) {
        img_Start_Click(0);
    } else {
        gl.Station_Status = "ACTIVE";
        isResponseComplete = false;
        Next_Sample(k);
    }
}

void Form_Test::Next_Sample(int16_t k) {
    // The sample id goes only with the selection: a position that stays selected (its save
    // was refused, or its reading gave no result) keeps it, so that its next result is logged.
    auto forget_sample = [this] {
        if (g().Current_Position == -1) currentSampleId.clear();
    };
    if (!advancedMode || k < 0) {
        forget_sample();
        return;
    }
    Form_Rack* rack_form = rack_screen();
    if (!rack_form) return;
    const int16_t n = rack_form->Get_Next_Rack_Position(k);
    if (n == k) return;
    const QString caption = rack_form->lbl_sample(n)->text();
    const QString text =
        platform::text_mid(caption, platform::text_pos(caption, "0"), caption.size() - 1);
    const int16_t answer = Ask_YesNo(this, "Click yes to run sample " + text, 14);
    if (answer == kAnswerYes) {
        rack_form->RUN_sample(n);
        img_Start_Click(0);
    } else {
        forget_sample();
    }
}

/*
 * Runs the three-step calibration as a frameless dialog over the station window, with step_ going
 * from 0 (not started) through 1 (zero), 2 (standard) and 3 (upload). GO calls
 * Get_Calibration_Result with null to start a step. start_scan sends "MS" and starts Timer1, which
 * polls the station's Get_Results. Each scan reply comes back into Get_Calibration_Result, which
 * adds it to the step's sum and starts the next scan until four are in. Then it averages and
 * advances the step. At step 3 GO uploads the WRCD record, and the reply to that upload closes the
 * dialog through close_dialog. close_dialog restores the station's label and flags.
 */
#include "instrument/form_calib.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/calibration.h"
#include "instrument/form_test.h"
#include "instrument/station_logs.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "shell/dialog_common.h"
#include "shell/employee.h"
#include "shell/screen_routines.h"

using platform::RuntimeError;
using platform::Variant;

namespace {

// The background and a scan box still to come share one blue. The highlighted step and finished
// scan boxes take the darker kCurrent.
const QColor kDialog(51, 100, 147);
const QColor kCurrent(19, 68, 114);
const QColor kPending(51, 100, 147);
const QColor kPendingText(224, 224, 224);
const QColor kWhite(255, 255, 255);
const QColor kGold(233, 176, 25);
const char* const kCrLf = "\r\n";

// Rows of the three steps, pixels.
constexpr int kStepTop = 48;
// The step rows start at y 48, 118 and 188. highlight_step uses the same arithmetic to place its
// frame.
constexpr int kStepPitch = 70;

// The translucent background lets the ShapeBoxes lowered beneath a label show through it.
void style_label(QLabel* l, int size, bool bold, const QColor& colour) {
    Set_Font(l, "", "Arial", static_cast<int16_t>(size), bold, colour);
    l->setAttribute(Qt::WA_TranslucentBackground);
}

}  // namespace

Form_Calib::Form_Calib(Form_Test& station) : QWidget(nullptr), station_(station) {
    // Not a child widget of the station window (the station is disabled while the dialog works)
    // but owned by it: above the station, and below the alerts that a calibration raises.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("JXR Instrument Calibration");
    setFixedSize(520, 380);
    setAutoFillBackground(true);
    build_controls();
    Timer1 = new QTimer(this);
    // The first poll comes 100 ms after the first scan starts. Timer1_Timer then sets one second,
    // which stays in force for every later scan and the upload.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &Form_Calib::Timer1_Timer);
}

Form_Calib::~Form_Calib() {
    // Covers deletion without close_dialog: the station still leaves calibration mode. After
    // close_dialog, closed_ skips this because the flag was already cleared.
    if (!closed_) station_.isCalibrating = false;
}

void Form_Calib::build_controls() {
    shp_Step = new shell::ShapeBox(this, shell::ShapeBox::Kind::Rectangle);
    shp_CalibStepInfo = new shell::ShapeBox(this, shell::ShapeBox::Kind::Rectangle);

    lbl_CalibTitle = new QLabel("JXR Instrument Calibration", this);
    lbl_CalibTitle->setGeometry(20, 10, 480, 28);
    lbl_CalibTitle->setAlignment(Qt::AlignCenter);

    const char* const infos[3] = {
        " Place an empty sample bottle upside down in the instrument sample holder.  ",
        " Place the 750 PQ Standard (750 STD, 2705) in the instrument sample holder",
        " Calculate calibration information and upload information to instrument"};
    for (int i = 0; i < 3; ++i) {
        const int y = kStepTop + i * kStepPitch;
        lbl_Step[i] = new QLabel(QString::number(i + 1), this);
        lbl_Step[i]->setGeometry(20, y, 40, 60);
        lbl_Step[i]->setAlignment(Qt::AlignCenter);
        lbl_CalibStepInfo[i] = new QLabel(infos[i], this);
        lbl_CalibStepInfo[i]->setGeometry(70, y, 430, 60);
        lbl_CalibStepInfo[i]->setWordWrap(true);
        lbl_CalibStepInfo[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Four scan boxes per step, at x 140, 202, 264 and 326, each with its number label laid
    // exactly over it.
    for (int i = 0; i < 4; ++i) {
        shp_StepRun[i] = new shell::ShapeBox(this, shell::ShapeBox::Kind::Rectangle);
        shp_StepRun[i]->setGeometry(140 + i * 62, 268, 52, 40);
        lbl_StepRun[i] = new QLabel(this);
        lbl_StepRun[i]->setGeometry(140 + i * 62, 268, 52, 40);
        lbl_StepRun[i]->setAlignment(Qt::AlignCenter);
    }
    const char* const captions[3] = {"Back", "Next", "Cancel"};
    for (int i = 0; i < 3; ++i) {
        // The middle caption "NEXT" is only a placeholder. set_buttons_look replaces it with GO or
        // STOP before the dialog is used.
        cmd_Calib[i] = new QPushButton(QString(captions[i]).toUpper(), this);
        cmd_Calib[i]->setGeometry(20 + i * 170, 324, 140, 44);
        cmd_Calib[i]->setStyleSheet(
            "QPushButton { background: rgb(233,176,25); color: black; border-radius: 6px; }");
        QFont f("Arial");
        f.setPointSize(8);
        f.setBold(true);
        cmd_Calib[i]->setFont(f);
        connect(cmd_Calib[i], &QPushButton::clicked, this, [this, i] {
            // The index is captured by value, so each button reports its own slot: 0 is Back, 1 is
            // GO/STOP, 2 is Cancel.
            shell::handle_event([&] { cmd_Calib_Click(static_cast<int16_t>(i)); });
        });
    }
}

void Form_Calib::Form_Load() {
    clear_values();
    g().Station_Status = "IDLE";
    // Saved before "CALIBRATING" replaces it, so close_dialog can put the station's previous text
    // back.
    saved_status_ = station_.lbl_JXRResult->text();
    station_.lbl_JXRResult->setText("CALIBRATING");
    step_ = 0;
    stopped_ = false;
    Init_Interface();
    station_.isCalibrating = true;
    scanning_ = false;
    // Over the station window, below its display so "CALIBRATING" stays in view, and whole on
    // the screen however narrow the screen is.
    const QRect owner = station_.geometry();
    QPoint at(owner.x() + (owner.width() - width()) / 2, owner.y() + 150);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The std::max keeps clamp's upper bound from falling below its lower one when the dialog
        // is wider or taller than the screen area. Example: an area 800 wide gives x at most 280
        // for the 520-wide dialog.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(at);
    shell::own_window(this, &station_);
}

void Form_Calib::paintEvent(QPaintEvent*) {
    // A frameless window on the grey station window: a gold edge sets it apart, as the station's
    // other dialogs have.
    QPainter p(this);
    p.setPen(QPen(kGold, 2));
    p.setBrush(Qt::NoBrush);
    // The one-pixel inset keeps the whole 2-pixel pen inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void Form_Calib::Init_Interface() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialog);
    setPalette(pal);
    // The title, the step texts and the scan captions are regular; the step numbers and the
    // buttons stand out in bold.
    style_label(lbl_CalibTitle, 12, false, kWhite);
    for (int i = 0; i < 3; ++i) {
        style_label(lbl_Step[i], 12, true, kWhite);
        style_label(lbl_CalibStepInfo[i], 9, false, kWhite);
    }
    for (QLabel* l : lbl_StepRun) style_label(l, 9, false, kWhite);
    for (shell::ShapeBox* s : {shp_Step, shp_CalibStepInfo}) {
        s->FillSolid = true;
        s->FillColor = kCurrent;
        s->BorderColor = kWhite;
    }
    // A timer left running from earlier use is stopped, so no poll fires before GO.
    Timer1->stop();
    set_buttons();
    Refresh_Interface();
}

void Form_Calib::highlight_step(int index) {
    const int y = kStepTop + index * kStepPitch;
    // The frames reach 4 px beyond the row on each side. lower() puts them under the labels, which
    // are drawn translucent over them.
    shp_Step->setGeometry(16, y - 4, 48, 68);
    shp_CalibStepInfo->setGeometry(66, y - 4, 438, 68);
    shp_Step->lower();
    shp_CalibStepInfo->lower();
    shp_Step->update();
    shp_CalibStepInfo->update();
}

void Form_Calib::Refresh_Interface() {
    // Every refresh restarts the scan count: 0 scans done out of 4.
    scan_number_ = 0;
    scans_in_step_ = instrument::kScansPerStep;
    // Reaching here while scanning with step_ outside 1..3 means the steps ran past the end. Only
    // an alert is shown, and the scan boxes are left as they were.
    if (scanning_ && (step_ < 1 || step_ > 3)) {
        Show_Alert("Calibration completed");
        return;
    }
    switch (step_) {
        case 1:
            // Step 1 restarts all three sums from 0. Step 2 clears only the standard sums, so the
            // zero found in step 1 is kept.
            Zero = 0;
            Std750 = 0;
            EmbStd = 0;
            highlight_step(0);
            break;
        case 2:
            Std750 = 0;
            EmbStd = 0;
            highlight_step(1);
            break;
        case 3:
            scan_number_ = 0;
            // With no scans in step 3, Show_Step_Scans hides all four scan boxes.
            scans_in_step_ = 0;
            highlight_step(2);
            break;
        case 0:
            highlight_step(0);
            break;
        default:
            break;
    }
    Show_Step_Scans();
}

void Form_Calib::Show_Step_Scans() {
    for (int i = 0; i < 4; ++i) {
        const bool shown = scans_in_step_ != 0;
        shp_StepRun[i]->setVisible(shown);
        lbl_StepRun[i]->setVisible(shown);
        if (!shown) continue;
        // Boxes below scan_number_ are finished. Example: scan_number_ 2 shows boxes 1 and 2 dark
        // with white, and 3 and 4 still pending.
        const bool finished = i < scan_number_;
        lbl_StepRun[i]->setText(QString::number(i + 1));
        lbl_StepRun[i]->setAlignment(Qt::AlignCenter);
        shp_StepRun[i]->FillSolid = true;
        shp_StepRun[i]->FillColor = finished ? kCurrent : kPending;
        shp_StepRun[i]->BorderColor = finished ? kWhite : kPendingText;
        shp_StepRun[i]->update();
        style_label(lbl_StepRun[i], 9, false, finished ? kWhite : kPendingText);
    }
}

void Form_Calib::set_buttons() {
    set_buttons_look(scanning_);
}

void Form_Calib::set_buttons_look(bool scanning_look) {
    // After Cancel or the upload reply, stopped_ freezes the buttons as they stand.
    if (stopped_) return;
    if (scanning_look) {
        cmd_Calib[0]->setVisible(false);
        cmd_Calib[1]->setText("STOP");
    } else {
        cmd_Calib[1]->setText("GO");
        // Back appears only from step 2 on, since there is no step before the zero to return to.
        cmd_Calib[0]->setVisible(step_ > 1);
    }
    cmd_Calib[2]->setVisible(true);
}

void Form_Calib::clear_values() {
    reading_values_.fill(QString());
    standard_values_.fill(QString());
}

void Form_Calib::cmd_Calib_Click(int16_t Index) {
    if (closed_) return;
    if (Index == 0) {
        step_ = static_cast<int16_t>(step_ - 1);
        // Going back below step 2 discards the zero. Going below step 3 discards the standard sums
        // and averages. Example: Back from 3 to 2 keeps Zero but clears Std750 and EmbStd.
        if (step_ < 2) {
            Zero.reset();
            ZeroTotal.reset();
        }
        if (step_ < 3) {
            Std750.reset();
            EmbStd.reset();
            Std750Total.reset();
            EmbStdTotal.reset();
        }
        scanning_ = false;
        Refresh_Interface();
        clear_values();
        set_buttons();
    } else if (Index == 2) {
        stopped_ = true;
        Timer1->stop();
        // The station is told to stop before the dialog closes, while this dialog still counts as
        // calibrating.
        station_.Calibration_Stop();
        close_dialog();
    } else if (scanning_) {
        // The polling stops with the scans: a reply still on its way would otherwise be taken
        // by the station outside calibration mode, as a sample's result.
        scanning_ = false;
        Timer1->stop();
        set_buttons();
        station_.Calibration_Stop();
    } else if (step_ == 3) {
        Upload_Calibration();
    } else {
        // After a STOP the station has left calibration mode; the scans of this GO must come
        // back here, never to the sample path where they would be saved as a sample's result.
        if (!station_.isCalibrating) station_.resume_calibration();
        // Refresh runs while scanning_ is still false, so the "completed" check cannot fire. It
        // also clears the sums of the step being repeated.
        Refresh_Interface();
        scanning_ = true;
        Get_Calibration_Result(Variant::null());
        set_buttons();
    }
}

void Form_Calib::start_scan() {
    // The timer is started before "MS" is sent, so polling is already armed when the reply comes
    // in.
    Timer1->start();
    set_buttons_look(true);
    station_.SendCommand("MS");
}

void Form_Calib::Get_Calibration_Result(const Variant& reply) {
    Timer1->stop();
    if (step_ == 3) {
        // At step 3 the only reply expected is the instrument's answer to the WRCD upload. It is
        // shown as is and ends the dialog.
        Show_Alert(reply.text_or_empty());
        stopped_ = true;
        close_dialog();
        return;
    }
    // The first scan of a step has scan_number_ 1. Readings are stored at slots 1 to 4, and the
    // clamp keeps the index inside the five-slot arrays.
    if (!reply.is_null() && step_ != 0 && scans_in_step_ >= scan_number_) {
        const QString text = reply.text_or_empty();
        const int n = std::clamp<int>(scan_number_, 0, 4);
        reading_values_[n] = station_.Get_ResultData(1, text);
        standard_values_[n] = station_.Get_ResultData(2, text);
        try {
            if (step_ == 1) {
                // The zero is summed as whole numbers. The standard step below sums doubles for
                // both values.
                Zero = Zero.value_or(0) + Variant(reading_values_[n]).to_int16();
            } else if (step_ == 2) {
                const double reading = Variant(reading_values_[n]).to_double();
                const double standard = Variant(standard_values_[n]).to_double();
                Std750 = Std750.value_or(0) + reading;
                EmbStd = EmbStd.value_or(0) + standard;
            }
        } catch (const RuntimeError&) {
            // A scan whose values are not numbers would otherwise be taken again on every tick
            // and the step would never end. The step is stopped; GO repeats it from its first
            // scan.
            scanning_ = false;
            set_buttons();
            Show_Alert("Scan " + QString::number(scan_number_) + " of step " +
                       QString::number(step_) + " could not be read:" + kCrLf + kCrLf + text +
                       kCrLf + kCrLf + "Press GO to repeat the step.");
            return;
        }
        // After scans 1 to 3 the count is at most 4 and another scan starts. After the fourth it
        // becomes 5, the test fails, and control falls through to the averaging below.
        scan_number_ = static_cast<int16_t>(scan_number_ + 1);
        Show_Step_Scans();
        station_.Read_Reset();
        if (scans_in_step_ != 0 && scans_in_step_ >= scan_number_) {
            start_scan();
            return;
        }
        set_buttons_look(false);
    }
    if (reply.is_null()) {
        // Starting from step 0 moves to step 1 and clears its sums. For step 2 the GO click has
        // already refreshed.
        if (step_ <= 1) {
            step_ = 1;
            Refresh_Interface();
        }
        scan_number_ = 1;
        Show_Step_Scans();
        station_.Read_Reset();
        start_scan();
        return;
    }
    if (step_ == 1) {
        // The raw sum is kept for the log before the average replaces it. Example: sum 402 is
        // logged as total 402, and Zero becomes 100.
        ZeroTotal = platform::round_half_even(Zero.value_or(0));
        Zero = instrument::calibration_average(Zero.value_or(0));
    } else if (step_ == 2) {
        Std750Total = Std750;
        EmbStdTotal = EmbStd;
        // Both standard averages subtract the zero, so step 1 must have completed first.
        Std750 = instrument::calibration_net_average(Std750.value_or(0), Zero.value_or(0));
        EmbStd = instrument::calibration_net_average(EmbStd.value_or(0), Zero.value_or(0));
    }
    scanning_ = false;
    // The step advances only after all four scans, so an unreadable scan or STOP leaves the step
    // to be repeated from its first scan.
    step_ = static_cast<int16_t>(step_ + 1);
    Refresh_Interface();
    set_buttons();
}

void Form_Calib::Upload_Calibration() {
    if (step_ != 3) return;
    instrument::CalibrationUpload upload;
    try {
        upload = instrument::calibration_upload(Zero.value_or(0), Std750.value_or(0),
                                                EmbStd.value_or(0));
    } catch (const RuntimeError& e) {
        Show_Alert("The calibration cannot be computed: " + e.description() + kCrLf + kCrLf +
                   "Go back and repeat the standard scans.");
        return;
    }
    instrument::CalibrationTotals totals;
    totals.zero_total = ZeroTotal.value_or(0);
    totals.zero = Zero.value_or(0);
    totals.std750_total = Std750Total.value_or(0);
    totals.std750 = Std750.value_or(0);
    totals.emb_std_total = EmbStdTotal.value_or(0);
    totals.emb_std = EmbStd.value_or(0);
    log_header_ = instrument::kCalibrationHeader;
    log_row_ = instrument::calibration_row(
        platform::now(), platform::trim_blanks(the_Employee().Full_name.text_or_empty()), totals,
        upload);
    if (!log_row_.isEmpty()) {
        const QString path = g().Station_Dir + instrument::kCalibrationLog;
        try {
            instrument::append_log_line(path, log_header_, log_row_);
        } catch (const RuntimeError& e) {
            Show_Alert("The calibration could not be written to " + path + ":" + kCrLf + kCrLf +
                       e.description() + kCrLf + kCrLf + "It is still uploaded to the JXR.");
        }
    }
    // The upload is a new exchange: its reply gets the full time limit and a clean buffer, so a
    // limit left over from the last scan cannot empty the buffer under the arriving reply.
    station_.Read_Reset();
    // The reply is collected by the polls of Timer1 and comes back into Get_Calibration_Result at
    // step 3.
    Timer1->start();
    station_.SendCommand(upload.command);
}

void Form_Calib::Timer1_Timer() {
    // A tick already queued when the dialog stopped or closed ends polling instead of reading the
    // link.
    if (stopped_ || closed_) {
        Timer1->stop();
        return;
    }
    Timer1->setInterval(1000);
    shell::handle_event([&] { station_.Get_Results(false); });
}

void Form_Calib::close_dialog() {
    // Repeated calls do nothing, so a Cancel and the upload reply arriving together close only
    // once.
    if (closed_) return;
    closed_ = true;
    log_row_.clear();
    Timer1->stop();
    station_.isCalibrating = false;
    // The station's pointer is cleared only if it still refers to this dialog.
    if (station_.calib_ == this) station_.calib_ = nullptr;
    station_.lbl_JXRResult->setText(saved_status_);
    g().Last_Activity = platform::now();
    g().Station_Status = "ACTIVE";
    hide();
    // deleteLater defers deletion until control is back in the event loop, since this may run
    // inside this dialog's own handlers.
    deleteLater();
}

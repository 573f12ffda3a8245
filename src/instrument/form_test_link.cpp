// The serial link of the instrument station: sending framed commands, collecting and recognising
// replies, the connect sequence with its reboot question, and reading the calibration record.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/form_calib.h"
#include "instrument/form_test.h"
#include "instrument/protocol.h"
#include "instrument/station_labels.h"
#include "platform/app_log.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "racks/rack.h"
#include "shell/screen_routines.h"

using instrument::whole_seconds_between;
using platform::ignore_error;
using platform::RuntimeError;

namespace {

// Line settings of the instrument: 9600 baud, no parity, 8 data bits, 1 stop bit.
const char* const kLineSettings = "9600,n,8,1";
// The instrument answers "SETRC" within this many whole seconds of a reboot...
constexpr qint64 kSetrcSeconds = 6;
// ...and "QS" within this many.
constexpr qint64 kQsSeconds = 3;
// The calibration record arrives within this many.
constexpr qint64 kRdcdSeconds = 5;
// Failed attempts to open the port are retried for this long before the technician is asked
// whether to go on trying.
constexpr qint64 kPortRetrySeconds = 3;
// Bringing the line back in step after a reading without a reply: the record query is answered
// within this many whole seconds once the instrument has sent what it still owed...
constexpr qint64 kResyncSeconds = 5;
// ...and the line must then stay quiet this long, longer than any reply takes to arrive, before
// a new measurement is asked for.
constexpr qint64 kQuietMs = 300;
// The replies the station window keeps in its reply log (newest first).
constexpr int kReplyLogLines = 200;

const char* const kCrLf = "\r\n";

}  // namespace

// ---- Sending and receiving -------------------------------------------------------------------

void Form_Test::SendCommand(const QString& sCommand) {
    currentCommand = sCommand;
    command_sent_at_ = platform::now();
    const QString frame = instrument::frame_command(sCommand);
    isResponseComplete = false;
    if (MSComm1) ignore_error([&] { MSComm1->Output(frame); });
}

QString Form_Test::Strip_CurrentCommand(const QString& sBffr) const {
    return instrument::Strip_CurrentCommand(sBffr, currentCommand);
}

QString Form_Test::Get_ResultData(int16_t iValPosition, const QString& sResponse) const {
    return instrument::Get_ResultData(iValPosition, sResponse);
}

void Form_Test::MSComm1_OnComm() {
    shell::handle_event([&] {
        if (!MSComm1) return;
        const QString text = MSComm1->Input();
        const int16_t kind = MSComm1->CommEvent();
        if (!text.isEmpty()) last_received_ = platform::now();
        if (kind == platform::kCommEventLineLost) {
            line_lost();
            return;
        }
        bool complete = false;
        if (kind == platform::kCommEventReceive) {
            complete = Append_Response(text);
            lbl_bffr->setText(Bffr);
        }
        if (complete) Handle_Reply();
    });
}

bool Form_Test::Append_Response(const QString& text) {
    Bffr += text;
    return instrument::reply_complete(Bffr, text, currentCommand);
}

void Form_Test::log_reply(const QString& payload) {
    if (payload.contains(QStringLiteral("QSIDLE"))) qs_idle_seen_ = true;
    QTextDocument* doc = txt_Bffr->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(payload + "\n");
    // The oldest replies go, so a long day does not make the log grow without end.
    if (doc->blockCount() > kReplyLogLines) {
        QTextCursor tail(doc);
        tail.setPosition(doc->findBlockByNumber(kReplyLogLines).position() - 1);
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
    }
}

void Form_Test::show_calibration_record() {
    trace_readings_.clear();
    lbl_Calib->setText(calData);
}

void Form_Test::Handle_Reply() {
    QString payload = instrument::Strip_Frame(Bffr);
    switch (instrument::recognise_reply(payload, currentCommand)) {
        case instrument::ReplyKind::Setrc:
            online = true;
            connected = true;
            isResponseComplete = true;
            // A freshly rebooted instrument owes no replies.
            resync_needed_ = false;
            Bffr.clear();
            log_reply(payload);
            Read_Calibration_Data();
            return;
        case instrument::ReplyKind::Wrcd:
            calData = instrument::text_after_keyword(Bffr, "WRCD");
            calData_read_ = platform::now();
            show_calibration_record();
            Show_Calib_Button();
            Bffr.clear();
            isCalibrated = true;
            stdPassed = false;
            Calibration_Stop();
            if (calib_) calib_->close_dialog();
            SendCommand("RDCD");
            break;
        case instrument::ReplyKind::Rdcd:
            calData = instrument::calibration_record_from_rdcd(Bffr);
            calData_read_ = platform::now();
            show_calibration_record();
            record_answered_ = true;
            lbl_JXRResult->setText("ONLINE");
            Show_Calib_Button();
            Show_Start_Button(connected);
            Bffr.clear();
            break;
        case instrument::ReplyKind::Ignored:
            if (payload.contains(QStringLiteral("QSIDLE"))) idle_answered_ = true;
            Bffr.clear();
            break;
        case instrument::ReplyKind::Measurement:
            payload = Strip_CurrentCommand(payload);
            if (isCalibrating) {
                isResponseComplete = true;
            } else if (reading_open_ && !syncing_) {
                // Taken for the reading that is waiting; Get_Results checks it is its only one.
                isResponseComplete = true;
            } else {
                // Nobody waits for it: discarded whole, once its last characters are in.
                if (!instrument::ends_in_terminator(Bffr)) return;
                log_reply(payload);
                discard_unattributed_reply();
                return;
            }
            break;
        case instrument::ReplyKind::Unknown:
            break;
    }
    log_reply(payload);
}

// The adapter was pulled out or the far end closed: the control has closed the port. The station
// goes offline at once rather than waiting for a command that can never be answered. A reading
// that is waiting for its reply ends through its own time limit, which re-enables the windows.
// An open calibration dialog is closed, since its scans and upload cannot reach the instrument
// any more and it would otherwise keep the working windows disabled. The connect button opens
// the port again once the cable is back.
void Form_Test::line_lost() {
    portOpen = false;
    online = false;
    connected = false;
    offline_reason_ = instrument::OfflineReason::LineLost;
    // A reading waiting for its reply ends now: nothing can come any more.
    const bool was_reading = reading_open_;
    if (reading_open_) {
        end_reading_without_result();
        platform::app_log::write("SERIAL",
                                 "The line was lost during a reading; it ended "
                                 "without a result");
    }
    if (calib_) {
        Calibration_Stop();
        calib_->close_dialog();  // puts back the status the label had when the dialog opened
    }
    lbl_JXRResult->setText("---OFFLINE---");
    Show_Start_Button(false);
    QString device;
    ignore_error([&] { device = platform::serial_device_for_port(port_number); });
    QString where = "COM_PORT " + QString::number(port_number);
    if (!device.isEmpty()) where += ", " + device;
    Show_Alert("The connection to the JXR was lost (" + where + ")." + kCrLf + kCrLf +
               (was_reading ? QString("The reading under way ended without a result; nothing "
                                      "was saved.") +
                                  kCrLf + kCrLf
                            : QString()) +
               "Check the cable, then click the connect button to connect again.");
}

bool Form_Test::wait_for_line(const std::function<bool()>& done, qint64 seconds) {
    const QDateTime start = platform::now();
    while (!done()) {
        if (whole_seconds_between(start, platform::now()) > seconds) return done();
        if (!platform::pump_events()) return done();
    }
    return true;
}

// The instrument answers its commands one after the other, in the order they came. After a
// reading that got no reply in time, that reply may still be on its way: the record query is
// sent and everything that arrives before its answer is discarded, then the line must stay
// quiet for a moment. An instrument that answers the status query but not the record query is
// no longer under the station's control: it was rebooted or switched off and on, and only a new
// connect (with the standard after it) brings it back.
bool Form_Test::resynchronise() {
    set_working_windows_enabled(false);
    const QString shown = lbl_JXRResult->text();
    lbl_JXRResult->setText("WAITING");
    syncing_ = true;
    Bffr.clear();
    lbl_bffr->clear();
    isResponseComplete = false;
    record_answered_ = false;
    SendCommand("RDCD");
    bool in_step = wait_for_line(
        [&] { return record_answered_ && last_received_.msecsTo(platform::now()) >= kQuietMs; },
        kResyncSeconds);
    bool idle = false;
    if (!record_answered_) {
        Bffr.clear();
        idle_answered_ = false;
        SendCommand("QS");
        idle = wait_for_line([&] { return idle_answered_; }, kQsSeconds);
    }
    syncing_ = false;
    Bffr.clear();
    lbl_bffr->clear();
    isResponseComplete = false;
    set_working_windows_enabled(true);
    enable_and_focus();
    if (in_step) {
        resync_needed_ = false;
        lbl_JXRResult->setText(shown);
        platform::app_log::write("SERIAL", "Back in step with the JXR before the next reading");
        return true;
    }
    g().Station_Status = "ACTIVE";
    if (record_answered_) {
        // The answer came but the line did not settle: try again at the next start.
        lbl_JXRResult->setText(shown);
        platform::app_log::write("SERIAL",
                                 "The JXR kept sending after the record query; the "
                                 "reading was not started");
        Show_Alert(QString("The JXR is still sending data from an earlier reading. Nothing was "
                           "measured.") +
                   kCrLf + kCrLf + "Wait a moment, then start the reading again.");
        return false;
    }
    if (idle) {
        online = false;
        connected = false;
        offline_reason_ = instrument::OfflineReason::NotRemote;
        lbl_JXRResult->setText("---OFFLINE---");
        Show_Start_Button(false);
        platform::app_log::write("SERIAL",
                                 "The JXR answers the status query but not the "
                                 "record query: it was rebooted or switched off and "
                                 "on; the station is offline until connected again");
        Show_Alert(QString("The JXR no longer takes commands from the station: it was rebooted "
                           "or switched off and on.") +
                   kCrLf + kCrLf +
                   "Click the connect button to connect again. The standard must then be run "
                   "again.");
        return false;
    }
    lbl_JXRResult->setText(shown);
    platform::app_log::write("SERIAL",
                             "The JXR answered neither the record query nor the "
                             "status query; the reading was not started");
    Show_Alert(QString("The JXR does not answer. Nothing was measured.") + kCrLf + kCrLf +
               "Check that the instrument is switched on and the cable is plugged in, then start "
               "the reading again. If the instrument was switched off and on, click the connect "
               "button to connect again.");
    return false;
}

void Form_Test::Read_Calibration_Data() {
    if (!calData.isEmpty() || !online) return;
    calData.clear();
    SendCommand("RDCD");
    const QDateTime start = platform::now();
    bool expired = false;
    while (calData.isEmpty() && !expired) {
        if (!platform::pump_events()) break;
        expired = whole_seconds_between(start, platform::now()) > kRdcdSeconds;
    }
}

void Form_Test::Read_Reset() {
    Bffr.clear();
    lbl_bffr->clear();
    Show_Start_Button(connected);
    isResponseComplete = false;
    dStartSave = platform::now();
    timeout_reported_ = false;
    deferred_reply_.clear();
}

void Form_Test::Calibration_Stop() {
    isCalibrating = false;
    Bffr.clear();
    lbl_bffr->clear();
    Show_Start_Button(connected);
    isResponseComplete = false;
    set_working_windows_enabled(true, true);
}

void Form_Test::resume_calibration() {
    isCalibrating = true;
    set_working_windows_enabled(false);
}

// ---- Connecting --------------------------------------------------------------------------------

void Form_Test::img_Connect_Click(int16_t Index) {
    if (Index != 0) return;
    connected = false;
    try {
        the_Rack().Load_Software_settings();
    } catch (const RuntimeError& e) {
        the_Rack().Settings().Clear();
        Show_Alert("The station settings cannot be read from " + settings_file() + ":\r\n\r\n" +
                   e.description());
    }
    Connect_Instrument(true);
}

void Form_Test::Connect_Instrument(bool force) {
    if (g().Debug_Mode) {
        online = true;
        connected = true;
        stdPassed = true;
        return;
    }
    int16_t port = 0;
    if (!read_setting("COM_PORT", &port)) {
        connecting = false;
        return;
    }

    if (force || !online) {
        lbl_JXRResult->setText("CONNECTING");
        lbl_bffr->clear();
        const int16_t answer = Ask_YesNo(
            this,
            QString("Establishing a connection to the JXR.") + kCrLf + kCrLf +
                "Reboot the instrument and click Yes when the date and time information has "
                "been displayed. " +
                kCrLf + "NOTE: This requires user to rerun JXR Standard." + kCrLf + kCrLf +
                "click No to abort",
            10);
        if (answer == kAnswerYes) {
            offline_reason_ = instrument::OfflineReason::None;
            qs_idle_seen_ = false;
            bool given_up = false;
            QDateTime failing_since;
            for (;;) {
                connecting = true;
                calData.clear();
                online = false;
                connected = false;
                Show_Start_Button(false);
                stdPassed = false;
                portOpen = false;
                pump_ok_ = true;
                portOpen = Try_Open_Port(port, true);
                if (portOpen) break;
                // The open is retried, but not forever without a word: after a few seconds the
                // technician decides whether to keep trying.
                if (!navIdle) pump_ok_ = platform::pump_events();
                if (!pump_ok_) {
                    given_up = true;
                    break;
                }
                if (!failing_since.isValid()) {
                    failing_since = platform::now();
                } else if (whole_seconds_between(failing_since, platform::now()) >=
                           kPortRetrySeconds) {
                    if (!ask_retry_port(port)) {
                        given_up = true;
                        break;
                    }
                    failing_since = QDateTime();
                }
            }
            if (!given_up) {
                Bffr.clear();
                SendCommand("SETRC");
                QDateTime start = platform::now();
                while (whole_seconds_between(start, platform::now()) < kSetrcSeconds && !online &&
                       platform::pump_events()) {
                }
                if (!online) {
                    start = platform::now();
                    SendCommand("QS");
                    while (whole_seconds_between(start, platform::now()) <= kQsSeconds && !online &&
                           platform::pump_events()) {
                    }
                }
            }
            using instrument::OfflineReason;
            offline_reason_ = online         ? OfflineReason::None
                              : given_up     ? OfflineReason::PortNotOpened
                              : qs_idle_seen_ ? OfflineReason::NotRemote
                                             : OfflineReason::NoAnswer;
        }
    }

    if (online) {
        lbl_JXRResult->setText("ONLINE");
    } else {
        lbl_JXRResult->setText("---OFFLINE---");
        connected = false;
        Show_Start_Button(false);
    }
    connecting = false;
}

bool Form_Test::ask_retry_port(int16_t port) {
    QString device;
    ignore_error([&] { device = platform::serial_device_for_port(port); });
    QString message = "The serial port of the JXR (COM_PORT " + QString::number(port);
    if (!device.isEmpty()) message += ", " + device;
    message += ") cannot be opened.";
    if (!last_port_error_.isEmpty()) message += QString(kCrLf) + last_port_error_;
    message += QString(kCrLf) + kCrLf +
               "Check the cable and that no other program uses the port, then click Yes to try "
               "again." +
               kCrLf + kCrLf + "click No to abort";
    return Ask_YesNo(this, message, 10) == kAnswerYes;
}

bool Form_Test::Try_Open_Port(int16_t port, bool force) {
    bool result = false;
    if (navIdle && (!portOpen || force)) {
        lbl_JXRResult->setAlignment(Qt::AlignCenter);
        port_number = port;
        open_attempts = 0;
        while ((!connected || force) && open_attempts <= 10 &&
               (pump_ok_ = platform::pump_events())) {
            if (!connected || force) {
                ++open_attempts;
                if (Open_Port(port_number)) result = true;
            }
            open_attempts = 11;
        }
    }
    return result;
}

bool Form_Test::Open_Port(int16_t port) {
    last_port_error_.clear();
    if (!MSComm1) {
        last_port_error_ = "This build has no serial control.";
        return false;
    }
    ignore_error([&] { MSComm1->set_PortOpen(false); });
    ignore_error([&] { MSComm1->set_Settings(kLineSettings); });
    ignore_error([&] { MSComm1->set_CommPort(port); });
    ignore_error([&] { MSComm1->set_InputLen(1); });
    ignore_error([&] { MSComm1->set_RThreshold(1); });
    ignore_error([&] { MSComm1->set_SThreshold(1); });
    ignore_error([&] { MSComm1->set_InputModeText(); });
    try {
        MSComm1->set_PortOpen(true);
    } catch (const RuntimeError& e) {
        last_port_error_ = e.description();
    }
    Bffr.clear();
    bool open = false;
    ignore_error([&] { open = MSComm1->PortOpen(); });
    return open;
}

// ---- Calibration dialog ------------------------------------------------------------------------

void Form_Test::img_Calib_Click(int16_t Index) {
    if (img_Calib[0]->isHidden()) return;
    g().Station_Status = "IDLE";
    g().Last_Activity = platform::now();
    Connect_Instrument(false);
    if (isCalibrated) Read_Calibration_Data();
    if (!connected || Index != 0) return;
    // A reply still owed for an earlier reading must not be taken for a calibration scan.
    if (resync_needed_ && !resynchronise()) return;
    Bffr.clear();
    lbl_bffr->clear();
    Show_Start_Button(connected);
    set_working_windows_enabled(false);
    isResponseComplete = false;
    dStartSave = platform::now();
    timeout_reported_ = false;
    auto* dialog = new Form_Calib(*this);
    calib_ = dialog;
    dialog->Form_Load();
    dialog->show();
    dialog->raise();
}

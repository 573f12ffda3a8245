#pragma once
// The instrument station window: the serial link to the JXR particle quantifier, the measurement
// of rack samples, the standard check and the door to the calibration dialog. It sits to the right
// of the rack screen, below the header.
//
// The window is split over several sources by concern:
//   form_test_window.cpp    controls, layout, load and unload, the hooks of the rack screen
//   form_test_link.cpp      the serial link: framing, receiving, recognising, connecting
//   form_test_workflow.cpp  one sample: selecting, starting, waiting, scaling, posting, next
//   form_test_standard.cpp  the standard reading and its judgement
//   form_test_provenance.cpp what each reading rests on, in the provenance journal
// The protocol rules, the arithmetic and the log lines are plain functions (protocol.h,
// scaling.h, calibration.h, station_logs.h).
//
// Every wait pumps the event queue through platform::pump_events(), every "now" comes from
// platform::now() and every modal dialog goes through platform::show_modal, so the whole window
// runs under a manual clock in tests.

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "instrument/form_calib.h"
#include "instrument/form_stable_result.h"
#include "instrument/scaling.h"
#include "instrument/station_hint.h"
#include "platform/comm_port.h"
#include "platform/variant.h"
#include "racks/instrument_station.h"
#include "shell/controls.h"
#include "shell/forms.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class Form_Rack;

class Form_Test : public QWidget, public TestScreen, public InstrumentStation {
    Q_OBJECT
  public:
    // debug_checked is the design value of the "debug" box, read at load: checked runs the
    // station in simulation mode (no port, no database writes).
    explicit Form_Test(bool debug_checked = false, QWidget* parent = nullptr);
    ~Form_Test() override;

    // ---- Link state other windows read and write
    QString Bffr;                     // receive buffer, until a reply is recognised
    bool isResponseComplete = false;  // a complete measurement reply waits in Bffr
    bool isCalibrating = false;       // the calibration dialog is open and takes the replies
    bool isCalibrated = false;        // a record was written to the instrument since load
    QDateTime dStartSave;             // start of the current reading (15-second limit)

    // ---- Controls
    std::unique_ptr<platform::CommPort> MSComm1;
    shell::PictureBox* img_JXRResult = nullptr;  // the display behind the status label
    QLabel* lbl_JXRResult = nullptr;             // status and result
    QLabel* lbl_bffr = nullptr;                  // raw receive buffer
    QLabel* lbl_Calib = nullptr;                 // calibration record and scaling trace
    QGroupBox* frame_debug = nullptr;
    QCheckBox* chk_debug = nullptr;
    QPlainTextEdit* txt_Bffr = nullptr;  // complete replies, newest first
    QPushButton* cmd_QcChart = nullptr;  // opens the quality-control chart of the standard
    QLabel* lbl_QcWarning = nullptr;     // a broken Westgard rule, beside the standard's outcome
    QLabel* lbl_Hint = nullptr;          // what the station waits for, or the next step
    // Element 0 is the enabled look, element 1 the disabled look.
    std::array<shell::PictureBox*, 2> img_Connect{};
    std::array<shell::PictureBox*, 2> img_Calib{};
    std::array<shell::PictureBox*, 2> img_Start{};
    // Element 0 is the unselected look, element 1 the selected look.
    std::array<shell::PictureBox*, 2> img_incMan{};
    std::array<shell::PictureBox*, 2> img_IncAuto{};
    QLabel* lbl_Inc = nullptr;
    shell::ShapeBox* shp_Inc = nullptr;
    shell::ShapeBox* shp_SampleMode = nullptr;
    QTimer* Timer1 = nullptr;  // spare, 100 ms, no tick action
    QTimer* Timer2 = nullptr;  // spare, 5000 ms, no tick action

    // ---- Serial link
    void SendCommand(const QString& sCommand);
    QString Strip_CurrentCommand(const QString& sBffr) const;
    QString Get_ResultData(int16_t iValPosition, const QString& sResponse) const;
    void Read_Reset();
    void Calibration_Stop();
    void img_Connect_Click(int16_t Index) override;
    void Nav_Start() override;
    void Nav_End() override;
    void MSComm1_OnComm();

    // ---- Measurement workflow
    bool Process_Sample(int16_t Index, const QString& sSampleId, const QString& sStatus) override;
    void img_Start_Click(int16_t Index);
    void Get_Results(bool showMessage);
    void Quick_Show(int16_t Index) override;
    void Quick_Hide() override;
    void Init() override;
    void Rack_OnClick() override;
    bool Rack_Refresh(bool bIsStartUp) override;
    bool AllSaved() override;
    bool Save_Results() override;
    void On_AfterSave() {}
    void User_Login() override {}
    void User_Logout() {}
    void After_Login() {}
    void Hibernate() override;
    void ReActivate() override;
    void img_incMan_Click(int16_t Index);
    void img_IncAuto_Click(int16_t Index);

    // ---- Calibration
    void img_Calib_Click(int16_t Index);
    // The calibration dialog takes the replies again (its GO after a STOP).
    void resume_calibration();

    // ---- Quality control of the standard
    void cmd_QcChart_Click();

    // ---- The hint line (refreshed by a timer, and at once by this)
    void refresh_hint();

    // ---- Station screen
    QWidget* window() override { return this; }
    void Form_Load() override;
    void Form_Unload() override;

    // ---- State, read by tests and the calibration dialog
    bool is_connected() const { return connected; }
    bool is_online() const { return online; }
    bool is_connecting() const { return connecting; }
    bool is_port_open() const { return portOpen; }
    bool nav_idle() const { return navIdle; }
    const QString& calibration_data() const { return calData; }
    bool standard_passed() const { return stdPassed; }
    bool standard_run_mode() const { return stdRunMode; }
    bool advanced_mode() const { return advancedMode; }
    const QString& current_sample_id() const { return currentSampleId; }
    const QString& current_command() const { return currentCommand; }
    int16_t min_reading() const { return minReading; }
    const QString& result_row() const { return resultRow; }
    // The result-stabilising dialog while a reading is outstanding; null otherwise.
    Form_StableResult* stable_result() const { return stable_.data(); }
    // The calibration dialog while it is open; null otherwise.
    Form_Calib* calib_dialog() const { return calib_.data(); }
    // The file that settings are read from.
    static QString settings_file();

  signals:
    // A reading was scaled (every reply taken as a sample or standard result, failed or not);
    // result is what the scaling gave. For displays and measurements of the station's pace.
    void readingScaled(const QString& result);

  private:
    // window
    void build_controls();
    Form_Rack* rack_screen() const;
    void set_working_windows_enabled(bool enabled, bool header_too = false);
    void enable_and_focus();
    // Reads a station setting as a 16-bit number; a missing or non-numeric value is reported to
    // the technician with the setting's name and the file, and gives false.
    bool read_setting(const QString& name, int16_t* value);
    void Set_Increment_Mode(std::array<shell::PictureBox*, 2>& on,
                            std::array<shell::PictureBox*, 2>& off, const QString& caption);
    void Show_Calib_Button();
    void Show_Start_Button(bool enable);

    // link
    void Connect_Instrument(bool force);
    bool Try_Open_Port(int16_t port, bool force);
    bool Open_Port(int16_t port);
    bool Append_Response(const QString& text);
    void Handle_Reply();
    void Read_Calibration_Data();
    void log_reply(const QString& payload);
    // The serial control reported that the line went away while open.
    void line_lost();
    // Waits, pumping, until done() or more than `seconds` whole seconds have passed, or no
    // window is left open; returns done().
    bool wait_for_line(const std::function<bool()>& done, qint64 seconds);
    // After a few seconds of failed attempts to open the port: retry (true) or give up.
    bool ask_retry_port(int16_t port);

    // workflow
    void begin_reading();
    // Asks whether to run the standard now (it has not passed since the instrument was last
    // connected or calibrated); true when the technician agreed.
    bool ask_run_standard();
    // The one check every reading passes before its result is logged and saved: the reply
    // belongs to this reading, the standard has passed since the connect, the selected position
    // is whole and its rack is held. Empty when the result may be saved, else why not.
    QString save_refusal() const;
    // Whether the complete reply in Bffr can be attributed with certainty to the reading under
    // way; empty when it can, else why not.
    QString reply_attribution_problem() const;
    // Ends the reading under way without a result: the reply is discarded, the windows come
    // back, the technician is told why and the application log records it.
    void refuse_reading(const QString& result, const QString& why);
    // A measurement reply that no reading is waiting for: logged and discarded.
    void discard_unattributed_reply();
    // After a reading that got no reply: brings the line back in step with the instrument
    // before the next command that expects a measurement. True when the line is in step.
    bool resynchronise();
    // The calibration label: the record followed by the trace of the latest readings.
    void show_calibration_record();
    void show_stable_result();
    void close_stable_result();
    QString Scale_Result(const QString& reply);
    void Log_Result(const QString& header, const QString& row);
    void Post_Result(QString result);
    void Next_Sample(int16_t k);
    // provenance (form_test_provenance.cpp): the journal events of the reading in hand
    QJsonObject provenance_event(const QString& event) const;
    void record_provenance(const QJsonObject& event);
    void record_reading(const QString& result);
    void record_save(bool confirmed, const QString& result, const QString& detail);
    // A failure in the middle of handling a reply: the station is made usable again and the
    // technician told what was not done.
    void recover_after_failure(const QString& what, const QString& detail);
    // The open reading ends without a result: its window closes and the station is usable again.
    void end_reading_without_result();

    // standard
    void Run_Standard();
    void Check_Standard(const QString& reading);
    void Log_Standard(const QString& header, const QString& row);
    // After a judged standard was logged: a Westgard rule it breaks is shown as a warning.
    void Show_Qc_Warning();

    friend class Form_Calib;

    // ---- Link state
    QString currentCommand;
    bool connected = false;
    bool online = false;
    bool connecting = false;
    bool portOpen = false;
    int16_t port_number = 0;
    int16_t open_attempts = 0;
    bool navIdle = true;
    QString calData;
    QDateTime calData_read_;  // when calData came from the instrument
    QString last_port_error_;
    bool pump_ok_ = true;  // the last pump of the open loop saw open windows

    // ---- Workflow state
    QString currentSampleId;
    bool advancedMode = false;
    int16_t minReading = 0;
    bool stdPassed = false;
    bool stdRunMode = false;
    QString resultHeader;
    QString resultRow;
    instrument::Scaling last_scaling_;  // the arithmetic behind resultRow
    QString reading_time_;              // names the reading in hand in the provenance journal
    QString timer1_tag_;
    bool handling_reply_ = false;    // Get_Results is taking a reply (its dialogs may be open)
    bool timeout_reported_ = false;  // the 15-second notice of this reading was given
    QString deferred_reply_;         // a measurement reply seen without its terminator
    // An "MS" was sent for a sample or standard reading and its reply is awaited. A measurement
    // reply is taken only while a reading is open; any other is discarded.
    bool reading_open_ = false;
    // A reading ended without its reply (or a reply came that no reading waited for): the
    // instrument may still send it, so the next reading first brings the line back in step.
    bool resync_needed_ = false;
    bool syncing_ = false;          // the line is being brought back in step
    bool record_answered_ = false;  // an "RDCD" reply came since the flag was cleared
    bool idle_answered_ = false;    // a "QSIDLE" reply came since the flag was cleared
    QDateTime last_received_;       // when characters last came in from the instrument
    // The scaling trace of the latest readings, shown after the record in lbl_Calib.
    QStringList trace_readings_;
    bool initialised_ = false;
    bool loaded_ = false;
    bool design_debug_ = false;

    // ---- Hint line
    QTimer* hint_timer_ = nullptr;
    QDateTime command_sent_at_;
    instrument::OfflineReason offline_reason_ = instrument::OfflineReason::None;
    bool qs_idle_seen_ = false;  // the instrument answered QS while not in remote mode
    bool result_shown_ = false;
    bool result_is_standard_ = false;
    QString result_sample_;

    QPointer<Form_StableResult> stable_;
    QPointer<Form_Calib> calib_;
};

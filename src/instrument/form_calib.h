#pragma once
// The three-step calibration of the instrument: four scans of an empty bottle (the zero), four
// scans of the 750 PQ standard (which also give the embedded standard), then the record computed
// and written to the instrument with "WRCD". Scans go out through the station's link; their
// replies come back through the station's Get_Results while the station is in calibration mode.
// Each upload is logged in calibration.csv.

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/variant.h"
#include "shell/controls.h"

class Form_Test;

class Form_Calib : public QWidget {
    Q_OBJECT
  public:
    explicit Form_Calib(Form_Test& station);
    ~Form_Calib() override;

    // ---- Controls
    QLabel* lbl_CalibTitle = nullptr;
    std::array<QLabel*, 3> lbl_Step{};
    std::array<QLabel*, 3> lbl_CalibStepInfo{};
    std::array<shell::ShapeBox*, 4> shp_StepRun{};
    std::array<QLabel*, 4> lbl_StepRun{};
    shell::ShapeBox* shp_Step = nullptr;
    shell::ShapeBox* shp_CalibStepInfo = nullptr;
    std::array<QPushButton*, 3> cmd_Calib{};  // Back, Next (GO / STOP), Cancel
    QTimer* Timer1 = nullptr;

    // ---- Operations
    void Form_Load();
    void Init_Interface();
    void Refresh_Interface();
    void Show_Step_Scans();
    void Upload_Calibration();
    // The reply of a scan (after the command echo was stripped), or null to start a step's scans.
    void Get_Calibration_Result(const platform::Variant& reply);
    void cmd_Calib_Click(int16_t Index);
    void Timer1_Timer();
    // Closes the dialog (any cause); it is deleted once control is back in the event loop.
    void close_dialog();

    // ---- State, for tests
    int16_t step() const { return step_; }
    int16_t scan_number() const { return scan_number_; }
    int16_t scans_in_step() const { return scans_in_step_; }
    bool scanning() const { return scanning_; }
    bool stopped() const { return stopped_; }
    std::optional<double> zero() const { return Zero; }
    std::optional<double> std750() const { return Std750; }
    std::optional<double> emb_std() const { return EmbStd; }
    bool is_closed() const { return closed_; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void build_controls();
    void set_buttons();
    void set_buttons_look(bool scanning_look);
    void start_scan();
    void highlight_step(int index);
    void clear_values();

    Form_Test& station_;
    int16_t step_ = 0;
    int16_t scans_in_step_ = 4;
    int16_t scan_number_ = 0;
    bool scanning_ = false;
    bool stopped_ = false;
    std::array<QString, 5> reading_values_;
    std::array<QString, 5> standard_values_;
    std::optional<double> Zero, ZeroTotal, Std750, Std750Total, EmbStd, EmbStdTotal;
    QString saved_status_;
    QString log_header_;
    QString log_row_;
    bool closed_ = false;
};

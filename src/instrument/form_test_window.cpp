// The instrument station window: its controls and layout, load and unload, the hooks the rack
// screen and the login call, and the two sampling-mode buttons.

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "data/globals.h"
#include "data/messages.h"
#include "instrument/form_calib.h"
#include "instrument/form_stable_result.h"
#include "instrument/form_test.h"
#include "instrument/protocol.h"
#include "instrument/station_labels.h"
#include "instrument/station_logs.h"
#include "instrument/station_pictures.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/seams.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "shell/employee.h"
#include "shell/form_header.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

using platform::RuntimeError;

namespace {

// The window's dark background, applied in Form_Load; gold is the display's text colour and the
// sampling-mode caption and highlight; the panel fill and border colour the sampling-mode box in
// Init.
const QColor kBackground(74, 80, 85);
const QColor kGold(233, 176, 25);
const QColor kPanelFill(23, 49, 74);
const QColor kPanelBorder(87, 99, 110);

// Window width in pixels; the controls are placed in pixels of the designed 96-DPI screen and
// kept in twips.
constexpr int kWindowWidthPx = 420;
// The calibration trace's box and, 10 pixels below it, the row of the three buttons.
constexpr int kCalibBoxHeightPx = 194;
// The trace box starts at y 148, so the buttons start at 148 + 194 + 10 = 352 pixels.
constexpr int kButtonsTopPx = 148 + kCalibBoxHeightPx + 10;

// Every control is placed through here: each pixel value is turned into twips, so 10 px becomes
// 150 twips at the designed 96 DPI (15 twips a pixel).
void place(QWidget* w, int x, int y, int width, int height) {
    shell::set_twips_geometry(
        w, shell::TwipsRect{shell::px_to_twips(x), shell::px_to_twips(y), shell::px_to_twips(width),
                            shell::px_to_twips(height)});
}

// Creates a scaled, hand-cursor picture owned by the parent; the tooltip is set only when one is
// given.
shell::PictureBox* picture(QWidget* parent, const char* name, const QString& tip = QString()) {
    auto* p = new shell::PictureBox(parent);
    p->setPixmap(instrument::load_station_picture(name));
    p->setScaledContents(true);
    p->setCursor(Qt::PointingHandCursor);
    if (!tip.isEmpty()) p->setToolTip(tip);
    return p;
}

}  // namespace

// The debug flag only seeds the check box in build_controls. The comm port may be null, so its
// callback is hooked only when one was made.
Form_Test::Form_Test(bool debug_checked, QWidget* parent)
    : QWidget(parent), design_debug_(debug_checked) {
    // A dialog-type window: the rack screen owns it, so it stays above the rack screen.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("Instrument station");
    setAutoFillBackground(true);
    build_controls();
    MSComm1 = platform::make_comm_port();
    if (MSComm1) MSComm1->set_on_comm([this] { MSComm1_OnComm(); });
}

// The comm callback is cleared first, so no reply can call MSComm1_OnComm on a window being torn
// down; the two dialogs are deleted only while their pointers are still set.
Form_Test::~Form_Test() {
    if (MSComm1) MSComm1->set_on_comm({});
    if (stable_) delete stable_.data();
    if (calib_) delete calib_.data();
}

// Creates every child widget in designed pixels, wires each tap through shell::handle_event, and
// gives the window 420 × 780 pixels; Init later moves and stretches it.
void Form_Test::build_controls() {
    img_JXRResult = new instrument::DisplayPicture(this);
    img_JXRResult->setPixmap(instrument::load_station_picture(instrument::kDisplayPicture));
    img_JXRResult->setScaledContents(true);
    place(img_JXRResult, 10, 10, 400, 110);

    lbl_JXRResult = new QLabel(this);
    lbl_JXRResult->setAlignment(Qt::AlignCenter);
    lbl_JXRResult->setAttribute(Qt::WA_TranslucentBackground);
    lbl_JXRResult->setTextFormat(Qt::PlainText);
    // 16 pixels narrower than the picture; Init shifts it 8 pixels right so the text sits centred
    // with an 8-pixel margin on each side of the 400-pixel display.
    place(lbl_JXRResult, 10, 10, 384, 110);
    Set_Font(lbl_JXRResult, "", "Eurostile", 26, true, kGold);
    // The display is no control: the status and the result stay in gold while the window is
    // disabled for a reading or behind a question.
    QPalette display = lbl_JXRResult->palette();
    display.setColor(QPalette::Disabled, QPalette::WindowText, kGold);
    lbl_JXRResult->setPalette(display);

    lbl_bffr = new instrument::BufferLabel(this);
    place(lbl_bffr, 10, 124, 400, 20);
    Set_Font(lbl_bffr, "", "Arial", 9, false, Qt::white);

    // The record and the scaling trace of every reading fill this box from the top; once it is
    // full the oldest lines give way, so the newest trace is always in view and nothing reaches
    // the buttons below.
    lbl_Calib = new instrument::TraceLabel(this);
    place(lbl_Calib, 10, 148, 400, kCalibBoxHeightPx);

    // One entry per button pair: element 0 is the enabled picture, element 1 the disabled one. At
    // 128 pixels wide with 8-pixel gaps they start at x 10, 146 and 282.
    const struct {
        std::array<shell::PictureBox*, 2>* array;
        const char* on;
        const char* off;
        const char* tip;
        int x;
    } buttons[] = {
        {&img_Connect, instrument::kConnectPicture, instrument::kConnectOffPicture,
         "Click here to connect to JXR (when enabled)", 10},
        {&img_Calib, instrument::kCalibPicture, instrument::kCalibOffPicture,
         "Click here to calibrate JXR (when enabled)", 146},
        {&img_Start, instrument::kStartPicture, instrument::kStartOffPicture,
         "Click here to run sample (when enabled)", 282},
    };
    for (const auto& b : buttons) {
        (*b.array)[0] = picture(this, b.on, b.tip);
        (*b.array)[1] = picture(this, b.off, b.tip);
        place((*b.array)[0], b.x, kButtonsTopPx, 128, 64);
        place((*b.array)[1], b.x, kButtonsTopPx + 70, 128, 64);  // moved onto element 0 by Init
    }

    // The sampling-mode panel, y 430 to 546, holding the caption and the two mode buttons.
    shp_SampleMode = new shell::ShapeBox(this);
    place(shp_SampleMode, 10, 430, 400, 116);
    lbl_Inc = new QLabel("Manual sampling mode", this);
    lbl_Inc->setAlignment(Qt::AlignCenter);
    lbl_Inc->setAttribute(Qt::WA_TranslucentBackground);
    place(lbl_Inc, 20, 436, 380, 22);
    shp_Inc = new shell::ShapeBox(this);
    shp_Inc->hide();
    // Element 0 is the tappable picture and element 1 the lit one. Set_Increment_Mode swaps them,
    // and the click handlers ignore index 1.
    img_incMan[0] =
        picture(this, instrument::kManualPicture, "Click here to initiate manual sampling mode");
    img_incMan[1] =
        picture(this, instrument::kManualOnPicture, "Click here to initiate manual sampling mode");
    img_IncAuto[0] =
        picture(this, instrument::kAutoPicture, "Click here to automatically select next sample");
    img_IncAuto[1] =
        picture(this, instrument::kAutoOnPicture, "Click here to automatically select next sample");
    place(img_incMan[0], 40, 468, 150, 64);
    // Parked below their partners until Init moves them onto element 0.
    place(img_incMan[1], 40, 560, 150, 64);
    place(img_IncAuto[0], 230, 468, 150, 64);
    place(img_IncAuto[1], 230, 560, 150, 64);

    frame_debug = new QGroupBox(this);
    place(frame_debug, 10, 560, 400, 200);
    auto* debug_layout = new QVBoxLayout(frame_debug);
    chk_debug = new QCheckBox("debug", frame_debug);
    chk_debug->setChecked(design_debug_);
    // Light on the dark window, as the station's other captions are.
    QPalette caption = chk_debug->palette();
    caption.setColor(QPalette::WindowText, QColor(224, 224, 224));
    chk_debug->setPalette(caption);
    // A touch target, not only a mouse one.
    chk_debug->setMinimumSize(90, 34);
    chk_debug->setStyleSheet("QCheckBox::indicator { width: 22px; height: 22px; }");
    // Shows the instrument replies in the debug frame; the station writes it and the user cannot
    // edit it.
    txt_Bffr = new QPlainTextEdit(frame_debug);
    txt_Bffr->setReadOnly(true);
    // Written only by the station, a line per reply all day: no undo history to keep.
    txt_Bffr->setUndoRedoEnabled(false);
    cmd_QcChart = new QPushButton("QC CHART", frame_debug);
    cmd_QcChart->setToolTip("Click here to see the quality-control chart of the standard");
    cmd_QcChart->setFixedSize(120, 34);
    cmd_QcChart->setFocusPolicy(Qt::NoFocus);
    auto* debug_row = new QHBoxLayout;
    debug_row->addWidget(chk_debug);
    debug_row->addStretch(1);
    debug_row->addWidget(cmd_QcChart);
    debug_layout->addLayout(debug_row);
    debug_layout->addWidget(txt_Bffr);

    // Over the lower edge of the display, so that it sits beside the standard's outcome.
    lbl_QcWarning = new QLabel(this);
    lbl_QcWarning->setTextFormat(Qt::PlainText);
    lbl_QcWarning->setAlignment(Qt::AlignCenter);
    lbl_QcWarning->setStyleSheet(
        "QLabel { background: #FFC107; color: #000000; font: bold 10pt 'Arial'; }");
    // The display picture spans y 10 to 120, so the warning band runs 92 to 114, inside its lower
    // edge.
    place(lbl_QcWarning, 20, 92, 364, 22);
    lbl_QcWarning->hide();

    // The hint line shares the display's foot with the warning, which goes first.
    lbl_Hint = new QLabel(this);
    lbl_Hint->setTextFormat(Qt::PlainText);
    lbl_Hint->setAlignment(Qt::AlignCenter);
    lbl_Hint->setWordWrap(true);
    lbl_Hint->setAttribute(Qt::WA_TranslucentBackground);
    lbl_Hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbl_Hint->setStyleSheet("QLabel { color: #FFFFFF; font: bold 9pt 'Arial'; }");
    // Covers about the same band as the warning (86 to 118); refresh_hint hides it while the
    // warning is visible. It lets mouse events pass to the display beneath.
    place(lbl_Hint, 18, 86, 368, 32);
    lbl_Hint->hide();
    // Polls refresh_hint four times a second between Form_Load and Form_Unload, so a hint that
    // depends on a command's age keeps up to date without any event.
    hint_timer_ = new QTimer(this);
    hint_timer_->setInterval(250);
    connect(hint_timer_, &QTimer::timeout, this, &Form_Test::refresh_hint);
    // Keeps what the hint needs about the last shown result: that one is on screen, whether it was
    // read in standard mode, and for which sample.
    connect(this, &Form_Test::readingScaled, this, [this](const QString&) {
        result_shown_ = true;
        result_is_standard_ = stdRunMode;
        result_sample_ = currentSampleId;
    });

    // Timer1 is the timer that Hibernate stops and ReActivate restarts; Timer2 has a five-second
    // interval.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setInterval(5000);

    // Each tap runs inside shell::handle_event. The index tells a handler which picture of a pair
    // was tapped, and the sampling-mode handlers act only on index 0.
    connect(cmd_QcChart, &QPushButton::clicked, this,
            [this] { shell::handle_event([&] { cmd_QcChart_Click(); }); });
    connect(img_Connect[0], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Connect_Click(0); }); });
    connect(img_Connect[1], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Connect_Click(1); }); });
    connect(img_Calib[0], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Calib_Click(0); }); });
    connect(img_Calib[1], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Calib_Click(1); }); });
    connect(img_Start[0], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Start_Click(0); }); });
    connect(img_Start[1], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_Start_Click(1); }); });
    connect(img_incMan[0], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_incMan_Click(0); }); });
    connect(img_incMan[1], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_incMan_Click(1); }); });
    connect(img_IncAuto[0], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_IncAuto_Click(0); }); });
    connect(img_IncAuto[1], &shell::TapLabel::clicked, this,
            [this] { shell::handle_event([&] { img_IncAuto_Click(1); }); });

    // The designed size; Init later stretches the height down to the screen's bottom edge.
    shell::set_twips_geometry(
        this, shell::TwipsRect{0, 0, shell::px_to_twips(kWindowWidthPx), shell::px_to_twips(780)});
}

QString Form_Test::settings_file() {
    return g().Station_Dir + "settings.txt";
}

// Returns null when the rack screen isn't loaded, rather than touching forms().Rack(), which would
// load it. It also returns null when that form isn't a Form_Rack.
Form_Rack* Form_Test::rack_screen() const {
    if (!forms().rack_loaded()) return nullptr;
    return dynamic_cast<Form_Rack*>(&forms().Rack());
}

// Enables or disables this window, the rack screen's top-level window and, only when asked, the
// header. The loaded checks keep this from loading a screen just to disable it.
void Form_Test::set_working_windows_enabled(bool enabled, bool header_too) {
    setEnabled(enabled);
    if (forms().rack_loaded()) {
        if (QWidget* rack = forms().Rack().window()) rack->setEnabled(enabled);
    }
    if (header_too && forms().header_loaded()) forms().Header().setEnabled(enabled);
}

// Re-enables the window but takes focus only while it is visible.
void Form_Test::enable_and_focus() {
    setEnabled(true);
    if (isVisible()) {
        activateWindow();
        setFocus();
    }
}

// On a missing entry, or a value that doesn't fit int16 (for example "40000"), it alerts, returns
// false and leaves *value unchanged, so the caller picks the fallback.
bool Form_Test::read_setting(const QString& name, int16_t* value) {
    SettingsList& list = the_Rack().Settings();
    if (!list.Contains(name)) {
        Show_Alert("The setting " + name + " is missing from " + settings_file() +
                   ".\r\n\r\nAdd a line " + name + ";<value>;<description> to that file.");
        return false;
    }
    const platform::Variant v = list.Item(name).Value;
    try {
        *value = v.to_int16();
        return true;
    } catch (const RuntimeError&) {
        Show_Alert("The setting " + name + " in " + settings_file() + " is \"" + v.text_or_empty() +
                   "\", which is not a whole number from -32768 to 32767.");
        return false;
    }
}

// ---- Load and unload -------------------------------------------------------------------------

void Form_Test::Form_Load() {
    // Debug mode is only ever switched on here, never off.
    loaded_ = true;
    if (chk_debug->isChecked()) g().Debug_Mode = true;

    // The station folder is the working directory, in simulation mode too.
    g().Station_Dir = platform::working_dir();
    g().Images_Dir = platform::with_separator(g().Station_Dir + "images");
    const QString results = g().Station_Dir + instrument::kResultsFolder;
    // The folder is created only when missing. A failure only warns, and the load goes on, since
    // the database save doesn't depend on it.
    if (!platform::folder_exists(results) && !platform::create_folder(results)) {
        Show_Alert("The results folder " + results +
                   " cannot be created.\r\n\r\nResults are saved to the laboratory database, "
                   "but the monthly results log cannot be written until the folder exists.");
    }

    // The station starts with no passed standard, no calibration and no calibration record. With
    // calData empty, Show_Start_Button keeps the start button off unless debug mode is on.
    stdPassed = false;
    advancedMode = false;
    isCalibrated = false;
    calData.clear();

    the_Employee().Station = "JXR";
    forms().Header().showStation();

    Rack& rack = the_Rack();
    rack.softWare_Name = "JXR";
    // If the settings can't be read, the load still goes on; read_setting then reports the missing
    // MIN_JXR_READING and falls back to 0.
    try {
        rack.Load_Software_settings();
    } catch (const RuntimeError& e) {
        Show_Alert("The station settings cannot be read from " + settings_file() + ":\r\n\r\n" +
                   e.description());
    }
    if (!read_setting("MIN_JXR_READING", &minReading)) minReading = 0;

    // The rack screen fetches its first rack with this test group, so it must be set before the
    // rack screen is first touched below.
    g().Curr_TestGroup = g().Debug_Mode ? "PrtCount" : "PQ";

    // The first touch of the rack screen loads it; its load calls Init and User_Login here and
    // fetches the first rack with the test group already set.
    if (Form_Rack* rack_form = dynamic_cast<Form_Rack*>(&forms().Rack())) {
        // The save button is shown but toggled off; results are saved one by one as they are
        // measured.
        rack_form->img_save->setVisible(true);
        rack_form->Save_bttn_toggle(false);
    }
    // A build without the rack screen still gets the station's own layout.
    if (!initialised_) Init();

    // The dark background, set after Init so the whole window carries it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    // The display reads OFFLINE until a connection is made.
    lbl_JXRResult->setText("--- OFFLINE ---");
    // The hint is refreshed at once so it appears without waiting for the first 250 ms tick.
    hint_timer_->start();
    refresh_hint();
}

// The hint timer stops first so no refresh runs while the dialogs close and the port shuts.
void Form_Test::Form_Unload() {
    hint_timer_->stop();
    if (calib_) calib_->close_dialog();
    close_stable_result();
    if (!MSComm1) return;
    // Taking leave of the instrument only makes sense on an open line; a port that was never
    // opened is left alone instead of waiting a second for nothing.
    bool open = false;
    // If asking for the port's state fails, the port is treated as closed and the farewell is
    // skipped.
    platform::ignore_error([&] { open = MSComm1->PortOpen(); });
    if (!open) return;
    // The instrument is told to leave; then events are pumped while whole_seconds_between still
    // reports at most 1, so its reply is handled before the line closes. It stops early if
    // pump_events returns false.
    SendCommand("EXITRC");
    const QDateTime start = platform::now();
    while (instrument::whole_seconds_between(start, platform::now()) <= 1) {
        if (!platform::pump_events()) break;
    }
    // Each closing step ignores its own error, so one failure doesn't skip the rest; portOpen is
    // cleared whatever happened.
    platform::ignore_error([&] { MSComm1->set_InputLen(0); });
    platform::ignore_error([&] { MSComm1->set_Break(true); });
    platform::ignore_error([&] { MSComm1->set_PortOpen(false); });
    portOpen = false;
}

// ---- Hooks of the rack screen and the login ------------------------------------------------

void Form_Test::Init() {
    // Set first so that Form_Load, which runs Init itself only when the rack screen hasn't,
    // doesn't lay the window out twice.
    initialised_ = true;
    the_Employee().Station = "JXR";

    const QColor white(255, 255, 255);
    Set_Font(lbl_Calib, "", "Arial", 12, true, white);
    lbl_Calib->setAttribute(Qt::WA_TranslucentBackground);
    Set_Font(lbl_Inc, "", "Arial", 10, true, kGold);
    shp_Inc->FillSolid = true;
    shp_Inc->FillColor = kGold;
    shp_Inc->BorderColor = kGold;
    shp_SampleMode->FillSolid = true;
    shp_SampleMode->FillColor = kPanelFill;
    shp_SampleMode->BorderColor = kPanelBorder;

    // Below the header, with the left edge where the rack screen's panel ends.
    Form_Header& header = forms().Header();
    // The window's top is the header's bottom edge; its left edge is g().Rack_Right.
    const double top = shell::twips_top(&header) + shell::twips_height(&header);
    shell::move_twips(this, g().Rack_Right, top);

    Form_Rack* rack = rack_screen();
    if (rack) {
        // The rack screen is given this window's top and height, so the two sit side by side.
        shell::set_twips_top(rack, shell::twips_top(this));
        shell::set_twips_height(rack, shell::twips_height(this));
        // Room for 1.5 priority images, clamped to int16 for Resize_Rack; a 360-twip image gives
        // 540.
        const double offset = 1.5 * shell::twips_height(rack->img_Priority);
        rack->Resize_Rack(0, static_cast<int16_t>(std::clamp(offset, 0.0, 32767.0)));
    }
    // Width from the header's main panel to the display picture's right edge, in screen twips.
    // Example: window left 3000, picture left 150 and width 6000, header left 0, panel left 150
    // gives 9000, clamped to 0..32767.
    const double header_width = shell::twips_left(this) + shell::twips_left(img_JXRResult) +
                                shell::twips_width(img_JXRResult) - shell::twips_left(&header) -
                                shell::twips_left(header.shp_mainPanel);
    header.Resize_Panel(static_cast<int16_t>(std::clamp(header_width, 0.0, 32767.0)));

    shell::set_twips_left(lbl_JXRResult, shell::twips_left(img_JXRResult) + shell::px_to_twips(8));

    // Calibrate and Start begin disabled: the off picture is laid over the on one, shown, and the
    // on one hidden. Connect keeps its on picture showing, with its off picture laid over it but
    // hidden.
    for (auto* pair : {&img_Calib, &img_Start}) {
        shell::move_twips((*pair)[1], shell::twips_left((*pair)[0]), shell::twips_top((*pair)[0]));
        (*pair)[1]->setVisible(true);
        (*pair)[0]->setVisible(false);
    }
    shell::move_twips(img_Connect[1], shell::twips_left(img_Connect[0]),
                      shell::twips_top(img_Connect[0]));
    img_Connect[1]->setVisible(false);

    // Starts in advanced sampling mode, unless a connection or calibration is under way at that
    // moment, when the click is ignored.
    img_IncAuto_Click(0);
    img_IncAuto[0]->lower();
    shp_SampleMode->lower();
    // The lit pictures go onto the tappable ones only after Set_Increment_Mode has sized the
    // highlight from element 0's geometry.
    shell::move_twips(img_IncAuto[1], shell::twips_left(img_IncAuto[0]),
                      shell::twips_top(img_IncAuto[0]));
    shell::move_twips(img_incMan[1], shell::twips_left(img_incMan[0]),
                      shell::twips_top(img_incMan[0]));

    // Down to the screen's bottom edge: the window lies whole on the screen, below the header.
    // (A window reaching past the screen's edge is pushed back onto it by a window manager, over
    // the header.)
    shell::set_twips_height(this,
                            std::max(0.0, shell::screen_height_twips() - shell::twips_top(this)));
    // The rack screen follows this window's new height, and its exit button is placed two
    // exit-label heights below the rack panel.
    if (rack) {
        shell::set_twips_height(rack, shell::twips_height(this));
        // The exit button under the rack panel, its tap area around it.
        const double panel_bottom =
            shell::twips_top(rack->shp_rackPanel) + shell::twips_height(rack->shp_rackPanel);
        shell::move_twips(rack->img_Exit, shell::twips_left(rack->shp_rackPanel),
                          panel_bottom + 2 * shell::twips_height(rack->lbl_exit));
        // The label is moved 10 pixels up and left of the button, making the tap area around it.
        shell::move_twips(rack->lbl_exit,
                          shell::twips_left(rack->img_Exit) - 10 * shell::px_to_twips(1),
                          shell::twips_top(rack->img_Exit) - 10 * shell::px_to_twips(1));
    }
}

// Each result is saved as soon as it is measured, so showing the station marks the results as
// saved and refreshes the buttons.
void Form_Test::Quick_Show(int16_t) {
    Show_Start_Button(connected);
    g().Results_Saved = true;
}

void Form_Test::Quick_Hide() {}

void Form_Test::Rack_OnClick() {
    Show_Start_Button(connected);
}

// These rack-screen hooks answer with fixed values; no state of this window is read.
bool Form_Test::Rack_Refresh(bool) {
    return true;
}

bool Form_Test::AllSaved() {
    return false;
}

bool Form_Test::Save_Results() {
    // Each result is saved right after it was measured.
    return false;
}

// Remembers in timer1_tag_ whether Timer1 was running ("1" or "0"). ReActivate restarts it only
// for "1" and then clears the tag, so a second ReActivate leaves the timer stopped.
void Form_Test::Hibernate() {
    timer1_tag_ = Timer1->isActive() ? "1" : "0";
    Timer1->stop();
}

void Form_Test::ReActivate() {
    if (timer1_tag_ == "1") Timer1->start();
    timer1_tag_.clear();
}

void Form_Test::Nav_Start() {
    navIdle = false;
}

void Form_Test::Nav_End() {
    navIdle = true;
}

// ---- Buttons ------------------------------------------------------------------------------------

void Form_Test::Show_Calib_Button() {
    // The calibrate button is live only while connected.
    img_Calib[0]->setVisible(connected);
    img_Calib[1]->setVisible(!connected);
}

void Form_Test::Show_Start_Button(bool enable) {
    Show_Calib_Button();
    // Start is live when connected, given a calibration record and an enable; in debug mode the
    // record and the enable aren't needed, though connected still chooses which picture shows.
    if ((!calData.isEmpty() && enable) || g().Debug_Mode) {
        img_Start[0]->setVisible(connected);
        img_Start[1]->setVisible(!connected);
    } else {
        img_Start[0]->setVisible(false);
        img_Start[1]->setVisible(true);
    }
}

// Ignored while connecting, and for the lit picture at index 1; the advanced button is also
// ignored during calibration.
void Form_Test::img_incMan_Click(int16_t Index) {
    if (Index != 0 || connecting) return;
    advancedMode = false;
    Set_Increment_Mode(img_incMan, img_IncAuto, "Manual sampling mode");
}

void Form_Test::img_IncAuto_Click(int16_t Index) {
    if (Index != 0 || connecting || isCalibrating) return;
    advancedMode = true;
    Set_Increment_Mode(img_IncAuto, img_incMan, "Advanced sampling mode");
}

// The gold highlight is 60 twips (4 pixels) larger than the chosen button on each side; at x 230
// px (3450 twips) it starts at 3390 and is 120 twips wider. The panel goes to the back and the
// highlight sits just under the lit picture.
void Form_Test::Set_Increment_Mode(std::array<shell::PictureBox*, 2>& on,
                                   std::array<shell::PictureBox*, 2>& off, const QString& caption) {
    const shell::TwipsRect r = shell::twips_geometry(on[0]);
    shell::set_twips_geometry(
        shp_Inc, shell::TwipsRect{r.left - 60, r.top - 60, r.width + 120, r.height + 120});
    shp_Inc->setVisible(true);
    on[1]->setVisible(true);
    on[0]->setVisible(false);
    off[0]->setVisible(true);
    off[1]->setVisible(false);
    lbl_Inc->setText(caption.toUpper());
    shp_SampleMode->lower();
    shp_Inc->stackUnder(on[1]);
    on[0]->raise();
    on[1]->raise();
}

// Builds a snapshot of the connection, command and result state for station_hint. The command's
// age is set only once a command was sent. Busy means a result or calibration dialog is open or a
// calibration is running.
void Form_Test::refresh_hint() {
    instrument::HintState s;
    s.connecting = connecting;
    s.port_open = portOpen;
    s.port = port_number;
    s.command = currentCommand;
    if (command_sent_at_.isValid()) s.command_age_ms = command_sent_at_.msecsTo(platform::now());
    s.online = online;
    s.connected = connected;
    s.standard_passed = stdPassed;
    s.busy = stable_ || calib_ || isCalibrating;
    s.offline = offline_reason_;
    s.result_shown = result_shown_;
    s.result_is_standard = result_is_standard_;
    s.result_sample = result_sample_;
    s.current_sample = currentSampleId;
    const QString hint = g().Debug_Mode ? QString() : instrument::station_hint(s);
    // Text and visibility change only when they differ, so the 250 ms polling doesn't repaint for
    // nothing; debug mode always gives an empty hint, so the hint stays hidden.
    if (lbl_Hint->text() != hint) lbl_Hint->setText(hint);
    const bool show = !hint.isEmpty() && !lbl_QcWarning->isVisible();
    if (lbl_Hint->isVisible() != show) lbl_Hint->setVisible(show);
}

#pragma once
// The rack screen: the current rack as a panel of 20 sample tiles (4 columns, 5 rows) with the
// rack's name and date, the PREV / NEXT / FIND navigation buttons, the row of priority filter
// buttons above the panel, the save button and the exit button. A tap on a tile hands that sample
// to the instrument station beside it; the station measures it and writes the result back into
// the tile (lbl_Result) and redraws it (Init_Rack_Position).
//
// Geometry is kept in twips (see shell/twips.h); the layout arithmetic and the tile colours are
// plain functions in racks/rack_grid.h.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "racks/control_array.h"
#include "racks/scan_reader.h"
#include "shell/controls.h"
#include "shell/forms.h"

class InstrumentStation;
class Form_Search;

class Form_Rack : public QWidget, public RackScreen {
    Q_OBJECT
  public:
    static constexpr int kTiles = 20;
    static constexpr int kColumns = 4;
    static constexpr int kRows = 5;

    explicit Form_Rack(QWidget* parent = nullptr);
    ~Form_Rack() override;

    // ---- Controls (other windows reach into this one by these names)
    ControlArray<shell::ShapeBox, kTiles> shp_sample;  // tile backgrounds and borders
    ControlArray<shell::TapLabel, kTiles> lbl_sample;  // CR LF + work order; Tag = status drawn
    ControlArray<shell::TapLabel, kTiles> lbl_Info;    // top line: target weight
    ControlArray<shell::TapLabel, kTiles> lbl_Result;  // bottom line: result text
    ControlArray<shell::PictureBox, kTiles> img_sample_status_screen;
    ControlArray<shell::PictureBox, kTiles> img_sample_status_water;
    ControlArray<shell::PictureBox, kTiles> img_sample_status_picture;
    ControlArray<shell::PictureBox, 3> bttn_Nav;  // tags "PREV", "NEXT", "FIND"

    shell::PictureBox* img_Priority = nullptr;  // all priorities; tag "PRIORITY"
    shell::PictureBox* img_retest = nullptr;
    shell::PictureBox* img_rush = nullptr;
    shell::PictureBox* img_urgent = nullptr;
    shell::PictureBox* img_critical = nullptr;
    // Hidden holders of the "on" and "idle" pictures of each priority button.
    shell::PictureBox* img_retest_on = nullptr;
    shell::PictureBox* img_rush_on = nullptr;
    shell::PictureBox* img_urgent_on = nullptr;
    shell::PictureBox* img_critical_on = nullptr;
    shell::PictureBox* img_retest_idle = nullptr;
    shell::PictureBox* img_rush_idle = nullptr;
    shell::PictureBox* img_urgent_idle = nullptr;
    shell::PictureBox* img_critical_idle = nullptr;

    shell::PictureBox* img_save = nullptr;
    shell::PictureBox* img_save_on = nullptr;    // hidden: picture of a save that is waiting
    shell::PictureBox* img_save_idle = nullptr;  // hidden: picture of nothing to save

    shell::PictureBox* img_Exit = nullptr;
    shell::TapLabel* lbl_exit = nullptr;  // transparent tap area over the exit button

    QLabel* lbl_rackDesc = nullptr;
    QLabel* lbl_RackDate = nullptr;
    QLabel* lbl_RackStatus = nullptr;
    QLabel* lbl_Hidden = nullptr;  // below the panel: positions beyond the tiles, if any
    shell::PictureBox* img_ptr = nullptr;  // rack marker, shown while a rack is loaded

    shell::ShapeBox* shp_rackPanel = nullptr;
    ControlArray<shell::ShapeBox, 1> shp_holder;  // the tile frame; tag "RACK"
    shell::ShapeBox* shp_ActiveWO = nullptr;      // always hidden
    QLabel* lbl_ActiveWo = nullptr;               // always hidden
    QComboBox* cbo_TestGroups = nullptr;          // present, not used

    // ---- Form fields
    int16_t rack_width = 0;   // tile width, twips; 115 pixels when the screen loads with 0
    int16_t rack_height = 0;  // tile height, twips; 90 pixels likewise
    std::array<double, 4> Priority_Left{};  // the four priority button slots (left edges, twips)
    shell::PictureBox* Curr_Priority_Img = nullptr;  // the priority button shown as chosen

    // ---- Public interface
    void Reset_Interface();
    // Redraws tile Index from rack position Index (item Index + 1); nothing for 20 or more.
    void Init_Rack_Position(int16_t Index);
    // Lays out panel, frame, tiles and buttons (twips offsets).
    void Resize_Rack(int16_t iOffsetX, int16_t iOffsetY);
    void Save_bttn_toggle(bool isOn);
    void Refresh_Priority();
    // True when the technician chose to stay (the save question's exit button).
    bool Requires_saving();
    // Chooses a rack through the search dialog and loads it. Index 0..2 is the navigation
    // button whose tag is the action; a negative Index means "FIND".
    void Get_Racks(int16_t Index, const QString& sRackName);
    void bttn_Nav_Click(int16_t Index);
    void Rack_Pos_Activate(int16_t Index);
    void Rack_Pos_DeActivate(int16_t Index);
    // Does what a tap on tile Index does.
    void RUN_sample(int16_t Index);
    // The next tile after LastPos whose status is "READY", wrapping round to the start; LastPos
    // itself when no other tile is ready; a negative LastPos unchanged.
    int16_t Get_Next_Rack_Position(int16_t LastPos);
    void lbl_status_update();

    // ---- Event handlers
    void Form_Load() override;
    void Form_Unload() override;
    void img_Priority_Click();
    void img_retest_Click();
    void img_rush_Click();
    void img_urgent_Click();
    void img_critical_Click();
    void lbl_sample_Click(int16_t Index);
    void lbl_Info_Click(int16_t Index);
    void lbl_Result_Click(int16_t Index);
    void img_sample_status_screen_Click(int16_t Index);
    void img_sample_status_water_Click(int16_t Index);
    void img_sample_status_picture_Click(int16_t Index);
    void img_save_Click();
    void img_Exit_Click();
    void lbl_exit_Click();

    // ---- Station screen
    QWidget* window() override { return this; }
    // Shows the rack screen and keeps the windows it owns (header, instrument station) above it.
    void Show(QWidget* owner = nullptr) override;

    // A work order read by the barcode scanner: finds its rack as the search dialog's number
    // search does, loads and acquires that rack when it is another one, and opens the sample's
    // tile. A work order that no outstanding rack holds is reported.
    void Scan_WorkOrder(const QString& digits);
    // Whether keys typed now are watched for a scan: the working screens are in front, nothing
    // runs over them (status word "ACTIVE", no modal dialog), and the key went to one of them.
    bool scanner_listening(const QWidget* key_window) const;

    // True while the loaded rack is held by another employee or station (the screen says so).
    bool rack_held_elsewhere() const { return held_elsewhere_; }

  protected:
    // Watches the keys of the working screens for the barcode scanner.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_controls();
    // Loads the rack the search (or a scan) chose and shows it; a work order found on it opens
    // its tile, otherwise PREV/NEXT/FIND show for the rack's place in the list.
    void show_chosen_rack(const QString& description, int16_t index, bool sample_found,
                          const QString& work_order, int16_t items, int16_t current);
    // Runs a navigation: the station pauses, the status line says so, both come back after.
    void navigate(const std::function<void()>& body);
    void Show_Rack();
    QColor Tile_Color(int16_t index, bool background, const QString& status,
                      const QString& priority, int16_t run_no) const;
    void Select_Sample(const QString& work_order);
    shell::PictureBox* Priority_Button(const QString& word) const;
    void Set_Priority_Image(const QString& word, bool on);
    void Filter_By_Priority(const QString& word);
    // Loads the described rack; a load that fails is reported and leaves an empty rack on screen.
    bool load_rack(const QString& description);
    void set_nav_buttons(int16_t items, int16_t current);
    // Notes whether the acquisition left the rack with another holder and shows who it is.
    void show_holder(bool acquired);
    // Makes w a window of this screen: the window system keeps it above this one.
    void own(QWidget* w);
    // The windows this screen owns that are loaded: the instrument station and the header.
    std::vector<QWidget*> owned_windows();
    void raise_owned_windows();
    // The instrument station beside this screen; null when the build has none.
    InstrumentStation* station() const;
    // The program is ending (an exit is under way).
    static bool exiting();

    bool held_elsewhere_ = false;
    rackscan::ScanReader scan_reader_;
    // A key event climbs from the focus widget to its parents: it is read once, where it starts.
    const QEvent* last_key_event_ = nullptr;
    QPointer<QWidget> last_key_receiver_;
    bool last_key_taken_ = false;
};

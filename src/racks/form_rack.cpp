/*
 * Builds and drives the rack screen, a panel of sample tiles with navigation, priority filter,
 * save and exit buttons. build_controls creates every control once from pixel sizes converted to
 * twips, and wires each tap through guarded so that a RuntimeError becomes an alert instead of
 * ending the event. Form_Load styles the screen, lays it out with Resize_Rack and Show_Rack,
 * starts the instrument station and fetches a first rack. Each change of rack runs inside
 * navigate: the held rack is released with "PUT", Form_Search chooses, and show_chosen_rack loads
 * the new rack and takes it with "GET". Selection, saving and filtering share state through the
 * g() globals, chiefly Current_Position, Edited_Sample, Results_Saved and Priority_Filter.
 */
#include "racks/form_rack.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QPixmap>
#include <QWindow>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "data/globals.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/app_log.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "platform/variant.h"
#include "racks/form_search.h"
#include "racks/instrument_station.h"
#include "racks/rack.h"
#include "racks/rack_grid.h"
#include "racks/rack_pictures.h"
#include "shell/dialog_common.h"
#include "shell/employee.h"
#include "shell/fonts.h"
#include "shell/form_alert_yesno.h"
#include "shell/form_header.h"
#include "shell/form_login.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

using platform::RuntimeError;
using platform::trim_blanks;
using shell::TwipsRect;

namespace {

// The idle save picture is loaded in three places: the visible save button, its hidden idle look,
// and Reset_Interface, which restores it.
constexpr const char* kSaveIdlePicture = "bttn_save_idle.jpg";
// The question Requires_saving puts to the technician before leaving a rack that has unsaved
// edits.
constexpr const char* kSaveQuestion =
    "One or more records have been modified.  Do you want to save the results?";

// Designed sizes and places in pixels (96 DPI); the screen works in twips from them.
constexpr int kPanelLeftPx = 5;
constexpr int kInfoHeightPx = 18;
constexpr int kResultHeightPx = 22;
constexpr int kMarkerPx = 24;
constexpr int kDescHeightPx = 38;
// Measured from the panel's left edge, so the description clears the rack marker placed 3 px
// inside the panel.
constexpr int kDescLeftPx = 42;  // right of the rack marker
constexpr int kDescWidthPx = 300;
constexpr int kDateWidthPx = 270;
constexpr int kStatusWidthPx = 330;
constexpr int kFooterLabelHeightPx = 22;
constexpr int kHiddenNoteHeightPx = 44;
// Priority slot k is placed at kPanelLeftPx + k × 105 px: the "all" button at 5 px and the fourth
// filter slot at 425 px.
constexpr int kPrioritySlotStepPx = 105;
// Widens the exit tap area on every side and also spaces the exit button below the save row.
constexpr int kExitTapMarginPx = 10;

// Twips per pixel of the screen in use; at 96 DPI this is 15, so px(18) gives 270 twips.
double tpp() {
    return shell::screen_twips_per_pixel();
}
double px(double pixels) {
    return pixels * tpp();
}
TwipsRect px_rect(double left, double top, double width, double height) {
    return TwipsRect{px(left), px(top), px(width), px(height)};
}

// Fore colour in every state of the window, so the tiles stay readable while the instrument
// station has the rack screen disabled during a reading.
void set_fore(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, colour);
        pal.setColor(group, QPalette::Text, colour);
    }
    w->setPalette(pal);
}

void set_background(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    // Without auto-fill the Window colour in the palette is not painted behind the widget.
    w->setAutoFillBackground(true);
}

// The stations whose tiles carry the three status markers; Init_Rack_Position leaves the markers
// alone for any other station.
bool is_screening_station(const QString& station) {
    return station == "SCREENING" || station == "SCREEN" || station == "SPAT" ||
           station == "VISUAL";
}

// What the technician is told when an action of this screen fails.
QString failure_text(const RuntimeError& e) {
    // A lost database connection gets the shared wording; any other failure shows its own
    // description and number.
    if (e.number() == platform::err::ConnectionFailed) return shell::kDatabaseUnreachable;
    return QString("The rack screen could not finish: %1 (error %2).")
        .arg(e.description())
        .arg(e.number());
}

// A read of a result set that the database layer has already reported (its alert has been
// shown) would only repeat the same news.
bool already_reported(const RuntimeError& e) {
    return e.number() == platform::err::Database;
}

// Runs an event's body: a failure reaching the top of the event is told to the technician and
// the screen stays as it was.
void guarded(const std::function<void()>& body) {
    // Only RuntimeError is caught; any other exception leaves the event body unchanged.
    try {
        body();
    } catch (const RuntimeError& e) {
        if (!already_reported(e)) Show_Alert(failure_text(e));
    }
}

shell::PictureBox* picture(QWidget* parent, const QPixmap& pm, const TwipsRect& r,
                           const QString& tag = QString(), const QString& tip = QString()) {
    // The Tag carries the control's word (PREV, RUSH and so on), which the click handlers read
    // back to decide what to do.
    auto* p = new shell::PictureBox(parent);
    p->setPixmap(pm);
    shell::set_twips_geometry(p, r);
    p->Tag = tag;
    if (!tip.isEmpty()) p->setToolTip(tip);
    p->setCursor(Qt::PointingHandCursor);
    return p;
}

QPixmap pm(const QImage& image) {
    return QPixmap::fromImage(image);
}

}  // namespace

Form_Rack::Form_Rack(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle("Rack");
    shell::register_font_substitutes();
    // A heavy sans face where the workstation lacks the one the rack name asks for.
    QFont::insertSubstitutions("Arial Black",
                               QStringList{"Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
    // The controls must exist before Form_Load, which styles them and hands them to Resize_Rack.
    build_controls();
    // The barcode scanner types into whichever working screen has the keyboard.
    qApp->installEventFilter(this);
}

Form_Rack::~Form_Rack() {
    // The application-wide filter is removed so that no key event reaches a screen that is being
    // destroyed.
    qApp->removeEventFilter(this);
}

void Form_Rack::build_controls() {
    using rackpictures::kNavSize;
    using rackpictures::kPrioritySize;
    set_background(this, QColor(74, 80, 85));
    shell::set_twips_geometry(
        this, TwipsRect{0, 1440, shell::screen_width_twips(), shell::screen_height_twips()});

    const int tile_w = rackgrid::kDefaultTileWidthPx;
    const int tile_h = rackgrid::kDefaultTileHeightPx;
    const int gap = rackgrid::kTileGapPx;
    // Four columns and five rows of tiles, with one gap before, between and after each tile.
    const int frame_w = 4 * tile_w + 5 * gap;
    const int frame_h = 5 * tile_h + 6 * gap;
    const int panel_top = kNavSize.height() + kPrioritySize.height() / 2;
    const int frame_top = panel_top + kNavSize.height() + 10;
    const int frame_left = kPanelLeftPx + 5;

    // Square corners: the rack marker sits in the panel's top left corner.
    shp_rackPanel = new shell::ShapeBox(this, shell::ShapeBox::Kind::Rectangle);
    shp_rackPanel->BorderWidth = 2;
    // The 83 px below the frame hold the footer line: lbl_RackDate is placed so that its bottom
    // meets the panel's bottom.
    shell::set_twips_geometry(shp_rackPanel,
                              px_rect(kPanelLeftPx, panel_top, frame_w + 10, frame_h + 83));

    auto* frame = new shell::ShapeBox(this, shell::ShapeBox::Kind::RoundedRectangle);
    frame->Tag = "RACK";
    frame->BorderWidth = 2;
    shell::set_twips_geometry(frame, px_rect(frame_left, frame_top, frame_w, frame_h));
    // Slot 0 is the rack frame: Form_Load styles the control tagged "RACK" apart from the others,
    // and Resize_Rack reads and moves slot 0.
    shp_holder.slot(0) = frame;

    img_ptr = picture(this, pm(rackpictures::rack_pointer()),
                      px_rect(kPanelLeftPx + 3, panel_top + 4, rackpictures::kPointerSize.width(),
                              rackpictures::kPointerSize.height()));
    img_ptr->setCursor(Qt::ArrowCursor);
    // Hidden until show_chosen_rack shows a rack; Reset_Interface hides it again.
    img_ptr->hide();

    lbl_rackDesc = new QLabel(this);
    shell::set_twips_geometry(lbl_rackDesc,
                              px_rect(kPanelLeftPx + kDescLeftPx, frame_top - kDescHeightPx * 1.1,
                                      kDescWidthPx, kDescHeightPx));
    lbl_rackDesc->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_RackDate = new QLabel(this);
    lbl_RackDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shell::set_twips_geometry(lbl_RackDate, px_rect(kPanelLeftPx + frame_w + 5 - kDateWidthPx,
                                                    panel_top + frame_h + 83 - kFooterLabelHeightPx,
                                                    kDateWidthPx, kFooterLabelHeightPx));
    lbl_RackStatus = new QLabel(this);
    lbl_RackStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    shell::set_twips_geometry(lbl_RackStatus,
                              px_rect(kPanelLeftPx + 5, shell::twips_top(lbl_RackDate) / tpp(),
                                      kStatusWidthPx, kFooterLabelHeightPx));
    lbl_Hidden = new QLabel(this);
    lbl_Hidden->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Hidden->setWordWrap(true);
    lbl_Hidden->setStyleSheet("QLabel { color: #FFFFFF; font: bold 11pt 'Arial'; }");
    shell::set_twips_geometry(lbl_Hidden, px_rect(kPanelLeftPx, panel_top + frame_h + 87,
                                                  frame_w + 10, kHiddenNoteHeightPx));
    lbl_Hidden->hide();
    // Plain text makes rack and sample texts show literally, never as rich text.
    for (QLabel* l : {lbl_rackDesc, lbl_RackDate, lbl_RackStatus, lbl_Hidden}) {
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TranslucentBackground);
    }

    // Navigation: PREV, NEXT, FIND at the right of the band above the frame.
    const QStringList nav_tags{"PREV", "NEXT", "FIND"};
    const QStringList nav_tips{"Click here to retrieve previous rack",
                               "Click here to retrieve next rack",
                               "Click here to display outstanding racks that require testing"};
    for (int i = 0; i < 3; ++i) {
        // FIND ends 2 px inside the frame's right edge; NEXT and PREV stand one and two buttons
        // further left, with 5 px between neighbours.
        const int left = frame_left + frame_w - 2 - (3 - i) * kNavSize.width() - (2 - i) * 5;
        shell::PictureBox* b =
            picture(this, pm(rackpictures::nav_button(nav_tags[i])),
                    px_rect(left, panel_top + 5, kNavSize.width(), kNavSize.height()), nav_tags[i],
                    nav_tips[i]);
        // The slot index is the Index given to bttn_Nav_Click, and Get_Racks reads the tag of that
        // slot, so the order PREV, NEXT, FIND is the order of these tags.
        bttn_Nav.slot(i) = b;
        connect(b, &shell::TapLabel::clicked, this,
                [this, i] { guarded([&] { bttn_Nav_Click(static_cast<int16_t>(i)); }); });
    }

    // Priority buttons in a row above the panel: "all" first, then the four filter slots.
    const int prio_top = panel_top - kPrioritySize.height() * 5 / 4;
    auto prio_rect = [&](int slot) {
        return px_rect(kPanelLeftPx + slot * kPrioritySlotStepPx, prio_top, kPrioritySize.width(),
                       kPrioritySize.height());
    };
    img_Priority = picture(this, pm(rackpictures::priority_button("PRIORITY", false)), prio_rect(0),
                           "PRIORITY", "Find all outstanding racks");
    struct PriorityDef {
        const char* word;
        const char* tip;
        shell::PictureBox** button;
        shell::PictureBox** on;
        shell::PictureBox** idle;
    };
    const PriorityDef defs[] = {
        {"RETEST", "Find racks containing retests", &img_retest, &img_retest_on, &img_retest_idle},
        {"RUSH", "Find racks containing rush samples", &img_rush, &img_rush_on, &img_rush_idle},
        {"URGENT", "Find racks containing urgent (samples older than 48hours) samples", &img_urgent,
         &img_urgent_on, &img_urgent_idle},
        {"CRITICAL", "Find racks containing critical (samples that have a severe result) samples",
         &img_critical, &img_critical_on, &img_critical_idle},
    };
    int slot = 1;
    // Each word gets three boxes in the same place: the tappable button, and hidden "on" and
    // "idle" looks whose pixmaps Set_Priority_Image copies onto the button.
    for (const PriorityDef& d : defs) {
        const QPixmap idle = pm(rackpictures::priority_button(d.word, false));
        const QPixmap on = pm(rackpictures::priority_button(d.word, true));
        *d.button = picture(this, idle, prio_rect(slot), d.word, d.tip);
        *d.on = picture(this, on, prio_rect(slot), d.word, d.tip);
        *d.idle = picture(this, idle, prio_rect(slot), d.word, d.tip);
        (*d.on)->hide();
        (*d.idle)->hide();
        ++slot;
    }
    connect(img_Priority, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_Priority_Click(); }); });
    connect(img_retest, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_retest_Click(); }); });
    connect(img_rush, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_rush_Click(); }); });
    connect(img_urgent, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_urgent_Click(); }); });
    connect(img_critical, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_critical_Click(); }); });

    // The tiles, laid out as the first Resize_Rack expects to find them.
    for (int i = 0; i < kTiles; ++i) {
        // Tiles are numbered row by row: tile i sits in row i / kColumns, column i % kColumns.
        const int r = i / kColumns;
        const int c = i % kColumns;
        const int x = frame_left + gap + c * (tile_w + gap);
        const int y = frame_top + gap + r * (tile_h + gap);

        auto* shape = new shell::ShapeBox(this, shell::ShapeBox::Kind::RoundedRectangle);
        shape->BorderWidth = rackgrid::kTileBorderPx;
        shape->BorderColor = rackgrid::kTileDefault;
        shape->FillColor = rackgrid::kEmptyBackground;
        shell::set_twips_geometry(shape, px_rect(x, y, tile_w, tile_h));
        shp_sample.slot(i) = shape;

        auto* sample = new shell::TapLabel(this);
        shell::set_twips_geometry(sample, px_rect(x, y, tile_w, tile_h));
        sample->hide();
        lbl_sample.slot(i) = sample;

        auto* info = new shell::TapLabel(this);
        shell::set_twips_geometry(
            info, px_rect(x, y + rackgrid::kTileBorderPx - 2, tile_w, kInfoHeightPx));
        lbl_Info.slot(i) = info;

        auto* result = new shell::TapLabel(this);
        shell::set_twips_geometry(
            result, px_rect(x, y + tile_h - rackgrid::kTileBorderPx - kResultHeightPx, tile_w,
                            kResultHeightPx));
        lbl_Result.slot(i) = result;

        for (shell::TapLabel* l : {sample, info, result}) {
            l->set_transparent(true);
            l->setAlignment(Qt::AlignCenter);
            l->setTextFormat(Qt::PlainText);
            l->setCursor(Qt::PointingHandCursor);
        }

        const int marker_top = y + tile_h - kMarkerPx - 7;
        // Markers stand in a row from the tile's bottom left, 7 px from the edges and 2 px apart.
        auto marker = [&](int k) {
            shell::PictureBox* m =
                picture(this, QPixmap(),
                        px_rect(x + 7 + k * (kMarkerPx + 2), marker_top, kMarkerPx, kMarkerPx));
            m->hide();
            return m;
        };
        // The order is screen, water, picture; lbl_status_update reads their Tags by these names.
        img_sample_status_screen.slot(i) = marker(0);
        img_sample_status_water.slot(i) = marker(1);
        img_sample_status_picture.slot(i) = marker(2);

        // Copied into each lambda so that every tile's taps carry its own index.
        const auto index = static_cast<int16_t>(i);
        connect(sample, &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { lbl_sample_Click(index); }); });
        connect(info, &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { lbl_Info_Click(index); }); });
        connect(result, &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { lbl_Result_Click(index); }); });
        connect(img_sample_status_screen(i), &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { img_sample_status_screen_Click(index); }); });
        connect(img_sample_status_water(i), &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { img_sample_status_water_Click(index); }); });
        connect(img_sample_status_picture(i), &shell::TapLabel::clicked, this,
                [this, index] { guarded([&] { img_sample_status_picture_Click(index); }); });
    }

    // Save: hidden by the instrument station at its load; the two looks are kept hidden.
    const double below_panel = panel_top + frame_h + 83 + 20;
    const TwipsRect save_rect =
        px_rect(kPanelLeftPx + frame_w + 25 - rackpictures::kSaveSize.width() * 1.2, below_panel,
                rackpictures::kSaveSize.width(), rackpictures::kSaveSize.height());
    // The two hidden looks are pixmap sources only: show_chosen_rack, img_save_Click and
    // Rack_Pos_Activate copy one of them onto img_save.
    img_save = picture(this, shell::load_picture(kSaveIdlePicture), save_rect);
    img_save_on = picture(this, pm(rackpictures::save_on()), save_rect);
    img_save_idle = picture(this, shell::load_picture(kSaveIdlePicture), save_rect);
    img_save_on->hide();
    img_save_idle->hide();
    connect(img_save, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_save_Click(); }); });

    // The exit button stands two exit heights, each with both tap margins, below the save row.
    img_Exit =
        picture(this, pm(rackpictures::exit_button()),
                px_rect(kPanelLeftPx,
                        below_panel + 2 * (rackpictures::kExitSize.height() + 2 * kExitTapMarginPx),
                        rackpictures::kExitSize.width(), rackpictures::kExitSize.height()),
                QString(), "Click here to exit applications");
    // A tap area a little larger than the exit button, over it: a big target for a finger.
    lbl_exit = new shell::TapLabel(this);
    lbl_exit->set_transparent(true);
    lbl_exit->setCursor(Qt::PointingHandCursor);
    lbl_exit->setToolTip("Click here to exit applications");
    shell::set_twips_geometry(lbl_exit,
                              TwipsRect{shell::twips_left(img_Exit) - px(kExitTapMarginPx),
                                        shell::twips_top(img_Exit) - px(kExitTapMarginPx),
                                        shell::twips_width(img_Exit) + px(2 * kExitTapMarginPx),
                                        shell::twips_height(img_Exit) + px(2 * kExitTapMarginPx)});
    connect(img_Exit, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { img_Exit_Click(); }); });
    connect(lbl_exit, &shell::TapLabel::clicked, this,
            [this] { guarded([&] { lbl_exit_Click(); }); });

    shp_ActiveWO = new shell::ShapeBox(this);
    shell::set_twips_geometry(shp_ActiveWO,
                              px_rect(kPanelLeftPx + frame_w + 10 - 200, below_panel, 200, 40));
    shp_ActiveWO->hide();
    lbl_ActiveWo = new QLabel(this);
    // Shares the shape's rectangle; Resize_Rack moves both left edges together.
    shell::set_twips_geometry(lbl_ActiveWo, shell::twips_geometry(shp_ActiveWO));
    lbl_ActiveWo->hide();
    cbo_TestGroups = new QComboBox(this);
    cbo_TestGroups->hide();
}

InstrumentStation* Form_Rack::station() const {
    // Null when the test screen is not an InstrumentStation, so every caller checks before using
    // it.
    return dynamic_cast<InstrumentStation*>(&forms().Test());
}

// ---- Start-up and unload --------------------------------------------------------------------

void Form_Rack::Form_Load() {
    // Starting at the "all" button means Filter_By_Priority never turns that button's look off.
    Curr_Priority_Img = img_Priority;
    shell::set_twips_geometry(this,
                              TwipsRect{0, shell::twips_top(this), shell::screen_width_twips(),
                                        shell::screen_height_twips()});
    // A zero width marks the first load; later loads keep whatever tile size is already set.
    if (rack_width == 0) {
        rack_width = rackgrid::pixels_to_twips16(rackgrid::kDefaultTileWidthPx, tpp());
        rack_height = rackgrid::pixels_to_twips16(rackgrid::kDefaultTileHeightPx, tpp());
    }
    set_background(this, g().Palette[0]);
    g().Priority_Filter.clear();
    // -1 means no tile is selected; the click, save and status handlers check for it.
    g().Current_Position = -1;

    // Resize_Rack clears the captions and hides the markers, so Show_Rack must follow it to draw
    // the tiles.
    Resize_Rack(0, 0);
    Show_Rack();

    // Panel, frame and caption styling.
    shp_rackPanel->FillSolid = true;
    shp_rackPanel->FillColor = g().Palette[3];
    shp_rackPanel->BorderColor = g().Palette[4];
    for (shell::ShapeBox* frame : shp_holder) {
        if (frame->Tag == "RACK") {
            frame->BorderColor = rackgrid::kFrameBorder;
            frame->FillColor = g().Palette[5];
        } else {
            frame->BorderColor = g().Palette[4];
            frame->FillColor = g().Palette[1];
        }
        frame->FillSolid = true;
        frame->update();
    }
    shp_ActiveWO->BorderWidth = 3;
    shp_ActiveWO->BorderColor = g().Palette[4];
    shp_ActiveWO->FillColor = g().Palette[3];
    shp_ActiveWO->hide();
    Set_Font(lbl_ActiveWo, "", "Eurostile", 18, true, g().clr_Gold);
    lbl_rackDesc->clear();
    lbl_RackDate->clear();
    lbl_RackStatus->clear();

    if (InstrumentStation* st = station()) {
        // The station is set up and the login taken before the first rack is fetched, since
        // navigation calls back into the station.
        st->Init();
        st->User_Login();
    }

    // A first rack that cannot be fetched is reported; the screen still comes up so that the
    // technician can try again with the navigation buttons.
    guarded([&] { bttn_Nav_Click(1); });

    // The buttons' built places, recorded before Refresh_Priority moves any of them; it fills
    // these slots from the left.
    Priority_Left = {shell::twips_left(img_retest), shell::twips_left(img_rush),
                     shell::twips_left(img_urgent), shell::twips_left(img_critical)};
    // A database that cannot be asked leaves the buttons hidden; the screen works without them.
    guarded([&] { Refresh_Priority(); });

    Set_Font(lbl_RackStatus, "", "Eurostile", 12, false, g().clr_Gold);
    // 22 pt is used when the header has no station label; the rack description is 2 pt smaller
    // than the station name.
    int16_t station_size = 22;
    if (forms().Header().lbl_Station) {
        station_size = static_cast<int16_t>(forms().Header().lbl_Station->font().pointSize());
    }
    Set_Font(lbl_rackDesc, "", "Arial Black", static_cast<int16_t>(station_size - 2), false,
             g().clr_Gold);
    QFont desc_font = lbl_rackDesc->font();
    // Set_Font takes only a bold flag, so the black weight is set afterwards.
    desc_font.setWeight(QFont::Black);
    lbl_rackDesc->setFont(desc_font);
    Set_Font(lbl_RackDate, "", "Eurostile", 11, true, rackgrid::kRackDate);

    // The instrument station and the header belong to this screen: they stay above it.
    TestScreen& test = forms().Test();
    // The station window and header are made owned by this screen before they are shown, so they
    // stay above it.
    if (QWidget* w = test.window()) own(w);
    own(&forms().Header());
    test.Show(this);
    forms().Header().show();
    forms().Header().raise();
}

void Form_Rack::Form_Unload() {
    Reset_Globals();
}

void Form_Rack::own(QWidget* w) {
    shell::own_window(w, this);
}

std::vector<QWidget*> Form_Rack::owned_windows() {
    std::vector<QWidget*> owned;
    if (forms().test_loaded()) {
        // Only forms already loaded are listed, so asking does not load them; the test window is
        // left out when it is this screen itself.
        if (QWidget* w = forms().Test().window(); w && w != this) owned.push_back(w);
    }
    if (forms().header_loaded()) owned.push_back(&forms().Header());
    return owned;
}

void Form_Rack::raise_owned_windows() {
    for (QWidget* w : owned_windows()) {
        if (w->isVisible()) w->raise();
    }
}

void Form_Rack::Show(QWidget*) {
    const bool was_shown = isVisible();
    show();
    raise();
    // The login shows the header and the station window before this screen (at start-up and
    // after a sleep), when a window manager cannot know this screen as their owner yet: it is
    // told again now that this screen is on screen, and keeps them above it from then on.
    if (!was_shown) {
        // Only on the first show: later calls only raise the owned windows.
        for (QWidget* w : owned_windows()) shell::announce_owner(w, this);
    }
    raise_owned_windows();
}

// ---- Navigation --------------------------------------------------------------------------------

void Form_Rack::bttn_Nav_Click(int16_t Index) {
    // The program is ending: no rack is released or taken any more.
    if (exiting()) return;
    g().Last_Activity = platform::now();
    navigate([&] {
        // The rack held so far is released first, also when no other rack is chosen.
        if (!the_Rack().Rack_id.isEmpty()) the_Rack().Rack_Status_Update("PUT");
        // Requires_saving returns true only when the technician chose to stay; then no other rack
        // is fetched.
        if (!Requires_saving()) Get_Racks(Index, "");
    });
}

void Form_Rack::navigate(const std::function<void()>& body) {
    InstrumentStation* st = station();
    // Nav_Start and Nav_End bracket every navigation; finish runs on both paths and the failure is
    // thrown on to guarded.
    if (st) st->Nav_Start();
    Set_Status("RETRIEVING RACK INFORMATION");
    // Whatever happens, the status line and the station come back from the navigation.
    auto finish = [&] {
        Set_Status("");
        if (st) st->Nav_End();
    };
    try {
        body();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void Form_Rack::Get_Racks(int16_t Index, const QString& sRackName) {
    QString action = "FIND";
    // A negative index means FIND; otherwise the action is the tag of the tapped navigation
    // button.
    if (Index >= 0) action = bttn_Nav(Index)->Tag;

    auto search = std::make_unique<Form_Search>();
    search->sSearchRackName = sRackName;
    search->strAction = action;
    search->bSearch = action == "FIND";
    search->Show_Modal(this);
    // An exit tapped while the dialog chose: the rack released for it is not taken again.
    if (exiting()) return;
    show_chosen_rack(search->strRackDesc, search->intRackIndex, search->bSampleFound, search->strWo,
                     search->Items, search->ItemCurrent);
    // The dialog unloads here, also when nothing was chosen.
}

void Form_Rack::show_chosen_rack(const QString& description, int16_t index, bool sample_found,
                                 const QString& work_order, int16_t items, int16_t current) {
    // Without a test group or a chosen rack the screen is left as it is.
    if (g().Curr_TestGroup.isEmpty() || description.isEmpty()) return;
    Rack& rack = the_Rack();
    g().Results_Saved = false;
    g().Edited_Sample.clear();
    rack.Initialize_pos();
    // The selection is cleared before loading, so no tile of the old rack stays active.
    g().Current_Position = -1;
    img_ptr->show();
    g().Rack_Index = index;
    rack.Rack_Desc = description;
    // On failure load_rack clears Rack_id, so the "GET" below is skipped and the rack is shown
    // empty.
    load_rack(rack.Rack_Desc);
    // A result line belongs to the sample its tile showed: a tile that now shows another
    // sample must not keep the last rack's result under the new work order.
    std::array<QString, kTiles> shown_before;
    // Example: tile 3 showed sample A and now shows B, so its result line is cleared; a tile that
    // shows the same caption keeps its result.
    for (int i = 0; i < kTiles; ++i) shown_before[i] = lbl_sample(i)->text();
    Show_Rack();
    for (int i = 0; i < kTiles; ++i) {
        if (lbl_sample(i)->text() != shown_before[i]) lbl_Result(i)->clear();
    }
    lbl_RackDate->setText(platform::general_date_text(rack.Rack_Date));
    lbl_RackStatus->setText(rack.Rack_Status);
    held_elsewhere_ = false;
    if (!rack.Rack_id.isEmpty()) {
        // "GET" reports whether this station obtained the rack; show_holder decides from that
        // whether another holder must be named.
        const bool acquired = rack.Rack_Status_Update("GET");
        show_holder(acquired);
    }
    lbl_RackStatus->setVisible(held_elsewhere_);
    if (InstrumentStation* st = station()) st->Rack_OnClick();
    img_save->setPixmap(img_save_idle->pixmap());

    // A sample found by the search or by a scan hides PREV and NEXT and selects its tile; FIND
    // keeps its earlier visibility.
    if (sample_found) {
        bttn_Nav(0)->hide();
        bttn_Nav(1)->hide();
        Select_Sample(work_order);
    } else {
        set_nav_buttons(items, current);
    }
}

// ---- Barcode scanner ---------------------------------------------------------------------------

bool Form_Rack::scanner_listening(const QWidget* key_window) const {
    // Keys count as scanner input only while this screen is shown, the station is active, no modal
    // dialog is open and the key window is this screen, the header or the station window.
    if (!isVisible() || g().Station_Status != "ACTIVE") return false;
    if (QApplication::activeModalWidget()) return false;
    if (key_window == this) return true;
    if (forms().header_loaded() && key_window == &forms().Header()) return true;
    return forms().test_loaded() && key_window == forms().Test().window();
}

bool Form_Rack::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* receiver = static_cast<QWidget*>(watched);
    // An unaccepted key event is delivered again to each parent, and the application filter sees
    // it every time; recognising it by pointer and ancestry makes one physical key feed
    // scan_reader_ once and repeats the first answer.
    if (event == last_key_event_ && last_key_receiver_ && receiver != last_key_receiver_ &&
        receiver->isAncestorOf(last_key_receiver_)) {
        return last_key_taken_;  // the same key on its way up to the parents
    }
    last_key_event_ = event;
    last_key_receiver_ = receiver;
    last_key_taken_ = false;
    if (!scanner_listening(receiver->window())) {
        // Keys typed into another window break the run, so they cannot join digits typed here.
        scan_reader_.reset();
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_NumLock:
            return false;  // a modifier alone is part of no run
        default:
            break;
    }
    using Kind = rackscan::ScanReader::Key;
    Kind kind = Kind::Other;
    QChar digit;
    // Scanners end a label with Return, keypad Enter or a line feed, as they are set up.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == "\r" ||
        key->text() == "\n") {
        kind = Kind::Enter;
    } else if (key->text().size() == 1 && key->text().at(0) >= QChar('0') &&
               key->text().at(0) <= QChar('9')) {
        kind = Kind::Digit;
        digit = key->text().at(0);
    }
    // A held key repeating is no scanner input.
    if (key->isAutoRepeat()) kind = Kind::Other;
    const QString scanned = scan_reader_.key(kind, digit, platform::now());
    if (kind == Kind::Enter && !scan_reader_.last_refusal().isEmpty()) {
        platform::app_log::write(
            "RACK", "keys not taken as a barcode scan: " + scan_reader_.last_refusal());
    }
    // Only a non-empty return counts as a finished scan; every other key passes on to its widget.
    if (scanned.isEmpty()) return false;
    // The Enter ends the scan here; the search runs once this key event is over, since it may
    // load a rack and ask questions.
    last_key_taken_ = true;
    QMetaObject::invokeMethod(
        this, [this, scanned] { shell::handle_event([&] { Scan_WorkOrder(scanned); }); },
        Qt::QueuedConnection);
    return true;
}

void Form_Rack::Scan_WorkOrder(const QString& digits) {
    g().Last_Activity = platform::now();
    const QString work_order = padded_work_order(digits);
    Rack& rack = the_Rack();
    // The description of the outstanding rack holding this work order; an empty one, or the loaded
    // rack's own, falls through to the tile search.
    const QString found = rack.Sample_Found(work_order, g().Curr_TestGroup);
    if (!found.isEmpty() && found != rack.Rack_Desc) {
        platform::app_log::write(
            "RACK", "scanned work order " + work_order + " is on rack " + found + "; loading it");
        navigate([&] {
            // The technician may stay with unsaved results: nothing is released before the answer.
            if (Requires_saving()) return;
            if (!rack.Rack_id.isEmpty()) rack.Rack_Status_Update("PUT");
            // Index -1 and sample_found true: PREV and NEXT are hidden and the scanned sample is
            // selected.
            show_chosen_rack(found, -1, true, work_order, 0, 0);
        });
        return;
    }
    for (int i = 0; i < kTiles; ++i) {
        // The same 8-character slice of the caption that Select_Sample compares; a non-empty Tag
        // means the tile holds a sample.
        if (lbl_sample(i)->text().mid(2, 8) == work_order && !lbl_sample(i)->Tag.isEmpty()) {
            platform::app_log::write("RACK", "scanned work order " + work_order +
                                                 " is on the loaded rack, tile " +
                                                 QString::number(i + 1));
            Select_Sample(work_order);
            return;
        }
    }
    platform::app_log::write("RACK",
                             "scanned work order " + work_order + ": no outstanding rack holds it");
    Show_Alert("No outstanding rack holds work order " + work_order +
               ". Check the label, or find the rack with the FIND button.");
}

bool Form_Rack::load_rack(const QString& description) {
    Rack& rack = the_Rack();
    try {
        rack.Rack_Load(description, g().Curr_TestGroup);
        return true;
    } catch (const RuntimeError& e) {
        // Nothing of the rack can be trusted: it is shown empty, not acquired, and the technician
        // is told; the navigation buttons still lead to other racks.
        rack.Pos_Release();
        // Every tile's position is cleared, so Show_Rack draws empty slots.
        for (int16_t i = 0; i < rackgrid::kTiles; ++i) rack.Rack_Set(nullptr, i);
        rack.Rack_id.clear();
        rack.Rack_Status.clear();
        rack.Curr_User = QString();
        rack.Curr_Station.clear();
        // The date label then shows the time of the failed load.
        rack.Rack_Date = platform::now();
        const QString reason = e.number() == platform::err::ConnectionFailed
                                   ? QString("the laboratory database cannot be reached")
                                   : QString("%1 (error %2)").arg(e.description()).arg(e.number());
        Show_Alert("The rack " + description + " could not be loaded: " + reason +
                   ". Its samples are not shown. Choose another rack, or call the laboratory's "
                   "IT staff if this keeps happening.");
        return false;
    }
}

void Form_Rack::show_holder(bool acquired) {
    // A rack another station holds is shown, but the technician must see who has it.
    const Rack& rack = the_Rack();
    const QString user = rack.Curr_User.text_or_empty();
    const Employee& emp = the_Employee();
    // Example: not acquired, holder "1234" at station "A". Employee 1234 at "A" is this station's
    // own hold (false); at "B" it is held elsewhere (true). No holder and no station also give
    // false.
    held_elsewhere_ =
        !acquired && (!user.isEmpty() || !rack.Curr_Station.isEmpty()) &&
        (user != QString::number(emp.Emp_Num) || rack.Curr_Station != trim_blanks(emp.Station));
    if (!held_elsewhere_) return;
    QString text = rack.Rack_Status;
    // The rack's own status text is preferred; the "IN USE BY" line is built only when the status
    // is empty.
    if (text.isEmpty()) text = "IN USE BY " + user + " AT " + rack.Curr_Station;
    lbl_RackStatus->setText(text);
}

void Form_Rack::set_nav_buttons(int16_t items, int16_t current) {
    const rackgrid::NavVisibility v = rackgrid::nav_visibility(items, current);
    bttn_Nav(0)->setVisible(v.prev);
    bttn_Nav(1)->setVisible(v.next);
    bttn_Nav(2)->setVisible(v.find);
}

void Form_Rack::Select_Sample(const QString& work_order) {
    for (int i = 0; i < kTiles; ++i) {
        // The first tile whose caption slice matches is selected as if tapped. Otherwise a
        // position beyond the tiles is named in an alert; a work order found nowhere is passed
        // over without a word.
        if (lbl_sample(i)->text().mid(2, 8) == work_order) {
            lbl_sample_Click(static_cast<int16_t>(i));
            return;
        }
    }
    for (const auto& p : the_Rack().Pos()) {
        // Pos is the 0-based tile index; the message adds one for the technician.
        if (p->Pos >= kTiles && p->Sample_Desc.trimmed() == work_order) {
            Show_Alert("Sample " + work_order + " is at position " + QString::number(p->Pos + 1) +
                       " of rack " + the_Rack().Rack_Desc + ", beyond the " +
                       QString::number(kTiles) + " positions this screen shows.");
            return;
        }
    }
}

// ---- Priority filter ---------------------------------------------------------------------------

shell::PictureBox* Form_Rack::Priority_Button(const QString& word) const {
    // Blanks and case are ignored; a word with no button gives null.
    const QString w = trim_blanks(word).toUpper();
    if (w == "RETEST") return img_retest;
    if (w == "RUSH") return img_rush;
    if (w == "URGENT") return img_urgent;
    if (w == "CRITICAL") return img_critical;
    return nullptr;
}

void Form_Rack::Set_Priority_Image(const QString& word, bool on) {
    const QString w = trim_blanks(word).toUpper();
    shell::PictureBox* button = Priority_Button(w);
    if (!button) return;
    shell::PictureBox* look = nullptr;
    if (w == "RETEST") look = on ? img_retest_on : img_retest_idle;
    if (w == "RUSH") look = on ? img_rush_on : img_rush_idle;
    if (w == "URGENT") look = on ? img_urgent_on : img_urgent_idle;
    if (w == "CRITICAL") look = on ? img_critical_on : img_critical_idle;
    // A button was found above, so one of the four words matched and look is set.
    button->setPixmap(look->pixmap());
}

void Form_Rack::Refresh_Priority() {
    img_Priority->hide();
    for (shell::PictureBox* b : {img_retest, img_rush, img_urgent, img_critical}) b->hide();
    // Without a test group every priority button stays hidden, the "all" button too.
    if (g().Curr_TestGroup.isEmpty()) return;

    platform::ResultSet rows = the_Rack().Get_Rack_Priority("VELTRA", g().Curr_TestGroup);
    img_Priority->show();
    // The buttons fill the four slots from the left in the database's order. A word without a
    // button, or a fifth row, has no slot: it is passed over.
    size_t slot = 0;
    while (!rows.eof()) {
        shell::PictureBox* b = Priority_Button(rows.field("PRIORITY").text_or_empty());
        // A word seen again finds its button already visible and is passed over, so rows RUSH,
        // RUSH, URGENT give RUSH slot 0 and URGENT slot 1.
        if (b && slot < Priority_Left.size() && !b->isVisibleTo(this)) {
            shell::set_twips_left(b, Priority_Left[slot]);
            Set_Priority_Image(b->Tag, false);
            b->show();
            ++slot;
        }
        rows.move_next();
    }
    rows.close();
}

void Form_Rack::Filter_By_Priority(const QString& word) {
    g().Last_Activity = platform::now();
    g().Records_Found = true;
    platform::ResultSet rows = the_Rack().Get_Samples(g().Curr_TestGroup, g().Priority_Filter);
    if (rows.eof()) g().Records_Found = false;
    // With no rows the button looks, the current button and the filter stay as they were.
    if (!g().Records_Found) {
        Show_Alert("No records found!");
        return;
    }
    rows.close();
    shell::PictureBox* b = Priority_Button(word);
    Set_Priority_Image(word, true);
    // The previous filter button goes back to idle, unless it is the "all" button or the one just
    // turned on.
    if (Curr_Priority_Img && Curr_Priority_Img != img_Priority && Curr_Priority_Img != b) {
        Set_Priority_Image(Curr_Priority_Img->Tag, false);
    }
    Curr_Priority_Img = b;
    g().Priority_Filter = word;
    // Index 2 is FIND, run with the filter just set.
    bttn_Nav_Click(2);
}

void Form_Rack::img_Priority_Click() {
    if (g().Curr_TestGroup.isEmpty()) return;
    g().Priority_Filter.clear();
    // The filter is cleared before the refresh, so every button comes back idle.
    Refresh_Priority();
    bttn_Nav_Click(0);
}
void Form_Rack::img_retest_Click() {
    Filter_By_Priority("RETEST");
}
void Form_Rack::img_rush_Click() {
    Filter_By_Priority("RUSH");
}
void Form_Rack::img_urgent_Click() {
    Filter_By_Priority("URGENT");
}
void Form_Rack::img_critical_Click() {
    Filter_By_Priority("CRITICAL");
}

// ---- Samples -----------------------------------------------------------------------------------

void Form_Rack::lbl_sample_Click(int16_t Index) {
    shell::TapLabel* tile = lbl_sample(Index);
    // The Tag holds the position's status; an empty Tag is an empty slot.
    if (tile->Tag.isEmpty()) return;  // an empty slot
    // The previous selection gets its saved fill back before a new one can overwrite
    // Saved_Tile_Color.
    Rack_Pos_DeActivate(g().Current_Position);
    // Set_Status returns the text it replaces; that text is restored on both the normal and the
    // failing path.
    const QString previous =
        Set_Status(the_Employee().Station == "VISUAL" ? "RETRIEVING SCREEN IMAGES"
                                                      : "RETRIEVING SAMPLE TESTING DETAILS");
    try {
        Rack& rack = the_Rack();
        if (rack.isRackLoggedOut(true)) {
            if (!held_elsewhere_) lbl_RackStatus->setText(rack.Rack_Status);
            InstrumentStation* st = station();
            if (st) st->Quick_Hide();
            const QString caption = tile->text();
            g().Current_Sample = rackgrid::caption_sample(caption);
            g().Run_Type = "SAMPLE";
            const bool accepted =
                st && st->Process_Sample(Index, g().Current_Sample, rack.Pos(Index + 1).Status);
            if (accepted) {
                rack.Pos(Index + 1).isSaved = false;
                g().Results_Saved = false;
                // The lab number runs from the caption's first "0"; a work order without one
                // is taken whole.
                QString edited = rackgrid::caption_from_first_zero(caption);
                if (edited.isEmpty()) edited = rackgrid::caption_sample(caption);
                g().Edited_Sample = edited;
                g().Current_Sample = edited;
                g().Current_Position = Index;
                // Rack_Pos_Activate saves the tile's fill before whitening it; Rack_Pos_DeActivate
                // restores it on the next selection.
                Rack_Pos_Activate(Index);
                st->Quick_Show(Index);
            } else {
                g().Edited_Sample.clear();
                g().Current_Sample.clear();
                g().Current_Position = -1;
            }
            // Set on both paths: the accepted lab number, or empty after a refusal.
            g().Current_LabId = g().Current_Sample;
        }
    } catch (...) {
        Set_Status(previous);
        throw;
    }
    Set_Status(previous);
}

void Form_Rack::lbl_Info_Click(int16_t Index) {
    lbl_sample_Click(Index);
}
void Form_Rack::lbl_Result_Click(int16_t Index) {
    lbl_sample_Click(Index);
}
void Form_Rack::img_sample_status_screen_Click(int16_t Index) {
    lbl_sample_Click(Index);
}
void Form_Rack::img_sample_status_water_Click(int16_t Index) {
    lbl_sample_Click(Index);
}
void Form_Rack::img_sample_status_picture_Click(int16_t Index) {
    lbl_sample_Click(Index);
}

void Form_Rack::RUN_sample(int16_t Index) {
    lbl_sample_Click(Index);
}

int16_t Form_Rack::Get_Next_Rack_Position(int16_t LastPos) {
    std::vector<QString> tags;
    tags.reserve(kTiles);
    // The tags are the positions' statuses, one per tile in tile order.
    for (shell::TapLabel* l : lbl_sample) tags.push_back(l->Tag);
    return rackgrid::next_ready_position(tags, LastPos);
}

// ---- Saving and leaving ------------------------------------------------------------------------

bool Form_Rack::Requires_saving() {
    // Nothing is asked when no sample has been edited or the results are already saved.
    if (g().Edited_Sample.isEmpty() || g().Results_Saved) return false;
    const QString previous = Set_Status("SAVE EDITED RESULTS?");
    Form_AlertYesNo question;
    question.Message = kSaveQuestion;
    question.Show_Modal(this);
    Set_Status(previous);
    // Yes or No lets the caller go on; any other answer keeps the technician on the current rack.
    return question.intInput != kAnswerYes && question.intInput != kAnswerNo;
}

void Form_Rack::Save_bttn_toggle(bool isOn) {
    img_save->setVisible(isOn);
}

void Form_Rack::img_save_Click() {
    // Without a selected tile there is nothing to save.
    if (g().Current_Position == -1) return;
    const QString previous = Set_Status("SAVING RESULTS");
    if (InstrumentStation* st = station()) {
        st->Save_Results();
        // The save look goes back to idle only when the station reports every result saved.
        if (st->AllSaved()) img_save->setPixmap(img_save_idle->pixmap());
    }
    g().Results_Saved = true;
    Set_Status(previous);
}

bool Form_Rack::exiting() {
    // True once the login screen has begun ending the program; the navigation, scan and exit
    // handlers then stop.
    return forms().login_loaded() && forms().Login().is_exiting();
}

void Form_Rack::lbl_exit_Click() {
    if (exiting()) return;
    if (!Requires_saving()) img_Exit_Click();
}

void Form_Rack::img_Exit_Click() {
    // A second tap while the program is ending does nothing: the rack is released once.
    if (exiting()) return;
    Rack& rack = the_Rack();
    if (!rack.Rack_id.isEmpty()) {
        // A release that fails must not keep the technician from leaving; they are told that
        // the rack may still be marked as held.
        try {
            // Skipped when no rack is held, so no "PUT" is sent for an empty screen.
            rack.Rack_Status_Update("PUT");
        } catch (const RuntimeError& e) {
            if (!already_reported(e)) {
                Show_Alert("The rack " + rack.Rack_Desc + " could not be released: " +
                           failure_text(e) + " It may still show as held by this station.");
            }
        }
    }
    // Reached whether or not the release succeeded.
    forms().Login().App_Exit();
}

void Form_Rack::Reset_Interface() {
    the_Rack().Initialize_pos();
    // Positions are cleared first, so every tile is drawn as an empty slot.
    for (int16_t i = 0; i < kTiles; ++i) Init_Rack_Position(i);
    for (shell::PictureBox* b : bttn_Nav) b->hide();
    for (QWidget* w : {static_cast<QWidget*>(img_Priority), static_cast<QWidget*>(img_retest),
                       static_cast<QWidget*>(img_rush), static_cast<QWidget*>(img_urgent),
                       static_cast<QWidget*>(img_critical), static_cast<QWidget*>(shp_ActiveWO),
                       static_cast<QWidget*>(lbl_ActiveWo)}) {
        w->hide();
    }
    lbl_ActiveWo->clear();
    lbl_RackStatus->clear();
    lbl_RackDate->clear();
    lbl_rackDesc->clear();
    lbl_Hidden->clear();
    lbl_Hidden->hide();
    held_elsewhere_ = false;
    img_save->setPixmap(shell::load_picture(kSaveIdlePicture));
    if (InstrumentStation* st = station()) st->Rack_Refresh(false);
    g().Edited_Sample.clear();
    // Marked saved so that Requires_saving asks nothing until a new sample is edited.
    g().Results_Saved = true;
    img_ptr->hide();
}

// ---- Tiles -------------------------------------------------------------------------------------

QColor Form_Rack::Tile_Color(int16_t index, bool background, const QString& status,
                             const QString& priority, int16_t run_no) const {
    bool done_unchanged = false;
    // Compared only while a tile is selected; the count check keeps Pos from being asked for a
    // position it lacks.
    if (g().Current_Position != -1 && index >= 0) {
        Rack& rack = the_Rack();
        if (index + 1 <= rack.Pos().Count()) {
            const RackPositions& p = rack.Pos(index + 1);
            done_unchanged = p.Init_Status == p.Status;
        }
    }
    return rackgrid::tile_color(background, status, priority, run_no, done_unchanged);
}

void Form_Rack::Init_Rack_Position(int16_t Index) {
    // Show_Rack also passes positions beyond the tiles; they have no controls here.
    if (Index >= kTiles) return;
    shell::ShapeBox* shape = shp_sample(Index);
    shell::TapLabel* sample = lbl_sample(Index);
    shell::TapLabel* info = lbl_Info(Index);
    shell::TapLabel* result = lbl_Result(Index);
    shape->FillSolid = false;

    QString status, weight, priority, work_order, component;
    int16_t run_no = 0;
    bool do_picture = false;
    Rack& rack = the_Rack();
    if (!rack.Rack_Desc.isEmpty() && rack.Pos().Count() > 0) {
        // A tile without a position is drawn from what could be read: as an empty slot.
        platform::ignore_error([&] {
            const RackPositions& p = rack.Pos(Index + 1);
            status = p.Status;
            weight = p.TargetWeight;
            priority = p.Priority;
            run_no = p.Run_no;
            work_order = p.Sample_Desc;
            component = p.Component_Code;
            do_picture = p.doPicture;
        });
    }

    sample->setText(rackgrid::tile_caption(work_order));
    Set_Font(sample, "", "Arial", rackgrid::tile_font_size(rack_width, tpp()), true, g().clr_White);
    set_fore(sample, g().clr_White);
    // The caption's first line is empty (it starts with a line break): a bottom margin of one
    // line puts the work order in the middle of the tile, clear of the top and bottom lines.
    sample->setContentsMargins(0, 0, 0, sample->fontMetrics().lineSpacing());
    sample->setVisible(!status.isEmpty());
    // The status in Tag is what lbl_sample_Click and Get_Next_Rack_Position read.
    sample->Tag = status;

    if (status.isEmpty()) {
        info->clear();
        result->clear();
    }

    const QColor border = Tile_Color(Index, false, status, priority, run_no);
    shape->BorderColor = border;
    shape->FillColor = Tile_Color(Index, true, status, priority, run_no);
    shape->FillSolid = true;
    shape->update();

    // A finished tile shows no weight; its caption, info and result take the border colour.
    if (status != "DONE") {
        info->setText(weight);
    } else {
        for (QWidget* l : {static_cast<QWidget*>(sample), static_cast<QWidget*>(info),
                           static_cast<QWidget*>(result)}) {
            set_fore(l, border);
        }
    }

    shell::PictureBox* screen = img_sample_status_screen(Index);
    shell::PictureBox* water = img_sample_status_water(Index);
    shell::PictureBox* pic = img_sample_status_picture(Index);
    if (work_order.isEmpty()) {
        screen->hide();
        water->hide();
        pic->hide();
        return;
    }
    // Picks among cs_s_, cs_w_ and cs_p_ pictures with a "done" or "ready" suffix.
    const QString state = status == "DONE" ? "done" : "ready";
    // At other stations the markers keep their earlier visibility; Resize_Rack hides them.
    if (!is_screening_station(the_Employee().Station)) return;
    // A marker picture that cannot be found is drawn in memory; failing that the marker is empty.
    screen->Tag = water->Tag = pic->Tag = state;
    screen->setPixmap(shell::load_picture("cs_s_" + state + ".jpg"));
    water->setPixmap(shell::load_picture("cs_w_" + state + ".jpg"));
    pic->setPixmap(shell::load_picture("cs_p_" + state + ".jpg"));
    screen->show();
    water->show();
    // The picture marker shows only for positions with doPicture set.
    pic->setVisible(do_picture);
}

void Form_Rack::Show_Rack() {
    Rack& rack = the_Rack();
    lbl_rackDesc->setText(rackgrid::rack_desc_caption(rack.Rack_Desc));
    lbl_rackDesc->setToolTip(rack.Rack_Desc);
    // Copied first: drawing a tile does not change the positions, but a list is safer to walk
    // when it cannot change underneath.
    std::vector<int16_t> indices;
    for (const auto& p : rack.Pos()) indices.push_back(p->Pos);
    for (int16_t i : indices) Init_Rack_Position(i);

    // The tiles end at kTiles; what lies beyond them is said, not left out in silence.
    std::vector<rackgrid::HiddenPosition> hidden;
    for (const auto& p : rack.Pos()) {
        if (p->Pos < kTiles) continue;
        // Positions are given 1-based, as the technician counts them.
        hidden.push_back({p->Pos + 1, p->Sample_Desc.trimmed(), p->Status, p->Priority});
    }
    lbl_Hidden->setText(rackgrid::hidden_positions_note(hidden));
    lbl_Hidden->setVisible(!hidden.empty());
}

void Form_Rack::Rack_Pos_Activate(int16_t Index) {
    if (Index < 0) return;
    shell::ShapeBox* shape = shp_sample(Index);
    // One saved colour serves one selected tile; Rack_Pos_DeActivate puts it back.
    g().Saved_Tile_Color = shape->FillColor;
    shape->FillColor = g().clr_White;
    shape->update();
    set_fore(lbl_sample(Index), g().Palette[2]);
    set_fore(lbl_Info(Index), g().Palette[2]);
    set_fore(lbl_Result(Index), g().Palette[2]);
    // The save button takes its "on" look as soon as a sample is selected.
    img_save->setPixmap(img_save_on->pixmap());
}

void Form_Rack::Rack_Pos_DeActivate(int16_t Index) {
    if (Index < 0) return;
    shell::ShapeBox* shape = shp_sample(Index);
    shape->FillColor = g().Saved_Tile_Color;
    shape->update();
    set_fore(lbl_sample(Index), g().clr_White);
    set_fore(lbl_Info(Index), g().clr_Gold);
    set_fore(lbl_Result(Index), g().clr_White);
}

void Form_Rack::lbl_status_update() {
    const int16_t selected = g().Current_Position;
    if (selected == -1) return;
    const QString station = the_Employee().Station;
    const QString screen = img_sample_status_screen(selected)->Tag;
    const QString water = img_sample_status_water(selected)->Tag;
    const QString pic = img_sample_status_picture(selected)->Tag;
    // SCREENING needs all three markers done, VISUAL the screen and picture markers, SPAT the
    // water marker; any other station never counts as complete.
    const bool complete =
        (station == "SCREENING" && screen == "done" && water == "done" && pic == "done") ||
        (station == "VISUAL" && screen == "done" && pic == "done") ||
        (station == "SPAT" && water == "done");
    shell::ShapeBox* shape = shp_sample(selected);
    if (complete) {
        // A complete sample gets the border colour of a finished first run, whatever its stored
        // status.
        shape->BorderColor = Tile_Color(selected, false, "DONE", "", 1);
    } else {
        const RackPositions& p = the_Rack().Pos(selected + 1);
        shape->BorderColor = Tile_Color(selected, false, p.Status, p.Priority, p.Run_no);
    }
    shape->update();
}

// ---- Layout ------------------------------------------------------------------------------------

void Form_Rack::Resize_Rack(int16_t iOffsetX, int16_t iOffsetY) {
    const double p = tpp();
    // The rack status is kept in its caption; it shows only to name another station's hold.
    lbl_RackStatus->setVisible(held_elsewhere_);

    shell::ShapeBox* frame = shp_holder(0);
    rackgrid::GridInput in;
    in.px = p;
    in.py = p;
    in.tile_width = rack_width;
    in.tile_height = rack_height;
    in.offset_x = iOffsetX;
    in.offset_y = iOffsetY;
    in.panel_left = shell::twips_left(shp_rackPanel);
    in.frame_left = shell::twips_left(frame);
    in.tile0_left = shell::twips_left(shp_sample(0));
    in.tile3_left = shell::twips_left(shp_sample(3));
    in.tile3_width = shell::twips_width(shp_sample(3));
    in.frame_border_px = frame->BorderWidth;
    for (int i = 0; i < 3; ++i) {
        in.nav_width[static_cast<size_t>(i)] = shell::twips_width(bttn_Nav(i));
        in.nav_height[static_cast<size_t>(i)] = shell::twips_height(bttn_Nav(i));
    }
    // The rack's measured controls go in and every new rectangle comes out; the steps below only
    // apply the result.
    const rackgrid::GridLayout lay = rackgrid::grid_layout(in);

    shell::set_twips_geometry(shp_rackPanel, lay.panel);
    shell::set_twips_geometry(frame, lay.frame);
    shell::move_twips(img_ptr, lay.ptr_left, lay.ptr_top);

    for (int i = 0; i < kTiles; ++i) {
        const TwipsRect& t = lay.tiles[static_cast<size_t>(i)];
        shell::set_twips_geometry(shp_sample(i), t);
        shell::TapLabel* sample = lbl_sample(i);
        shell::set_twips_geometry(sample, t);
        // Captions are cleared here; Show_Rack draws them again.
        sample->clear();

        shell::TapLabel* info = lbl_Info(i);
        // The info line is kept just inside the top border, 2 px less than the border width.
        shell::set_twips_geometry(info, TwipsRect{t.left, t.top + (rackgrid::kTileBorderPx - 2) * p,
                                                  t.width, shell::twips_height(info)});
        info->clear();
        Set_Font(info, "", "Arial", 9, true, g().clr_Gold);
        set_fore(info, g().clr_Gold);

        // The result line sits on the inner edge of the tile's bottom border.
        shell::TapLabel* result = lbl_Result(i);
        const double result_height = shell::twips_height(result);
        // The result line's bottom sits on the inner edge of the bottom border, its height
        // unchanged.
        shell::set_twips_geometry(result, TwipsRect{t.left,
                                                    t.top + shell::twips_height(sample) -
                                                        rackgrid::kTileBorderPx * p - result_height,
                                                    t.width, result_height});
        result->clear();
        Set_Font(result, "", "Arial", 11, true, g().clr_White);
        set_fore(result, g().clr_White);

        shell::PictureBox* screen = img_sample_status_screen(i);
        shell::PictureBox* water = img_sample_status_water(i);
        shell::PictureBox* pic = img_sample_status_picture(i);
        // The same marker rule as build_controls: 7 px in from the bottom left, 2 px between
        // markers.
        const double marker_top = shell::twips_top(sample) + shell::twips_height(sample) -
                                  shell::twips_height(screen) - 7 * p;
        shell::move_twips(screen, shell::twips_left(sample) + 7 * p, marker_top);
        shell::move_twips(water, shell::twips_left(screen) + shell::twips_width(screen) + 2 * p,
                          marker_top);
        shell::move_twips(pic, shell::twips_left(water) + shell::twips_width(water) + 2 * p,
                          marker_top);
        screen->hide();
        water->hide();
        pic->hide();
    }

    const double panel_right = lay.panel.left + lay.panel.width;
    const double panel_bottom = lay.panel.top + lay.panel.height;
    shell::move_twips(lbl_RackDate, panel_right - 5 * p - shell::twips_width(lbl_RackDate),
                      panel_bottom - shell::twips_height(lbl_RackDate));
    shell::move_twips(lbl_RackStatus, lay.panel.left + 5 * p, shell::twips_top(lbl_RackDate));
    shell::move_twips(lbl_Hidden, lay.panel.left, panel_bottom + 4 * p);
    // The same rule as build_controls: 1.1 description heights above the frame.
    shell::set_twips_top(lbl_rackDesc, lay.frame.top - 1.1 * shell::twips_height(lbl_rackDesc));

    for (int i = 0; i < 3; ++i) {
        shell::move_twips(bttn_Nav(i), lay.nav_left[static_cast<size_t>(i)], lay.nav_top);
    }

    // 1.25 button heights above the panel, as build_controls placed them.
    const double prio_top = lay.panel.top - 1.25 * shell::twips_height(img_Priority);
    for (shell::PictureBox* b : {img_Priority, img_retest, img_rush, img_urgent, img_critical}) {
        shell::set_twips_top(b, prio_top);
    }

    // Stored for other screens, truncated to 16 bits.
    g().Rack_Right = static_cast<int16_t>(lay.rack_right);

    // The same place as build_controls gave it: 15 px past the panel's right edge less 1.2 widths,
    // and 20 px below the panel.
    shell::move_twips(img_save, panel_right + 15 * p - 1.2 * shell::twips_width(img_save),
                      panel_bottom + 20 * p);
    img_Exit->show();
    // The active work order box keeps its width and is kept flush with the panel's right edge.
    shell::set_twips_left(shp_ActiveWO, panel_right - shell::twips_width(shp_ActiveWO));
    shell::set_twips_left(lbl_ActiveWo, shell::twips_left(shp_ActiveWO));
}

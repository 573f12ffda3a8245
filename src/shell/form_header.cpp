/*
 * Lays out and maintains the header strip, placing every control in twips through the shell twips
 * helpers. The constructor builds the panel, pictures and labels at their designed places and runs
 * Resize_Panel once. Form_Load then applies palette colours and fonts, fills the station and name
 * lines, and recentres the login picture. Every step that can move text or the status line
 * (showUser, showStation, Resize_Panel, Form_Load) ends in place_logo. place_logo asks
 * header_logo_place for a rectangle in the gap between the text lines and the status box, and
 * hides the logo when no rectangle fits.
 */
#include "shell/form_header.h"

#include <algorithm>
#include <cmath>

#include "data/db_access.h"
#include "data/globals.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "platform/variant.h"
#include "shell/employee.h"
#include "shell/form_login.h"
#include "shell/forms.h"
#include "shell/pictures.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

namespace {
// Designed places (twips). The panel spans the screen less a margin until the instrument
// station widens it to its own right edge.
constexpr double kHeaderHeight = 1440;
constexpr double kPanelLeft = 60;
constexpr double kPanelTop = 60;
constexpr double kPanelHeight = 1320;
constexpr double kPictureSize = 960;  // login and work-instruction pictures
constexpr double kLogoWidth = 3000;
constexpr double kLogoHeight = 840;
constexpr double kLogoMargin = 150;     // free space kept on each side of the logo
constexpr double kLogoSmallest = 0.75;  // of the designed size; smaller would not be legible

// Right end of a label's text as drawn: its left edge plus the text's width, at most its box.
double text_right(const QLabel* label) {
    // The text width is measured with the label's current font, so the result changes once
    // Set_Font has run; an empty label ends at its own left edge.
    const double left = shell::twips_left(label);
    if (label->text().isEmpty()) return left;
    const double text_width =
        shell::px_to_twips(label->fontMetrics().horizontalAdvance(label->text()));
    // Text wider than the box is counted only up to the box's right edge.
    return left + std::min(text_width, shell::twips_width(label));
}
}  // namespace

HeaderLogoPlace header_logo_place(double free_left, double free_right, double panel_top,
                                  double panel_height, double logo_width, double logo_height) {
    HeaderLogoPlace place;
    const double room = free_right - free_left - 2 * kLogoMargin;
    // Gives up early when the logo has no size, or when the stretch cannot hold even the smallest
    // allowed logo.
    if (logo_width <= 0 || logo_height <= 0 || room < logo_width * kLogoSmallest) return place;
    // The scale never enlarges past 1 and takes the tighter of the width and height limits. For
    // example, with free_left 5000 and free_right 9000, room is 3700 and the scale is min(1, 1.23,
    // 1.57) = 1, so the logo is 3000 by 840 at left 5000 + 150 + 350 = 5500 and top 60 + 240 =
    // 300.
    const double scale = std::min({1.0, room / logo_width, panel_height / logo_height});
    // Height alone can push the scale below three quarters; a 600-twip panel gives 600/840, about
    // 0.71, so the logo is left out.
    if (scale < kLogoSmallest) return place;
    place.shown = true;
    // The size is floored so the logo never exceeds the room, and the position is rounded to whole
    // twips.
    place.rect.width = std::floor(logo_width * scale);
    place.rect.height = std::floor(logo_height * scale);
    place.rect.left = std::round(free_left + kLogoMargin + (room - place.rect.width) / 2);
    place.rect.top = std::round(panel_top + (panel_height - place.rect.height) / 2);
    return place;
}

QString header_station_line(const QString& station, const QString& test_group) {
    QString group;
    // Only a group that is non-empty after trim_blanks gets brackets; for example, "G2" gives "[
    // G2 ]".
    if (!platform::trim_blanks(test_group).isEmpty()) {
        group = "[ " + platform::trim_blanks(test_group) + " ]";
    }
    // An empty group stays empty after trimming, so a line without a group keeps the space after
    // STATION.
    return station + " STATION " + platform::trim_blanks(group);
}

Form_Header::Form_Header(QWidget* parent) : QWidget(parent) {
    // A dialog-type window: the rack screen owns it, so it stays above the rack screen.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("Header");
    setAutoFillBackground(true);
    // The strip takes the full screen width and the panel is inset by kPanelLeft on each side; a
    // 19200-twip screen gives a 19080-twip panel.
    const double width = shell::screen_width_twips();
    shell::set_twips_geometry(this, shell::TwipsRect{0, 0, width, kHeaderHeight});

    shp_mainPanel = new shell::ShapeBox(this);
    shell::set_twips_geometry(
        shp_mainPanel,
        shell::TwipsRect{kPanelLeft, kPanelTop, width - 2 * kPanelLeft, kPanelHeight});
    shp_mainPanel->BorderWidth = 2;

    img_Login = new shell::PictureBox(this);
    img_Login->setPixmap(shell::load_picture(shell::kHeaderLoginPicture));
    shell::set_twips_geometry(img_Login, shell::TwipsRect{240, 240, kPictureSize, kPictureSize});
    img_Login->setToolTip("Click here to return to login screen");
    img_Login->setCursor(Qt::PointingHandCursor);

    lbl_Station = new shell::TapLabel(this);
    shell::set_twips_geometry(lbl_Station, shell::TwipsRect{1275, 150, 7200, 660});
    lbl_Station->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    lbl_UserDesc = new shell::TapLabel(this);
    // 34 px high, a touch target, centred where the 26 px line of the name was: the text stays put.
    shell::set_twips_geometry(lbl_UserDesc, shell::TwipsRect{1275, 780, 7200, 510});
    lbl_UserDesc->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_UserDesc->setCursor(Qt::PointingHandCursor);

    img_Logo = new shell::PictureBox(this);
    img_Logo->setPixmap(shell::load_picture(shell::kHeaderLogoPicture));
    shell::set_twips_geometry(img_Logo, shell::TwipsRect{8700, 300, kLogoWidth, kLogoHeight});

    lbl_Status = new QLabel(this);
    lbl_Status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shell::set_twips_geometry(lbl_Status, shell::TwipsRect{0, 525, 3600, 390});

    img_iso = new shell::PictureBox(this);
    img_iso->setPixmap(shell::load_picture(shell::kHeaderDocumentPicture));
    shell::set_twips_geometry(img_iso, shell::TwipsRect{0, 240, kPictureSize, kPictureSize});
    img_iso->setToolTip("Click here retrieve Laboratory Work Instruction (LWI) for this test");
    img_iso->setCursor(Qt::PointingHandCursor);

    // These labels lie over the panel, so they are made translucent to let the filled shape show
    // through.
    for (QWidget* w : {static_cast<QWidget*>(lbl_Station), static_cast<QWidget*>(lbl_UserDesc),
                       static_cast<QWidget*>(lbl_Status)}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
    }
    lbl_Station->setTextFormat(Qt::PlainText);
    lbl_UserDesc->setTextFormat(Qt::PlainText);
    lbl_Status->setTextFormat(Qt::PlainText);

    // Designed places of the right-hand pictures: as a panel of the designed width would have them.
    Resize_Panel(static_cast<int16_t>(std::min(32767.0, shell::twips_width(shp_mainPanel))));

    connect(img_Login, &shell::TapLabel::clicked, this, &Form_Header::img_Login_Click);
    connect(lbl_UserDesc, &shell::TapLabel::clicked, this, &Form_Header::lbl_UserDesc_Click);
    connect(img_iso, &shell::TapLabel::clicked, this, &Form_Header::img_iso_Click);
}

void Form_Header::Form_Load() {
    // Panel fill and border come from palette entries 3 and 4 and the strip behind them from entry
    // 0; update() repaints the shape with the new colours.
    shell::move_twips(this, 0, 0);
    shp_mainPanel->FillSolid = true;
    shp_mainPanel->FillColor = g().Palette[3];
    shp_mainPanel->BorderColor = g().Palette[4];
    shp_mainPanel->update();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, g().Palette[0]);
    setPalette(pal);
    shell::set_twips_width(this, shell::screen_width_twips());

    Set_Font(lbl_UserDesc, "", "Arial", 10, true, g().clr_White);
    Set_Font(lbl_Station, "", "Arial", 22, true, g().clr_Gold);
    Set_Font(lbl_Status, "", "Arial", 8, true, g().clr_White);

    // The fonts are set before the text, so each place_logo call inside these measures the text as
    // it will be drawn.
    showStation();
    showUser();

    const double panel_top = shell::twips_top(shp_mainPanel);
    const double panel_height = shell::twips_height(shp_mainPanel);
    const double picture_height = shell::twips_height(img_Login);
    // Centres the login picture vertically on the panel; with the designed values the top is 660 +
    // 60 − 480 = 240.
    shell::set_twips_top(img_Login, platform::round_half_even(panel_height * 0.5 + panel_top -
                                                              picture_height * 0.5));
    // The station and name lines start 5 pixels right of the login picture, converted to twips.
    shell::set_twips_left(lbl_Station, shell::twips_width(img_Login) +
                                           shell::twips_left(img_Login) + shell::px_to_twips(5));
    shell::set_twips_left(lbl_UserDesc, shell::twips_left(lbl_Station));
    // Placed again because the text lines moved after showStation and showUser last placed the
    // logo.
    place_logo();
}

void Form_Header::showUser() {
    // The technician's name is shown in lower case.
    lbl_UserDesc->setText(the_Employee().Full_name.text_or_empty().toLower());
    place_logo();
}

void Form_Header::showStation() {
    lbl_Station->setText(header_station_line(the_Employee().Station, g().Curr_TestGroup));
    place_logo();
}

void Form_Header::Resize_Panel(int16_t iWidth) {
    shell::set_twips_width(shp_mainPanel, iWidth);
    const double panel_right = shell::twips_width(shp_mainPanel) + shell::twips_left(shp_mainPanel);
    // The document picture ends a fifth of its own width short of the panel's right edge; for a
    // 960-twip picture its left is the right edge minus 1152.
    shell::set_twips_left(img_iso, panel_right - shell::twips_width(img_iso) * 1.2);
    // The status box's right edge sits a tenth of the picture's width, rounded half to even, left
    // of the picture: 96 twips for a 960-twip picture.
    shell::set_twips_left(lbl_Status,
                          shell::twips_left(img_iso) -
                              platform::round_half_even(shell::twips_width(img_iso) * 0.1) -
                              shell::twips_width(lbl_Status));
    place_logo();
}

void Form_Header::place_logo() {
    // The constructor lays the panel out before every control exists.
    if (!img_Logo || !lbl_Status || !lbl_Station || !lbl_UserDesc) return;
    // The free stretch starts where the longer of the two text lines ends, so a long name pushes
    // the logo right or leaves it out.
    const double free_left = std::max(text_right(lbl_Station), text_right(lbl_UserDesc));
    const HeaderLogoPlace place =
        header_logo_place(free_left, shell::twips_left(lbl_Status), shell::twips_top(shp_mainPanel),
                          shell::twips_height(shp_mainPanel), kLogoWidth, kLogoHeight);
    // Geometry is set only when the logo is shown; a hidden logo keeps its previous rectangle.
    if (place.shown) shell::set_twips_geometry(img_Logo, place.rect);
    img_Logo->setVisible(place.shown);
}

void Form_Header::img_Login_Click() {
    forms().Login().showSplash();
}
void Form_Header::lbl_UserDesc_Click() {
    forms().Login().showSplash();
}

void Form_Header::img_iso_Click() {
    // The tap counts as activity even when the lookup then fails.
    g().Last_Activity = platform::now();
    // A lookup that fails shows nothing: the technician keeps working without the document.
    platform::ignore_error([] { Show_Document(g().Curr_TestGroup); });
}

#pragma once
// The strip across the top of the screen while a technician works: on a rounded panel the login
// picture, the station line in gold, the technician's name, a status line and the picture that
// opens the test group's work instruction. Tapping the login picture or the name puts the station
// to sleep at once.

#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "shell/controls.h"
#include "shell/twips.h"

class Form_Header : public QWidget {
    Q_OBJECT
  public:
    explicit Form_Header(QWidget* parent = nullptr);

    shell::ShapeBox* shp_mainPanel = nullptr;
    shell::PictureBox* img_Login = nullptr;
    shell::TapLabel* lbl_Station = nullptr;
    shell::TapLabel* lbl_UserDesc = nullptr;
    QLabel* lbl_Status = nullptr;
    shell::PictureBox* img_iso = nullptr;
    shell::PictureBox* img_Logo = nullptr;  // static logo

    void Form_Load();
    void showUser();
    void showStation();
    // Stretches the panel to iWidth twips and moves the link picture and the status line to its
    // right end.
    void Resize_Panel(int16_t iWidth);

    void img_Login_Click();
    void lbl_UserDesc_Click();
    void img_iso_Click();

  private:
    // Puts the logo into the stretch of the panel left free by the station and name lines and the
    // status line; run whenever one of them moves or changes its text.
    void place_logo();
};

// The station line: "<Station> STATION [ <group> ]", or "<Station> STATION " without a group.
QString header_station_line(const QString& station, const QString& test_group);

// Where the static logo goes. The free stretch runs from free_left (where the station and name
// lines end) to free_right (where the status line's box begins); the logo is centred in it, less
// a margin at each side, and vertically centred on the panel. It keeps its proportions and shrinks
// to fit down to three quarters of its designed size; in a narrower stretch it is left out, so
// the status line never runs over it, whatever width the panel is given. All values in twips.
struct HeaderLogoPlace {
    bool shown = false;
    shell::TwipsRect rect;
};
HeaderLogoPlace header_logo_place(double free_left, double free_right, double panel_top,
                                  double panel_height, double logo_width, double logo_height);

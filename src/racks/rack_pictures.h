#pragma once
// The pictures built into the rack screen and the search dialog, drawn by code: navigation
// buttons, the priority filter buttons in their idle and chosen looks, the save button while a
// result waits, the exit button, the rack marker and the search dialog with its drawn list frame,
// number pad and buttons. (The idle save button and the view markers are files of the images
// folder; see shell/pictures.h.)

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

namespace rackpictures {

// Sizes in pixels at 96 DPI; the screens scale them with the twips per pixel.
inline constexpr QSize kNavSize{64, 48};
inline constexpr QSize kPrioritySize{100, 44};
inline constexpr QSize kSaveSize{150, 56};
inline constexpr QSize kExitSize{140, 48};
inline constexpr QSize kPointerSize{30, 36};

// "PREV", "NEXT" or "FIND".
QImage nav_button(const QString& tag);
// "PRIORITY" (all racks), "RETEST", "RUSH", "URGENT" or "CRITICAL"; on is the chosen look.
QImage priority_button(const QString& word, bool on);
QImage save_on();
QImage exit_button();
QImage rack_pointer();

// The search dialog's picture and the places of its tap areas (pixels of the picture).
struct SearchLayout {
    QSize size{629, 375};
    QRect list{14, 14, 330, 282};
    QRect refresh{14, 306, 104, 55};
    QRect get_rack{126, 306, 120, 55};
    QRect exit{254, 306, 90, 55};
    QRect wo{360, 14, 255, 48};
    // Digits 0..9: 1 2 3 / 4 5 6 / 7 8 9 / Clear 0 Go.
    std::array<QRect, 10> digit{};
    QRect clear;
    QRect go;
    SearchLayout();
};
QImage search_picture();

}  // namespace rackpictures

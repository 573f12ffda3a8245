#pragma once
// Screen positions in twips (1440 per inch). The screens place their controls in twips and read
// them back exactly; Qt places widgets in whole pixels, so the twips value of each placed control
// is kept beside its pixel geometry and used as long as the widget has not been moved otherwise.

#include <QRect>

class QWidget;

namespace shell {

// Twips per pixel for a screen's logical DPI: 15 at 96 DPI. A DPI that is not positive counts
// as 96.
double twips_per_pixel(double logical_dpi);
// Twips per pixel of the primary screen (15 when there is no screen).
double screen_twips_per_pixel();

int twips_to_px(double twips);
double px_to_twips(int px);

// The primary screen's size in twips.
double screen_width_twips();
double screen_height_twips();

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Pixel rectangle of a twips rectangle (edges rounded to the nearest pixel).
QRect twips_rect_to_px(const TwipsRect& r, double tpp);

// Places a control (or a top-level window, in screen coordinates) in twips.
void set_twips_geometry(QWidget* w, const TwipsRect& r);
void set_twips_left(QWidget* w, double left);
void set_twips_top(QWidget* w, double top);
void set_twips_width(QWidget* w, double width);
void set_twips_height(QWidget* w, double height);
void move_twips(QWidget* w, double left, double top);

// The twips geometry last set, or the pixel geometry in twips when the widget was placed or moved
// by other means since.
TwipsRect twips_geometry(const QWidget* w);
inline double twips_left(const QWidget* w) {
    return twips_geometry(w).left;
}
inline double twips_top(const QWidget* w) {
    return twips_geometry(w).top;
}
inline double twips_width(const QWidget* w) {
    return twips_geometry(w).width;
}
inline double twips_height(const QWidget* w) {
    return twips_geometry(w).height;
}

}  // namespace shell

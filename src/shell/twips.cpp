/*
 * Converts between twips and the primary screen's logical pixels, and places widgets by twips
 * rectangles. Every setter goes through apply, which rounds to pixels, places the widget and
 * stores the exact twips rectangle as a dynamic property. twips_geometry returns that stored
 * rectangle only while it still rounds to the widget's current pixels; otherwise it converts the
 * pixels back. The single-field setters read the geometry, change one field and apply it again, so
 * repeated edits keep fractional twips instead of piling up rounding.
 */
#include "shell/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace shell {

namespace {
constexpr double kTwipsPerInch = 1440.0;
// Dynamic property holding the last twips rectangle as a QRectF, read back by twips_geometry.
constexpr const char* kTwipsProperty = "_twips_geometry";

int round_px(double v) {
    return static_cast<int>(std::lround(v));
}

QRect widget_px_rect(const QWidget* w) {
    // Top-level windows are placed in screen coordinates, children in their parent's.
    return w->isWindow() ? QRect(w->pos(), w->size()) : w->geometry();
}

void apply(QWidget* w, const TwipsRect& r) {
    const QRect px = twips_rect_to_px(r, screen_twips_per_pixel());
    if (w->isWindow()) {
        w->move(px.topLeft());
        w->resize(px.size());
    } else {
        w->setGeometry(px);
    }
    w->setProperty(kTwipsProperty, QVariant::fromValue(QRectF(r.left, r.top, r.width, r.height)));
}
}  // namespace

double twips_per_pixel(double logical_dpi) {
    // The negated test also turns a NaN DPI into 96.
    if (!(logical_dpi > 0)) logical_dpi = 96.0;
    return kTwipsPerInch / logical_dpi;
}

double screen_twips_per_pixel() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return twips_per_pixel(s ? s->logicalDotsPerInchY() : 96.0);
}

int twips_to_px(double twips) {
    return round_px(twips / screen_twips_per_pixel());
}
double px_to_twips(int px) {
    return px * screen_twips_per_pixel();
}

double screen_width_twips() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen, 1024 x 768 pixels are assumed.
    return px_to_twips(s ? s->geometry().width() : 1024);
}
double screen_height_twips() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return px_to_twips(s ? s->geometry().height() : 768);
}

// Edges are rounded, not sizes, so rectangles that touch in twips also touch in pixels. At 15
// twips per pixel, left 10 and width 20 give edges 0.67 -> 1 and 2.0 -> 2, so 1 pixel wide.
QRect twips_rect_to_px(const TwipsRect& r, double tpp) {
    const int left = round_px(r.left / tpp);
    const int top = round_px(r.top / tpp);
    const int right = round_px((r.left + r.width) / tpp);
    const int bottom = round_px((r.top + r.height) / tpp);
    // A negative twips width or height gives an empty pixel size, not a negative one.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

TwipsRect twips_geometry(const QWidget* w) {
    const QRect px = widget_px_rect(w);
    const QVariant stored = w->property(kTwipsProperty);
    if (stored.isValid()) {
        const QRectF f = stored.toRectF();
        const TwipsRect r{f.left(), f.top(), f.width(), f.height()};
        // A widget moved or resized by other code no longer matches, so its stored value is
        // ignored and the pixels are converted instead.
        if (twips_rect_to_px(r, screen_twips_per_pixel()) == px) return r;
    }
    const double tpp = screen_twips_per_pixel();
    return TwipsRect{px.left() * tpp, px.top() * tpp, px.width() * tpp, px.height() * tpp};
}

void set_twips_geometry(QWidget* w, const TwipsRect& r) {
    apply(w, r);
}

void set_twips_left(QWidget* w, double left) {
    TwipsRect r = twips_geometry(w);
    r.left = left;
    apply(w, r);
}
void set_twips_top(QWidget* w, double top) {
    TwipsRect r = twips_geometry(w);
    r.top = top;
    apply(w, r);
}
void set_twips_width(QWidget* w, double width) {
    TwipsRect r = twips_geometry(w);
    r.width = width;
    apply(w, r);
}
void set_twips_height(QWidget* w, double height) {
    TwipsRect r = twips_geometry(w);
    r.height = height;
    apply(w, r);
}
void move_twips(QWidget* w, double left, double top) {
    TwipsRect r = twips_geometry(w);
    r.left = left;
    r.top = top;
    apply(w, r);
}

}  // namespace shell

/*
 * Small Qt widgets for the touch screens. TapLabel turns a left press and release inside it into
 * clicked(), and PictureBox is a scaled, transparent TapLabel. ShapeBox paints a bordered
 * rectangle and lets mouse events pass to the widgets under it.
 */
#include "shell/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shell {

TapLabel::TapLabel(QWidget* parent) : QLabel(parent) {}

void TapLabel::set_transparent(bool transparent) {
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    setAutoFillBackground(!transparent);
}

void TapLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(e);
}

void TapLabel::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the label, or one that follows a press of another button, emits nothing;
    // pressed_ is cleared either way.
    const bool tap =
        pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    if (tap) emit clicked();
}

PictureBox::PictureBox(QWidget* parent) : TapLabel(parent) {
    setScaledContents(true);
    set_transparent(true);
}

ShapeBox::ShapeBox(QWidget* parent, Kind k) : QWidget(parent), kind(k) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = BorderWidth / 2.0;
    // The pen is centred on the path, so insetting by half the border keeps the border inside the
    // widget. Example: a border of 4 on a 100x50 widget draws a 96x46 rectangle with a corner
    // radius of 46 * 0.12 = 5.52.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(BorderWidth > 0 ? QPen(BorderColor, BorderWidth) : QPen(Qt::NoPen));
    p.setBrush(FillSolid ? QBrush(FillColor) : QBrush(Qt::NoBrush));
    if (kind == Kind::RoundedRectangle) {
        // The corner radius follows the shape's smaller side, as a drawn rounded panel does.
        const qreal radius = std::min(r.width(), r.height()) * 0.12;
        p.drawRoundedRect(r, radius, radius);
    } else {
        p.drawRect(r);
    }
}

}  // namespace shell

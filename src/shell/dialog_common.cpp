#include "shell/dialog_common.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace shell {

QString display_text(const QString& message) {
    QString t = message;
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

void centre_on_screen(QWidget* window, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void make_dialog_window(QWidget* window) {
    window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    window->setFocusPolicy(Qt::StrongFocus);
}

void round_window_corners(QWidget* window, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, window->width(), window->height()), radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace shell

/*
 * Helpers the frameless dialogs call while they are set up: text normalising, centring, window
 * flags, ownership by another window and a rounded clip mask. own_window must run before the first
 * show. announce_owner repeats the ownership through X11 once both windows are visible.
 */
#include "shell/dialog_common.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#ifdef PQ_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace shell {

QString display_text(const QString& message) {
    QString t = message;
    // CR LF is replaced first, so it becomes one line break rather than two.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

void centre_on_screen(QWidget* window, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Example: a 400x300 window on a screen of QRect(0, 0, 1920, 1080), whose centre is (959,
    // 539), moves to (759, 389).
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void make_dialog_window(QWidget* window) {
    window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    window->setFocusPolicy(Qt::StrongFocus);
}

void own_window(QWidget* window, QWidget* owner) {
    if (!window || !owner || window == owner || !window->isWindow()) return;
    // Only dialog-type windows carry their transient parent to the window system; an ordinary
    // top-level window with one set is stacked as if it had none.
    if (window->windowType() != Qt::Dialog) {
        const bool shown = window->isVisible();
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        // Changing the window flags hides a visible widget, so it is shown again.
        if (shown) window->show();
    }
    // winId makes both widgets native windows, so the windowHandle calls return windows that can
    // be linked.
    window->winId();
    QWidget* top = owner->window();
    top->winId();
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(top->windowHandle());
}

void announce_owner(QWidget* window, QWidget* owner) {
#ifdef PQ_HAVE_XCB
    if (!window || !owner || !window->isVisible() || !owner->window()->isVisible()) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const auto o = static_cast<xcb_window_t>(owner->window()->winId());
    // Writes WM_TRANSIENT_FOR directly as one 32-bit window id, then flushes so the window manager
    // receives it at once.
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &o);
    xcb_flush(x11->connection());
#else
    (void)window;
    (void)owner;
#endif
}

void round_window_corners(QWidget* window, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, window->width(), window->height()), radius, radius);
    // The mask follows the window's current size, so it has to be applied after the size is final.
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace shell

#pragma once
// Small pieces the shell's dialogs share.

#include <QString>

class QWidget;

namespace shell {
// Message text as the dialogs show it: CR LF line breaks become line breaks of the label.
QString display_text(const QString& message);
// Centres a top-level window on owner's screen (the primary screen when owner is null).
void centre_on_screen(QWidget* window, QWidget* owner);
// Frameless dialog window flags.
void make_dialog_window(QWidget* window);
// Makes window a modeless window owned by owner: the window system keeps it above its owner
// (an owned window is a dialog-type window whose transient parent is the owner, which is what
// reaches a window manager as WM_TRANSIENT_FOR). Set before the window is first shown.
void own_window(QWidget* window, QWidget* owner);
// Tells the window system again who owns a window that is on screen: a window manager reads the
// owner when it first maps a window, and an owner it did not manage yet (not yet on screen)
// counts for nothing. Call once the owner is on screen. Does nothing where not needed (no X11).
void announce_owner(QWidget* window, QWidget* owner);
// Clips a window to a rounded rectangle of its size, so the black corners of its drawn picture do
// not show over the screen behind it.
void round_window_corners(QWidget* window, int radius);
}  // namespace shell

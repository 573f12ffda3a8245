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
// Clips a window to a rounded rectangle of its size, so the black corners of its drawn picture do
// not show over the screen behind it.
void round_window_corners(QWidget* window, int radius);
}  // namespace shell

#pragma once
// Routines every screen uses: styling a control, the Yes/No question, the header's status line,
// and the presenter that makes Show_Alert show the alert dialog.

#include <QColor>
#include <QString>
#include <cstdint>

#include "platform/variant.h"

class QWidget;

// Answers of the question dialog.
constexpr int16_t kAnswerYes = 6;
constexpr int16_t kAnswerNo = 7;
constexpr int16_t kAnswerExit = 2;

// Sets, each on its own, the font name, bold, the fore colour, the font size and, only when
// caption is not empty, the caption (labels and buttons have one; other controls keep only the
// font and colour).
void Set_Font(QWidget* control, const QString& caption, const QString& font_name, int16_t font_size,
              bool bold, const QColor& fore_colour);

// Asks a question with Yes, No and Exit over owner, text left-aligned in font_size. Returns
// kAnswerYes, kAnswerNo or kAnswerExit; 0 (no answer) without showing anything when the message
// is null, empty or only blanks.
int16_t Ask_YesNo(QWidget* owner, const platform::Variant& message, int16_t font_size);

// Puts text, in lower case, into the header's status line (null counts as empty) and returns the
// line's previous text exactly as it stood.
QString Set_Status(const platform::Variant& text);

// Makes Show_Alert show the alert dialog modally.
void install_alert_presenter();

#pragma once
// Display-only controls of the instrument station window. Each keeps the text it is given
// unchanged (other code reads it back) and only draws it differently:
//   BufferLabel     the raw receive buffer, framing characters written out as <STX>, <EOT> ...
//   TraceLabel      the calibration record and scaling trace, word-wrapped inside a fixed box
//                   with the newest lines kept in view
//   DisplayPicture  the result display's picture, drawn in its own colours also while the window
//                   is disabled during a reading
// The labels draw in their normal text colour while the window is disabled, so a reading and
// its result stay readable while the station waits for the instrument or asks a question.

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>

#include "shell/controls.h"

namespace instrument {

// The text with every control character written out in angle brackets: the ASCII ones (below 32,
// and DEL) by name, e.g. "\x02MSOK+00849+01102\x04" -> "<STX>MSOK+00849+01102<EOT>", the others
// (128 to 159) as two hexadecimal digits, e.g. <9B>.
QString readable_control_chars(const QString& text);

// The lines a box of that width and height shows of a multi-line text: the text word-wrapped at
// the width (a word longer than the width is broken), trailing empty lines dropped, and when the
// lines are more than the box's height holds, only the last ones that fit whole. Line breaks in
// the text are CR LF, LF or CR.
QStringList trace_view_lines(const QString& text, const QFont& font, int width, int height);

class BufferLabel : public QLabel {
    Q_OBJECT
  public:
    explicit BufferLabel(QWidget* parent = nullptr);
    // What is drawn: the readable form of text(), its oldest characters elided when it is wider
    // than the label.
    QString shown_text() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

class TraceLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TraceLabel(QWidget* parent = nullptr);
    // The lines drawn, top to bottom.
    QStringList shown_lines() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

class DisplayPicture : public shell::PictureBox {
    Q_OBJECT
  public:
    explicit DisplayPicture(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace instrument

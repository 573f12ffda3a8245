#pragma once
// Controls the touch screens are built from: a label that takes taps and carries a tag, a picture
// that takes taps, and a plain or rounded rectangle shape with border and fill colours.

#include <QColor>
#include <QLabel>
#include <QMetaMethod>
#include <QString>
#include <QWidget>

namespace shell {

// A label that reports a tap (press and release inside it) and carries a tag. Made transparent,
// it lies over a drawn button of a picture and takes that button's taps.
class TapLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TapLabel(QWidget* parent = nullptr);
    QString Tag;
    void set_transparent(bool transparent);
    // Something acts on its taps (a picture without one is decoration).
    bool takes_taps() const { return isSignalConnected(QMetaMethod::fromSignal(&TapLabel::clicked)); }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    bool pressed_ = false;
};

// A picture control: shows a pixmap scaled to its size, takes taps, carries a tag.
class PictureBox : public TapLabel {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);
};

// A rectangle or rounded rectangle with a border colour and, when filled solid, a fill colour.
class ShapeBox : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Rectangle, RoundedRectangle };
    explicit ShapeBox(QWidget* parent = nullptr, Kind kind = Kind::RoundedRectangle);

    Kind kind = Kind::RoundedRectangle;
    bool FillSolid = true;
    QColor FillColor = Qt::black;
    QColor BorderColor = Qt::white;
    int BorderWidth = 1;  // pixels
    QString Tag;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace shell

#include "platform/errors.h"

namespace shell {
// Runs an event handler's body; a runtime error that reaches the top of the event is dropped, so a
// failed tap or tick leaves the screen as it was.
template <class F>
void handle_event(F&& body) {
    try {
        body();
    } catch (const platform::RuntimeError&) {
    }
}
}  // namespace shell

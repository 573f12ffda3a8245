#pragma once
// The small window shown while a reading is outstanding: a picture of the instrument (or of a
// scale at a weighing station) and a 100 ms timer that asks the station for the result on every
// tick. It takes no input; it is closed when the result was handled or the time limit passed.

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shell/controls.h"

class Form_StableResult : public QWidget {
    Q_OBJECT
  public:
    // on_tick runs on every timer tick (the station's Get_Results(false)).
    explicit Form_StableResult(std::function<void()> on_tick, QWidget* owner = nullptr);

    shell::PictureBox* img_JXR = nullptr;
    shell::PictureBox* img_Scale = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* lbl_Countdown = nullptr;  // the seconds left of the reading's time limit

    // The reading started at start and ends without a result after limit_s whole seconds; the
    // window counts down to that limit.
    void set_time_limit(const QDateTime& start, qint64 limit_s);
    void show_countdown();

    void Form_Load();
    void Timer1_Timer();
    // Stops the timer and hides the window; it is deleted once control is back in the event loop.
    void close_dialog();
    bool is_closed() const { return closed_; }

  private:
    std::function<void()> on_tick_;
    bool closed_ = false;
    QDateTime start_;
    qint64 limit_s_ = 0;
};

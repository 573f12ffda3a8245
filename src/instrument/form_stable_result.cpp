/*
 * Shows a small frameless, input-free window while a reading is outstanding, with an instrument or
 * scale picture and an optional countdown line. Form_Load picks the picture, places the window
 * over its owner and starts the 100 ms timer. Each tick refreshes the countdown and then runs the
 * caller's on_tick. set_time_limit supplies the start and limit the countdown works from.
 * close_dialog stops the ticks and schedules deletion.
 */
#include "instrument/form_stable_result.h"

#include "instrument/station_hint.h"
#include "platform/seams.h"

#include "instrument/station_labels.h"
#include "instrument/station_pictures.h"
#include "shell/employee.h"
#include "shell/twips.h"

Form_StableResult::Form_StableResult(std::function<void()> on_tick, QWidget* owner)
    : QWidget(owner), on_tick_(std::move(on_tick)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowTitle("Reading");
    setFixedSize(240, 150);
    // The window takes no input while it is shown; its pictures keep their colours all the same.
    img_JXR = new instrument::DisplayPicture(this);
    img_JXR->setPixmap(instrument::load_station_picture(instrument::kStableJxrPicture));
    img_JXR->setScaledContents(true);
    img_JXR->setGeometry(0, 0, 240, 150);
    img_Scale = new instrument::DisplayPicture(this);
    img_Scale->setPixmap(instrument::load_station_picture(instrument::kStableScalePicture));
    img_Scale->setScaledContents(true);
    img_Scale->setGeometry(0, 0, 240, 150);
    lbl_Countdown = new QLabel(this);
    // The label covers the bottom strip (y 118 to 148) over both pictures and stays hidden until a
    // time limit is set.
    lbl_Countdown->setGeometry(0, 118, 240, 30);
    lbl_Countdown->setAlignment(Qt::AlignCenter);
    lbl_Countdown->setTextFormat(Qt::PlainText);
    lbl_Countdown->setStyleSheet(
        "QLabel { background: rgba(0, 0, 0, 170); color: #FFFFFF; font: bold 12pt 'Arial'; }");
    lbl_Countdown->hide();
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &Form_StableResult::Timer1_Timer);
}

void Form_StableResult::Form_Load() {
    // Only a station named exactly "JXR" shows the instrument picture; every other station shows
    // the scale.
    const bool jxr = the_Employee().Station == "JXR";
    img_JXR->setVisible(jxr);
    img_Scale->setVisible(!jxr);
    // It shows that a reading is under way; it takes no taps.
    setEnabled(false);
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->geometry();
        // Centred horizontally over the owner, 130 pixels below its top edge: for an owner at
        // x=100 that is 640 wide, x = 100 + (640 - 240) / 2 = 300.
        move(o.x() + (o.width() - width()) / 2, o.y() + 130);
    }
    Timer1->start();
}

void Form_StableResult::set_time_limit(const QDateTime& start, qint64 limit_s) {
    start_ = start;
    limit_s_ = limit_s;
    show_countdown();
}

void Form_StableResult::show_countdown() {
    // Before set_time_limit the start is invalid, so the countdown label stays hidden.
    if (!start_.isValid()) return;
    const qint64 left = instrument::whole_seconds_left(limit_s_, start_.msecsTo(platform::now()));
    lbl_Countdown->setText("Reading ... " + QString::number(left) + " s left");
    lbl_Countdown->show();
}

void Form_StableResult::Timer1_Timer() {
    // A tick that was already queued when close_dialog ran must not call on_tick again.
    if (closed_) return;
    show_countdown();
    shell::handle_event([&] { on_tick_(); });
}

void Form_StableResult::close_dialog() {
    // Repeated calls return here, so the timer stop and deleteLater happen only once.
    if (closed_) return;
    closed_ = true;
    Timer1->stop();
    hide();
    deleteLater();
}

// The seams: clock, event pump, modal showing, browser.
#include "platform/seams.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <ctime>

// While installed, the manual clock is what platform::now returns; leaving the block destroys it,
// and now goes back to the real time.
TEST(Clock, ManualClockDrivesNowUntilItGoes) {
    {
        platform::ManualClock clock(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
        clock.install();
        EXPECT_EQ(platform::now(), QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
        // 300 seconds after 08:00:00 gives 08:05:00, and 1500 more milliseconds give 08:05:01.500.
        clock.advance_seconds(300);
        EXPECT_EQ(platform::now(), QDateTime(QDate(2026, 12, 13), QTime(8, 5, 0)));
        clock.advance_ms(1500);
        EXPECT_EQ(platform::now().time(), QTime(8, 5, 1, 500));
    }
    // Uninstalled with the clock: the real time again.
    EXPECT_LT(std::abs(platform::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Pump, HookReplacesTheTurn) {
    // A default-constructed manual clock starts at the fixed time the last check expects, less the
    // 300 ms the hook adds.
    platform::ManualClock clock;
    clock.install();
    int turns = 0;
    // The hook takes the place of a real turn, and pump_events returns what it returns: true,
    // true, then false, so the loop runs 3 turns and moves the clock 3 × 100 = 300 ms.
    platform::set_pump_hook([&] {
        clock.advance_ms(100);
        return ++turns < 3;
    });
    while (platform::pump_events()) {
    }
    // An empty function removes the hook, so later pumping does real turns again.
    platform::set_pump_hook({});
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0, 300)));
}

TEST(Pump, HandlesPostedEventsAndReportsOpenWindows) {
    bool ran = false;
    // A zero-delay timer is posted; one turn runs it and returns false because no window is shown.
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_FALSE(platform::pump_events());  // no window open
    EXPECT_TRUE(ran);

    QWidget w;
    w.show();
    // With a window shown the turn returns true, and after hiding it false, so the result tells
    // whether any window is open.
    EXPECT_TRUE(platform::pump_events());
    w.hide();
    EXPECT_FALSE(platform::pump_events());
}

TEST(Pump, AnIdleTurnSleepsInsteadOfSpinning) {
    // Handles anything already pending first, so the loop below measures only idle turns.
    QCoreApplication::processEvents();
    QElapsedTimer wall;
    const std::clock_t cpu_start = std::clock();
    wall.start();
    // Twenty idle turns at about 10 ms each come to roughly 200 ms, which the 150 ms floor allows
    // for.
    for (int i = 0; i < 20; ++i) platform::pump_events();
    const double wall_ms = static_cast<double>(wall.elapsed());
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    // Each idle turn waits for the next event or its 10 ms wake-up; a spinning turn returns at
    // once and burns the processor for the whole wait.
    EXPECT_GE(wall_ms, 150.0);
    // The processor time must stay under half the wall time, which holds only if the turns sleep
    // rather than spin.
    EXPECT_LT(cpu_ms, wall_ms * 0.5);
}

TEST(Modal, HandlerReceivesDialogAndOwner) {
    QWidget owner;
    QDialog dialog;
    QWidget* seen_dialog = nullptr;
    QWidget* seen_owner = nullptr;
    // The handler replaces real modal showing and is handed the dialog and its owner exactly as
    // passed.
    platform::set_modal_handler([&](QWidget* d, QWidget* o) {
        seen_dialog = d;
        seen_owner = o;
    });
    platform::show_modal(&dialog, &owner);
    platform::set_modal_handler({});
    EXPECT_EQ(seen_dialog, &dialog);
    EXPECT_EQ(seen_owner, &owner);
}

TEST(Modal, RealShowingReturnsWhenTheDialogHidesItself) {
    QWidget owner;
    owner.show();
    auto* dialog = new QWidget;
    bool was_visible = false;
    // The timer is parented to the dialog and fires while show_modal waits; show_modal returns
    // once the dialog has hidden itself.
    QTimer::singleShot(20, dialog, [&] {
        was_visible = dialog->isVisible();
        dialog->hide();
    });
    platform::show_modal(dialog, &owner);
    EXPECT_TRUE(was_visible);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &owner);  // owned: goes with its owner
}

TEST(Modal, RealShowingReturnsWhenTheDialogIsDestroyed) {
    auto* dialog = new QWidget;
    // QPointer turns null when the widget is destroyed, so this shows show_modal waited until the
    // deferred delete had run.
    const QPointer<QWidget> guard(dialog);
    QTimer::singleShot(20, dialog, [dialog] { dialog->deleteLater(); });
    platform::show_modal(dialog, nullptr);
    EXPECT_TRUE(guard.isNull());
}

TEST(Browser, HookReceivesTheAddress) {
    QString opened;
    // The hook gets the address unchanged, surrounding quotes included.
    platform::set_browser_hook([&](const QString& a) { opened = a; });
    platform::open_browser("\"http://docs/x.pdf\"");
    platform::set_browser_hook({});
    EXPECT_EQ(opened, "\"http://docs/x.pdf\"");
}

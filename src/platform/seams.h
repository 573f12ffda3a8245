#pragma once
// The seams that make the station testable: the clock, the event pump, modal showing and the
// browser launch. The program uses the real ones; tests install doubles.

#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

namespace platform {

// ---- Clock -------------------------------------------------------------------------------
// Every "now" of the station comes from here.
QDateTime now();
void set_clock(std::function<QDateTime()> clock);  // empty function: back to the real clock

// A clock that moves only when told to; tests install it with install().
class ManualClock {
  public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
    ~ManualClock();  // uninstalls itself
    void install();
    QDateTime now() const { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance_ms(qint64 ms) { now_ = now_.addMSecs(ms); }
    void advance_seconds(qint64 s) { now_ = now_.addSecs(s); }

  private:
    QDateTime now_;
    bool installed_ = false;
};

// ---- Event pump --------------------------------------------------------------------------
// One turn of a polling wait: handles pending events, then sleeps until the next event or at most
// 10 ms. Returns whether any top-level window is still open (a wait ends when none is).
bool pump_events();
// Tests replace the turn, e.g. to advance a manual clock; empty function: the real pump.
void set_pump_hook(std::function<bool()> hook);

// ---- Waits and what must not happen under them ------------------------------------------
// pump_events() and show_modal() turn the event loop while the code that waits is still on the
// stack, so any tap, tick or serial notification can run inside them. A window whose code is on
// that stack must not be destroyed, and the program must not end under it. wait_running() tells
// whether such a turn is under way. after_waits() runs an action that unloads a screen or ends
// the program: at once when no wait is running, otherwise once control is back in the main event
// loop, that is when every running wait and the handlers under it have returned.
// While an action is pending, pump_events() reports that no window is open, so the running
// polling waits end as they end when the last window closes; a modal dialog stays until answered.
bool wait_running();
void after_waits(std::function<void()> action);
bool action_after_waits_pending();
// Tests: pending actions are dropped (the screens they were for are gone).
void discard_actions_after_waits();

// ---- Modal showing -----------------------------------------------------------------------
// Shows a loaded dialog modally over owner and returns when it has been hidden. The dialog's own
// load code has run before and its unload code runs as it closes, whoever shows it.
void show_modal(QWidget* dialog, QWidget* owner);
// Tests install a handler that receives the dialog instead of a nested event loop; it acts on the
// dialog (taps, keys) and the dialog must be hidden when it returns. Empty function: the real one.
void set_modal_handler(std::function<void(QWidget* dialog, QWidget* owner)> handler);

// ---- Browser -----------------------------------------------------------------------------
// Opens an address in the workstation's web browser without waiting.
void open_browser(const QString& address);
void set_browser_hook(std::function<void(const QString& address)> hook);

}  // namespace platform

#include "platform/seams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <vector>

namespace platform {

namespace {
std::function<QDateTime()>& clock_fn() {
    static std::function<QDateTime()> f;
    return f;
}
std::function<bool()>& pump_fn() {
    static std::function<bool()> f;
    return f;
}
std::function<void(QWidget*, QWidget*)>& modal_fn() {
    static std::function<void(QWidget*, QWidget*)> f;
    return f;
}
std::function<void(const QString&)>& browser_fn() {
    static std::function<void(const QString&)> f;
    return f;
}

// Ends a nested loop when the widget it watches is hidden.
class HideWatcher : public QObject {
  public:
    explicit HideWatcher(QEventLoop* loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) loop_->quit();
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop* loop_;
};

// ---- Waits
// Turns of the event loop under way with the waiting code on the stack (nested waits count each).
int wait_depth = 0;
// Actions that wait for control to be back in the main event loop.
std::vector<std::function<void()>>& pending_actions() {
    static std::vector<std::function<void()>> actions;
    return actions;
}
// A zero-time timer is posted when the outermost turn ends with actions pending. It fires in the
// next event processing: in the main loop the actions run; in another wait's turn it only
// disarms, and that turn posts it again as it ends, so no turn is kept from sleeping for long.
bool wake_posted = false;

void run_pending_actions() {
    std::vector<std::function<void()>> actions;
    actions.swap(pending_actions());
    for (auto& action : actions) action();
}

void post_wake() {
    if (wake_posted || pending_actions().empty() || !qApp) return;
    wake_posted = true;
    QTimer::singleShot(0, qApp, [] {
        wake_posted = false;
        if (wait_depth == 0) run_pending_actions();
    });
}

// Marks one turn of the event loop inside a wait.
class WaitTurn {
  public:
    WaitTurn() { ++wait_depth; }
    ~WaitTurn() {
        if (--wait_depth == 0) post_wake();
    }
    WaitTurn(const WaitTurn&) = delete;
    WaitTurn& operator=(const WaitTurn&) = delete;
};

bool any_window_open() {
    if (!qApp) return false;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible()) return true;
    }
    return false;
}
}  // namespace

QDateTime now() {
    return clock_fn() ? clock_fn()() : QDateTime::currentDateTime();
}
void set_clock(std::function<QDateTime()> clock) {
    clock_fn() = std::move(clock);
}

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}
ManualClock::~ManualClock() {
    if (installed_) set_clock({});
}
void ManualClock::install() {
    installed_ = true;
    set_clock([this] { return now_; });
}

bool wait_running() {
    return wait_depth > 0;
}

void after_waits(std::function<void()> action) {
    if (wait_depth == 0) {
        action();
        return;
    }
    pending_actions().push_back(std::move(action));
}

bool action_after_waits_pending() {
    return !pending_actions().empty();
}

void discard_actions_after_waits() {
    pending_actions().clear();
}

bool pump_events() {
    bool open = false;
    {
        const WaitTurn turn;
        if (pump_fn()) {
            open = pump_fn()();
        } else if (qApp) {
            // WaitForMoreEvents blocks until something arrives; a 10 ms timer bounds the sleep so
            // that a polling loop re-checks its flag at least every 10 ms without spinning.
            QTimer wake;
            wake.setSingleShot(true);
            wake.start(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            open = any_window_open();
        }
    }
    return open && pending_actions().empty();
}
void set_pump_hook(std::function<bool()> hook) {
    pump_fn() = std::move(hook);
}

void show_modal(QWidget* dialog, QWidget* owner) {
    const WaitTurn turn;
    if (modal_fn()) {
        modal_fn()(dialog, owner);
        return;
    }
    // A dialog above its owner (its transient parent; without one, above every window of the
    // program), and in the window system's top layer: a tap on any other window of the station
    // cannot bring that window over the dialog that holds the input.
    const Qt::WindowFlags flags = dialog->windowFlags() | Qt::Dialog | Qt::WindowStaysOnTopHint;
    if (owner && dialog->parentWidget() != owner) {
        dialog->setParent(owner, flags);
    } else if (dialog->windowFlags() != flags) {
        dialog->setWindowFlags(flags);
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    // A nested loop that sleeps until the dialog hides itself (its own unload code does so) or
    // is destroyed; it wakes only for events, never polls.
    QEventLoop loop;
    HideWatcher watcher(&loop);
    const QPointer<QWidget> guard(dialog);
    dialog->installEventFilter(&watcher);
    const QMetaObject::Connection gone =
        QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // A spontaneous hide (the window minimised) wakes the loop too; only a real hide ends it.
    while (guard && guard->isVisible()) loop.exec();
    QObject::disconnect(gone);
    if (guard) guard->removeEventFilter(&watcher);
}
void set_modal_handler(std::function<void(QWidget*, QWidget*)> handler) {
    modal_fn() = std::move(handler);
}

void open_browser(const QString& address) {
    if (browser_fn()) {
        browser_fn()(address);
        return;
    }
    QString a = address;
    if (a.startsWith('"') && a.endsWith('"') && a.size() >= 2) a = a.mid(1, a.size() - 2);
    QDesktopServices::openUrl(QUrl(a));
}
void set_browser_hook(std::function<void(const QString&)> hook) {
    browser_fn() = std::move(hook);
}

}  // namespace platform

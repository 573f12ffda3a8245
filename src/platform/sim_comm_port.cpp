/*
 * Connects serial controls to a simulated instrument engine that runs in the same process and is
 * shared by all ports. Output() feeds the written bytes to the engine. Each reply goes onto the
 * port's line_ with a delivery time taken from the engine's per-character time, and a single-shot
 * timer hands the bytes to received() when they are due. Free functions replace the engine, set
 * whether it reboots on open, and pull or restore a simulated plug. Pulling the plug closes every
 * open port through lose_line().
 */
#include "platform/sim_comm_port.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/errors.h"

namespace platform {

namespace {
// Created lazily by sim_instrument(). Replaced by reset_sim_instrument(), which ports pick up on
// their next call.
std::unique_ptr<jxrsim::Engine>& engine_slot() {
    static std::unique_ptr<jxrsim::Engine> engine;
    return engine;
}
bool& reboot_on_open_flag() {
    static bool reboot = true;
    return reboot;
}
bool& plugged_in_flag() {
    static bool plugged = true;
    return plugged;
}
// The ports that exist, so that pulling the plug reaches the open ones.
std::vector<SimCommPort*>& live_ports() {
    static std::vector<SimCommPort*> ports;
    return ports;
}
std::function<void(const QString&)>& trace_fn() {
    static std::function<void(const QString&)> f;
    return f;
}
void trace(const char* direction, const std::string& bytes) {
    if (trace_fn())
        trace_fn()(QString::fromLatin1(direction) +
                   QString::fromStdString(jxrsim::printable(bytes)));
}
}  // namespace

jxrsim::Options demo_sim_options() {
    jxrsim::Options o;
    o.holder.content = jxrsim::Content::Auto;
    return o;
}

jxrsim::Engine& sim_instrument() {
    auto& e = engine_slot();
    // The engine is created on first use with the demo options.
    if (!e) e = std::make_unique<jxrsim::Engine>(demo_sim_options());
    return *e;
}

void reset_sim_instrument(const jxrsim::Options& options) {
    engine_slot() = std::make_unique<jxrsim::Engine>(options);
    // A reset also puts the plug back in.
    plugged_in_flag() = true;
}

void pull_sim_plug() {
    plugged_in_flag() = false;
    // A handler may open or destroy ports; the notifications are posted, so none runs here.
    const std::vector<SimCommPort*> ports = live_ports();
    for (SimCommPort* port : ports) port->lose_line();
}

void plug_sim_back_in() {
    // Ports closed by the pull stay closed until they are opened again.
    plugged_in_flag() = true;
}

bool sim_plugged_in() {
    return plugged_in_flag();
}

void set_sim_reboot_on_open(bool reboot) {
    reboot_on_open_flag() = reboot;
}
bool sim_reboot_on_open() {
    return reboot_on_open_flag();
}
void set_sim_line_trace(std::function<void(const QString&)> f) {
    trace_fn() = std::move(f);
}

SimCommPort::SimCommPort() {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.callOnTimeout([this] { deliver(); });
    // Registered so that pull_sim_plug() reaches this port; the destructor removes it again.
    live_ports().push_back(this);
}

SimCommPort::~SimCommPort() {
    auto& ports = live_ports();
    ports.erase(std::remove(ports.begin(), ports.end(), this), ports.end());
}

void SimCommPort::lose_line() {
    // Only an open port reports a loss, so a second pull produces no further notifications.
    if (!open_) return;
    open_ = false;
    break_ = false;
    timer_.stop();
    line_.clear();
    line_lost();
}

double SimCommPort::now_ms() const {
    // Fractional milliseconds, for example 2,500,000 ns gives 2.5 ms.
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

void SimCommPort::set_PortOpen(bool open) {
    if (open) {
        if (open_)
            throw RuntimeError(comm_err::PortAlreadyOpen, QStringLiteral("Port already open"));
        if (!sim_plugged_in()) {
            throw RuntimeError(comm_err::InvalidPort,
                               QStringLiteral("Cannot open serial port %1 (sim): the simulated "
                                              "line is unplugged")
                                   .arg(get_CommPort()));
        }
        open_ = true;
        break_ = false;
        clear_input();
        line_.clear();
        // With the flag set, every open restarts the shared engine, which affects all ports.
        if (sim_reboot_on_open()) sim_instrument().reboot();
    } else {
        open_ = false;
        timer_.stop();
        line_.clear();
        clear_input();
    }
}

void SimCommPort::Output(const QString& text) {
    if (!open_) {
        throw RuntimeError(comm_err::PortNotOpen,
                           QStringLiteral("Operation valid only when the port is open"));
    }
    if (break_) return;  // the line is held in break: nothing reaches the instrument
    const QByteArray bytes = text.toLatin1();
    jxrsim::Engine& engine = sim_instrument();
    // The per-character time is refreshed on each write because the engine may have been replaced.
    line_.set_char_ms(engine.char_ms());
    const double now = now_ms();
    for (const jxrsim::Exchange& ex :
         engine.feed(std::string_view(bytes.constData(), bytes.size()), now)) {
        trace("<- ", std::string(1, jxrsim::kStx) + ex.command + std::string(1, jxrsim::kEot));
        // Each exchange's reply is queued at the same send time; line_ spaces the characters by
        // char_ms.
        line_.send(now, ex.reply);
    }
    schedule();
}

void SimCommPort::set_Break(bool on) {
    if (!open_) return;  // nothing to hold on a closed line
    break_ = on;
}

void SimCommPort::schedule() {
    const auto due = line_.next_due_ms();
    if (!due) return;
    // For example, due at 12.3 ms with now at 10.0 ms gives a wait of 2.3 and a 3 ms timer; an
    // overdue reply gives 0.
    const double wait = *due - now_ms();
    timer_.start(wait <= 0 ? 0 : static_cast<int>(std::ceil(wait)));
}

void SimCommPort::deliver() {
    // A timer firing after close or line loss delivers nothing.
    if (!open_) return;
    const std::string bytes = line_.take_due(now_ms());
    if (!bytes.empty()) {
        trace("-> ", bytes);
        received(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // Rearms the timer for bytes that are still queued but not yet due.
    schedule();
}

}  // namespace platform

#pragma once
// The serial control wired, in process, to the instrument simulator's engine instead of a device.
// Commands written to it go straight into the engine; the engine's replies come back through the
// event loop at the engine's pace (about 1.04 ms per character, one character or several per
// notification; immediately in fast mode), pieces of a split reply in separate notifications.
//
// All SimCommPorts of the process talk to one simulated instrument, sim_instrument(). Its
// defaults serve the demonstration station: line pace, holder on the automatic rule (the
// standard when the station runs the standard, plausible samples otherwise; see jxrsim's
// Content::Auto), and a reboot whenever the port is opened, as the technician does when the
// station asks. Tests replace it with reset_sim_instrument() and drive it directly.

#include <jxrsim/engine.h>
#include <jxrsim/line.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "platform/comm_port_buffered.h"

namespace platform {

// The simulated instrument shared by every SimCommPort of the process.
jxrsim::Engine& sim_instrument();
// A fresh simulated instrument with these options (tests; fast = true for no pacing).
void reset_sim_instrument(const jxrsim::Options& options);
// The options of the demonstration instrument that sim_instrument() starts with.
jxrsim::Options demo_sim_options();
// Whether opening a SimCommPort reboots the simulated instrument (default true).
void set_sim_reboot_on_open(bool reboot);
bool sim_reboot_on_open();
// The simulated line's plug. pull_sim_plug() is the USB adapter pulled out: every open
// SimCommPort closes and posts one kCommEventLineLost notification through the event loop, and
// opening one fails as a missing device does (InvalidPort) until plug_sim_back_in(). The
// instrument itself keeps its state (calibration record, holder); opening it again reboots it
// as usual. reset_sim_instrument() plugs the line back in.
void pull_sim_plug();
void plug_sim_back_in();
bool sim_plugged_in();
// Watches the simulated line: called with "<- " + command frame or "-> " + reply bytes, both
// with control characters written as <STX>, <EOT>. Empty function: no trace.
void set_sim_line_trace(std::function<void(const QString& line)> trace);

class SimCommPort : public BufferedCommPort {
  public:
    SimCommPort();
    ~SimCommPort() override;

    void set_PortOpen(bool open) override;
    bool PortOpen() const override { return open_; }
    void Output(const QString& text) override;
    void set_Break(bool on) override;
    bool Break() const { return break_; }

  private:
    friend void pull_sim_plug();
    void lose_line();
    double now_ms() const;
    void schedule();
    void deliver();

    bool open_ = false;
    bool break_ = false;
    jxrsim::Line line_;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace platform

#pragma once
// The serial control the instrument station talks through: the operations of a classic serial
// communications control (port number, settings string, text input mode, read length, thresholds,
// open/close, write, receive notification, break). Receive notifications arrive through the event
// loop, never from another thread.
//
// Which line stands behind port number N is an installation value: the resolver installed with
// set_serial_device_resolver maps N to a device path (/dev/ttyUSB0, a pty) or to "sim", the
// instrument simulator running in process. Without a resolver N is /dev/ttyS<N-1>.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Notification kinds delivered to the receive handler.
constexpr int16_t kCommEventReceive = 2;
// The line went away while the port was open: a USB adapter pulled out, the device node gone,
// the far end of a pty closed. By the time the handler runs the control has closed the port
// (PortOpen() is false), dropped what it had not handed out yet, and Input() gives nothing.
// Sent once per loss; opening the port again (the same device plugged back in) starts afresh.
// The number lies outside the kinds and error codes a classic serial control reports (1 to 7,
// 1001 to 1011), so a handler that knows only those takes it for "not characters".
constexpr int16_t kCommEventLineLost = 1100;

// Error numbers the serial controls raise, as a classic serial control numbers them.
namespace comm_err {
constexpr int InvalidPropertyValue = 380;   // malformed settings string, negative length
constexpr int PortOpen = 8000;              // operation not valid while the port is open
constexpr int InvalidPort = 8002;           // no such device / port number
constexpr int PortAlreadyOpen = 8005;       // opened twice, or in use by another program
constexpr int HardwareNotAvailable = 8010;  // the device refused its line settings
constexpr int PortNotOpen = 8018;           // operation valid only when the port is open
}  // namespace comm_err

class CommPort {
  public:
    virtual ~CommPort() = default;

    virtual void set_CommPort(int16_t port) = 0;
    // The port number (a member cannot carry the class's own name).
    virtual int16_t get_CommPort() const = 0;
    virtual void set_Settings(const QString& settings) = 0;  // "9600,n,8,1"
    virtual void set_InputModeText() = 0;
    virtual void set_InputLen(int16_t n) = 0;  // characters per Input(); 0 = all available
    virtual void set_RThreshold(
        int16_t n) = 0;  // receive notification after n characters; 0 = none
    virtual void set_SThreshold(int16_t n) = 0;
    // Opens or closes the line. Opening raises RuntimeError when the device cannot be opened or
    // is already open, as the station expects of the control.
    virtual void set_PortOpen(bool open) = 0;
    virtual bool PortOpen() const = 0;
    virtual void Output(const QString& text) = 0;  // 8-bit characters; raises when not open
    virtual QString Input() = 0;                   // up to InputLen characters received so far
    virtual int16_t CommEvent() const = 0;         // kind of the notification being handled
    virtual void set_Break(bool on) = 0;

    // The receive handler (the station's MSComm1_OnComm), called from the event loop.
    void set_on_comm(std::function<void()> handler) { on_comm_ = std::move(handler); }

  protected:
    void notify() {
        if (on_comm_) on_comm_();
    }

  private:
    std::function<void()> on_comm_;
};

// The serial control the station uses: it opens the device that port number resolves to, or the
// in-process simulator for "sim".
std::unique_ptr<CommPort> make_comm_port();

// The resolver returns the device of a port number, "sim", or an empty text for the default.
void set_serial_device_resolver(std::function<QString(int16_t port)> resolver);
// Whether a port the resolver does not map stands for the platform's default device (the
// default). When not, serial_device_for_port raises InvalidPort for it, so nothing is opened
// that the installation did not name.
void set_serial_default_devices(bool allowed);
QString serial_device_for_port(int16_t port);

// Tests: the next make_comm_port() calls use this factory (empty function: the real one).
void set_comm_port_factory(std::function<std::unique_ptr<CommPort>()> factory);

}  // namespace platform

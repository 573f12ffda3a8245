#pragma once
// The serial control over a real device (a serial port, a USB adapter or a pty) with Qt Serial
// Port. Characters are 8-bit (Latin-1) both ways; received characters are buffered and handed
// out by Input() as the shared serial control does. Handshaking stays off, as a classic serial
// control starts.
//
// A line that goes away while open (USB adapter pulled out, the far end of a pty closed) is
// closed here and reported as one kCommEventLineLost notification. On Linux Qt Serial Port does
// not say so itself: the tty is hung up, its device node removed, read() returns 0 (end of file)
// and poll() reports POLLHUP | POLLERR; Qt turns every such wake-up into a ReadError carrying a
// stale errno text and, with the port left open, wakes up again at once, endlessly. A write gives
// a WriteError (EIO). So a read or write error is checked against the descriptor: hung up or
// failed means the line is gone. A ResourceError (how Windows reports a removed device) means
// the same.

#include <QSerialPort>

#include "platform/comm_port_buffered.h"

namespace platform {

class QtCommPort : public BufferedCommPort {
  public:
    // device: the device to open; empty: the one serial_device_for_port() gives at open time.
    explicit QtCommPort(QString device = {});
    ~QtCommPort() override;

    void set_PortOpen(bool open) override;
    bool PortOpen() const override { return serial_.isOpen(); }
    void Output(const QString& text) override;
    void set_Break(bool on) override;
    // The device opened last (or to be opened).
    QString device() const;

  protected:
    void settings_changed() override;

  private:
    bool apply_settings();
    void error_occurred(QSerialPort::SerialPortError e);
    // Whether the open descriptor reports a hang-up or an error condition.
    bool descriptor_gone() const;

    QString device_;
    QSerialPort serial_;
};

}  // namespace platform

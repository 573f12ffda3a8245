#pragma once
// The serial control over a real device (a serial port, a USB adapter or a pty) with Qt Serial
// Port. Characters are 8-bit (Latin-1) both ways; received characters are buffered and handed
// out by Input() as the shared serial control does. Handshaking stays off, as a classic serial
// control starts.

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

    QString device_;
    QSerialPort serial_;
};

}  // namespace platform

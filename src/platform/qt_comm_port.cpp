/*
 * Drives a real serial device through QSerialPort: set_PortOpen() picks the device, opens it and
 * applies the line settings, Output() writes Latin-1 bytes, and every readyRead hands all
 * available bytes to received() for buffering. The serial object's error signal goes through
 * error_occurred(), which closes the port and calls line_lost() only when the error means the
 * device is gone. Settings changed while the port is open are applied at once; otherwise the next
 * open applies them.
 */
#include "platform/qt_comm_port.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

#include "platform/errors.h"

namespace platform {

QtCommPort::QtCommPort(QString device) : device_(std::move(device)) {
    // serial_ is the context object, so both lambdas are disconnected when serial_ is destroyed
    // with this port.
    QObject::connect(&serial_, &QSerialPort::readyRead, &serial_,
                     [this] { received(serial_.readAll()); });
    QObject::connect(&serial_, &QSerialPort::errorOccurred, &serial_,
                     [this](QSerialPort::SerialPortError e) { error_occurred(e); });
}

void QtCommPort::error_occurred(QSerialPort::SerialPortError e) {
    // Errors that arrive after the port is closed are ignored, so a lost line is reported once.
    if (!serial_.isOpen()) return;
    const bool io_error = e == QSerialPort::ReadError || e == QSerialPort::WriteError;
    // Only a ResourceError, or a read or write error on a descriptor that is hung up or failed,
    // counts as a lost line; every other error leaves the port open.
    if (e != QSerialPort::ResourceError && !(io_error && descriptor_gone())) return;
    // Closing stops the descriptor's notifier (no busy loop on a hung-up tty); PortOpen then
    // shows the state, writes raise, and the next open starts with a clean error.
    serial_.close();
    serial_.clearError();
    line_lost();
}

bool QtCommPort::descriptor_gone() const {
#ifdef Q_OS_UNIX
    pollfd p{};
    p.fd = static_cast<int>(serial_.handle());
    p.events = POLLIN | POLLOUT;
    // A zero time-out makes poll() return at once; an invalid handle or a failing poll() answers
    // false, so the error is not taken for a lost line.
    if (p.fd < 0 || ::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

QtCommPort::~QtCommPort() {
    if (serial_.isOpen()) serial_.close();
}

QString QtCommPort::device() const {
    // An empty device_ is resolved from the current CommPort number on each call.
    return device_.isEmpty() ? serial_device_for_port(get_CommPort()) : device_;
}

void QtCommPort::set_PortOpen(bool open) {
    // Closing an already closed port is allowed and still empties the input buffer.
    if (!open) {
        if (serial_.isOpen()) serial_.close();
        clear_input();
        return;
    }
    if (serial_.isOpen()) {
        throw RuntimeError(comm_err::PortAlreadyOpen, QStringLiteral("Port already open"));
    }
    const QString dev = device();
    // The name "sim" is refused because it denotes the built-in simulator, which this class does
    // not drive.
    if (dev == QLatin1String("sim")) {
        throw RuntimeError(comm_err::InvalidPort,
                           QStringLiteral("Serial port %1 is the built-in instrument simulator, "
                                          "not a device")
                               .arg(get_CommPort()));
    }
    serial_.setPortName(dev);
    if (!serial_.open(QIODevice::ReadWrite)) {
        // The error code and its text are read before clearError() resets them.
        const QSerialPort::SerialPortError e = serial_.error();
        const QString reason = serial_.errorString();
        serial_.clearError();
        const int number =
            e == QSerialPort::PermissionError ? comm_err::PortAlreadyOpen : comm_err::InvalidPort;
        throw RuntimeError(number, QStringLiteral("Cannot open serial port %1 (%2): %3")
                                       .arg(get_CommPort())
                                       .arg(dev, reason));
    }
    // Bytes buffered from an earlier session are dropped before the new one starts.
    clear_input();
    if (!apply_settings()) {
        // The reason is taken before close() so that it describes the refused setting.
        const QString reason = serial_.errorString();
        serial_.close();
        throw RuntimeError(
            comm_err::HardwareNotAvailable,
            QStringLiteral("Serial port %1 (%2) refused the line settings \"%3\": %4")
                .arg(get_CommPort())
                .arg(dev, Settings(), reason));
    }
}

bool QtCommPort::apply_settings() {
    const CommLineSettings& s = line_settings();
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (s.parity) {
        case CommParity::None:
            parity = QSerialPort::NoParity;
            break;
        case CommParity::Even:
            parity = QSerialPort::EvenParity;
            break;
        case CommParity::Odd:
            parity = QSerialPort::OddParity;
            break;
        case CommParity::Mark:
            parity = QSerialPort::MarkParity;
            break;
        case CommParity::Space:
            parity = QSerialPort::SpaceParity;
            break;
    }
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (s.stop_bits == CommStopBits::OneAndHalf) stop = QSerialPort::OneAndHalfStop;
    if (s.stop_bits == CommStopBits::Two) stop = QSerialPort::TwoStop;
    // The && chain stops at the first setting the driver refuses. data_bits is cast directly, so
    // it must hold a value QSerialPort::DataBits defines (5 to 8).
    return serial_.setBaudRate(s.baud) && serial_.setParity(parity) &&
           serial_.setDataBits(static_cast<QSerialPort::DataBits>(s.data_bits)) &&
           serial_.setStopBits(stop) && serial_.setFlowControl(QSerialPort::NoFlowControl);
}

void QtCommPort::settings_changed() {
    // A refusal here is not reported; the port keeps whatever settings it accepted.
    if (serial_.isOpen()) apply_settings();
}

void QtCommPort::Output(const QString& text) {
    if (!serial_.isOpen()) {
        throw RuntimeError(comm_err::PortNotOpen,
                           QStringLiteral("Operation valid only when the port is open"));
    }
    // Characters outside Latin-1 become '?' in toLatin1().
    serial_.write(text.toLatin1());
    // Hand the bytes to the driver now rather than at the next turn of the event loop.
    serial_.flush();
}

void QtCommPort::set_Break(bool on) {
    // Break has no effect on a closed port.
    if (serial_.isOpen()) serial_.setBreakEnabled(on);
}

}  // namespace platform

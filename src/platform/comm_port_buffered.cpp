/*
 * Implements the shared serial behaviour: settings parsing, property checks, the receive buffer
 * and notification posting. Subclasses feed characters in through received() and report a lost
 * line through line_lost(). post_dispatch posts at most one receive notification at a time,
 * through context_; dispatch checks the buffer again when it runs. The posted flags and the buffer
 * are the state that received, Input, set_RThreshold and the timers share.
 */
#include "platform/comm_port_buffered.h"

#include <QStringList>
#include <QTimer>

#include "platform/errors.h"

namespace platform {

std::optional<CommLineSettings> parse_comm_settings(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    CommLineSettings s;
    bool ok = false;
    const QString baud = parts[0].trimmed();
    s.baud = baud.toInt(&ok);
    // toInt accepts a leading '+', so it is rejected here; "0" and negative rates fail the <= 0
    // test.
    if (!ok || s.baud <= 0 || baud.startsWith(QLatin1Char('+'))) return std::nullopt;

    const QString parity = parts[1].trimmed().toLower();
    if (parity == QLatin1String("n")) {
        s.parity = CommParity::None;
    } else if (parity == QLatin1String("e")) {
        s.parity = CommParity::Even;
    } else if (parity == QLatin1String("o")) {
        s.parity = CommParity::Odd;
    } else if (parity == QLatin1String("m")) {
        s.parity = CommParity::Mark;
    } else if (parity == QLatin1String("s")) {
        s.parity = CommParity::Space;
    } else {
        return std::nullopt;
    }

    const QString data = parts[2].trimmed();
    // Only one digit from 5 to 8 is accepted; "08" or "9" is rejected.
    if (data.size() != 1 || data[0] < QLatin1Char('5') || data[0] > QLatin1Char('8')) {
        return std::nullopt;
    }
    s.data_bits = data.toInt();

    const QString stop = parts[3].trimmed();
    // The stop bits must match exactly: "1.0" or "2.0" is rejected.
    if (stop == QLatin1String("1")) {
        s.stop_bits = CommStopBits::One;
    } else if (stop == QLatin1String("1.5")) {
        s.stop_bits = CommStopBits::OneAndHalf;
    } else if (stop == QLatin1String("2")) {
        s.stop_bits = CommStopBits::Two;
    } else {
        return std::nullopt;
    }
    return s;
}

BufferedCommPort::BufferedCommPort() = default;
BufferedCommPort::~BufferedCommPort() = default;

void BufferedCommPort::set_CommPort(int16_t port) {
    if (PortOpen()) {
        throw RuntimeError(comm_err::PortOpen,
                           QStringLiteral("Operation not valid while the port is opened"));
    }
    if (port < 1) {
        throw RuntimeError(comm_err::InvalidPort,
                           QStringLiteral("Invalid port number %1").arg(port));
    }
    port_ = port;
}

void BufferedCommPort::set_Settings(const QString& settings) {
    const auto parsed = parse_comm_settings(settings);
    if (!parsed) {
        throw RuntimeError(comm_err::InvalidPropertyValue,
                           QStringLiteral("Invalid line settings \"%1\"").arg(settings));
    }
    settings_ = *parsed;
    settings_text_ = settings;
    settings_changed();
}

void BufferedCommPort::set_InputLen(int16_t n) {
    if (n < 0)
        throw RuntimeError(comm_err::InvalidPropertyValue, QStringLiteral("Invalid InputLen"));
    input_len_ = n;
}

void BufferedCommPort::set_RThreshold(int16_t n) {
    if (n < 0)
        throw RuntimeError(comm_err::InvalidPropertyValue, QStringLiteral("Invalid RThreshold"));
    r_threshold_ = n;
    // Changing the threshold may make characters already buffered due, e.g. 3 buffered with the
    // threshold lowered from 5 to 2.
    post_dispatch();
}

void BufferedCommPort::set_SThreshold(int16_t n) {
    if (n < 0)
        throw RuntimeError(comm_err::InvalidPropertyValue, QStringLiteral("Invalid SThreshold"));
    s_threshold_ = n;
}

QString BufferedCommPort::Input() {
    // InputLen 0 takes the whole buffer; with "ABC" buffered and InputLen 1, "A" is returned and
    // "BC" is left.
    const qsizetype n = input_len_ == 0 ? in_.size() : std::min<qsizetype>(input_len_, in_.size());
    const QString text = QString::fromLatin1(in_.constData(), n);
    in_.remove(0, n);
    // What is left gets its own notification, also while the current handler pumps events.
    post_dispatch();
    return text;
}

void BufferedCommPort::received(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    in_.append(bytes);
    post_dispatch();
}

void BufferedCommPort::post_dispatch() {
    // A threshold of 0 never notifies; the flag keeps at most one dispatch pending however many
    // chunks arrive.
    if (dispatch_posted_ || r_threshold_ <= 0 || in_.size() < r_threshold_) return;
    dispatch_posted_ = true;
    // Runs from the event loop after the current code returns, not inside received() or Input().
    QTimer::singleShot(0, &context_, [this] { dispatch(); });
}

void BufferedCommPort::line_lost() {
    in_.clear();
    // Unread characters are dropped at once, even when a loss notification is already pending.
    if (line_lost_posted_) return;
    line_lost_posted_ = true;
    QTimer::singleShot(0, &context_, [this] {
        // Reset before the handler runs, so a loss that happens while the handler pumps events can
        // post again.
        line_lost_posted_ = false;
        event_ = kCommEventLineLost;
        notify();
    });
}

void BufferedCommPort::dispatch() {
    // Cleared before the handler so its own reads can post the next notification; the check is
    // repeated because the buffer may have been drained or the threshold raised since the post.
    dispatch_posted_ = false;
    if (r_threshold_ <= 0 || in_.size() < r_threshold_) return;
    event_ = kCommEventReceive;
    notify();
}

}  // namespace platform

#pragma once
// What every serial control of the station shares: the properties (port number, line settings,
// read length, thresholds), a buffer of received 8-bit characters, and receive notifications
// delivered through the event loop.
//
// Notifications: when characters arrive and at least RThreshold of them are buffered, a receive
// notification (CommEvent 2) is posted to the event loop. The station reads one character per
// notification (InputLen 1), so every read that leaves enough characters behind posts the next
// notification; a handler that takes nothing is not called again until more characters arrive.
// Handlers may pump the event loop themselves, so notifications nest; each one sees the buffer
// as it is at that moment.
//
// A line that goes away while open is reported the same way: the subclass closes its line and
// calls line_lost(), which drops the unread characters and posts one notification of kind
// kCommEventLineLost.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/comm_port.h"

namespace platform {

enum class CommParity { None, Even, Odd, Mark, Space };
enum class CommStopBits { One, OneAndHalf, Two };

struct CommLineSettings {
    int baud = 9600;
    CommParity parity = CommParity::None;
    int data_bits = 8;
    CommStopBits stop_bits = CommStopBits::One;
    bool operator==(const CommLineSettings&) const = default;
};

// "baud,parity,data bits,stop bits", e.g. "9600,n,8,1": parity n, e, o, m or s (either case),
// data bits 5 to 8, stop bits 1, 1.5 or 2; blanks around the fields are allowed. Empty when the
// text is not of that form.
std::optional<CommLineSettings> parse_comm_settings(const QString& text);

class BufferedCommPort : public CommPort {
  public:
    BufferedCommPort();
    ~BufferedCommPort() override;

    void set_CommPort(int16_t port) override;  // raises while the port is open
    int16_t get_CommPort() const override { return port_; }
    void set_Settings(const QString& settings) override;  // raises on a malformed string
    QString Settings() const { return settings_text_; }
    void set_InputModeText() override {}
    void set_InputLen(int16_t n) override;
    int16_t InputLen() const { return input_len_; }
    void set_RThreshold(int16_t n) override;
    int16_t RThreshold() const { return r_threshold_; }
    void set_SThreshold(int16_t n) override;
    int16_t SThreshold() const { return s_threshold_; }
    QString Input() override;
    int16_t CommEvent() const override { return event_; }
    int InBufferCount() const { return static_cast<int>(in_.size()); }

  protected:
    // Characters off the line: buffered, and a notification posted when due.
    void received(const QByteArray& bytes);
    void clear_input() { in_.clear(); }
    // The line went away: unread characters are dropped (the reply they belonged to can never be
    // completed) and the line-lost notification is posted to the event loop.
    void line_lost();
    const CommLineSettings& line_settings() const { return settings_; }
    // Called after the settings string changed (an open port applies it).
    virtual void settings_changed() {}

  private:
    void post_dispatch();
    void dispatch();

    int16_t port_ = 1;
    QString settings_text_ = QStringLiteral("9600,n,8,1");
    CommLineSettings settings_;
    int16_t input_len_ = 0;
    int16_t r_threshold_ = 0;
    int16_t s_threshold_ = 0;
    int16_t event_ = 0;
    QByteArray in_;
    bool dispatch_posted_ = false;
    bool line_lost_posted_ = false;
    QObject context_;  // owns the posted notifications: destroying the port cancels them
};

}  // namespace platform

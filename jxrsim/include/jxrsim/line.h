#pragma once
// The instrument's transmit side: turns reply pieces into bytes due at given times, one character
// every char_ms, pieces queued behind what is still being sent (a serial line sends one thing at
// a time). Times are milliseconds on any monotonic clock the caller uses consistently.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "jxrsim/engine.h"

namespace jxrsim {

class Line {
  public:
    explicit Line(double char_ms = kCharMsAt9600) : char_ms_(char_ms) {}
    void set_char_ms(double ms) { char_ms_ = ms; }

    // Queues pieces handed over at now_ms.
    void send(double now_ms, const std::vector<Piece>& pieces);
    // The bytes fully on the wire by now_ms, in order. It stops before the first byte of a later
    // piece, so the pieces of a reply never arrive together.
    std::string take_due(double now_ms);
    // When the next byte is due; empty when nothing is queued.
    std::optional<double> next_due_ms() const;
    bool idle() const { return queue_.empty(); }
    void clear() { queue_.clear(); }

  private:
    struct Timed {
        double due_ms;
        char byte;
        bool piece_start;
    };
    std::deque<Timed> queue_;
    double busy_until_ms_ = -1e18;
    double char_ms_;
};

}  // namespace jxrsim

/*
 * Schedules reply bytes on a simulated serial line: send stamps each byte with the time its stop
 * bit arrives, queued after any reply still in flight, and take_due hands out bytes whose time has
 * come.
 */
#include "jxrsim/line.h"

#include <algorithm>

namespace jxrsim {

void Line::send(double now_ms, const std::vector<Piece>& pieces) {
    double t = std::max(now_ms, busy_until_ms_);
    for (const Piece& p : pieces) {
        t += p.gap_ms;
        bool first = true;
        for (char c : p.bytes) {
            t += char_ms_;  // a character has arrived when its stop bit has
            queue_.push_back(Timed{t, c, first});
            first = false;
        }
    }
    busy_until_ms_ = t;
}

std::string Line::take_due(double now_ms) {
    std::string out;
    while (!queue_.empty() && queue_.front().due_ms <= now_ms) {
        // Stopping at a piece start keeps each returned batch within one piece.
        if (!out.empty() && queue_.front().piece_start) break;
        out += queue_.front().byte;
        queue_.pop_front();
    }
    return out;
}

std::optional<double> Line::next_due_ms() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().due_ms;
}

}  // namespace jxrsim

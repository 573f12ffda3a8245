/*
 * Turns one text line from the person at the instrument into calls on an Engine. The line is split
 * into whitespace-separated words, and the first word picks the command. The remaining words are
 * checked for number and range before the matching Engine setter runs. Each outcome is built by
 * fail or done, apart from quit, which is the only one that sets quit.
 */
#include "jxrsim/control.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace jxrsim {

namespace {

// Stream extraction skips any run of blanks, tabs or line breaks, so a blank line gives no words.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Accepted only when from_chars consumes the whole string. For example, "3x" and "" fail, and a
// value beyond int range fails through its error code.
bool to_int(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// The empty check is needed because strtod parses nothing from "" and would leave end at the
// string's end, so "" would pass as 0. Otherwise every character must be consumed and the value
// must be finite: "12ms", "inf" and "nan" are refused, while "1e3" is accepted.
bool to_double(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

ControlResult fail(std::string why) {
    return ControlResult{false, false, std::move(why)};
}

ControlResult done(std::string what) {
    return ControlResult{true, false, std::move(what)};
}

}  // namespace

std::string control_help() {
    return "reboot | holder empty|standard|auto|sample <pq> | "
           "fault none|silence|garbage|cut|split [count] | fault delay <ms> [count] | "
           "record <+00000+00000> | zero <counts> | gain <counts per PQ> | fast on|off | "
           "measure <ms> | "
           "status | help | quit";
}

ControlResult run_control(Engine& engine, std::string_view line) {
    const std::vector<std::string> w = words(line);
    // A line with no words succeeds with an empty reply and changes nothing.
    if (w.empty()) return done("");
    const std::string& cmd = w[0];
    const std::size_t n = w.size();

    // "exit" is taken as the same command as "quit", and both refuse extra words.
    if (cmd == "quit" || cmd == "exit") {
        if (n != 1) return fail("usage: quit");
        return ControlResult{true, true, "bye"};
    }
    if (cmd == "help") return done(control_help());
    if (cmd == "status") return done(engine.status_line());
    if (cmd == "reboot") {
        if (n != 1) return fail("usage: reboot");
        engine.reboot();
        return done("rebooted: the next SETRC is answered");
    }
    if (cmd == "holder") {
        if (n == 2 && w[1] == "empty") {
            engine.set_holder({Content::EmptyBottle, 0});
            return done("holder: empty bottle");
        }
        if (n == 2 && w[1] == "standard") {
            engine.set_holder({Content::Standard, 750});
            return done("holder: 750 standard");
        }
        if (n == 2 && w[1] == "auto") {
            engine.set_holder({Content::Auto, 0});
            return done("holder: automatic (standard when due, samples otherwise)");
        }
        double pq = 0;
        if (n == 3 && w[1] == "sample") {
            // Both bounds are inclusive: "sample 0" and "sample 99999" pass, while "sample -1"
            // fails.
            if (!to_double(w[2], pq) || pq < 0 || pq > 99999) {
                return fail("holder sample: the PQ must be a number from 0 to 99999");
            }
            engine.set_holder({Content::Sample, pq});
            return done("holder: sample with PQ " + w[2]);
        }
        return fail("usage: holder empty|standard|auto|sample <pq>");
    }
    if (cmd == "fault") {
        if (n < 2) return fail("usage: fault none|silence|garbage|cut|split|delay <ms> [count]");
        const std::string& kind = w[1];
        // Index of the optional count word: 2 for most kinds, and 3 for delay, whose milliseconds
        // take w[2].
        std::size_t next = 2;
        Fault f = Fault::None;
        if (kind == "none") {
            f = Fault::None;
        } else if (kind == "silence") {
            f = Fault::Silence;
        } else if (kind == "garbage") {
            f = Fault::Garbage;
        } else if (kind == "cut") {
            f = Fault::Cut;
        } else if (kind == "split") {
            f = Fault::Split;
        } else if (kind == "delay") {
            f = Fault::Delay;
            double ms = 0;
            if (n < 3 || !to_double(w[2], ms) || ms < 0 || ms > 3600000) {
                return fail("fault delay: give the pause in milliseconds (0 to 3600000)");
            }
            engine.set_fault_delay_ms(ms);
            next = 3;
        } else {
            return fail("fault: unknown kind '" + kind + "'");
        }
        // A count of -1 is passed on unchanged when no count word follows. For example, "fault cut
        // 2" gives n 3, next 2 and count 2, while "fault none 2" is refused because none takes no
        // count.
        int count = -1;
        if (n == next + 1) {
            if (f == Fault::None || !to_int(w[next], count) || count < 1) {
                return fail("fault: the count must be a whole number from 1");
            }
        } else if (n > next + 1) {
            return fail("fault: too many words");
        }
        engine.set_fault(f, count);
        std::string what = "fault: " + kind;
        // w[2] exists only for delay, which was refused earlier unless n is at least 3.
        if (f == Fault::Delay) what += " " + w[2] + " ms";
        if (count > 0) what += " for the next " + std::to_string(count) + " replies";
        return done(what);
    }
    if (cmd == "record") {
        // The reply shows engine.record() as stored, after set_record has accepted the word.
        if (n != 2 || !engine.set_record(w[1])) {
            return fail("record: give sign and five digits twice, e.g. +00100+01000");
        }
        return done("record: " + engine.record());
    }
    if (cmd == "zero" || cmd == "gain") {
        double v = 0;
        // Zero may be negative, while gain must be above 0, and both are limited to magnitude
        // 99999. For example, "gain 0" and "zero 100000" fail.
        if (n != 2 || !to_double(w[1], v) || (cmd == "gain" && v <= 0) || std::fabs(v) > 99999) {
            return fail(cmd == "zero" ? "usage: zero <counts>"
                                      : "usage: gain <counts per PQ, above 0>");
        }
        if (cmd == "zero") {
            engine.set_zero_offset(v);
        } else {
            engine.set_gain(v);
        }
        return done(cmd + ": " + w[1]);
    }
    if (cmd == "fast") {
        if (n == 2 && (w[1] == "on" || w[1] == "off")) {
            // Only the exact words "on" and "off" are accepted, so "ON" falls through to the usage
            // message.
            engine.set_fast(w[1] == "on");
            return done(w[1] == "on" ? "fast: no pacing" : "fast: off, the line's real pace");
        }
        return fail("usage: fast on|off");
    }
    if (cmd == "measure") {
        double ms = 0;
        // The range is inclusive: "measure 60000" is accepted, while "measure 60001" is refused.
        if (n != 2 || !to_double(w[1], ms) || ms < 0 || ms > 60000) {
            return fail("usage: measure <ms, 0 to 60000>");
        }
        engine.set_measure_ms(ms);
        return done("measure: a reading takes " + w[1] + " ms");
    }
    return fail("unknown command '" + cmd + "'; type help");
}

}  // namespace jxrsim

#include "jxrsim/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace jxrsim {

namespace {

// The longest command the instrument takes (WRCD and a 12-character record, with room to spare).
constexpr std::size_t kMaxFrame = 64;
// Scans of a calibration step follow each other within about a second (the dialog polls once a
// second and starts the next scan at once); a technician answering a question takes longer.
constexpr double kSeriesGapMs = 1200;
constexpr int kMaxField = 99999;

std::string signed5(int value) {
    const int v = std::clamp(value, -kMaxField, kMaxField);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%05d", v < 0 ? '-' : '+', v < 0 ? -v : v);
    return buf;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* content_name(Content c) {
    switch (c) {
        case Content::EmptyBottle:
            return "empty bottle";
        case Content::Standard:
            return "750 standard";
        case Content::Sample:
            return "sample";
        case Content::Auto:
            return "auto";
    }
    return "?";
}

const char* fault_name(Fault f) {
    switch (f) {
        case Fault::None:
            return "none";
        case Fault::Silence:
            return "silence";
        case Fault::Garbage:
            return "garbage";
        case Fault::Cut:
            return "cut";
        case Fault::Split:
            return "split";
        case Fault::Delay:
            return "delay";
    }
    return "?";
}

}  // namespace

bool is_valid_record(std::string_view r) {
    if (r.size() != 12) return false;
    if ((r[0] != '+' && r[0] != '-') || (r[6] != '+' && r[6] != '-')) return false;
    for (std::size_t i : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u}) {
        if (!is_digit(r[i])) return false;
    }
    return true;
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x02) {
            out += "<STX>";
        } else if (c == 0x04) {
            out += "<EOT>";
        } else if (c == 0x0D) {
            out += "<CR>";
        } else if (c == 0x0A) {
            out += "<LF>";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

Engine::Engine(Options options) : opt_(std::move(options)), holder_(opt_.holder), rng_(opt_.seed) {
    record_ = is_valid_record(opt_.record) ? opt_.record : "+00100+01000";
    rebooted_ = opt_.starts_rebooted;
    if (opt_.status.size() != 2) opt_.status = "OK";
}

void Engine::reboot() {
    rebooted_ = true;
    remote_ = false;
    in_frame_ = false;
    frame_.clear();
    standard_due_ = true;
    series_length_ = 0;
    after_zero_series_ = false;
    series_is_cal_standard_ = false;
}

void Engine::set_fault(Fault fault, int count) {
    fault_ = count == 0 ? Fault::None : fault;
    fault_count_ = fault == Fault::None ? -1 : count;
}

bool Engine::set_record(std::string_view record) {
    if (!is_valid_record(record)) return false;
    record_ = std::string(record);
    return true;
}

std::vector<Exchange> Engine::feed(std::string_view bytes, double now_ms) {
    std::vector<Exchange> out;
    for (char ch : bytes) {
        if (ch == kStx) {
            in_frame_ = true;
            frame_.clear();
        } else if (ch == kEot) {
            if (in_frame_) out.push_back(execute(frame_, now_ms));
            in_frame_ = false;
            frame_.clear();
        } else if (in_frame_) {
            if (frame_.size() >= kMaxFrame) {
                out.push_back(Exchange{frame_, {}, "frame too long: discarded"});
                in_frame_ = false;
                frame_.clear();
            } else {
                frame_ += ch;
            }
        }
    }
    return out;
}

Exchange Engine::execute(const std::string& command, double now_ms) {
    Exchange ex;
    ex.command = command;
    const double answer = opt_.fast ? 0.0 : opt_.answer_ms;
    std::string reply;
    bool has_reply = false;
    double gap = answer;

    auto needs_remote = [&] {
        if (remote_) return true;
        ex.note = "not under remote control (SETRC after a reboot first): silent";
        return false;
    };

    if (command == "SETRC") {
        if (rebooted_) {
            rebooted_ = false;
            remote_ = true;
            reply = "SETRC";
            has_reply = true;
            ex.note = "remote control on";
        } else {
            ex.note = "no reboot since the last SETRC: silent";
        }
    } else if (command == "QS") {
        reply = "QSIDLE";
        has_reply = true;
    } else if (command == "RDCD") {
        if (needs_remote()) {
            reply = "RDCD" + record_;
            has_reply = true;
        }
    } else if (command == "MS") {
        if (needs_remote()) {
            Content content = holder_.content;
            const double pq = reading_content(now_ms, content);
            const Reading r = measure(pq);
            reply = "MS" + opt_.status + signed5(r.sample) + signed5(r.embedded);
            has_reply = true;
            gap = opt_.fast ? 0.0 : opt_.measure_ms;
            char note[96];
            std::snprintf(note, sizeof note, "%s, true PQ %g", content_name(content), pq);
            ex.note = note;
        }
    } else if (command.rfind("WRCD", 0) == 0) {
        if (needs_remote()) {
            const std::string rec = command.substr(4);
            if (set_record(rec)) {
                standard_due_ = true;
                ex.note = "record stored";
            } else {
                ex.note = "malformed record not stored";
            }
            reply = "WRCD" + record_;
            has_reply = true;
        }
    } else if (command == "EXITRC") {
        remote_ = false;
        ex.note = "remote control off";
    } else {
        ex.note = "unknown command: silent";
    }

    if (has_reply) {
        ex.reply = shape(reply, gap);
        if (command == "MS") last_reply_end_ms_ = now_ms + duration_ms(ex.reply);
    }
    return ex;
}

std::vector<Piece> Engine::shape(std::string reply, double first_gap_ms) {
    const std::string framed = std::string(1, kStx) + reply + std::string(1, kEot);
    Fault f = fault_;
    if (fault_count_ > 0 && --fault_count_ == 0) {
        fault_ = Fault::None;
        fault_count_ = -1;
    }
    switch (f) {
        case Fault::None:
            break;
        case Fault::Silence:
            return {};
        case Fault::Garbage: {
            // Junk without capitals, so it can never spell a reply word, then a terminator.
            static constexpr std::string_view junk = "abcdefghijklmnopqrstuvwxyz0123456789#%&*=?";
            std::uniform_int_distribution<std::size_t> pick(0, junk.size() - 1);
            std::string bytes;
            for (std::size_t i = 0; i + 1 < framed.size(); ++i) bytes += junk[pick(rng_)];
            bytes += kEot;
            return {Piece{first_gap_ms, bytes}};
        }
        case Fault::Cut:
            return {Piece{first_gap_ms, framed.substr(0, framed.size() / 2)}};
        case Fault::Split: {
            const double gap = opt_.fast ? 0.0 : opt_.split_gap_ms;
            const std::size_t a = framed.size() / 3, b = 2 * framed.size() / 3;
            return {Piece{first_gap_ms, framed.substr(0, a)}, Piece{gap, framed.substr(a, b - a)},
                    Piece{gap, framed.substr(b)}};
        }
        case Fault::Delay:
            return {Piece{first_gap_ms + opt_.fault_delay_ms, framed}};
    }
    return {Piece{first_gap_ms, framed}};
}

double Engine::duration_ms(const std::vector<Piece>& pieces) const {
    double ms = 0;
    for (const Piece& p : pieces) ms += p.gap_ms + char_ms() * static_cast<double>(p.bytes.size());
    return ms;
}

// Which content a reading sees. Fixed contents are what the holder holds. Content::Auto stands in
// for a technician who puts in whatever the station asks for, judged from the line alone:
//  - the first reading after a reboot or a calibration upload is the 750 standard (the station
//    requires the standard then);
//  - a reading that follows the previous reply within kSeriesGapMs continues a scan series: the
//    second scan of a series marks it as a calibration zero step, read from an empty bottle;
//  - the first reading after such a zero series is the calibration's standard step: the standard,
//    for the whole series;
//  - any other reading is a sample with a plausible PQ.
// The first scan of a zero step has already been answered before the series shows, so a demo
// calibration is slightly off; the standard still reads 750 afterwards by construction.
double Engine::reading_content(double now_ms, Content& content) {
    if (content != Content::Auto) {
        if (content == Content::Standard) return 750;
        if (content == Content::Sample) return holder_.pq;
        return 0;
    }
    const bool continues = series_length_ > 0 && now_ms - last_reply_end_ms_ < kSeriesGapMs;
    if (!continues) {
        series_length_ = 1;
        series_is_cal_standard_ = after_zero_series_;
        if (after_zero_series_ || standard_due_) {
            after_zero_series_ = false;
            standard_due_ = false;
            series_content_ = Content::Standard;
            series_pq_ = 750;
        } else {
            series_content_ = Content::Sample;
            series_pq_ = sample_pq_for_demo();
        }
    } else if (++series_length_ == 2 && !series_is_cal_standard_) {
        series_content_ = Content::EmptyBottle;
        series_pq_ = 0;
        after_zero_series_ = true;
    }
    content = series_content_;
    return series_pq_;
}

double Engine::sample_pq_for_demo() {
    // Most used oils carry little wear debris; some show wear, a few are severe.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double band = u(rng_);
    if (band < 0.7) return std::round(u(rng_) * 60);
    if (band < 0.95) return std::round(60 + u(rng_) * 340);
    return std::round(400 + u(rng_) * 1100);
}

Reading Engine::measure(double true_pq) {
    const long n = readings_++;
    const int period = std::max(1, opt_.drift_period);
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(n % period) / period;
    const double g = opt_.gain * (1.0 + opt_.drift * std::sin(phase));
    std::uniform_real_distribution<double> ns(-opt_.sample_noise, opt_.sample_noise);
    std::uniform_real_distribution<double> ne(-opt_.embedded_noise, opt_.embedded_noise);
    const double s = opt_.zero_offset + g * true_pq + ns(rng_);
    const double e = opt_.zero_offset + g * opt_.embedded_level + ne(rng_);
    auto clamp = [](double v) {
        return static_cast<int>(std::clamp(std::round(v), double(-kMaxField), double(kMaxField)));
    };
    return Reading{clamp(s), clamp(e)};
}

std::string Engine::status_line() const {
    std::string s = "remote control ";
    s += remote_ ? "on" : "off";
    s += rebooted_ ? ", rebooted (answers SETRC)" : "";
    s += "; holder ";
    s += content_name(holder_.content);
    if (holder_.content == Content::Sample) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " PQ %g", holder_.pq);
        s += buf;
    }
    s += "; record " + record_;
    s += "; fault ";
    s += fault_name(fault_);
    if (fault_ != Fault::None && fault_count_ > 0)
        s += " (" + std::to_string(fault_count_) + " more)";
    char buf[96];
    std::snprintf(buf, sizeof buf, "; zero %g, gain %g; %ld readings; %s", opt_.zero_offset,
                  opt_.gain, readings_, opt_.fast ? "fast" : "line pace");
    s += buf;
    return s;
}

}  // namespace jxrsim

#pragma once
// A model of the JXR particle quantifier as the station sees it on its serial line.
//
// Wire format, both directions: STX (0x02), ASCII text, EOT (0x04); no checksum, no
// acknowledgement. The instrument understands these commands and answers as follows:
//
//   SETRC             -> STX "SETRC" EOT, only in the first exchange after a reboot; otherwise
//                        silence. It puts the instrument under remote control.
//   QS                -> STX "QSIDLE" EOT, always (remote control or not).
//   RDCD              -> STX "RDCD" <record> EOT            (remote control only)
//   MS                -> STX "MS" <st><st> <+|-><5 digits> <+|-><5 digits> EOT, 18 characters
//                        in all: two status characters, the sample reading and the reading of
//                        the embedded standard, in raw counts           (remote control only)
//   WRCD<record>      -> STX "WRCD" <stored record> EOT; a record of the wrong form is not
//                        stored and the reply shows the record kept     (remote control only)
//   EXITRC            -> nothing; leaves remote control
//
// <record> is 12 characters: sign and five digits of Zero, sign and five digits of the scaled
// embedded standard, e.g. "+00100+01000".
//
// Raw readings. With z the zero offset, g the sensor gain (counts per PQ unit, drifting slowly)
// and e the embedded standard's PQ-equivalent, a reading of holder content with true PQ x is
//   sample   = z + g * x + noise
//   embedded = z + g * e + noise
// The station computes PQ = (sample - Zero) * EmbdStd_Scaled / (embedded - Zero). A correct
// calibration gives Zero = z and EmbdStd_Scaled = 750 / (g*750) * (g*e) = e, so the result is
// g*x * e / (g*e) = x whatever the gain has drifted to: the embedded standard cancels the drift.
// The default record "+00100+01000" matches the default z = 100 and e = 1000.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace jxrsim {

inline constexpr char kStx = '\x02';
inline constexpr char kEot = '\x04';
// 9600 baud 8N1: start bit, eight data bits and a stop bit per character.
inline constexpr double kCharMsAt9600 = 10.0 * 1000.0 / 9600.0;

// What sits in the sample holder.
enum class Content {
    EmptyBottle,  // an empty sample bottle: true PQ 0 (the zero of a calibration)
    Standard,     // the 750 PQ standard
    Sample,       // a sample with the true PQ given in Holder::pq
    Auto,         // the unattended demonstration rule (see Engine::reading_content)
};

struct Holder {
    Content content = Content::EmptyBottle;
    double pq = 0;  // for Content::Sample
};

enum class Fault {
    None,
    Silence,  // no reply at all
    Garbage,  // a reply of the same length made of junk characters, ending in EOT
    Cut,      // only the first half of the reply, no terminator
    Split,    // the reply in three pieces with pauses between them
    Delay,    // the reply after an extra pause (Options::fault_delay_ms)
};

struct Options {
    bool starts_rebooted = true;  // freshly powered on: answers the first SETRC
    bool fast = false;            // no pacing: characters and answers without delay
    uint32_t seed = 750;          // noise and demonstration samples are reproducible per seed
    Holder holder{};

    double zero_offset = 100;      // z, counts
    double gain = 1.0;             // g, counts per PQ unit at the middle of the drift
    double embedded_level = 1000;  // e, PQ-equivalent of the embedded standard
    double sample_noise = 2;       // largest noise on the sample reading, counts
    double embedded_noise = 2;     // largest noise on the embedded-standard reading, counts
    double drift = 0.02;           // relative amplitude of the slow gain drift
    int drift_period = 500;        // readings per drift cycle

    double measure_ms = 3000;  // time a reading takes before its reply starts
    double answer_ms = 30;     // time before the reply to any other command
    double split_gap_ms = 40;  // pause between the pieces of a split reply
    double fault_delay_ms = 20000;

    std::string record = "+00100+01000";
    std::string status = "OK";  // the two status characters of a measurement reply
};

// A stretch of the reply: silence for gap_ms, then the bytes back to back at the line's pace.
struct Piece {
    double gap_ms = 0;
    std::string bytes;
};

// One command frame taken from the line and what the instrument did about it.
struct Exchange {
    std::string command;       // the text between STX and EOT
    std::vector<Piece> reply;  // empty: the instrument stays silent
    std::string note;          // for the person watching: why it answered as it did
};

// Raw counts of one reading.
struct Reading {
    int sample = 0;
    int embedded = 0;
};

bool is_valid_record(std::string_view record);
// Control characters as <STX>, <EOT>, <CR>, <LF> or <xx> (hex), the rest as is.
std::string printable(std::string_view bytes);

class Engine {
  public:
    explicit Engine(Options options = {});

    // Bytes arriving from the station at now_ms (any monotonic clock in milliseconds). A frame
    // may arrive in any number of pieces; bytes outside a frame are line noise and ignored.
    std::vector<Exchange> feed(std::string_view bytes, double now_ms = 0);

    // The person at the instrument.
    void reboot();
    void set_holder(Holder holder) { holder_ = holder; }
    Holder holder() const { return holder_; }
    // count < 0: until changed; otherwise for the next count replies, then back to None.
    void set_fault(Fault fault, int count = -1);
    Fault fault() const { return fault_; }
    void set_fault_delay_ms(double ms) { opt_.fault_delay_ms = ms; }
    void set_fast(bool fast) { opt_.fast = fast; }
    void set_measure_ms(double ms) { opt_.measure_ms = ms; }
    bool fast() const { return opt_.fast; }
    bool set_record(std::string_view record);  // false (and unchanged) when malformed
    const std::string& record() const { return record_; }
    void set_zero_offset(double z) { opt_.zero_offset = z; }
    void set_gain(double g) { opt_.gain = g; }

    bool remote() const { return remote_; }
    bool awaiting_setrc() const { return rebooted_; }
    long readings() const { return readings_; }
    const Options& options() const { return opt_; }
    // Milliseconds per character on the line (0 in fast mode).
    double char_ms() const { return opt_.fast ? 0.0 : kCharMsAt9600; }

    // The raw numbers of the next reading of content with true PQ x (advances noise and drift).
    Reading measure(double true_pq);
    // One line describing the state, for the "status" control command.
    std::string status_line() const;

  private:
    Exchange execute(const std::string& command, double now_ms);
    std::vector<Piece> shape(std::string reply, double first_gap_ms);
    double reading_content(double now_ms, Content& content);
    double sample_pq_for_demo();
    double duration_ms(const std::vector<Piece>& pieces) const;

    Options opt_;
    Holder holder_;
    std::string record_;
    bool rebooted_ = false;
    bool remote_ = false;
    Fault fault_ = Fault::None;
    int fault_count_ = -1;
    std::string frame_;
    bool in_frame_ = false;
    long readings_ = 0;
    std::mt19937 rng_;

    // Demonstration rule state.
    bool standard_due_ = true;
    double last_reply_end_ms_ = -1e18;
    Content series_content_ = Content::EmptyBottle;
    double series_pq_ = 0;
    int series_length_ = 0;
    bool after_zero_series_ = false;
    bool series_is_cal_standard_ = false;
};

}  // namespace jxrsim

// jxr-sim: the simulated JXR instrument on a serial device or pty.
//
// It opens the device raw at 9600 baud 8N1, answers the station's commands and sends its
// replies at the line's pace (or at once with --fast). Lines on standard input control it (see
// "help"); everything received and sent is printed, one line each, on standard output:
//   <- <STX>MS<EOT>            750 standard, true PQ 750
//   -> <STX>MSOK+00851+01104<EOT>
// When standard input ends the simulator keeps running until it is interrupted.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "jxrsim/control.h"
#include "jxrsim/engine.h"
#include "jxrsim/line.h"

namespace {

// Set by the SIGINT/SIGTERM handler and checked by the main loop at the top of each pass; volatile
// sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
    g_stop = 1;
}

// Monotonic milliseconds, unaffected by wall-clock changes; the same time base goes to
// Engine::feed and to Line's send and take_due, so their due times compare directly.
double monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const char* kUsage =
    "usage: jxr-sim --device PATH [--fast] [--holder empty|standard|auto|sample:PQ]\n"
    "               [--measure-ms MS] [--not-rebooted] [--seed N]\n"
    "\n"
    "The simulated JXR particle quantifier on a serial device or pty (raw, 9600 baud 8N1).\n"
    "\n"
    "  --device PATH    the serial device or pty to serve (required)\n"
    "  --fast           no pacing: replies at once instead of at 9600 baud with measuring time\n"
    "  --holder WHAT    what is in the sample holder at start (default auto: the standard when\n"
    "                   the station needs it, plausible samples otherwise)\n"
    "  --not-rebooted   start as if running for a while: SETRC is ignored until 'reboot'\n"
    "  --measure-ms MS  how long a reading takes before its reply starts (default 3000)\n"
    "  --seed N         seed of the noise and of the automatic samples\n"
    "  --help           this text\n"
    "\n"
    "Control lines on standard input:\n"
    "  reboot | holder empty|standard|auto|sample <pq>\n"
    "  fault none|silence|garbage|cut|split [count] | fault delay <ms> [count]\n"
    "  record <+00100+01000> | zero <counts> | gain <counts per PQ> | fast on|off\n"
    "  measure <ms>\n"
    "  status | help | quit\n"
    "Received commands are printed as '<- ', replies as '-> ', control answers as '## '.\n";

// Returns -1 after printing the reason on any failure. O_NONBLOCK and VMIN/VTIME of 0 make read
// return at once when nothing has arrived, so only poll ever waits.
int open_line(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "jxr-sim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    termios t{};
    // tcgetattr fails on anything that is not a terminal, which is why this message names the
    // device type.
    if (tcgetattr(fd, &t) != 0) {
        std::fprintf(stderr, "jxr-sim: %s is not a serial device or pty: %s\n", path.c_str(),
                     std::strerror(errno));
        ::close(fd);
        return -1;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    // Clearing parity, two stop bits, the size mask and hardware flow control before setting CS8
    // gives 8N1 with no RTS/CTS.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        std::fprintf(stderr, "jxr-sim: cannot set 9600 8N1 raw on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        ::close(fd);
        return -1;
    }
    // Discards bytes queued before the line was configured, so the first frame parsed is a fresh
    // one.
    tcflush(fd, TCIOFLUSH);
    return fd;
}

// Leaves holder untouched when it returns false. For sample:PQ the whole text after the colon must
// parse as a finite number from 0 to 99999, so "sample:12x" fails because strtod stops at the x.
bool parse_holder(const std::string& text, jxrsim::Holder& holder) {
    if (text == "empty") {
        holder = {jxrsim::Content::EmptyBottle, 0};
    } else if (text == "standard") {
        holder = {jxrsim::Content::Standard, 750};
    } else if (text == "auto") {
        holder = {jxrsim::Content::Auto, 0};
    } else if (text.rfind("sample:", 0) == 0) {
        char* end = nullptr;
        const std::string v = text.substr(7);
        const double pq = std::strtod(v.c_str(), &end);
        if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(pq) || pq < 0 ||
            pq > 99999) {
            return false;
        }
        holder = {jxrsim::Content::Sample, pq};
    } else {
        return false;
    }
    return true;
}

// Reply pieces in the order they go out, printed once their last byte is written.
struct Outgoing {
    // Bytes of this piece not yet written to the device; the piece is printed when this reaches
    // zero.
    std::size_t remaining;
    std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each log line appear as soon as it is printed, even when standard
    // output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string device;
    jxrsim::Options options;
    options.holder = {jxrsim::Content::Auto, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value, or exits with status 2 when none is
        // left.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "jxr-sim: %s needs a value\n%s", name, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--device") {
            device = value("--device");
        } else if (a == "--fast") {
            options.fast = true;
        } else if (a == "--not-rebooted") {
            options.starts_rebooted = false;
        } else if (a == "--holder") {
            if (!parse_holder(value("--holder"), options.holder)) {
                std::fprintf(stderr,
                             "jxr-sim: --holder takes empty, standard, auto or sample:PQ\n");
                return 2;
            }
        } else if (a == "--measure-ms") {
            const std::string v = value("--measure-ms");
            char* end = nullptr;
            const double ms = std::strtod(v.c_str(), &end);
            // Written as a negated range test so a NaN also fails it.
            if (v.empty() || end != v.c_str() + v.size() || !(ms >= 0 && ms <= 60000)) {
                std::fprintf(stderr, "jxr-sim: --measure-ms takes milliseconds from 0 to 60000\n");
                return 2;
            }
            options.measure_ms = ms;
        } else if (a == "--seed") {
            const std::string v = value("--seed");
            char* end = nullptr;
            const unsigned long s = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || end != v.c_str() + v.size()) {
                std::fprintf(stderr, "jxr-sim: --seed takes a whole number\n");
                return 2;
            }
            // Seeds above 32 bits are truncated to their low 32 bits.
            options.seed = static_cast<uint32_t>(s);
        } else {
            std::fprintf(stderr, "jxr-sim: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (device.empty()) {
        std::fprintf(stderr, "jxr-sim: --device PATH is required\n%s", kUsage);
        return 2;
    }

    // With no SA_RESTART, a signal during poll makes it fail with EINTR, and the loop then sees
    // g_stop.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed peer then fails with an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    const int fd = open_line(device);
    if (fd < 0) return 1;

    jxrsim::Engine engine(options);
    // The character time comes from the engine; it is refreshed before every feed because a
    // control line can switch fast pacing on or off.
    jxrsim::Line line(engine.char_ms());
    std::deque<Outgoing> outgoing;
    bool stdin_open = true;
    std::string control_buffer;
    int status = 0;

    std::printf("## jxr-sim on %s, %s; %s\n", device.c_str(),
                options.fast ? "fast" : "9600 baud pace", engine.status_line().c_str());

    while (!g_stop) {
        // Send what is due.
        for (;;) {
            const std::string due = line.take_due(monotonic_ms());
            if (due.empty()) break;
            std::size_t off = 0;
            // The descriptor is non-blocking, so a partial write continues from off and EAGAIN or
            // EINTR waits a millisecond and retries.
            while (off < due.size()) {
                const ssize_t w = ::write(fd, due.data() + off, due.size() - off);
                if (w > 0) {
                    off += static_cast<std::size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    break;  // the peer is gone; the read side reports it
                } else {
                    usleep(1000);
                }
            }
            // Credits the written bytes to queued pieces in order. Since take_due never crosses a
            // piece boundary, a 5-byte piece released whole brings its remaining from 5 to 0 and
            // it is printed.
            std::size_t done = due.size();
            while (done > 0 && !outgoing.empty()) {
                const std::size_t take = std::min(done, outgoing.front().remaining);
                outgoing.front().remaining -= take;
                done -= take;
                if (outgoing.front().remaining == 0) {
                    std::printf("-> %s\n", jxrsim::printable(outgoing.front().bytes).c_str());
                    outgoing.pop_front();
                }
            }
        }

        // With nothing queued poll waits only for input; otherwise it wakes at the next due byte,
        // rounded up so it is not early and clamped to 0 when already late.
        int timeout = -1;
        if (const auto next = line.next_due_ms()) {
            timeout = static_cast<int>(std::max(0.0, std::ceil(*next - monotonic_ms())));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Once control input has ended only the line is polled; fds[1] keeps revents 0 and the
        // stdin branch is skipped anyway.
        const int nfds = stdin_open ? 2 : 1;
        const int r = ::poll(fds, nfds, timeout);
        if (r < 0) {
            // Interrupted by a signal: back to the loop test, which ends the run if g_stop is set.
            if (errno == EINTR) continue;
            std::fprintf(stderr, "jxr-sim: poll: %s\n", std::strerror(errno));
            status = 1;
            break;
        }

        if (fds[0].revents & POLLIN) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                // Every frame completed by this read shares one arrival time; Line::send queues
                // each reply after whatever is still being sent.
                const double now = monotonic_ms();
                line.set_char_ms(engine.char_ms());
                // The engine keeps a partial frame between calls, so a frame split over several
                // reads still completes, and one read may complete several frames.
                for (const jxrsim::Exchange& ex : engine.feed(std::string_view(buf, n), now)) {
                    std::printf("<- %s%s%s\n",
                                jxrsim::printable(std::string(1, jxrsim::kStx) + ex.command +
                                                  std::string(1, jxrsim::kEot))
                                    .c_str(),
                                ex.note.empty() ? "" : "    ", ex.note.c_str());
                    // Pieces enter the line and the print queue in the same order, which the
                    // crediting loop above relies on.
                    line.send(now, ex.reply);
                    for (const jxrsim::Piece& p : ex.reply) {
                        // Empty pieces are skipped because the line queues no bytes for them, so
                        // their count could never reach zero; a silenced reply has no pieces and
                        // prints no '-> ' line.
                        if (!p.bytes.empty()) outgoing.push_back({p.bytes.size(), p.bytes});
                    }
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // Any read error other than no data yet or an interruption ends the run with
                // status 1.
                std::fprintf(stderr, "jxr-sim: the line closed (%s)\n", std::strerror(errno));
                status = 1;
                break;
            } else if (n == 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
                // A hung-up tty (the pty pair's other end went away) reads as end of file and
                // stays readable: waiting on it again would spin.
                std::fprintf(stderr, "jxr-sim: the line closed (hung up)\n");
                status = 1;
                break;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // No readable data but a hang-up, error or invalid descriptor on the line also ends
            // the run.
            std::fprintf(stderr, "jxr-sim: the line closed\n");
            status = 1;
            break;
        }

        // A closed standard input may report only POLLHUP; reading it then returns 0, which ends
        // control input.
        if (stdin_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdin_open = false;
                std::fprintf(stderr, "jxr-sim: control input ended; running until interrupted\n");
            } else {
                control_buffer.append(buf, static_cast<std::size_t>(n));
            }
            std::size_t eol;
            bool quit = false;
            while ((eol = control_buffer.find('\n')) != std::string::npos) {
                std::string cmd = control_buffer.substr(0, eol);
                control_buffer.erase(0, eol + 1);
                // Drops a trailing carriage return so CRLF-terminated control lines parse like
                // plain ones.
                if (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();
                const jxrsim::ControlResult res = jxrsim::run_control(engine, cmd);
                if (!res.reply.empty()) {
                    std::printf("## %s%s\n", res.ok ? "" : "error: ", res.reply.c_str());
                }
                if (res.quit) quit = true;
            }
            // Every complete line already read is run before quitting, then the loop ends and the
            // device is closed.
            if (quit) break;
        }
    }
    ::close(fd);
    // 0 after quit or a signal, 1 after a line or poll failure.
    return status;
}

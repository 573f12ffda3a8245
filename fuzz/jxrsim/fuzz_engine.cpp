// Feeds arbitrary bytes to the simulated instrument, cut at arbitrary places, interleaved with
// control lines, and checks what must always hold: every reply is framed (STX ... EOT) unless a
// fault was asked for, a measurement reply has 18 characters, the record stays well formed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "jxrsim/control.h"
#include "jxrsim/engine.h"
#include "jxrsim/line.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void run_one(const uint8_t* data, size_t size) {
    jxrsim::Options o;
    o.fast = (size % 2) == 0;
    jxrsim::Engine e(o);
    jxrsim::Line line(e.char_ms());
    double now = 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (!in.empty()) {
        if (in[0] == '!') {  // a control line, up to the end of the line
            const std::size_t eol = std::min(in.find('\n'), in.size());
            jxrsim::run_control(e, in.substr(1, eol > 0 ? eol - 1 : 0));
            in.remove_prefix(std::min(eol + 1, in.size()));
            continue;
        }
        const std::size_t cut = static_cast<unsigned char>(in[0]) % 24 + 1;
        std::string_view piece = in.substr(0, cut);
        in.remove_prefix(piece.size());
        now += static_cast<unsigned char>(piece.back()) * 10.0;
        // Faults change only through control lines (a counted one may end within this feed).
        const bool unfaulted = e.fault() == jxrsim::Fault::None;
        for (const jxrsim::Exchange& ex : e.feed(piece, now)) {
            std::string reply;
            for (const auto& p : ex.reply) {
                check(p.gap_ms >= 0, "negative pause");
                reply += p.bytes;
            }
            line.send(now, ex.reply);
            if (unfaulted && !reply.empty()) {
                check(reply.front() == jxrsim::kStx && reply.back() == jxrsim::kEot, "framing");
                if (ex.command == "MS") check(reply.size() == 18, "measurement length");
            }
        }
        check(jxrsim::is_valid_record(e.record()), "record form");
        while (!line.take_due(now + 1e9).empty()) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run_one(data, size);
    return 0;
}

#ifdef JXRSIM_FUZZ_REPLAY_MAIN
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--random") {
        const long n = std::atol(argv[2]);
        std::mt19937 rng(1);
        // Mostly protocol words and control lines, stirred with random bytes.
        const char* words[] = {"\x02",
                               "\x04",
                               "SETRC",
                               "MS",
                               "RDCD",
                               "QS",
                               "EXITRC",
                               "WRCD",
                               "WRCD+00120+01032",
                               "\x02SETRC\x04",
                               "\x02MS\x04",
                               "\x02MS\x04",
                               "\x02RDCD\x04",
                               "\x02WRCD-00010+00990\x04",
                               "\x02QS\x04",
                               "\x02"
                               "EXITRC\x04",
                               "!reboot\n",
                               "!fault split\n",
                               "!fault cut 1\n",
                               "!fault garbage\n",
                               "!fault none\n",
                               "!fault split 1\n",
                               "!fault delay 50 2\n",
                               "!holder auto\n",
                               "!fast on\n",
                               "!fast off\n",
                               "!record -00001+99999\n",
                               "!holder sample 31000\n",
                               "!zero 99999\n"};
        for (long i = 0; i < n; ++i) {
            std::string s;
            const int parts = static_cast<int>(rng() % 40);
            for (int k = 0; k < parts; ++k) {
                if (rng() % 4 == 0) {
                    s += static_cast<char>(rng() % 256);
                } else {
                    s += words[rng() % std::size(words)];
                }
            }
            run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        }
        std::printf("%ld random inputs: no invariant broken\n", n);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        run_one(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    return 0;
}
#endif

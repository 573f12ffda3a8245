// Feeds arbitrary bytes to the simulated instrument, cut at arbitrary places, interleaved with
// control lines, and checks what must always hold: every reply is framed (STX ... EOT) unless a
// fault was asked for, a measurement reply has 18 characters, the record stays well formed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Measures:
//   - the engine alone: commands handled per second (MS and RDCD, fast mode);
//   - the simulated serial line through the event loop, one character per notification as the
//     station reads: time from writing a command to the reply's last character, at the line's
//     real pace (RDCD: 30 ms answer + 18 characters at 9600 baud = 48.75 ms in theory; MS: 1.5 s
//     measuring + 18.75 ms) and in fast mode.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jxrsim/engine.h"
#include "platform/sim_comm_port.h"

namespace {

std::string frame(const char* command) {
    return std::string(1, jxrsim::kStx) + command + std::string(1, jxrsim::kEot);
}

void bench_engine() {
    jxrsim::Options o;
    o.fast = true;
    o.holder = {jxrsim::Content::Standard, 750};
    jxrsim::Engine e(o);
    e.feed(frame("SETRC"));
    for (const char* cmd : {"MS", "RDCD"}) {
        const std::string f = frame(cmd);
        const int n = 200000;
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t bytes = 0;
        for (int i = 0; i < n; ++i) bytes += e.feed(f)[0].reply[0].bytes.size();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("engine %-5s %10.0f commands/s  (%zu reply bytes)\n", cmd, n / s, bytes);
    }
}

struct Stats {
    double mean = 0, min = 0, max = 0;
};

Stats round_trips(bool fast, const char* command, int trials) {
    jxrsim::Options o = platform::demo_sim_options();
    o.fast = fast;
    o.holder = {jxrsim::Content::Standard, 750};
    platform::reset_sim_instrument(o);
    platform::SimCommPort port;
    port.set_InputLen(1);
    port.set_RThreshold(1);
    port.set_PortOpen(true);
    std::string got;
    QEventLoop loop;
    port.set_on_comm([&] {
        got += port.Input().toStdString();
        if (!got.empty() && got.back() == jxrsim::kEot) loop.quit();
    });
    auto ask = [&](const char* cmd) {
        got.clear();
        QElapsedTimer t;
        t.start();
        port.Output(QString::fromLatin1(frame(cmd)));
        loop.exec();
        return t.nsecsElapsed() / 1e6;
    };
    ask("SETRC");
    std::vector<double> ms;
    for (int i = 0; i < trials; ++i) ms.push_back(ask(command));
    Stats s;
    s.min = *std::min_element(ms.begin(), ms.end());
    s.max = *std::max_element(ms.begin(), ms.end());
    for (double v : ms) s.mean += v / trials;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    bench_engine();
    struct Run {
        bool fast;
        const char* command;
        int trials;
    };
    for (const Run& r : {Run{false, "RDCD", trials}, Run{false, "MS", std::max(1, trials / 5)},
                         Run{true, "RDCD", trials * 10}, Run{true, "MS", trials * 10}}) {
        const Stats s = round_trips(r.fast, r.command, r.trials);
        std::printf(
            "line %-4s %-5s reply complete after %8.3f ms mean, %8.3f min, %8.3f max (%d)\n",
            r.fast ? "fast" : "9600", r.command, s.mean, s.min, s.max, r.trials);
    }
    return 0;
}

#pragma once
// Helpers for the simulator tests: framing, reply parsing, and the station's own arithmetic
// (result scaling and calibration) to check the instrument's raw numbers against.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "jxrsim/engine.h"

namespace jxrsim_test {

inline std::string frame(const std::string& command) {
    return std::string(1, jxrsim::kStx) + command + std::string(1, jxrsim::kEot);
}

inline std::string joined(const std::vector<jxrsim::Piece>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += p.bytes;
    return s;
}

// Sends one command and returns the bytes of the reply ("" for silence).
inline std::string ask(jxrsim::Engine& e, const std::string& command, double now_ms = 0) {
    const auto exchanges = e.feed(frame(command), now_ms);
    return exchanges.size() == 1 ? joined(exchanges[0].reply) : std::string("<no exchange>");
}

struct MsReply {
    std::string status;
    int sample = 0;
    int embedded = 0;
};

// A measurement reply of the exact 18-character form, or nothing.
inline std::optional<MsReply> parse_ms(const std::string& r) {
    auto digits = [&](std::size_t from) {
        for (std::size_t i = from; i < from + 5; ++i) {
            if (r[i] < '0' || r[i] > '9') return false;
        }
        return true;
    };
    if (r.size() != 18 || r[0] != jxrsim::kStx || r.substr(1, 2) != "MS" || r[17] != jxrsim::kEot) {
        return std::nullopt;
    }
    if (r[3] == ' ' || r[4] == ' ' || r[3] < 0x21 || r[4] < 0x21) return std::nullopt;
    if ((r[5] != '+' && r[5] != '-') || (r[11] != '+' && r[11] != '-')) return std::nullopt;
    if (!digits(6) || !digits(12)) return std::nullopt;
    MsReply m;
    m.status = r.substr(3, 2);
    m.sample = std::stoi(r.substr(6, 5)) * (r[5] == '-' ? -1 : 1);
    m.embedded = std::stoi(r.substr(12, 5)) * (r[11] == '-' ? -1 : 1);
    return m;
}

// Halves to even, as the station rounds.
inline double round_even(double v) {
    return std::nearbyint(v);
}

// The station's result: PQ = (Sample - Zero) / ((EmbdStd_Sample - Zero) / EmbdStd_Scaled),
// rounded halves to even. Zero and EmbdStd_Scaled come from the 12-character record.
inline double station_result(const std::string& record, const MsReply& m) {
    const int zero = std::stoi(record.substr(1, 5)) * (record[0] == '-' ? -1 : 1);
    const int scaled = std::stoi(record.substr(7, 5)) * (record[6] == '-' ? -1 : 1);
    const double factor = double(m.embedded - zero) / scaled;
    return round_even(double(m.sample - zero) / factor);
}

// The station's calibration from four zero scans and four standard scans: the record it uploads.
inline std::string station_calibration(const std::vector<MsReply>& zero_scans,
                                       const std::vector<MsReply>& standard_scans) {
    double zero = 0, std750 = 0, emb = 0;
    for (const auto& m : zero_scans) zero += m.sample;
    zero = round_even(zero / 4);
    for (const auto& m : standard_scans) {
        std750 += m.sample;
        emb += m.embedded;
    }
    std750 = round_even(std750 / 4 - zero);
    emb = round_even(emb / 4 - zero);
    const double scaled = round_even(750.0 / std750 * emb);
    auto field = [](double v) {
        const std::string digits = "00000" + std::to_string(static_cast<long>(std::fabs(v)));
        return std::string(v < 0 ? "-" : "+") + digits.substr(digits.size() - 5);
    };
    return field(zero) + field(scaled);
}

}  // namespace jxrsim_test

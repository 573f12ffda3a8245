#pragma once
// Small helpers shared by the fuzz targets: cutting one input into fields, and failing loudly
// when an invariant does not hold (libFuzzer and the replay driver both treat an abort as a
// finding).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// The input cut at every NUL byte into at most `max_fields` fields (the last one keeps any
// further NULs); missing fields are empty.
inline std::vector<std::string> fields(const uint8_t* data, size_t size, size_t max_fields) {
    std::vector<std::string> out(max_fields);
    size_t f = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' && f + 1 < max_fields) {
            ++f;
            continue;
        }
        out[f] += c;
    }
    return out;
}

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz

// The sound tests' MP3 helpers: the "AMP" header in front of MP3 data and a whole decode.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/sound/SndDecodeMp3.h"

inline std::vector<uint8_t> SndTestAmpHeader(uint32_t lead, uint32_t trail) {
    std::vector<uint8_t> h = {'A', 'M', 'P'};
    for (uint32_t v : {lead, trail})
        for (int i = 0; i < 4; ++i)
            h.push_back(uint8_t(v >> (8 * i)));
    return h;
}

// The trimmed PCM of data decoded whole; empty when it does not open.
inline std::vector<uint8_t> SndTestDecodeWhole(const std::vector<uint8_t>& data) {
    static CSndMp3Decode s_decode;
    if (!s_decode.Open(data.data(), uint32_t(data.size())))
        return {};
    while (s_decode.Produce()) {
    }
    return s_decode.Output();
}

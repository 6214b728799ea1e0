// tools/map/PropsWriter.h: writes Stripped Props chunks from a description: placed props with
// byte angles, scale codes and outline offsets, ids and texture names. Values are written as
// given and nothing is checked, so tests can write damaged chunks. Any thread; no state.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/rtl/Array.h"

struct PropsWriterProp {
    uint16_t name = 0;   // index in the chunk's Dependencies list
    float x = 0, y = 0, z = 0;
    uint8_t angles[3] = {0, 0, 0};   // steps of 2 pi / 256
    uint8_t scaleCode = 127;         // code x 1.9921875 / 256 + 0.0078125
    uint8_t flags = 0;
    std::vector<std::array<int16_t, 2>> outline;   // offsets from (x, y)
};

struct PropsWriterChunk {
    uint8_t version = 17;
    std::vector<PropsWriterProp> props;
    std::vector<std::pair<uint16_t, uint16_t>> ids;   // {id, prop index}
    bool hasTextures = false;
    uint8_t texturesByte = 0;                              // 0 is the only valid value
    std::vector<std::pair<uint16_t, uint16_t>> textures;   // {prop index, name index}
};

// The scale code nearest to a scale.
uint8_t PropsWriterScaleCode(float scale);
void PropsWriteStripped(const PropsWriterChunk& chunk, TArray<uint8_t>* out);

// tools/amat/AmatWriter.h: writes material data blocks ("AMAT", version 4): the header chunk
// "GRMT", the stage chunk "GRSN" and an opaque "DX9S" chunk of the back end's shader data. Tests
// build their blocks with it; content tools will. Any thread; no state.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t AMAT_VERSION = 4;

struct AmatHeader {
    uint8_t texArrayRange;
    uint8_t textureCount;
    uint8_t texTransformRange;
    uint8_t sortCode;
    uint16_t flags;
    uint16_t textureTypeMask;   // bit i: texture i is a cube texture
    uint32_t textureMask[4];    // textures needed for usage 0 to 3
};

// One stage-chunk layer, in the file's codes.
struct AmatLayer {
    uint32_t op;
    int32_t texArray;       // negative: generated coordinates
    int32_t texTransform;   // -1: none
    uint32_t flags;         // file layer flags
    int32_t texture;
};

struct AmatBlock {
    bool hasHeader = true;
    AmatHeader header = {};
    bool hasStages = true;
    std::vector<AmatLayer> layers;
    std::vector<uint8_t> shaderData;   // written as "DX9S" when not empty
    uint32_t version = AMAT_VERSION;
};

// The whole block, little-endian, chunks back to back in the order GRMT, GRSN, DX9S.
std::vector<uint8_t> AmatWrite(const AmatBlock& block);
// One chunk of any tag ("GRMT" is 0x544D5247), for blocks a test assembles by hand.
void AmatAppendChunk(std::vector<uint8_t>* out, const char tag[4],
                     const std::vector<uint8_t>& data);

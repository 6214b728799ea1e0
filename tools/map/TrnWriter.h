// tools/map/TrnWriter.h: writes the terrain side of map files: the height encoder (the inverse of
// the client's height codec), the packed byte lists and the Stripped Terrain chunk. For the map
// writer, the realm and tests; any thread, no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// The rounded exact inverse of the codec's integer transform: coefficients whose transform comes
// nearest the wanted 4 x 4 heights (row-major).
void TrnHeightCoefficients(const float wanted[16], int32_t coefficients[16]);
// Appends one coded block of 64 sub-blocks (8 rows of 8, each 16 coefficients); false when its
// coefficients need more than the codec's 16-bit bases and widths can hold.
[[nodiscard]] bool TrnHeightEncodeBlock(const int32_t coefficients[64][16], TArray<uint8_t>* out);
// Appends the height stream of dims.x x dims.y heights: from the wanted heights (row by row), or
// when `coefficients` is given from its blocks' coefficients (blocks row by row, each 64
// sub-blocks of 16). `decoded` (when given) receives what the client decodes, row by row.
[[nodiscard]] bool TrnWriteHeights(uint32_t dimsX, uint32_t dimsY, const float* heights,
                                   const int32_t* coefficients, TArray<uint8_t>* out,
                                   TArray<float>* decoded);
// A packed byte list of entries below 128 (an empty list is the one byte 0).
void TrnWritePackedList(uint32_t count, const uint8_t* entries, TArray<uint8_t>* out);

struct TrnStrippedTerrain {
    uint32_t dimsX = 0, dimsY = 0;           // cells, multiples of 32
    const float* heights = nullptr;          // dims.x x dims.y wanted heights, row by row
    const int32_t* coefficients = nullptr;   // or the blocks' coefficients (TrnWriteHeights)
    const uint8_t* tileIds = nullptr;        // dims.x x dims.y, row by row; null: all 0
    const uint8_t* tileTypes = nullptr;      // tileCount entries below 128
    const uint8_t* tileValues = nullptr;
    uint32_t tileCount = 0;
    const uint8_t* quarterMap = nullptr;   // rows of dims.x / 4 bytes; null: all 0
    // Per block in row-major block order: a shadow image of 272 x 272 bits (34-byte rows) and a
    // 128-byte mask of dark cells; null: no shadow record.
    const uint8_t* shadowImages = nullptr;
    const uint8_t* shadowMasks = nullptr;
    const uint8_t* shiny = nullptr;       // 17 bytes, or null for none
    uint32_t viewRadius = 8;              // blocks, below 64
    uint32_t elevation = 113;             // steps of 90 pi / 45720 radians (113: about 40 degrees)
    uint16_t colour = 0;                  // 5:6:5
    uint8_t ambient = 70, diffuse = 89;   // steps of 2 / 255
};

// Appends the Stripped Terrain chunk body; `decoded` (when given) receives the heights the
// client will decode, row by row. False when the input cannot be written.
[[nodiscard]] bool TrnWriteStripped(const TrnStrippedTerrain& terrain, TArray<uint8_t>* out,
                                    TArray<float>* decoded);

// tools/map/MapWaterWriter.h: the Water and Shore chunks of a map: the water's reflection quality
// and noise texture names, and shore chains traced along the line where the ground meets the
// water. For the realm, the map writer and tests; any thread, no state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

class CMapWriter;

struct MapWriterShoreChain {
    bool loop = false;
    float depth = 0;
    float alpha = 1;
    float frequency = 0;
    std::vector<Vector2> points;
    uint32_t texture = 0;   // index into the Shore chunk's Dependencies list
};

// What a generated map's water looks like.
struct MapWriterWater {
    float surfaceZ = 0;                  // z grows downwards: ground below it is under water
    bool highQuality = true;             // reflections
    std::vector<std::u16string> noise;   // up to 32 noise texture names
    std::u16string foam;                 // the shores' texture; empty: no shores
};

void MapWriterWaterBody(bool highQuality, TArray<uint8_t>* out);
void MapWriterShoreBody(const std::vector<MapWriterShoreChain>& chains, TArray<uint8_t>* out);

// The water line of a height grid (dimsX x dimsY vertices, row 0 at the map's top edge, 96 units
// apart) over the map rectangle: chains with the water on their left, every `step`-th crossing
// kept; chains of fewer than minPoints crossings are left out.
std::vector<MapWriterShoreChain> MapWriterTraceShores(const float* heights, uint32_t dimsX,
                                                      uint32_t dimsY, const RectF& rect,
                                                      float surfaceZ, uint32_t step,
                                                      uint32_t minPoints);

// Adds the Water chunk with its noise names and, with a foam texture, the Shore chunk of the
// heights' water line with its one texture name.
void MapWriterAddWater(CMapWriter* writer, const MapWriterWater& water, const float* heights,
                       uint32_t dimsX, uint32_t dimsY, const RectF& rect);

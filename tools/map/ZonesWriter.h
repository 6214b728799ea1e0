// tools/map/ZonesWriter.h: writes Zones chunks from tables, in the Stripped stage (as maps ship)
// or the Bloated stage (as the client loads them). It checks nothing, so tests can write damaged
// chunks; the tests and the generated maps call it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct ZonesWriterLayer {
    uint32_t fadeClass;
    float radius, exclusion, density, scale;
    uint8_t pattern;
    std::vector<float> probabilities;   // cumulative, one per model
    std::vector<uint32_t> flags;        // one per model
};
struct ZonesWriterDef {
    uint32_t id;
    std::u16string name;   // Stripped only
    std::vector<ZonesWriterLayer> layers;
};
struct ZonesWriterZone {
    uint32_t defId;
    uint8_t seed;
    uint16_t quantisedHeight;   // Stripped; the height is h * 50000 / 65536 - 25000
    float height;               // Bloated
    std::vector<Vector2> vertices;
    uint32_t maskOffset;   // Bloated
    int32_t maskRect[4];   // Bloated
};
struct ZonesWriterTexture {
    uint32_t nameIndex;
    uint8_t sizeCode;
};
struct ZonesWriterChunk {
    std::vector<ZonesWriterDef> defs;
    std::vector<ZonesWriterTexture> textures;
    std::vector<ZonesWriterZone> zones;
    std::vector<uint8_t> masks;   // Bloated
    bool end = true;
};

// stage is the map's stage number: 1 Stripped, 2 Bloated.
void ZonesWrite(uint32_t stage, const ZonesWriterChunk& chunk, TArray<uint8_t>* out);

// The generated maps' zones: a wood of trees and rocks (levels 2 to 4) in the map's north-east
// and a meadow of grass and flowers (ground cover, level 0) in its south-west, on any ground, or
// where the models say.
struct ZonesWriterModels {
    std::u16string tree, rock, grass, flower;
    // Where they grow, centres and radii; a radius of 0 keeps the places above.
    Vector2 wood = {0, 0};
    float woodRadius = 0;
    Vector2 meadow = {0, 0};
    float meadowRadius = 0;
};
// Where the meadow grows within the map's rectangle: its centre and its radius (the smaller of
// its two).
void ZonesWriterMeadowPlace(const RectF& rect, const ZonesWriterModels& models, Vector2* centre,
                            float* radius);
// The chunk, and the model names to store as its Dependencies, in order.
ZonesWriterChunk ZonesWriterWoodAndMeadow(const RectF& rect, const ZonesWriterModels& models,
                                          std::vector<std::u16string>* names);

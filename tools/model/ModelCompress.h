// tools/model/ModelCompress.h: writes the compressed (downloaded) form of a geometry chunk from
// the same description as the expanded one: geosets with packed normals and run-coded texture
// coordinates, the other sections behind their compressed headers; damaged variants for the
// tests. Cloths are written packed (tools/model/ModelCloth.h). Any thread; no state.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/model/ModelCloth.h"
#include "tools/model/ModelWriter.h"

// A unit vector as the download packs it: x in the low 16 bits, y in the next 15, the sign of z
// in the top bit.
uint32_t MdwPackNormal(const float* vector);

// Coordinates split into 16-bit fractions and runs of equal integer parts.
struct MdwCoordRuns {
    std::vector<uint16_t> lengths;
    std::vector<int16_t> integers;
};
void MdwSplitCoords(const std::vector<float>& values, std::vector<uint16_t>* fractions,
                    MdwCoordRuns* runs);

// Faults written into the first geoset (or the chunk) for the tests.
enum class MdwDamage {
    NONE,
    SHORT_RUNS,             // the U runs end one element early
    INDEX_PAST_VERTICES,    // the first index names the vertex after the last
    PINNED_PAST_VERTICES,   // the first pinned record (seam) names the vertex after the last
    TRAILING_BYTE,          // one byte after the last section
};

struct MdwCompressOptions {
    float limits[2] = {0.0f, 0.0f};   // collapse cost limits of the two levels (0: none)
    uint32_t geosetFlags = 0;         // added to every geoset's flags
    MdwDamage damage = MdwDamage::NONE;
    // Packed cloths written in place of the geometry's own (packed with MdwPackCloth), and a
    // fault in the first of them.
    const std::vector<MdwPackedCloth>* cloths = nullptr;
    MdwClothDamage clothDamage = MdwClothDamage::NONE;
};

std::vector<uint8_t> MdwWriteCompressedGeometry(const MdwGeometry& geometry,
                                                const MdwCompressOptions& options = {});

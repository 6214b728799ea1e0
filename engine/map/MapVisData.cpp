// The map's visibility data (the VisData chunk): per terrain chunk a run-length table of 256
// block heights that raise the block tops the visibility unit computes from the terrain. The
// table comes from the map file: a chunk record that does not decode whole is ignored.
#include <cmath>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/MapFile.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"

struct MapVisData {
    uint32_t chunksX, chunksY;
    float margin;
    TArray<uint8_t> heights;
};

namespace {

constexpr uint32_t MAP_VISDATA_RECORD_HEADER = 8;   // f32 base, f32 scale
constexpr uint32_t MAP_VISDATA_MAX_CHUNKS = MAP_MAX_CELLS / 32;

// Chunks over a map extent, or false when the extent is not one a map can have.
bool MapVisDataChunks(float low, float high, uint32_t* chunks) {
    const double count = std::ceil((double(high) - double(low)) / double(CHUNK_DIMS));
    if (!(count >= 0.0 && count <= double(MAP_VISDATA_MAX_CHUNKS)))
        return false;
    *chunks = uint32_t(count);
    return true;
}

}   // namespace

MapVisData* MapVisDataLoad(const RectF& mapRect, uint32_t bytes, const void* body) {
    const auto* data = static_cast<const uint8_t*>(body);
    if (!data || bytes < MAP_VISDATA_HEADER_BYTES || BytesGetLe32(data) != MAP_VISDATA_SIGNATURE ||
        BytesGetLe32(data + 4) != MAP_VISDATA_VERSION)
        return nullptr;
    const float margin = BytesGetLeF32(data + 8);
    const uint32_t count = BytesGetLe32(data + 12);
    if (!std::isfinite(margin) || count > bytes - MAP_VISDATA_HEADER_BYTES)
        return nullptr;
    uint32_t chunksX, chunksY;
    if (!MapVisDataChunks(mapRect.x0, mapRect.x1, &chunksX) ||
        !MapVisDataChunks(mapRect.y0, mapRect.y1, &chunksY))
        return nullptr;
    // Every chunk of the map has its offset in the table.
    if (uint64_t(chunksX) * chunksY * 4 > count)
        return nullptr;
    auto* visData = new MapVisData;
    visData->chunksX = chunksX;
    visData->chunksY = chunksY;
    visData->margin = margin;
    visData->heights.Append(data + MAP_VISDATA_HEADER_BYTES, count);
    MapVisSetHeightMargin(margin);
    return visData;
}

void MapVisDataFree(MapVisData* visData) {
    delete visData;
}

float MapVisDataGetMargin(const MapVisData* visData) {
    ASSERT(visData);
    return visData->margin;
}

void MapVisDataApply(const MapVisData* visData, uint32_t chunkX, uint32_t chunkY,
                     MapVisCell cells[MAP_VISDATA_CELLS]) {
    ASSERT(visData && cells);
    if (chunkX >= visData->chunksX || chunkY >= visData->chunksY)
        return;
    const uint8_t* table = visData->heights.Ptr();
    const uint32_t count = visData->heights.Count();
    const uint32_t offset = BytesGetLe32(table + 4 * (chunkX + visData->chunksX * chunkY));
    if (offset == MAP_VISDATA_NO_CHUNK || offset >= count ||
        count - offset < MAP_VISDATA_RECORD_HEADER)
        return;
    const float base = BytesGetLeF32(table + offset);
    const float scale = BytesGetLeF32(table + offset + 4);

    // Decoded whole before any top changes, so a damaged record changes nothing.
    float tops[MAP_VISDATA_CELLS];
    bool lowered[MAP_VISDATA_CELLS] = {};
    uint32_t at = offset + MAP_VISDATA_RECORD_HEADER;
    uint32_t cell = 0;
    int32_t previous = -1;
    while (cell < MAP_VISDATA_CELLS) {
        if (at >= count)
            return;
        const uint8_t byte = table[at++];
        const float value = float(byte) * scale + base;
        if (byte) {
            tops[cell] = value;
            lowered[cell] = true;
        }
        ++cell;
        if (byte != previous) {
            previous = byte;
            continue;
        }
        // A byte twice in a row is followed by the number of further repeats.
        if (at >= count)
            return;
        const uint32_t repeats = table[at++];
        if (repeats > MAP_VISDATA_CELLS - cell)
            return;
        if (byte)
            for (uint32_t i = 0; i < repeats; ++i) {
                tops[cell + i] = value;
                lowered[cell + i] = true;
            }
        cell += repeats;
        previous = -1;
    }
    for (uint32_t i = 0; i < MAP_VISDATA_CELLS; ++i)
        if (lowered[i] && cells[i].top > tops[i])
            cells[i].top = tops[i];
}

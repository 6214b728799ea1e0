// engine/map/MapLayers.h: the map's own small layers: the static point lights of the Light chunk
// and the visibility data of the VisData chunk. The thread of the event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/map/water/Water.h"

struct MapLight;
struct MapVisData;

constexpr uint32_t MAP_LIGHT_SIGNATURE = 0x4554494c;   // "LITE"
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_HEADER_BYTES = 7;   // signature, version, u16 count
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

// One static point light as the map keeps it; colour bytes blue, green, red as stored.
struct MapLightEntry {
    float x, y, z;
    uint8_t colour[3];
    float intensity;
    float nearDist, farDist;
};

// The intensity of a stored code: code x 0.234375 - 30.
float MapLightIntensity(uint8_t code);
MapLight* MapLightCreate();
// Null when the body is refused; each record becomes a light in the renderer's default zone.
MapLight* MapLightLoad(uint32_t bytes, const void* body);
void MapLightDestroy(MapLight* light);
// Appends an entry with its renderer light; returns its index.
uint32_t MapLightAdd(MapLight* light, const MapLightEntry& entry);
// Pushes an entry's colour, position and range to its renderer light.
void MapLightApply(MapLight* light, uint32_t index);
uint32_t MapLightGetCount(const MapLight* light);
const MapLightEntry& MapLightGetEntry(const MapLight* light, uint32_t index);

constexpr uint32_t MAP_VISDATA_SIGNATURE = 0x44534956;   // "VISD"
constexpr uint32_t MAP_VISDATA_VERSION = 0;
constexpr uint32_t MAP_VISDATA_HEADER_BYTES = 16;
constexpr uint32_t MAP_VISDATA_NO_CHUNK = 0xFFFFFFFF;
constexpr uint32_t MAP_VISDATA_CELLS = 256;   // 16 x 16 blocks of a terrain chunk

// A block of the visibility window: z grows downward, so top <= bottom.
struct MapVisCell {
    float top, bottom;
};

// Null when the body is refused (the map then goes on without visibility data); otherwise the
// body's height margin goes to the visibility unit.
MapVisData* MapVisDataLoad(const RectF& mapRect, uint32_t bytes, const void* body);
void MapVisDataFree(MapVisData* visData);
float MapVisDataGetMargin(const MapVisData* visData);
// Lowers the tops of a chunk's 256 blocks (row-major) where the data say so. A chunk without
// data, or whose data are damaged, leaves every block as it was.
void MapVisDataApply(const MapVisData* visData, uint32_t chunkX, uint32_t chunkY,
                     MapVisCell cells[MAP_VISDATA_CELLS]);

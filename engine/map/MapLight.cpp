// The map's static point lights (the Light chunk): one omni light of the renderer's default zone
// per record, alive as long as the map.
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrLight.h"
#include "engine/map/MapLayers.h"

// Turns the body of a Light chunk into renderer lights and keeps them for the map. MapLightLoad
// checks the body, decodes the records and hands each to MapLightAdd, which creates the light and
// has MapLightApply push its values. The two arrays run in parallel: one index names the same
// light in both, so they must grow together.
struct MapLight {
    TArray<MapLightEntry> entries;
    TArray<HGrLight> handles;
};

namespace {

// The renderer takes colours red, green, blue; the file keeps them blue, green, red.
void MapLightRgb(const MapLightEntry& entry, uint8_t rgb[3]) {
    rgb[0] = entry.colour[2];
    rgb[1] = entry.colour[1];
    rgb[2] = entry.colour[0];
}

}   // namespace

// Code 0 gives -30, 128 gives 0 and 255 gives 29.765625; codes below 128 are therefore negative.
float MapLightIntensity(uint8_t code) {
    return float(code) * 0.234375f - 30.0f;
}

MapLight* MapLightCreate() {
    return new MapLight;
}

MapLight* MapLightLoad(uint32_t bytes, const void* body) {
    const auto* data = static_cast<const uint8_t*>(body);
    // The length test precedes the reads, so signature, version and count come from bytes that
    // exist.
    if (!data || bytes < MAP_LIGHT_HEADER_BYTES || BytesGetLe32(data) != MAP_LIGHT_SIGNATURE ||
        data[4] != MAP_LIGHT_VERSION)
        return nullptr;
    const uint32_t count = BytesGetLe16(data + 5);
    // The subtraction cannot wrap, as at least the header is present here. Two lights need 7 + 48
    // = 55 bytes; extra bytes are ignored, and a count of zero gives an empty object, not null.
    if (uint64_t(count) * MAP_LIGHT_RECORD_BYTES > bytes - MAP_LIGHT_HEADER_BYTES)
        return nullptr;
    MapLight* light = MapLightCreate();
    const uint8_t* record = data + MAP_LIGHT_HEADER_BYTES;
    for (uint32_t i = 0; i < count; ++i, record += MAP_LIGHT_RECORD_BYTES) {
        MapLightEntry entry;
        // Coordinates are signed whole numbers, hence the cast through int32_t; the two distances
        // below are unsigned.
        entry.x = float(int32_t(BytesGetLe32(record)));
        entry.y = float(int32_t(BytesGetLe32(record + 4)));
        entry.z = float(int32_t(BytesGetLe32(record + 8)));
        entry.nearDist = float(BytesGetLe32(record + 12));
        entry.farDist = float(BytesGetLe32(record + 16));
        for (uint32_t c = 0; c < 3; ++c)
            entry.colour[c] = record[20 + c];
        entry.intensity = MapLightIntensity(record[23]);
        MapLightAdd(light, entry);
    }
    return light;
}

void MapLightDestroy(MapLight* light) {
    ASSERT(light);
    // The array holds plain handles, so each must be released before the object goes.
    for (HGrLight handle : light->handles)
        HandleRelease(handle);
    delete light;
}

uint32_t MapLightAdd(MapLight* light, const MapLightEntry& entry) {
    ASSERT(light);
    const uint32_t index = light->entries.Count();
    light->entries.Add(entry);
    uint8_t rgb[3];
    MapLightRgb(entry, rgb);
    light->handles.Add(GrLightCreate(GR_LIGHT_OMNI, rgb, entry.intensity));
    MapLightApply(light, index);
    return index;
}

void MapLightApply(MapLight* light, uint32_t index) {
    ASSERT(light);
    const MapLightEntry& entry = light->entries[index];
    const HGrLight handle = light->handles[index];
    uint8_t rgb[3];
    MapLightRgb(entry, rgb);
    GrLightSetColor(handle, rgb, entry.intensity);
    const float position[3] = {entry.x, entry.y, entry.z};
    GrLightSetPosition(handle, position, 0);
    GrLightSetRange(handle, entry.nearDist, entry.farDist);
}

uint32_t MapLightGetCount(const MapLight* light) {
    ASSERT(light);
    return light->entries.Count();
}

const MapLightEntry& MapLightGetEntry(const MapLight* light, uint32_t index) {
    ASSERT(light);
    return light->entries[index];
}

// tools/map/MapChunkWriter.h: the bodies of the Collision, Locations and Sound chunks as the file
// servers send them (the Stripped stage), for the realm's map, the tests and the fuzz seeds. Not
// part of the client. Any thread.
#pragma once
#include <cstdint>
#include <vector>

#include <string>

#include "base/rtl/Array.h"

// A point of a collision outline; flags bits 0 and 1 start a special edge to the next point.
struct MapWriterCollisionPoint {
    int32_t x, y;
    uint8_t flags;
};
// The outlines in order; the total point count is their sum.
void MapWriterCollisionBody(const std::vector<std::vector<MapWriterCollisionPoint>>& outlines,
                            TArray<uint8_t>* out);

// A marked place: the angle in steps of 2 pi / 256.
struct MapWriterLocation {
    float x, y;
    uint8_t angle;
    uint16_t value;
};
// The Locations chunk: list 0, then list 1 (each one record, left out when empty), the end.
void MapWriterLocationsBody(const std::vector<MapWriterLocation>& list0,
                            const std::vector<MapWriterLocation>& list1, TArray<uint8_t>* out);

// A sound source: names as indices into the chunk's Dependencies list (0xffff: none), radii in
// world units.
constexpr uint16_t MAP_WRITER_NO_SOUND = 0xffff;
struct MapWriterSoundSource {
    uint16_t first, second;
    int32_t x, y;
    uint32_t inner, middle, outer;
};
struct MapWriterSounds {
    uint16_t firstDefault = MAP_WRITER_NO_SOUND, secondDefault = MAP_WRITER_NO_SOUND;
    std::vector<MapWriterSoundSource> sources;
};
void MapWriterSoundBody(const MapWriterSounds& sounds, TArray<uint8_t>* out);

// The three chunks of a map together, the sounds' file names as their Dependencies list.
struct MapWriterSmallChunks {
    std::vector<std::vector<MapWriterCollisionPoint>> outlines;
    std::vector<MapWriterLocation> locations[2];
    MapWriterSounds sounds;
    std::vector<std::u16string> soundNames;
};
class CMapWriter;
void MapWriterAddSmallChunks(CMapWriter* writer, const MapWriterSmallChunks& chunks);

// The small chunks' bodies, written as the client's readers take them.
#include "tools/map/MapChunkWriter.h"

#include "base/rtl/Bytes.h"
#include "engine/map/collision/Collision.h"
#include "engine/map/locations/Locations.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/sound/MapSound.h"
#include "tools/map/MapWriter.h"

// Packs collision outlines, locations and sounds into chunk bodies and hands them to a CMapWriter.
// Each body function appends little-endian fields to the array it is given without clearing it, so
// MapWriterAddSmallChunks has to empty its shared buffer between chunks. Counts stand before the
// entries they count. The collision body is one flat run, while the locations and sound bodies are
// divided by tagged records and closed by an end record.
void MapWriterCollisionBody(const std::vector<std::vector<MapWriterCollisionPoint>>& outlines,
                            TArray<uint8_t>* out) {
    // The header holds the total before the first outline, so the points are counted in a pass of
    // their own: outlines of 4 and 3 points give an outline count of 2 and a total of 7.
    uint32_t total = 0;
    for (const auto& outline : outlines)
        total += uint32_t(outline.size());
    BytesPutLe32(out->Grow(4), COLLISION_SIGNATURE);
    out->Add(COLLISION_VERSION);
    BytesPutLe16(out->Grow(2), uint16_t(outlines.size()));
    BytesPutLe16(out->Grow(2), uint16_t(total));
    for (const auto& outline : outlines) {
        out->Add(uint8_t(outline.size()));
        for (const MapWriterCollisionPoint& point : outline) {
            uint8_t* record = out->Grow(COLLISION_POINT_BYTES);
            BytesPutLe32(record, uint32_t(point.x));
            BytesPutLe32(record + 4, uint32_t(point.y));
            record[8] = point.flags;
        }
    }
}

void MapWriterLocationsBody(const std::vector<MapWriterLocation>& list0,
                            const std::vector<MapWriterLocation>& list1, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), LOCATIONS_SIGNATURE);
    BytesPutLe32(out->Grow(4), 0);
    const std::vector<MapWriterLocation>* lists[] = {&list0, &list1};
    for (uint32_t tag = 0; tag < 2; ++tag) {
        // An empty list gets no record at all; the tag tells which list follows, so the second can
        // stand alone.
        if (lists[tag]->empty())
            continue;
        // The record is opened with no payload, and the count and entries are then appended
        // directly behind it.
        MsChunkWriteRecord(MAP_STAGE_STRIP, tag, 0, nullptr, out);
        BytesPutLe16(out->Grow(2), uint16_t(lists[tag]->size()));
        for (const MapWriterLocation& entry : *lists[tag]) {
            uint8_t* record = out->Grow(LOCATIONS_STRIPPED_ENTRY_BYTES);
            BytesPutLeF32(record, entry.x);
            BytesPutLeF32(record + 4, entry.y);
            record[8] = entry.angle;
            // The value starts at the odd offset 9, right after the one-byte angle, so an entry
            // takes 11 bytes without padding.
            BytesPutLe16(record + 9, entry.value);
        }
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, LOCATIONS_TAG_END, 0, nullptr, out);
}

// Record 0 carries the two defaults and record 1 the sources. Unlike an empty location list, an
// empty source list is still written, with a count of 0.
void MapWriterSoundBody(const MapWriterSounds& sounds, TArray<uint8_t>* out) {
    BytesPutLe32(out->Grow(4), MAP_SOUND_SIGNATURE);
    BytesPutLe32(out->Grow(4), MAP_SOUND_VERSION);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 0, 0, nullptr, out);
    BytesPutLe16(out->Grow(2), sounds.firstDefault);
    BytesPutLe16(out->Grow(2), sounds.secondDefault);
    MsChunkWriteRecord(MAP_STAGE_STRIP, 1, 0, nullptr, out);
    BytesPutLe16(out->Grow(2), uint16_t(sounds.sources.size()));
    for (const MapWriterSoundSource& source : sounds.sources) {
        uint8_t* record = out->Grow(MAP_SOUND_SOURCE_BYTES);
        BytesPutLe16(record, source.first);
        BytesPutLe16(record + 2, source.second);
        BytesPutLe32(record + 4, uint32_t(source.x));
        BytesPutLe32(record + 8, uint32_t(source.y));
        BytesPutLe32(record + 12, source.inner);
        BytesPutLe32(record + 16, source.outer);
        // The middle distance comes last, after the outer one, and ends the 24 bytes of a source.
        BytesPutLe32(record + 20, source.middle);
    }
    MsChunkWriteRecord(MAP_STAGE_STRIP, 255, 0, nullptr, out);
}

// Adds all three chunks even when their inputs are empty; the body then holds just its fixed
// fields. Only the sound names are optional.
void MapWriterAddSmallChunks(CMapWriter* writer, const MapWriterSmallChunks& chunks) {
    TArray<uint8_t> body;
    MapWriterCollisionBody(chunks.outlines, &body);
    writer->AddChunk(MAP_CHUNK_COLLISION, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    // Without this reset the locations chunk would begin with the collision bytes.
    body.SetCountLower(0);
    MapWriterLocationsBody(chunks.locations[0], chunks.locations[1], &body);
    writer->AddChunk(MAP_CHUNK_LOCATIONS, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    body.SetCountLower(0);
    MapWriterSoundBody(chunks.sounds, &body);
    writer->AddChunk(MAP_CHUNK_SOUND, MAP_CHUNK_TYPE_DATA, body.Ptr(), body.Count());
    if (!chunks.soundNames.empty())
        writer->AddDependencies(MAP_CHUNK_SOUND, chunks.soundNames);
}

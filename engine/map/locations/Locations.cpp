// The marked places of a map: stored compactly when downloaded (a byte angle and a 16-bit value)
// and as floats once bloated.
#include "engine/map/locations/Locations.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/map/services/MsChunk.h"

// Expands the packed chunk body into a longer form, then reads that longer form into two arrays of
// entries. Both passes check the same eight-byte header and walk tagged records until the end tag;
// in loading, a record's tag is the index of the list it fills. Loading expects the output of the
// bloat, not the packed body. A set lives until it is passed to the destroy call, which frees both
// lists with it.
struct Locations {
    TArray<LocationEntry> lists[LOCATIONS_LISTS];
};

namespace {

// The size test comes before the reads, so a body shorter than eight bytes is refused without
// being read.
bool LocationsHeaderValid(uint32_t bytes, const uint8_t* data) {
    return data && bytes >= LOCATIONS_HEADER_BYTES && BytesGetLe32(data) == LOCATIONS_SIGNATURE &&
           BytesGetLe32(data + 4) == 0;
}

}   // namespace

Locations* LocationsCreate() {
    return new Locations;
}

// On failure dest keeps what was appended before the damage was found, so its contents count only
// when this returns true.
bool LocationsBloat(uint32_t bytes, const void* body, TArray<uint8_t>* dest) {
    // The stored angle is a fraction of a turn in 256 steps, the value a fraction of 65536.
    constexpr float ANGLE_STEP = 0.024543693f;
    constexpr float VALUE_SCALE = 0.99998474f;
    const auto* data = static_cast<const uint8_t*>(body);
    if (!LocationsHeaderValid(bytes, data))
        return false;
    dest->Append(data, LOCATIONS_HEADER_BYTES);
    const uint8_t* cursor = data + LOCATIONS_HEADER_BYTES;
    const uint8_t* const end = data + bytes;
    for (;;) {
        uint32_t tag;
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr))
            return false;
        if (tag >= LOCATIONS_LISTS && tag != LOCATIONS_TAG_END)
            return false;
        uint32_t lengthOffset;
        MsChunkWriteRecord(MAP_STAGE_BLOAT, tag, 0, &lengthOffset, dest);
        if (tag == LOCATIONS_TAG_END)
            return true;
        if (end - cursor < 2)
            return false;
        const uint32_t count = BytesGetLe16(cursor);
        cursor += 2;
        if (uint64_t(count) * LOCATIONS_STRIPPED_ENTRY_BYTES > uint64_t(end - cursor))
            return false;
        BytesPutLe16(dest->Grow(2), uint16_t(count));
        for (uint32_t i = 0; i < count; ++i, cursor += LOCATIONS_STRIPPED_ENTRY_BYTES) {
            uint8_t* entry = dest->Grow(LOCATIONS_BLOATED_ENTRY_BYTES);
            // The coordinates are already floats and are copied as bytes. An angle byte of 64
            // becomes about 1.5708, a quarter turn, and a value of 65535 becomes 65534.
            memcpy(entry, cursor, 8);
            BytesPutLeF32(entry + 8, float(cursor[8]) * ANGLE_STEP);
            BytesPutLeF32(entry + 12, float(BytesGetLe16(cursor + 9)) * VALUE_SCALE);
        }
        // Loading steps over records by their length, which is settled only once the entries are
        // written.
        MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, dest);
    }
}

Locations* LocationsLoad(uint32_t bytes, const void* body) {
    const auto* data = static_cast<const uint8_t*>(body);
    if (!LocationsHeaderValid(bytes, data))
        return nullptr;
    const uint8_t* cursor = data + LOCATIONS_HEADER_BYTES;
    const uint8_t* const end = data + bytes;
    auto* locations = new Locations;
    uint32_t tag, length;
    bool ok = MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, &tag, &length);
    while (ok && tag != LOCATIONS_TAG_END) {
        // The record header vouches for its body: the count and entries stay inside it.
        const uint8_t* const recordEnd = cursor + length;
        // A length under 2 could not hold the count read below.
        if (tag >= LOCATIONS_LISTS || length < 2) {
            ok = false;
            break;
        }
        const uint32_t count = BytesGetLe16(cursor);
        cursor += 2;
        // A length of 18 leaves 16 bytes after the count: one entry fits, while a count of 2 needs
        // 32 and fails.
        if (uint64_t(count) * LOCATIONS_BLOATED_ENTRY_BYTES > uint64_t(recordEnd - cursor)) {
            ok = false;
            break;
        }
        TArray<LocationEntry>& list = locations->lists[tag];
        list.Reserve(count);
        for (uint32_t i = 0; i < count; ++i, cursor += LOCATIONS_BLOATED_ENTRY_BYTES)
            list.Add({BytesGetLeF32(cursor), BytesGetLeF32(cursor + 4), BytesGetLeF32(cursor + 8),
                      BytesGetLeF32(cursor + 12)});
        // Any bytes of the record after its last entry are skipped.
        cursor = recordEnd;
        ok = MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, &tag, &length);
    }
    if (!ok) {
        LocationsDestroy(locations);
        return nullptr;
    }
    return locations;
}

void LocationsDestroy(Locations* locations) {
    ASSERT_TEXT(locations, "locations");
    delete locations;
}

// The pointer leads into the set's own array and must not be used after the set is destroyed.
const LocationEntry* LocationsGetList(const Locations* locations, uint32_t list, uint32_t* count) {
    ASSERT(locations);
    ASSERT(list < LOCATIONS_LISTS);
    *count = locations->lists[list].Count();
    return locations->lists[list].Ptr();
}

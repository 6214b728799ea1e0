// The Locations chunk: its bloat from the downloaded form and its load.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/map/locations/Locations.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/tests/MapChunkDamage.h"
#include "tools/map/MapChunkWriter.h"

namespace {

// Builds packed bodies with the map writer, bloats them, loads the result and compares the lists
// with values worked out by hand. The conversion helper also expects success, so it suits only
// sound bodies. The damage test starts from one good body in each form and spoils a single spot
// per case, which ties each refusal to one check.
TArray<uint8_t> Bloated(const TArray<uint8_t>& stripped) {
    TArray<uint8_t> out;
    EXPECT_TRUE(LocationsBloat(stripped.Count(), stripped.Ptr(), &out));
    return out;
}

// Copies the entries, so the vector does not depend on the set staying alive.
std::vector<LocationEntry> List(const Locations* locations, uint32_t list) {
    uint32_t count;
    const LocationEntry* entries = LocationsGetList(locations, list, &count);
    return std::vector<LocationEntry>(entries, entries + count);
}

TEST(Locations, JustTheEndBloatsToTheHeaderAndAnEmptyEndRecord) {
    TArray<uint8_t> stripped;
    MapWriterLocationsBody({}, {}, &stripped);
    // Eight header bytes and a one-byte end tag: the writer emits no record for an empty list.
    ASSERT_EQ(stripped.Count(), 9u);
    const TArray<uint8_t> bloated = Bloated(stripped);
    // A bloated record header takes five bytes, the tag and a four-byte length, which is zero for
    // the end record.
    ASSERT_EQ(bloated.Count(), 8u + 5u);
    EXPECT_EQ(memcmp(bloated.Ptr(), stripped.Ptr(), 8), 0);
    EXPECT_EQ(bloated[8], 255);
    EXPECT_EQ(BytesGetLe32(bloated.Ptr() + 9), 0u);
    Locations* locations = LocationsLoad(bloated.Count(), bloated.Ptr());
    ASSERT_NE(locations, nullptr);
    EXPECT_TRUE(List(locations, 0).empty());
    EXPECT_TRUE(List(locations, 1).empty());
    LocationsDestroy(locations);
}

// Angles are steps of a 256th of a turn, values fractions of 65536; a list's records append in
// file order.
TEST(Locations, EntriesExpandToFloatsAndRecordsAppend) {
    TArray<uint8_t> stripped;
    MapWriterLocationsBody({{1.5f, -2.0f, 64, 65535}}, {{7, 8, 128, 0}}, &stripped);
    // A second list-0 record, written before the end record.
    stripped.SetCount(stripped.Count() - 1);
    // This takes the place of the end tag just cut off. List 0 now has records on both sides of
    // list 1's, so the load has to append to a list it filled earlier.
    MsChunkWriteRecord(MAP_STAGE_STRIP, 0, 0, nullptr, &stripped);
    BytesPutLe16(stripped.Grow(2), 1);
    uint8_t* entry = stripped.Grow(LOCATIONS_STRIPPED_ENTRY_BYTES);
    // All zero but the angle byte, whose single step must give 2 * pi / 256.
    memset(entry, 0, LOCATIONS_STRIPPED_ENTRY_BYTES);
    entry[8] = 1;
    MsChunkWriteRecord(MAP_STAGE_STRIP, LOCATIONS_TAG_END, 0, nullptr, &stripped);

    const TArray<uint8_t> bloated = Bloated(stripped);
    Locations* locations = LocationsLoad(bloated.Count(), bloated.Ptr());
    ASSERT_NE(locations, nullptr);
    const std::vector<LocationEntry> first = List(locations, 0), second = List(locations, 1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].x, 1.5f);
    EXPECT_EQ(first[0].y, -2.0f);
    EXPECT_FLOAT_EQ(first[0].angle, float(M_PI / 2));
    // 65535 is scaled by 0.99998474, so the largest stored value comes out as 65534.
    EXPECT_EQ(first[0].value, 65534.0f);
    EXPECT_FLOAT_EQ(first[1].angle, float(2 * M_PI / 256));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0].angle, float(M_PI));
    EXPECT_EQ(second[0].value, 0.0f);
    LocationsDestroy(locations);
}

// Damage fails the bloat and the load alike; nothing reads past the body.
TEST(Locations, DamagedBodiesAreRefused) {
    TArray<uint8_t> good;
    MapWriterLocationsBody({{1, 2, 3, 4}}, {}, &good);
    const TArray<uint8_t> goodBloated = Bloated(good);
    // The good body is 23 bytes: header, tag at 8, count at 9, an 11-byte entry from 11 and the
    // end tag. A count of 2 needs 22 bytes where only 12 remain.
    const MapChunkDamage stripped[] = {
        {"a wrong signature", 0, 0},
        {"a nonzero second word", 4, 1},
        {"tag 2", 8, 2},
        {"no end record", good.Count() - 1, -1},
        {"an entry cut short", good.Count() - 2, -1},
        {"a count past the entries", 9, 2},
    };
    for (const MapChunkDamage& c : stripped) {
        SCOPED_TRACE(c.what);
        const TArray<uint8_t> body = MapChunkDamaged(good, c);
        TArray<uint8_t> out;
        EXPECT_FALSE(LocationsBloat(body.Count(), body.Ptr(), &out));
    }
    // Here the record's length sits at 9 and its count at 13. The end record is five bytes, hence
    // the cut at that distance from the end.
    const MapChunkDamage bloated[] = {
        {"tag 2", 8, 2},
        {"no end record", goodBloated.Count() - 5, -1},
        {"a count past the record", 13, 2},
        {"a header cut short", 6, -1},
    };
    for (const MapChunkDamage& c : bloated) {
        SCOPED_TRACE(c.what);
        const TArray<uint8_t> body = MapChunkDamaged(goodBloated, c);
        // A refused load returns null, so there is no set to destroy.
        EXPECT_EQ(LocationsLoad(body.Count(), body.Ptr()), nullptr);
    }
    // The pattern matches the text given to the assertion in the destroy call.
    EXPECT_DEATH(LocationsDestroy(nullptr), "locations");
}

}   // namespace

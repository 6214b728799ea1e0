#include <gtest/gtest.h>

#include <functional>

#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "engine/map/MapInt.h"
#include "engine/map/path/PathInt.h"
#include "engine/map/terrain/Trn.h"
#include "tools/map/PathWriter.h"

namespace pw = pathwriter;

namespace path_data_test {

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<PathState, PathDeleter>;

PathPtr Load(const std::vector<uint8_t>& bytes) {
    return PathPtr(PathLoad(kGuid, uint32_t(bytes.size()), bytes.data(), nullptr));
}

// Maps 0 and 1 joined by a portal on their left sides (pairing id 5); map 1 has three seed points
// and is prop 7's surface.
pw::Bloated TwoMaps() {
    pw::Bloated data;
    data.startPoints = {{1, 2}};
    pw::Map ground = pw::SquareMap(0, 0, 10, 10, 0);
    ground.refs = {0};
    ground.portals = {{1, 0, 1, 5, 1}};
    pw::Map prop = pw::SquareMap(10, 0, 20, 10, 0);
    prop.seeds = {{11, 1}, {12, 2}, {13, 3}};
    prop.refs = {0};
    prop.portals = {{1, 0, 0, 5, 2}};
    data.maps = {ground, prop};
    data.props = {0, 7};
    return data;
}

}   // namespace

TEST(PathLoad, NumbersTrapezoidsAndNodesAcrossMapsAndPairsPortals) {
    PathPtr path = Load(pw::WriteBloated(TwoMaps()));
    ASSERT_TRUE(path);
    const PathStaticData& data = *path->staticData;
    ASSERT_EQ(data.map.Count(), 2u);
    EXPECT_EQ(data.totalTrapezoidCount, 2u);
    const PathMap& ground = data.map[0];
    const PathMap& prop = data.map[1];
    EXPECT_EQ(ground.trapezoids[0].id, 0u);
    EXPECT_EQ(prop.trapezoids[0].id, 1u);
    EXPECT_EQ(ground.root, ground.sinkNodes);
    EXPECT_EQ(ground.sinkNodes[0].id, 1u);   // node ids start at 1: 0 means none to the cache
    EXPECT_EQ(prop.sinkNodes[0].id, 2u);
    EXPECT_EQ(prop.sinkNodes[0].trapezoid, &prop.trapezoids[0]);

    const PathPortal& near = ground.portals[0];
    const PathPortal& far = prop.portals[0];
    EXPECT_EQ(near.pair, &far);
    EXPECT_EQ(far.pair, &near);
    EXPECT_EQ(far.map, 1u);
    EXPECT_EQ(far.otherMap, 0u);
    EXPECT_EQ(far.sides, 2u);
    ASSERT_EQ(far.refCount, 1u);
    EXPECT_EQ(far.refs[0], &prop.trapezoids[0]);

    // The seed points' record states 16 bytes a point and holds 8: the next record follows them.
    ASSERT_EQ(prop.seedCount, 3u);
    EXPECT_EQ(prop.seeds[2].x, 13.0f);
    EXPECT_EQ(prop.seeds[2].y, 3.0f);

    EXPECT_EQ(PathFindPropMap(path.get(), 7, 0), 1u);
    EXPECT_EQ(PathFindPropMap(path.get(), 8, 0), 0u);   // no walkable surface: the ground
    uint32_t propIndex, propLayer;
    PathGetProp(path.get(), 0, &propIndex, &propLayer);
    EXPECT_EQ(propIndex, 0xFFFFFFFFu);
    EXPECT_EQ(propLayer, 0xFFFFFFFFu);
    EXPECT_TRUE(PathChecksumMatches(path.get()));
    EXPECT_EQ(path->mapFlags.Count(), 2u);
    EXPECT_EQ(path->trapezoidMarks.Count(), 2u);
    EXPECT_TRUE(path->nodeCache.IsEmpty());
}

TEST(PathLoad, ResolvesTheGraphsNodesAndVertices) {
    pw::Bloated data;
    pw::Map map = pw::SquareMap(0, 0, 10, 10);
    map.trapezoids.push_back(map.trapezoids[0]);
    map.trapezoids[0].above[0] = 1;
    map.trapezoids[1].below[1] = 0;
    map.sinks = {1, 0};
    map.vertices = {{3, 10}, {5, 0}};
    map.yNodes = {{1, pw::SINK + 1, pw::X}};
    map.xNodes = {{0, 1, pw::SINK, pw::NONE}};
    map.rootType = 1;
    data.maps = {map};
    PathPtr path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    const PathMap& loaded = path->staticData->map[0];
    EXPECT_EQ(loaded.root, &loaded.yNodes[0]);
    EXPECT_EQ(loaded.trapezoids[0].above[0], &loaded.trapezoids[1]);
    EXPECT_EQ(loaded.trapezoids[1].below[1], &loaded.trapezoids[0]);
    const PathXNode& x = loaded.xNodes[0];
    EXPECT_EQ(x.type, X_NODE);
    EXPECT_EQ(x.origin.x, 3.0f);
    EXPECT_EQ(x.origin.y, 10.0f);
    EXPECT_EQ(x.direction.x, 2.0f);   // to the second vertex
    EXPECT_EQ(x.direction.y, -10.0f);
    EXPECT_EQ(x.first, &loaded.sinkNodes[0]);
    EXPECT_EQ(x.second, nullptr);
    const PathYNode& y = loaded.yNodes[0];
    EXPECT_EQ(y.type, Y_NODE);
    EXPECT_EQ(y.vertex.x, 5.0f);
    EXPECT_EQ(y.above, &loaded.sinkNodes[1]);
    EXPECT_EQ(y.below, &loaded.xNodes[0]);
    EXPECT_EQ(loaded.sinkNodes[0].trapezoid, &loaded.trapezoids[1]);
    // X nodes, then Y nodes, then sinks, from 1.
    EXPECT_EQ(x.id, 1u);
    EXPECT_EQ(y.id, 2u);
    EXPECT_EQ(loaded.sinkNodes[1].id, 4u);
    EXPECT_EQ(loaded.vertices.Count(), 0u);   // kept only while the map is read
}

TEST(PathLoad, SeedRecordLengthIsTwiceItsData) {
    std::vector<pw::RecordPlace> places = pw::BloatedRecords(TwoMaps());
    std::vector<uint8_t> bytes = pw::WriteBloated(TwoMaps());
    uint32_t seen = 0;
    for (size_t i = 0; i + 1 < places.size(); ++i) {
        if (places[i].tag != 11)
            continue;
        uint32_t length = BytesGetLe32(&bytes[places[i].offset + 1]);
        uint32_t data = places[i + 1].offset - places[i].offset - 5;
        EXPECT_EQ(length, 2 * data);
        if (seen++ == 1) {
            EXPECT_EQ(length, 48u);   // map 1's three points
            EXPECT_EQ(data, 24u);
        }
    }
    EXPECT_EQ(seen, 2u);
}

TEST(PathLoad, ConsecutiveMapsOfOnePropTakeLayers) {
    pw::Bloated data;
    for (int i = 0; i < 5; ++i)
        data.maps.push_back(pw::SquareMap(0, 0, 1, 1));
    data.props = {0, 7, 7, 7, 9};
    PathPtr path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    const uint32_t want[][2] = {{0xFFFFFFFF, 0xFFFFFFFF}, {7, 0}, {7, 1}, {7, 2}, {9, 0}};
    for (uint32_t map = 0; map < 5; ++map) {
        uint32_t propIndex, propLayer;
        PathGetProp(path.get(), map, &propIndex, &propLayer);
        EXPECT_EQ(propIndex, want[map][0]) << map;
        EXPECT_EQ(propLayer, want[map][1]) << map;
        if (map) {
            EXPECT_EQ(PathFindPropMap(path.get(), want[map][0], want[map][1]), map);
        }
    }
    EXPECT_EQ(PathFindPropMap(path.get(), 7, 3), 0u);

    data.props.clear();   // no prop list: no map but the ground has a prop
    path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    EXPECT_EQ(PathFindPropMap(path.get(), 0, 0), 0u);
    EXPECT_EQ(path->staticData->propEntries.Count(), 0u);
}

TEST(PathLoad, PortalWithoutItsFarSideKeepsNoPair) {
    pw::Bloated data = TwoMaps();
    data.maps[1].portals[0].pairingId = 6;
    PathPtr path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->staticData->map[0].portals[0].pair, nullptr);
    EXPECT_EQ(path->staticData->map[1].portals[0].pair, nullptr);
}

TEST(PathLoad, RefusesDamagedData) {
    using Edit = std::function<void(pw::Bloated&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        {"signature", [](pw::Bloated& d) { d.signature ^= 1; }},
        {"version", [](pw::Bloated& d) { d.version = 11; }},
        {"fast-save sequence", [](pw::Bloated& d) { d.sequence = 0xFFFFFFFF; }},
        {"neighbour", [](pw::Bloated& d) { d.maps[0].trapezoids[0].above[1] = 1; }},
        {"left portal", [](pw::Bloated& d) { d.maps[1].trapezoids[0].portalLeft = 1; }},
        {"right portal", [](pw::Bloated& d) { d.maps[1].trapezoids[0].portalRight = 7; }},
        {"root type", [](pw::Bloated& d) { d.maps[0].rootType = 3; }},
        {"empty root table", [](pw::Bloated& d) { d.maps[0].rootType = 0; }},
        {"sink trapezoid", [](pw::Bloated& d) { d.maps[0].sinks[0] = 1; }},
        {"sink none", [](pw::Bloated& d) { d.maps[0].sinks[0] = pw::NONE; }},
        {"reference", [](pw::Bloated& d) { d.maps[1].refs[0] = 2; }},
        {"portal references", [](pw::Bloated& d) { d.maps[1].portals[0].refCount = 2; }},
        {"X vertex",
         [](pw::Bloated& d) {
             d.maps[0].vertices = {{0, 0}, {0, 10}};
             d.maps[0].xNodes = {{0, 2, pw::SINK, pw::SINK}};
         }},
        {"X child",
         [](pw::Bloated& d) {
             d.maps[0].vertices = {{0, 0}, {0, 10}};
             d.maps[0].xNodes = {{0, 1, pw::SINK, pw::SINK + 1}};
         }},
        {"Y child",
         [](pw::Bloated& d) {
             d.maps[0].vertices = {{0, 0}};
             d.maps[0].yNodes = {{0, pw::Y + 1, pw::SINK}};
         }},
        {"X child in Y space",
         [](pw::Bloated& d) {
             d.maps[0].vertices = {{0, 0}, {0, 10}};
             d.maps[0].xNodes = {{0, 1, pw::X + 1, pw::SINK}};
         }},
        {"paired twice",
         [](pw::Bloated& d) {
             pw::Map third = d.maps[1];
             third.portals[0].otherMap = 0;
             d.maps.push_back(third);
         }},
        {"more props than maps",
         [](pw::Bloated& d) {
             d.props = {0, 7, 8};
         }},
        {"obstacle cell",
         [](pw::Bloated& d) {
             d.columns = d.rows = 1;
             d.cells = {{2, 0}};
             d.obstacles = {{1, 1, 1}};
         }},
    };
    for (const Case& c : cases) {
        pw::Bloated data = TwoMaps();
        c.edit(data);
        EXPECT_FALSE(Load(pw::WriteBloated(data))) << c.name;
    }

    // Every cut of a sound body, and every record's tag changed.
    std::vector<uint8_t> bytes = pw::WriteBloated(TwoMaps());
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        EXPECT_FALSE(Load(cut)) << size;
    }
    for (const pw::RecordPlace& place : pw::BloatedRecords(TwoMaps())) {
        std::vector<uint8_t> wrong = bytes;
        wrong[place.offset] ^= 0x80;
        EXPECT_FALSE(Load(wrong)) << int(place.tag);
    }
}

TEST(PathLoad, RefusesCountsTheChunkCannotHold) {
    // Huge tables are refused before anything is allocated for them.
    pw::Bloated data = TwoMaps();
    std::vector<uint8_t> bytes = pw::WriteBloated(data);
    const std::vector<pw::RecordPlace> places = pw::BloatedRecords(data);
    for (uint32_t field = 0; field < 8; ++field) {
        std::vector<uint8_t> big = bytes;
        BytesPutLe32(&big[places[2].offset + 5 + 4 * field], 0x7FFFFFFF);   // map 0's counts
        EXPECT_FALSE(Load(big)) << field;
    }
    std::vector<uint8_t> maps = bytes;
    BytesPutLe32(&maps[places[1].offset + 5], 0xFFFFFFFF);
    EXPECT_FALSE(Load(maps));
}

TEST(PathLoad, MismatchByteClearsChecksumMatchAndFlagsSwitchMaps) {
    pw::Bloated data = TwoMaps();
    data.mismatch = 1;
    PathPtr path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathChecksumMatches(path.get()));
    PathDisableMap(path.get(), 1);
    EXPECT_EQ(path->mapFlags[1], PATH_MAP_DISABLED);
    EXPECT_EQ(path->mapFlags[0], 0u);
    PathEnableMap(path.get(), 1);
    EXPECT_EQ(path->mapFlags[1], 0u);
}

TEST(PathLoadDeathTest, GetPropBeyondTheMapsEndsTheProgram) {
    PathPtr path = Load(pw::WriteBloated(TwoMaps()));
    ASSERT_TRUE(path);
    uint32_t propIndex, propLayer;
    EXPECT_DEATH(PathGetProp(path.get(), 2, &propIndex, &propLayer),
                 "map < path.staticData->map.Count\\(\\)");
}

TEST(PathBuildTileMap, CoversTheGroundIn96UnitTiles) {
    pw::Bloated data;
    data.maps = {pw::SquareMap(-3072 + 10, 3072 - 200, -3072 + 310, 3072)};
    // A damaged trapezoid far outside the map clears nothing and writes nowhere.
    pw::Trapezoid far = data.maps[0].trapezoids[0];
    far.yHigh = 1e30f;
    far.yLow = -1e30f;
    far.upperLeftX = far.lowerLeftX = -1e30f;
    far.upperRightX = far.lowerRightX = 1e30f;
    data.maps[0].trapezoids.push_back(far);
    PathPtr path = Load(pw::WriteBloated(data));
    ASSERT_TRUE(path);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(path.get(), {-3072, -3072, 3072, 3072}, dims, &tiles);
    EXPECT_EQ(dims[0], 64u);
    EXPECT_EQ(dims[1], 64u);
    ASSERT_EQ(tiles.Count(), 64u * 64u);
    // 300 wide from 10 past a tile boundary: 4 tiles in each of the three bands it touches.
    uint32_t cleared = 0;
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint32_t column = 0; column < 64; ++column) {
            bool want = row < 3 && column < 4;
            EXPECT_EQ(tiles[row * 64 + column], want ? 0 : 1) << row << "," << column;
            cleared += tiles[row * 64 + column] == 0;
        }
    }
    EXPECT_EQ(cleared, 12u);
}

namespace {

// The body of each Bloated record, by tag.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Records(const TArray<uint8_t>& bytes) {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> records;
    for (uint32_t at = 12; at + 5 <= bytes.Count();) {
        uint32_t length = BytesGetLe32(&bytes[at + 1]);
        records.push_back({bytes[at], {bytes.Ptr() + at + 5, bytes.Ptr() + at + 5 + length}});
        at += 5 + length;
    }
    return records;
}

// A flat terrain over the map, which the build traces the ground's outline from.
Terrain* FlatTerrain(const RectF& rect) {
    static const bool s_tables = [] {
        TrnTablesBuild1();
        TrnTablesBuild2();
        TrnTablesBuild3();
        return true;
    }();
    (void)s_tables;
    return TerrainCreateFlat(rect, 0);
}

bool Bloat(const std::vector<uint8_t>& stripped, TArray<uint8_t>* out) {
    MapParams params = {{-4096, -4096, 4096, 4096}, 0, {1, 2, 3, 4}};
    Terrain* terrain = FlatTerrain(params.rect);
    const bool ok = PathBloat(0, params, 0, uint32_t(stripped.size()), stripped.data(), terrain,
                              nullptr, nullptr, nullptr, nullptr, out);
    TerrainDestroy(terrain);
    return ok;
}

}   // namespace

TEST(PathBloat, WritesTheBloatedFormAndComparesTheChecksum) {
    pw::Stripped stripped;
    stripped.sequence = 77;
    stripped.startPoints = {{5.5f, -6.5f}, {100, 200}};
    TArray<uint8_t> first;
    ASSERT_TRUE(Bloat(pw::WriteStripped(stripped), &first));
    EXPECT_EQ(BytesGetLe32(first.Ptr()), pw::SIGNATURE);
    EXPECT_EQ(BytesGetLe32(first.Ptr() + 4), 12u);
    EXPECT_EQ(BytesGetLe32(first.Ptr() + 8), 77u);
    auto records = Records(first);
    ASSERT_EQ(records.size(), 6u);
    const uint8_t tags[] = {7, 8, 12, 13, 14, 255};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(records[i].first, tags[i]);
    ASSERT_EQ(records[0].second.size(), 2u + 16u);
    EXPECT_EQ(BytesGetLe16(records[0].second.data()), 2u);
    EXPECT_EQ(BytesGetLeF32(records[0].second.data() + 2), 5.5f);
    EXPECT_EQ(BytesGetLeF32(records[0].second.data() + 14), 200.0f);
    // An 8192-unit map: 8 x 8 cells of 1024, none with an obstacle.
    EXPECT_EQ(records[3].second.size(), 6u + 64u * 3u);
    ASSERT_EQ(records[4].second.size(), 5u);
    EXPECT_EQ(records[4].second[4], 1u);   // checksum 0 does not match

    uint32_t built = CrcCompute(0, records[1].second.data(), records[1].second.size()) ^
                     CrcCompute(0, records[3].second.data(), records[3].second.size());
    stripped.checksum = built;
    TArray<uint8_t> second;
    ASSERT_TRUE(Bloat(pw::WriteStripped(stripped), &second));
    records = Records(second);
    EXPECT_EQ(BytesGetLe32(records[4].second.data()), built);
    EXPECT_EQ(records[4].second[4], 0u);

    PathPtr path(PathLoad(kGuid, second.Count(), second.Ptr(), nullptr));
    ASSERT_TRUE(path);
    EXPECT_TRUE(PathChecksumMatches(path.get()));
    EXPECT_EQ(path->staticData->obstacles.columns, 8u);
}

TEST(PathBloat, FailsOnADamagedStrippedForm) {
    pw::Stripped sound;
    sound.startPoints = {{1, 2}, {3, 4}};
    std::vector<uint8_t> bytes = pw::WriteStripped(sound);
    TArray<uint8_t> out;
    ASSERT_TRUE(Bloat(bytes, &out));
    for (size_t size = 0; size < bytes.size(); ++size) {
        TArray<uint8_t> cut;
        EXPECT_FALSE(Bloat({bytes.begin(), bytes.begin() + ptrdiff_t(size)}, &cut)) << size;
    }
    std::vector<uint8_t> longer = bytes;
    BytesPutLe16(&longer[10], 0xFFFF);   // more start points than the input holds
    EXPECT_FALSE(Bloat(longer, &out));
    std::vector<uint8_t> version = bytes;
    version[4] = 11;
    EXPECT_FALSE(Bloat(version, &out));
    for (size_t tagAt : {size_t(9), bytes.size() - 7, bytes.size() - 1}) {
        std::vector<uint8_t> tag = bytes;
        tag[tagAt] ^= 1;
        EXPECT_FALSE(Bloat(tag, &out)) << tagAt;
    }
}

}   // namespace path_data_test

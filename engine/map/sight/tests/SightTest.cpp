// The line-of-sight data: what a bloated chunk must be to load, and the answers of the query on
// solids placed by the test-side writer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/rtl/Bytes.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/sight/SightInt.h"
#include "engine/map/sight/tests/SightWriter.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/tests/MapTestSupport.h"

namespace {

constexpr uint32_t kWords[4] = {1, 2, 3, 4};
constexpr RectF kRect = {-1000, -1000, 1000, 1000};

using SightPtr = std::unique_ptr<Sight, void (*)(Sight*)>;

SightPtr Load(const std::vector<uint8_t>& body) {
    return SightPtr(SightLoad(kWords, kRect, uint32_t(body.size()), body.data()), SightDestroy);
}

SightPtr Load(const SightWriterData& data) {
    return Load(SightWriterChunk(data));
}

SightWriterModel Solid(std::vector<float> planes, uint32_t flags = 8) {
    SightWriterModel model;
    model.solids.push_back({flags, std::move(planes)});
    return model;
}

SightWriterPlacement Placed(uint32_t model, float x, float y, float z, uint32_t id = 0xFFFFFFFF) {
    SightWriterPlacement placement;
    placement.model = model;
    placement.id = id;
    SightWriterAt(&placement, x, y, z);
    return placement;
}

// A 10-unit box at (100, 0, 0) and a wedge of the same size at (200, 0, 0), both in the root,
// the farther one first.
SightWriterData BoxAndWedge() {
    SightWriterData data;
    data.models = {Solid(SightWriterBox(0, 0, 0, 10, 10, 10)),
                   Solid(SightWriterWedge(0, 0, 0, 10, 10, 10))};
    data.placements = {Placed(1, 200, 0, 0), Placed(0, 100, 0, 0)};
    data.nodes.resize(1);
    data.nodes[0].split = 0;
    data.nodes[0].placements = {0, 1};
    return data;
}

struct Answer {
    bool blocked;
    float distance;
};

Answer Ask(Sight* sight, Vector3 from, Vector3 to, uint32_t flags = 0, float radius = 0) {
    Answer answer = {false, -7};
    answer.blocked = SightQuery(sight, from, to, flags, &answer.distance, radius);
    return answer;
}

}   // namespace

TEST(SightTest, HitsAtTheNearestEntryAlongTheWholeSegment) {
    SightPtr sight = Load(BoxAndWedge());
    ASSERT_NE(sight, nullptr);
    struct Case {
        const char* name;
        Vector3 from, to;
        float radius;
        bool blocked;
        float distance;
    };
    const Case cases[] = {
        {"through the box", {90, 5, 5}, {120, 5, 5}, 0, true, 1.0f / 3},
        {"beside the box", {90, 20, 5}, {120, 20, 5}, 0, false, 1},
        {"short of the box", {90, 5, 5}, {99, 5, 5}, 0, false, 1},
        {"backwards out of the box", {120, 5, 5}, {90, 5, 5}, 0, true, 1.0f / 3},
        {"onto the wedge's slope", {220, 5, 5}, {190, 5, 5}, 0, true, 0.5f},
        {"over the wedge's slope", {220, 5, 9}, {206, 5, 9}, 0, false, 1},
        {"through both: the nearer counts", {90, 5, 5}, {300, 5, 5}, 0, true, 10.0f / 210},
        {"out of the box", {105, 5, 5}, {120, 5, 5}, 0, false, 1},
        {"out of the box, grown", {105, 5, 5}, {120, 5, 5}, 1, true, 0},
        {"half a unit past the box", {90, 10.5f, 5}, {120, 10.5f, 5}, 0, false, 1},
        {"half a unit past the box, grown", {90, 10.5f, 5}, {120, 10.5f, 5}, 1, true, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Ask(sight.get(), c.from, c.to, 0, c.radius);
        EXPECT_EQ(answer.blocked, c.blocked);
        EXPECT_NEAR(answer.distance, c.distance, 1e-6);
    }
}

// A segment whose end lies on a face hits just short of its end, by the bias, when the bias
// still shows in single precision at its length; a longer one ends at 1 and is not blocked.
TEST(SightTest, ASegmentEndingOnAFaceHitsOnlyWhenTheBiasShows) {
    SightPtr sight = Load(BoxAndWedge());
    ASSERT_NE(sight, nullptr);
    Answer shortOne = Ask(sight.get(), {99.95f, 5, 5}, {100, 5, 5});
    EXPECT_TRUE(shortOne.blocked);
    EXPECT_LT(shortOne.distance, 1.0f);
    EXPECT_GT(shortOne.distance, 0.9999f);
    Answer longOne = Ask(sight.get(), {90, 5, 5}, {100, 5, 5});
    EXPECT_FALSE(longOne.blocked);
    EXPECT_EQ(longOne.distance, 1.0f);
}

TEST(SightTest, TheSolidsFlagsAndThePlacementsStateChooseWhatBlocks) {
    SightWriterData data;
    const uint32_t flags[] = {4, 8, 1 | 8, 2 | 8};
    data.nodes.resize(1);
    for (uint32_t i = 0; i < 4; ++i) {
        data.models.push_back(Solid(SightWriterBox(0, 0, 0, 10, 10, 10), flags[i]));
        data.placements.push_back(Placed(i, 100, 100 * float(i), 0, 70 + i));
        data.nodes[0].placements.push_back(i);
    }
    SightPtr sight = Load(data);
    ASSERT_NE(sight, nullptr);
    // The placement whose solid blocks, by query flags, after the states were set.
    auto blocks = [&](uint32_t placement, uint32_t query) {
        float y = 100 * float(placement) + 5;
        return Ask(sight.get(), {90, y, 5}, {120, y, 5}, query).blocked;
    };
    struct Step {
        const char* name;
        uint32_t id, state;   // set before asking (id 0: none)
        int expected[4][3];   // placement x query flags 0, 4, 0xC
    };
    const Step steps[] = {
        {"states 0", 0, 0, {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"an unknown id", 99, 1, {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"state 1", 72, 1, {{0, 1, 1}, {1, 0, 1}, {1, 0, 1}, {0, 0, 0}}},
        {"state 2 on the second", 73, 2, {{0, 1, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}}},
        {"state 2 on the first", 72, 2, {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}}},
    };
    const uint32_t queries[3] = {0, 4, 0xC};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.id)
            SightSetState(sight.get(), step.id, step.state);
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t q = 0; q < 3; ++q)
                EXPECT_EQ(blocks(p, queries[q]), step.expected[p][q] != 0)
                    << "placement " << p << " query " << queries[q];
    }
}

// Without a tree nothing blocks and the distance is left alone; a root without placements answers
// the same.
TEST(SightTest, DataWithoutSolidsBlocksNothing) {
    SightPtr created(SightCreate(kWords, kRect), SightDestroy);
    Answer answer = Ask(created.get(), {0, 0, 0}, {10, 10, 10}, 0xC, 1);
    EXPECT_FALSE(answer.blocked);
    EXPECT_EQ(answer.distance, -7);
    SightSetState(created.get(), 5, 1);

    SightWriterData empty;
    empty.nodes.resize(1);
    SightWriterBlobs blobs = SightWriterLayOut(empty);
    EXPECT_EQ(blobs.nodes.size(), 16u);
    SightPtr root = Load(SightWriterChunk(blobs));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(Ask(root.get(), {0, 0, 0}, {10, 10, 10}, 0xC, 1).blocked);
}

// A root split at x = 0 with two leaves and a leaf under the low one split at y = 50.
class SightTreeTest : public testing::Test {
protected:
    void SetUp() override {
        m_data.models = {Solid(SightWriterBox(0, 0, 0, 10, 10, 10))};
        m_data.nodes.resize(5);
        m_data.nodes[0] = {{1, 2}, 0, {}};
        m_data.nodes[1] = {{3, 4}, 50, {}};
    }
    SightPtr File(std::vector<SightWriterPlacement> placements,
                  std::vector<std::vector<uint32_t>> filed) {
        m_data.placements = std::move(placements);
        for (size_t n = 0; n < filed.size(); ++n)
            m_data.nodes[n].placements = filed[n];
        return Load(m_data);
    }
    SightWriterData m_data;
};

TEST_F(SightTreeTest, APlacementFiledInTwoNodesIsTestedOncePerQuery) {
    SightPtr sight = File({Placed(0, -5, 0, 0)}, {{}, {}, {0}, {0}});
    ASSERT_NE(sight, nullptr);
    for (int query = 0; query < 2; ++query) {
        Answer answer = Ask(sight.get(), {-100, 5, 5}, {100, 5, 5});
        EXPECT_TRUE(answer.blocked);
        EXPECT_NEAR(answer.distance, 95.0f / 200, 1e-6);
        EXPECT_EQ(SightLastQueryTests(sight.get()), 1u);
    }
}

// The walk cuts the segment at split lines to find the nodes; a hit still counts along the whole
// segment, not along the piece that found it.
TEST_F(SightTreeTest, AHitBeyondASplitIsAFractionOfTheWholeSegment) {
    SightPtr sight = File({Placed(0, 50, 0, 0)}, {{}, {}, {0}});
    ASSERT_NE(sight, nullptr);
    for (float radius : {0.0f, 1.0f}) {
        Answer answer = Ask(sight.get(), {-100, 5, 5}, {100, 5, 5}, 0, radius);
        EXPECT_TRUE(answer.blocked);
        EXPECT_NEAR(answer.distance, (150.0f - radius) / 200, 1e-6) << radius;
    }
}

// A segment running close along the split line reaches, with a radius, a solid filed on the other
// side of the line and past a split of that side.
TEST_F(SightTreeTest, AGrownQueryAlongASplitLineReachesSolidsAcrossIt) {
    SightWriterPlacement thin = Placed(0, -0.9f, 79, 0);
    m_data.models = {Solid(SightWriterBox(0, 0, 0, 0.4f, 2, 10))};
    SightPtr sight = File({thin}, {{}, {}, {}, {}, {0}});
    ASSERT_NE(sight, nullptr);
    EXPECT_FALSE(Ask(sight.get(), {-0.1f, 0, 5}, {0.1f, 100, 5}).blocked);
    Answer grown = Ask(sight.get(), {-0.1f, 0, 5}, {0.1f, 100, 5}, 0, 1);
    EXPECT_TRUE(grown.blocked);
    EXPECT_NEAR(grown.distance, 0.78f, 1e-5);
    // Parallel to the line and within the radius of it on both sides.
    Answer along = Ask(sight.get(), {-0.2f, 0, 5}, {-0.2f, 100, 5}, 0, 1);
    EXPECT_TRUE(along.blocked);
    EXPECT_NEAR(along.distance, 0.78f, 1e-5);
}

// Damaged chunks are refused whole, whatever part is damaged.
TEST(SightLoadTest, RefusesDamagedChunks) {
    SightWriterData data = BoxAndWedge();
    data.nodes.resize(3);
    data.nodes[0] = {{1, 2}, 150, {}};
    data.nodes[1].placements = {1};
    data.nodes[2].placements = {0};
    const SightWriterBlobs good = SightWriterLayOut(data);
    ASSERT_NE(Load(SightWriterChunk(good)), nullptr);

    using Blobs = SightWriterBlobs;
    auto put = [](std::vector<uint8_t>& blob, size_t at, uint32_t value) {
        BytesPutLe32(&blob[at], value);
    };
    const uint32_t wedge = BytesGetLe32(&good.placements[0]);
    const uint32_t wedgeSolid = BytesGetLe32(&good.models[wedge + 4]);
    struct Case {
        const char* name;
        std::function<void(Blobs&)> damage;
    };
    const Case cases[] = {
        {"a placement record 55 bytes too long", [](Blobs& b) { b.placements.resize(112 + 55); }},
        {"a placement record a byte too long", [](Blobs& b) { b.placements.resize(112 + 1); }},
        {"a model past the blob",
         [&](Blobs& b) { put(b.placements, 0, uint32_t(b.models.size())); }},
        {"a model at the blob's last byte",
         [&](Blobs& b) { put(b.placements, 0, uint32_t(b.models.size() - 1)); }},
        {"more solids than the blob holds",
         [&](Blobs& b) { put(b.models, 0, uint32_t(b.models.size())); }},
        {"a solid past the blob", [&](Blobs& b) { put(b.models, 4, uint32_t(b.models.size())); }},
        {"more planes than the blob holds", [&](Blobs& b) { put(b.models, wedgeSolid + 4, 8); }},
        {"a plane count that wraps", [&](Blobs& b) { put(b.models, wedgeSolid + 4, 0x10000000); }},
        {"a child past the blob", [&](Blobs& b) { put(b.nodes, 4, uint32_t(b.nodes.size())); }},
        {"a child before its parent", [&](Blobs& b) { put(b.nodes, 36, 16); }},
        {"a child that is its parent", [&](Blobs& b) { put(b.nodes, 16, 16); }},
        {"a child shared by both sides", [&](Blobs& b) { put(b.nodes, 4, 16); }},
        {"a node's placement past the placements", [&](Blobs& b) { put(b.nodes, 32, 2); }},
        {"more placement indices than the node holds",
         [&](Blobs& b) { put(b.nodes, 12, uint32_t(b.nodes.size())); }},
        {"a node cut short", [](Blobs& b) { b.nodes.resize(b.nodes.size() - 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blobs damaged = good;
        c.damage(damaged);
        EXPECT_EQ(Load(SightWriterChunk(damaged)), nullptr);
    }

    // The frame: header, the records in order, and the end record.
    const std::vector<uint8_t> chunk = SightWriterChunk(good);
    const struct {
        const char* name;
        size_t at;
        uint8_t value;
    } bytes[] = {{"signature", 0, 'X'},
                 {"version 1", 4, 1},
                 {"version 3", 4, 3},
                 {"record 0's tag", 8, 1},
                 {"the end record's tag", chunk.size() - 5, 3}};
    for (const auto& b : bytes) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> damaged = chunk;
        damaged[b.at] = b.value;
        EXPECT_EQ(Load(damaged), nullptr);
    }
    for (size_t size = 0; size < chunk.size(); ++size)
        EXPECT_EQ(Load(std::vector<uint8_t>(chunk.begin(), chunk.begin() + long(size))), nullptr)
            << size;
}

// The map keeps the Sight chunk of a bloated map as its sight data and refuses the map when the
// chunk is damaged.
TEST(SightMapTest, ABloatedMapAnswersFromItsSightChunk) {
    SightWriterData data = BoxAndWedge();
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        std::vector<uint8_t> chunk = SightWriterChunk(data);
        if (damaged)
            chunk.resize(chunk.size() - 1);
        CMapWriter writer(MAP_STAGE_BLOAT);
        MapTestBasic(&writer);
        writer.AddChunk(MAP_CHUNK_SIGHT, MAP_CHUNK_TYPE_DATA, chunk.data(), uint32_t(chunk.size()));
        std::vector<uint8_t> file = writer.Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        Map* map = MapLoad(MAP_TYPE_CLIENT, u"sight.map", 0, uint32_t(file.size()), file.data(),
                           &progress);
        MsProgressFree(&progress);
        if (damaged) {
            EXPECT_EQ(map, nullptr);
            continue;
        }
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(Ask(map->sight, {90, 5, 5}, {120, 5, 5}).blocked);
        MapDestroy(map);
    }
}

// The Stripped chunk is a header and the end tag; the Bloated one adds the three records, here
// those of a map without solids: the root node alone, split in the middle on x.
TEST(SightBloatTest, TheStrippedHeaderBecomesTheBloatedRecords) {
    const std::vector<uint8_t> stripped = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    const RectF rect = {-300, -50, 100, 50};
    TArray<uint8_t> bloated;
    ASSERT_TRUE(SightBloat(rect, uint32_t(stripped.size()), stripped.data(), nullptr, nullptr,
                           nullptr, &bloated));
    SightWriterData empty;
    empty.nodes.resize(1);
    empty.nodes[0].split = -100;
    EXPECT_EQ(std::vector<uint8_t>(bloated.begin(), bloated.end()), SightWriterChunk(empty));

    struct Case {
        const char* name;
        std::vector<uint8_t> body;
    };
    const Case refused[] = {
        {"no body", {}},
        {"a short header", {'T', 'H', 'G', 'S', 2, 0, 0}},
        {"another signature", {'T', 'H', 'G', 'X', 2, 0, 0, 0, 255}},
        {"version 3", {'T', 'H', 'G', 'S', 3, 0, 0, 0, 255}},
        {"no end record", {'T', 'H', 'G', 'S', 2, 0, 0, 0}},
        {"another record", {'T', 'H', 'G', 'S', 2, 0, 0, 0, 0}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TArray<uint8_t> out;
        EXPECT_FALSE(SightBloat(rect, uint32_t(c.body.size()),
                                c.body.empty() ? nullptr : c.body.data(), nullptr, nullptr, nullptr,
                                &out));
    }
}

// A downloaded map with a Stripped Sight chunk bloats into a map that opens with sight data.
TEST(SightMapTest, AConvertedMapOpensWithItsSightData) {
    CMapWriter writer(MAP_STAGE_STRIP);
    MapTestBasic(&writer);
    TArray<uint8_t> props;
    PropsWriteStripped({}, &props);
    writer.AddChunk(MAP_CHUNK_PROPS, MAP_CHUNK_TYPE_DATA, props.Ptr(), props.Count());
    const uint8_t sight[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    writer.AddChunk(MAP_CHUNK_SIGHT, MAP_CHUNK_TYPE_DATA, sight, sizeof(sight));
    std::vector<uint8_t> stripped = writer.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(MapConvertStage(u"sight.map", uint32_t(stripped.size()), stripped.data(),
                                MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated, nullptr, 0));
    Map* map = MapLoad(MAP_TYPE_CLIENT, u"sight.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    MsProgressFree(&progress);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->sight, nullptr);
    EXPECT_FALSE(Ask(map->sight, {-10, 0, 0}, {10, 0, 0}, 0xC, 1).blocked);
    MapDestroy(map);
}

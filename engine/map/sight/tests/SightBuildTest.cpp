// The build of the line-of-sight data: corners of solids, the tree that files the placements,
// the blobs it writes, and the answers of the data it writes once loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/sight/SightInt.h"
#include "engine/map/sight/tests/SightWriter.h"

namespace {

constexpr RectF kBuildRect = {-1000, -1000, 1000, 1000};
constexpr uint32_t kBuildWords[4] = {};

// Models by exact name, counting how often the build reads one.
struct CLibrary {
    std::map<std::u16string, std::vector<SightWriterSolid>> models;
    std::vector<std::u16string> reads;

    static bool Read(void* context, const char16_t* name, TArray<uint32_t>* flags,
                     TArray<uint32_t>* planeCounts, TArray<Plane>* planes) {
        auto* library = static_cast<CLibrary*>(context);
        library->reads.emplace_back(name);
        auto found = library->models.find(name);
        if (found == library->models.end())
            return false;
        for (const SightWriterSolid& solid : found->second) {
            flags->Add(solid.flags);
            planeCounts->Add(uint32_t(solid.planes.size() / 4));
            for (size_t i = 0; i < solid.planes.size(); i += 4)
                planes->Add({solid.planes[i], solid.planes[i + 1], solid.planes[i + 2],
                             solid.planes[i + 3]});
        }
        return true;
    }
};

// A unit-scale, unrotated placement: ModelBuildRows with these directions maps model (x, y, z)
// to world (p.x - x, p.y + y, p.z - z).
SightSource At(const char16_t* model, float x, float y, float scale = 1, uint32_t id = 7) {
    return {model, {x, y, 0}, {0, 1, 0}, {0, 0, 1}, scale, id, 0};
}

struct Node {
    uint32_t offset;
    uint32_t children[2];
    float split;
    std::vector<uint32_t> placements;
};

struct Built {
    TArray<uint8_t> nodes, placements, models;

    Node NodeAt(uint32_t offset) const {
        const uint8_t* p = nodes.Ptr() + offset;
        Node node = {offset, {BytesGetLe32(p), BytesGetLe32(p + 4)}, BytesGetLeF32(p + 8), {}};
        for (uint32_t i = 0; i < BytesGetLe32(p + 12); ++i)
            node.placements.push_back(BytesGetLe32(p + 16 + 4 * i));
        return node;
    }
    Node Root() const { return NodeAt(0); }
    Node Child(const Node& node, uint32_t c) const { return NodeAt(node.children[c]); }
    uint32_t PlacementCount() const { return placements.Count() / 56; }
    uint32_t ModelOffset(uint32_t placement) const {
        return BytesGetLe32(placements.Ptr() + 56 * placement);
    }
    uint32_t Id(uint32_t placement) const {
        return BytesGetLe32(placements.Ptr() + 56 * placement + 52);
    }
    // Every placement index filed anywhere, with repeats.
    std::vector<uint32_t> Filed() const {
        std::vector<uint32_t> filed;
        std::vector<uint32_t> pending = {0};
        while (!pending.empty()) {
            Node node = NodeAt(pending.back());
            pending.pop_back();
            filed.insert(filed.end(), node.placements.begin(), node.placements.end());
            for (uint32_t child : node.children)
                if (child)
                    pending.push_back(child);
        }
        std::sort(filed.begin(), filed.end());
        return filed;
    }
};

Built Build(CLibrary* library, const std::vector<SightSource>& sources,
            const RectF& rect = kBuildRect) {
    Built built;
    SightBuildFrom(sources.data(), uint32_t(sources.size()), rect, CLibrary::Read, library,
                   &built.nodes, &built.placements, &built.models);
    return built;
}

using SightPtr = std::unique_ptr<Sight, void (*)(Sight*)>;

SightPtr Load(const Built& built) {
    SightWriterBlobs blobs;
    blobs.nodes.assign(built.nodes.begin(), built.nodes.end());
    blobs.placements.assign(built.placements.begin(), built.placements.end());
    blobs.models.assign(built.models.begin(), built.models.end());
    const std::vector<uint8_t> chunk = SightWriterChunk(blobs);
    return SightPtr(SightLoad(kBuildWords, kBuildRect, uint32_t(chunk.size()), chunk.data()),
                    SightDestroy);
}

std::vector<Plane> Planes(const std::vector<float>& values) {
    std::vector<Plane> planes;
    for (size_t i = 0; i < values.size(); i += 4)
        planes.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    return planes;
}

// A small box, 2 units a side, for filling nodes.
CLibrary SmallBoxes() {
    CLibrary library;
    library.models[u"box"] = {{8, SightWriterBox(0, 0, 0, 2, 2, 2)}};
    return library;
}

}   // namespace

TEST(SightBuildTest, ASolidsCornersAreWhereThreeOfItsPlanesMeetInsideIt) {
    struct Case {
        const char* name;
        std::vector<float> planes;
        uint32_t corners;
    };
    const Case cases[] = {
        // 12 of a cube's 20 plane triples hold two parallel planes and meet nowhere.
        {"a cube", SightWriterBox(0, 0, 0, 10, 10, 10), 8},
        {"planes with nothing between them", {1, 0, 0, 0, -1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}, 0},
        {"fewer than three planes", {1, 0, 0, 0, 0, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Plane> planes = Planes(c.planes);
        TArray<Vector3> corners;
        corners.Add({7, 7, 7});   // appended to
        EXPECT_EQ(SightSolidCorners(planes.data(), uint32_t(planes.size()), &corners), c.corners);
        EXPECT_EQ(corners.Count(), c.corners + 1);
    }
    const std::vector<Plane> cube = Planes(SightWriterBox(0, 0, 0, 10, 10, 10));
    TArray<Vector3> corners;
    SightSolidCorners(cube.data(), uint32_t(cube.size()), &corners);
    for (const Vector3& corner : corners)
        for (float value : {corner.x, corner.y, corner.z})
            EXPECT_TRUE(value == 0 || value == 10) << value;
}

TEST(SightBuildTest, NoSolidsWriteTheRootAlone) {
    CLibrary library;
    library.models[u"nothing"] = {};
    library.models[u"hollow"] = {{8, {1, 0, 0, 0, -1, 0, 0, 5, 0, 1, 0, 0}}};
    // A box with 251 more copies of its top: more planes than the build looks for corners among.
    std::vector<float> many = SightWriterBox(0, 0, 0, 10, 10, 10);
    for (int i = 0; i < 251; ++i)
        many.insert(many.end(), {0, 0, 1, -10});
    library.models[u"many"] = {{8, SightWriterBox(0, 0, 0, 10, 10, 10)}, {8, many}};
    struct Case {
        const char* name;
        std::vector<SightSource> sources;
    };
    const Case cases[] = {
        {"no placements", {}},
        {"a model without collision data", {At(u"missing", 0, 0)}},
        {"a model without solids", {At(u"nothing", 0, 0)}},
        {"a model with a solid without corners", {At(u"hollow", 0, 0)}},
        {"a model with a solid of 257 planes", {At(u"many", 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built = Build(&library, c.sources, {-1000, 0, 3000, 10});
        ASSERT_EQ(built.nodes.Count(), 16u);
        Node root = built.Root();
        EXPECT_EQ(root.children[0], 0u);
        EXPECT_EQ(root.children[1], 0u);
        EXPECT_EQ(root.split, 1000.0f);
        EXPECT_TRUE(root.placements.empty());
        EXPECT_EQ(built.placements.Count(), 0u);
        EXPECT_EQ(built.models.Count(), 0u);
        SightPtr sight = Load(built);
        ASSERT_NE(sight, nullptr);
        float distance = -1;
        EXPECT_FALSE(SightQuery(sight.get(), {-900, 5, 0}, {900, 5, 0}, 0, &distance, 0));
    }
}

TEST(SightBuildTest, TheSixthSmallPlacementSplitsANodeAndEveryOneGoesDown) {
    CLibrary library = SmallBoxes();
    std::vector<SightSource> sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(At(u"box", -500 + 200 * float(i), -500, 1, 10 + i));
    Built five = Build(&library, sources);
    EXPECT_EQ(five.Root().placements, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(five.Root().children[0], 0u);

    sources.push_back(At(u"box", 500, 500, 1, 15));
    Built six = Build(&library, sources);
    Node root = six.Root();
    EXPECT_TRUE(root.placements.empty());
    ASSERT_NE(root.children[0], 0u);
    ASSERT_NE(root.children[1], 0u);
    EXPECT_EQ(root.split, 0.0f);
    // Boxes reach from x - 2 to x (model x grows to world -x): those at -500, -300, -100 lie at
    // or below the root's split on x, those at 100, 300 and 500 above it.
    Node low = six.Child(root, 0), high = six.Child(root, 1);
    EXPECT_EQ(low.placements.size(), 3u);
    EXPECT_EQ(high.placements.size(), 3u);
    EXPECT_EQ(low.children[0], 0u);
    EXPECT_EQ(low.split, 0.0f);   // the middle of the root on y
    std::vector<uint32_t> ids;
    for (uint32_t i : low.placements)
        ids.push_back(six.Id(i));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_EQ(six.PlacementCount(), 6u);
    // One box model, written once.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(six.ModelOffset(i), 0u);
    EXPECT_EQ(six.models.Count(), 4u + 4u + 8u + 6 * 16u);
}

TEST(SightBuildTest, ALargePlacementStaysInTheNodeAndAStraddlingOneGoesToBothSides) {
    CLibrary library = SmallBoxes();
    // Wider than a quarter of the map: 1200 x 1200 against 2000 x 2000.
    library.models[u"hall"] = {{8, SightWriterBox(0, 0, 0, 1200, 1200, 10)}};
    // Across the root's split on x, a quarter of the map's width at most.
    library.models[u"wall"] = {{8, SightWriterBox(0, 0, 0, 20, 2, 2)}};
    std::vector<SightSource> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(At(u"box", -500 + 200 * float(i), -500, 1, 10 + i));
    sources.push_back(At(u"hall", 600, -600, 1, 20));
    sources.push_back(At(u"wall", 10, 300, 1, 21));
    Built built = Build(&library, sources);
    Node root = built.Root();
    ASSERT_NE(root.children[0], 0u);
    ASSERT_EQ(root.placements.size(), 1u);
    EXPECT_EQ(built.Id(root.placements[0]), 20u);
    // The wall (x from -10 to 10) is filed on both sides and written once.
    EXPECT_EQ(built.PlacementCount(), 8u);
    std::vector<uint32_t> filed = built.Filed();
    uint32_t wall = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if (built.Id(i) == 21)
            wall = i;
    EXPECT_EQ(std::count(filed.begin(), filed.end(), wall), 2);
    EXPECT_EQ(filed.size(), 9u);
}

TEST(SightBuildTest, ModelsAreReadOncePerNameWithoutRegardToCase) {
    CLibrary library;
    library.models[u"Tower.mdl"] = {{8, SightWriterBox(0, 0, 0, 10, 10, 10)}};
    Built built = Build(&library, {At(u"Tower.mdl", 0, 0, 1, 1), At(u"TOWER.MDL", 100, 0, 1, 2),
                                   At(u"tower.mdl", 200, 0, 1, 3), At(u"gone", 300, 0, 1, 4),
                                   At(u"GONE", 400, 0, 1, 5)});
    EXPECT_EQ(library.reads, (std::vector<std::u16string>{u"Tower.mdl", u"gone"}));
    ASSERT_EQ(built.PlacementCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(built.ModelOffset(i), 0u);
    EXPECT_EQ(built.models.Count(), 4u + 4u + 8u + 6 * 16u);
}

TEST(SightBuildTest, APropWithFlagBit7IsLeftOut) {
    CLibrary library = SmallBoxes();
    std::vector<SightSource> sources = {At(u"box", 0, 0, 1, 1), At(u"box", 100, 0, 1, 2)};
    sources[0].flags = 0x80;
    sources[1].flags = 0x7F;
    Built built = Build(&library, sources);
    ASSERT_EQ(built.PlacementCount(), 1u);
    EXPECT_EQ(built.Id(0), 2u);
}

// The written rows take world points into the model: a mirrored placement (a negative scale)
// is inverted like any other, and only one too close to singular is written as it stands.
TEST(SightBuildTest, EveryPlacementIsWrittenWorldToModel) {
    CLibrary library;
    library.models[u"box"] = {{8, SightWriterBox(0, 0, 0, 10, 10, 10)}};
    struct Case {
        const char* name;
        float scale;
        float x0, x1;   // where the box lies on the world x axis at y = y0 + 1, z = z0 + 1
        float y0, z0;
    };
    // World = (p.x - s x, p.y + s y, p.z - s z) with p = (100, 0, 0).
    const Case cases[] = {
        {"upright", 1, 90, 100, 0, -10},
        {"twice the size", 2, 80, 100, 0, -20},
        {"mirrored", -1, 100, 110, -10, 0},
        {"mirrored and half the size", -0.5f, 100, 105, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built = Build(&library, {At(u"box", 100, 0, c.scale)});
        SightPtr sight = Load(built);
        ASSERT_NE(sight, nullptr);
        const float y = c.y0 + 1, z = c.z0 + 1;
        float distance = -1;
        EXPECT_TRUE(SightQuery(sight.get(), {0, y, z}, {200, y, z}, 0, &distance, 0));
        EXPECT_NEAR(distance, c.x0 / 200, 1e-4);
        EXPECT_TRUE(SightQuery(sight.get(), {200, y, z}, {0, y, z}, 0, &distance, 0));
        EXPECT_NEAR(distance, (200 - c.x1) / 200, 1e-4);
        EXPECT_FALSE(SightQuery(sight.get(), {0, y + 20, z}, {200, y + 20, z}, 0, &distance, 0));
    }

    // Scale 0.001 gives a determinant of 1e-9: the model-to-world rows themselves.
    Built tiny = Build(&library, {At(u"box", 100, 0, 0.001f)});
    ASSERT_EQ(tiny.PlacementCount(), 1u);
    const float expected[12] = {-0.001f, 0, 0, 100, 0, 0.001f, 0, 0, 0, 0, -0.001f, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(BytesGetLeF32(tiny.placements.Ptr() + 4 + 4 * i), expected[i]) << i;
}

// Solids of no extent on the ground heaped on one spot are filed where the tree stops, not split
// for ever; bounds that are not finite keep a placement out.
TEST(SightBuildTest, DegeneratePlacementsAreFiledOrRefused) {
    CLibrary library = SmallBoxes();
    // A post: no extent on x or y. A sheet: none on x, 5 units on y.
    library.models[u"post"] = {
        {8, {1, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 1, -5}}};
    library.models[u"sheet"] = {
        {8, {1, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 0, -5, 0, 0, -1, 0, 0, 0, 1, -5}}};
    std::vector<SightSource> sources(40, At(u"post", 123.25f, 456.5f));
    sources.push_back(At(u"box", 0, 0, INFINITY));
    Built posts = Build(&library, sources);
    EXPECT_EQ(posts.PlacementCount(), 40u);
    EXPECT_EQ(posts.Filed().size(), 40u);
    EXPECT_NE(Load(posts), nullptr);

    Built sheets = Build(&library, std::vector<SightSource>(40, At(u"sheet", 123.25f, 456.5f)));
    EXPECT_EQ(sheets.PlacementCount(), 40u);
    EXPECT_LT(sheets.Filed().size(), 40u * 256);

    // A map rectangle that is not finite files nothing.
    Built none = Build(&library, {At(u"box", 0, 0)}, {-INFINITY, 0, 0, 10});
    EXPECT_EQ(none.nodes.Count(), 16u);
    EXPECT_EQ(none.PlacementCount(), 0u);
}

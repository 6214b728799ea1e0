// The Props chunk: bloating the Stripped form, reading the Bloated form, and the collision
// outlines derived from the props' model files.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/testing/Testing.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/props/tests/PropsTestSupport.h"
#include "engine/map/services/MsChunk.h"
#include "tools/map/PropsWriter.h"
#include "tools/model/ModelProps.h"
#include "tools/model/ModelWriter.h"

namespace {

const RectF PROPS_RECT = {-6144, -6144, 6144, 6144};

struct PropsBloated {
    bool ok = false;
    TArray<uint8_t> bytes;
};

PropsBloated Bloat(const PropsWriterChunk& chunk, const std::u16string& names) {
    TArray<uint8_t> stripped;
    PropsWriteStripped(chunk, &stripped);
    PropsBloated out;
    out.ok = PropsBloat(stripped.Count(), stripped.Ptr(), names.c_str(), nullptr, &out.bytes);
    return out;
}

Props* ImportProps(const TArray<uint8_t>& bytes, const std::u16string& names, uint32_t keep = 1) {
    return PropsImport(PROPS_RECT, bytes.Count(), bytes.Ptr(), names.c_str(), keep);
}

// The first bloated prop record: after the signature, the tag-0 header and the count.
const uint8_t* FirstRecord(const TArray<uint8_t>& bytes) {
    return bytes.Ptr() + 5 + 5 + 2;
}

Vector3 GetVector(const uint8_t* p) {
    return {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
}

}   // namespace

TEST(PropsChunk, BloatsAnglesScaleAndOutlineOffsets) {
    PropsWriterChunk chunk;
    PropsWriterProp prop = PropsTestAt(100.5f, 200.25f);
    prop.z = -7;
    prop.scaleCode = 0;
    prop.outline = {{-3, 5}, {4, -2}};
    chunk.props = {prop};
    prop.scaleCode = 255;
    prop.angles[0] = 64;   // a quarter turn about the first axis
    prop.outline.clear();
    chunk.props.push_back(prop);
    const std::u16string names = PropsTestNames({u"a.mdl"});
    PropsBloated bloated = Bloat(chunk, names);
    ASSERT_TRUE(bloated.ok);
    const uint8_t* r = FirstRecord(bloated.bytes);
    EXPECT_EQ(BytesGetLeF32(r + 2), 100.5f);
    EXPECT_EQ(BytesGetLeF32(r + 10), -7.0f);
    const Vector3 up = GetVector(r + 14), forward = GetVector(r + 26);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(up.z, -1.0f);
    EXPECT_EQ(forward.x, 0.0f);
    EXPECT_EQ(forward.y, 1.0f);
    EXPECT_EQ(forward.z, 0.0f);
    EXPECT_EQ(BytesGetLeF32(r + 38), 0.0078125f);
    EXPECT_EQ(BytesGetLeF32(r + 42), 0.0f);   // no collision file: no radius
    ASSERT_EQ(r[47], 2);
    EXPECT_EQ(BytesGetLeF32(r + 48), 97.5f);
    EXPECT_EQ(BytesGetLeF32(r + 52), 205.25f);
    EXPECT_EQ(BytesGetLeF32(r + 56), 104.5f);
    EXPECT_EQ(BytesGetLeF32(r + 60), 198.25f);
    const uint8_t* second = r + 48 + 16;
    EXPECT_FLOAT_EQ(BytesGetLeF32(second + 38), 1.9922180f);
    // up = (0, -sin a, -cos a), forward = (0, cos a, -sin a)
    EXPECT_NEAR(GetVector(second + 14).y, -1.0f, 1e-6);
    EXPECT_NEAR(GetVector(second + 26).y, 0.0f, 1e-6);
    EXPECT_NEAR(GetVector(second + 26).z, -1.0f, 1e-6);
}

TEST(PropsChunk, ReadsPropsIdsTexturesAndPathDataOnlyWhenKept) {
    PropsWriterChunk chunk;
    PropsWriterProp outlined = PropsTestAt(10, 20, 1);
    outlined.outline = {{0, 0}, {10, 0}, {10, 10}};
    chunk.props = {PropsTestAt(0, 0, 0, PROP_FLAG_ID_NO_DETAIL), outlined, PropsTestAt(5, 5, 0)};
    chunk.ids = {{700, 0}, {701, 2}};
    chunk.hasTextures = true;
    chunk.textures = {{2, 2}};
    const std::u16string names = PropsTestNames({u"Tree.mdl", u"hut.mdl", u"bark.tex"});
    PropsBloated bloated = Bloat(chunk, names);
    ASSERT_TRUE(bloated.ok);

    Props* kept = ImportProps(bloated.bytes, names, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(PropsGetCount(kept), 3u);
    EXPECT_EQ(PropsFindById(kept, 701), 2);
    EXPECT_EQ(PropsFindById(kept, 702), -1);
    // The id of a prop flagged 0x04 is kept without its gaining 0x10.
    TArray<PropSightRecord> sight;
    PropsGetSightRecords(kept, &sight);
    ASSERT_EQ(sight.Count(), 3u);
    EXPECT_EQ(sight[0].id, 700u);
    EXPECT_EQ(sight[0].flags, PROP_FLAG_ID_NO_DETAIL);
    EXPECT_EQ(sight[1].id, ~0u);
    EXPECT_EQ(sight[2].flags, PROP_FLAG_HAS_ID);
    // Names are shared whatever their case, and a model name is known only once it has a model.
    EXPECT_EQ(kept->modelData.size(), 2u);
    EXPECT_EQ(PropsGetModelName(kept, 0), nullptr);
    EXPECT_EQ(kept->propArray[2]->textureName, u"bark.tex");
    EXPECT_EQ(kept->propArray[1]->outlineCount, 3u);
    EXPECT_EQ(kept->m_vertexArray[kept->propArray[1]->outlineFirst + 2].y, 30.0f);
    TArray<PathCollisionPoint> points;
    TArray<Vector2> portals;
    PropsGetPathPoints(kept, &points, &portals);
    ASSERT_EQ(points.Count(), 3u);   // the outline, its last point ending the loop
    EXPECT_EQ(points[2].flags, 2u);
    PropsDestroy(kept);

    Props* loaded = ImportProps(bloated.bytes, names, 0);
    ASSERT_NE(loaded, nullptr);
    PropsGetPathPoints(loaded, &points, &portals);
    EXPECT_EQ(points.Count(), 3u);   // nothing added
    PropsDestroy(loaded);
}

TEST(PropsChunk, EmptyChunkReadsIntoEmptyProps) {
    PropsBloated bloated = Bloat({}, PropsTestNames({}));
    ASSERT_TRUE(bloated.ok);
    Props* props = ImportProps(bloated.bytes, PropsTestNames({}));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsGetCount(props), 0u);
    PropsDestroy(props);
}

// Damaged data fails the chunk: never an assertion, never a read past the bytes.
TEST(PropsChunk, DamagedChunksFail) {
    const std::u16string names = PropsTestNames({u"a.mdl", u"b.tex"});
    PropsWriterChunk good;
    good.props = {PropsTestAt(1, 2), PropsTestAt(3, 4)};
    good.props[1].outline = {{1, 1}, {2, 2}};
    good.ids = {{9, 1}};
    good.hasTextures = true;
    good.textures = {{0, 1}};
    PropsBloated bloated = Bloat(good, names);
    ASSERT_TRUE(bloated.ok);

    // Every shortened copy of either form fails.
    TArray<uint8_t> stripped;
    PropsWriteStripped(good, &stripped);
    for (uint32_t n = 1; n < stripped.Count(); ++n) {
        TArray<uint8_t> out;
        EXPECT_FALSE(PropsBloat(n, stripped.Ptr(), names.c_str(), nullptr, &out)) << n;
    }
    for (uint32_t n = 1; n < bloated.bytes.Count(); ++n) {
        Props* props = PropsImport(PROPS_RECT, n, bloated.bytes.Ptr(), names.c_str(), 1);
        EXPECT_EQ(props, nullptr) << n;
        if (props)
            PropsDestroy(props);
    }

    struct Case {
        const char* what;
        void (*damage)(PropsWriterChunk*);
    };
    const Case cases[] = {
        {"tag-6 first byte 1", [](PropsWriterChunk* c) { c->texturesByte = 1; }},
        {"model name past the list", [](PropsWriterChunk* c) { c->props[0].name = 2; }},
        {"texture name past the list", [](PropsWriterChunk* c) { c->textures[0].second = 2; }},
        {"texture of a missing prop", [](PropsWriterChunk* c) { c->textures[0].first = 2; }},
        {"version 16", [](PropsWriterChunk* c) { c->version = 16; }},
    };
    for (const Case& c : cases) {
        PropsWriterChunk damaged = good;
        c.damage(&damaged);
        // The bloat copies entries as they stand; its import then refuses them.
        PropsBloated b = Bloat(damaged, names);
        Props* props = b.ok ? ImportProps(b.bytes, names) : nullptr;
        EXPECT_EQ(props, nullptr) << c.what;
        if (props)
            PropsDestroy(props);
    }
    // The same faults in the Bloated form fail the import.
    TArray<uint8_t> wrongByte = bloated.bytes;
    const uint32_t texturesAt = wrongByte.Count() - 5 - 7;   // before the count and one entry
    ASSERT_EQ(wrongByte[texturesAt - 5], 6);
    wrongByte[texturesAt] = 1;
    EXPECT_EQ(ImportProps(wrongByte, names), nullptr);
}

// An id naming a prop that does not exist is bad data: the reader fails, the process goes on.
TEST(PropsChunk, IdOfMissingPropFailsTheImport) {
    const std::u16string names = PropsTestNames({u"a.mdl"});
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(1, 2)};
    chunk.ids = {{5, 1}};
    PropsBloated bloated = Bloat(chunk, names);
    ASSERT_TRUE(bloated.ok);   // ids are copied as they stand
    EXPECT_EQ(ImportProps(bloated.bytes, names), nullptr);
}

// A count whose size in bytes wraps in 32 bits must not pass the check against the bytes left.
TEST(PropsChunk, CountTimesSizeDoesNotWrap) {
    const std::u16string names = PropsTestNames({u"a.mdl"});
    PropsBloated bloated = Bloat({}, names);
    ASSERT_TRUE(bloated.ok);
    // signature, tag 0 with count 0, then tag 1: its u32 count.
    const uint32_t countAt = 5 + 5 + 2 + 5;
    ASSERT_EQ(bloated.bytes[countAt - 5], 1);
    for (uint32_t size : {24u, 2u, 8u}) {
        TArray<uint8_t> bytes;
        bytes.Append(bloated.bytes.Ptr(), countAt);
        const uint32_t count = uint32_t((uint64_t(1) << 32) / size + 1);   // count x size = size
        BytesPutLe32(bytes.Grow(4), count);
        bytes.Grow(size);
        std::memset(bytes.Ptr() + bytes.Count() - size, 0, size);
        // Put the wrapped record at the tag it is sized for.
        bytes[countAt - 5] = uint8_t(size == 24 ? 1 : size == 2 ? 2 : 3);
        if (size != 24) {
            // Earlier path records, empty.
            TArray<uint8_t> prefix;
            prefix.Append(bloated.bytes.Ptr(), countAt - 5);
            for (uint8_t tag = 1; tag < bytes[countAt - 5]; ++tag) {
                MsChunkWriteRecord(MAP_STAGE_BLOAT, tag, 4, nullptr, &prefix);
                BytesPutLe32(prefix.Grow(4), 0);
            }
            prefix.Append(bytes.Ptr() + countAt - 5, bytes.Count() - (countAt - 5));
            bytes = prefix;
        }
        EXPECT_EQ(ImportProps(bytes, names), nullptr) << size;
    }
}

// ---- Collision outlines ----

namespace {

MdwPathPoint RunPoint(float x, float y, uint8_t id, uint8_t flags = 0, uint8_t link = 0,
                      uint8_t linkId = 0) {
    MdwPathPoint p;
    p.flags = flags;
    p.kind = link;
    p.position[0] = x;
    p.position[1] = y;
    p.id = id;
    p.linkId = linkId;
    return p;
}

class PropsOutlineTest : public ::testing::Test {
protected:
    // A collision file of runs and a bounds radius, under a plain path.
    std::u16string Model(const char* name, std::vector<MdwPathPoint> runs, float radius = 40) {
        MdwCollision collision;
        collision.pathPoints = std::move(runs);
        collision.cylinders = {{1, 99, 10, 0}, {0, radius, 100, 0}};
        m_dir.Write(name, MdwWriteCollision(collision));
        return m_dir.Path(name);
    }
    // Bloats and imports with the path data kept.
    Props* Build(const PropsWriterChunk& chunk, const std::vector<std::u16string>& names) {
        m_names = PropsTestNames(names);
        PropsBloated bloated = Bloat(chunk, m_names);
        EXPECT_TRUE(bloated.ok);
        m_bloated = bloated.bytes;
        Props* props = ImportProps(m_bloated, m_names);
        EXPECT_NE(props, nullptr);
        return props;
    }
    static std::vector<PathCollisionPoint> Points(Props* props) {
        TArray<PathCollisionPoint> points;
        TArray<Vector2> portals;
        PropsGetPathPoints(props, &points, &portals);
        return {points.begin(), points.end()};
    }

    CTestScratch m_dir;
    std::u16string m_names;
    TArray<uint8_t> m_bloated;
};

}   // namespace

TEST_F(PropsOutlineTest, PolygonIdsAndOwnersRunOnAcrossProps) {
    const std::u16string five =
        Model("five", {RunPoint(0, 0, 1, 2), RunPoint(10, 0, 2, 2), RunPoint(20, 0, 3, 2),
                       RunPoint(30, 0, 4, 2), RunPoint(40, 0, 5, 2)});
    const std::u16string three =
        Model("three", {RunPoint(0, 0, 1, 2), RunPoint(10, 0, 2, 2), RunPoint(20, 0, 3, 2)}, 50);
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(1000, 0, 0), PropsTestAt(2000, 0, 1, PROP_FLAG_NO_OUTLINE),
                   PropsTestAt(3000, 0, 1)};
    chunk.props[1].outline = {{-5, -5}, {5, -5}, {0, 5}};
    Props* props = Build(chunk, {five, three});
    ASSERT_NE(props, nullptr);

    // Radii come from the bounds of set 0, scaled, for the 0x01 prop too.
    const float scale = BytesGetLeF32(FirstRecord(m_bloated) + 38);
    EXPECT_EQ(BytesGetLeF32(FirstRecord(m_bloated) + 48 + 42), 50 * scale);

    const std::vector<PathCollisionPoint> points = Points(props);
    ASSERT_EQ(points.size(), 5u + 3u + 3u);   // in prop order: runs, the outline, runs
    EXPECT_EQ(points[5].x, 1995.0f);
    std::vector<uint32_t> ids;
    for (const PathCollisionPoint& point : points)
        ids.push_back(point.map);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8}));
    EXPECT_EQ(points[8].x, 3000.0f);   // snapped to whole units
    TArray<uint16_t> owners;
    PropsGetPathPolygonProps(props, &owners);
    EXPECT_EQ(std::vector<uint16_t>(owners.begin(), owners.end()),
              (std::vector<uint16_t>{0, 0, 0, 0, 0, 0, 2, 2, 2}));
    PropsDestroy(props);
}

TEST_F(PropsOutlineTest, NearlyStraightRunsThin) {
    struct Case {
        float middleY;
        size_t kept;
    };
    for (const Case& c : {Case{0.0f, 3}, Case{1.9f, 3}, Case{2.0f, 4}}) {
        // A middle point on (or off) the line from the first to the third; the loop's end stays.
        const std::u16string name = Model("line", {RunPoint(0, 0, 1), RunPoint(50, c.middleY, 1),
                                                   RunPoint(100, 0, 1), RunPoint(100, 100, 1, 2)});
        PropsWriterChunk chunk;
        chunk.props = {PropsTestAt(0, 0)};
        Props* props = Build(chunk, {name});
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(Points(props).size(), c.kept) << c.middleY;
        PropsDestroy(props);
    }
}

// A portal on the last point of a loop closes the loop: its far end is the loop's first point.
TEST_F(PropsOutlineTest, PortalOnLastPointPairsWithLoopStart) {
    const std::u16string hut =
        Model("hut", {RunPoint(0, 0, 1), RunPoint(100, 0, 1), RunPoint(100, 100, 1),
                      RunPoint(0, 100, 1, 2, 1, 2), RunPoint(0, 200, 2), RunPoint(100, 200, 2),
                      RunPoint(50, 300, 2, 2)});
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(0, 0)};
    Props* props = Build(chunk, {hut});
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->portalPoints.Count(), 2u);
    ASSERT_GE(props->portalPoints.Count(), 2u);
    EXPECT_EQ(props->portalPoints[0].y, 100.0f);
    EXPECT_EQ(props->portalPoints[1].x, 0.0f);
    EXPECT_EQ(props->portalPoints[1].y, 0.0f);
    const std::vector<PathCollisionPoint> points = Points(props);
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(points[3].flags, 2u | 4u);
    EXPECT_EQ(points[3].pairingId, 1u);
    EXPECT_EQ(points[3].otherMap, 2u);
    PropsDestroy(props);
}

// A model named by a file id the archive lacks is logged and stands without runs.
TEST_F(PropsOutlineTest, MissingArchiveModelHasNoRuns) {
    CTestDefaultArchive archive;
    char16_t path[3];
    BuildArchiveFilePath(0x12345, path);
    CTestLogLines log;
    ErrAssertSetRecordMode(true);
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(0, 0)};
    Props* props = Build(chunk, {path});
    EXPECT_EQ(ErrAssertRecordedCount(), 0u);   // file data: logged, not a broken invariant
    ErrAssertSetRecordMode(false);
    ASSERT_NE(props, nullptr);
    EXPECT_TRUE(Points(props).empty());
    const std::vector<std::u16string> lines = log.Take();
    bool logged = false;
    for (const std::u16string& line : lines)
        logged = logged || line.find(u"Prop FileExists: 00012345") != std::u16string::npos;
    EXPECT_TRUE(logged);
    PropsDestroy(props);
}

// The realm's hut: its door joins the outside wall and the floor through one portal each way.
TEST_F(PropsOutlineTest, TheHutsDoorIsAPortalBothWays) {
    m_dir.Write("hut", MdwWriteCollision(ModelPropsHut(u"wall.tex").collision));
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(1000, 1000)};
    Props* props = Build(chunk, {m_dir.Path("hut")});
    ASSERT_NE(props, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> portals;   // {polygon, polygon beyond}
    for (const PathCollisionPoint& point : Points(props))
        if (point.flags & 4)
            portals.push_back({point.map, point.otherMap});
    EXPECT_EQ(portals, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 1}}));
    EXPECT_EQ(props->portalPoints.Count(), 4u);
    PropsDestroy(props);
}

// Placements the partition, the model or whole-unit outlines cannot take are bad data: the
// chunk fails, nothing asserts.
TEST_F(PropsOutlineTest, PlacementsOutOfReachFail) {
    const std::u16string names = PropsTestNames({Model("post", {RunPoint(0, 0, 1, 2)})});
    PropsWriterChunk chunk;
    chunk.props = {PropsTestAt(10, 20)};
    PropsBloated bloated = Bloat(chunk, names);
    ASSERT_TRUE(bloated.ok);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint32_t offset;
        float value;
    };
    for (const Case& c :
         {Case{"x not a number", 2, nan}, Case{"z not a number", 10, nan},
          Case{"scale 0", 38, 0.0f}, Case{"scale 10000", 38, 10000.0f},
          Case{"radius below 0", 42, -1.0f}, Case{"radius not a number", 42, nan}}) {
        TArray<uint8_t> bytes = bloated.bytes;
        BytesPutLeF32(bytes.Ptr() + (FirstRecord(bytes) - bytes.Ptr()) + c.offset, c.value);
        Props* props = ImportProps(bytes, names);
        EXPECT_EQ(props, nullptr) << c.what;
        if (props)
            PropsDestroy(props);
    }
    chunk.props[0].x = 1e10f;   // its run points cannot be whole units
    EXPECT_FALSE(Bloat(chunk, names).ok);
}

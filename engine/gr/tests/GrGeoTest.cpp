// Geosets: groups and their tables, copy-on-write edits the devices hear of, texture-set fills,
// and the back end's pull through the geoset callbacks.
#include <string>

#include "base/rtl/Log.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// 0x0003 vertices (position, group) at x = i, in the given groups.
std::vector<uint32_t> GroupedVertices(std::initializer_list<uint32_t> groups) {
    std::vector<uint32_t> words;
    uint32_t i = 0;
    for (uint32_t group : groups) {
        float position[3] = {float(i++), 1.0f, 2.0f};
        uint32_t p[3];
        // The float bits are copied as they are; inserting the floats directly into a vector of
        // integers would convert their values and spoil the positions.
        memcpy(p, position, 12);
        words.insert(words.end(), {p[0], p[1], p[2], group});
    }
    return words;
}

// Geosets passed through Keep belong to the fixture, which releases them before the base teardown.
class GrGeoTest : public GrTest {
protected:
    void TearDown() override {
        for (HGrGeoset geoset : m_geosets)
            HandleRelease(geoset);
        GrTest::TearDown();
    }
    HGrGeoset Keep(HGrGeoset geoset) {
        EXPECT_TRUE(geoset);
        m_geosets.push_back(geoset);
        return geoset;
    }
    std::vector<HGrGeoset> m_geosets;
};

TEST_F(GrGeoTest, GroupsCountTheirVerticesAndTablesGiveTheTransformCount) {
    std::vector<uint32_t> vertices = GroupedVertices({0, 0, 1, 1, 1});
    uint16_t indices[3] = {0, 2, 4};
    // The transform count is the highest index in the table plus one, 7 + 1 = 8, not the number of
    // entries.
    const uint32_t transforms[3] = {3, 0, 7};
    HGrGeoset geoset = Keep(
        GrGeosetCreateGroups(5, 0x0003, vertices.data(), 3, indices, 2, nullptr, 3, transforms, 0));
    EXPECT_EQ(GrGeosetGetGroupCount(geoset), 2u);
    EXPECT_EQ(GrGeosetGetTransformCount(geoset), 8u);
    GrBound bounds[2];
    GrGeosetGetGroupBounds(geoset, bounds);
    // Group 0 covers x from 0 to 1 and group 1 covers x from 2 to 4, hence centers of 0.5 and 3.
    EXPECT_NEAR(bounds[0].m_center.x, 0.5f, 0.01f);
    EXPECT_NEAR(bounds[1].m_center.x, 3.0f, 0.01f);

    // In use: up to the group whose run ends past the vertices in use.
    GrGeosetSetIndices(geoset, 3, indices, 2, 0);
    // Group 0 ends at vertex 2 and group 1 at vertex 5. With 2 vertices in use the first end past
    // 2 is that of group 1, so both groups count; with 1 in use it is already that of group 0.
    EXPECT_EQ(GrGeosetGetGroupCount(geoset), 2u);
    GrGeosetSetIndices(geoset, 3, indices, 1, 0);
    EXPECT_EQ(GrGeosetGetGroupCount(geoset), 1u);
    EXPECT_EQ(GrGeosetGetVertexCount(geoset), 1u);

    // A format without a group index counts as one group, even when 0 groups are asked for.
    float plain[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(GrGeosetGetGroupCount(Keep(
                  GrGeosetCreateGroups(2, 0x0001, plain, 0, nullptr, 0, nullptr, 0, nullptr, 0))),
              1u);
}

TEST_F(GrGeoTest, AGroupIndexPastTheGroupCountIsRefused) {
    // The reader is created before the failing call so that it receives the line that call logs.
    LogQueueReader* log = LogQueueCreate(0);
    // With 2 groups the valid indices are 0 and 1, so 2 is the first value refused. The whole
    // creation fails and no handle is returned.
    std::vector<uint32_t> vertices = GroupedVertices({0, 2});
    EXPECT_FALSE(
        GrGeosetCreateGroups(2, 0x0003, vertices.data(), 0, nullptr, 2, nullptr, 0, nullptr, 0));
    uint32_t severity;
    const char16_t* line = LogQueueRead(log, &severity);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::u16string(line), u"GrGeosetCreate(): Vertex 1 names group 2 of 2");
    LogQueueDestroy(log);
}

TEST_F(GrGeoTest, EditsCopyTheDataAndTellTheDevices) {
    HGrDevice device = CreateCleanDevice();
    float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint16_t indices[3] = {0, 1, 2};
    HGrGeoset source = Keep(GrGeosetCreate(3, 0x0001, vertices, 3, indices, 0));
    uint32_t id = GrGeosetGetId(source);
    // The pull makes the fake back end fetch the geoset's data and hold it under this id, which is
    // what later edits have to undo.
    const GrFakeGeoset* pulled = GrFakeDdiPullGeoset(DeviceId(device), id);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(pulled->vertices.size(), 36u);

    uint16_t reversed[3] = {2, 1, 0};
    // A clone takes an id of its own, so the device's copy of the source remains valid and the
    // flush must not remove it.
    HGrGeoset clone = Keep(GrGeosetCloneWithIndices(source, 3, reversed, 0));
    EXPECT_NE(GrGeosetGetId(clone), id);
    EXPECT_EQ(GrGeosetGetId(source), id);
    ASSERT_EQ(GrDeviceFlush(device), 1u);
    EXPECT_TRUE(GrFakeDdiFindGeoset(DeviceId(device), id));   // the source is unchanged

    // An edit in place keeps the id, so the device has to drop its old copy. That happens at the
    // flush, and the next pull then reads the new indices.
    GrGeosetSetIndices(source, 3, reversed, 3, 0);
    ASSERT_EQ(GrDeviceFlush(device), 1u);
    EXPECT_FALSE(GrFakeDdiFindGeoset(DeviceId(device), id));
    pulled = GrFakeDdiPullGeoset(DeviceId(device), id);
    EXPECT_EQ(pulled->indices, (std::vector<uint16_t>{2, 1, 0}));
}

TEST_F(GrGeoTest, AppendingConvertsOffsetsAndTransformsSetZero) {
    float vertices[15] = {0, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0.75f, 1.0f, 0, 1, 0, 0, 0};
    uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = Keep(GrGeosetCreate(3, 0x0101, vertices, 3, indices, 0));
    float out[5 * 8] = {};
    uint16_t outIndices[6] = {};
    // The output pointers stay at the start of the buffers, and these two counters say where to
    // append. Three vertices move base from 1 to 4, and index 2 is written as 2 + 1 = 3 to match
    // the new positions.
    uint32_t base = 1, at = 0;
    GrMatrix shift = {};
    shift.m[0][3] = 1.0f;   // flags 0 with a translation: u moves by 1
    GrGeosetAppendTo(geoset, out, 0x0105, outIndices, &base, &at, nullptr, shift);
    EXPECT_EQ(base, 4u);
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(outIndices[2], 3);
    // A 0x0105 vertex is 8 floats with set 0 at float 6. Vertex 1 of the buffer is source vertex
    // 0, so its u is 0.25 + 1. Vertex 2 is source vertex 1, whose x of 1 is not shifted: the
    // matrix applies to the texture coordinates alone.
    EXPECT_FLOAT_EQ(out[8 + 6], 1.25f);   // vertex 1 of the buffer, set 0
    EXPECT_FLOAT_EQ(out[16 + 0], 1.0f);
}

TEST_F(GrGeoTest, FillingTexCoordsSkipsSetsTheGeosetHasAndWritesTheRest) {
    float vertices[6] = {2, 4, 0, 4, 8, 0};
    HGrGeoset bare = Keep(GrGeosetCreate(2, 0x0001, vertices, 0, nullptr, 0));
    float buffer[2][7] = {{2, 4, 0, 9, 9, 9, 9}, {4, 8, 0, 9, 9, 9, 9}};
    // Without a given coordinate, the vertices share the mean position: x = (2 + 4) / 2 = 3 and y
    // = (4 + 8) / 2 = 6. The stride of 28 bytes is three floats of position and two sets.
    GrGeosetFillTexCoords(bare, buffer, 0x0301, 28, nullptr, 0);   // no sets of its own
    EXPECT_FLOAT_EQ(buffer[1][3], 3.0f);                           // the mean x and y
    EXPECT_FLOAT_EQ(buffer[1][4], 6.0f);
    GrGeosetZeroTexCoords(bare, buffer, 0x0301, 28, 1);
    EXPECT_FLOAT_EQ(buffer[0][5], 0.0f);

    float textured[10] = {0, 0, 0, 0.5f, 0.5f, 1, 1, 0, 0.5f, 0.5f};
    HGrGeoset own = Keep(GrGeosetCreate(2, 0x0101, textured, 0, nullptr, 0));
    const float uv[2] = {7, 7};
    // The buffer is reused on purpose: the 3 that the first fill left in set 0 is what shows that
    // this call wrote nothing there.
    GrGeosetFillTexCoords(own, buffer, 0x0301, 28, uv, 0);
    EXPECT_FLOAT_EQ(buffer[0][3], 3.0f);   // set 0 comes from its own data: untouched
    GrGeosetFillTexCoords(own, buffer, 0x0301, 28, uv, 1);
    EXPECT_FLOAT_EQ(buffer[0][5], 7.0f);
}

}   // namespace

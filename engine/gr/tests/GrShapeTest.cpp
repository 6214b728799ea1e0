// Shapes and solid colours: the geometry the back end pulls (counts, winding against the
// normals, texture coordinates where they matter), refused arguments, and the blocks and
// textures of one colour.
#include <cmath>
#include <string>
#include <vector>

#include "engine/gr/GrCubeInt.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrShapeInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// Builds shapes and solid textures, reads them back and compares them with numbers worked out by
// hand. Geometry comes back through Pull, as the fake back end receives it, and is then checked
// for winding and for chosen vertices. Textures are decoded to ARGB texels first, so the tests
// compare colours as well as formats. Handles passed to Keep live until TearDown. Tests of refused
// arguments turn on assert recording first, then expect a null handle and a recorded assert.
class GrShapeTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_device = CreateCleanDevice();
    }
    void TearDown() override {
        // The handles go before the base fixture is torn down, while the library they belong to is
        // still up.
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        GrTest::TearDown();
    }

    HHandle Keep(HHandle handle) {
        // Null is passed through but not stored, so Keep can also wrap calls that are expected to
        // fail.
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }

    // The vertices as the back end receives them.
    std::vector<GrShapeVertex> Pull(HGrGeoset geoset, std::vector<uint16_t>* indices) {
        const GrFakeGeoset* pulled = GrFakeDdiPullGeoset(DeviceId(m_device), GrGeosetGetId(geoset));
        // The copy below reads raw bytes as GrShapeVertex, which makes sense only for this vertex
        // format.
        EXPECT_EQ(pulled->fvf, GR_SHAPE_FVF);
        std::vector<GrShapeVertex> vertices(pulled->vertexCount);
        memcpy(vertices.data(), pulled->vertices.data(), vertices.size() * sizeof(GrShapeVertex));
        *indices = pulled->indices;
        return vertices;
    }

    // Every triangle's face normal (edges taken in index order) agrees with the normals of its
    // corners: one consistent winding, and no corner whose normal belongs to another face.
    static void ExpectTrianglesFaceTheirNormals(const std::vector<GrShapeVertex>& vertices,
                                                const std::vector<uint16_t>& indices) {
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_EQ(indices.size() % 3, 0u);
        for (size_t t = 0; t < indices.size(); t += 3) {
            const float* p[3];
            for (size_t c = 0; c < 3; ++c) {
                // Checked before the index is used, so a bad index fails the test instead of
                // reading past the vertices.
                ASSERT_LT(indices[t + c], vertices.size());
                p[c] = vertices[indices[t + c]].position;
            }
            float e1[3], e2[3];
            for (int a = 0; a < 3; ++a) {
                e1[a] = p[1][a] - p[0][a];
                e2[a] = p[2][a] - p[0][a];
            }
            // The cross product of the two edges, not normalised because only the sign of the dot
            // product matters. A triangle without area gives 0 and fails the check.
            float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
            for (size_t c = 0; c < 3; ++c) {
                const float* n = vertices[indices[t + c]].normal;
                EXPECT_GT(face[0] * n[0] + face[1] * n[1] + face[2] * n[2], 0.0f)
                    << "triangle " << t / 3 << " corner " << c;
            }
        }
    }

    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};

TEST_F(GrShapeTest, TheBoxWrapsItsSidesAndFansItsCapsOutward) {
    const float lo[3] = {1, 2, 3}, hi[3] = {3, 6, 7};
    HGrGeoset box = Keep(GrGeosetCreateBox(lo, hi));
    ASSERT_TRUE(box);
    std::vector<uint16_t> indices;
    std::vector<GrShapeVertex> v = Pull(box, &indices);
    // Each cap has a centre and 4 corners, vertices 0 to 9, and the four sides have 4 vertices
    // each: 10 + 16 = 26. Corners are not shared between faces, since each face needs its own
    // normal.
    ASSERT_EQ(v.size(), 26u);
    // Two caps of 4 triangles and four sides of 2 make 16 triangles, or 48 indices.
    ASSERT_EQ(indices.size(), 48u);
    ExpectTrianglesFaceTheirNormals(v, indices);
    for (size_t i = 0; i < v.size(); ++i) {
        // Every normal points away from the centre (2, 4, 5).
        float out = (v[i].position[0] - 2) * v[i].normal[0] +
                    (v[i].position[1] - 4) * v[i].normal[1] +
                    (v[i].position[2] - 5) * v[i].normal[2];
        EXPECT_GT(out, 0.0f) << i;
        // Sides between v 0.25 and 0.75, poles only at the cap centres.
        if (i >= 10) {
            EXPECT_TRUE(v[i].uv[1] == 0.25f || v[i].uv[1] == 0.75f) << i;
        }
    }
    struct Row {
        size_t index;
        float x, y, z, u, v;
    };
    // u runs once round the box: corner (3, 6) is at 0.5, (1, 6) at 0.75 and (1, 2) at 1, where
    // the wrap ends. v follows z, from the low cap to the high one.
    for (const Row& r :
         {Row{0, 2, 4, 3, 0, 0}, Row{5, 2, 4, 7, 0, 1}, Row{3, 3, 6, 3, 0.5f, 0.25f},
          Row{9, 1, 6, 7, 0.75f, 0.75f}, Row{23, 1, 2, 3, 1, 0.25f}, Row{25, 1, 2, 7, 1, 0.75f}}) {
        SCOPED_TRACE(testing::Message() << "vertex " << r.index);
        EXPECT_EQ(v[r.index].position[0], r.x);
        EXPECT_EQ(v[r.index].position[1], r.y);
        EXPECT_EQ(v[r.index].position[2], r.z);
        EXPECT_EQ(v[r.index].uv[0], r.u);
        EXPECT_EQ(v[r.index].uv[1], r.v);
    }
}

TEST_F(GrShapeTest, AFlatBoxIsValidAndAnInvertedOneIsRefused) {
    const float point[3] = {5, 5, 5};
    // Equal corners pass because the rule is max >= min, so a box of no size is still created.
    EXPECT_TRUE(Keep(GrGeosetCreateBox(point, point)));
    // From here a failed assert is recorded and can be read back.
    ErrAssertSetRecordMode(true);
    struct Case {
        float hi[3];
        const char* text;
    };
    // Each case puts one axis at 4, below the minimum of 5, so the recorded text must name that
    // axis.
    for (const Case& c :
         {Case{{4, 6, 6}, "maxPoint.x >= minPoint.x"}, Case{{6, 4, 6}, "maxPoint.y >= minPoint.y"},
          Case{{6, 6, 4}, "maxPoint.z >= minPoint.z"}}) {
        EXPECT_FALSE(Keep(GrGeosetCreateBox(point, c.hi)));
        EXPECT_STREQ(ErrAssertLastRecorded(), c.text);
    }
}

TEST_F(GrShapeTest, QuadLayoutsMapTheCorners) {
    const RectF rect = {10, 20, 30, 40};
    struct Case {
        uint32_t layout;
        float uv[4][2];
    };
    // The unit layout has v falling as y rises, while the other one runs from -1 to 1 with v
    // rising. Layout 7 must give the same corners as 0.
    for (const Case& c : {Case{GR_QUAD_UV_UNIT, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
                          Case{0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
                          Case{7, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}}}) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout);
        std::vector<uint16_t> indices;
        std::vector<GrShapeVertex> v =
            Pull(Keep(GrGeosetCreateQuad(&rect, 0.5f, c.layout)), &indices);
        ASSERT_EQ(v.size(), 4u);
        // The two triangles share the edge between vertices 1 and 2.
        EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        ExpectTrianglesFaceTheirNormals(v, indices);
        EXPECT_EQ(v[0].position[0], 10.0f);
        EXPECT_EQ(v[0].position[1], 20.0f);
        EXPECT_EQ(v[3].position[0], 30.0f);
        EXPECT_EQ(v[3].position[1], 40.0f);
        EXPECT_EQ(v[2].position[2], 0.5f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].uv[0], c.uv[i][0]) << i;
            EXPECT_EQ(v[i].uv[1], c.uv[i][1]) << i;
        }
    }
}

TEST_F(GrShapeTest, DiscsFanFromTheCentreAndNeedThreeSegments) {
    const float centre[3] = {1, 2, 3};
    std::vector<uint16_t> indices;
    std::vector<GrShapeVertex> v =
        Pull(Keep(IGrGeosetCreateDisc(centre, 2, 3, GR_DISC_UV_UNIT)), &indices);
    // The centre and 3 rim vertices; the last triangle returns to vertex 1 instead of repeating
    // it.
    ASSERT_EQ(v.size(), 4u);
    // Each triangle takes its rim corners against the rising angle, so the face points towards
    // negative z.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
    ExpectTrianglesFaceTheirNormals(v, indices);
    EXPECT_EQ(v[0].uv[0], 0.5f);
    EXPECT_EQ(v[1].position[0], 3.0f);   // angle 0 on the rim
    EXPECT_EQ(v[1].uv[0], 1.0f);
    EXPECT_EQ(v[1].uv[1], 0.5f);
    // 2.0943952 is 120 degrees in radians, so v is about 0.5 - 0.433 = 0.067.
    EXPECT_NEAR(v[2].uv[1], 0.5f - 0.5f * std::sin(2.0943952f), 1e-6f);   // v falls as y rises
    // With layout 0 the coordinates are the plain cosine and sine, so the centre is at 0. Of four
    // segments, rim vertex 2 lies at 90 degrees.
    std::vector<GrShapeVertex> plain = Pull(Keep(IGrGeosetCreateDisc(centre, 2, 4, 0)), &indices);
    EXPECT_EQ(plain[0].uv[0], 0.0f);
    EXPECT_NEAR(plain[2].uv[1], 1.0f, 1e-6f);   // (cos, sin) of 90 degrees

    ErrAssertSetRecordMode(true);
    EXPECT_FALSE(IGrGeosetCreateDisc(centre, 2, 2, GR_DISC_UV_UNIT));
    EXPECT_STREQ(ErrAssertLastRecorded(), "rings >= 3");
}

TEST_F(GrShapeTest, TheCylinderClosesItsSeamAndSpreadsTheSideOverV) {
    const float centre[2] = {0, 0}, z[2] = {0, 2};
    std::vector<uint16_t> indices;
    std::vector<GrShapeVertex> v = Pull(Keep(GrGeosetCreateCylinder(centre, 1, z, 4)), &indices);
    // Each rim has 4 + 1 vertices because the seam is repeated. Two caps with a centre each take
    // 12, and the side takes 5 pairs, 10 more.
    ASSERT_EQ(v.size(), 22u);
    ASSERT_EQ(indices.size(), 48u);
    ExpectTrianglesFaceTheirNormals(v, indices);
    // atan2(1, 1) / pi = 0.25: the rims lie at v 0.75 (top) and 0.25 (bottom).
    for (size_t i : {1u, 3u, 18u, 20u})
        EXPECT_NEAR(v[i].uv[1], 0.75f, 1e-6f) << i;
    for (size_t i : {7u, 9u, 19u, 21u})
        EXPECT_NEAR(v[i].uv[1], 0.25f, 1e-6f) << i;
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_EQ(v[6].uv[1], 0.0f);
    // The seam repeats angle 0 exactly, with u 1.
    EXPECT_EQ(v[5].position[0], v[1].position[0]);
    EXPECT_EQ(v[5].position[1], v[1].position[1]);
    EXPECT_EQ(v[5].uv[0], 1.0f);
    // Exactly 0, not merely near: the sine of a computed full turn would leave a small rounding
    // error.
    EXPECT_EQ(v[20].position[1], 0.0f);
    // Side normals lie flat and point out.
    EXPECT_NEAR(v[14].normal[1], 1.0f, 1e-6f);
    EXPECT_EQ(v[14].normal[2], 0.0f);
}

TEST_F(GrShapeTest, CylindersRefuseTooFewRingsAndMoreVerticesThanIndicesReach) {
    const float centre[2] = {0, 0}, z[2] = {0, 1};
    // A cylinder of n rings has 4n + 6 vertices: 16382 gives 65534, while 16383 would give 65538,
    // more than 16-bit indices can address.
    HGrGeoset largest = Keep(GrGeosetCreateCylinder(centre, 1, z, 16382));   // 65534 vertices
    ASSERT_TRUE(largest);
    EXPECT_EQ(GrGeosetGetVertexCount(largest), 65534u);
    ErrAssertSetRecordMode(true);
    // 0 and 2 are too few. Four times 0x40000000 wraps to 0 in 32 bits, so a limit tested on the
    // wrapped vertex count would let it through.
    for (uint32_t rings : {0u, 2u, 16383u, 0x40000000u}) {
        EXPECT_FALSE(Keep(GrGeosetCreateCylinder(centre, 1, z, rings))) << rings;
    }
    EXPECT_EQ(ErrAssertRecordedCount(), 4u);
}

// The texel at (0, 0) of level 0 of a 2D texture, in ARGB 8888.
uint32_t SolidTexel(HGrTexture texture, uint32_t* format, uint32_t* levels) {
    Coord2u dims;
    uint8_t* const* bits;
    // The value returned on failure has alpha 0xDE, which matches none of the cases below, so the
    // failure shows up there.
    if (!GrTextureGetInfo(texture, format, &dims, levels, &bits))
        return 0xDEADBEEF;
    // Room for a level of 4 x 4 texels, the size the copy below asks for.
    uint32_t texels[16];
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(texels)};
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, *format, {4, 4}, 1, 0);
    return texels[0];
}

TEST_F(GrShapeTest, SolidTexturesPickTheirBlockFormatByAlpha) {
    struct Case {
        uint32_t argb;
        uint32_t format;
        uint32_t alpha;   // as decoded
    };
    // Full and zero alpha both fit DXT1, and only partial alpha needs DXT5. Channels of 00 and FF
    // survive the 5 and 6 bit colours of a block unchanged, so texels can be compared exactly.
    for (const Case& c :
         {Case{0xFF00FF00, GR_FORMAT_DXT1, 0xFF}, Case{0x80FF0000, GR_FORMAT_DXT5, 0x80},
          Case{0x00FFFFFF, GR_FORMAT_DXT1, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        uint32_t block[4] = {};
        EXPECT_EQ(GrTextureSolidBlock(c.argb, block), c.format);
        uint32_t format, levels;
        uint32_t texel = SolidTexel(Keep(GrTextureCreateSolid(&c.argb)), &format, &levels);
        EXPECT_EQ(format, c.format);
        // A 4 x 4 texture has levels of 4, 2 and 1.
        EXPECT_EQ(levels, 3u);
        EXPECT_EQ(texel >> 24, c.alpha);
        // At alpha 0 the colour is not kept, so there is nothing to compare.
        if (c.alpha) {
            EXPECT_EQ(texel & 0xFFFFFF, c.argb & 0xFFFFFF);
        }
    }
    // Transparent is the all-ones block whatever the colour.
    uint32_t block[4] = {};
    GrTextureSolidBlock(0x00123456, block);
    // A DXT1 block is two words. Equal end colours select the mode in which index 3 is
    // transparent, and the second word sets all 16 indices to 3.
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0xFFFFFFFFu);
}

TEST_F(GrShapeTest, ASolidCubeHasTheColourOnEveryFaceAndLevel) {
    const uint32_t white = 0xFFFFFFFF;
    HGrTextureCube cube = Keep(GrTextureCubeCreateSolid(&white, GR_TEXTURE_KEEP_TOP_LEVELS));
    auto* data = static_cast<CIGrTextureCubeData*>(IGrTextureFromHandle(cube)->m_data);
    EXPECT_EQ(data->m_levels, 3u);
    EXPECT_EQ(data->m_format, uint32_t(GR_FORMAT_DXT1));
    // Tested as one bit, so other flags may be set beside it.
    EXPECT_TRUE(data->m_flags & GR_TEXTURE_KEEP_TOP_LEVELS);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 3; ++level) {
            // Cleared for each face and level, so a copy that writes nothing cannot pass on texels
            // left from the one before.
            uint32_t texels[16] = {};
            // The pitch of 16 bytes is one row of 4 texels at 4 bytes each.
            DdiTextureCubeBlt(GrTextureGetId(cube), face, texels, GR_FORMAT_ARGB_8888, 16, level);
            // The first texel exists at each level, even the last, which is 1 x 1.
            EXPECT_EQ(texels[0], white) << face << " " << level;
        }
    }
}

}   // namespace

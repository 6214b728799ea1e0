#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrCubeInt.h"
#include "engine/gr/GrTextureCube.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/map/cubemap/CubeMap.h"
#include "engine/map/tests/MapTestSupport.h"
#include "tools/map/MapSmallWriter.h"

namespace {

constexpr uint32_t RED[6] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                             0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
constexpr uint32_t BLUE[6] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
                              0xFF0000FF, 0xFF0000FF, 0xFF0000FF};

class CubeMapTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        CreateDevice();
    }

    static std::vector<uint8_t> Body(const std::vector<MapWriterCubeSample>& samples) {
        TArray<uint8_t> body;
        MapWriterCubeMapBody(samples, &body);
        return {body.Ptr(), body.Ptr() + body.Count()};
    }

    static CubeMap* Load(const std::vector<uint8_t>& body) {
        return CubeMapLoad(uint32_t(body.size()), body.data(), nullptr);
    }

    // Texel (0, 0) of level 0 of a face.
    static uint32_t Texel(HHandle cube, uint32_t face) {
        uint32_t texels[64 * 64] = {};
        DdiTextureCubeBlt(GrTextureGetId(cube), face, texels, GR_FORMAT_ARGB_8888, 16, 0);
        return texels[0];
    }
};

TEST_F(CubeMapTest, WithoutSamplesOneGreyCubeServesEveryPoint) {
    const uint32_t before = GrTestTextureCubeCount();
    CubeMap* set = CubeMapCreate();
    HHandle a = CubeMapGetNearest(set, {0, 0, 0});
    HHandle b = CubeMapGetNearest(set, {5000, -300, 12});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GrTestTextureCubeCount(), before + 1);
    EXPECT_EQ(Texel(a, 3), 0xFF808080u);
    EXPECT_EQ(CubeMapGetTexture(set, 1), nullptr);
    CubeMapDestroy(set);
    EXPECT_EQ(GrTestTextureCubeCount(), before);
}

TEST_F(CubeMapTest, TheNearestSampleGivesItsCubeAndTiesGoToTheFirst) {
    CubeMap* set = Load(Body({{{-100, 0, 0}, 1, MapWriterCubeDds(8, RED)},
                              {{100, 0, 0}, 0, MapWriterCubeDds(8, BLUE)}}));
    ASSERT_NE(set, nullptr);
    HHandle first = CubeMapGetNearest(set, {-100, 0, 0});
    HHandle second = CubeMapGetNearest(set, {90, 0, 0});
    ASSERT_NE(first, second);
    EXPECT_EQ(Texel(first, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(second, 5), 0xFF0000FFu);
    EXPECT_EQ(CubeMapGetNearest(set, {0, 50, 0}), first);   // as far from both
    EXPECT_EQ(CubeMapGetNearest(set, {0.5f, 0, 0}), second);
    // Only kind 1 hands out the first sample's cube, as a new handle.
    for (uint32_t kind : {0u, 2u})
        EXPECT_EQ(CubeMapGetTexture(set, kind), nullptr) << kind;
    HHandle handed = CubeMapGetTexture(set, 1);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(Texel(handed, 2), 0xFFFF0000u);
    HandleRelease(handed);
    CubeMapDestroy(set);

    // Without bit 0 on the first sample nothing is handed out.
    set = Load(Body({{{0, 0, 0}, 2, MapWriterCubeDds(8, RED)}}));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(CubeMapGetTexture(set, 1), nullptr);
    EXPECT_EQ(CubeMapGetTexture(nullptr, 1), nullptr);
    CubeMapDestroy(set);
}

// A sample whose image is no cube the device takes still counts: it reflects white.
TEST_F(CubeMapTest, ABrokenImageLogsAndGivesWhite) {
    std::vector<uint8_t> flat = MapWriterCubeDds(8, RED);
    BytesPutLe32(&flat[112], 0);                            // a plain DDS: no faces named
    std::vector<uint8_t> tiny = MapWriterCubeDds(2, RED);   // below the device's 4 x 4
    const std::vector<std::vector<uint8_t>> broken = {{1, 2, 3}, {}, flat, tiny};
    for (const std::vector<uint8_t>& image : broken) {
        SCOPED_TRACE(image.size());
        CTestLogLines log;
        CubeMap* set =
            Load(Body({{{0, 0, 0}, 1, image}, {{1000, 0, 0}, 1, MapWriterCubeDds(8, BLUE)}}));
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(
            MapTestHas(MapTestLines(&log), "Failed to load cubeMap sample cube texture data."));
        HHandle white = CubeMapGetNearest(set, {10, 0, 0});
        EXPECT_EQ(Texel(white, 4), 0xFFFFFFFFu);
        EXPECT_EQ(Texel(CubeMapGetNearest(set, {990, 0, 0}), 4), 0xFF0000FFu);
        CubeMapDestroy(set);
    }
}

// Counts and lengths come from the file: each is checked against the bytes left, so that a huge
// one neither reads past the chunk nor wraps round.
TEST_F(CubeMapTest, DamagedChunksFail) {
    const std::vector<uint8_t> one = Body({{{0, 0, 0}, 1, MapWriterCubeDds(8, RED)}});
    CubeMap* set = Load(one);
    ASSERT_NE(set, nullptr) << "the unchanged body";
    CubeMapDestroy(set);
    set = Load(Body({}));
    ASSERT_NE(set, nullptr) << "no samples";
    CubeMapDestroy(set);
    struct Case {
        const char* what;
        size_t offset;   // a u32 (u16 at 9, byte past the samples) written there; or a cut
        uint32_t value;
        size_t cut = SIZE_MAX;   // else the body is cut to this length
    };
    const size_t end = one.size() - 1;
    const Case cases[] = {
        {"signature", 0, 0x45425544},
        {"version", 4, 3},
        {"samples tag", 8, 1},
        {"sample count past the bytes", 9, 0xFFFF},
        {"two samples, one there", 9, 2},
        {"image length past the end", 11, 0xFFFFFFFF},
        {"image length one too many", 11, uint32_t(one.size() - 31 + 1)},
        {"end tag", end, 0},
        {"no end tag", 0, 0, end},
        {"header cut", 0, 0, 20},
        {"half a count", 0, 0, 10},
        {"no bytes", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body = one;
        if (c.cut != SIZE_MAX)
            body.resize(c.cut);
        else if (c.offset == 9)
            BytesPutLe16(&body[9], c.value);
        else if (c.offset == end)
            body[end] = uint8_t(c.value);
        else
            BytesPutLe32(&body[c.offset], c.value);
        EXPECT_EQ(Load(body), nullptr) << c.what;
    }
}

}   // namespace

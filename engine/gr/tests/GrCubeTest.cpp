// Cube textures: faces from bits with their missing levels built, cube files shared by name and
// mip setting, refused files behind the placeholder, and the face blit the back end pulls.
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrCubeInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "base/testing/TestFiles.h"

namespace {

// A DDS cube file of six ARGB 8888 faces, face f filled with colours[f], one level.
std::vector<uint8_t> CubeFile(Coord2u dims, const uint32_t colors[6]) {
    // One face of memory serves for all six: it is refilled with the next colour once its bytes
    // have been copied into the file.
    uint8_t** face = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(face[0]);
    std::fill(texels, texels + dims.x * dims.y, colors[0]);
    TArray<uint8_t> file;
    // The writer makes an ordinary 2D file of face 0; the steps below turn it into a cube by
    // changing its header and appending the other faces.
    EXPECT_TRUE(GrImageWrite(&file, u"dds", face, nullptr, GR_FORMAT_ARGB_8888, dims, 1));
    std::vector<uint8_t> bytes(file.Ptr(), file.Ptr() + file.Count());
    uint32_t caps2 = 0x200 | 0xFC00;   // a cube map with all six faces
    // Byte 112 is the second caps field of a DDS file: 4 bytes of magic, then offset 108 in the
    // header. Without these bits a reader would see a plain 2D texture.
    memcpy(bytes.data() + 112, &caps2, 4);
    for (uint32_t f = 1; f < 6; ++f) {
        std::fill(texels, texels + dims.x * dims.y, colors[f]);
        // The faces can follow as raw bytes because they have one level and 4 bytes a texel
        // without row padding: 8 x 8 adds 256 bytes a face.
        bytes.insert(bytes.end(), face[0], face[0] + dims.x * dims.y * 4);
    }
    GrImageFree(face);
    return bytes;
}

// Each face has its own red value, so a mixed-up face shows, and full alpha, so none can pass for
// the transparent placeholder.
constexpr uint32_t s_colors[6] = {0xFF100000, 0xFF200000, 0xFF300000,
                                  0xFF400000, 0xFF500000, 0xFF600000};

// Cubes go through Keep, which holds their handles until TearDown; the final count then proves
// that textures shared by several handles are gone too.
class GrCubeTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        TestFilesInstall();
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        // The handles go first, while the log and the test files are still in place; the count
        // below is 0 only once every cube has been let go.
        for (HGrTextureCube cube : m_cubes)
            HandleRelease(cube);
        LogQueueDestroy(m_log);
        TestFilesRemove();
        EXPECT_EQ(GrTestTextureCubeCount(), 0u);
        GrTest::TearDown();
    }

    HGrTextureCube Keep(HGrTextureCube cube) {
        m_cubes.push_back(cube);
        return cube;
    }

    // Taking empties the log, so a later call returns just the messages since this one.
    std::vector<std::u16string> TakeLog() { return TestLogTake(m_log); }

    // The cast is unchecked: pass cube handles only. The reference is good as long as the texture
    // lives.
    static CIGrTextureCubeData& Data(HGrTextureCube cube) {
        return *static_cast<CIGrTextureCubeData*>(IGrTextureFromHandle(cube)->m_data);
    }

    // One texel of a face level as the back end receives it, in ARGB 8888.
    static uint32_t Pull(HGrTextureCube cube, uint32_t face, uint32_t level) {
        // Room for faces up to 64 x 64, with rows of 64 * 4 bytes. The fill value makes a texel
        // that was never written fail the comparison; reading one texel is enough because the
        // faces are of one colour.
        std::vector<uint32_t> texels(64 * 64, 0xDEADBEEF);
        DdiTextureCubeBlt(GrTextureGetId(cube), face, texels.data(), GR_FORMAT_ARGB_8888, 64 * 4,
                          level);
        return texels[0];
    }

    LogQueueReader* m_log = nullptr;
    std::vector<HGrTextureCube> m_cubes;
};

TEST_F(GrCubeTest, FacesFromBitsKeepTheirColoursDownTheBuiltLevels) {
    uint8_t*** faces = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 8}, 1);
    for (uint32_t f = 0; f < 6; ++f) {
        auto* texels = reinterpret_cast<uint32_t*>(faces[f][0]);
        std::fill(texels, texels + 64, s_colors[f]);
    }
    HGrTextureCube cube = Keep(GrTextureCubeCreate({faces, GR_FORMAT_ARGB_8888, {8, 8}, 1, 0}));
    // Without the ownership flag the caller keeps its block. Freeing it before the pulls shows
    // that the texture works from its own copy.
    GrImageFree(faces);
    Coord2u dims;
    uint32_t levels, flags;
    Data(cube).GetDeviceInfo(&dims, &levels, &flags);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(levels, 4u);   // the full chain down to 1 x 1
    EXPECT_EQ(DdiTextureGetType(GrTextureGetId(cube)), uint32_t(DDI_TEXTURE_CUBE));
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t level : {0u, 3u})
            EXPECT_EQ(Pull(cube, f, level), s_colors[f]) << "face " << f << " level " << level;
}

TEST_F(GrCubeTest, TransferredFacesAreAdoptedOnlyWhenTheyHoldEveryLevel) {
    // A full chain in the cube layout is taken as it is.
    uint8_t*** full = ImgMemAllocCube(GR_FORMAT_DXT1, {8, 8}, 0);
    HGrTextureCube adopted =
        Keep(GrTextureCubeCreate({full, GR_FORMAT_DXT1, {8, 8}, 4, GR_TEXTURE_TRANSFER_OWNERSHIP}));
    // The same pointer means nothing was copied; the texture now owns the block, so the test must
    // not free it. 8 x 8 needs the levels 8, 4, 2 and 1, which this block has.
    EXPECT_EQ(Data(adopted).m_bits, full);
    EXPECT_EQ(Data(adopted).m_levels, 4u);
    // One level where four are wanted: copied into a new block and the given one freed (the leak
    // checker sees to the freeing).
    uint8_t*** single = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 8}, 1);
    for (uint32_t f = 0; f < 6; ++f) {
        auto* texels = reinterpret_cast<uint32_t*>(single[f][0]);
        std::fill(texels, texels + 64, s_colors[f]);
    }
    HGrTextureCube copied = Keep(GrTextureCubeCreate(
        {single, GR_FORMAT_ARGB_8888, {8, 8}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP}));
    // Only the addresses are compared: the block given away has been freed and must not be read.
    EXPECT_NE(Data(copied).m_bits, single);
    EXPECT_EQ(Data(copied).m_levels, 4u);
    // Level 3 was not in the given block, so its colour shows that the copy was made before the
    // missing levels were built.
    EXPECT_EQ(Pull(copied, 2, 3), s_colors[2]);
}

TEST_F(GrCubeTest, RequestsForOneFileShareOneTextureAndAddTheirFlags) {
    TestFilesAdd(u"sky.dds", CubeFile({8, 8}, s_colors));
    HGrTextureCube first = Keep(GrTextureCubeCreateFromFile(u"sky.dds", 0));
    // Names that differ only in case mean the same file. The flag 0x8 of this request has to turn
    // up in the data that the first handle sees.
    HGrTextureCube second = Keep(GrTextureCubeCreateFromFile(u"SKY.dds", 0x8));
    HGrTextureCube flat = Keep(GrTextureCubeCreateFromFile(u"sky.dds", GR_TEXTURE_NO_MIP_LEVELS));
    EXPECT_EQ(GrTextureGetId(first), GrTextureGetId(second));
    EXPECT_EQ(&Data(first), &Data(second));
    EXPECT_NE(&Data(first), &Data(flat));   // another mip setting is another texture
    EXPECT_EQ(GrTestTextureCubeCount(), 2u);
    EXPECT_TRUE(Data(first).m_flags & 0x8);
    // Three requests, two opens: one for the shared cube and one for the cube without mip levels.
    EXPECT_EQ(TestFilesOpenCount(u"sky.dds"), 2u);
    EXPECT_EQ(Pull(first, 5, 0), s_colors[5]);
    Coord2u dims;
    uint32_t levels, flags;
    Data(flat).GetDeviceInfo(&dims, &levels, &flags);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(TakeLog(), std::vector<std::u16string>{});
}

TEST_F(GrCubeTest, RefusedFilesShowTheTransparentPlaceholder) {
    struct Case {
        const char16_t* name;
        std::vector<uint8_t> content;
        const char16_t* warning;
    };
    // One file for each way to be refused: 2 x 2 is too small, 12 is no power of two, 200 equal
    // bytes have no DDS header, and the last is never added.
    const Case cases[] = {
        {u"tiny.dds", CubeFile({2, 2}, s_colors), u"Cube texture 'tiny.dds' dimensions too small"},
        {u"odd.dds", CubeFile({12, 12}, s_colors),
         u"Cube texture 'odd.dds' dimensions not a power of two"},
        {u"junk.dds", std::vector<uint8_t>(200, 0x5A),
         u"Cube texture 'junk.dds' format unrecognized"},
        {u"gone.dds", {}, u"Cube texture 'gone.dds' file not found"},
    };
    for (const Case& c : cases) {
        // The message takes the first four characters, plain ASCII, to narrow the name; every name
        // here is at least that long.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + 4));
        if (!c.content.empty())
            TestFilesAdd(c.name, c.content);
        HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(c.name, 0));
        EXPECT_EQ(TakeLog(), std::vector<std::u16string>{c.warning});
        CIGrTextureCubeData& data = Data(cube);
        EXPECT_EQ(data.m_valid, 0u);
        EXPECT_EQ(data.GetFormat(), uint32_t(GR_FORMAT_DXT1));
        // The placeholder is 4 x 4 with the levels 4, 2 and 1, whatever size the refused file had.
        EXPECT_EQ(data.m_dims.x, 4u);
        EXPECT_EQ(data.m_levels, 3u);
        for (uint32_t face : {0u, 5u})
            EXPECT_EQ(Pull(cube, face, 0) >> 24, 0u);   // transparent
    }
}

TEST_F(GrCubeTest, APendingCubeHandsTheBackEndThePlaceholderAtEveryLevel) {
    TestFilesAdd(u"slow.dds", CubeFile({16, 16}, s_colors), 1000);
    HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(u"slow.dds", 0));
    CIGrTextureCubeData& data = Data(cube);
    // No bits yet: the load is still pending, and the format reported below is the placeholder's,
    // not the file's ARGB 8888.
    ASSERT_FALSE(data.m_bits);
    EXPECT_EQ(data.GetFormat(), uint32_t(GR_FORMAT_DXT1));
    // Level 2 of the 4 x 4 placeholder is one texel, transparent black; nothing past it written.
    std::vector<uint32_t> texels(4 * 4, 0xDEADBEEF);
    // Rows are 16 bytes, 4 texels. A DXT1 block always decodes to 4 x 4 texels, so the copy must
    // be cut to the level's 4 >> 2 = 1: texels 1 and 4 are its neighbours to the right and below.
    DdiTextureCubeBlt(GrTextureGetId(cube), 3, texels.data(), GR_FORMAT_ARGB_8888, 16, 2);
    EXPECT_EQ(texels[0] >> 24, 0u);
    EXPECT_EQ(texels[1], 0xDEADBEEFu);
    EXPECT_EQ(texels[4], 0xDEADBEEFu);
    // The device asking for its information finishes the load.
    Coord2u dims;
    uint32_t levels, flags;
    data.GetDeviceInfo(&dims, &levels, &flags);
    EXPECT_EQ(dims.x, 16u);
    EXPECT_EQ(levels, 5u);
    // Level 4 is the 1 x 1 end of the chain 16, 8, 4, 2, 1, built from the file's single level.
    EXPECT_EQ(Pull(cube, 3, 4), s_colors[3]);
}

TEST_F(GrCubeTest, AMissingArchiveFileIsRetriedEveryTenFramesWithoutAWarning) {
    char16_t name[3];
    BuildArchiveFilePath(0xABC, name);
    HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(name, 0));
    EXPECT_EQ(TestFilesOpenCount(name), 1u);
    // The create made the first attempt. Nine frame ends must not open the file again; the tenth,
    // after the file has been added, does.
    for (uint32_t frame = 0; frame < 9; ++frame)
        IGrTextureCubeEndFrame();
    EXPECT_EQ(TestFilesOpenCount(name), 1u);
    TestFilesAdd(name, CubeFile({8, 8}, s_colors));
    IGrTextureCubeEndFrame();
    EXPECT_EQ(TestFilesOpenCount(name), 2u);
    // A missing file with an ordinary name logs a warning; one named by an archive id stays
    // silent, since it may still arrive.
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Pull(cube, 1, 0), s_colors[1]);
}

}   // namespace

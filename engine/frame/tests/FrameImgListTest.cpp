// Frame image lists: where images lie in their pages, index reuse, pages and materials made as
// images are written, copies and stand-alone image textures, and refused arguments.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "base/testing/TestFiles.h"

namespace {

// Each test runs on a fake graphics back end with test files in place. Handles the tests obtain go
// through Keep, and TearDown releases them before the fake back end they were made on is removed,
// so that order must stay.
class FrameImgListTest : public testing::Test {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        TestFilesInstall();
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleRelease(handle);
        // One test turns record mode on. Resetting it here, not in that test, keeps the mode from
        // leaking into later tests whichever way that one ends.
        ErrAssertSetRecordMode(false);
        TestFilesRemove();
        GrFakeDdiRemove();
    }
    // A null handle is reported as a non-fatal failure and passed on, but not stored, so TearDown
    // never releases null.
    HHandle Keep(HHandle handle) {
        EXPECT_TRUE(handle);
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    HFrameImageList Blank(uint32_t w, uint32_t h) {
        const uint32_t dims[2] = {w, h};
        return Keep(FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 4));
    }
    // A source texture of one colour.
    HGrTexture Solid(Coord2u dims, uint32_t color) {
        // One level is asked for, so only bits[0] is filled, as dims.x * dims.y texels of 32 bits.
        // The block is freed once the texture exists, so the texture must not need it after
        // GrTextureCreate returns.
        uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        std::fill_n(reinterpret_cast<uint32_t*>(bits[0]), dims.x * dims.y, color);
        HGrTexture texture = GrTextureCreate({bits, GR_FORMAT_ARGB_8888, dims, 1, 0});
        GrImageFree(bits);
        return Keep(texture);
    }
    // The ids of the textures a material samples, bottom layer first.
    static std::vector<uint32_t> MaterialTextureIds(HGrMaterial material) {
        // This reaches past the public handle into the material's own object, so a change to how
        // its collage stores textures breaks the helper. Ids are compared because a remade page
        // shows up as a different texture.
        auto* ptr = static_cast<CIGrMaterial*>(HandleGet(material, GR_MATERIAL_KEY));
        std::vector<uint32_t> ids;
        for (CIGrTexture* texture : ptr->m_collage->m_texture)
            ids.push_back(IGrTextureGetId(texture));
        return ids;
    }
    // The image's material (kept) and its texture coordinates.
    HGrMaterial Image(HFrameImageList list, uint32_t index, Vector2* dims, Vector2* pos) {
        // Every call stores one more handle, even when the list gives the same material twice, so
        // each fetch is matched by one release.
        return Keep(FrameImgListGetImage(list, index, dims, pos));
    }

    std::vector<HHandle> m_handles;
};

// A position is the image's corner plus half a texel, over the page size, and a size is the image
// less one texel. With 32-texel images in 256-texel art there are 8 to a row, so index 10 is
// column 2 of row 1: x is 64.5 / 256 and y is 32.5 / 256.
TEST_F(FrameImgListTest, ImagesLieRowByRowInPagesAndAreInsetByHalfATexel) {
    const uint32_t img[2] = {32, 32};
    const uint32_t art[2] = {256, 256};
    HFrameImageList cut =
        Keep(FrameImgListCreate(GR_FORMAT_ARGB_8888, 0, 0, img, art, u"art.tga", 64));
    HFrameImageList blank = Blank(40, 24);
    // An index must be handed out before its image can be fetched. Four calls give 0 to 3, which
    // makes index 3 valid below.
    for (int i = 0; i < 4; ++i)
        FrameImgListNewIndex(blank);
    struct Case {
        HFrameImageList list;
        uint32_t index;
        Vector2 pos, dims;
    };
    // Index 63 is the last cell, column 7 of row 7, so its corner is 7 * 32 = 224. The blank
    // list's 40 x 24 image is measured against a 64 x 32 page, hence 39 / 64 and 23 / 32.
    for (const Case& c : {Case{cut, 10, {64.5f / 256, 32.5f / 256}, {31.0f / 256, 31.0f / 256}},
                          Case{cut, 0, {0.5f / 256, 0.5f / 256}, {31.0f / 256, 31.0f / 256}},
                          Case{cut, 63, {224.5f / 256, 224.5f / 256}, {31.0f / 256, 31.0f / 256}},
                          // one image per 64 x 32 page, always at the page's corner
                          Case{blank, 3, {0.5f / 64, 0.5f / 32}, {39.0f / 64, 23.0f / 32}}}) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        Vector2 dims, pos;
        Image(c.list, c.index, &dims, &pos);
        EXPECT_FLOAT_EQ(pos.x, c.pos.x);
        EXPECT_FLOAT_EQ(pos.y, c.pos.y);
        EXPECT_FLOAT_EQ(dims.x, c.dims.x);
        EXPECT_FLOAT_EQ(dims.y, c.dims.y);
    }
    // This size is in whole texels and has no inset, unlike the texture coordinates above.
    Vector2 imgDims = FrameImgListGetImgDims(blank);
    EXPECT_FLOAT_EQ(imgDims.x, 40.0f);
    EXPECT_FLOAT_EQ(imgDims.y, 24.0f);
}

TEST_F(FrameImgListTest, FreedIndicesComeBackLastFreedFirst) {
    HFrameImageList list = Blank(16, 16);
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(FrameImgListNewIndex(list), i);
    // Freeing 5 and then 7 leaves 7 on top, so the next calls give 7, then 5. With no freed index
    // left, numbering goes on at 8.
    FrameImgListFreeIndex(list, 5);
    FrameImgListFreeIndex(list, 7);
    EXPECT_EQ(FrameImgListNewIndex(list), 7u);
    EXPECT_EQ(FrameImgListNewIndex(list), 5u);
    EXPECT_EQ(FrameImgListNewIndex(list), 8u);
}

TEST_F(FrameImgListTest, WritingAPageRemakesItsMaterialWithEveryLayer) {
    HFrameImageList list = Blank(40, 24);
    // The list now has two layers, but only the first is written at the start, so the first
    // material samples one texture and not two.
    FrameImgListAddLayer(list, GR_FORMAT_ARGB_8888, 13, 0);
    for (int i = 0; i < 4; ++i)
        FrameImgListNewIndex(list);
    HGrTexture red = Solid({64, 64}, 0xFFFF0000);
    const uint32_t origin[2] = {0, 0};
    FrameImgListBlitTexture(list, 3, red, origin, 0, 0);

    Vector2 dims, pos;
    // The handle stays held through the second write, so the first material's textures can still
    // be compared after the page has a new one.
    HGrMaterial first = Image(list, 3, &dims, &pos);
    EXPECT_EQ(MaterialTextureIds(first).size(), 1u);
    // Fetched again without a write: the same material.
    EXPECT_EQ(MaterialTextureIds(Image(list, 3, &dims, &pos)), MaterialTextureIds(first));

    FrameImgListBlitTexture(list, 3, red, origin, 0, FRAME_IMGLIST_LAYER1);
    std::vector<uint32_t> both = MaterialTextureIds(Image(list, 3, &dims, &pos));
    // Fatal on purpose, because the next line reads both[0].
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], MaterialTextureIds(first)[0]);   // the first layer's page stays
}

TEST_F(FrameImgListTest, AnImageNobodyWroteDrawsFromABlankPage) {
    HFrameImageList list = Blank(8, 8);
    // The index is taken but never blitted to, and the image must still come with a material that
    // has one texture to sample.
    FrameImgListNewIndex(list);
    Vector2 dims, pos;
    EXPECT_EQ(MaterialTextureIds(Image(list, 0, &dims, &pos)).size(), 1u);
}

TEST_F(FrameImgListTest, BlitsCopiesAndImageTexturesCarryTheImage) {
    HFrameImageList src = Blank(40, 24);
    HFrameImageList dst = Blank(40, 24);
    FrameImgListAddLayer(dst, GR_FORMAT_ARGB_8888, 13, 0);
    // Both lists hand out 0 to 2, so that image 2 of src and image 1 of dst exist. The differing
    // indices show that the copy goes by image and not by equal position.
    for (int i = 0; i < 3; ++i) {
        FrameImgListNewIndex(src);
        FrameImgListNewIndex(dst);
    }
    // Image 2 of src: green, with a blue texel at (5, 4) through an offset blit.
    HGrTexture green = Solid({64, 64}, 0xFF00FF00);
    HGrTexture blue = Solid({4, 4}, 0xFF0000FF);
    const uint32_t origin[2] = {0, 0};
    FrameImgListBlitTexture(src, 2, green, origin, 0, 0);
    const int32_t offset[2] = {5, 4};
    // The rectangle takes a single texel of the 4 x 4 blue texture, and the offset passed to the
    // blit says where in the image it lands.
    const ImgRect one = {0, 0, 1, 1};
    FrameImgListBlit(src, 2, offset, blue, &one, 0, 0);
    // Only the first layer is copied. The second layer of dst gets its texel from the blit that
    // follows.
    FrameImgListCopyImage(dst, 1, src, 2, 0);
    // The second layer, clear but for one texel, goes over the first.
    const int32_t corner[2] = {2, 20};
    FrameImgListBlit(dst, 1, corner, blue, &one, 0, FRAME_IMGLIST_LAYER1);

    Vector2 dims, pos;
    // Both layers come back merged in one texture: (5, 4) is blue from the copied first layer, (2,
    // 20) is blue from the second, and the green shows wherever the second is clear.
    HGrTexture texture = Keep(FrameImgListGetImageTexture(dst, 1, &dims, &pos));
    EXPECT_FLOAT_EQ(pos.x, 0.5f / 64);
    EXPECT_FLOAT_EQ(pos.y, 0.5f / 32);
    EXPECT_FLOAT_EQ(dims.x, 39.0f / 64);
    EXPECT_FLOAT_EQ(dims.y, 23.0f / 32);
    EXPECT_EQ(GrTestTexel(texture, 0, 0), 0xFF00FF00u);
    // The last texel of the 40 x 24 image. Column 40, checked below, is the first one outside it.
    EXPECT_EQ(GrTestTexel(texture, 39, 23), 0xFF00FF00u);
    EXPECT_EQ(GrTestTexel(texture, 5, 4), 0xFF0000FFu);
    EXPECT_EQ(GrTestTexel(texture, 2, 20), 0xFF0000FFu);
    EXPECT_EQ(GrTestTexel(texture, 40, 0), 0u);   // outside the image the texture stays clear
}

TEST_F(FrameImgListTest, RefusedArgumentsGiveNoList) {
    // In record mode a failed assertion is noted and the call returns, so the test can check both
    // the null result and the text of the condition.
    ErrAssertSetRecordMode(true);
    const uint32_t img[2] = {32, 32};
    const uint32_t zeroW[2] = {0, 32};
    const uint32_t art[2] = {256, 256};
    const uint32_t narrow[2] = {16, 256};
    struct Case {
        const uint32_t* img;
        const uint32_t* art;
        const char16_t* file;
        const char* text;
    };
    // Each case breaks one rule: no file name, an image of zero width, and art 16 texels wide for
    // images of 32.
    for (const Case& c :
         {Case{img, art, nullptr, "artFilename"}, Case{zeroW, art, u"a", "imgDims.x"},
          Case{img, narrow, u"a", "artDims.x >= imgDims.x"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(FrameImgListCreate(GR_FORMAT_ARGB_8888, 0, 0, c.img, c.art, c.file, 1));
        EXPECT_STREQ(ErrAssertLastRecorded(), c.text);
    }
}

using FrameImgListDeathTest = FrameImgListTest;

TEST_F(FrameImgListDeathTest, MisuseEndsTheProgram) {
    HFrameImageList list = Blank(16, 16);
    HFrameImageList other = Blank(16, 8);
    FrameImgListNewIndex(list);
    FrameImgListNewIndex(list);
    FrameImgListNewIndex(other);
    // Index 0 stays in use, 1 is freed and 2 was never handed out, which gives the checks below
    // one index of each kind.
    FrameImgListFreeIndex(list, 1);
    Vector2 dims, pos;
    // EXPECT_DEATH runs its statement in a child process, so list and other are unchanged here and
    // serve the next check.
    EXPECT_DEATH(FrameImgListGetImage(list, 2, &dims, &pos), "index < m_nextIndex");
    EXPECT_DEATH(FrameImgListGetImage(list, 1, &dims, &pos), "index != \\*ptr");
    // Index 0 is valid in both lists, so the only thing wrong is the size, 16 x 16 against 16 x 8.
    EXPECT_DEATH(FrameImgListCopyImage(list, 0, other, 0, 0), "m_imgDims == srcList.m_imgDims");
    EXPECT_DEATH(FrameImgListGetImage(nullptr, 0, &dims, &pos), "imgList");
    // This call runs in the test's own process and fills the last free layer, so the same call in
    // the child goes past the limit.
    FrameImgListAddLayer(list, GR_FORMAT_ARGB_8888, 13, 0);
    EXPECT_DEATH(FrameImgListAddLayer(list, GR_FORMAT_ARGB_8888, 13, 0), "layer < LAYERS");
}

TEST_F(FrameImgListDeathTest, BlankImagesOver512TexelsAreRefusedAtCreation) {
    // Each pair breaks the limit in one direction only, so width and height are both shown to be
    // checked.
    for (auto [w, h] : {std::pair{513u, 16u}, std::pair{16u, 600u}}) {
        const uint32_t dims[2] = {w, h};
        EXPECT_DEATH(FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 1), "<= 512");
    }
    const uint32_t most[2] = {512, 512};
    // Exactly 512 in both directions is still accepted. Keep fails the test if the list is null.
    Keep(FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, most, 1));
}

}   // namespace

// A frame drawn by the render cycle through the renderer core on the software device, captured
// headless as the render ends: what its content layers put on the screen, pixel for pixel. Its
// text is a coded string decoded from a string file the writer made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/TestFiles.h"
#include "base/testing/TestGolden.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/gr/img/GrImage.h"
#include "engine/text/Text.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"
#include "tools/strings/StringGen.h"

namespace {

// English string file 0, held in memory: the text system opens it by its pseudo path.
const char16_t kStringPath[] = u"strings-0";

// Only the screen's top-left corner is compared.
constexpr Coord2u kFrameCapture = {192, 64};
constexpr uint32_t kFrameClear = 0xFF204060;

class FrameEndToEndTest : public FrameSoftTest {
protected:
    void TearDown() override {
        TextTestResetContext();
        TestFilesRemove();
        FrameSoftTest::TearDown();
    }

    // A 32 x 32 image list entry of four 16 x 16 blocks: blocks[by * 2 + bx], row 0 at the top.
    uint32_t Image(const uint32_t blocks[4]) {
        constexpr Coord2u dims = {32, 32};
        const uint32_t imgDims[2] = {dims.x, dims.y};
        m_list = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 7, 0x12, imgDims, 1);
        EXPECT_TRUE(m_list);
        m_held.push_back(m_list);
        uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
        for (uint32_t y = 0; y < dims.y; ++y)
            for (uint32_t x = 0; x < dims.x; ++x)
                texels[y * dims.x + x] = blocks[y / 16 * 2 + x / 16];
        HGrTexture source = GrTextureCreate({bits, GR_FORMAT_ARGB_8888, dims, 1, 0});
        GrImageFree(bits);
        uint32_t index = FrameImgListNewIndex(m_list);
        const uint32_t origin[2] = {0, 0};
        FrameImgListBlitTexture(m_list, index, source, origin, 0, 0);
        HandleRelease(source);
        return index;
    }

    HFrameImageList m_list = nullptr;
};

TEST_F(FrameEndToEndTest, TextOverAnImageListImageMatchesItsGoldenImage) {
    UseBuiltInFontAtCell();

    // The line is string 5 of the English files, decoded for the frame before it first draws.
    constexpr uint32_t kStringId = 5;
    TextTestResetContext();
    TestFilesInstall();
    TestFilesAdd(kStringPath, StringGenFile(0, {{kStringId, u"Quelvane gjy!"}}));
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);   // the file is already there
    const char16_t* const files[] = {kStringPath};
    TextSetLanguageFiles(0, 1, files);
    std::u16string text;
    On(PROC_A, FRAME_MSG_TEXT_DECODED, [&](const FrameMsgHdr*, void* payload, void*) {
        text = static_cast<FrameMsgTextDecoded*>(payload)->text;
        return 0u;
    });

    // Red, green / blue, white.
    const uint32_t blocks[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const uint32_t image = Image(blocks);
    On(PROC_A, FRAME_MSG_CONTENT_REBUILD, [&](const FrameMsgHdr* hdr, void* payload, void*) {
        auto* params = static_cast<FrameContentLayersParams*>(payload);
        const RectF& client = params->clientRect;
        if (params->layers & 1u << 5) {
            const RectF rect = {4, client.y1 - 36, 36, client.y1 - 4};
            FrameContentAddImage(hdr->frameId, &rect, m_list, image, 5, nullptr);
        }
        if (params->layers & 1u << 6) {
            // Over the image's right half, so the text must be drawn after it.
            const RectF rect = {24, client.y0, client.x1, client.y1};
            FrameContentAddText(hdr->frameId, text.data(), uint32_t(text.size()), &rect,
                                FRAME_TEXT_CENTER_V, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFE080,
                                nullptr, nullptr, 6);
        }
        return 0u;
    });
    const Vector2 size = {float(kFrameCapture.x) - 8, float(kFrameCapture.y) - 8};
    const Vector2 pos = {4, float(kScreenH) - 4 - size.y};   // y runs upward from the bottom
    FrameId frame = Make(0, PROC_A);
    FrameSetRect(frame, &pos, &size);
    FrameDecodeText(frame, TextEncode(kStringId), 0);
    ASSERT_EQ(text, u"Quelvane gjy!");   // the file is at hand: decoded within the call

    std::vector<uint32_t> pixels = Render(frame, kFrameCapture, kFrameClear);
    EXPECT_FLOAT_EQ(FrameGetUnitsPerPixel(), 1.0f);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kFrameCapture.x, kFrameCapture.y),
                          std::filesystem::path(FRAME_E2E_GOLDEN_DIR) / "text-over-image.png"));
}

}   // namespace

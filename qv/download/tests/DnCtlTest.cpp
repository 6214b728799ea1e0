#include "qv/download/DnCtl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compress/Cmp.h"
#include "platform/win32/Win32Window.h"
#include "qv/download/DnDlg.h"

namespace {

// A window painted into a buffer of the test's own, black before each paint.
class CDnTestWindow : public DnDialog {
public:
    explicit CDnTestWindow(uint32_t width = 64, uint32_t height = 16)
        : DnDialog("test", width, height), m_buffer(size_t(width) * height * 3) {}
    void PaintAll() {
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        Paint(m_buffer.data(), Width());
    }
    uint32_t Rgb(int32_t x, int32_t y) {
        uint8_t* p = PixelAt(x, y);
        return uint32_t(p[2] << 16 | p[1] << 8 | p[0]);
    }
    // One row of the bitmap as '#' (lit) and '.' (black).
    std::string Row(int32_t y, int32_t x0, int32_t x1) {
        std::string row;
        for (int32_t x = x0; x < x1; ++x)
            row += Rgb(x, y) ? '#' : '.';
        return row;
    }
    std::vector<uint8_t> m_buffer;
};

class DnCtlFixture : public testing::Test {
protected:
    void SetUp() override { Win32WindowSetHeadless(true); }
};

// Builds a block from two RGB565 colours and sixteen indices.
std::vector<uint8_t> Block(uint16_t c0, uint16_t c1, const uint8_t (&index)[16]) {
    std::vector<uint8_t> b = {
        uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i)
        b[4 + i / 4] |= uint8_t(index[i] << (i % 4 * 2));
    return b;
}

TEST(DnDxt1, DecodesBothBlockFormsWithExpandedColours) {
    const uint8_t order[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    struct Case {
        uint16_t c0, c1;
        uint32_t want[4];
    };
    const Case cases[] = {
        // Four colours (c0 > c1): white and red, thirds between them.
        {0xFFFF, 0xF800, {0xFFFFFFFF, 0xFFFF0000, 0xFFFFAAAA, 0xFFFF5555}},
        // Three colours and transparency (c0 <= c1): 5 and 6 bits repeat their top bits.
        {0x0841, 0xFFFF, {0xFF080808, 0xFFFFFFFF, 0xFF848484, 0x00000000}},
        // Equal colours are the three-colour form.
        {0x001F, 0x001F, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
        std::vector<uint8_t> block = Block(c.c0, c.c1, order);
        uint32_t texels[16];
        DnDxt1DecodeBlock(block.data(), texels);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(texels[i], c.want[order[i]]) << i;
    }
}

TEST(DnImage, DecodeChecksSizesAndData) {
    std::vector<uint8_t> blocks(8 * 16, 0x5A);   // 16 x 16: sixteen blocks, stored as they are
    DnImage image;
    ASSERT_TRUE(DnImageDecode(16, 16, blocks.data(), 128, 128, &image));
    EXPECT_EQ(std::vector<uint8_t>(image.blocks, image.blocks + image.bytes), blocks);
    DnImageFree(&image);

    std::vector<uint8_t> coded(128);
    uint32_t codedBytes = 0;
    CmpCompress(coded.data(), &codedBytes, blocks.data(), 128, nullptr, 0, 0);
    ASSERT_LT(codedBytes, 128u);
    ASSERT_TRUE(DnImageDecode(16, 16, coded.data(), codedBytes, 128, &image));
    EXPECT_EQ(std::vector<uint8_t>(image.blocks, image.blocks + image.bytes), blocks);
    DnImageFree(&image);

    struct Bad {
        uint32_t width, height, codedBytes, bytes;
    };
    for (const Bad& b : {Bad{6, 8, 32, 32}, Bad{8, 8, 32, 24}, Bad{0, 8, 0, 0}, Bad{8, 8, 40, 32},
                         Bad{8, 8, 12, 32}}) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << " " << b.codedBytes);
        std::vector<uint8_t> data(40, 0xFF);   // garbage where the coded form is decoded
        EXPECT_FALSE(DnImageDecode(b.width, b.height, data.data(), b.codedBytes, b.bytes, &image));
        EXPECT_EQ(image.blocks, nullptr);
    }

    for (uint32_t kind = 0; kind < DN_IMAGES; ++kind) {
        const DnImage& embedded = DnImageGet(EDnImage(kind));
        EXPECT_TRUE(embedded.blocks && embedded.width % 4 == 0 && embedded.height % 4 == 0);
    }
}

TEST_F(DnCtlFixture, BarsClampTheirValues) {
    CDnTestWindow w(64, 40);
    AlertWindowAddControls(&w, DnCtlBar({0, 0, 32, 2}, 1, 0, 0xFFFFFFFF),
                           DnCtlPercentBar({0, 4, 64, 40}, 2, 0, 0xFF00FF00, 0xFFFF0000),
                           static_cast<DnCtl*>(nullptr));
    struct Case {
        uint32_t bar, percent;
        int32_t barEnd, fillEnd;
    };
    // Bar: x0 + 32 x min(v, 4096) / 4096. Percent bar: from x0 + 2 over (p x 60 + 50) / 100.
    for (const Case& c : {Case{0, 0, 0, 2}, Case{2048, 50, 16, 32}, Case{4095, 99, 31, 61},
                          Case{9000, 250, 32, 62}}) {
        SCOPED_TRACE(testing::Message() << c.bar << " " << c.percent);
        w.SetControlValue(1, c.bar);
        w.SetControlValue(2, c.percent);
        w.PaintAll();
        EXPECT_EQ(w.Row(0, 0, 34),
                  std::string(size_t(c.barEnd), '#') + std::string(size_t(34 - c.barEnd), '.'));
        // Row 6 lies above the centred text; the frame is 2 pixels wide at both ends.
        for (int32_t x = 2; x < 62; ++x)
            EXPECT_EQ(w.Rgb(x, 6) == 0x00FF00u, x < c.fillEnd) << x;
        EXPECT_EQ(w.Rgb(62, 6), 0x00FF00u);
    }
}

TEST_F(DnCtlFixture, PatternImageAndShadingRepeatAndKeepTransparentTexels) {
    CDnTestWindow w(16, 8);
    const uint32_t stripes[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    // One 4 x 4 picture: white left half, transparent right half.
    const uint8_t halves[16] = {1, 1, 3, 3, 1, 1, 3, 3, 1, 1, 3, 3, 1, 1, 3, 3};
    std::vector<uint8_t> block = Block(0x0000, 0xFFFF, halves);
    const DnImage picture = {4, 4, block.data(), 8};
    AlertWindowAddControls(&w, DnCtlPattern({0, 0, 16, 8}, stripes, 3),
                           DnCtlImage({0, 0, 10, 4}, picture),
                           DnCtlShadedImage({0, 4, 16, 8}, picture), static_cast<DnCtl*>(nullptr));
    w.PaintAll();
    // Columns repeat x mod 3 where the picture is transparent; the picture repeats every 4
    // pixels and stops at the rectangle's edge (x 10).
    std::vector<uint32_t> top, bottom;
    for (int32_t x = 0; x < 12; ++x) {
        top.push_back(w.Rgb(x, 1));
        bottom.push_back(w.Rgb(x, 5));
    }
    const uint32_t W = 0xFFFFFF, B = 0x0000FF, G = 0x00FF00, R = 0xFF0000;
    EXPECT_EQ(top, (std::vector<uint32_t>{W, W, R, B, W, W, B, G, W, W, G, R}));
    // Shading multiplies by white (no change) and leaves transparent texels alone.
    EXPECT_EQ(bottom, (std::vector<uint32_t>{B, G, R, B, G, R, B, G, R, B, G, R}));
}

TEST_F(DnCtlFixture, SweepShiftsOnlyKeyedPixelsInItsBand) {
    CDnTestWindow w(256, 4);
    const uint32_t grey[1] = {0xFF808080};
    AlertWindowAddControls(&w, DnCtlPattern({0, 0, 256, 4}, grey, 1),
                           DnCtlFill({0, 2, 256, 4}, 0xFF101010),   // below the low key
                           DnCtlSweep({0, 0, 256, 4}, 1, 200, 0x00404040, 0x00C0C0C0, 0x00FFFFFF),
                           static_cast<DnCtl*>(nullptr));
    w.PaintAll();
    EXPECT_EQ(w.Rgb(71, 0), 0x808080u);    // before the band (200 - 128)
    EXPECT_EQ(w.Rgb(72, 0), 0x808080u);    // ramp level 0
    EXPECT_EQ(w.Rgb(136, 0), 0xBFBFBFu);   // level 32 of 64: halfway to white
    EXPECT_EQ(w.Rgb(200, 0), 0x808080u);   // past the position
    EXPECT_EQ(w.Rgb(136, 3), 0x101010u);   // outside the key colours
}

}   // namespace

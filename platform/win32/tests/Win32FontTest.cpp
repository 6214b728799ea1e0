/*
 * Checks font metrics, text width and drawing without comparing against stored images. Text is
 * drawn on a small white RGB surface, the surface is scanned for pixels that are no longer white,
 * and the bounds and count of those pixels are held against the reported widths, the baseline or
 * the clip. Limits are loose where the result depends on the glyph shapes of the installed face.
 */
#include "platform/win32/Win32Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/tests/support/Win32HostFake.h"

namespace {

constexpr uint32_t W = 200, H = 60;

// Bounds start inverted, so the first drawn pixel sets all four. With nothing drawn they stay
// inverted and count is 0.
struct Ink {
    int32_t left = W, top = H, right = -1, bottom = -1;   // inclusive bounds of drawn pixels
    uint32_t count = 0;
};

Ink FindInk(const std::vector<uint8_t>& pixels) {
    Ink ink;
    for (int32_t y = 0; y < (int32_t)H; ++y) {
        for (int32_t x = 0; x < (int32_t)W; ++x) {
            const uint8_t* p = &pixels[((size_t)y * W + x) * 3];
            // Anything short of pure white counts as drawn, so faint smoothed edges widen the
            // bounds too.
            if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Starts from a fresh white surface per call, so the result holds the ink of this text alone. A
// white colour would leave nothing to find.
Ink Draw(Win32Font* font, const std::u16string& text, int32_t x, int32_t baseline,
         const Win32Rect& clip, uint32_t colour = 0) {
    std::vector<uint8_t> pixels(W * H * 3, 0xFF);
    Win32FontDrawText(font, pixels.data(), W, H, x, baseline, colour, clip, text.data(),
                      (uint32_t)text.size());
    return FindInk(pixels);
}

const Win32Rect kWhole = {0, 0, (int32_t)W, (int32_t)H};

TEST(Win32Font, HeightsFollowTheSignConvention) {
    struct Case {
        int32_t height;
        int32_t wantCell;
    };   // wantCell 0: only above the em
    // A negative height asks for the em and a positive one for the whole cell. For -15 a cell of
    // 18 would mean an internal leading of 18 - 15 = 3; for 18 the cell must be exactly 18.
    for (const Case& c : {Case{-15, 0}, Case{-22, 0}, Case{18, 18}, Case{30, 30}}) {
        SCOPED_TRACE(c.height);
        Win32Font* font = Win32FontCreate(c.height, false, false);
        ASSERT_NE(font, nullptr);
        Win32FontMetrics m;
        Win32FontGetMetrics(font, &m);
        EXPECT_EQ(m.height, m.ascent + m.descent);
        if (c.wantCell) {
            EXPECT_EQ(m.height, c.wantCell);
        } else {
            EXPECT_GT(m.height, -c.height);   // the cell holds accents above the characters
            EXPECT_EQ(m.internalLeading, m.height + c.height);
        }
        Win32FontDelete(font);
    }
}

TEST(Win32Font, WidthMatchesWhatIsDrawnAndBoldIsWider) {
    Win32Font* regular = Win32FontCreate(-15, false, false);
    Win32Font* bold = Win32FontCreate(-15, true, false);
    ASSERT_TRUE(regular && bold);
    std::u16string text = u"Download";
    int32_t width = Win32FontTextWidth(regular, text.data(), (uint32_t)text.size());
    EXPECT_GT(Win32FontTextWidth(bold, text.data(), (uint32_t)text.size()), width);
    Ink ink = Draw(regular, text, 10, 30, kWhole);
    EXPECT_GE(ink.left, 10);
    // The bound is inclusive, so ink may touch the one column just past the advance.
    EXPECT_LE(ink.right, 10 + width);
    EXPECT_GT(ink.right, 10 + width - 4);   // the last glyph ends close to the advance
    EXPECT_LE(ink.bottom, 30);              // no descenders in the text
    Win32FontDelete(regular);
    Win32FontDelete(bold);
}

TEST(Win32Font, ClipAndUnderline) {
    Win32Font* plain = Win32FontCreate(-15, false, false);
    Win32Font* underlined = Win32FontCreate(-15, false, true);
    ASSERT_TRUE(plain && underlined);
    // The text starts left of the clip and is wide enough to cross it. Right and bottom are
    // exclusive: 60 and 27 allow ink up to 59 and 26.
    Ink clipped = Draw(plain, u"Wide text here", 0, 30, {20, 22, 60, 27});
    EXPECT_GE(clipped.left, 20);
    EXPECT_LE(clipped.right, 59);
    EXPECT_GE(clipped.top, 22);
    EXPECT_LE(clipped.bottom, 26);
    // Needed because the four checks above also pass on inverted bounds, when nothing was drawn at
    // all.
    EXPECT_GT(clipped.count, 0u);
    // No letter in "ace" descends, so ink well below the baseline must be the underline.
    Ink line = Draw(underlined, u"ace", 10, 30, kWhole);
    EXPECT_GT(line.bottom, 30);   // the underline runs below the baseline
    // A clip reaching past the surface is cut to it.
    EXPECT_GT(Draw(plain, u"x", -3, 10, {-50, -50, 1000, 1000}).count, 0u);
    Win32FontDelete(plain);
    Win32FontDelete(underlined);
}

TEST(Win32Font, CharactersTheFaceLacksComeFromTheFallback) {
    Win32Font* font = Win32FontCreate(-16, false, false);
    ASSERT_NE(font, nullptr);
    std::u16string cjk = u"\u4E2D\u6587";   // two ideographs
    int32_t width = Win32FontTextWidth(font, cjk.data(), (uint32_t)cjk.size());
    // At an em of 16 two full-width glyphs advance about 32; 28 leaves room for rounding.
    EXPECT_GE(width, 2 * 14);   // full-width glyphs, not two narrow missing-glyph boxes
    EXPECT_GT(Draw(font, cjk, 0, 30, kWhole).count, 40u);
    std::u16string lone = u"\xD800";   // a lone surrogate is drawn as a replacement
    EXPECT_GT(Win32FontTextWidth(font, lone.data(), 1), 0);
    Win32FontDelete(font);
}

TEST(Win32Font, MissingFilesGiveNoFont) {
    // Stands in for the host while in scope, so the font folder can be changed between the two
    // creations.
    CWin32HostFake host;
    host.fontFolder = "/nonexistent-font-folder";
    EXPECT_EQ(Win32FontCreate(-15, false, false), nullptr);
    host.fontFolder = "/usr/share/fonts/truetype";   // without its closing slash
    Win32Font* font = Win32FontCreate(-15, false, false);
    EXPECT_NE(font, nullptr);
    Win32FontDelete(font);
    // Measuring with no font gives 0, so a failed creation can be passed on without a check.
    EXPECT_EQ(Win32FontTextWidth(nullptr, u"a", 1), 0);
}

}   // namespace

// Character select's selector drawn by the render cycle on the software device with the realm's
// art and character pieces, read back headless: eight cards, the first chosen, each on the arc's
// visible part a live portrait of one of the realm's characters in front of its region's picture,
// over the band.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "qv/ui/char/tests/e2e/CharSoft.h"

namespace {

class CharSelectorGoldenTest : public CharSelectSoftTest {};

TEST_F(CharSelectorGoldenTest, EightCardsShowLivePortraits) {
    ASSERT_TRUE(MakeSelector());
    // A second of 16 ms frames: the carousel has faded in and every portrait is drawn.
    const Coord2u screen = {kScreenW, kScreenH};
    const std::vector<uint32_t> pixels = RenderFrames(screen, 60);
    // The selector's 300 rows at the screen's bottom.
    const uint32_t top = kScreenH - 300;
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(&pixels[size_t(top) * kScreenW], kScreenW, 300),
                                  std::filesystem::path(CHAR_GOLDEN_DIR) / "selector.png"));
}

}   // namespace

// The look pages of character creation drawn by the render cycle on the software device with the
// realm's art and the realm's character pieces, read back headless: the appearance group in its
// state with the hair style picker's cells showing live characters beside the preview doll.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "qv/const/Const.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/ui/game/charcreate/tests/e2e/CrLookSoft.h"

namespace {

class CrLookGoldenTest : public CrLookSoftTest {};

TEST_F(CrLookGoldenTest, AppearancePickersShowLiveCharacters) {
    const FrameId doll = FrameCreate(FRAME_ID_ROOT, 0, 4, CrAppearanceDollProc, m_ctx, u"Doll");
    ASSERT_TRUE(doll);
    const FrameId group = FrameCreate(FRAME_ID_ROOT, 0, 0, CrAppearanceProc, m_ctx, u"Appearance");
    ASSERT_TRUE(group);
    const Vector2 pos = {0, 768 - 480}, size = {680, 480};
    FrameSetRect(group, &pos, &size);
    CrContextSetState(m_ctx, 3);
    ShowWholeCells(group);

    // Two seconds of 16 ms frames: the cells have filled and faded in.
    const Coord2u capture = {680, 480};
    std::vector<uint32_t> pixels = RenderFrames(capture, 120);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                  std::filesystem::path(CR_GOLDEN_DIR) / "appearance.png"));
}

// The equipment colour group as state 4 opens it (the head's picker bright, the others resting)
// beside a colour grid of the creation colours at a large size, the third chosen: each swatch
// is the base cloth tone dyed with its colour.
TEST_F(CrLookGoldenTest, EquipmentColoursShowTheirDyes) {
    const FrameId group = FrameCreate(FRAME_ID_ROOT, 0, 5, CrItemColorProc, m_ctx, u"ItemColor");
    ASSERT_TRUE(group);
    const Vector2 pos = {0, 768 - 480}, size = {340, 480};
    FrameSetRect(group, &pos, &size);
    CrContextSetState(m_ctx, 4);

    std::vector<uint32_t> colors;
    for (uint32_t i = 0; const uint32_t color = ConstItemGetCreateColor(i); ++i)
        colors.push_back(color);
    ASSERT_GE(colors.size(), 3u);
    const GmCtlColorPickCreate create = {colors.data(), 0, 0, uint32_t(colors.size()), 2, 2};
    const FrameId grid = FrameCreate(FRAME_ID_ROOT, 0, 6, GmCtlColorPickProc,
                                     const_cast<GmCtlColorPickCreate*>(&create), u"Colors");
    ASSERT_TRUE(grid);
    const Vector2 gridPos = {360, 768 - 140}, gridSize = {256, 128};
    FrameSetRect(grid, &gridPos, &gridSize);

    const Coord2u capture = {640, 480};
    std::vector<uint32_t> pixels = RenderFrames(capture, 60);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                  std::filesystem::path(CR_GOLDEN_DIR) / "equipment-colors.png"));
}

}   // namespace

// The selection ring and the mission thumbnail drawn by the render cycle on the software device
// under the realm's art.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "qv/download/Download.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"

namespace {

constexpr Coord2u kSelectionCapture = {400, 160};
constexpr uint32_t kSelectionClear = 0xFF283038;

class UiSelectionGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        DownloadSetEnabled(0);   // the thumbnails ask for their pictures; no file client here
    }
    void TearDown() override {
        DownloadSetEnabled(1);
        UiArtSoftTest::TearDown();
    }
    // A frame at (x, y from the top) of size.
    FrameId Place(FrameId frame, Vector2 at, Vector2 size) {
        const Vector2 pos = {at.x, float(kScreenH) - at.y - size.y};
        FrameSetRect(frame, &pos, &size);
        return frame;
    }
};

TEST_F(UiSelectionGoldenTest, RingsBandTheirFramesAndThumbnailsShowTheirPicture) {
    // The ring in its two widths, and on a frame that is not square.
    Place(FrameCreate(FRAME_ID_ROOT, 0, 1, UiCtlAnimSelectionProc, nullptr, nullptr), {10, 10},
          {80, 80});
    Place(FrameCreate(FRAME_ID_ROOT, UI_ANIMSELECTION_STYLE_SLOW, 2, UiCtlAnimSelectionProc,
                      nullptr, nullptr),
          {100, 10}, {80, 80});
    Place(FrameCreate(FRAME_ID_ROOT, 0, 3, UiCtlAnimSelectionProc, nullptr, nullptr), {10, 100},
          {170, 50});
    // Mission 0's picture framed, and bare (captions are the text system's).
    Place(FrameCreate(FRAME_ID_ROOT, UI_MISSIONIMAGE_STYLE_NO_CAPTION, 4, UiCtlMissionImageProc,
                      FrameMsgWord(0), nullptr),
          {200, 10}, {90, 90});
    Place(FrameCreate(FRAME_ID_ROOT,
                      UI_MISSIONIMAGE_STYLE_NO_FRAME | UI_MISSIONIMAGE_STYLE_NO_CAPTION, 5,
                      UiCtlMissionImageProc, FrameMsgWord(0), nullptr),
          {300, 10}, {90, 90});

    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kSelectionCapture, kSelectionClear, 2);
    // The band is drawn, the ring's middle shows what lies behind it.
    auto at = [&](uint32_t x, uint32_t y) {
        return pixels[y * kSelectionCapture.x + x] & 0xFFFFFF;
    };
    EXPECT_NE(at(12, 50), kSelectionClear & 0xFFFFFF);
    EXPECT_EQ(at(50, 50), kSelectionClear & 0xFFFFFF);
    EXPECT_NE(at(345, 55), kSelectionClear & 0xFFFFFF);
    EXPECT_TRUE(TestGoldenMatches(
        TestImageFromXrgb(pixels.data(), kSelectionCapture.x, kSelectionCapture.y),
        std::filesystem::path(UI_CONTROLS_GOLDEN_DIR) / "selection.png"));
}

}   // namespace

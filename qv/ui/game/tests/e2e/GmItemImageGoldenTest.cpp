// Item cells drawn by the render cycle on the software device with the realm's art: empty cells in
// each slot frame and overlay, items in the fixed art with their stack counts, key labels and
// badges, a faded cell, and one whose icon is still on its way under the placeholder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/controls/GmCtlItemImage.h"

namespace {

constexpr Coord2u kItemsCapture = {560, 170};
constexpr uint32_t kItemsClear = 0xFF283038;
constexpr float kItemCellW = 60, kItemCellH = 58;
constexpr uint32_t kItemFixedArt = 197730;       // an icon file the archive holds
constexpr uint32_t kItemMissingArt = 0x7F0001;   // one it does not
constexpr uint32_t kItemHeld = 9001, kItemLate = 9002;

class GmItemImageGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        UiArtSoftTest::SetUp();
        PrefTestReset();
        PrefInitialize();   // the slot frame reads the rarity preference
        HFile file = FileOpenIdEx(m_archive->Get(), kItemFixedArt, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const uint8_t byte = 1;
        EXPECT_TRUE(FileWrite(file, &byte, 1));
        HandleRelease(file);
        m_items.emplace();
        m_items->data[kItemHeld] = {kItemFixedArt, 8, 0, 0, 2, 0};
        m_items->data[kItemLate] = {kItemMissingArt, 8, 0, 0, 2, 0};
        m_items->quantities[kItemHeld] = 25;
        m_items->quantities[kItemLate] = 1;
    }
    void TearDown() override {
        UiArtSoftTest::TearDown();
        PrefTestReset();
        m_items.reset();
        m_archive.reset();
    }
    // A cell at column, row of the sheet with the style, showing item (0: none).
    static FrameId Cell(uint32_t column, uint32_t row, uint32_t style, uint32_t item = 0) {
        GmCtlItemImageCreate create = {style | GM_CTL_ITEM_IMAGE_STYLE_NO_TIP, 0, item,
                                       item ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
        const FrameId cell = FrameCreate(FRAME_ID_ROOT, 0, 300 + row * 10 + column,
                                         GmCtlItemImageProc, &create, nullptr);
        EXPECT_TRUE(cell);
        const Vector2 size = {kItemCellW, kItemCellH};
        const Vector2 pos = {10 + column * (kItemCellW + 8),
                             float(kScreenH) - 14 - row * (kItemCellH + 22) - kItemCellH};
        FrameSetRect(cell, &pos, &size);
        return cell;
    }
    std::optional<CTestDefaultArchive> m_archive;
    std::optional<CItemCliFake> m_items;
};

}   // namespace

TEST_F(GmItemImageGoldenTest, ItemCellsMatchTheirGoldenImage) {
    constexpr uint32_t FIXED = GM_CTL_ITEM_IMAGE_STYLE_FIXED_ART;
    constexpr uint32_t COUNT = GM_CTL_ITEM_IMAGE_STYLE_COUNT;
    // Top row, empty: plain, selected, faded, highlighted, frame 2 with selected, no frame.
    Cell(0, 0, 0);
    Cell(1, 0, GM_CTL_ITEM_IMAGE_STYLE_SELECTED);
    Cell(2, 0, GM_CTL_ITEM_IMAGE_STYLE_FADED);
    Cell(3, 0, GM_CTL_ITEM_IMAGE_STYLE_HIGHLIGHT);
    Cell(4, 0, GM_CTL_ITEM_IMAGE_STYLE_FRAME_2 | GM_CTL_ITEM_IMAGE_STYLE_SELECTED);
    Cell(5, 0, GM_CTL_ITEM_IMAGE_STYLE_NO_FRAME);
    // Bottom row, items: its own count (25); counts 10, 250 and 1000 by override; an override of
    // 0 (no digits) with key 48 and badge B; key 95 with badge E; faded; the placeholder.
    Cell(0, 1, FIXED | COUNT, kItemHeld);
    const uint32_t overrides[] = {10, 250, 0};
    for (uint32_t i = 0; i < 3; ++i)
        FrameMsgSend(Cell(1 + i, 1, FIXED | COUNT, kItemHeld), GM_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                     FrameMsgWord(overrides[i]), nullptr);
    const FrameId keyed = FrameGetChild(FRAME_ID_ROOT, 313);
    FrameMsgSend(keyed, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, FrameMsgWord(48), nullptr);
    FrameMsgSend(keyed, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE,
                 FrameMsgWord(FIXED | COUNT | GM_CTL_ITEM_IMAGE_STYLE_BADGE_B), nullptr);
    FrameMsgSend(Cell(4, 1, FIXED | GM_CTL_ITEM_IMAGE_STYLE_BADGE_E, kItemHeld),
                 GM_CTL_ITEM_IMAGE_MSG_SET_KEY, FrameMsgWord(95), nullptr);
    Cell(5, 1, FIXED | GM_CTL_ITEM_IMAGE_STYLE_FADED | COUNT, kItemHeld);
    Cell(6, 1, FIXED, kItemLate);

    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kItemsCapture, kItemsClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kItemsCapture.x, kItemsCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "item-images.png"));
}

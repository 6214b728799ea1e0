// The item image: what a cell draws by its style and contents, the counts it answers, PvP indices
// from the server that name no row, and the placeholder that waits for a missing icon's file.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/testing/Testing.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/const/Const.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/game/controls/GmCtlItemImage.h"

namespace gmitemimage_test {
namespace {

constexpr uint32_t FIXED = GM_CTL_ITEM_IMAGE_STYLE_FIXED_ART;
constexpr uint32_t COUNT = GM_CTL_ITEM_IMAGE_STYLE_COUNT;

TEST(GmItemImageCells, CountsKeysFramesOverlaysAndRarityPickTheirCells) {
    struct Digits {
        uint32_t count;
        std::vector<uint32_t> digits;
    };
    // Digits come highest first and the return value says how many were written. Counts 0 and 1
    // give none, and 9999 fills the array of four.
    for (const Digits& c :
         {Digits{0, {}}, Digits{1, {}}, Digits{2, {2}}, Digits{10, {1, 0}}, Digits{250, {2, 5, 0}},
          Digits{1000, {1, 0, 0, 0}}, Digits{9999, {9, 9, 9, 9}}}) {
        uint32_t digits[4] = {};
        const uint32_t n = GmCtlItemImageDigits(c.count, digits);
        EXPECT_EQ(std::vector<uint32_t>(digits, digits + n), c.digits) << c.count;
    }
    // An override of 0 shows none; none shows the quantity again. The server's counts, quantity
    // or override, show as four digits at most.
    EXPECT_EQ(GmCtlItemImageShownCount(0, 25), 0u);
    EXPECT_EQ(GmCtlItemImageShownCount(GM_CTL_ITEM_IMAGE_COUNT_NONE, 25), 25u);
    EXPECT_EQ(GmCtlItemImageShownCount(GM_CTL_ITEM_IMAGE_COUNT_NONE, 250000), 9999u);
    EXPECT_EQ(GmCtlItemImageShownCount(300, 25), 300u);
    EXPECT_EQ(GmCtlItemImageShownCount(70000, 25), 9999u);

    // Three runs of keys map by subtraction: 49 to 57 less 49, 96 to 104 less 96, and 32 to 43
    // less 22, so 43 gives 21. Keys 48 and 95 share cell 9. The keys just outside, 47 and 105,
    // give UINT32_MAX for no cell.
    for (const auto& [key, cell] : std::vector<std::pair<uint32_t, uint32_t>>{{49, 0},
                                                                              {57, 8},
                                                                              {48, 9},
                                                                              {95, 9},
                                                                              {96, 0},
                                                                              {104, 8},
                                                                              {32, 10},
                                                                              {43, 21},
                                                                              {105, UINT32_MAX},
                                                                              {47, UINT32_MAX},
                                                                              {0, UINT32_MAX}})
        EXPECT_EQ(GmCtlItemImageKeyCell(key), cell) << key;

    // 0x1000 outranks the selected style: together they give frame 2, while selected alone gives
    // 3. In the overlay, faded outranks 0x800 in the same way, giving 2 and not 1.
    EXPECT_EQ(GmCtlItemImageFrameCell(0), 0u);
    EXPECT_EQ(GmCtlItemImageFrameCell(GM_CTL_ITEM_IMAGE_STYLE_SELECTED), 3u);
    EXPECT_EQ(GmCtlItemImageFrameCell(0x1000 | GM_CTL_ITEM_IMAGE_STYLE_SELECTED), 2u);
    EXPECT_EQ(GmCtlItemImageOverlayCell(0x1000 | GM_CTL_ITEM_IMAGE_STYLE_SELECTED), 3u);
    EXPECT_EQ(GmCtlItemImageOverlayCell(GM_CTL_ITEM_IMAGE_STYLE_FADED | 0x800), 2u);
    EXPECT_EQ(GmCtlItemImageOverlayCell(0x800), 1u);
    EXPECT_EQ(GmCtlItemImageOverlayCell(0), 0u);

    // Several flags can be set at once, so these pairs fix the precedence: 0x10 wins over
    // 0x400000, and 0x400000 over 0x20000.
    EXPECT_EQ(GmCtlItemImageRarityColor(0x10 | 0x10000000), 0xFFED1C24u);
    EXPECT_EQ(GmCtlItemImageRarityColor(0x10 | 0x400000), 0xFF00FF00u);
    EXPECT_EQ(GmCtlItemImageRarityColor(0x400000 | 0x20000), 0xFFAF78FFu);
    EXPECT_EQ(GmCtlItemImageRarityColor(0x20000), 0xFFFFD232u);
    EXPECT_EQ(GmCtlItemImageRarityColor(0), 0xFFFFFFFFu);
}

// Neither file is in the archive at first. PRESENT_FILE is written before a cell asks for it,
// MISSING_FILE, if at all, while a cell is already waiting.
constexpr uint32_t ITEM = 700, PRESENT_FILE = 0x7E0001, MISSING_FILE = 0x7E0002;

class GmItemImageTest : public FrameDrawTest {
protected:
    // The archive exists before the base fixture starts, and the item client before any cell is
    // made. TearDown runs the base first, so both are still there while it cleans up.
    void SetUp() override {
        m_archive.emplace();
        FrameDrawTest::SetUp();
        PrefTestReset();
        PrefInitialize();
        m_items.emplace();
        m_items->quantities[ITEM] = 10;
        m_items->data[ITEM] = {MISSING_FILE, 8, 0, 0, 2, 0};
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        PrefTestReset();
        m_items.reset();
        m_archive.reset();
    }
    // Makes the cell as child 1 of the root, gives it a size and runs one update, so its layers
    // are ready to count on return. Tips are switched off in each cell.
    FrameId Cell(uint32_t style, uint32_t item, uint32_t type) {
        GmCtlItemImageCreate create = {style | GM_CTL_ITEM_IMAGE_STYLE_NO_TIP, 0, item, type};
        const FrameId made = FrameCreate(FRAME_ID_ROOT, 0, 1, GmCtlItemImageProc, &create, nullptr);
        const Vector2 pos = {10, 10}, size = {60, 58};
        FrameSetRect(made, &pos, &size);
        Update();
        return made;
    }
    // One byte is enough to end a cell's wait, since the tests count draws and not pixels. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void Arrive(uint32_t fileId) {
        HFile file = FileOpenIdEx(m_archive->Get(), fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const uint8_t byte = 1;
        EXPECT_TRUE(FileWrite(file, &byte, 1));
        HandleRelease(file);
    }
    static uint32_t Get(FrameId cell, uint32_t msg) {
        // A value no test expects, so a message that goes unanswered fails the check instead of
        // reading as 0.
        uint32_t value = 0xDEAD;
        FrameMsgSend(cell, msg, nullptr, &value);
        return value;
    }
    std::optional<CTestDefaultArchive> m_archive;
    std::optional<CItemCliFake> m_items;
};

TEST_F(GmItemImageTest, TheCountAnswersTheOverrideOrTheQuantityAndDrawsItsDigits) {
    const FrameId cell = Cell(FIXED | COUNT, ITEM, GM_CTL_ITEM_TYPE_ITEM);
    EXPECT_EQ(Get(cell, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), ITEM);
    EXPECT_EQ(Get(cell, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 10u);
    EXPECT_EQ(Layer(cell, 6).size(), 2u);   // "1" and "0"
    EXPECT_EQ(Layer(cell, 1).size(), 1u);   // the slot frame
    // An override of 0 is not the same as no override: the count answers 0 and the digits go,
    // though the quantity is still 10.
    FrameMsgSend(cell, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, FrameMsgWord(0), nullptr);
    FrameMsgSend(cell, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, FrameMsgWord(105), nullptr);
    Update();
    EXPECT_EQ(Get(cell, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 0u);
    EXPECT_TRUE(Layer(cell, 6).empty());
    EXPECT_EQ(Layer(cell, 5).size(), 0u);   // no label for 105, no badge
    // With the override gone the quantity of 10 draws its two digits again, and key 95, unlike
    // 105, has a cell, so one label appears.
    FrameMsgSend(cell, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, FrameMsgWord(GM_CTL_ITEM_IMAGE_COUNT_NONE),
                 nullptr);
    FrameMsgSend(cell, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, FrameMsgWord(95), nullptr);
    Update();
    EXPECT_EQ(Layer(cell, 6).size(), 2u);
    EXPECT_EQ(Layer(cell, 5).size(), 1u);
    // A server's quantity past four digits draws 9999.
    m_items->quantities[ITEM] = 123456;
    // The fake's quantity changes without a message, so the redraw has to be asked for.
    FrameContentInvalidate(cell);
    Update();
    EXPECT_EQ(Layer(cell, 6).size(), 4u);
}

// Server data never ends the program: a PvP index past its table leaves the cell empty.
TEST_F(GmItemImageTest, APvpIndexPastItsTableLeavesAnEmptyCellThatStillDrawsItsFrame) {
    for (const auto& [index, type] : std::vector<std::pair<uint32_t, uint32_t>>{
             {ITEM_PVP_ITEM_COUNT, GM_CTL_ITEM_TYPE_PVP_ITEM},
             {ITEM_PVP_UNLOCK_COUNT + 5, GM_CTL_ITEM_TYPE_PVP_UNLOCK}}) {
        const FrameId cell = Cell(FIXED, index, type);
        // The item reads 0, not the index that was passed in.
        EXPECT_EQ(Get(cell, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0u);
        EXPECT_EQ(Layer(cell, 1).size(), 1u);   // frame
        EXPECT_EQ(Layer(cell, 4).size(), 1u);   // overlay
        EXPECT_TRUE(Layer(cell, 2).empty());    // no icon
        // Each cell takes child code 1 of the root, so this one goes before the next is made.
        FrameDestroy(cell);
    }
}

TEST_F(GmItemImageTest, ThePlaceholderWaitsForTheIconsFileThenFadesAndTheCellRebuilds) {
    const FrameId cell = Cell(FIXED, ITEM, GM_CTL_ITEM_TYPE_ITEM);
    const FrameId wait = FrameGetChild(cell, GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER);
    ASSERT_TRUE(wait);
    for (int poll = 0; poll < 5; ++poll)
        FrameTimersAdvance(GM_CTL_ITEM_IMAGE_POLL);
    Update();
    EXPECT_FLOAT_EQ(FrameGetOpacity(wait), 1);   // still polling
    Arrive(MISSING_FILE);
    // The poll that finds the file starts the fade. Half the fade time later the opacity is about
    // 0.5; the next update runs a whole fade time and so passes its end.
    FrameTimersAdvance(GM_CTL_ITEM_IMAGE_POLL);
    Update(GM_CTL_ITEM_IMAGE_FADE / 2);
    EXPECT_NEAR(FrameGetOpacity(wait), 0.5f, 0.05f);
    Update(GM_CTL_ITEM_IMAGE_FADE);
    Update();   // faded out: destroyed at the next update
    EXPECT_FALSE(FrameGetChild(cell, GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER));
    // A new item puts no placeholder over an icon already there.
    m_items->data[ITEM + 1] = {PRESENT_FILE, 8, 0, 0, 2, 0};
    // The file is written before the cell is given the item, so the first look finds it and no
    // wait begins.
    Arrive(PRESENT_FILE);
    const GmCtlItemImageItem next = {0, ITEM + 1, GM_CTL_ITEM_TYPE_ITEM};
    FrameMsgSend(cell, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&next),
                 nullptr);
    Update();
    EXPECT_FALSE(FrameGetChild(cell, GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER));
    EXPECT_EQ(Layer(cell, 2).size(), 1u);
}

}   // namespace
}   // namespace gmitemimage_test

// The colour grid: its swatches in rows from the top, and what a click or a message selects.
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "qv/ui/game/GmWnd.h"

namespace {

// Drives the colour grid and checks what it selects after a click, after a set message and after a
// message that swaps its colours. SetUp makes the parent frame and collects the grid's
// notifications in m_clicked, MakeGrid places a grid of eight swatches under that parent, and
// Selected asks the grid for its current index. The window size must be reported before a click,
// or the hit test has nothing to work with.
class GmColorPickTest : public FrameSoftTest {
protected:
    void SetUp() override {
        FrameSoftTest::SetUp();
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);   // hit tests need a usable window
        OnChildNote(PROC_A, [this](const FrameNotify& note) {
            if (note.notifyId == FRAME_NOTIFY_EX)
                m_clicked.push_back(uint32_t(note.p1));
        });
        m_parent = Make(FRAME_ID_ROOT, PROC_A, 1);
        const Vector2 parentPos = {0, 0}, parentSize = {1024, 768};
        FrameSetRect(m_parent, &parentPos, &parentSize);
    }

    // Eight colours in two rows of four, 64 units a swatch, the frame's corner at (100, 100).
    FrameId MakeGrid(uint32_t selected) {
        static const uint32_t s_colors[] = {9, 2, 3, 4, 5, 6, 7, 8};
        const GmCtlColorPickCreate create = {s_colors, 0, 0, 8, 2, selected};
        const FrameId grid = FrameCreate(m_parent, 0, 2, GmCtlColorPickProc,
                                         const_cast<GmCtlColorPickCreate*>(&create), nullptr);
        const Vector2 pos = {100, 100}, size = {256, 128};
        FrameSetRect(grid, &pos, &size);
        FrameLayoutUpdate();
        return grid;
    }
    static uint32_t Selected(FrameId grid) {
        // Starts at a value no swatch has, so a grid that writes no answer cannot pass for one
        // with a selection.
        uint32_t index = ~0u;
        FrameMsgSend(grid, GM_COLOR_PICK_MSG_GET, nullptr, &index);
        return index;
    }

    FrameId m_parent = 0;
    std::vector<uint32_t> m_clicked;
};

TEST_F(GmColorPickTest, AClickSelectsTheSwatchUnderItCountingRowsFromTheTop) {
    const FrameId grid = MakeGrid(0);
    struct Case {
        Vector2 at;
        uint32_t index;
    };
    // Y grows upwards: y 196 is 96 above the grid's corner, in the upper row, and x 260 is 160
    // units in, so column 160 / 64 = 2. At y 132 the lower row adds four, and column 3 gives 7.
    for (const Case& c : {Case{{100 + 2 * 64 + 32, 100 + 96}, 2},   // upper row, third
                          Case{{100 + 3 * 64 + 32, 100 + 32}, 7},   // lower row, last
                          Case{{100 + 32, 100 + 32}, 4}}) {
        SCOPED_TRACE(testing::Message() << "swatch " << c.index);
        // Emptied so that each click has to produce exactly one notification.
        m_clicked.clear();
        Click(c.at);
        EXPECT_EQ(m_clicked, std::vector<uint32_t>{c.index});
        EXPECT_EQ(Selected(grid), c.index);
    }
}

TEST_F(GmColorPickTest, SettingASwatchSelectsItAndTellsTheParentAsAClickWould) {
    const FrameId grid = MakeGrid(~0u);
    FrameMsgSend(grid, GM_COLOR_PICK_MSG_SET, FrameMsgWord(5), nullptr);
    EXPECT_EQ(Selected(grid), 5u);
    EXPECT_EQ(m_clicked, std::vector<uint32_t>{5});

    static const uint32_t s_others[] = {8, 7, 6, 5, 4, 3, 2, 9};   // as many as before
    const GmCtlColorPickColors colors = {s_others, 1};
    FrameMsgSend(grid, GM_COLOR_PICK_MSG_SET_COLORS, const_cast<GmCtlColorPickColors*>(&colors),
                 nullptr);
    // The new colours bring their own selection, 1, which replaces the 5.
    EXPECT_EQ(Selected(grid), 1u);
}

}   // namespace

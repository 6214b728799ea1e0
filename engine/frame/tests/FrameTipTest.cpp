/*
 * Drives tooltips the way a user does: a window is given a tip, the mouse is moved over it in
 * screen pixels, and the tip is then looked up as a child of the root frame and its rectangle
 * compared. Owner and MouseAt end with an Update, so frame rectangles are settled before the next
 * mouse move or check. Since tips answer a fixed ideal size, the expected rectangles follow by
 * arithmetic from the owner's rectangle, the placement bits and the offset. The tests cover
 * placement, the change from owner to owner, edits to a tip on show, destruction of the owner and
 * refused arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

namespace {
constexpr uint32_t TIP_CODE = 0xFFFFFFFFu;

// An 800 by 600 screen; tips answer an ideal size of 80 by 20.
class FrameTipTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        for (FFrameProc proc : {PROC_T, PROC_C}) {
            On(proc, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* payload, void*) {
                *static_cast<FrameMsgIdealSize*>(payload)->size = {80, 20};
                return 0u;
            });
        }
    }
    // Record mode outlives a fixture object, so it is switched off here whether or not the test
    // turned it on.
    void TearDown() override {
        ErrAssertSetRecordMode(false);
        FrameDrawTest::TearDown();
    }
    FrameId Owner(Vector2 pos, Vector2 size, FFrameProc tipProc = PROC_T) {
        FrameId id = Window(0, PROC_A, pos, size);
        FrameSetTip(id, 0, tipProc, nullptr, 0);
        Update();
        return id;
    }
    // Mouse events carry fractions of the screen, so pixel (150, 125) is sent as (0.1875, 0.2083).
    static void MouseAt(float x, float y) {
        FrameMouseMove(EventMouse{BUTTONS, 0, x / 800.0f, y / 600.0f, 0, 0});
        Update();
    }
    static FrameId Tip() { return FrameGetChild(FRAME_ID_ROOT, TIP_CODE); }
};
}   // namespace

TEST_F(FrameTipTest, TipSitsWhereItsPlacementAndAlignmentPutIt) {
    struct Case {
        bool setPlacement;
        uint32_t placement;
        uint32_t alignment;
        Vector2 offset;
        RectF want;
    };
    // The owner covers x 100 to 200 and y 100 to 150, with y running upward. Placement picks a
    // point on the owner and alignment the point of the tip laid on it. In the last row the middle
    // of the right edge (200, 125) plus (5, -5) gives (205, 120) for the tip's lower left corner.
    const Case cases[] = {
        {false, 0, 0, {0, 0}, {200, 150, 280, 170}},   // defaults: on the top-right corner
        {true, 0, 0, {0, 0}, {110, 115, 190, 135}},    // centre on centre
        {true, 0x2 | 0x1, 0x4 | 0x8, {0, 0}, {20, 80, 100, 100}},
        {true, 0x4, 0x2 | 0x1, {5, -5}, {205, 120, 285, 140}},
    };
    for (const Case& c : cases) {
        FrameId owner = Owner({100, 100}, {100, 50});
        if (c.setPlacement)
            FrameSetTipPlacement(owner, c.placement, c.alignment, &c.offset);
        MouseAt(150, 125);
        ASSERT_TRUE(Tip()) << c.placement;
        EXPECT_TRUE(FrameTestStyles(Tip(), FRAME_STYLE_POPUP));
        ExpectRectF(FrameGetFrameRect(Tip()), c.want);
        // Leaving for empty screen must take the tip down before the owner goes, so the next row
        // starts without one.
        MouseAt(700, 500);
        EXPECT_FALSE(Tip());
        FrameDestroy(owner);
    }
}

TEST_F(FrameTipTest, TipFollowsTheMouseFromOwnerToOwner) {
    FrameId a = Owner({100, 100}, {100, 50});
    FrameId b = Owner({400, 100}, {100, 50}, PROC_C);
    FrameId plain = Window(0, PROC_B, {400, 400}, {100, 100});
    Update();
    MouseAt(150, 125);
    FrameId shown = Tip();
    ASSERT_TRUE(shown);
    // The mouse passes through the tip; a frame inside the tip keeps it too.
    FrameTipSetOwnerFrame(FrameGet(shown));
    EXPECT_EQ(Tip(), shown);
    MouseAt(150, 126);
    EXPECT_EQ(Tip(), shown);
    MouseAt(450, 125);
    ASSERT_TRUE(Tip());
    EXPECT_TRUE(FrameHasClass(Tip(), PROC_C));
    ExpectRectF(FrameGetFrameRect(Tip()), {500, 150, 580, 170});
    // This frame has no tooltip of its own, so entering it must hide the last one rather than keep
    // it.
    MouseAt(450, 450);
    EXPECT_FALSE(Tip());
    (void)a;
    (void)b;
    (void)plain;
}

TEST_F(FrameTipTest, ChangesToTheActiveTooltipApplyAtOnce) {
    FrameId owner = Owner({100, 100}, {100, 50});
    MouseAt(150, 125);
    FrameId first = Tip();
    ASSERT_TRUE(first);

    // A copied parameter reaches the tip's create message from the record, not the caller.
    std::vector<std::string> created;
    // The create payload points at the parameter pointer, hence the extra dereference.
    On(PROC_C, FRAME_MSG_CREATE, [&](const FrameMsgHdr*, void* payload, void*) {
        created.emplace_back(static_cast<const char*>(*static_cast<void**>(payload)));
        return 0u;
    });
    char param[8] = "hello";
    FrameSetTip(owner, 0, PROC_C, param, sizeof(param));
    std::strcpy(param, "bye");
    ASSERT_TRUE(Tip());
    EXPECT_TRUE(FrameHasClass(Tip(), PROC_C));
    EXPECT_THAT(created, testing::ElementsAre("hello"));

    Vector2 offset = {0, 10};
    FrameSetTipPlacement(owner, 12, 3, &offset);
    Update();
    ExpectRectF(FrameGetFrameRect(Tip()), {200, 160, 280, 180});
    // The new placement rebuilt the tip after the caller's buffer had become "bye"; a second
    // "hello" shows that the record holds its own copy.
    EXPECT_THAT(created, testing::ElementsAre("hello", "hello"));

    // Cleared, the tip goes but the owner stays active: a new tooltip shows without a move.
    FrameClearTip(owner);
    EXPECT_FALSE(Tip());
    EXPECT_FALSE(FrameHasTip(owner));
    FrameSetTip(owner, 0, PROC_T, nullptr, 0);
    EXPECT_TRUE(Tip());
    EXPECT_TRUE(FrameHasTip(owner));
}

TEST_F(FrameTipTest, DestroyingTheOwnerTakesItsTipAlong) {
    FrameId owner = Owner({100, 100}, {100, 50});
    MouseAt(150, 125);
    ASSERT_TRUE(Tip());
    FrameDestroy(owner);
    EXPECT_FALSE(Tip());
    EXPECT_FALSE(FrameCtx().m_tipActive);
    // A new owner under the same spot shows its tip, so the old record left no trace.
    FrameId next = Owner({100, 100}, {100, 50});
    MouseAt(151, 125);
    EXPECT_TRUE(Tip());
    (void)next;
}

TEST_F(FrameTipTest, RefusedArgumentsLeaveNoTooltip) {
    ErrAssertSetRecordMode(true);
    FrameId owner = Window(0, PROC_A, {100, 100}, {100, 50});
    FrameSetTip(owner, 0, nullptr, nullptr, 0);
    FrameSetTip(owner, 0, PROC_T, nullptr, 4);
    // One assertion comes from the null proc, the other from a null parameter with a size of 4.
    EXPECT_EQ(ErrAssertRecordedCount(), 2u);
    EXPECT_FALSE(FrameHasTip(owner));
}

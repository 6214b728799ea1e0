// The selection highlight: its art comes and goes with either state, and a message that changes
// nothing keeps what it drew.
#include <gtest/gtest.h>

#include "base/testing/TestFiles.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "qv/ui/game/GmWnd.h"

namespace {

class GmCtlSelectionTest : public FrameDrawTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // the art is missing: placeholders draw
        FrameDrawTest::SetUp();
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        TestFilesRemove();
    }
};

TEST_F(GmCtlSelectionTest, DrawsWhileHighlightedOrSelectedAndOnlyRedrawsOnAChange) {
    const FrameId parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {200, 100});
    const FrameId selection =
        FrameCreate(parent, FRAME_STYLE_FILL_PARENT, 0, GmCtlSelectionProc, nullptr, nullptr);
    Update();
    EXPECT_TRUE(Layer(selection, 0).empty());

    FrameMsgSend(selection, 70, FrameMsgWord(1), nullptr);
    Update();
    ASSERT_FALSE(Layer(selection, 0).empty());
    const HGrModel drawn = Layer(selection, 0).front();
    FrameMsgSend(selection, 70, FrameMsgWord(5), nullptr);   // still highlighted
    Update();
    ASSERT_FALSE(Layer(selection, 0).empty());
    EXPECT_EQ(Layer(selection, 0).front(), drawn);

    FrameMsgSend(selection, 71, FrameMsgWord(1), nullptr);
    FrameMsgSend(selection, 70, FrameMsgWord(0), nullptr);
    Update();
    EXPECT_FALSE(Layer(selection, 0).empty());   // selected alone still shows
    FrameMsgSend(selection, 71, FrameMsgWord(0), nullptr);
    Update();
    EXPECT_TRUE(Layer(selection, 0).empty());
}

}   // namespace

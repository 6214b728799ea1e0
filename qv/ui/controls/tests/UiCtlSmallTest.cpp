// The hide-UI button's countdown against input the test hands it, and the URL link's pages.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlBtn.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

std::vector<FEventHandler> s_handlers;

const UiHideUiInput FAKE_INPUT = {
    [](uint32_t, FEventHandler handler) { s_handlers.push_back(handler); },
    [](uint32_t, FEventHandler handler) { std::erase(s_handlers, handler); },
};

class UiCtlHideUiTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        s_handlers.clear();
        UiCtlHideUiSetInput(&FAKE_INPUT);
    }
    void TearDown() override {
        UiCtlTest::TearDown();
        UiCtlHideUiSetInput(nullptr);
    }
    FrameId HideUi() { return FrameCreate(m_parent, 0, 0, UiCtlHideUiProc, nullptr, u"HideUi"); }
    static void Tick(float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        Broadcast(FRAME_MSG_TICK, &tick);
    }
    static void Input() {
        ASSERT_FALSE(s_handlers.empty());
        s_handlers.front()(nullptr, nullptr);
    }
};

TEST_F(UiCtlHideUiTest, InputRestartsTheCountdownAndShowsTheInterface) {
    const FrameId button = HideUi();
    FrameMsgSend(button, UI_HIDEUI_MSG_RUN, FrameMsgWord(1), nullptr);
    EXPECT_EQ(s_handlers.size(), 3u);   // keys, presses and moves

    FrameTimersAdvance(1);   // the delay: the countdown starts at 10 s
    Tick(9.5f);
    EXPECT_TRUE(FrameIsUiShown());
    Tick(0.6f);
    EXPECT_FALSE(FrameIsUiShown());

    Input();
    EXPECT_TRUE(FrameIsUiShown());
    Tick(30);   // no countdown runs until the delay has passed again
    EXPECT_TRUE(FrameIsUiShown());
    FrameTimersAdvance(1);
    Tick(9.5f);
    Input();   // a second input before the end starts over
    FrameTimersAdvance(1);
    Tick(9.5f);
    EXPECT_TRUE(FrameIsUiShown());
    Tick(1);
    EXPECT_FALSE(FrameIsUiShown());

    // Destroying it while the interface is hidden shows it again and lets go of the input.
    FrameDestroy(button);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(s_handlers.empty());
}

TEST_F(UiCtlHideUiTest, ANewButtonReplacesTheOldAndUncheckingStops) {
    const FrameId first = HideUi();
    const FrameId second = HideUi();
    EXPECT_FALSE(FrameIsValid(first));
    FrameMsgSend(second, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(1), nullptr);
    FrameMsgNotify(second, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(s_handlers.size(), 3u);
    FrameMsgNotify(second, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_TRUE(s_handlers.empty());
    FrameTimersAdvance(1);
    Tick(20);
    EXPECT_TRUE(FrameIsUiShown());
}

TEST(UiCtlUrl, EntriesNameTheirPages) {
    EXPECT_EQ(UiCtlUrlGetId(0), 26u);
    EXPECT_EQ(UiCtlUrlGetId(11), 4u);
    EXPECT_EQ(UiCtlUrlGetId(25), 51u);
    EXPECT_DEATH(UiCtlUrlGetId(26), "s_urlInfo");
}

}   // namespace

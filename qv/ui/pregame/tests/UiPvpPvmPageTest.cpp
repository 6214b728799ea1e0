// The PvP/PvM choice page: what it offers, which card it reports, and its way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sound/tests/SndMuted.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/pregame/UiPvpPvm.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// The defaulted comparison lets a test compare whole lists, which checks the number and order of
// notices as well as their contents.
struct CPageNotice {
    uint32_t id;
    uintptr_t p1;
    bool operator==(const CPageNotice&) const = default;
};

class UiPvpPvmPageTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        // The handler is in place before the page exists. What creation itself notifies or plays
        // is thrown away at the end, so each test sees only the results of its own actions.
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notices.push_back({notify.notifyId, notify.p1});
        });
        m_page = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 2, UiPvpPvmPageProc, nullptr,
                             u"CharCreate-PvpPvm");
        FrameLayoutUpdate();
        m_notices.clear();
        StubTakeCalls();
    }

    FrameId Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // Sends the press notification in the button's name, so no mouse position or key is needed.
    void Press(uint32_t code) { FrameMsgNotify(Child(code), FRAME_NOTIFY_EX, 0, 0); }
    std::vector<CPageNotice> TakeNotices() { return std::exchange(m_notices, {}); }
    // Plays the sound once itself to learn how the stub records it, then counts the equal entries
    // in the list. This empties the stub's record, so the calls to be counted must be taken
    // beforehand and passed in.
    static size_t Plays(const std::vector<std::string>& calls, uint32_t sound) {
        StubTakeCalls();
        UiPlaySound(UiArtPath(sound).path, nullptr);
        const std::string play = StubTakeCalls().at(0);
        return size_t(std::count(calls.begin(), calls.end(), play));
    }
    // Fade-in starts heard over enough ticks for both cards.
    size_t FadeIns() {
        StubTakeCalls();
        // Twelve ticks of 0.125 make 1.5 seconds. Whatever was recorded before is dropped first,
        // so only sounds started in this span count.
        for (int tick = 0; tick < 12; ++tick) {
            FrameMsgRenderUpdate update = {0.125f};
            Broadcast(FRAME_MSG_RENDER_UPDATE, &update);
        }
        return Plays(StubTakeCalls(), UI_CARDSELECT_SOUND_FADE_IN);
    }

    FrameId m_page = 0;
    std::vector<CPageNotice> m_notices;
    CSndMuted m_sound;
};

TEST_F(UiPvpPvmPageTest, OffersTwoCardsWithTitleAndButtons) {
    for (uint32_t code :
         {PVP_PVM_CHILD_TITLE, PVP_PVM_CHILD_CARDS, PVP_PVM_CHILD_BACK, PVP_PVM_CHILD_NEXT})
        EXPECT_NE(Child(code), 0u) << code;
    TArray<char16_t> title;
    FrameMsgSend(Child(PVP_PVM_CHILD_TITLE), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &title);
    EXPECT_EQ(std::u16string(title.Ptr()), std::u16string(TextEncode(PVP_PVM_TEXT_TITLE)));
    for (uint32_t card : {PVP_PVM_CARD_PVM, PVP_PVM_CARD_PVP}) {
        uint32_t visible = 0;
        FrameMsgSend(Child(PVP_PVM_CHILD_CARDS), UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(card),
                     &visible);
        EXPECT_EQ(visible, 1u) << card;
    }
    // Starts at 7 so that the 0 must have been written by the carousel rather than left over.
    uint32_t third = 7;
    FrameMsgSend(Child(PVP_PVM_CHILD_CARDS), UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(2), &third);
    EXPECT_EQ(third, 0u);   // no third card
    Update();
    EXPECT_EQ(Layer(m_page, 0).size(), 1u);   // the bar across the top
}

TEST_F(UiPvpPvmPageTest, NextChoosesTheSelectedCardWhichStartsAsRolePlaying) {
    // Nothing has been selected yet, so Next reports the card that the page starts with.
    Press(PVP_PVM_CHILD_NEXT);
    EXPECT_EQ(TakeNotices(), (std::vector<CPageNotice>{{PVP_PVM_NOTIFY_CHOSEN, PVP_PVM_CARD_PVM}}));
    EXPECT_EQ(Plays(StubTakeCalls(), PVP_PVM_SOUND_BUTTON), 1u);

    // A single selection only selects; Next then reports it.
    FrameMsgKey key = {30, 0, 0};
    Send(Child(PVP_PVM_CHILD_CARDS), FRAME_MSG_KEY_DOWN, &key);
    EXPECT_TRUE(TakeNotices().empty());
    Press(PVP_PVM_CHILD_NEXT);
    EXPECT_EQ(TakeNotices(), (std::vector<CPageNotice>{{PVP_PVM_NOTIFY_CHOSEN, PVP_PVM_CARD_PVP}}));
}

TEST_F(UiPvpPvmPageTest, DoubleClickOnACardChoosesAtOnce) {
    const FrameId cards = Child(PVP_PVM_CHILD_CARDS);
    FrameMsgKey key = {30, 0, 0};
    Send(cards, FRAME_MSG_KEY_DOWN, &key);   // card 1 selected, as a click on it would
    // The carousel reports a double click as an activated selection.
    FrameMsgNotify(cards, UI_CARDSELECT_NOTIFY_SELECT, 1, PVP_PVM_CARD_PVP);
    EXPECT_EQ(TakeNotices(), (std::vector<CPageNotice>{{PVP_PVM_NOTIFY_CHOSEN, PVP_PVM_CARD_PVP}}));
    // A highlight is never a choice, even with the same 1 in its parameter.
    FrameMsgNotify(cards, UI_CARDSELECT_NOTIFY_HIGHLIGHT, 1, PVP_PVM_CARD_PVM);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(UiPvpPvmPageTest, BackDisablesThePageSoASecondPressDoesNothing) {
    Press(PVP_PVM_CHILD_BACK);
    EXPECT_FALSE(FrameIsEnabled(m_page));
    EXPECT_EQ(TakeNotices(), (std::vector<CPageNotice>{{PVP_PVM_NOTIFY_BACK, 0}}));
    EXPECT_EQ(Plays(StubTakeCalls(), PVP_PVM_SOUND_BUTTON), 1u);
    // Back has disabled the whole page, so neither button may send the parent a second answer
    // while the page is still there.
    Press(PVP_PVM_CHILD_BACK);
    Press(PVP_PVM_CHILD_NEXT);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(UiPvpPvmPageTest, ShowingThePageAgainFadesTheCardsInAnew) {
    // Each of the two cards starts its fade once, and a further span starts none because both have
    // already faded in. Hiding and showing the page resets this, which gives two starts again.
    EXPECT_EQ(FadeIns(), 2u);
    EXPECT_EQ(FadeIns(), 0u);
    FrameShow(m_page, 0);
    FrameShow(m_page, 1);
    EXPECT_EQ(FadeIns(), 2u);
}

}   // namespace

// The card carousel: its scroll range, fade-in order, selection by key, click and message, and
// what it reports to its owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sound/tests/SndMuted.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// One notification from the carousel, cut down to the id and its two parameters. Equality covers
// all three fields, so comparing whole vectors of these also checks the number and order of
// notifications.
struct CNotice {
    uint32_t id;
    uintptr_t p1, p2;
    bool operator==(const CNotice&) const = default;
};

// Tests build a carousel with Create, drive it by keys, mouse, messages and ticks, then read the
// result in two ways: TakeNotices for what the owner was told, and StubTakeCalls for recorded
// platform calls. Both readers empty their record, so a check covers what happened since the last
// take.
class UiCardSelectTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notices.push_back({notify.notifyId, notify.p1, notify.p2});
        });
    }

    // Bit i of disabledMask adds card i disabled: 0b0010 leaves cards 0, 2 and 3 enabled. The
    // frame fills 800 by 600 from the origin, which is why the tests use (400, 300) as the middle
    // and x = 10 or 790 as the edges.
    FrameId Create(uint32_t cards, uint32_t visible, uint32_t disabledMask = 0) {
        UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, visible};
        m_carousel = FrameCreate(m_parent, 0, 2, UiCardSelectProc, &params, nullptr);
        const Vector2 pos = {0, 0}, size = {800, 600};
        FrameSetRect(m_carousel, &pos, &size);
        FrameLayoutUpdate();
        for (uint32_t i = 0; i < cards; ++i) {
            UiCardSelectMsgAddCard card = {
                (disabledMask >> i) & 1 ? 0u : 1u, m_material, {0, 0, 1, 1}};
            FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_ADD_CARD, &card, nullptr);
        }
        // Drops the calls recorded during creation, so that a test's later counts start from zero.
        StubTakeCalls();
        return m_carousel;
    }
    // Sends count separate updates of the given length, not one long one. TickSeconds(0.05f, 200)
    // is ten seconds in 200 steps, which matters where behaviour depends on the number of ticks.
    static void TickSeconds(float seconds, uint32_t count = 1) {
        for (uint32_t k = 0; k < count; ++k) {
            FrameMsgRenderUpdate update = {seconds};
            Broadcast(FRAME_MSG_RENDER_UPDATE, &update);
        }
    }
    // Asks the carousel about each index in turn, so the result is in ascending order. The flag
    // starts at 0 for each card and must be set by the reply to count.
    std::vector<uint32_t> Visible(uint32_t cards) const {
        std::vector<uint32_t> visible;
        for (uint32_t i = 0; i < cards; ++i) {
            uint32_t on = 0;
            FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(i), &on);
            if (on)
                visible.push_back(i);
        }
        return visible;
    }
    // The index of the selected card, or UI_CARDSELECT_NONE once the selection has been cleared.
    uint32_t Selected() const {
        uint32_t selected = 0;
        FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    // Sends the key press straight to the carousel, with no release. In these tests tokens 30 and
    // 31 step forward and 28 and 29 step back.
    void Key(uint32_t token) {
        FrameMsgKey key = {token, 0, 0};
        Send(m_carousel, FRAME_MSG_KEY_DOWN, &key);
    }
    // Hands over the notices and leaves the list empty, so a test can also call it just to discard
    // what set-up steps produced.
    std::vector<CNotice> TakeNotices() { return std::exchange(m_notices, {}); }
    // How many times the recorded calls played the sound.
    static size_t Plays(const std::vector<std::string>& calls, uint32_t sound) {
        // Plays the sound once itself to learn how the stub records it, then counts equal entries
        // in calls. The record is emptied first so that entry 0 belongs to this reference play;
        // the calls to examine must therefore have been taken beforehand, as the callers do in the
        // argument.
        StubTakeCalls();
        UiPlaySound(UiArtPath(sound).path, nullptr);
        const std::string play = StubTakeCalls().at(0);
        return size_t(std::count(calls.begin(), calls.end(), play));
    }

    // The carousel of the latest Create. A test that creates several gets rid of the earlier one
    // first, as they share a parent.
    FrameId m_carousel = 0;
    std::vector<CNotice> m_notices;
    CSndMuted m_sound;
};

TEST_F(UiCardSelectTest, ScrollStaysWithinItsRangeWhateverTheMouseDoes) {
    // The mouse rests at an edge long enough to scroll as far as the cards allow.
    struct Case {
        uint32_t cards, visible;
        float mouseX;
        std::vector<uint32_t> shown;
    };
    // Half of the visible positions hold cards when the scroll is at an end: ten cards with four
    // positions show 0 and 1 at the left, 8 and 9 at the right. Two cards with four positions look
    // the same at both edges, so there is nothing to scroll, and three cards with eight positions
    // all fit.
    for (const Case& c :
         {Case{2, 4, 10, {0, 1}}, Case{2, 4, 790, {0, 1}}, Case{10, 4, 10, {0, 1}},
          Case{10, 4, 790, {8, 9}}, Case{4, 4, 790, {2, 3}}, Case{3, 8, 10, {0, 1, 2}}}) {
        SCOPED_TRACE(testing::Message() << c.cards << " cards, mouse at " << c.mouseX);
        Create(c.cards, c.visible);
        MouseMove({c.mouseX, 300});
        // Ten seconds at the edge, far longer than the scroll needs, so the result shows the limit
        // and not a point on the way.
        TickSeconds(0.05f, 200);
        EXPECT_EQ(Visible(c.cards), c.shown);
        MouseMove({400, 300});   // at rest in the middle the scroll stays where it is
        TickSeconds(0.05f, 20);
        EXPECT_EQ(Visible(c.cards), c.shown);
        FrameDestroy(m_carousel);
    }
}

// Ticks last 0.125 s and the sounds come at ticks 3, 5 and 7, so the three cards start 0.25 s
// apart. The second round expects the same list again after a restart.
TEST_F(UiCardSelectTest, CardsFadeInFromTheThirdTickOneAfterAnother) {
    Create(3, 4);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<size_t> starts;
        for (uint32_t tick = 1; tick <= 9; ++tick) {
            TickSeconds(0.125f);
            // Taking the calls after every tick makes each entry the number of fade-in sounds in
            // that tick alone.
            starts.push_back(Plays(StubTakeCalls(), UI_CARDSELECT_SOUND_FADE_IN));
        }
        // Card 0 at the third tick; the last 0.5 s of fade clock after it.
        EXPECT_EQ(starts, (std::vector<size_t>{0, 0, 1, 0, 1, 0, 1, 0, 0}));
        FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }
}

TEST_F(UiCardSelectTest, KeysStepThroughEnabledCardsAndWrap) {
    Create(0, 4);
    Key(30);
    EXPECT_TRUE(TakeNotices().empty());   // no cards, no selection
    FrameDestroy(m_carousel);

    Create(4, 4, 0b0010);   // card 1 disabled
    struct Step {
        uint32_t key, want;
    };
    // With card 1 disabled, 31 goes from 0 to 2, 30 goes on to 3 and then wraps to 0. Backwards,
    // 28 wraps from 0 to 3, 29 gives 2, and 28 passes over card 1 to reach 0.
    for (const Step& s : {Step{30, 0}, Step{31, 2}, Step{30, 3}, Step{30, 0}, Step{28, 3},
                          Step{29, 2}, Step{28, 0}}) {
        Key(s.key);
        // Each press gives exactly one notice, with 0 in p1 and the new card in p2.
        EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 0, s.want}}))
            << "key " << s.key;
        EXPECT_EQ(Selected(), s.want);
    }
    FrameDestroy(m_carousel);

    Create(3, 4);
    Key(28);   // nothing selected: the last card is tried first
    EXPECT_EQ(Selected(), 2u);
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardMovesTheSelectionOn) {
    Create(4, 4);
    // The first press selects card 0 and the second card 1, the card that is disabled next.
    Key(30);
    Key(30);
    TakeNotices();
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_DISABLE, FrameMsgWord(1), nullptr);
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 0, 2}}));
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_DISABLE, FrameMsgWord(0), nullptr);
    EXPECT_TRUE(TakeNotices().empty());   // not the selected one
    // Card 0 is already disabled, so this also sends the message for it a second time. Afterwards
    // card 2, the selected one, is the last enabled card.
    for (uint32_t card : {0u, 3u})
        FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_DISABLE, FrameMsgWord(card), nullptr);
    // The only enabled card: one full search finds nothing else.
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_DISABLE, FrameMsgWord(2), nullptr);
    EXPECT_TRUE(TakeNotices().empty());
    // With no other card to move to, the selection stays on card 2 although it is now disabled.
    EXPECT_EQ(Selected(), 2u);
    Key(30);
    EXPECT_TRUE(TakeNotices().empty());
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_ENABLE, FrameMsgWord(3), nullptr);
    Key(30);
    EXPECT_EQ(Selected(), 3u);
}

TEST_F(UiCardSelectTest, SilentSelectionHighlightsWithoutNotifyingASelection) {
    Create(3, 4);
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(1), nullptr);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_EQ(Selected(), 1u);
    // Three ticks give one highlight notice, so it is sent when the highlight changes and not on
    // every tick.
    TickSeconds(0.1f, 3);
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_HIGHLIGHT, 0, 1}}));
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(UI_CARDSELECT_NONE), nullptr);
    EXPECT_EQ(Selected(), UI_CARDSELECT_NONE);
    TickSeconds(0.1f);
    // Clearing the selection reports a highlight change too, and the notice names card 1, which
    // lost it, instead of UI_CARDSELECT_NONE.
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_HIGHLIGHT, 0, 1}}));
}

TEST_F(UiCardSelectTest, ClicksPickTheCardUnderTheMouse) {
    Create(1, 4);
    TickSeconds(0.1f, 40);   // the card has stood up in the middle
    TakeNotices();
    StubTakeCalls();
    Click({400, 300});
    // For a selection notice p1 tells the kind of click: 0 for a single click here, 1 for the
    // double click below. The card is in p2.
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 0, 0}}));
    EXPECT_EQ(Plays(StubTakeCalls(), UI_CARDSELECT_SOUND_SELECT), 1u);
    MouseDown({400, 300}, 0, 0, true);
    MouseUp({400, 300});
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 1, 0}}));
    Click({20, 20});   // beside the card
    EXPECT_TRUE(TakeNotices().empty());

    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_DISABLE, FrameMsgWord(0), nullptr);
    // Discards whatever disabling the card reported, so the next check sees the click alone.
    TakeNotices();
    Click({400, 300});
    // A click on a disabled card still reaches the owner, but as a notice of its own kind and not
    // as a selection.
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_DISABLED, 0, 0}}));
}

TEST_F(UiCardSelectTest, OnlyAChosenCardGrowsToItsLargestSize) {
    // A click at x = 515 lands on the card's rim only while it has its chosen size (1.2 times;
    // 1.1 while highlighted, where the rim ends near x = 510).
    Create(1, 4);
    // The rim point separates the sizes: an edge near 510 at 1.1 times is 110 from the middle, so
    // about 100 unscaled and 120 at 1.2 times. The chosen card then reaches about x = 520, and 515
    // is inside it.
    const Vector2 middle = {400, 300}, rim = {515, 300};
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(0), nullptr);
    TickSeconds(0.1f, 40);
    Click(rim);
    // The one notice comes from the silent selection during the ticks. The click on the rim adds
    // none, because the highlighted card ends short of it.
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_HIGHLIGHT, 0, 0}}));

    MouseDown(middle, 0, 0, true);   // a double click reports the card but does not choose it
    MouseUp(middle);
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 1, 0}}));
    TickSeconds(0.1f, 40);
    Click(rim);
    TickSeconds(0.1f);
    std::vector<CNotice> notices = TakeNotices();
    // Looks for selection notices alone, since the ticks in between may report highlight changes.
    EXPECT_TRUE(std::none_of(notices.begin(), notices.end(),
                             [](const CNotice& n) { return n.id == UI_CARDSELECT_NOTIFY_SELECT; }));

    Click(middle);   // a single click chooses it
    TickSeconds(0.1f, 40);
    TakeNotices();
    Click(rim);
    EXPECT_EQ(TakeNotices(), (std::vector<CNotice>{{UI_CARDSELECT_NOTIFY_SELECT, 0, 0}}));
}

TEST_F(UiCardSelectTest, DrawsOnlyFadedInCardsWithTheBorderOnTheSelectedOne) {
    Create(3, 4);
    // Counts the draws of one pass. Earlier draws are thrown away first, and the flush comes
    // before the count so that queued draws have reached the fake device.
    auto draw = [this] {
        GrFakeDdiTakeDrawn();
        FrameCacheDrawParams params = {0.016f, {0, 0, 1, 1}};
        Send(m_carousel, FRAME_MSG_CACHE_VIEWPORT, &params);
        GrDeviceFlush(m_device);
        return GrFakeDdiTakeDrawn().size();
    };
    EXPECT_EQ(draw(), 0u);   // nothing has faded in yet
    TickSeconds(0.125f, 3);
    EXPECT_EQ(draw(), 2u);   // the first card: picture and shadow
    TickSeconds(0.125f, 10);
    // All three cards have faded in by now, at two draws each.
    EXPECT_EQ(draw(), 6u);
    Key(30);
    TickSeconds(0.125f);
    EXPECT_EQ(draw(), 8u);   // and the selected card's two border rings

    // Texts arrive decoded and add their lines; a vertical one too.
    CFrameFakeDecoder::Map(TextEncode(380), u"Across");
    CFrameFakeDecoder::Map(TextEncode(382), u"Up");
    UiCardSelectMsgSetText across = {0, 0, 0, TextEncode(380)};
    UiCardSelectMsgSetText up = {2, UI_CARDSELECT_TEXT_VERTICAL, 0, TextEncode(382)};
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SET_TEXT, &across, nullptr);
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SET_TEXT, &up, nullptr);
    TickSeconds(0.125f);
    // One more draw for each of the two texts, on top of the eight before.
    EXPECT_EQ(draw(), 10u);
    FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
    TickSeconds(0.125f);
    EXPECT_EQ(draw(), 0u);
}

TEST_F(UiCardSelectTest, OwnerMayCloseTheCarouselInAnswerToANotification) {
    // A selection by key (7) and a silent selection seen by the next tick (6).
    for (uint32_t notifyId : {UI_CARDSELECT_NOTIFY_SELECT, UI_CARDSELECT_NOTIFY_HIGHLIGHT}) {
        SCOPED_TRACE(notifyId);
        Create(3, 4);
        // Destroys the sender while its notification is still being delivered, so the carousel
        // must not use its own state once the call returns. Other notices are ignored, which ties
        // the destruction to the kind under test.
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [notifyId](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId == notifyId)
                FrameDestroy(notify->childId);
            return 0u;
        });
        // The two kinds arise on different paths: a selection is notified from within the key
        // message, a highlight from within a tick.
        if (notifyId == UI_CARDSELECT_NOTIFY_SELECT) {
            Key(30);
        } else {
            FrameMsgSend(m_carousel, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(0), nullptr);
            TickSeconds(0.125f, 3);
        }
        EXPECT_FALSE(FrameIsValid(m_carousel));
    }
}

TEST_F(UiCardSelectTest, NeedsAtLeastTwoPositions) {
    // The carousel is created inside the death test, so the failed check ends the child process
    // and not the test run.
    EXPECT_DEATH(Create(0, 1), "m_params.visibleCards >= 2");
}

}   // namespace

// The creation context: one request in flight, held-back professions and colours and the order
// they go in, the looks kept per sex and profession, and the records the server receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/tests/support/RandFake.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/const/CharData.h"
#include "qv/item/ItemCli.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/tests/CrTestItems.h"

namespace {

// The one inventory id the item fake answers for.
constexpr uint32_t INVENTORY = 7;

// Drives the context alone, without the creation frame. The tests play the server through Answer
// and the item messages, move the clock by hand and compare the recorded requests and broadcasts
// line by line.
class CrContextTest : public testing::Test {
protected:
    static inline uint32_t s_now;
    static inline std::vector<std::string> s_sent;   // "94 chapter profession", "130 slot colour"
    static inline std::vector<std::string> s_seen;   // broadcasts, "music theme"
    // The item id in each equip slot; 0 means that the slot is empty. SetUp fills slots 4 and 2.
    static inline uint32_t s_equipped[ITEM_EQUIP_SLOTS];
    static inline uint32_t s_inventory;

    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string text;
        for (uint32_t word : words)
            text += (text.empty() ? "" : " ") + std::to_string(word);
        return text;
    }

    // The neighbours the context reaches: the broadcasts and the music go to s_seen, the
    // profession and colour requests to s_sent, in the order they come.
    struct Clock : CEventFake {
        uint32_t TimeGetMs() override { return s_now; }
    };
    struct Frames : CFrameFake {
        // The message id is written in hex and the payload as a decimal word, so a line reads
        // "20000001 0".
        void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
            char text[32];
            snprintf(text, sizeof text, "%x %u", msgId, FrameMsgValue(payload));
            s_seen.push_back(text);
        }
    };
    struct Chars : CCharCliFake {
        void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) override {
            s_sent.push_back(Words({94, chapter, profession}));
        }
    };
    struct Items : CItemCliFake {
        void ItemCliSetCreationColor(uint32_t slot, uint32_t colour) override {
            s_sent.push_back(Words({130, slot, colour}));
        }
        uint32_t ItemCliGetInventoryId() override { return s_inventory; }
        // For the known inventory an empty slot still returns true, with item 0. False is kept for
        // an unknown inventory, so callers have to look at the item id too.
        bool ItemCliGetEquippedItem(uint32_t inventory, uint32_t slot, uint32_t* item) override {
            *item = inventory == INVENTORY ? s_equipped[slot] : 0;
            return inventory == INVENTORY;
        }
        uint32_t ItemCliGetEquipSlot(uint32_t item) override {
            return CrTestEquipSlotOf(s_equipped, item);
        }
    };
    struct Sound : CSndFake {
        // The cast to unsigned keeps large theme ids positive in the text: 3179545506 does not fit
        // in an int32_t.
        void SndSetMusicVars(int32_t, int32_t theme) override {
            s_seen.push_back("music " + std::to_string(uint32_t(theme)));
        }
    };

    // The equipment is in place before the context is made. Choosing chapter 1 sends a profession
    // request, which has to be answered before the context is idle; the lists are cleared last, so
    // a test starts with an idle context and empty records.
    void SetUp() override {
        s_now = 10000;
        s_sent.clear();
        s_seen.clear();
        std::fill(std::begin(s_equipped), std::end(s_equipped), 0);
        s_equipped[4] = 501;   // a helm
        s_equipped[2] = 502;   // a chest piece
        s_inventory = INVENTORY;
        m_rand.step = 1;
        m_cps.choices = 4;
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, 3);
        CrContextBeginNormal(m_ctx);
        CrContextSetChapter(m_ctx, 1);
        Answer(1);   // the first request's answer
        CrContextSetNameValid(m_ctx, true);
        s_sent.clear();
        s_seen.clear();
    }

    void TearDown() override { CrContextDestroy(m_ctx); }

    // Plays the server's confirmation, which ends the open profession request.
    void Answer(uint32_t profession) { CrContextSetProfession(m_ctx, profession); }
    // Held-back requests go out on a tick, so moving s_now alone sends nothing. Later(0) ticks
    // without letting time pass.
    void Later(uint32_t ms) {
        s_now += ms;
        CrContextTick(m_ctx);
    }
    // Returns the list and leaves it empty, so an assertion sees just what was sent since the last
    // call.
    static std::vector<std::string> TakeSent() { return std::exchange(s_sent, {}); }

    Clock m_clock;
    CRandFake m_rand;
    Frames m_frames;
    Chars m_chars;
    Items m_items;
    Sound m_sound;
    CPrefFake m_pref;
    CCpsFake m_cps;
    CrContext* m_ctx = nullptr;
};

using SentLines = std::vector<std::string>;

// The colours every profession request carries: creation slots 0..6 in their equip slots.
SentLines ProfessionRequest(uint32_t chapter, uint32_t profession, uint32_t colour) {
    SentLines sent = {std::to_string(94) + " " + std::to_string(chapter) + " " +
                      std::to_string(profession)};
    // The position in the list is the creation slot, the value its equip slot: slot 0 goes to 4,
    // slot 1 to 2, slot 4 to 5. The order of the lines is part of what is compared.
    for (uint32_t equip : {4, 2, 3, 6, 5, 0, 1})
        sent.push_back("130 " + std::to_string(equip) + " " + std::to_string(colour));
    return sent;
}

TEST_F(CrContextTest, ProfessionClicksWhilePendingOrTooSoonAreHeldAndOnlyTheLastGoes) {
    // One colour stands for all seven slots, since they start out with the same one.
    const uint32_t colour = CrContextGetSlotColor(m_ctx, 0);
    // Moves past the 50 ms that must lie between two sends, so the first click goes out at once.
    s_now += 100;
    CrContextRequestProfession(m_ctx, 2);
    EXPECT_EQ(TakeSent(), ProfessionRequest(1, 2, colour));
    EXPECT_FALSE(CrContextIsReady(m_ctx));
    CrContextRequestProfession(m_ctx, 3);   // pending
    // Replaces the held 3; there is one place for a held profession, not a queue.
    CrContextRequestProfession(m_ctx, 4);
    Later(1000);
    EXPECT_EQ(TakeSent(), SentLines{});   // still pending: nothing goes
    Answer(2);
    EXPECT_EQ(CrContextGetProfession(m_ctx), 2u);
    EXPECT_FALSE(CrContextIsReady(m_ctx));   // 4 is held back
    Later(0);                                // idle and the hold-back is long past
    EXPECT_EQ(TakeSent(), ProfessionRequest(1, 4, colour));
    Answer(4);

    // Within 50 ms of the last send a click is held until 50 ms passed since the hold-back.
    s_now += 30;
    CrContextRequestProfession(m_ctx, 5);
    // With the last send at T, the click came at T + 30. This tick is at T + 79, already more than
    // 50 ms after the send, and still nothing goes; at T + 80 it does. The wait is thus counted
    // from the click.
    Later(49);
    EXPECT_EQ(TakeSent(), SentLines{});
    Later(1);
    EXPECT_EQ(TakeSent(), ProfessionRequest(1, 5, colour));
    Answer(5);
    EXPECT_TRUE(CrContextIsReady(m_ctx));
}

// Colours 10 to 12 are none the context draws at random, so each click is a change.
TEST_F(CrContextTest, ColourClicksAreHeldHalfASecondAndGoLowestSlotFirstOneAtATime) {
    s_now += 1000;
    CrContextSetSlotColor(m_ctx, 1, 10);
    EXPECT_EQ(TakeSent(), SentLines{"130 2 10"});
    EXPECT_TRUE(CrContextIsSlotBusy(m_ctx, 1));
    CrContextSetSlotColor(m_ctx, 4, 11);   // pending
    // Clicked after slot 4 but sent before it, because held colours go by slot number and not by
    // the time of the click.
    CrContextSetSlotColor(m_ctx, 0, 12);
    EXPECT_TRUE(CrContextIsSlotBusy(m_ctx, 4));
    // The message names an item, not a slot: 502 sits in equip slot 2, which belongs to creation
    // slot 1. That ends the open request, though the two held colours keep the context from being
    // ready.
    CrContextOnItemMessage(m_ctx, ITEM_UI_MSG_ITEM_SAME, FrameMsgWord(502));   // slot 1 answered
    EXPECT_FALSE(CrContextIsSlotBusy(m_ctx, 1));
    EXPECT_FALSE(CrContextIsReady(m_ctx));
    Later(499);
    EXPECT_EQ(TakeSent(), SentLines{});
    Later(1);
    EXPECT_EQ(TakeSent(), SentLines{"130 4 12"});   // slot 0 before slot 4
    Later(1000);
    EXPECT_EQ(TakeSent(), SentLines{});   // one at a time
    CrContextOnItemMessage(m_ctx, ITEM_UI_MSG_ITEM_SAME, FrameMsgWord(501));
    Later(499);
    EXPECT_EQ(TakeSent(), SentLines{"130 5 11"});   // 500 ms since the last send long passed
    // A message about a new item ends a colour request just as one about an unchanged item does.
    CrContextOnItemMessage(m_ctx, ITEM_UI_MSG_ITEM_NEW, FrameMsgWord(503));
    EXPECT_TRUE(CrContextIsReady(m_ctx));
    EXPECT_EQ(CrContextGetSlotColor(m_ctx, 4), 11u);
}

TEST_F(CrContextTest, APvpCharacterSendsNoColourForAnEmptySlot) {
    // Begins anew as a PvP character on top of the normal start made in SetUp.
    CrContextBeginPvp(m_ctx);
    s_now += 1000;
    // Slot 3 maps to equip slot 6, which is empty. No item means no answer from the server, so a
    // request here would leave the slot busy for good.
    CrContextSetSlotColor(m_ctx, 3, 10);   // hands: no item
    CrContextSetSlotColor(m_ctx, 7, 10);   // no equip slot at all
    EXPECT_EQ(TakeSent(), SentLines{});
    EXPECT_FALSE(CrContextIsSlotBusy(m_ctx, 3));
    EXPECT_TRUE(CrContextIsReady(m_ctx));
    CrContextSetSlotColor(m_ctx, 1, 10);   // the chest piece
    EXPECT_EQ(TakeSent(), SentLines{"130 2 10"});
    // A profession of a PvP character names no chapter.
    CrContextOnItemAdded(m_ctx, 502);
    s_now += 100;
    CrContextRequestProfession(m_ctx, 3);
    EXPECT_EQ(TakeSent().front(), "94 0 3");
}

// Each sex keeps its own look, and 1 - sex names the other one. The test changes both looks and
// checks that neither change spills over.
TEST_F(CrContextTest, SwitchingTheSexBackRestoresItsLook) {
    const uint32_t sex = CrContextGetSex(m_ctx);
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, 3);
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_FACE, 2);
    const uint32_t look = CrContextGetAppearance(m_ctx);
    // A height the other sex does not have yet.
    const int32_t other = CharDataAppearanceGet(CHAR_APPEARANCE_HEIGHT,
                                                CrContextGetAppearanceForSex(m_ctx, 1 - sex)) == 11
                              ? -6
                              : -5;
    s_seen.clear();
    CrContextSetSex(m_ctx, 1 - sex);
    EXPECT_EQ(CrContextGetAppearance(m_ctx), CrContextGetAppearanceForSex(m_ctx, 1 - sex));
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, other);
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, other);   // no change: no news
    CrContextSetSex(m_ctx, sex);
    CrContextSetSex(m_ctx, sex);
    EXPECT_EQ(CrContextGetAppearance(m_ctx), look);
    EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), 3u);
    EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_FACE), 2u);
    EXPECT_EQ(
        CharDataAppearanceGet(CHAR_APPEARANCE_HEIGHT, CrContextGetAppearanceForSex(m_ctx, 1 - sex)),
        uint32_t(other + 16));
    // Six setter calls give three broadcasts: the switch, the first height and the switch back.
    // The repeated height and the repeated sex stay silent.
    EXPECT_EQ(s_seen, (std::vector<std::string>{"20000001 0", "20000000 5", "20000001 0"}));
}

TEST_F(CrContextTest, HeightIsStoredAsASignedFourBitField) {
    // A negative index is stored with 16 added: -8 becomes 8 and -1 becomes 15, while 0 to 7 stay
    // as they are.
    for (const auto& [index, stored] : {std::pair{-8, 8u}, {7, 7u}, {-1, 15u}, {0, 0u}}) {
        SCOPED_TRACE(index);
        CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, index);
        EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), stored);
    }
    // Sex is barred from this setter because changing it also swaps the kept look, which
    // CrContextSetSex does. The death test runs in a child process, so the context here is
    // unharmed.
    EXPECT_DEATH(CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_SEX, 1), "SEX");
}

TEST_F(CrContextTest, AChapterChangeKeepsACoreProfessionElseTakesTheFirst) {
    struct Case {
        uint32_t profession;
        int32_t chapter;
        uint32_t sent;
    };
    // Professions 3 and 6 are kept in the new chapter. 7 is kept in chapter 2 but not in 3, and 10
    // is not kept in 2; both of those fall back to 1.
    for (const Case& c :
         {Case{3, 2, 3}, Case{7, 2, 7}, Case{7, 3, 1}, Case{10, 2, 1}, Case{6, 3, 6}}) {
        SCOPED_TRACE(testing::Message() << c.profession << " into chapter " << c.chapter);
        s_now += 100;
        CrContextRequestProfession(m_ctx, c.profession);
        Answer(c.profession);
        TakeSent();
        s_now += 100;
        CrContextSetChapter(m_ctx, c.chapter);
        const SentLines sent = TakeSent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), Words({94, uint32_t(c.chapter), c.sent}));
        Answer(c.sent);
        // Rows count from 0 and chapters from 1, and the race field of the appearance follows the
        // row: chapter 3 gives 2 in both.
        EXPECT_EQ(CrContextGetChapterRow(m_ctx), uint32_t(c.chapter - 1));
        EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_RACE),
                  uint32_t(c.chapter - 1));
        // Returns to chapter 1 for the next case, confirming the profession just sent if that
        // chapter allows it and 1 otherwise.
        CrContextSetChapter(m_ctx, 1);
        Answer(CrContextIsProfessionAllowed(m_ctx, c.sent) ? c.sent : 1);
    }
    // While a request is pending the chapter's profession, kept from the confirmed one, waits
    // for idle.
    s_now += 100;
    CrContextRequestProfession(m_ctx, 2);
    TakeSent();
    // The loop's last case left 6 confirmed, and 2 is merely asked for. The new chapter starts
    // from 6, so after the answer for 2 the held request goes out as "94 2 6".
    CrContextSetChapter(m_ctx, 2);
    EXPECT_EQ(TakeSent(), SentLines{});
    Answer(2);
    EXPECT_FALSE(CrContextIsReady(m_ctx));
    Later(100);
    EXPECT_EQ(TakeSent().front(), "94 2 6");
}

TEST_F(CrContextTest, EnteringStateOnePlaysTheProfessionsTheme) {
    CrContextSetState(m_ctx, 1);
    s_now += 100;
    CrContextRequestProfession(m_ctx, 9);   // chapter 1 would refuse it; the server decides
    Answer(9);
    // The first music line is the theme of profession 1, confirmed in SetUp; the second is that of
    // profession 9 and comes after the broadcasts about the change.
    EXPECT_EQ(s_seen, (std::vector<std::string>{"20000008 0", "music 3179545506", "20000003 0",
                                                "20000003 0", "20000006 0", "20000000 3",
                                                "music 3177866460"}));
    // CREATE_STATES is the number of states and so the first value out of range.
    EXPECT_DEATH(CrContextSetState(m_ctx, CREATE_STATES), "state < CREATE_STATES");
}

TEST_F(CrContextTest, SubmittedSendsNothingMore) {
    CrContextSetSubmitted(m_ctx);
    // A second is longer than both hold-backs, 50 ms and 500 ms, so the silence comes from the
    // submission and not from the clock. The later tick shows that nothing was merely put off.
    s_now += 1000;
    CrContextRequestProfession(m_ctx, 2);
    CrContextSetSlotColor(m_ctx, 0, 10);
    Later(5000);
    EXPECT_EQ(TakeSent(), SentLines{});
}

}   // namespace

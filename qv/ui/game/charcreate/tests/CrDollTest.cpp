// The preview doll: what the creation character wears in each state, what a look change sends
// the pregame frame, and items that wait for their files behind the download row.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/tests/support/RandFake.h"
#include "base/testing/TestFiles.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/sound/tests/support/SndFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/item/ItemCli.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/tests/CrTestItems.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/ui/pregame/UiPregame.h"

namespace {

// The fake item client answers with this id but ignores the id it is asked about, so the number
// only has to be consistent.
constexpr uint32_t DOLL_INVENTORY = 7;
// Must stay out of s_items: that absence alone makes ItemCliValidate answer 0 and ItemCliGetData
// answer null.
constexpr uint32_t UNKNOWN_ITEM = 999;

class CrDollTest : public FrameSoftTest {
protected:
    // Static because the nested fakes and the captureless query handler have no pointer to the
    // fixture. Values therefore outlive a test, and SetUp has to reset each of them.
    static inline uint32_t s_now;
    static inline uint32_t s_equipped[ITEM_EQUIP_SLOTS];
    static inline std::map<uint32_t, ItemData> s_items;
    static inline uint32_t s_waitingForPlay;

    // The neighbours the context and the doll reach: the clock reads s_now, the bag of
    // DOLL_INVENTORY holds s_equipped, the items of s_items are known.
    struct Clock : CEventFake {
        uint32_t TimeGetMs() override { return s_now; }
    };
    struct Items : CItemCliFake {
        uint32_t ItemCliGetInventoryId() override { return DOLL_INVENTORY; }
        // An empty slot is still a successful answer: the result is true and the item is 0.
        bool ItemCliGetEquippedItem(uint32_t, uint32_t slot, uint32_t* item) override {
            *item = s_equipped[slot];
            return true;
        }
        // Searches from slot 0 upwards, so an item held in two slots is reported in the lower one.
        uint32_t ItemCliGetEquipSlot(uint32_t item) override {
            return CrTestEquipSlotOf(s_equipped, item);
        }
        uint32_t ItemCliValidate(uint32_t item) override { return uint32_t(s_items.count(item)); }
        // The pointer leads into the map's own node. Adding items later leaves it valid; clearing
        // the map or erasing that item does not.
        const ItemData* ItemCliGetData(uint32_t item) override {
            const auto it = s_items.find(item);
            return it == s_items.end() ? nullptr : &it->second;
        }
    };

    void SetUp() override {
        TestFilesInstall();   // art files, all missing: the icons have no image
        m_propFlags = PROP_CREATE_INTERACTIVE;
        FrameSoftTest::SetUp();
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);   // fades run once the window is usable
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        // No test moves this clock. Fades advance through Step instead, so time read through
        // TimeGetMs stands still throughout.
        s_now = 10000;
        s_items.clear();
        s_waitingForPlay = 0;
        // Equip slots 0 weapon, 1 offhand, 2 chest, 3 legs, 4 helm, 5 feet, 6 hands.
        for (uint32_t slot = 0; slot < 7; ++slot) {
            // Item and file numbers both follow the slot: slot 2 holds item 502, whose file is
            // 1002. All the files start present, so a test makes an item wait by erasing its file
            // before the doll is created.
            s_equipped[slot] = 500 + slot;
            s_items[500 + slot] = ItemData{1000 + slot, 0, 0, 0, 0, 0};
            m_download.present.insert(1000 + slot);
        }
        // Slots 7 and 8 stay empty, so a line for them can only carry item 0.
        s_equipped[7] = s_equipped[8] = 0;
        m_cps.choices = 4;
        // The pregame frame has to exist before CrContextInit, which is handed its id.
        m_pregame = Make(FRAME_ID_ROOT, PROC_B, 1);
        for (uint32_t msg :
             {uint32_t(UI_PREGAME_MSG_SET_APPEARANCE), uint32_t(UI_PREGAME_MSG_SET_ITEM_SLOT),
              uint32_t(UI_PREGAME_MSG_SHOW_CREATION)})
            On(PROC_B, msg, [this, msg](const FrameMsgHdr*, void* payload, void*) {
                // All three messages go into one list as text, so tests can check their order
                // across kinds as well as their values: "75 item slot", "76 shown" and "74" for a
                // look.
                if (msg == UI_PREGAME_MSG_SET_ITEM_SLOT) {
                    const auto* slot = static_cast<const UiPregameMsgItemSlot*>(payload);
                    m_sent.push_back("75 " + std::to_string(slot->item) + " " +
                                     std::to_string(slot->slot));
                } else if (msg == UI_PREGAME_MSG_SHOW_CREATION) {
                    m_sent.push_back("76 " + std::to_string(FrameMsgValue(payload)));
                } else {
                    m_sent.push_back("74");
                }
                return 0u;
            });
        m_listener = Make(FRAME_ID_ROOT, PROC_A, 2);
        FrameMsgRegister(m_listener, UI_MSG_GAME_CLOSE_QUERY);
        // The variable is read at each query, so a test can change the answer while the doll is
        // alive.
        On(PROC_A, UI_MSG_GAME_CLOSE_QUERY, [](const FrameMsgHdr*, void*, void* out) {
            *static_cast<uint32_t*>(out) = s_waitingForPlay;
            return 0u;
        });
        // The context is made and given its chapter and profession before any doll exists, so the
        // doll hears none of these changes.
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, m_pregame);
        CrContextBeginNormal(m_ctx);
        CrContextSetChapter(m_ctx, 1);
        CrContextSetProfession(m_ctx, 1);
    }

    // The order matters: the doll was created with m_ctx, so it goes while the context still
    // lives, and the count of open files is checked last, after the base TearDown has closed those
    // held by the classes.
    void TearDown() override {
        if (m_doll)
            FrameDestroy(m_doll);
        CFrameFakeDecoder::Remove();
        FrameSoftTest::TearDown();   // the class release closes the files it holds open
        CrContextDestroy(m_ctx);
        TestFilesRemove();
        EXPECT_EQ(m_download.opened, 0u);
    }

    void CreateDoll() {
        // A failed ASSERT leaves only this helper, not the calling test; m_doll is then 0 and
        // TearDown skips it.
        m_doll = FrameCreate(FRAME_ID_ROOT, 0, 3, CrAppearanceDollProc, m_ctx, u"Doll");
        ASSERT_TRUE(m_doll);
    }

    // The items the creation character wears now, by equip slot (the last item sent to each).
    std::map<uint32_t, uint32_t> Worn() const {
        // Replays m_sent, so it knows only what was sent since the last TakeSent. A slot without a
        // line is missing from the map, and reading it with [] gives 0, the same as a slot sent
        // empty; use count to tell them apart.
        std::map<uint32_t, uint32_t> worn;
        for (const std::string& line : m_sent) {
            uint32_t item, slot;
            // The lines "74" and "76 0" fail at the literal 75, so they convert nothing and are
            // skipped.
            if (sscanf(line.c_str(), "75 %u %u", &item, &slot) == 2)
                worn[slot] = item;
        }
        return worn;
    }

    // Fades run on the frame loop, whose time is smoothed: many short frames.
    static void Wait(float seconds) {
        // Rounds up to whole steps: 0.6 seconds becomes 38 steps, or 608 ms.
        for (float t = 0; t < seconds; t += 0.016f)
            Step(16);
    }

    // Also restarts Worn, which reads the same list.
    std::vector<std::string> TakeSent() { return std::exchange(m_sent, {}); }
    float IconX(uint32_t slot) const {
        Vector2 pos, size, parent;
        // Child 0 of the row is the label, so the icon of equip slot n is child n + 1. The icon
        // must exist when this is called.
        FrameGetPosSize(FrameGetChild(Row(), slot + 1), &pos, &size, &parent, nullptr);
        return pos.x;
    }
    FrameId Row() const { return FrameGetChild(m_doll, 0); }
    float LabelOpacity() const { return FrameGetOpacity(FrameGetChild(Row(), 0)); }
    // Hands the update straight to the doll and its row without a Step, so a test can trigger the
    // file check apart from waiting out fades.
    void RenderUpdate(float seconds) {
        FrameMsgRenderUpdate update = {seconds};
        Send(m_doll, FRAME_MSG_RENDER_UPDATE, &update);
        Send(Row(), FRAME_MSG_RENDER_UPDATE, &update);
    }

    // The fakes are members, so they are in place before SetUp and outlast TearDown, where the
    // doll and the context are destroyed.
    Clock m_clock;
    CRandFake m_rand;
    CCharCliFake m_chars;
    Items m_items;
    CSndFake m_sound;
    CPrefFake m_pref;
    CCpsFake m_cps;
    CDownloadFake m_download;
    CrContext* m_ctx = nullptr;
    FrameId m_pregame = 0, m_listener = 0, m_doll = 0;
    std::vector<std::string> m_sent;
};

TEST_F(CrDollTest, WeaponsOnlyInTheEquipmentStateAndTheHelmOnlyWithShowHelm) {
    struct Case {
        uint32_t state;
        bool showHelm;
        std::map<uint32_t, uint32_t> want;
    };
    // Slots 7 and 8 are absent because Worn must match exactly: these changes send nothing for
    // them, while bare slots 0, 1 and 4 are sent an explicit 0.
    const std::map<uint32_t, uint32_t> bare = {{0, 0}, {1, 0},   {2, 502}, {3, 503},
                                               {4, 0}, {5, 505}, {6, 506}};
    std::map<uint32_t, uint32_t> armed = bare, helmed = bare;
    armed[0] = helmed[0] = 500;
    armed[1] = helmed[1] = 501;
    helmed[4] = 504;
    CreateDoll();
    // The cases run on one doll and m_sent is not emptied between them, so the order counts: the
    // last case passes only if weapons and helm are actively taken off again. The two middle cases
    // share state 4, so the flag alone accounts for item 504.
    for (const Case& c :
         {Case{3, true, bare}, Case{4, false, armed}, Case{4, true, helmed}, Case{5, true, bare}}) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " helm " << c.showHelm);
        if (c.showHelm)
            CrContextSetFlags(m_ctx, CR_FLAG_SHOW_HELM);
        else
            CrContextClearFlags(m_ctx, CR_FLAG_SHOW_HELM);
        Broadcast(CR_MSG_FLAGS, nullptr);
        CrContextSetState(m_ctx, c.state);
        EXPECT_EQ(Worn(), c.want);
    }
}

TEST_F(CrDollTest, AProfessionChangeClearsEverySlotFirstAndAColourChoiceSendsOnlyTheLook) {
    CreateDoll();
    Broadcast(CR_MSG_APPEARANCE, FrameMsgWord(0));   // the doll learns the character
    TakeSent();
    Broadcast(CR_MSG_APPEARANCE, FrameMsgWord(0));   // a face choice: the same character
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"74"});

    CrContextSetProfession(m_ctx, 2);   // broadcasts the appearance change
    // Copied rather than taken, since Worn below still needs the lines.
    const std::vector<std::string> sent = m_sent;
    // Nine clears and the look make ten lines; stopping here keeps the indexing below in range.
    ASSERT_GE(sent.size(), 10u);
    for (uint32_t slot = 0; slot < 9; ++slot)
        EXPECT_EQ(sent[slot], "75 0 " + std::to_string(slot));
    EXPECT_EQ(sent[9], "74");
    EXPECT_EQ(Worn(),
              (std::map<uint32_t, uint32_t>{
                  {0, 0}, {1, 0}, {2, 502}, {3, 503}, {4, 0}, {5, 505}, {6, 506}, {7, 0}, {8, 0}}))
        << "then every slot again";
}

TEST_F(CrDollTest, AnItemWaitsForItsFilesBehindTheDownloadRow) {
    m_download.present.erase(1002);   // the chest piece
    m_download.present.erase(1003);   // the leggings
    CreateDoll();
    EXPECT_EQ(Worn()[2], 0u);
    EXPECT_EQ(Worn()[3], 0u);
    EXPECT_EQ(std::count(m_download.requested.begin(), m_download.requested.end(), 1002), 1);
    EXPECT_TRUE(FrameGetChild(Row(), 2 + 1));
    EXPECT_TRUE(FrameGetChild(Row(), 3 + 1));
    EXPECT_EQ(FrameGetChild(Row(), 0 + 1), 0u) << "weapons have no icon";
    Wait(0.6f);
    EXPECT_FLOAT_EQ(LabelOpacity(), 1);
    // Icons are placed by their order among the waiting items, not by slot number: the leggings
    // stand one step of 28 after the chest piece and later take its place.
    const float firstX = IconX(2), secondX = IconX(3);
    EXPECT_FLOAT_EQ(secondX - firstX, 28);

    RenderUpdate(0.1f);   // still missing: asked once, kept open
    EXPECT_EQ(std::count(m_download.requested.begin(), m_download.requested.end(), 1002), 1);
    m_download.present.insert(1002);
    TakeSent();
    RenderUpdate(0.1f);
    // Exactly one line: an arriving file puts on its own item without sending the other slots
    // again.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"75 502 2"});
    Wait(0.6f);
    EXPECT_EQ(FrameGetChild(Row(), 2 + 1), 0u) << "its icon faded out";
    EXPECT_FLOAT_EQ(LabelOpacity(), 1) << "the leggings still wait";
    Wait(0.6f);   // sliding takes a second
    EXPECT_FLOAT_EQ(IconX(3), firstX) << "and slid into the first place";

    m_download.present.insert(1003);
    RenderUpdate(0.1f);
    EXPECT_EQ(Worn()[3], 503u);
    Wait(0.6f);
    EXPECT_FLOAT_EQ(LabelOpacity(), 0);
}

TEST_F(CrDollTest, ASlotWhoseItemWentAwayWhileWaitingLeavesTheRow) {
    m_download.present.erase(1002);
    CreateDoll();
    ASSERT_TRUE(FrameGetChild(Row(), 2 + 1));
    // Nothing is broadcast, so the doll can only notice the emptied slot on its next update.
    s_equipped[2] = 0;
    RenderUpdate(0.1f);
    // Whatever the first update sent is dropped; the second must be silent, which shows the slot
    // is no longer pending.
    TakeSent();
    RenderUpdate(0.1f);
    EXPECT_TRUE(TakeSent().empty()) << "nothing more to put on";
    Wait(0.6f);
    EXPECT_EQ(FrameGetChild(Row(), 2 + 1), 0u);
    EXPECT_FLOAT_EQ(LabelOpacity(), 0);
}

TEST_F(CrDollTest, NothingGoesOnWhileThePlayReplyIsAwaited) {
    m_download.present.erase(1002);
    CreateDoll();
    s_waitingForPlay = 1;
    m_download.present.insert(1002);
    TakeSent();
    RenderUpdate(0.1f);
    // Both ways to put the item on are tried, the update and the slot message, and the query's
    // answer of 1 must hold back both.
    Broadcast(CR_MSG_SLOT_ITEM, FrameMsgWord(1));   // creation slot 1: the chest
    EXPECT_EQ(Worn()[2], 0u);
    s_waitingForPlay = 0;
    // No new slot message is sent: the item stayed pending, so a plain update puts it on.
    RenderUpdate(0.1f);
    EXPECT_EQ(Worn()[2], 502u);
}

TEST_F(CrDollTest, AnUnknownItemShowsAsAnEmptySlot) {
    s_equipped[3] = UNKNOWN_ITEM;
    CreateDoll();
    EXPECT_EQ(Worn()[3], 0u);
    // An unknown item is not treated as a download, so it gets no icon in the row.
    EXPECT_EQ(FrameGetChild(Row(), 3 + 1), 0u);
}

TEST_F(CrDollTest, ABusySlotKeepsItsOldItemUntilTheNewOneArrives) {
    CreateDoll();
    CrContextSetState(m_ctx, 4);
    TakeSent();
    CrContextSetSlotColor(m_ctx, 1, 7);   // the chest's colour: the server answers with an item
    s_equipped[2] = 600;
    s_items[600] = ItemData{1600, 0, 0, 0, 0, 0};
    // With the new file already present, only the unanswered colour request can hold item 600
    // back.
    m_download.present.insert(1600);
    Broadcast(CR_MSG_SLOT_ITEM, FrameMsgWord(1));
    // Counted rather than read with [], because the point is that no line was sent, not even an
    // empty one: the character keeps 502.
    EXPECT_EQ(Worn().count(2), 0u) << "no change while the colour is unanswered";
    CrContextOnItemAdded(m_ctx, 600);
    EXPECT_EQ(Worn()[2], 600u);
}

TEST_F(CrDollTest, ShowingTheDollShowsTheCreationCharacter) {
    CreateDoll();
    TakeSent();
    FrameShow(m_doll, 0);
    FrameShow(m_doll, 1);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"76 0", "76 1"}));
}

}   // namespace

// The item tooltips on a scripted item client: which texts each tip asks for (the owner's level,
// the counted quantity), the body without information, the stack line's whole stacks, the
// refresh of item tips only, and the width limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/text/Text.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

using Calls = std::vector<std::string>;

// The ids are arbitrary but distinct: SetUp makes 40 the client's own inventory and 11 the
// controlled agent, so a tip that reaches level 20 has found its way from the item to its carrier.
constexpr uint32_t kTipInventory = 40, kTipCharacter = 11;

class GmTipItemTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        // Item 5 is owned by this same inventory (see owners below), which ties it to agent 11 and
        // its level 20. Item 6 gets no owner.
        m_items.inventoryId = kTipInventory;
        m_client.controlled = kTipCharacter;
        m_agents.agents[kTipCharacter].level = 20;
        m_items.names[5] = TextEncode(3001);
        m_items.infos[5] = TextEncode(3002);
        m_items.names[6] = TextEncode(3003);   // no information
        // The PvP name equals the plain one so that one check of child 1 fits every kind of tip;
        // only the request log tells them apart.
        m_items.pvpNames[5] = m_items.names[5];
        m_items.owners[5] = kTipInventory;
    }

    // The words move into m_words, so the pointer given to the frame stays good after the call.
    // Another Open replaces both m_words and m_tip, so a second tip that must live beside the
    // first needs words of its own.
    FrameId Open(FFrameProc proc, std::vector<uint32_t> words, uint32_t styles = 0) {
        m_words = std::move(words);
        m_tip = FrameCreate(m_parent, styles, 3, proc, m_words.data(), nullptr);
        return m_tip;
    }
    // Reads a child of the tip opened last; a child without coded text gives an empty string.
    std::u16string Coded(uint32_t child) const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(m_tip, child), &coded);
        return coded.Count() ? std::u16string(coded.begin()) : std::u16string();
    }
    // Empties the log as it returns it, so each call sees only the requests made since the one
    // before.
    Calls Requests() {
        Calls taken;
        taken.swap(m_items.nameRequests);
        return taken;
    }

    CItemCliFake m_items;
    CCharCliFake m_client;
    CAvFake m_agents;
    std::vector<uint32_t> m_words;
    FrameId m_tip = 0;
};

TEST_F(GmTipItemTest, EachTipAsksForItsTexts) {
    // The words differ by proc: {5, 7, 3} is item, quantity, flags for the count tip, while {5, 6,
    // 1} is two items sharing flags 1. The count tip asks with level 0 even under the owner level
    // style.
    struct Case {
        FFrameProc proc;
        std::vector<uint32_t> words;
        uint32_t styles;
        Calls asked;
    };
    for (const Case& c : {
             // The item cell's tips name the item at its carrier's level.
             Case{GmTipItemProc,
                  {5, 255},
                  GM_TIP_ITEM_STYLE_OWNER_LEVEL,
                  {"item 5 flags 255 quantity 0 level 20"}},
             Case{GmTipItemProc, {5, 255}, 0, {"item 5 flags 255 quantity 0 level 0"}},
             Case{GmTipItemCountProc,
                  {5, 7, 3},
                  GM_TIP_ITEM_STYLE_OWNER_LEVEL,
                  {"item 5 flags 3 quantity 7 level 0"}},
             Case{GmTipItemPairProc,
                  {5, 6, 1},
                  0,
                  {"item 5 flags 1 quantity 0 level 0", "item 6 flags 1 quantity 0 level 0"}},
             Case{GmTipItemPvpProc, {5, 255}, 0, {"pvp 5 flags 255"}},
         }) {
        SCOPED_TRACE(c.asked.front());
        Open(c.proc, c.words, c.styles);
        EXPECT_EQ(Requests(), c.asked);
        EXPECT_EQ(Coded(1), m_items.names[5]);
        // The next case opens its tip under the same parent with the same child id, 3.
        FrameDestroy(m_tip);
    }
}

TEST_F(GmTipItemTest, AnItemWithoutInformationShowsTheEmptyText) {
    Open(GmTipItemProc, {6, 255});
    EXPECT_EQ(Coded(1), m_items.names[6]);
    // Child 0 is the body and child 1 the name.
    EXPECT_EQ(Coded(0), std::u16string(TextEncode(1)));
}

TEST_F(GmTipItemTest, TheStackLineCountsWholeStacks) {
    struct Case {
        uint32_t quantity;
        std::u16string line;
    };
    const std::u16string name = m_items.names[5];
    // The stack size, 10, is the tip's second word. A quantity of 7 fills no stack, so text 1061
    // gets only the size; 25 gives text 1060 with 2 whole stacks of 10, and the remaining 5 are
    // not in the line.
    for (const Case& c :
         {Case{7, TextEncodeParams(1061, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_NUM_FIRST,
                                   10, 0)},
          Case{25, TextEncodeParams(1060, TEXT_PARAM_CODED_FIRST, name.c_str(),
                                    TEXT_PARAM_NUM_FIRST, 2, TEXT_PARAM_NUM_FIRST + 1, 10, 0)}}) {
        SCOPED_TRACE(c.quantity);
        // The quantity comes from the item client, not from the tip's words, so it is set before
        // the tip opens.
        m_items.quantities[5] = c.quantity;
        Open(GmTipItemStackProc, {5, 10, 255});
        EXPECT_EQ(Coded(2), c.line);
        FrameDestroy(m_tip);
    }
}

TEST_F(GmTipItemTest, OnlyItemTipsFollowTheirItem) {
    const FrameId item = Open(GmTipItemProc, {5, 255});
    // Created without Open, so that m_words still backs the item tip and Coded still reads it.
    std::vector<uint32_t> pvpWords = {5, 255};
    const FrameId pvp = FrameCreate(m_parent, 0, 4, GmTipItemPvpProc, pvpWords.data(), nullptr);
    (void)Requests();
    // The requests of both creations are already drained, so anything logged here would come from
    // a tip reacting to another item's change.
    FrameBroadcastSend<ITEM_UI_MSG_ITEM_CHANGED>(6u);
    EXPECT_TRUE(Requests().empty());
    // Changed before the broadcast: the new text in child 1 shows that the tip asked again and put
    // the answer up.
    m_items.names[5] = TextEncode(3009);
    FrameBroadcastSend<ITEM_UI_MSG_ITEM_CHANGED>(5u);
    // The PvP tip of index 5 keeps its text.
    EXPECT_EQ(Requests(), Calls{"item 5 flags 255 quantity 0 level 0"});
    EXPECT_EQ(Coded(1), std::u16string(TextEncode(3009)));
    FrameDestroy(item);
    FrameDestroy(pvp);
}

TEST_F(GmTipItemTest, TheTipIsNeverWiderThan400) {
    CFrameFakeDecoder::Map(m_items.infos[5], std::u16string(300, u'w'));
    Open(GmTipItemProc, {5, 255});
    // The text would take more: the tip's client stops at 400 whatever the offer (its border
    // comes on top).
    const Vector2 wide = {1000, 1000}, wider = {2000, 1000}, limit = {400, 1000};
    // Equal widths for offers of 1000 and 2000 show that the cap, not the offer, decides. An offer
    // of 400 must also hold the border, so it comes out narrower; the 420 bound leaves the border
    // less than 20.
    const Vector2 size = FrameGetIdealSize(m_tip, &wide);
    EXPECT_EQ(size.x, FrameGetIdealSize(m_tip, &wider).x);
    EXPECT_GT(size.x, FrameGetIdealSize(m_tip, &limit).x);
    EXPECT_LT(size.x, 420.0f);
}

}   // namespace

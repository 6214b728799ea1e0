// The item helpers on scripted item and character clients: which request each move becomes (a
// split, a move, a bag put in use, an item taken off the character or a hero), equipping on the
// character or a hero, and the stack split prompt's count as it is typed, spun and followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/Ctl.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlScroll.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

using Calls = std::vector<std::string>;

constexpr uint32_t kInventory = 40, kHeroInventory = 41;
constexpr uint32_t kCharacter = 11, kHero = 12;

class GmItemHelpersTest : public UiCtlTest {
protected:
    // The hero's own number, 3, differs from its agent id, 12. The expected hero requests carry
    // 12, so using the wrong one would show.
    void SetUp() override {
        UiCtlTest::SetUp();
        m_items.inventoryId = kInventory;
        m_client.controlled = kCharacter;
        CharCliHeroActive hero = {};
        hero.hero = 3;
        hero.agent = kHero;
        hero.inventoryId = kHeroInventory;
        m_client.heroes.push_back(hero);
        OnChildNote(PROC_A, [this](const FrameNotify& note) {
            if (note.notifyId != GM_ITEM_SPLIT_NOTIFY_OK)
                return;
            const auto* result = reinterpret_cast<const GmItemSplitResult*>(note.p1);
            m_chosen.push_back(std::to_string(result->itemId) + " x" +
                               std::to_string(result->count));
        });
    }

    // Joins the three logs in a fixed order, items, client, sound, whatever order the calls came
    // in, and empties them, so each use sees just what happened since the last one.
    Calls Requests() {
        Calls all = m_items.calls;
        all.insert(all.end(), m_client.calls.begin(), m_client.calls.end());
        all.insert(all.end(), m_sound.calls.begin(), m_sound.calls.end());
        m_items.calls.clear();
        m_client.calls.clear();
        m_sound.calls.clear();
        return all;
    }

    // The prompt over a stack of `quantity`.
    FrameId OpenSplit(uint32_t item, uint32_t quantity) {
        m_items.quantities[item] = quantity;
        const GmItemSplitParam param = {item, TextEncode(806), TextEncode(807)};
        m_split = FrameCreate(m_parent, 0, 7, GmItemSplitProc,
                              const_cast<GmItemSplitParam*>(&param), nullptr);
        return m_split;
    }
    // Codes within the prompt, as the tests use them: 1 the edit box, 2 the spinner, 3 OK, 4 Max.
    FrameId Child(uint32_t code) const { return FrameGetChild(m_split, code); }
    std::u16string Shown() const {
        char16_t text[16] = {};
        FrameMsgSend(Child(1), CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(16), text);
        return text;
    }
    // Sends the change note by hand once the text is in place, so the prompt's handler reads the
    // new text.
    void Type(const char16_t* text) {
        FrameMsgSend(Child(1), CTL_EDIT_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
        FrameMsgNotify(Child(1), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Spin(uint32_t notifyId) { FrameMsgNotify(Child(2), notifyId, 0, 0); }

    CItemCliFake m_items;
    CCharCliFake m_client;
    CSndFake m_sound;
    FrameId m_split = 0;
    Calls m_chosen;
};

TEST_F(GmItemHelpersTest, AMoveBecomesASplitAMoveABagPutInUseOrATakingOff) {
    m_items.quantities = {{5, 10}, {7, 1}, {8, 1}, {9, 1}, {6, 1}};
    m_items.bagSlots = {{7, 2}, {6, 3}};   // bag items in use
    m_items.bagCounts = {{6, 4}};          // the one at slot 3 holds items
    // Slot 0 is a real equipment slot, so item 9 must still count as worn: its request carries
    // that 0. The owner's inventory then chooses between request 77 for the character and 78 for
    // the hero's agent.
    m_items.equipSlots = {{8, 3}, {9, 0}};
    m_items.owners = {{8, kInventory}, {9, kHeroInventory}};
    struct Case {
        GmItemMoveParam move;
        Calls sent;
    };
    // A move reads item, quantity, target bag, target slot. Three of the ten in stack 5 make a
    // split, all ten a plain move. Bag 6 still holds four items, so nothing is sent for it. The
    // bag ids are 100 plus the index here: target bag 4 goes out as 104.
    for (const Case& c : {
             Case{{5, 3, 2, 4}, {"split 5 3 2 4"}},
             Case{{5, 10, 2, 4}, {"move 5 2 4"}},
             Case{{7, 1, 1, 0}, {"equip bag 7 1 0"}},
             Case{{6, 1, 1, 0}, {}},
             // Taking off: the bag goes by its id, the sound follows the request's choice.
             Case{{8, 1, 0, 6}, {"c2s 77 3 100 6", "play 91625 8258"}},
             Case{{9, 1, 4, 2}, {"c2s 78 12 0 104 2", "play 91625 8258"}},
         }) {
        SCOPED_TRACE(testing::Message()
                     << "item " << c.move.sourceItemId << " x" << c.move.quantity);
        GmItemMoveToBag(c.move);
        Calls sent = Requests();
        // Sorting both sides leaves the order out of the comparison, but a missing, extra or
        // repeated request still fails.
        std::sort(sent.begin(), sent.end());
        Calls want = c.sent;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sent, want);
    }
}

TEST_F(GmItemHelpersTest, EquippingGoesToTheCharacterOrTheHeroWithTheSound) {
    GmItemEquipOnAgent(5, kCharacter);
    EXPECT_EQ(Requests(), (Calls{"c2s 46 5", "play 91608 8258"}));
    GmItemEquipOnAgent(5, kHero);
    EXPECT_EQ(Requests(), (Calls{"c2s 47 12 5", "play 91608 8258"}));
    EXPECT_DEATH(GmItemEquipOnAgent(5, 99), "targetAgentId");
    // Item 8 gets a quantity first, so that the bag index is the one thing wrong. ITEM_BAG_SLOTS
    // is the first index out of range.
    m_items.quantities[8] = 1;
    EXPECT_DEATH(GmItemMoveToBag({8, 1, ITEM_BAG_SLOTS, 0}), "targetBag < ITEM_BAG_SLOTS");
}

TEST_F(GmItemHelpersTest, InventoriesAndAgentsFindEachOther) {
    EXPECT_EQ(GmItemInventoryGetAgent(kInventory), kCharacter);
    EXPECT_EQ(GmItemInventoryGetAgent(kHeroInventory), kHero);
    EXPECT_EQ(GmItemInventoryGetAgent(77), 0u);
    EXPECT_EQ(GmItemAgentGetInventory(kCharacter), kInventory);
    EXPECT_EQ(GmItemAgentGetInventory(kHero), kHeroInventory);
    EXPECT_EQ(GmItemAgentGetInventory(99), 0u);

    struct Case {
        uint32_t mask;
        bool weapon, other;
    };
    // Bits 0 and 1 are weapons, the tested bits 2 and 8 are not; 0 has neither, and 0x1FF, with
    // all nine bits, has both.
    for (const Case& c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, true, false}, Case{4, false, true},
          Case{0x100, false, true}, Case{0x1FF, true, true}}) {
        EXPECT_EQ(GmItemEquipMaskHasWeapon(c.mask), c.weapon) << c.mask;
        EXPECT_EQ(GmItemEquipMaskHasNonWeapon(c.mask), c.other) << c.mask;
    }
    // 0x200 is the first bit past 0x1FF. Masking it off leaves 0, which differs from the argument,
    // so the assertion fires.
    EXPECT_DEATH(GmItemEquipMaskHasWeapon(0x200), "equipMask == \\(equipMask & EQUIP_MASK_ALL\\)");
}

TEST_F(GmItemHelpersTest, TheSplitCountIsTypedInAnyBaseAndNeverPassesTheStack) {
    OpenSplit(5, 10);
    EXPECT_EQ(Shown(), u"1");
    EXPECT_EQ(FrameKeyGetFocus(), Child(1));
    // The cases share one prompt, so their order matters: 25 passes the stack of 10 and leaves the
    // 8 that 010 gave. A count of 0 empties the box.
    struct Case {
        const char16_t* typed;
        std::u16string shown;
    };
    // The box takes digits only: a leading 0 reads octal, up to the first digit past 7.
    for (const Case& c : {Case{u"010", u"8"}, Case{u"25", u"8"},   // above the stack: kept
                          Case{u"07", u"7"}, Case{u"0", u""}}) {
        Type(c.typed);
        EXPECT_EQ(Shown(), c.shown) << std::string(c.typed, c.typed + 3);
    }
    EXPECT_FALSE(FrameIsEnabled(Child(3)));   // nothing to take
    Type(u"4");
    EXPECT_TRUE(FrameIsEnabled(Child(3)));
}

TEST_F(GmItemHelpersTest, TheSpinnerStopsAtOneAndAtTheStackAndMaxTakesAll) {
    OpenSplit(5, 3);
    Spin(CTL_SCROLL_NOTIFY_STEP_FORWARD);   // down from 1
    EXPECT_EQ(Shown(), u"1");
    // Up from 1 to 2 and 3; the third step finds the stack's limit and changes nothing.
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK);
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK);
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK);   // up at the maximum
    EXPECT_EQ(Shown(), u"3");
    // Back to 1 first, or Max would have nothing to change.
    Type(u"1");
    CtlMsg70(Child(4));   // Max
    EXPECT_EQ(Shown(), u"3");
    const FrameId prompt = m_split;
    CtlMsg70(Child(3));   // OK
    EXPECT_EQ(m_chosen, Calls{"5 x3"});
    EXPECT_FALSE(FrameIsValid(prompt));
}

TEST_F(GmItemHelpersTest, ThePromptFollowsItsStackAndKeepsTheCallersSlot) {
    OpenSplit(5, 10);
    const uint32_t slot[2] = {2, 6};
    FrameMsgSend(m_split, GM_ITEM_SPLIT_MSG_SET_SLOT, const_cast<uint32_t*>(slot), nullptr);
    Type(u"8");
    // The stack shrinks with no message yet. The note for item 9 must leave the 8 alone although
    // it is already too high; the one for item 5 lowers it to 6.
    m_items.quantities[5] = 6;
    FrameBroadcastSend<ITEM_UI_MSG_ITEM_CHANGED>(9u);   // another item: no change
    EXPECT_EQ(Shown(), u"8");
    FrameBroadcastSend<ITEM_UI_MSG_ITEM_CHANGED>(5u);
    EXPECT_EQ(Shown(), u"6");
    uint32_t kept[2] = {};
    FrameMsgSend(m_split, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, kept);
    EXPECT_EQ(kept[1], 6u);

    const FrameId prompt = m_split;
    FrameBroadcastSend<ITEM_UI_MSG_BAG_ITEM_REMOVED>(ItemCliMsgBagItem{kInventory, 9, 1, 1});
    EXPECT_TRUE(FrameIsValid(prompt));
    // Losing its own item closes the prompt without an OK note, so m_chosen stays empty.
    FrameBroadcastSend<ITEM_UI_MSG_BAG_ITEM_REMOVED>(ItemCliMsgBagItem{kInventory, 5, 1, 1});
    EXPECT_FALSE(FrameIsValid(prompt));
    EXPECT_TRUE(m_chosen.empty());
}

}   // namespace

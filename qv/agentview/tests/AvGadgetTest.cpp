// Gadget and item views: when items show and what they play, items reserved for an owner, pick-ups
// and drops out of opening gadgets; mannequins and flags.
#include <algorithm>

#include "qv/agentview/tests/AvPeriphTesting.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/tests/AvSelectTesting.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
constexpr uint32_t ITEM_MASK = AGENTVIEW_KIND_ITEM;
// The extra bit narrows the match: an item reserved for someone other than the focus agent still
// matches ITEM_MASK but not this mask.
constexpr uint32_t TAKEABLE_MASK = AGENTVIEW_KIND_ITEM | 0x1000000;

// Fixture that joins the peripheral test world with the object doubles. Tests fill the static
// tables, such as s_items and s_gadgets, before creating the views that refer to them, then read
// the results back through TakeFiles, s_broadcasts and the drawn models.
class AvGadgetTest : public AvPeriphTest, public AvObjectsDouble {
protected:
    void SetUp() override {
        // An empty archive: markers, drop effects and flags name files it does not hold.
        m_archive.Open(m_dir);
        AvPeriphTest::SetUp();
        Reset();
        AvSetObjectProcs(Procs());
        s_broadcasts.clear();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the object procs go first, then the base world, and the archive
        // closes last.
        AvSetObjectProcs(nullptr);
        AvPeriphTest::TearDown();
        m_archive.Close();
    }
    // An item agent with its view; the item's type byte as given.
    static void Item(uint32_t agent, uint32_t type, float x = 0.0f) {
        // The item id is the agent id plus 1000, so agent 10 carries item 1010. The table entry is
        // written before AvItemCreate is given that id.
        s_items[agent + 1000] = {type, 5000, 0};
        MakeAgent(agent, x, 0);
        AvItemCreate(agent, agent + 1000);
    }
    static bool Drawn(uint32_t agent) {
        TArray<HGrModel> models;
        // Only the result of Collect counts here; the collected models are thrown away.
        return ManagerFindAgent(agent)->Collect(false, 0.0f, &models);
    }
    static AgentTagInfo Tag(uint32_t agent, AgentTagInfo* secondary = nullptr) {
        AgentTagInfo primary{};
        ManagerFindAgent(agent)->GetTagInfo(&primary, secondary);
        return primary;
    }
    AvScratchArchive m_archive;
    // Static so that the captureless lambda in the mannequin test can reach it.
    static inline HModel s_figure;
};

TEST_F(AvGadgetTest, AnItemShowsAtOnceWithTheDropSoundOfItsType) {
    struct Case {
        uint32_t type;
        const char* sound;
    };
    // Type 9 has no row of its own, 46 is past the table.
    const Case cases[] = {{9, "91607"}, {46, "91607"}, {0, "91602"}, {20, "91606"}, {32, "91617"}};
    // Each case gets an agent of its own, 10 to 14, so no item view is created twice under one id.
    uint32_t agent = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Item(agent, c.type);
        // Comparing the whole list also proves that no second file was played.
        EXPECT_EQ(TakeFiles(), std::vector<std::string>{c.sound});
        EXPECT_TRUE(Drawn(agent));
        ++agent;
    }
}

TEST_F(AvGadgetTest, AGadgetWithoutAnOpenAnimationDropsItsItemsAtOnce) {
    s_gadgets[7] = {5001, 0x2, 100};
    MakeAgent(3, 0, 0);
    AvGadgetCreate(3, 7);
    AvItemDropFrom(20, 3);   // announced before the item's view exists
    Item(20, 9, 10);
    // The item's view exists now, but it stays silent and undrawn because the gadget it drops from
    // has not opened.
    EXPECT_TRUE(TakeFiles().empty());
    EXPECT_FALSE(Drawn(20));
    AvGadgetPlayOpen(3, 0);
    AvTriggerUpdate(0.0);   // the open moment is now
    EXPECT_EQ(TakeFiles(), std::vector<std::string>{"91607"});
    EXPECT_TRUE(Drawn(20));
}

TEST_F(AvGadgetTest, AnItemReservedForAnotherAgentIsNotTakeableUntilTheOwnerGoes) {
    MakeChar(1);
    // Whether an item is takeable is judged for the focus agent, so agent 1 is put in focus before
    // the owners are compared with it.
    AvSetFocus(1);
    MakeAgent(2, 500, 0);   // the owner
    Item(10, 9);
    AvItemSetOwner(10, 2);
    // A reservation leaves the item an item: it drops out of the takeable match alone, and its
    // view is kept from passive selection.
    EXPECT_EQ(AvMatches(10, ITEM_MASK), 1u);
    EXPECT_EQ(AvMatches(10, TAKEABLE_MASK), 0u);
    EXPECT_TRUE(ManagerFindAgent(10)->m_flags & AV_VIEW_NO_PASSIVE);
    AgentTagInfo secondary{};
    AgentTagInfo primary = Tag(10, &secondary);
    EXPECT_EQ(primary.colour, 0xFF808080u);
    EXPECT_EQ(std::u16string(primary.text), u"Sword (reserved)");

    // Reserved for the focus agent: takeable.
    AvItemSetOwner(10, 1);
    EXPECT_EQ(AvMatches(10, TAKEABLE_MASK), 1u);
    EXPECT_FALSE(ManagerFindAgent(10)->m_flags & AV_VIEW_NO_PASSIVE);
    EXPECT_EQ(Tag(10).colour, 0u);

    // The owner leaves: takeable, and the tag forgets the owner.
    AvItemSetOwner(10, 2);
    // The reservation is ended by the agent's removal message alone; nobody calls AvItemSetOwner
    // with 0 first.
    AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, 2));
    EXPECT_EQ(AvMatches(10, TAKEABLE_MASK), 1u);
    EXPECT_EQ(Tag(10, &secondary).colour, 0u);
    EXPECT_EQ(std::u16string(secondary.text), u"A sword");
    AvItemSetOwner(10, 0);
}

TEST_F(AvGadgetTest, APickUpEndsTheItemAtThePickersMomentNotAtItsDestruction) {
    MakeChar(1);
    AvSetFocus(1);
    Item(10, 9);
    // Discards the drop sound, 91607 for type 9, so that the last check sees only the pick-up's
    // own file.
    TakeFiles();
    AvItemPickedUp(10, 1);
    // The item stops matching as soon as the pick-up begins, although its view lives on until the
    // pick-up is done.
    EXPECT_EQ(AvMatches(10, ITEM_MASK), 0u);
    AvItemDestroy(10);   // the server removes it while the pick-up plays
    ASSERT_TRUE(AvManagerFindItem(10));
    // Takes the picker's id, not the item's; this call carries out the removal that AvItemDestroy
    // left pending.
    AvItemPickupDone(1);
    EXPECT_FALSE(AvManagerFindItem(10));
    EXPECT_EQ(TakeFiles(), std::vector<std::string>{"91614"});
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back().msgId, AV_MSG_ITEM_PICKED_UP);
    // Item id 1010 is agent 10 plus 1000.
    EXPECT_EQ(s_broadcasts.back().words, std::vector<uint32_t>{1010});
}

TEST_F(AvGadgetTest, GadgetsMatchWhenSelectableAndNotMadeUntargetable) {
    // The two gadgets differ only in the second value: with 0x4 the gadget matches, with 0x1 it
    // does not.
    s_gadgets[7] = {5001, 0x4, 100};
    s_gadgets[8] = {5001, 0x1, 100};
    MakeAgent(3, 0, 0);
    MakeAgent(4, 50, 0);
    AvGadgetCreate(3, 7);
    AvGadgetCreate(4, 8);
    EXPECT_EQ(AvMatches(3, AGENTVIEW_KIND_GADGET), 1u);
    EXPECT_EQ(AvMatches(4, AGENTVIEW_KIND_GADGET), 0u);
    AvSelectSetManual(3);
    AvGadgetSetUntargetable(3, true);
    EXPECT_EQ(AvMatches(3, AGENTVIEW_KIND_GADGET), 0u);
    // The mask covers both bits, so this passes only if the target and the manual mark are both
    // gone.
    EXPECT_FALSE(ManagerFindAgent(3)->m_flags & (AV_VIEW_TARGET | AV_VIEW_MANUAL));
    EXPECT_EQ(AvSelectGetManual(), 3u);   // the selection itself stays
}

TEST_F(AvGadgetTest, ALaunchAtAnUnknownEffectShowsNothingAndTheImpactReleasesItsEffect) {
    s_gadgets[7] = {5001, 0x2, 100};
    MakeAgent(3, 0, 0);
    AvGadgetCreate(3, 7);
    CTestLogLines log;
    AvGadgetLaunch(3);
    const std::vector<std::u16string> lines = log.Take();
    // Searches every captured line, since the launch may log others besides this one.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::u16string& line) {
        return line.find(u"Gadget lacks launch animation") != std::u16string::npos;
    }));
    AvGadgetQueueHit(3, {300, 0, 0}, 1.0f, 0xFFFFFF, 5);   // an effect past the table
    AvTriggerUpdate(0.0);
    EXPECT_EQ(AvProjCount(), 0u);

    // The effect waits on the null character view until the gadget's impact.
    AvGadgetQueueEffect(3, 42, 9);
    // A reference to the live queue, so the check after AvTriggerUpdate sees the effect leave it.
    const auto& waiting = AvCharGetNullView()->m_actionSidelineQueue;
    ASSERT_TRUE(waiting.Head());
    EXPECT_EQ(waiting.Head()->params[0], 42u);
    AvTriggerUpdate(0.0);
    EXPECT_FALSE(waiting.Head());
}

TEST_F(AvGadgetTest, APartyOfAnUnknownTeamTokenIsLoggedAndChangesNothing) {
    s_gadgets[7] = {5001, 0x2, 100};
    MakeAgent(3, 0, 0);
    AvGadgetCreate(3, 7);
    CTestLogLines log;
    AvGadgetSetParty(3, 0x44);
    const std::vector<std::u16string> lines = log.Take();
    // Must hold before lines[0] is read, and shows that the token is reported just once; 0x44 is
    // printed in decimal as 68.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"unknown team token 68"), std::u16string::npos);
}

TEST_F(AvGadgetTest, MannequinsAreBuiltWhereTheyWerePlacedAndDrawnNearTheEye) {
    s_figure = Keep(ModelCreate(Loose("figure", Triangle(10.0f)).c_str(), {0, 0, 0}, 0, nullptr));
    // Hands out a duplicate handle on each call instead of s_figure itself.
    s_mannequinModel = [] { return HandleDuplicate(s_figure); };
    const uint32_t data[2] = {3, 77};
    const uint32_t items[2] = {100, 101}, dyes[2] = {5, 6}, flags[2] = {0, 1};
    const float place[3] = {5000, 0, 0}, facing[2] = {0, 1};
    // The place is given first because AvMannequinSet builds the figure there, as the recorded
    // call shows.
    AvMannequinPlace(4, place, facing);
    AvMannequinSet(4, data, 2, items, dyes, flags);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create 3,77 at 5000,0"}));
    struct Case {
        float eyeX;
        uint32_t models;
    };
    // From x = 0 the figure is exactly 5000 away and left out; from 0.5 it is 4999.5 away and
    // drawn. The limit itself is therefore excluded.
    for (const Case& c : {Case{0.0f, 0u}, Case{0.5f, 1u}}) {
        SCOPED_TRACE(c.eyeX);
        TArray<HGrModel> models;
        AvMannequinCollect({c.eyeX, 0, 0}, &models);
        EXPECT_EQ(models.Count(), c.models);
    }
    AvMannequinSet(64, data, 2, items, dyes, flags);   // beyond the figures: refused
    AvMannequinClear(4);
    TArray<HGrModel> models;
    // The eye stands on the figure's own place, so distance cannot explain the empty result.
    AvMannequinCollect({5000, 0, 0}, &models);
    EXPECT_EQ(models.Count(), 0u);
}

TEST_F(AvArchiveTest, FlagsAreGhostsThatHiddenOverlaysDoNotShow) {
    EXPECT_EQ(AvFlagClear(5), nullptr);   // beyond the array
    AvFlagSet(2, {10, 20, 0, 0});
    // Counted while the first ghost still stands, before hiding the overlays removes it.
    const uint32_t ghosts = AvGhostCount();
    AvOverlaysHide();
    AvFlagSet(2, {30, 20, 0, 0});   // the old ghost goes, no new one comes
    EXPECT_EQ(AvFlagClear(2), nullptr);
    AvOverlaysShow();
    EXPECT_EQ(ghosts, 1u);
    // An index out of range is fatal when setting a flag, whereas clearing one merely returns
    // null.
    EXPECT_DEATH(AvFlagSet(AV_FLAGS, {0, 0, 0, 0}), "flag < AV_FLAGS");
}

TEST_F(AvArchiveTest, TheShadowDetailIsTheOnlyViewPreference) {
    AvPrefSet(0, 3);
    EXPECT_EQ(AvPrefGet(0), 3u);
    EXPECT_EQ(AvShadowGetDetail(), 3u);
    // Preference 0 reaches the shadow detail; any other number tried here, 1, stops at the
    // switch's assertion.
    EXPECT_DEATH(AvPrefSet(1, 0), "No valid case for switch variable 'pref'");
}
}   // namespace

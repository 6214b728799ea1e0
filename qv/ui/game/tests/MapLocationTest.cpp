// The location tags and labels on maps of the table: the image stack a map's world, kind and
// progress give, the pulse, the mouse-over look, the children kept when the stack shrinks, and the
// label's name, tooltip and notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/frame/FrameInt.h"
#include "engine/gr/GrDevice.h"
#include "engine/controls/CtlText.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/map/MapHelpers.h"
#include "qv/ui/game/map/MapLocation.h"
#include "qv/ui/game/map/MapLocationInt.h"
#include "qv/ui/game/tests/support/GmFake.h"

namespace {

// Each test loads map progress, party mode and display type into fakes, opens one tag or label
// frame for a map chosen from the constant table, and compares the token stack the tag computed
// with an expected list. The fakes are plain inputs, so a change made after opening shows once a
// message such as the one Rebuild sends makes the tag compute again. Label tests look at child 0,
// the tag, and child 1, the name. The map depends on the table, so expectations rest on row
// properties and not on fixed ids.
constexpr uint32_t kNoFlags = 0x10000 | 0x8000000;

using Tokens = std::vector<LocationToken>;

// Builds a token with the pulse field at 0. The image argument picks within the list: 0 is the
// normal look, 1 the mouse-over look, and the other mode puts its variant number there.
LocationToken List(uint32_t list, uint32_t image = 0) {
    return {LOCATION_TOKEN_LIST_IMAGE, list, image, 0};
}
LocationToken Pulse(uint32_t list) {
    return {LOCATION_TOKEN_LIST_IMAGE, list, 0, 1};
}
const LocationToken kFill = {LOCATION_TOKEN_FACTION_FILL, LOCATION_IMAGE_LISTS, 0, 0};
const LocationToken kEmblem = {LOCATION_TOKEN_FACTION_EMBLEM, LOCATION_IMAGE_LISTS, 0, 0};

// Sets one bit in an array of 32-bit words, growing it with zero words first. Index 40 needs two
// words and sets bit 8 of word 1.
void SetBit(std::vector<uint32_t>* bits, uint32_t index) {
    if (bits->size() <= index / 32)
        bits->resize(index / 32 + 1);
    (*bits)[index / 32] |= 1u << (index % 32);
}

// A map of the world with a place, of no fixed design and not reached through ports, that the
// test picks further by its row.
template <typename Pred>
uint32_t FindMap(uint32_t world, Pred pred) {
    // The first match in id order wins, so the same table gives the same map on each run.
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData& row = *ConstMissionGetClientData(map);
        // The row must have none of these flags, and one nonzero coordinate is enough to count as
        // a place.
        if (row.world == world && !(row.flags & (kNoFlags | CONST_MISSION_FLAG_SUCCESSOR | 0x20)) &&
            (row.position.x || row.position.y) && pred(row))
            return map;
    }
    // MISSIONS is one past the last id and means no row matched. Callers assert against it before
    // using the result as a map.
    return MISSIONS;
}

class MapLocationTest : public UiCtlTest {
protected:
    MapLocationTest() { m_propFlags = PROP_CREATE_INTERACTIVE; }   // the pulse's random start
    void SetUp() override {
        UiCtlTest::SetUp();
        GrDeviceSetCurrent(m_device);
    }
    void TearDown() override {
        // The frame goes while the fakes still exist, since fixture members are destructed only
        // after TearDown. A test that destroys the frame itself must clear m_frame or open
        // another, or it would be destroyed twice here.
        if (m_frame)
            FrameDestroy(m_frame);
        UiCtlTest::TearDown();
    }

    // A tag or label of the map at the middle of the parent. The unlocked maps are the first
    // progress array, so a label's map is unlocked by the test.
    FrameId Open(FFrameProc proc, uint32_t map) {
        // The map id travels as the creation parameter, cast to a pointer, and also makes the
        // child id distinct for each map.
        m_frame = FrameCreate(m_parent, 0x300, 8 + map, proc,
                              reinterpret_cast<void*>(uintptr_t(map)), nullptr);
        // The frame covers x 300 to 500 and y 200 to 400, so a mouse at (400, 300) is over it and
        // one at (50, 50) is not.
        const Vector2 pos = {300, 200}, size = {200, 200};
        FrameSetRect(m_frame, &pos, &size);
        Update();
        return m_frame;
    }
    // Finds the state by its procedure, because a frame can carry several classes. For a frame
    // that is no tag it records a failure and returns a shared dummy, so the caller still has a
    // valid reference.
    static LocationTagState& Tag(FrameId tag) {
        for (const FrameClass& frameClass : FrameGet(tag)->m_classes)
            if (frameClass.proc == LocationTagProc)
                return *static_cast<LocationTagState*>(frameClass.param);
        ADD_FAILURE() << "not a tag";
        static LocationTagState s_none;
        return s_none;
    }
    Tokens Images() const { return Tag(m_frame).currentImages; }
    // The mission mode message serves as the trigger to compute the stack again from the fakes,
    // even when the mode itself has not changed.
    void Rebuild() {
        FrameMsgSend(m_frame, PARTY_UI_MSG_MISSION_MODE, nullptr, nullptr);
        Update();
    }
    std::vector<FrameId> ImageChildren() const {
        std::vector<FrameId> children;
        // Image children are numbered by position in the stack, so entry i belongs to token i of
        // Images().
        for (uint32_t i = 0; i < Tag(m_frame).currentImages.size(); ++i)
            children.push_back(FrameGetChild(m_frame, 0x1000000 + i));
        return children;
    }

    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CGuildCliFake m_guild;
    CPartyCliFake m_party;
    CGmFake m_game;
    FrameId m_frame = 0;
};

}   // namespace

TEST_F(MapLocationTest, AMissionOfTheFirstWorldShowsItsMarksAndPulsesUntilDone) {
    const uint32_t map = FindMap(0, [](const ConstMissionClientData&) { return true; });
    ASSERT_NE(map, MISSIONS);
    m_game.mapDisplayType = 5;
    struct Case {
        bool first, second, missionMode;
        Tokens expected;
    };
    // Rows give the two progress bits, the mode and the resulting stack. With neither bit set the
    // second image pulses; mission mode uses other lists throughout.
    const Case cases[] = {
        {false, false, false, {List(7), Pulse(8)}},
        {true, true, false, {List(10), List(9), List(7)}},
        {true, false, false, {List(9), List(7)}},
        {true, true, true, {List(53), List(52), List(55)}},
        {false, false, true, {List(50), Pulse(51)}},
    };
    for (const Case& c : cases) {
        // The fakes live through the whole loop, so bits of the previous case must be cleared.
        m_char.mapBits.clear();
        m_char.mapBits2.clear();
        m_char.mapBitsAlt.clear();
        m_char.mapBitsAlt2.clear();
        m_party.alternate = c.missionMode;
        // Mission mode has its own pair of progress arrays. Bits are set only in the pair that
        // belongs to the mode under test.
        std::vector<uint32_t>* first = c.missionMode ? &m_char.mapBitsAlt : &m_char.mapBits;
        std::vector<uint32_t>* second = c.missionMode ? &m_char.mapBitsAlt2 : &m_char.mapBits2;
        if (c.first)
            SetBit(first, map);
        if (c.second)
            SetBit(second, map);
        Open(LocationTagProc, map);
        EXPECT_EQ(Images(), c.expected) << c.first << c.second << c.missionMode;
        // A pulsing image starts dim; the others are fully opaque.
        const std::vector<FrameId> children = ImageChildren();
        // The stack comparison above does not stop the test on a mismatch, so the loop is bounded
        // by the shorter of the two lists.
        for (size_t i = 0; i < std::min(children.size(), c.expected.size()); ++i)
            EXPECT_FLOAT_EQ(FrameGetOpacity(children[i]), c.expected[i].pulse ? 0.2f : 1.0f);
        FrameDestroy(m_frame);
        m_frame = 0;
    }
}

TEST_F(MapLocationTest, AnOutpostOfTheFactionsWorldAddsTheHoldersFillAndEmblem) {
    // This row has no holder, while the next search wants holder 0 or 1. The base image is the
    // same for both, so the fill and emblem come from the holder alone.
    const uint32_t free = FindMap(2, [](const ConstMissionClientData& row) {
        return row.value12 == MAP_FACTION_NONE && row.value11 == 0;
    });
    const uint32_t held = FindMap(
        2, [](const ConstMissionClientData& row) { return row.value12 == 0 || row.value12 == 1; });
    ASSERT_NE(free, MISSIONS);
    ASSERT_NE(held, MISSIONS);
    m_game.mapDisplayType = 7;
    Open(LocationTagProc, free);
    EXPECT_EQ(Images(), (Tokens{List(15)}));
    FrameDestroy(m_frame);
    Open(LocationTagProc, held);
    EXPECT_EQ(Images(), (Tokens{List(15), kFill, kEmblem}));
}

TEST_F(MapLocationTest, TheOtherModePicksAVariantByTheMapId) {
    const uint32_t map = FindMap(0, [](const ConstMissionClientData&) { return true; });
    ASSERT_NE(map, MISSIONS);
    m_game.mapDisplayType = 5;
    SetBit(&m_char.mapBits, map);
    SetBit(&m_char.mapBits2, map);
    Open(LocationTagProc, map);
    const uint32_t mode = 1;
    FrameMsgSend(m_frame, LOCATION_MSG_SET_MODE, const_cast<uint32_t*>(&mode), nullptr);
    // The whole stack gives way to one image of list 1, chosen by remainder: map 13 would show
    // image 3. No update is needed between the message and the new stack.
    EXPECT_EQ(Images(), (Tokens{List(1, map % 5)}));
    // Kinds without a variant show nothing in that mode.
    m_game.mapDisplayType = 2;
    Rebuild();
    EXPECT_TRUE(Images().empty());
}

TEST_F(MapLocationTest, TheMouseOverATagSwitchesItsListImagesAndThePlaceholder) {
    const uint32_t map = FindMap(0, [](const ConstMissionClientData&) { return true; });
    ASSERT_NE(map, MISSIONS);
    m_game.mapDisplayType = 5;
    Open(LocationTagProc, map);
    MouseMove({400, 300});
    Update();
    // The list token follows the mouse; the pulsing mark keeps its image.
    EXPECT_EQ(Images(), (Tokens{List(7, 1), Pulse(8)}));
    m_game.mapDisplayType = 3;   // no rule: the placeholder
    // The mouse has not moved, so the rebuilt stack must still know it is over the tag and give
    // the placeholder image 1.
    Rebuild();
    EXPECT_EQ(Images(), (Tokens{{LOCATION_TOKEN_PLACEHOLDER, 0, 1, 0}}));
    MouseMove({50, 50});
    Update();
    EXPECT_EQ(Images(), (Tokens{{LOCATION_TOKEN_PLACEHOLDER, 0, 0, 0}}));
}

TEST_F(MapLocationTest, AShrinkingStackKeepsTheUnchangedChildrenAndDestroysTheRest) {
    const uint32_t map = FindMap(2, [](const ConstMissionClientData& row) {
        return row.value12 == MAP_FACTION_NONE && row.value11 == 0;
    });
    ASSERT_NE(map, MISSIONS);
    m_game.mapDisplayType = 5;
    SetBit(&m_char.mapBits, map);
    SetBit(&m_char.mapBits2, map);
    Open(LocationTagProc, map);
    EXPECT_EQ(Images(), (Tokens{List(16), List(18), List(19), List(20)}));
    const std::vector<FrameId> before = ImageChildren();
    // Only the first array is emptied. The second bit stays set, and the stack drops from four
    // images to its first two.
    m_char.mapBits.clear();
    Rebuild();
    EXPECT_EQ(Images(), (Tokens{List(16), List(18)}));
    // Equal frame ids prove that the first two children were kept, not destroyed and created
    // again.
    EXPECT_EQ(ImageChildren(), (std::vector<FrameId>{before[0], before[1]}));
    EXPECT_FALSE(FrameIsValid(before[2]));
    EXPECT_FALSE(FrameIsValid(before[3]));
}

TEST_F(MapLocationTest, ALabelWithATagButNoNameGivesTheTagTheNameAsItsTooltip) {
    const uint32_t tagOnly = FindMap(
        0, [](const ConstMissionClientData& row) { return row.type == 17 || row.type == 18; });
    const uint32_t named =
        FindMap(0, [](const ConstMissionClientData& row) { return row.type == 5; });
    ASSERT_NE(tagOnly, MISSIONS);
    ASSERT_NE(named, MISSIONS);
    m_game.mapDisplayType = 17;
    SetBit(&m_char.mapBits, tagOnly);
    SetBit(&m_char.mapBits, named);
    Open(LocationLabelProc, tagOnly);
    ASSERT_EQ(MapGetStateFlags(tagOnly, nullptr), uint32_t(MAP_STATE_TAG));
    EXPECT_FALSE(FrameGetChild(m_frame, 1));
    ASSERT_TRUE(FrameGetChild(m_frame, 0));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(m_frame, 0)));
    // Starts at a value that is no map, so a message left unanswered fails the comparison below.
    uint32_t answer = MISSIONS;
    FrameMsgSend(m_frame, LOCATION_MSG_GET_MAP, nullptr, &answer);
    EXPECT_EQ(answer, tagOnly);
    FrameDestroy(m_frame);
    // A named map's tag has no tooltip; mode 1 hides the name.
    Open(LocationLabelProc, named);
    ASSERT_TRUE(FrameGetChild(m_frame, 1));
    ASSERT_TRUE(FrameGetChild(m_frame, 0));
    EXPECT_FALSE(FrameHasTip(FrameGetChild(m_frame, 0)));
    const uint32_t mode = 1;
    FrameMsgSend(m_frame, LOCATION_MSG_SET_MODE, const_cast<uint32_t*>(&mode), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, 1)));
    // The label passes the mode on to its tag child as well as hiding the name.
    EXPECT_EQ(Tag(FrameGetChild(m_frame, 0)).mode, 1u);
}

TEST_F(MapLocationTest, APressOnTheTagReachesTheLabelsParentAsAClickOrADoubleClick) {
    const uint32_t map =
        FindMap(0, [](const ConstMissionClientData& row) { return row.type == 5; });
    ASSERT_NE(map, MISSIONS);
    m_game.mapDisplayType = 5;
    std::vector<uint32_t> notified;
    // Other notifications also arrive here, so only the two press ids are recorded, in order of
    // arrival.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const uint32_t id = static_cast<const FrameNotify*>(payload)->notifyId;
        if (id == LOCATION_NOTIFY_CLICK || id == LOCATION_NOTIFY_DOUBLE_CLICK)
            notified.push_back(id);
        return 0u;
    });
    SetBit(&m_char.mapBits, map);
    Open(LocationLabelProc, map);
    const RectF tag = FrameGetFrameRect(FrameGetChild(m_frame, 0));
    const Vector2 at = {(tag.x0 + tag.x1) / 2, (tag.y0 + tag.y1) / 2};
    Click(at);
    // The last argument marks this press as a double click. The exact list expected below also
    // shows that its release adds no further click.
    MouseDown(at, 0, 0, true);
    MouseUp(at);
    EXPECT_EQ(notified,
              (std::vector<uint32_t>{LOCATION_NOTIFY_CLICK, LOCATION_NOTIFY_DOUBLE_CLICK}));
}

TEST_F(MapLocationTest, TheActiveQuestsMapNamesItselfInGreenUntilTheQuestIsCleared) {
    const uint32_t map =
        FindMap(0, [](const ConstMissionClientData& row) { return row.type == 5; });
    ASSERT_NE(map, MISSIONS);
    SetBit(&m_char.mapBits, map);
    // The quest is in place before the label opens, so the name must be green from creation,
    // without any message.
    m_char.activeQuest = 3;
    m_char.activeQuestMap = map;
    Open(LocationLabelProc, map);
    const auto color = [&] {
        // Starts at 1, which is neither expected colour, so an unanswered query cannot pass as 0.
        uint32_t argb = 1;
        FrameMsgSend(FrameGetChild(m_frame, 1), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    };
    EXPECT_EQ(color(), 0xff00ff00u);
    m_char.activeQuest = 0;
    // Clearing the quest in the fake does not reach the label by itself; this message makes it
    // look again. The quest's map stays set, so the colour must depend on the quest id too.
    Send(m_frame, UI_MSG_QUEST_CLEARED, nullptr);
    EXPECT_EQ(color(), 0u);
}

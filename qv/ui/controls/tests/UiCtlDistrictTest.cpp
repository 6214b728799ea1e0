// The district selector against the owners' fakes: which entries the list offers, the fetch
// of stale counts before it drops, the in-game confirmation, the dialog's international region,
// and districts it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/frame/FrameText.h"
#include "qv/const/Const.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlDistrict.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/tests/support/UiFake.h"

namespace {

constexpr uint32_t MAP = 12;

// The travel requests the selector broadcast.
std::vector<UiDistrict> s_travel;

// Keeps a copy of each travel request, as the payload belongs to the sender. It is a plain
// function without a fixture pointer, which is why the requests go into a file-level list. Other
// messages take the default handling.
uint32_t TravelListener(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == UI_MSG_TRAVEL_DISTRICT) {
        s_travel.push_back(*static_cast<const UiDistrict*>(payload));
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}

// The selector reads its surroundings from the fakes held here, so a test sets counts and state
// before it creates the selector or sends the message that makes it look again.
class UiCtlDistrictTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        // The list outlives a single test, so requests left by an earlier one must be dropped.
        s_travel.clear();
        SetHere({MAP, 0, 0, 1});
        // Registering the listener for the message is what lets it see the selector's broadcast.
        const FrameId listener = FrameCreate(FRAME_ID_ROOT, 0, 0, TravelListener, nullptr, nullptr);
        FrameMsgRegister(listener, UI_MSG_TRAVEL_DISTRICT);
    }
    // The district the player is in.
    void SetHere(const UiDistrict& here) {
        m_mission.mapId = here.mission;
        m_servers.territory = here.territory;
        m_mission.districtLanguage = here.language;
        m_mission.district = here.instance;
    }

    // Creates a selector and tells it the current district, which fills the list. A district is
    // written as map, territory, language and number, so {MAP, 2, 0, 0} is territory 2 with no
    // number asked for.
    FrameId Selector(uint32_t styles, UiDistrict current) {
        const FrameId id = FrameCreate(m_parent, styles, 0, UiCtlDistrictProc, nullptr, nullptr);
        const Vector2 pos = {10, 10}, size = {300, 30};
        FrameSetRect(id, &pos, &size);
        FrameMsgSend(id, UI_DISTRICT_MSG_SET, &current, nullptr);
        FrameLayoutUpdate();
        return id;
    }
    // Child 0 of the selector is its list. The tests below also use child 1, the dialog, and child
    // 2, the confirmation; both are absent until needed.
    static FrameId List(FrameId selector) { return FrameGetChild(selector, 0); }
    // The numbers of the list's entries that name a district number (entry kind 3).
    static std::vector<uint32_t> Instances(FrameId selector) {
        std::vector<uint32_t> instances;
        const FrameId list = List(selector);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            const uint32_t data = CtlDropListGetItemData(list, i);
            // An entry's data holds its kind in bits 12 to 15 and the number in the low 12 bits:
            // 0x00003002 is kind 3, number 2.
            if ((data >> 12 & 0xf) == 3)
                instances.push_back(data & 0xfff);
        }
        return instances;
    }
    // The position of the entry with exactly this data, or -1 if the list has none.
    static int32_t Find(FrameId selector, uint32_t data) {
        const FrameId list = List(selector);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == data)
                return int32_t(i);
        return -1;
    }

    CUiFake m_ui;
    CGcFake m_servers;
    CMissionCliFake m_mission;
    CPrefFake m_prefs;
};

TEST_F(UiCtlDistrictTest, UnknownCountsGiveOneNumberAndAHigherAskedOneIsStillListed) {
    const FrameId selector = Selector(0, {MAP, 0, 0, 0});
    EXPECT_EQ(Instances(selector), (std::vector<uint32_t>{1}));

    const FrameId asked = Selector(0, {MAP, 0, 0, 4});
    // The asked number is added by itself: 4 is listed, while 2 and 3 are not filled in.
    EXPECT_EQ(Instances(asked), (std::vector<uint32_t>{1, 4}));

    // The fake is changed before the next selector is created, which then lists all three numbers.
    m_ui.districtState = DISTRICT_COUNTS_FRESH;
    m_ui.districtCounts[0] = 3;
    const FrameId known = Selector(0, {MAP, 0, 0, 2});
    EXPECT_EQ(Instances(known), (std::vector<uint32_t>{1, 2, 3}));
    // The current district's numbered entry is the selected one.
    EXPECT_EQ(CtlDropListGetSelection(List(known)), Find(known, 0x00003002));
}

TEST_F(UiCtlDistrictTest, StaleCountsCloseTheListFetchAndReopenWhenTheyArrive) {
    m_ui.districtState = DISTRICT_COUNTS_STALE;
    const FrameId selector = Selector(0, {MAP, 2, 0, 0});
    const FrameId list = List(selector);
    CtlDropListOpen(list);
    // Sends the open notification by hand after opening the list. The selector answers it by
    // closing the list again, asking for the counts of territory 2 and disabling the list until
    // they come.
    FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_OPEN, 0, 0);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(m_ui.districtRequests, (std::vector<int32_t>{2}));
    EXPECT_FALSE(FrameIsEnabled(list));

    // Counts of another map change nothing.
    UiDistrictCountsMsg other = {MAP + 1, 2};
    FrameMsgBroadcast(UI_MSG_DISTRICT_COUNTS, &other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(list));

    // The message carries just the map and territory, so the fake must hold the new counts before
    // it is broadcast.
    m_ui.districtState = DISTRICT_COUNTS_FRESH;
    m_ui.districtCounts[0] = 2;
    UiDistrictCountsMsg arrived = {MAP, 2};
    FrameMsgBroadcast(UI_MSG_DISTRICT_COUNTS, &arrived, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Instances(selector), (std::vector<uint32_t>{1, 2}));

    // Fresh counts drop the list at once.
    CtlDropListClose(list);
    FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_OPEN, 0, 0);
    EXPECT_TRUE(CtlDropListIsOpen(list));
    // Still the one request from the beginning: opening with fresh counts does not fetch again.
    EXPECT_EQ(m_ui.districtRequests.size(), 1u);
}

TEST_F(UiCtlDistrictTest, InGameTheCurrentDistrictDoesNothingAndAnotherAsksFirst) {
    m_ui.districtState = DISTRICT_COUNTS_FRESH;
    m_ui.districtCounts[0] = 2;
    const UiDistrict here = {MAP, 0, 0, 1};
    SetHere(here);
    const FrameId selector = Selector(UI_DISTRICT_STYLE_IN_GAME, here);
    const FrameId list = List(selector);

    // Choosing district 1, where the player already is, opens no confirmation and leaves the list
    // usable.
    FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, uintptr_t(Find(selector, 0x00003001)), 0);
    EXPECT_FALSE(FrameGetChild(selector, 2));
    EXPECT_TRUE(FrameIsEnabled(list));

    FrameMsgNotify(list, CTL_DROPLIST_NOTIFY_SELECT, uintptr_t(Find(selector, 0x00003002)), 0);
    const FrameId confirm = FrameGetChild(selector, 2);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(FrameIsEnabled(list));
    // Nothing is broadcast before the player confirms, though the list is already disabled.
    EXPECT_TRUE(s_travel.empty());
    FrameMsgNotify(confirm, 11, 0, 0);   // yes
    ASSERT_EQ(s_travel.size(), 1u);
    EXPECT_EQ(s_travel[0], (UiDistrict{MAP, 0, 0, 2}));
    EXPECT_FALSE(FrameIsEnabled(list));   // until the travel is answered
    // The answer to the travel request is what enables the list again.
    FrameBroadcastSend<UI_MSG_TRAVEL_RESULT>({0});
    EXPECT_TRUE(FrameIsEnabled(list));
}

TEST_F(UiCtlDistrictTest, DialogHidesTheLanguagesOfTheInternationalRegion) {
    const FrameId selector = Selector(0, {MAP, 0, 0, 0});
    // This entry does not travel or select a district by itself; choosing it opens the dialog.
    const int32_t other = Find(selector, 0x07122000);
    // Find gives -1 for a missing entry, which must not be passed on as an index.
    ASSERT_GE(other, 0);
    FrameMsgNotify(List(selector), CTL_DROPLIST_NOTIFY_SELECT, uintptr_t(other), 0);
    const FrameId dialog = FrameGetChild(selector, 1);
    ASSERT_TRUE(dialog);
    const FrameId regions = FrameGetChild(dialog, 4), languages = FrameGetChild(dialog, 3);
    EXPECT_TRUE(FrameIsShown(languages));

    // Finds the region by its item data, 5, so the test does not depend on its position in the
    // list.
    int32_t international = -1;
    for (uint32_t i = 0; i < CtlDropListGetCount(regions); ++i)
        if (CtlDropListGetItemData(regions, i) == 5)
            international = int32_t(i);
    ASSERT_GE(international, 0);
    // Two steps stand in for a player's choice: the message changes the selection in the list, and
    // the notification tells the dialog about it.
    FrameMsgSend(regions, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(uintptr_t(international)),
                 nullptr);
    FrameMsgNotify(regions, CTL_DROPLIST_NOTIFY_SELECT, uintptr_t(international), 0);
    EXPECT_FALSE(FrameIsShown(languages));
    // Besides being hidden, the language list is cut down to a single entry.
    EXPECT_EQ(CtlDropListGetCount(languages), 1u);

    // OK reports the international district to the parent's selector and closes the dialog.
    FrameMsgNotify(FrameGetChild(dialog, 0), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameGetChild(selector, 1));
    const FrameId list = List(selector);
    EXPECT_EQ(CtlDropListGetItemData(list, uint32_t(CtlDropListGetSelection(list))), 0xfe000000u);
}

// The current district comes from the server: one that names no map, territory, language or
// number is refused and the list stays as it was.
TEST_F(UiCtlDistrictTest, RefusesADistrictWithANoneValueOrAnUnknownTerritory) {
    // The counts are unknown here, so the list offers number 1 and the current number 3. Every
    // refused district below must leave exactly these.
    const FrameId selector = Selector(0, {MAP, 0, 0, 3});
    const uint32_t before = CtlDropListGetCount(List(selector));
    const int32_t selection = CtlDropListGetSelection(List(selector));
    // Each district breaks one field and keeps the others valid: the map, then territories 7, -3
    // and 9, then language 18, then the number.
    for (UiDistrict district :
         {UiDistrict{MISSIONS, 0, 0, 1}, UiDistrict{MAP, 7, 0, 1}, UiDistrict{MAP, -3, 0, 1},
          UiDistrict{MAP, 9, 0, 1}, UiDistrict{MAP, 0, 18, 1}, UiDistrict{MAP, 0, 0, 0xffffffff}}) {
        SCOPED_TRACE(district.territory);
        FrameMsgSend(selector, UI_DISTRICT_MSG_SET, &district, nullptr);
        EXPECT_EQ(CtlDropListGetCount(List(selector)), before);
        EXPECT_EQ(CtlDropListGetSelection(List(selector)), selection);
        EXPECT_EQ(Instances(selector), (std::vector<uint32_t>{1, 3}));
    }
}

}   // namespace

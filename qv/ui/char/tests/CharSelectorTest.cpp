// The character selector: card pictures by region, selection and removal by name, and the
// carousel's choices reported with the card's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSelector.h"
#include "qv/ui/char/tests/CharSelTestFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

GcCharacterEntry Entry(const char16_t* name, uint32_t mapId) {
    GcCharacterEntry entry = {};
    StrCopy(entry.name, name, GC_NAME_CHARS);
    CharSummaryData data = {};
    data.word16 = mapId;
    data.word32 = 0x6E657762;
    TArray<uint8_t> bytes;
    MissionCliCharSummaryPack(data, &bytes);
    memcpy(entry.summary, bytes.begin(), bytes.Count());
    entry.summaryBytes = bytes.Count();
    return entry;
}

// The first map of the mission table in that region.
uint32_t MapInRegion(uint32_t region) {
    for (uint32_t mapId = 1; mapId < MISSIONS; ++mapId) {
        const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
        if (row && row->loadingPicture == region)
            return mapId;
    }
    return 0;
}

TEST(CharSelectorPictureTest, TheRegionOfTheLastMapPicksThePicture) {
    const uint32_t region21 = MapInRegion(21);
    ASSERT_NE(region21, 0u);
    EXPECT_EQ(CharSelectorRegionPicture(Entry(u"Ann", region21)), 293931u);
    const uint32_t region12 = MapInRegion(12);
    ASSERT_NE(region12, 0u);
    EXPECT_EQ(CharSelectorRegionPicture(Entry(u"Ann", region12)), 256676u);
    // Everything it cannot place counts as region 7.
    EXPECT_EQ(CharSelectorRegionPicture(Entry(u"Ann", MISSIONS)), 164404u);
    GcCharacterEntry unreadable = Entry(u"Ann", region21);
    unreadable.summary[0] = 9;   // a version it cannot read
    EXPECT_EQ(CharSelectorRegionPicture(unreadable), 164404u);
    GcCharacterEntry overlong = Entry(u"Ann", region21);
    overlong.summaryBytes = 0x10000;   // more than the record holds
    EXPECT_EQ(CharSelectorRegionPicture(overlong), 164404u);
}

class CharSelectorTest : public CharSelTest {
protected:
    void SetUp() override {
        CharSelTest::SetUp();
        m_selector = FrameCreate(m_parent, 0, 21, CharSelectorProc, nullptr, nullptr);
        m_nameIds = {};
        for (const char16_t* name : {u"Ann", u"Bo"}) {
            m_entries.push_back(Entry(name, 1));
        }
        auto* model = new CharSelectModel();
        model->AddRef();
        CharSelectorCard ann = {&m_entries[0], model};
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_ADD_CARD, &ann, nullptr);
        CharSelectorCard empty = {nullptr, nullptr};
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_ADD_CARD, &empty, nullptr);
        CharSelectorCard bo = {&m_entries[1], model};
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_ADD_CARD, &bo, nullptr);
        model->Release();   // the cards hold it now
        StubTakeCalls();
        TakeNotes();
    }
    void Select(const char16_t* name) {
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(name), nullptr);
    }
    int32_t Selected() {
        int32_t index = 7;
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_GET_SELECTED, nullptr, &index);
        return index;
    }

    FrameId m_selector = 0;
    std::vector<GcCharacterEntry> m_entries;
};

TEST_F(CharSelectorTest, NamesSelectTheirCardsAndUnknownNamesChangeNothing) {
    Select(u"Bo");
    EXPECT_EQ(Selected(), 2);
    Select(u"Cy");
    EXPECT_EQ(Selected(), 2);
    Select(nullptr);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(CharSelectorTest, ARemovedCardKeepsItsPlaceWithTheEmptyPicture) {
    FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(u"Ann"), nullptr);
    // Gone for selection, while the card after it stays where it was.
    Select(u"Ann");
    EXPECT_EQ(Selected(), -1);
    Select(u"Bo");
    EXPECT_EQ(Selected(), 2);
    // A second removal of the same name changes nothing.
    FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_REMOVE, const_cast<char16_t*>(u"Ann"), nullptr);
    Select(u"Bo");
    EXPECT_EQ(Selected(), 2);
}

TEST_F(CharSelectorTest, ClearingDropsEveryCardAndItsModelReferences) {
    Select(u"Bo");
    FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(Selected(), -1);
    Select(u"Bo");
    EXPECT_EQ(Selected(), -1);   // no card answers to a name any more
}

TEST_F(CharSelectorTest, RenamedCardsAnswerToTheNewName) {
    CharSelectorRename rename = {u"Bo", u"Bea"};
    FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
    Select(u"Bea");
    EXPECT_EQ(Selected(), 2);
}

TEST_F(CharSelectorTest, ChosenCardsReportTheirNameActivationAndIndex) {
    std::vector<std::pair<std::u16string, uint32_t>> choices;
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->notifyId == CHAR_SELECTOR_NOTIFY_CHOICE) {
            const auto* choice = reinterpret_cast<const CharSelectorChoice*>(notify->p1);
            choices.push_back({choice->name ? choice->name : u"(empty)",
                               choice->activate * 10 + uint32_t(choice->index)});
        }
        return 0u;
    });
    const FrameId carousel = FrameGetChild(m_selector, 0);
    FrameMsgNotify(carousel, UI_CARDSELECT_NOTIFY_SELECT, 0, 2);
    FrameMsgNotify(carousel, UI_CARDSELECT_NOTIFY_SELECT, 1, 1);
    EXPECT_THAT(choices, ElementsAre(std::pair<std::u16string, uint32_t>{u"Bo", 2},
                                     std::pair<std::u16string, uint32_t>{u"(empty)", 11}));
}

TEST_F(CharSelectorTest, TheBandUnderTheCardsIsThreeQuadsInLayerOne) {
    for (float width : {1200.0f, 800.0f}) {
        const Vector2 pos = {0, 0};
        const Vector2 size = {width, 300};
        FrameSetRect(m_selector, &pos, &size);
        Update();
        EXPECT_EQ(Layer(m_selector, 1).size(), 3u) << width;
    }
}

TEST_F(CharSelectorTest, AChoiceBeyondTheCardsIsAFault) {
    const FrameId carousel = FrameGetChild(m_selector, 0);
    EXPECT_DEATH(FrameMsgNotify(carousel, UI_CARDSELECT_NOTIFY_SELECT, 0, 3),
                 "index < m_cards.Count\\(\\)");
}

}   // namespace

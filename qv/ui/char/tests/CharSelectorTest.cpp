// The character selector: card pictures by region, selection and removal by name, and the
// carousel's choices reported with the card's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSelector.h"
#include "qv/ui/char/tests/CharPortraitTesting.h"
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

namespace {

// The carousel under the selector, watched: the pictures it is given (a new card's with index
// UI_CARDSELECT_NONE), and the visibility of its cards answered from the test's set.
std::vector<std::pair<uint32_t, HGrMaterial>> s_pictures;
std::set<uint32_t> s_visible;

uint32_t WatchCarouselProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == UI_CARDSELECT_MSG_IS_VISIBLE) {
        *static_cast<uint32_t*>(out) = s_visible.count(uint32_t(uintptr_t(payload))) ? 1 : 0;
        return 1;
    }
    if (hdr->msgId == UI_CARDSELECT_MSG_ADD_CARD) {
        const auto* card = static_cast<const UiCardSelectMsgAddCard*>(payload);
        s_pictures.push_back({UI_CARDSELECT_NONE, card->material});
    }
    if (hdr->msgId == UI_CARDSELECT_MSG_SET_MATERIAL) {
        const auto* picture = static_cast<const UiCardSelectMsgSetMaterial*>(payload);
        s_pictures.push_back({picture->index, picture->material});
    }
    return FrameMsgCallBase(hdr, payload, out);
}

class CharSelectorPortraitTest : public CharSelTest {
protected:
    void TearDown() override {
        s_pictures.clear();
        s_visible.clear();
        CharSelTest::TearDown();
    }

    static void SetCaps(uint32_t caps) { SetPortraitCaps(caps); }

    // The selector with a card per name (null: an empty slot), every card visible; m_targets
    // holds the textures its creation switched to. The characters' model gives `part` to draw.
    void MakeSelector(std::initializer_list<const char16_t*> names, HGrModel part = nullptr) {
        s_pictures.clear();
        s_visible.clear();
        GrFakeDdiTakeCalls();
        m_selector = FrameCreate(m_parent, 0, 21, CharSelectorProc, nullptr, nullptr);
        m_targets.clear();
        for (uint32_t id : TakeTargetEvents()) {
            if (id != DDI_INVALID_ID)
                m_targets.push_back(id);
        }
        FramePushClass(FrameGetChild(m_selector, 0), WatchCarouselProc, 0);
        auto* model = new CharSelectModel();
        model->AddRef();
        if (part)
            model->models.Add(HandleDuplicate(part));
        m_entries.reserve(names.size());
        for (const char16_t* name : names) {
            if (name)
                m_entries.push_back(Entry(name, 1));
            CharSelectorCard card = {name ? &m_entries.back() : nullptr, name ? model : nullptr};
            s_visible.insert(uint32_t(s_visible.size()));
            FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_ADD_CARD, &card, nullptr);
        }
        model->Release();
        // Every card starts with the empty picture.
        for (const auto& picture : s_pictures)
            EXPECT_EQ(picture.second, s_pictures[0].second);
        m_empty = s_pictures.empty() ? nullptr : s_pictures[0].second;
        EXPECT_TRUE(m_empty);
        s_pictures.clear();
        GrFakeDdiTakeCalls();
    }

    void Portraits() {
        FrameMsgRenderUpdate update = {0.016f};
        Send(m_selector, FRAME_MSG_RENDER_UPDATE, &update);
    }

    FrameId m_selector = 0;
    std::vector<GcCharacterEntry> m_entries;
    std::vector<uint32_t> m_targets;
    HGrMaterial m_empty = nullptr;
};

constexpr uint32_t SCREEN = CHAR_PORTRAIT_SCREEN;
constexpr uint32_t CLEAR_DEPTH = CHAR_PORTRAIT_CLEAR_DEPTH;

TEST_F(CharSelectorPortraitTest, VisibleCharacterCardsTakeThePortraitTexturesInTurn) {
    SetCaps(GR_CAPS_RENDER_TARGETS);
    MakeSelector({u"Ann", nullptr, u"Bo", u"Cy"});
    ASSERT_EQ(m_targets.size(), 8u);
    EXPECT_EQ(std::set<uint32_t>(m_targets.begin(), m_targets.end()).size(), 8u);
    s_visible.erase(3);   // Cy is off the arc; the empty slot has nothing to draw

    std::vector<uint32_t> want;
    std::vector<uint32_t> indices;
    for (uint32_t frame = 0; frame < 5; ++frame) {
        Portraits();
        for (uint32_t card = 0; card < 2; ++card) {
            want.insert(want.end(), {m_targets[(frame * 2 + card + 1) % 8], CLEAR_DEPTH, SCREEN});
            indices.push_back(card * 2);
        }
    }
    EXPECT_EQ(TakeTargetEvents(), want);
    ASSERT_EQ(s_pictures.size(), 10u);
    std::set<HGrMaterial> materials;
    for (uint32_t i = 0; i < s_pictures.size(); ++i) {
        EXPECT_EQ(s_pictures[i].first, indices[i]);
        EXPECT_NE(s_pictures[i].second, m_empty);
        if (i < 8)
            materials.insert(s_pictures[i].second);
    }
    EXPECT_EQ(materials.size(), 8u);
    EXPECT_EQ(s_pictures[8].second, s_pictures[0].second);   // the textures went round

    // A hidden selector draws no portraits.
    FrameShow(m_selector, 0);
    Portraits();
    EXPECT_TRUE(TakeTargetEvents().empty());
}

TEST_F(CharSelectorPortraitTest, APortraitDrawsTheModelsPartsThroughItsCameraOverThePicture) {
    SetCaps(GR_CAPS_RENDER_TARGETS);
    // A floor under the point the camera aims at when the model has no head.
    const RectF rect = {-100, -100, 100, 100};
    HGrModel part = GrModelCreateQuad(&rect, -60, GR_QUAD_UV_UNIT, m_material);
    ASSERT_TRUE(part);
    MakeSelector({u"Ann"}, part);
    HandleRelease(part);
    GrFakeDdiTakeDrawn();
    Portraits();
    const std::vector<GrFakeDrawnItem> drawn = GrFakeDdiTakeDrawn();
    ASSERT_EQ(drawn.size(), 2u);
    // The picture is placed on the portrait by itself (an identity view), the character through
    // the portrait's camera.
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_NE(drawn[0].view == identity, drawn[1].view == identity);
}

TEST_F(CharSelectorPortraitTest, WithoutRenderTargetsEveryCardKeepsTheEmptyPicture) {
    struct Case {
        const char* name;
        uint32_t caps;
        uint32_t refusedTarget;   // the target switch the device refuses from, 0 none
    };
    for (const Case& c : {Case{"no capability", 0, 0}, Case{"first refused", 0x80000, 1},
                          Case{"fourth refused", 0x80000, 4}}) {
        SCOPED_TRACE(c.name);
        SetCaps(c.caps);
        // The device refuses only the chosen switch to a texture; the switch back succeeds.
        uint32_t switches = 0;
        if (c.refusedTarget == 1)
            GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_FAILED);
        GrFakeDdiSetRecordHook([&](uint32_t, uint32_t opcode, const uint8_t* record) {
            DdiCmdSetRenderTarget target;
            memcpy(&target, record, sizeof(target));
            if (opcode != DDI_CMD_SET_RENDER_TARGET || target.textureId == SCREEN)
                return;
            ++switches;
            if (switches + 1 == c.refusedTarget)
                GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_FAILED);
            else if (switches == c.refusedTarget)
                GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_OK);
        });
        MakeSelector({u"Ann", u"Bo"});
        GrFakeDdiSetRecordHook(nullptr);
        GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_OK);
        EXPECT_EQ(m_targets.size(), c.refusedTarget);
        Portraits();
        EXPECT_TRUE(TakeTargetEvents().empty());
        EXPECT_TRUE(s_pictures.empty());
        FrameDestroy(m_selector);
        m_entries.clear();
    }
}

TEST_F(CharSelectorPortraitTest, ADeviceResetRebuildsTheTargetsOrFallsBackToTheEmptyPicture) {
    SetCaps(GR_CAPS_RENDER_TARGETS);
    MakeSelector({u"Ann", u"Bo"});
    Portraits();
    TakeTargetEvents();
    s_pictures.clear();

    (void)GrDeviceReset(m_device);
    Portraits();
    std::vector<uint32_t> events = TakeTargetEvents();
    // Eight new targets, each switched to and back, then the two portraits.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](uint32_t e) { return e < 100; }), 10);
    EXPECT_EQ(s_pictures.size(), 2u);

    // A reset after which the device takes no target: the cards go back to the empty picture.
    (void)GrDeviceReset(m_device);
    GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_FAILED);
    s_pictures.clear();
    Portraits();
    Portraits();
    GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_OK);
    EXPECT_THAT(s_pictures, ElementsAre(std::pair<uint32_t, HGrMaterial>{0, m_empty},
                                        std::pair<uint32_t, HGrMaterial>{1, m_empty}));
}

TEST_F(CharSelectorPortraitTest, DestructionReleasesTheTargetsMaterialsAndPortraitParts) {
    SetCaps(GR_CAPS_RENDER_TARGETS);
    // One selector first, so that what lives as long as the process (caches) is made.
    MakeSelector({u"Ann"});
    Portraits();
    FrameDestroy(m_selector);
    GrDeviceFlush(m_device);
    m_entries.clear();
    const uint32_t handles = HandleGetAllocCount();
    MakeSelector({u"Ann", u"Bo"});
    Portraits();
    Portraits();
    FrameDestroy(m_selector);
    GrDeviceFlush(m_device);
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

}   // namespace

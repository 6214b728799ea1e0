// The creation pages on their own over a context: the chapter page's opening choice, the
// professions each chapter offers in card order, the sex cards' live portraits, and the height
// slider's signed values and swaying band.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/tests/support/RandFake.h"
#include "engine/controls/CtlSlider.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/const/CharData.h"
#include "qv/item/ItemCli.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/char/tests/CharPortraitTesting.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/controls/UiCharModel.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"

namespace {

class CrPagesTest : public UiCtlTest {
protected:
    static inline uint32_t s_now;
    static inline std::vector<std::string> s_sent;

    // The neighbours the context reaches: the clock reads s_now, the profession requests go to
    // s_sent ("chapter profession"), the random numbers are all 5.
    struct Clock : CEventFake {
        uint32_t TimeGetMs() override { return s_now; }
    };
    struct Chars : CCharCliFake {
        void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession) override {
            s_sent.push_back(std::to_string(chapter) + " " + std::to_string(profession));
        }
    };

    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
        s_now = 1000;
        s_sent.clear();
        m_rand.next = 5;
        m_cps.choices = 4;
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, 0);
        CrContextBeginNormal(m_ctx);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        CrContextDestroy(m_ctx);
        UiCtlTest::TearDown();
        TextRecycleBuffers();
        StubTakeCalls();
    }
    FrameId Page(FFrameProc proc, uint32_t code) {
        const FrameId page =
            FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, code, proc, m_ctx, nullptr);
        FrameLayoutUpdate();
        return page;
    }
    // The page's carousel reports a click on a card.
    static void Pick(FrameId page, uint32_t index) {
        FrameMsgNotify(FrameGetChild(page, 0), UI_CARDSELECT_NOTIFY_SELECT, 0, index);
    }
    // The request in flight is answered: the next one goes at once.
    void Answer(uint32_t profession) {
        CrContextSetProfession(m_ctx, profession);
        s_now += 100;
    }

    Clock m_clock;
    CRandFake m_rand;
    Chars m_chars;
    CItemCliFake m_items;
    CSndFake m_sound;
    CPrefFake m_pref;
    CCpsFake m_cps;
    CrContext* m_ctx = nullptr;
};

TEST_F(CrPagesTest, TheChapterPageOpensOnTheThirdChapter) {
    const FrameId page = Page(CrChapterProc, CHAR_CREATE_CHILD_CHAPTER);
    EXPECT_EQ(CrContextGetChapter(m_ctx), 3);
    uint32_t selected = UI_CARDSELECT_NONE;
    FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 2u);
    Answer(1);
    Pick(page, 0);
    EXPECT_EQ(CrContextGetChapter(m_ctx), 1);
}

TEST_F(CrPagesTest, EachChapterOffersItsProfessionsInCardOrder) {
    struct Case {
        int32_t chapter;
        std::vector<uint32_t> professions;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        CrContextSetChapter(m_ctx, c.chapter);
        Answer(1);
        const FrameId page = Page(CrProfessionProc, CHAR_CREATE_CHILD_PROFESSION);
        // The card of profession 1 starts chosen.
        uint32_t selected = UI_CARDSELECT_NONE;
        FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        EXPECT_EQ(selected, 0u);
        std::vector<std::string> want;
        s_sent.clear();
        for (uint32_t index = 0; index < c.professions.size(); ++index) {
            Pick(page, index);
            want.push_back(std::to_string(c.chapter) + " " + std::to_string(c.professions[index]));
            Answer(c.professions[index]);
        }
        EXPECT_EQ(s_sent, want);
        uint32_t past = 0;
        FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_IS_VISIBLE,
                     FrameMsgWord(c.professions.size()), &past);
        EXPECT_EQ(past, 0u);   // no card after the last profession
        FrameDestroy(page);
    }
}

TEST_F(CrPagesTest, TheHeightSliderShowsAndStoresTheSignedHeight) {
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, -1);
    ASSERT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), 15u);
    const FrameId page = Page(CrBodyScaleProc, CHAR_CREATE_CHILD_BODY_SCALE);
    const FrameId slider = FrameGetChild(page, 1);
    ASSERT_TRUE(slider);
    int32_t value = 0;
    FrameMsgSend(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(value, -1);
    FrameMsgNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(int32_t(-8)), 0);
    EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), 8u);
    // A change from elsewhere moves the slider.
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, 7);
    FrameMsgSend(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(value, 7);
}

TEST_F(CrPagesTest, TheSlidersKnobIsTheArtBandWhoseTextureSways) {
    const FrameId page = Page(CrBodyScaleProc, CHAR_CREATE_CHILD_BODY_SCALE);
    const FrameId slider = FrameGetChild(page, 1);
    const Vector2 pos = {0, 100}, size = {400, 300};
    FrameSetRect(slider, &pos, &size);
    Update();
    const std::vector<HGrModel>& knob = Layer(slider, 5);   // the slider's knob layer
    ASSERT_EQ(knob.size(), 1u);
    CIGrModel* band = Model(knob[0]);
    ASSERT_EQ(band->SubmodelCount(), 1u);
    EXPECT_EQ(band->m_textureB[0].m[0][3], 0.0f);

    // The page steps the band's texture sideways by the time it has run.
    for (float elapsed : {0.1f, 0.2f}) {
        FrameMsgRenderUpdate update = {elapsed};
        Send(page, FRAME_MSG_RENDER_UPDATE, &update);
    }
    EXPECT_FLOAT_EQ(band->m_textureB[0].m[0][3], std::sin(5.737337f * 0.3f) * 0.011021f);
    EXPECT_EQ(band->m_textureB[0].m[1][3], 0.0f);
}

// The sex page over a device that may draw into textures, its carousel watched: the looks it is
// handed after creation and the cards it is told to enable.
class CrSexPageTest : public CrPagesTest {
protected:
    static inline std::vector<std::pair<uint32_t, HGrMaterial>> s_looks;
    static inline std::vector<uint32_t> s_enabled;

    void SetUp() override {
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the models deal random animations
        CrPagesTest::SetUp();
    }

    static uint32_t WatchCardsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == UI_CARDSELECT_MSG_SET_MATERIAL) {
            const auto* look = static_cast<const UiCardSelectMsgSetMaterial*>(payload);
            s_looks.push_back({look->index, look->material});
        }
        if (hdr->msgId == UI_CARDSELECT_MSG_ENABLE)
            s_enabled.push_back(uint32_t(FrameMsgValue(payload)));
        return FrameMsgCallBase(hdr, payload, out);
    }

    // m_targets: the textures the page switched to while it was made.
    FrameId MakeSexPage(uint32_t caps) {
        SetPortraitCaps(caps);
        GrFakeDdiTakeCalls();
        const FrameId page = Page(CrSexProc, CHAR_CREATE_CHILD_SEX);
        m_targets.clear();
        for (uint32_t id : TakeTargetEvents())
            if (id != CHAR_PORTRAIT_SCREEN)
                m_targets.push_back(id);
        FramePushClass(FrameGetChild(page, 0), WatchCardsProc, 0);
        s_looks.clear();
        s_enabled.clear();
        return page;
    }
    static void Portraits(FrameId page) {
        FrameMsgRenderUpdate update = {0.016f};
        Send(page, FRAME_MSG_RENDER_UPDATE, &update);
    }
    // Whether a portrait was drawn since the last look (these tests draw nothing else).
    static bool Drew() { return !GrFakeDdiTakeDrawn().empty(); }

    std::vector<uint32_t> m_targets;
};

TEST_F(CrSexPageTest, EachSexIsDrawnEveryFrameIntoItsOwnTargetWhileThePageShows) {
    const FrameId page = MakeSexPage(GR_CAPS_RENDER_TARGETS);
    ASSERT_EQ(m_targets.size(), 2u);
    ASSERT_NE(m_targets[0], m_targets[1]);
    EXPECT_TRUE(UiCharModelLightsExist());
    GrFakeDdiTakeDrawn();
    for (uint32_t frame = 0; frame < 2; ++frame) {
        Portraits(page);
        EXPECT_EQ(
            TakeTargetEvents(),
            (std::vector<uint32_t>{m_targets[0], CHAR_PORTRAIT_CLEAR_DEPTH, CHAR_PORTRAIT_SCREEN,
                                   m_targets[1], CHAR_PORTRAIT_CLEAR_DEPTH, CHAR_PORTRAIT_SCREEN}));
    }
    // Characters without the head's link point are left out: each portrait is its picture.
    EXPECT_EQ(GrFakeDdiTakeDrawn().size(), 4u);
    EXPECT_TRUE(s_looks.empty());   // the cards keep their targets

    FrameShow(page, 0);
    Portraits(page);
    EXPECT_TRUE(TakeTargetEvents().empty());
}

TEST_F(CrSexPageTest, WithoutRenderTargetsTheStillPortraitsStayAndNothingIsDrawn) {
    const FrameId page = MakeSexPage(0);
    EXPECT_TRUE(m_targets.empty());
    Portraits(page);
    (void)GrDeviceReset(m_device);
    Portraits(page);
    EXPECT_TRUE(TakeTargetEvents().empty());
    EXPECT_TRUE(s_looks.empty());
}

TEST_F(CrSexPageTest, ADeviceResetRemakesTheTargetsOrFallsBackToTheStillPortraits) {
    const FrameId page = MakeSexPage(GR_CAPS_RENDER_TARGETS);
    Portraits(page);
    Drew();

    (void)GrDeviceReset(m_device);
    Portraits(page);
    EXPECT_TRUE(Drew());
    ASSERT_EQ(s_looks.size(), 2u);
    const std::vector<std::pair<uint32_t, HGrMaterial>> live = s_looks;
    EXPECT_EQ(live[0].first, 0u);
    EXPECT_EQ(live[1].first, 1u);
    EXPECT_TRUE(live[0].second && live[1].second && live[0].second != live[1].second);

    // After a reset the device takes no target: both cards show their still portraits.
    s_looks.clear();
    (void)GrDeviceReset(m_device);
    GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_FAILED);
    Portraits(page);
    Portraits(page);
    GrFakeDdiFailOpcode(DDI_CMD_SET_RENDER_TARGET, DDI_OK);
    EXPECT_FALSE(Drew());
    ASSERT_EQ(s_looks.size(), 2u);
    const std::set<HGrMaterial> looks = {s_looks[0].second, s_looks[1].second, live[0].second,
                                         live[1].second, nullptr};
    EXPECT_EQ(looks.size(), 5u);
}

TEST_F(CrSexPageTest, BothPortraitsFollowTheSexAndProfessionButNotTheChapter) {
    MakeSexPage(0);
    CrContextSetSex(m_ctx, 1 - CrContextGetSex(m_ctx));
    EXPECT_EQ(s_enabled, (std::vector<uint32_t>{0, 1}));
    s_enabled.clear();
    CrContextSetProfession(m_ctx, 3);
    EXPECT_EQ(s_enabled, (std::vector<uint32_t>{0, 1}));
    s_enabled.clear();
    FrameMsgBroadcast(CR_MSG_CHAPTER, FrameMsgWord(2), nullptr);
    EXPECT_TRUE(s_enabled.empty());
}

TEST_F(CrSexPageTest, DestructionReleasesTargetsPortraitsModelsAndTheLighting) {
    // One page first, so that what lives as long as the process (caches) is made.
    FrameDestroy(MakeSexPage(GR_CAPS_RENDER_TARGETS));
    GrDeviceFlush(m_device);
    const uint32_t handles = HandleGetAllocCount();
    const FrameId page = MakeSexPage(GR_CAPS_RENDER_TARGETS);
    Portraits(page);
    Portraits(page);
    FrameDestroy(page);
    GrDeviceFlush(m_device);
    EXPECT_EQ(HandleGetAllocCount(), handles);
    EXPECT_FALSE(UiCharModelLightsExist());
}

}   // namespace

// The look pages of character creation drawn by the render cycle on the software device with the
// realm's art and the realm's character pieces, read back headless: the appearance group in its
// state with the hair style picker's cells showing live characters beside the preview doll, the
// equipment colours, and the sex page's cards with each sex's character drawn live.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/model/Model.h"
#include "engine/text/Text.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/ui/game/charcreate/tests/e2e/CrLookSoft.h"

namespace {

class CrLookGoldenTest : public CrLookSoftTest {
protected:
    // The appearance state as the program shows it: the preview doll (which also builds the
    // characters' pieces each frame) beside the appearance group, whose hair style picker is
    // active. The group, or 0.
    FrameId MakeAppearanceState() {
        const FrameId doll = FrameCreate(FRAME_ID_ROOT, 0, 4, CrAppearanceDollProc, m_ctx, u"Doll");
        const FrameId group =
            FrameCreate(FRAME_ID_ROOT, 0, 0, CrAppearanceProc, m_ctx, u"Appearance");
        if (!doll || !group)
            return 0;
        const Vector2 pos = {0, 768 - 480}, size = {680, 480};
        FrameSetRect(group, &pos, &size);
        CrContextSetState(m_ctx, 3);
        return group;
    }

    // Frames of 16 ms (two seconds: the cells have filled and faded in), the top-left corner held
    // to its golden.
    void ExpectGolden(Coord2u capture, const char* name, uint32_t frames = 120) {
        std::vector<uint32_t> pixels = RenderFrames(capture, frames);
        EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                      std::filesystem::path(CR_GOLDEN_DIR) / name));
    }
};

TEST_F(CrLookGoldenTest, AppearancePickersShowLiveCharacters) {
    ASSERT_TRUE(MakeAppearanceState());
    ExpectGolden({680, 480}, "appearance.png");
}

// The face picker made active, as the mouse over it does: its cells frame the characters' faces
// close up, while the hair style picker's fade out.
TEST_F(CrLookGoldenTest, FacePickerShowsTheFacesClose) {
    const FrameId group = MakeAppearanceState();
    ASSERT_TRUE(group);
    FrameMsgSend(FrameGetChild(group, 0), CR_PICK_MSG_ACTIVATE, FrameMsgWord(0), nullptr);
    FrameMsgSend(FrameGetChild(group, 2), CR_PICK_MSG_ACTIVATE, FrameMsgWord(1), nullptr);
    ExpectGolden({680, 140}, "appearance-face.png");
}

// The equipment colour group as state 4 opens it (the head's picker bright, the others resting)
// beside a colour grid of the creation colours at a large size, the third chosen: each swatch
// is the base cloth tone dyed with its colour.
TEST_F(CrLookGoldenTest, EquipmentColoursShowTheirDyes) {
    const FrameId group = FrameCreate(FRAME_ID_ROOT, 0, 5, CrItemColorProc, m_ctx, u"ItemColor");
    ASSERT_TRUE(group);
    const Vector2 pos = {0, 768 - 480}, size = {340, 480};
    FrameSetRect(group, &pos, &size);
    CrContextSetState(m_ctx, 4);

    std::vector<uint32_t> colors;
    for (uint32_t i = 0; const uint32_t color = ConstItemGetCreateColor(i); ++i)
        colors.push_back(color);
    ASSERT_GE(colors.size(), 3u);
    const GmCtlColorPickCreate create = {colors.data(), 0, 0, uint32_t(colors.size()), 2, 2};
    const FrameId grid = FrameCreate(FRAME_ID_ROOT, 0, 6, GmCtlColorPickProc,
                                     const_cast<GmCtlColorPickCreate*>(&create), u"Colors");
    ASSERT_TRUE(grid);
    const Vector2 gridPos = {360, 768 - 140}, gridSize = {256, 128};
    FrameSetRect(grid, &gridPos, &gridSize);

    ExpectGolden({640, 480}, "equipment-colors.png", 60);
}

// The sex page builds its characters from the pieces that have come and the models' clock runs,
// as the pregame scene under it steps them: the characters fade in as their materials load
// whatever the clock read when the test began.
class CrSexGoldenTest : public CrLookGoldenTest {
protected:
    void StepModels(float seconds) override {
        CpsProcessPending();
        ModelFrameStep(seconds);
    }
};

// The female card chosen in front, the male beside it, a second after the page opened: each card
// shows its sex's character live in front of the still portrait, drawn into the page's own
// textures every frame.
TEST_F(CrSexGoldenTest, TheCardsShowEachSexLive) {
    CFrameFakeDecoder::Map(TextEncode(420), u"Female");
    CFrameFakeDecoder::Map(TextEncode(421), u"Male");
    CrContextSetSex(m_ctx, 1);
    ASSERT_TRUE(FrameCreate(FRAME_ID_ROOT, FRAME_STYLE_FILL_PARENT, CHAR_CREATE_CHILD_SEX,
                            CrSexProc, m_ctx, u"Sex"));
    ExpectGolden({kScreenW, kScreenH}, "sex-live.png", 60);
}

}   // namespace

// The developers' sound and text dialogs drawn by the render cycle on the software device with
// the realm's art and the built-in font, against golden images. Their texts are literals, which a
// small decoder here shows as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/frame/FrameTextInt.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/dialog/DlgDev.h"

namespace {

constexpr uint32_t kDlgClear = 0xFF283038;

// A literal parameter shows its characters; any other text shows as "Sample".
std::u16string LiteralOf(const char16_t* coded) {
    for (const char16_t* word = coded; *word; ++word) {
        if (*word != char16_t(uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_STR_FIRST))
            continue;
        std::u16string text;
        for (++word; *word && *word != TERM_INTERMEDIATE; ++word)
            text += *word;
        return text;
    }
    return u"Sample";
}

void LiteralDecode(const char16_t* coded, FFrameTextResult result, uintptr_t param) {
    result(param, LiteralOf(coded).c_str());
}

void LiteralCancel(FFrameTextResult, uintptr_t) {}

const FrameTextDecoder s_literalDecoder = {LiteralDecode, LiteralCancel};

class DlgDevGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        ParamParseText(u"");   // the dialog frame reads the preferences
        PrefTestReset();
        PrefInitialize();
        FrameTextSetDecoder(&s_literalDecoder);
        UseBuiltInFontAtCell();
    }
    void TearDown() override {
        FrameTextSetDecoder(nullptr);
        UiArtSoftTest::TearDown();
        PrefTestReset();
    }
    void Check(FrameId dialog, Vector2 size, const char* golden) {
        const Vector2 pos = {0, float(kScreenH) - size.y};
        FrameSetRect(dialog, &pos, &size);
        const Coord2u capture = {uint32_t(size.x), uint32_t(size.y)};
        std::vector<uint32_t> pixels =
            Render(Make(FRAME_ID_ROOT, PROC_A, 999), capture, kDlgClear, 2);
        EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), capture.x, capture.y),
                                      std::filesystem::path(DLG_DEV_GOLDEN_DIR) / golden));
    }
};

TEST_F(DlgDevGoldenTest, SoundDialogShowsTheDistanceModel) {
    SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    const FrameId dialog = FrameCreate(FRAME_ID_ROOT, 0, 16, DlgDevSoundProc, nullptr, nullptr);
    Check(dialog, {420, 200}, "devsound.png");
    FrameDestroy(dialog);
}

TEST_F(DlgDevGoldenTest, TextDialogShowsTheStylesAndColours) {
    const FrameId dialog = FrameCreate(FRAME_ID_ROOT, 0, 17, DlgDevTextProc, nullptr, nullptr);
    Check(dialog, {640, 440}, "devtext.png");
    FrameDestroy(dialog);
}

}   // namespace

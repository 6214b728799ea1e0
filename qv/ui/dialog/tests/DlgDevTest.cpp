// The developers' dialogs: the sound dialog opens on the sound system's distance model and hands
// every change back to it, so that a reopened dialog shows what was set last; the text dialog
// describes each style.
#include <gtest/gtest.h>

#include "engine/controls/CtlSlider.h"
#include "engine/sound/Snd.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/dialog/DlgDev.h"

namespace {

// The distance model lives in the sound system, not in a dialog, so it outlasts each test. The
// fixture sets the same four values before and after, so that a test starts from known numbers and
// leaves none of its own behind.
class DlgDevSoundTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    }
    void TearDown() override {
        SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
        UiCtlTest::TearDown();
    }
    // Starts at -1, which matches no expected value, so a slider that gives no answer fails the
    // comparison.
    int32_t Slider(FrameId dialog, uint32_t code) {
        int32_t value = -1;
        FrameMsgSend(FrameGetChild(dialog, code), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
};

TEST_F(DlgDevSoundTest, ChangesGoToTheSoundSystemAndAReopenedDialogShowsThem) {
    FrameId dialog = FrameCreate(m_parent, 0, 16, DlgDevSoundProc, nullptr, nullptr);
    // Sliders hold whole numbers. The first three are hundredths: 1.0 gives 100, 0.3 gives 30 and
    // 100.0 gives 10000. The unit is in feet: 1080 / 12 = 90.
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_FALLOFF), 100);
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_MIN_DIST), 30);
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_MAX_DIST), 10000);
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_UNIT), 90);

    // The notifications carry the new values without moving the sliders, so the values read after
    // reopening can only come from the sound system.
    FrameMsgNotify(FrameGetChild(dialog, DLG_DEV_SOUND_FALLOFF), CTL_SLIDER_NOTIFY_CHANGED, 250, 0);
    FrameMsgNotify(FrameGetChild(dialog, DLG_DEV_SOUND_UNIT), CTL_SLIDER_NOTIFY_CHANGED, 500, 0);
    float model[4] = {};
    SndGetRolloff(&model[0], &model[1], &model[2], &model[3]);
    EXPECT_FLOAT_EQ(model[0], 2.5f);
    EXPECT_FLOAT_EQ(model[1], 0.3f);
    EXPECT_FLOAT_EQ(model[2], 100.0f);
    EXPECT_FLOAT_EQ(model[3], 6000.0f);   // the unit in 12-unit feet

    FrameDestroy(dialog);
    dialog = FrameCreate(m_parent, 0, 16, DlgDevSoundProc, nullptr, nullptr);
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_FALLOFF), 250);
    EXPECT_EQ(Slider(dialog, DLG_DEV_SOUND_UNIT), 500);
    // One sound dialog may exist at a time: a second one fails an assertion while the first is
    // open. The first dialog therefore has to be destroyed before the reopening above.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 17, DlgDevSoundProc, nullptr, nullptr), "s_instance");
    FrameDestroy(dialog);
}

}   // namespace

namespace {

TEST(DlgDevText, EffectsNameTheirBitsAndMarkUnnamedOnes) {
    struct Case {
        uint32_t flags;
        const char* want;
    };
    // 0x201 has two bits set, one of them without a name, which must still appear as a question
    // mark.
    for (const Case& c :
         {Case{0, "    * Effects: 0"}, Case{0x42, "    * Effects: 0x42 (Hotkey, Shadow Soft)"},
          Case{0x100, "    * Effects: 0x100 (Underline)"},
          Case{0x201, "    * Effects: 0x201 (Bold, ?)"}}) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(DlgDevTextEffects(c.flags), c.want);
    }
}

TEST(DlgDevText, AStyleTellsItsKindFontColourAndHeight) {
    // Style 3: the control style, font 0, effects 66, 255/234/184.
    const std::string text = DlgDevTextDescribeStyle(3);
    EXPECT_EQ(text.substr(0, text.find("    * Effects")),
              "    * Style: CONTROL (3)\n    * Font: BODY (0)\n");
    // The hex form packs red, green and blue in that order: FF is 255, EA is 234 and B8 is 184.
    EXPECT_NE(text.find("* Color (RGB): 0xFFEAB8 (255, 234, 184)\n"), std::string::npos);
    EXPECT_NE(text.find("    * Height: "), std::string::npos);
    // The styles past the named kinds.
    EXPECT_EQ(DlgDevTextDescribeStyle(13).find("    * Style: ? (13)\n"), 0u);
}

}   // namespace

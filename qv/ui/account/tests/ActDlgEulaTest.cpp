// The licence agreement: which file each text language reads, one list item per laid-out line,
// the answers with the row's version, and the agreements that cannot be accepted.
#include <gmock/gmock.h>

#include "engine/controls/CtlFrameList.h"
#include "engine/frame/FrameForm.h"
#include "qv/const/Const.h"
#include "qv/ui/account/tests/ActDlgMatrixFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Follows an agreement from its file to the player's answer: the tests write texts to the archive
// under the ids in a territory's row, open the dialog on that row, then read the line count, the
// button states and the recorded notes. SetUp registers the form before any dialog opens. m_dialog
// holds just the latest dialog, so a test destroys one before it opens the next.
class ActDlgEulaTest : public ActDlgArchiveTest {
protected:
    void SetUp() override {
        ActDlgArchiveTest::SetUp();
        m_valueNote = ACT_EULA_NOTIFY_ACCEPT;
        // The realm's form, registered in code: title on top, text below, buttons at the bottom.
        const int32_t design[2] = {600, 500};
        // Positions are in the 600 by 500 design: the text ends at 50 + 380 = 430, above the
        // buttons at 450, and Accept ends at 300 + 120 = 420, 20 short of Decline.
        const FrameFormControl form[] = {
            {ACT_EULA_CHILD_TITLE, 10, 10, 580, 30, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0},
            {ACT_EULA_CHILD_TEXT, 10, 50, 580, 380,
             FRAME_FORM_LEFT | FRAME_FORM_TOP | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
            {ACT_EULA_CHILD_ACCEPT, 300, 450, 120, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
            {ACT_EULA_CHILD_DECLINE, 440, 450, 120, 30, FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
        };
        const FrameId holder = Make(m_parent, PROC_B, 99);
        FrameRegisterForm(holder, u"ActDlgEula", design, std::size(form), form);
        FrameDestroy(holder);
    }
    FrameId OpenEula(uint32_t territory) {
        m_dialog = Open(ActDlgEulaProc, const_cast<ConstEulaData*>(ConstEulaGetData(territory)));
        FrameLayoutUpdate();
        return m_dialog;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // Item indexes start at 0, so three lines give last = 2 and a count of 3. An empty list leaves
    // item at 0, which tells it from a one-line list, where last is 0 too.
    uint32_t LineCount() const {
        uint32_t last = 0;
        FrameId item = 0;
        CtlFrameListFindItem(Child(ACT_EULA_CHILD_TEXT), CTL_FRAMELIST_REL_LAST, 0, &item, &last);
        return item ? last + 1 : 0;
    }

    FrameId m_dialog = 0;
};

TEST_F(ActDlgEulaTest, EachLanguageReadsItsFileAndLanguagesPastTheTableReadEnglish) {
    const ConstEulaData* row = ConstEulaGetData(0);
    WriteText(row->fileIds[0], u"One line");
    WriteText(row->fileIds[3], u"First\nSecond\nThird");
    struct Case {
        uint32_t language;
        uint32_t lines;
    };
    // The line count tells which file was read: one line for fileIds[0], three for fileIds[3].
    // Languages 11 and 17 must therefore give 1.
    for (const Case& c : {Case{0, 1}, Case{3, 3}, Case{11, 1}, Case{17, 1}}) {
        SCOPED_TRACE(c.language);
        TextSetLanguage(c.language);
        OpenEula(0);
        EXPECT_EQ(LineCount(), c.lines);
        EXPECT_TRUE(FrameIsEnabled(Child(ACT_EULA_CHILD_ACCEPT)));
        FrameDestroy(m_dialog);
    }

    // A change of language loads the other file.
    TextSetLanguage(0);
    OpenEula(0);
    TextSetLanguage(3);
    FrameMsgFontSet fontSet = {};
    // This message has the open dialog load the new language's file; layout must run before the
    // count can go from 1 to 3.
    Send(m_dialog, FRAME_MSG_FONT_SET, &fontSet);
    FrameLayoutUpdate();
    EXPECT_EQ(LineCount(), 3u);
    TextSetLanguage(0);
}

TEST_F(ActDlgEulaTest, AnswersDisableBothButtonsAndAcceptCarriesTheVersion) {
    WriteText(ConstEulaGetData(2)->fileIds[0], u"Terms");
    struct Case {
        uint32_t button;
        ActNote note;
    };
    for (const Case& c : {Case{ACT_EULA_CHILD_ACCEPT, {1, ACT_EULA_NOTIFY_ACCEPT, u"", 23}},
                          Case{ACT_EULA_CHILD_DECLINE, {1, ACT_EULA_NOTIFY_DECLINE, u"", 0}}}) {
        // Each answer needs a fresh dialog, since a press disables both buttons.
        OpenEula(2);
        Press(Child(c.button));
        EXPECT_THAT(TakeNotes(), ElementsAre(c.note));
        EXPECT_FALSE(FrameIsEnabled(Child(ACT_EULA_CHILD_ACCEPT)));
        EXPECT_FALSE(FrameIsEnabled(Child(ACT_EULA_CHILD_DECLINE)));
        FrameDestroy(m_dialog);
    }
}

// An empty file and a missing one both give 0 lines; the state of Accept tells them apart.
TEST_F(ActDlgEulaTest, EmptyAgreementCanOnlyBeDeclinedAndMissingOneReportsTheRowsVersion) {
    WriteText(ConstEulaGetData(3)->fileIds[0], u"");
    OpenEula(3);
    EXPECT_EQ(LineCount(), 0u);
    EXPECT_FALSE(FrameIsEnabled(Child(ACT_EULA_CHILD_ACCEPT)));
    FrameDestroy(m_dialog);

    // No file at all: the text stays empty, Accept stays usable and reports the row's version.
    OpenEula(1);
    EXPECT_EQ(LineCount(), 0u);
    Press(Child(ACT_EULA_CHILD_ACCEPT));
    EXPECT_THAT(TakeNotes(), ElementsAre(ActNote{1, ACT_EULA_NOTIFY_ACCEPT, u"", 1}));
}

}   // namespace

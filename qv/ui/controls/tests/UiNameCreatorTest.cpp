// The name entry: the modes a territory offers, the rule lines of a mode and their order, the
// marked characters and the explanation after each check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/controls/UiNameCreator.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// Holds the kinds from the latest mark message, one per character. It is file-wide because the
// recorder is a plain function with no test object to reach. Nothing clears it between tests, so
// call Type before reading it.
std::vector<uint32_t> s_marks;
// Every message goes on to the base class, so the edit beneath still receives its marks; returning
// early here would leave it without them.
uint32_t MarkRecorderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_CHAR_KINDS) {
        const auto* kinds = static_cast<const CtlEditCharKinds*>(payload);
        s_marks.assign(kinds->kinds, kinds->kinds + kinds->count);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

class UiNameCreatorTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        GcAuthMsgInitialize();   // the account whose territory chooses the modes
    }
    // The account outlives the base fixture's teardown, so anything still running there can read
    // it.
    void TearDown() override {
        UiCtlTest::TearDown();
        GcAuthMsgShutdown();
    }

    // The territory is stored before the frame is created, so the creator finds it when it fills
    // its mode list. The other helpers work through m_creator and need this call first.
    FrameId Open(uint32_t territory, uint32_t creatorType) {
        GcAuthGetAccount().accountTerritory = int32_t(territory);
        m_creator =
            FrameCreate(m_parent, 0x300, 3, UiNameCreatorProc, FrameMsgWord(creatorType), nullptr);
        // The marks the creator hands its edit, caught on their way in.
        FramePushClass(Child(UI_NAMECREATOR_CHILD_EDIT), MarkRecorderProc, 0);
        // Only notes from child code 3, the code given to FrameCreate above, are kept, in the
        // order they arrive.
        OnChildNote(PROC_A, [this](const FrameNotify& note) {
            if (note.childCode == 3)
                m_notes.push_back(note.notifyId);
        });
        return m_creator;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_creator, code); }
    // The change notification is sent by hand once the text is set, so the creator's check runs
    // with the new text in place.
    void Type(const char16_t* text) {
        const FrameId edit = Child(UI_NAMECREATOR_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameMsgNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // The index is a position in the list, not a mode number: for territory 5, whose modes are 0
    // and 2, index 1 picks mode 2.
    void SelectMode(uint32_t index) {
        const FrameId modes = Child(UI_NAMECREATOR_CHILD_MODES);
        FrameMsgSend(modes, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(index), nullptr);
        FrameMsgNotify(modes, CTL_DROPLIST_NOTIFY_SELECT, index, 0);
    }
    uint32_t Valid() const {
        // The start value is neither 0 nor 1, so a message that goes unanswered shows up as a
        // wrong result.
        uint32_t valid = 7;
        FrameMsgSend(m_creator, UI_NAMECREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    // The checks of the shown rule lines in their child order.
    std::vector<uint32_t> ShownRules() const {
        // Walking the siblings, rather than looking up each code, is what lets the tests check the
        // order as well as the set.
        std::vector<uint32_t> checks;
        for (FrameId child = FrameGetRelative(m_creator, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_creator, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            // The line of check n has the child code UI_NAMECREATOR_CHILD_RULES + n, so
            // subtracting the base gives back the check.
            if (code >= UI_NAMECREATOR_CHILD_RULES && FrameIsShown(child))
                checks.push_back(code - UI_NAMECREATOR_CHILD_RULES);
        }
        return checks;
    }
    // A rule line has two children: 0 is the image read here, 1 is the text that RuleText reads.
    uint32_t RuleImage(uint32_t check) const {
        uint32_t index = 0;
        FrameMsgSend(FrameGetChild(Child(UI_NAMECREATOR_CHILD_RULES + check), 0),
                     CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &index);
        return index;
    }
    static std::u16string Coded(const char16_t* coded) {
        return std::u16string(coded, TextCodedWords(coded));
    }
    static std::u16string TextOf(FrameId text, uint32_t msgId) {
        TArray<char16_t> coded;
        FrameMsgSend(text, msgId, nullptr, &coded);
        // An empty answer becomes an empty string, without reading a first word that is not there.
        return coded.Count() ? Coded(coded.begin()) : std::u16string();
    }
    std::u16string Explanation() const {
        return TextOf(Child(UI_NAMECREATOR_CHILD_EXPLAIN), CTLTEXTML_MSG_GET_CODED_TEXT);
    }
    std::u16string RuleText(uint32_t check) const {
        return TextOf(FrameGetChild(Child(UI_NAMECREATOR_CHILD_RULES + check), 1),
                      CTLTEXT_MSG_GET_CODED_TEXT);
    }

    FrameId m_creator = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(UiNameCreatorTest, OffersTheTerritorysModesAndHidesTheListWithOnlyOne) {
    struct Case {
        uint32_t territory;
        uint32_t creatorType;
        std::vector<uint32_t> modes;
    };
    for (const Case& c :
         {Case{0, UI_NAME_CREATOR_CHARACTER, {2}}, Case{4, 0, {3, 2}},
          Case{9, UI_NAME_CREATOR_GUILD, {2}}, Case{5, UI_NAME_CREATOR_GUILD, {0, 2}},
          Case{5, UI_NAME_CREATOR_TAG, {0}}}) {
        SCOPED_TRACE(testing::Message() << c.territory << " type " << c.creatorType);
        Open(c.territory, c.creatorType);
        const FrameId modes = Child(UI_NAMECREATOR_CHILD_MODES);
        std::vector<uint32_t> offered;
        for (uint32_t i = 0; i < CtlDropListGetCount(modes); ++i)
            offered.push_back(CtlDropListGetItemData(modes, i));
        EXPECT_EQ(offered, c.modes);
        // The first mode offered is selected from the start, even when the list is hidden.
        EXPECT_EQ(CtlDropListGetSelection(modes), 0);
        const bool list = c.modes.size() > 1;
        EXPECT_EQ(FrameIsShown(modes), list);
        EXPECT_EQ(FrameIsShown(Child(UI_NAMECREATOR_CHILD_MODE_LABEL)), list);
        // Each case creates its creator under the same parent with the same child code, so the old
        // one goes first.
        FrameDestroy(m_creator);
    }
}

TEST_F(UiNameCreatorTest, ShowsTheModesRuleLinesInTheirOrderAndRebuildsThemOnAModeChange) {
    Open(5, UI_NAME_CREATOR_CHARACTER);   // simplified Chinese (0x77), then English (0x3b)
    // The order is not numeric: check 2 comes last, after 3 and 5.
    EXPECT_EQ(ShownRules(), (std::vector<uint32_t>{0, 1, 3, 5, 2}));
    // Nothing typed yet: not too long, but too short and not Chinese.
    EXPECT_EQ(RuleText(0), Coded(TextEncodeParams(1180, 1, 16, 0)));
    EXPECT_EQ(RuleText(1), Coded(TextEncodeParams(1181, 1, 4, 0)));
    EXPECT_EQ(RuleText(3), Coded(TextEncodeParams(18430, 1, 0, 0)));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAMECREATOR_CHILD_MODE_TEXT)));
    // Typing can notify the parent too, so the notes are cleared after it and the later comparison
    // sees only what the mode change sends.
    Type(u"Ann Able");
    m_notes.clear();

    SelectMode(1);
    EXPECT_EQ(ShownRules(), (std::vector<uint32_t>{0, 1, 4, 2}));
    // The same text is checked again under the new rules, and the parent hears of it.
    EXPECT_EQ(Valid(), 1u);
    EXPECT_EQ(m_notes, std::vector<uint32_t>{UI_NAMECREATOR_NOTIFY_CHANGED});
    for (uint32_t check : {0u, 1u, 2u, 4u})
        EXPECT_EQ(RuleImage(check), UI_NAMERULE_IMAGE_PASSED) << check;
    // The length limit belongs to the mode: the same line said 16 before the change.
    EXPECT_EQ(RuleText(0), Coded(TextEncodeParams(1180, 1, 19, 0)));
    EXPECT_EQ(RuleText(2), Coded(TextEncodeParams(1198, 1, 0, 0)));
    const FrameId modeText = Child(UI_NAMECREATOR_CHILD_MODE_TEXT);
    EXPECT_TRUE(FrameIsShown(modeText));
    EXPECT_EQ(TextOf(modeText, CTLTEXT_MSG_GET_CODED_TEXT), Coded(TextEncode(1176)));

    SelectMode(0);
    EXPECT_EQ(ShownRules(), (std::vector<uint32_t>{0, 1, 3, 5, 2}));
    // The text that passed in English fails again, because check 3 is back and wants Chinese.
    EXPECT_EQ(Valid(), 0u);
    EXPECT_EQ(RuleImage(3), UI_NAMERULE_IMAGE_FAILED);
}

TEST_F(UiNameCreatorTest, GuildTagsShowNoModeDescription) {
    Open(4, UI_NAME_CREATOR_TAG);   // Japanese tags only
    EXPECT_FALSE(FrameIsShown(Child(UI_NAMECREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAMECREATOR_CHILD_MODE_TEXT)));
    EXPECT_EQ(ShownRules(), (std::vector<uint32_t>{0, 1, 5, 2}));
    // Check 2 has its own wording for tags: 1204 here, 1198 for a character's name.
    EXPECT_EQ(RuleText(2), Coded(TextEncodeParams(1204, 1, 0, 0)));   // nothing refused yet
}

TEST_F(UiNameCreatorTest, MarksRefusedCharactersAndExplainsTheResult) {
    Open(0, UI_NAME_CREATOR_CHARACTER);
    struct Case {
        const char16_t* typed;
        std::vector<uint32_t> marks;
        std::u16string explanation;
        uint32_t valid;
    };
    const std::u16string tooLong = Coded(TextEncode(1173));
    for (const Case& c : {
             // The explanation counts the letters left: 19 - 8 = 11. In the next case the digit at
             // index 6 is marked and makes the name invalid, yet still counts, so 11 stays. At
             // exactly 19 letters nothing is left and text 1172 takes over.
             Case{
                 u"Ann Able", {0, 0, 0, 0, 0, 0, 0, 0}, Coded(TextEncodeParams(1171, 1, 11, 0)), 1},
             Case{
                 u"Ann Ab1e", {0, 0, 0, 0, 0, 0, 1, 0}, Coded(TextEncodeParams(1171, 1, 11, 0)), 0},
             // 19 letters fit; the rest is flagged whatever it holds.
             Case{u"Abcdefghij Klmnopqrstu",
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
                  tooLong,
                  0},
             Case{u"Abcdefghij Klmnopqr", {}, Coded(TextEncode(1172)), 1},
         }) {
        SCOPED_TRACE(std::string(c.typed, c.typed + StrLen(c.typed)));
        Type(c.typed);
        // An empty list means the marks are not compared one by one; their number is still checked
        // below.
        if (!c.marks.empty()) {
            EXPECT_EQ(s_marks, c.marks);
        }
        // There is one mark per character. In the last case this also shows that the 22 marks of
        // the text before were replaced by 19.
        EXPECT_EQ(s_marks.size(), StrLen(c.typed));
        EXPECT_EQ(Explanation(), c.explanation);
        EXPECT_EQ(Valid(), c.valid);
        // Check 0 is about length alone, so its image fails only with the too-long text; the
        // refused digit leaves it passed.
        EXPECT_EQ(RuleImage(0),
                  c.explanation == tooLong ? UI_NAMERULE_IMAGE_FAILED : UI_NAMERULE_IMAGE_PASSED);
    }
}

TEST_F(UiNameCreatorTest, AnswersTheTypedTextItsLengthAndPassesTheFocusToTheEdit) {
    Open(0, UI_NAME_CREATOR_CHARACTER);
    Type(u"Ann Able");
    // The filler would show through if the terminator were not written.
    char16_t text[8] = u"xxxxxxx";
    // The size of 7 includes the terminator, so six characters arrive: "Ann Ab". The length asked
    // for below is still the full 8.
    UiNameCreatorGetText get = {7, text};
    FrameMsgSend(m_creator, UI_NAMECREATOR_MSG_GET_TEXT, &get, nullptr);
    EXPECT_EQ(std::u16string(text), u"Ann Ab");
    uint32_t length = 0;
    FrameMsgSend(m_creator, UI_NAMECREATOR_MSG_GET_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 8u);

    // Focus set on the creator ends up on its edit, and disabling the creator reaches both the
    // edit and the rule lines.
    FrameKeySetFocus(m_creator);
    EXPECT_EQ(FrameKeyGetFocus(), Child(UI_NAMECREATOR_CHILD_EDIT));
    FrameEnable(m_creator, 0);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_NAMECREATOR_CHILD_EDIT)));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_NAMECREATOR_CHILD_RULES)));
}

TEST_F(UiNameCreatorTest, RefusesAMissingOutput) {
    Open(0, UI_NAME_CREATOR_CHARACTER);
    // A death test runs its statement in a child process, so the creator is still there for the
    // second one.
    EXPECT_DEATH(FrameMsgSend(m_creator, UI_NAMECREATOR_MSG_IS_VALID, nullptr, nullptr),
                 "nameIsValid");
    UiNameCreatorGetText get = {8, nullptr};
    EXPECT_DEATH(FrameMsgSend(m_creator, UI_NAMECREATOR_MSG_GET_TEXT, &get, nullptr), "dest");
}

}   // namespace

// The completion edit: the list follows the typed text, completion selects the untyped rest, Up
// and Down walk the shown candidates, and the candidate set is replaced in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlEditAutoComplete.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlView.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"

namespace {
// Exercises the completion edit through its messages and reads back the field text, the candidate
// list child and the items shown in it. A test fills the candidates from one block of
// null-separated strings, gives the edit the focus, then types or presses keys. Candidate texts
// are decoded asynchronously, so the list can be open yet show nothing until the fake decoder
// delivers. Tests that need shown candidates therefore deliver after the list opens and before
// walking, completing or measuring it.
class CtlEditAutoCompleteTest : public CtlSmallTest {
protected:
    FrameId Edit(uint32_t styles = 0) { return Control(CtlEditAutoCompleteProc, styles, nullptr); }
    // The block's length is passed along because the nulls inside it separate candidates; code
    // that stopped at the first null would see only the first one.
    static void SetStrings(FrameId edit, const std::u16string& block) {
        CtlEditAutoCompleteSetStrings(edit, block.data(), uint32_t(block.size()));
    }
    // Sends each UTF-16 unit straight to the edit as a character message, so no key-down goes with
    // it and the focus does not route it.
    static void TypeText(FrameId edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameMsgChar msg = {ch, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
    }
    static void Press(FrameId edit, uint32_t token) {
        FrameMsgKey key = {token, 0, 0};
        Send(edit, FRAME_MSG_KEY_DOWN, &key);
    }
    static std::u16string Text(FrameId edit) {
        char16_t buffer[256] = {};
        CtlEditGetText(edit, buffer, 256);
        return buffer;
    }
    // Returns 0 when the edit has no list child, which lets tests use the page both as an open
    // check and as the parent of the items.
    static FrameId Page(FrameId edit) {
        FrameId list = FrameGetChild(edit, CHILD_CANDIDATE_LIST);
        return list ? CtlViewGetPage(list) : 0;
    }
    // The shown candidates in list order.
    static std::vector<std::u16string> Shown(FrameId edit) {
        // Walks by item code: the first query yields an item and its code, and each later one asks
        // for the shown item after that code. The loop ends when a query leaves item at 0, so
        // hidden candidates do not appear in the result.
        std::vector<std::u16string> texts;
        FrameId page = Page(edit);
        FrameId item = 0;
        uint32_t code = 0;
        CtlFrameListFindShownItem(page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            texts.push_back(text.Ptr());
            CtlFrameListFindShownItem(page, CTL_FRAMELIST_REL_AFTER, code, &item, &code);
        }
        return texts;
    }
    // The two candidates matching "a", in the order the natural comparison gives them. Asking the
    // comparison keeps the tests independent of which of the two sorts first.
    static std::vector<std::u16string> AliceAlan() {
        if (CtlStrCmpNatural(u"Alice", u"alan") > 0)
            return {u"alan", u"Alice"};
        return {u"Alice", u"alan"};
    }
};
}   // namespace

TEST_F(CtlEditAutoCompleteTest, TypingOpensTheListAndAFurtherCharacterCompletes) {
    FrameId edit = Edit();
    // The explicit 15 counts the embedded nulls: 6 for Alice, 5 for alan and 4 for Bob, each with
    // its terminator. Without a count the string would end after Alice.
    SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
    FrameKeySetFocus(edit);
    EXPECT_EQ(FrameGetChild(edit, CHILD_CANDIDATE_LIST), 0u);

    TypeText(edit, u"a");
    ASSERT_NE(Page(edit), 0u);
    EXPECT_TRUE(Shown(edit).empty());
    EXPECT_EQ(Text(edit), u"a");   // nothing was shown when the text changed

    // Only now do the candidates have texts to match against "a"; Bob stays hidden.
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Shown(edit), AliceAlan());

    // The text is now "al" and matches are shown, so the first one fills the field. If that is
    // alan, "an" is the selected rest.
    TypeText(edit, u"l");
    const std::u16string first = AliceAlan()[0];
    EXPECT_EQ(Text(edit), first);
    // The completed rest is selected: Backspace removes it and does not complete again.
    Press(edit, KEY_BACKSPACE);
    // The prefix is cut from the candidate, not from the typed "al", because completion puts the
    // candidate's own letter case into the field: with Alice first, "Al" remains.
    EXPECT_EQ(Text(edit), first.substr(0, 2));
    EXPECT_EQ(Shown(edit), AliceAlan());

    // Emptying the field closes the list.
    Press(edit, KEY_BACKSPACE);
    Press(edit, KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"");
    EXPECT_EQ(FrameGetChild(edit, CHILD_CANDIDATE_LIST), 0u);
}

TEST_F(CtlEditAutoCompleteTest, DownAndUpWalkTheShownCandidatesAndRestoreTheTypedText) {
    FrameId edit = Edit();
    Press(edit, KEY_DOWN);   // no list: nothing happens
    SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
    FrameKeySetFocus(edit);
    TypeText(edit, u"a");
    CFrameFakeDecoder::Deliver();
    const std::vector<std::u16string> order = AliceAlan();

    // Only two candidates match, so the walk is a ring of three stops: the typed "a", order[0],
    // order[1], then "a" again. Up runs the same ring backwards.
    Press(edit, KEY_DOWN);
    EXPECT_EQ(Text(edit), order[0]);
    Press(edit, KEY_DOWN);
    EXPECT_EQ(Text(edit), order[1]);
    Press(edit, KEY_DOWN);   // past the last
    EXPECT_EQ(Text(edit), u"a");
    uint32_t code = 0;
    // Back on the typed text no item is selected, which is what makes the next Up start from the
    // last candidate.
    EXPECT_EQ(CtlFrameListGetSelection(Page(edit), &code), 0u);

    Press(edit, KEY_UP);   // without a selection: the last
    EXPECT_EQ(Text(edit), order[1]);
    Press(edit, KEY_UP);
    EXPECT_EQ(Text(edit), order[0]);
    Press(edit, KEY_UP);   // before the first
    EXPECT_EQ(Text(edit), u"a");
}

TEST_F(CtlEditAutoCompleteTest, SettingTheStringsKeepsItemsAndDropsMissingOnes) {
    struct Case {
        std::u16string block;
        std::vector<uint32_t> codes;   // the codes with an item afterwards, of 0..4
    };
    // The cases run in sequence on one edit, each starting from the items the previous one left.
    // Alice, alan and Bob begin with codes 0, 1 and 2; after the second case drops alan, Carol
    // gets 3, not the freed 1.
    const Case cases[] = {
        // The same list again keeps every item and its code.
        {std::u16string(u"Alice\0alan\0Bob\0", 15), {0, 1, 2}},
        // A missing candidate leaves the open list; a case-blind duplicate is not added again;
        // empty strings are skipped.
        {std::u16string(u"\0ALICE\0\0Bob\0", 12), {0, 2}},
        // A new candidate gets the next code; a last string may end at the block's end.
        {std::u16string(u"Bob\0Carol", 9), {2, 3}},
    };
    FrameId edit = Edit(CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES);
    SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
    FrameKeySetFocus(edit);
    // Fetched once and used for all cases, so the lookups also depend on the open list's page
    // surviving each replacement.
    FrameId page = Page(edit);
    ASSERT_NE(page, 0u);
    std::vector<FrameId> before;
    for (uint32_t code = 0; code < 3; ++code)
        before.push_back(CtlFrameListGetItemFrameId(page, code));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block.begin(), c.block.end()));
        SetStrings(edit, c.block);
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < 5; ++code)
            if (CtlFrameListGetItemFrameId(page, code))
                codes.push_back(code);
        EXPECT_EQ(codes, c.codes);
        for (uint32_t code = 0; code < 3; ++code) {
            if (FrameId item = CtlFrameListGetItemFrameId(page, code)) {
                // An equal frame id shows that the item itself was kept, not destroyed and made
                // again under the same code.
                EXPECT_EQ(item, before[code]);
            }
        }
    }
}

TEST_F(CtlEditAutoCompleteTest, FocusOpensTheListWithTheStyleAndLosingItAlwaysCloses) {
    for (uint32_t styles : {0u, CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES}) {
        SCOPED_TRACE(styles);
        FrameId edit = Edit(styles);
        SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
        FrameKeySetFocus(edit);
        // With the style, focus alone opens the list and the empty field shows all three
        // candidates; without it, the list waits for the first typed character.
        if (styles) {
            ASSERT_NE(Page(edit), 0u);
            CFrameFakeDecoder::Deliver();
            EXPECT_EQ(Shown(edit).size(), 3u);
        } else {
            EXPECT_EQ(Page(edit), 0u);
            TypeText(edit, u"b");
            ASSERT_NE(Page(edit), 0u);
        }
        FrameKeySetFocus(m_parent);
        EXPECT_EQ(FrameGetChild(edit, CHILD_CANDIDATE_LIST), 0u);
        FrameDestroy(edit);
    }
}

TEST_F(CtlEditAutoCompleteTest, ActivatingACandidateFillsTheFieldSelectedAndClosesTheList) {
    FrameId edit = Edit();
    SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
    FrameKeySetFocus(edit);
    TypeText(edit, u"b");
    CFrameFakeDecoder::Deliver();
    // Codes follow the block's order from 0, so 2 is Bob.
    FrameId item = CtlFrameListGetItemFrameId(Page(edit), 2);
    ASSERT_NE(item, 0u);
    FrameMsgNotify(item, CTL_TEXTSEL_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(Text(edit), u"Bob");
    EXPECT_EQ(FrameGetChild(edit, CHILD_CANDIDATE_LIST), 0u);
    // One Backspace is enough only because everything is selected; with a bare caret at the end it
    // would leave "Bo".
    Press(edit, KEY_BACKSPACE);   // the whole text was selected
    EXPECT_EQ(Text(edit), u"");
}

// A deriving class that moves the list right by 10 through the look query.
static uint32_t ShiftedProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditAutoCompleteProc;
            return 0;
        case FRAME_MSG_CREATE:
        case FRAME_MSG_DESTROY:
            return 0;
        case CTL_EDITAC_MSG_LOOK:
            // Writes only the offset, so the other look fields stay as the sender of the query set
            // them.
            static_cast<CtlEditAutoCompleteLook*>(out)->offsetX = 10;
            return 0;
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

TEST_F(CtlEditAutoCompleteTest, TheListIsPlacedAgainstTheEditWithoutCoveringIt) {
    for (FFrameProc proc : {CtlEditAutoCompleteProc, ShiftedProc}) {
        const float shift = proc == ShiftedProc ? 10.0f : 0.0f;
        FrameId edit = Control(proc, CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES, nullptr);
        SetStrings(edit, std::u16string(u"Alice\0alan\0Bob\0", 15));
        FrameKeySetFocus(edit);
        CFrameFakeDecoder::Deliver();
        // Lays out again after the texts have arrived, so that the rectangles read below belong to
        // a list with decoded items.
        FrameInvalidateLayout(edit);
        FrameLayoutUpdate();
        FrameId list = FrameGetChild(edit, CHILD_CANDIDATE_LIST);
        ASSERT_NE(list, 0u);
        const RectF editRect = FrameGetFrameRect(edit);
        const RectF listRect = FrameGetFrameRect(list);
        EXPECT_FLOAT_EQ(listRect.x0, editRect.x0 + shift);
        // The shift is taken off the width, so the right edges still line up: an edit 100 wide
        // shifted by 10 gets a list 90 wide.
        EXPECT_FLOAT_EQ(listRect.x1 - listRect.x0, editRect.x1 - editRect.x0 - shift);
        EXPECT_GT(listRect.y1 - listRect.y0, 0.0f);
        // Either side of the edit is accepted, and touching edges count as not covering it.
        EXPECT_TRUE(listRect.y1 <= editRect.y0 || listRect.y0 >= editRect.y1);
        FrameKeySetFocus(m_parent);
        FrameDestroy(edit);
    }
}

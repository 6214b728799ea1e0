// The selectable text: selection requests and activation, selection misuse, its text, the number
// column, drawing requests and background, and the natural order lists sort entries by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

// Feeds messages to live entries and checks the notifications and drawing that result. TakeNotes()
// returns what the parent got since the last call, so tests also call it to drop notes from
// set-up. An entry asks to be selected but does not select itself: a press or hover sends note 7,
// and the test, standing in for the list, answers with CtlMsg71. Drawing is checked through the
// requests SelSkinProc logs and through the frame's layers after Update(). Natural order is tested
// first on bare strings, then through CtlTextSelectableSortByText.
TEST(CtlStrCmpNatural, DigitRunsCompareAsNumbersOnlyWhereTheTextAfterThemIsEqual) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t want;
    };
    const Case cases[] = {
        {u"a2", u"a10", -1},
        {u"a10", u"a2", 1},
        {u"a10b", u"a9c", -1},   // the letters after the numbers decide
        {u"a2b", u"a10a", 1},
        {u"a10x1", u"a9x2", 1},   // the next pair of digit runs lets the first numbers decide
        {u"a7", u"a7", 0},
        {u"a07", u"a7", 0},      // a leading 0 reads octal: the same number
        {u"a010", u"a9", -1},    // octal 10 is 8
        {u"x0x10", u"x16", 0},   // "0x" reads hexadecimal
        {u"a2", u"a2b", -1},
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"b", u"a", 1},
        {u"item 4294967296", u"item 4294967295", 0},   // both saturate at the 32-bit limit
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CtlStrCmpNatural(cases[i].a, cases[i].b), cases[i].want) << "case " << i;
    EXPECT_DEATH(CtlStrCmpNatural(nullptr, u"a"), "str1");
    EXPECT_DEATH(CtlStrCmpNatural(u"a", nullptr), "str2");
}

namespace {
// A skin over the selectable text: records the drawing requests, then lets the control draw.
struct CSelRequests {
    // The string is copied so that it can be compared after the drawing message has returned.
    std::vector<std::pair<uint32_t, std::u16string>> texts;
    // Filled together with texts, so the same index in both describes one request.
    std::vector<RectF> rects;
    uint32_t backgrounds = 0;
};
// Points at a local of the running test; null turns recording off.
CSelRequests* s_selRequests = nullptr;

// Names CtlTextSelectableProc as its base when asked, which is what lets FrameMsgCallBase reach
// the real control.
uint32_t SelSkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextSelectableProc;
        return 0;
    }
    // The number and the text arrive in the same payload type, so one branch logs both and keeps
    // the message id to tell them apart.
    if (s_selRequests &&
        (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_TEXT || hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER)) {
        const auto* req = static_cast<const FrameMsgText*>(payload);
        s_selRequests->texts.push_back({hdr->msgId, std::u16string(req->text)});
        s_selRequests->rects.push_back({req->x0, req->y0, req->x1, req->y1});
    }
    if (s_selRequests && hdr->msgId == CTL_TEXTSEL_MSG_DRAW_BACKGROUND)
        ++s_selRequests->backgrounds;
    // Passing the request on after logging it keeps the control's own drawing, so layer 6 still
    // fills.
    return FrameMsgCallBase(hdr, payload, out);
}

class CtlTextSelectableTest : public CtlSmallTest {
protected:
    // The pointer is cleared before the base tears down, because the test's local is already gone
    // and a late drawing request must not write to it.
    void TearDown() override {
        s_selRequests = nullptr;
        CtlSmallTest::TearDown();
    }
    FrameId Entry(uint32_t styles = 0, const char16_t* coded = nullptr) {
        return Control(CtlTextSelectableProc, styles, coded);
    }
    static uint32_t Selected(FrameId entry) { return CtlMsgQuery74(entry); }
    // The string is built from the array's pointer up to its terminator, so an empty text must
    // come back terminated too.
    static std::u16string Text(FrameId entry) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(entry, &text);
        return text.Ptr();
    }
};
}   // namespace

// Each case presses twice: one release lands outside the entry, the other over it. With the
// on-release style the first press gives 7 and its release nothing; the second release gives 8.
TEST_F(CtlTextSelectableTest, APressAsksForSelectionAndActivatesOnThePressOrTheRelease) {
    struct Case {
        const char* name;
        uint32_t styles;
        bool selected;
        bool selectable;
        std::vector<uint32_t> onPress;
        std::vector<uint32_t> onReleaseOver;
    };
    const Case cases[] = {
        {"unselected", 0, false, true, {7, 8}, {}},
        {"selected", 0, true, true, {8}, {}},
        {"on release", CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE, false, true, {7}, {8}},
        {"unselectable", 0, false, false, {}, {}},
        {"unselectable, on release", CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE, false, false, {}, {}},
    };
    // Keeps only the ids, since the parameter of note 8 is an address and cannot be written in the
    // table.
    auto ids = [](const std::vector<CtlNote>& notes) {
        std::vector<uint32_t> ids;
        for (const CtlNote& note : notes)
            ids.push_back(note.id);
        return ids;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId entry = Entry(c.styles);
        if (c.selected)
            CtlMsg71(entry);
        if (!c.selectable)
            CtlMsgSet77(entry, 0);
        // Drops whatever selecting or locking the entry above has sent.
        TakeNotes();
        FrameMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
        Send(entry, FRAME_MSG_MOUSE_DOWN, &press);
        std::vector<CtlNote> notes = TakeNotes();
        EXPECT_EQ(ids(notes), c.onPress);
        // The emptiness check must come first, as back() on an empty vector is undefined and the
        // unselectable cases send nothing.
        if (!notes.empty() && notes.back().id == 8) {
            EXPECT_EQ(notes.back().p1, uintptr_t(&press));   // the mouse record
        }
        Mouse(entry, FRAME_MSG_MOUSE_UP, 0, 0, 0);   // released outside: never activates
        EXPECT_THAT(TakeNotes(), IsEmpty());
        // The release outside ended the first press, so a new one is needed. Its notes were
        // checked above and are dropped.
        Send(entry, FRAME_MSG_MOUSE_DOWN, &press);
        TakeNotes();
        Mouse(entry, FRAME_MSG_MOUSE_UP, 0, 1, 0);
        EXPECT_EQ(ids(TakeNotes()), c.onReleaseOver);
        FrameDestroy(entry);
    }
}

TEST_F(CtlTextSelectableTest, AListThatRebuildsItsEntriesOnTheRequestEndsThePress) {
    FrameId entry = Entry();
    // Runs while the entry is still handling the press, so the frame dies under its own handler.
    // The entry has to notice this before it goes on to note 8, which a plain press would send
    // next.
    m_onNote = [](FrameId child, uint32_t notifyId) {
        if (notifyId == 7)
            FrameDestroy(child);
    };
    Mouse(entry, FRAME_MSG_MOUSE_DOWN, 0, 1, 1);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{7, 0, 0}));   // no activation of a dead entry
    EXPECT_FALSE(FrameIsValid(entry));
}

TEST_F(CtlTextSelectableTest, HoverSelectAsksOnlyForAnUnselectedSelectableEntry) {
    FrameId entry = Entry(CTL_TEXTSEL_STYLE_HOVER_SELECT);
    FrameId plain = Entry();
    // The same move over an entry without the style shows that the style, not the move alone,
    // causes the request.
    Mouse(plain, FRAME_MSG_MOUSE_MOVE, BUTTONS, 1, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
    Mouse(entry, FRAME_MSG_MOUSE_MOVE, BUTTONS, 1, 0);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{7, 0, 0}));
    CtlMsg71(entry);
    Mouse(entry, FRAME_MSG_MOUSE_MOVE, BUTTONS, 1, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

TEST_F(CtlTextSelectableTest, ASelectedEntryThatIsDisabledOrMadeUnselectableTellsItsList) {
    FrameId entry = Entry();
    CtlMsg71(entry);
    EXPECT_EQ(Selected(entry), 1u);
    CtlMsgSet77(entry, 1);   // no change, nothing said
    EXPECT_THAT(TakeNotes(), IsEmpty());
    // Note 6 only reports the change. The entry stays selected until its list sends CtlMsg70, as
    // the second half does.
    CtlMsgSet77(entry, 0);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{6, 0, 0}));
    EXPECT_EQ(Selected(entry), 1u);   // the list deselects it
    EXPECT_EQ(CtlMsgQuery73(entry), 0u);

    FrameId other = Entry();
    CtlMsg71(other);
    FrameEnable(other, 0);
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{6, 0, 0}));
    // Enabled again so that the next disabling is a real change; this time the entry is
    // deselected, so it must stay silent.
    FrameEnable(other, 1);
    CtlMsg70(other);
    EXPECT_EQ(Selected(other), 0u);
    FrameEnable(other, 0);
    EXPECT_THAT(TakeNotes(), IsEmpty());
}

TEST_F(CtlTextSelectableTest, SelectingTwiceDeselectingTwiceOrSelectingTheUnselectableIsFatal) {
    FrameId entry = Entry();
    // EXPECT_DEATH runs its statement in a child process, so the entry is unchanged here and can
    // still be selected next.
    EXPECT_DEATH(CtlMsgOut70(entry, nullptr), "m_selected");
    CtlMsg71(entry);
    EXPECT_DEATH(CtlMsg71(entry), "!m_selected");
    // This entry was never selected, so only the selectable check can stop it.
    FrameId fixed = Entry();
    CtlMsgSet77(fixed, 0);
    EXPECT_DEATH(CtlMsg71(fixed), "m_selectable");
}

TEST_F(CtlTextSelectableTest, TextIsSetCodedOrLiteralOnlyWhenItChangesAndSortsNaturally) {
    CFrameFakeDecoder::Map(u"\x8102", u"item10");
    FrameId a = Entry(0, u"\x8102");
    // Decoding is not immediate: the text stays empty until Deliver() hands over the result, and
    // note 9 then reports it.
    EXPECT_EQ(Text(a), u"");
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{9, 0, 0}));
    EXPECT_EQ(Text(a), u"item10");
    // The same coded string again asks for nothing.
    CtlMsgSet78(a, u"\x8102");
    EXPECT_THAT(CFrameFakeDecoder::PendingDecodes(), IsEmpty());

    FrameId b = Entry();
    CtlMsgSet79(b, u"item9");
    EXPECT_EQ(Text(b), u"item9");
    // Returns 1 when the first entry belongs after the second: 10 is above 9, although the
    // character 1 sorts before 9. Equal entries give 0 both ways.
    EXPECT_EQ(CtlTextSelectableSortByText(a, b), 1u);
    EXPECT_EQ(CtlTextSelectableSortByText(b, a), 0u);
    EXPECT_EQ(CtlTextSelectableSortByText(a, a), 0u);

    // Null clears this text instead of being fatal.
    CtlMsgSet79(b, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(Text(b), u"");
    // A font-set change decodes the coded text again; its notification carries the flag.
    FrameMsgFontSet fontSet = {0, 1};
    Broadcast(FRAME_MSG_FONT_SET, &fontSet);
    // Only the first entry holds a coded string; the other was set literally, so it adds no
    // decode.
    ASSERT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 1u);
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{9, 1, 0}));
    EXPECT_DEATH(CtlTextSelectableGetText(a, nullptr), "unencodedText");
}

TEST_F(CtlTextSelectableTest, TheNumberColumnTakesItsWidthBeforeTheText) {
    CSelRequests requests;
    s_selRequests = &requests;
    // At 100 by 20 the insets take 1 from each side, which gives the 98 by 18 used below.
    FrameId entry = Control(SelSkinProc, 0, nullptr, {100, 20});
    CtlMsgSet79(entry, u"Name");
    CtlTextSelectableSetNumber(entry, 12, 30);
    CtlTextSelNumber number = {};
    FrameMsgSend(entry, CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
    EXPECT_EQ(number.number, 12);
    EXPECT_FLOAT_EQ(number.width, 30);
    Update();
    // The number must be asked for before the text. This is an ASSERT because the rectangles below
    // are read by index.
    ASSERT_THAT(requests.texts,
                ElementsAre(std::make_pair(uint32_t(CTL_TEXTSEL_MSG_DRAW_NUMBER), u"12"),
                            std::make_pair(uint32_t(CTL_TEXTSEL_MSG_DRAW_TEXT), u"Name")));
    // The client area lies inside the insets: 98 wide, 18 high.
    ExpectRectF(requests.rects[0], {0, 0, 30, 18});
    ExpectRectF(requests.rects[1], {30, 0, 98, 18});
    EXPECT_EQ(requests.backgrounds, 1u);
    // Shows that the base control still drew after the skin had logged the requests.
    EXPECT_FALSE(Layer(entry, 6).empty());

    // A column wider than the entry is clipped to it.
    requests = {};
    CtlTextSelectableSetNumber(entry, -1, 30);
    CtlTextSelectableSetNumber(entry, 3, 500);
    Update();
    // The number was set twice before the update, yet only one pair of requests comes. The text is
    // still asked for, though its rectangle, from 98 to 98, has no width left.
    ASSERT_EQ(requests.rects.size(), 2u);
    ExpectRectF(requests.rects[0], {0, 0, 98, 18});
    ExpectRectF(requests.rects[1], {98, 0, 98, 18});

    Vector2 withColumn = IdealSize(entry, 1000, 300);
    CtlTextSelectableSetNumber(entry, -1, 0);
    Vector2 without = IdealSize(entry, 1000, 300);
    // The column adds its full 500 to the ideal width, even though drawing clipped it to 98.
    EXPECT_FLOAT_EQ(withColumn.x, without.x + 500);
    EXPECT_FLOAT_EQ(IdealSize(entry, 1000, 300).y, without.y);
    CtlTextSelectableSetNumber(entry, 3, 500);
    EXPECT_FLOAT_EQ(IdealSize(entry, 200, 300).x, 200);   // never wider than offered
}

// A line is 10 high here, cut to 4 when only 4 is offered. A number counts as content: with a
// column of 20 and no text, the entry asks for 20 by 10 even without the style.
TEST_F(CtlTextSelectableTest, AnEmptyEntryAsksForOneLineOnlyWithTheSingleLineStyle) {
    ExpectVector2(IdealSize(Entry(), 100, 300), {0, 0});
    ExpectVector2(IdealSize(Entry(CTL_TEXTSEL_STYLE_SINGLE_LINE), 100, 300), {0, 10});
    ExpectVector2(IdealSize(Entry(CTL_TEXTSEL_STYLE_SINGLE_LINE), 100, 4), {0, 4});
    FrameId numbered = Entry();
    CtlTextSelectableSetNumber(numbered, 1, 20);
    ExpectVector2(IdealSize(numbered, 100, 300), {20, 10});
}

TEST_F(CtlTextSelectableTest, TheBackgroundShowsSelectionAndHoverOfASelectableEntry) {
    struct Case {
        bool selected;
        bool hover;
        bool selectable;
        uint32_t want;   // 0: no background
    };
    // Selection and hover each have their own colour and a third when combined, while an
    // unselectable entry shows no hover.
    const Case cases[] = {
        {true, true, true, 0xFF969696},  {true, false, true, 0xFF808080},
        {false, true, true, 0xFF404040}, {false, false, true, 0},
        {false, true, false, 0},
    };
    // All entries live at once: the recording device keeps what it pulled by id.
    std::vector<FrameId> entries;
    for (const Case& c : cases) {
        FrameId entry = entries.emplace_back(Entry());
        if (c.selected)
            CtlMsg71(entry);
        if (!c.selectable)
            CtlMsgSet77(entry, 0);
        // The state bit is set directly, so several entries can count as hovered at once, which
        // one mouse could not do.
        if (c.hover)
            FrameGet(entry)->m_state |= FRAME_STATE_MOUSE_OVER;
    }
    Update();
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::vector<HGrModel>& back = Layer(entries[i], 0);
        if (!cases[i].want) {
            EXPECT_TRUE(back.empty());
            continue;
        }
        // Stops here on a wrong count, since back[0] is read next.
        ASSERT_EQ(back.size(), 1u);
        ExpectSolid(back[0], cases[i].want);
    }
}

// The multi-line edit: line breaking, the vertical scroll bar and the top line, moving the
// cursor between lines, clicks on lines, and the view following the cursor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/os/win32/OsClipboard.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/event/Event.h"
#include "platform/win32/Win32Clipboard.h"

using testing::ElementsAre;

namespace {
struct CMultiDrawn {
    struct Build {
        uint32_t kind;
        RectF rect;
        uint32_t layer;
    };
    std::vector<std::u16string> texts;
    std::vector<RectF> carets;
    std::vector<Build> builds;
};
CMultiDrawn* s_multiDrawn = nullptr;

// A skin over the edit that records the text and the caret it draws.
uint32_t MultiSkinProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlEditProc;
        return 0;
    }
    if (s_multiDrawn && hdr->msgId == FRAME_MSG_CONTENT_REBUILD)
        *s_multiDrawn = {};
    if (s_multiDrawn && hdr->msgId == FRAME_MSG_CONTENT_BUILD) {
        const auto* params = static_cast<const FrameContentBuildParams*>(payload);
        if (params->kind == 1)
            s_multiDrawn->carets.push_back(params->rect);
        s_multiDrawn->builds.push_back({params->kind, params->rect, params->layer});
    }
    if (s_multiDrawn && hdr->msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* req = static_cast<const FrameMsgText*>(payload);
        s_multiDrawn->texts.emplace_back(req->text, req->charCount);
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Ten lines "l0" to "l9" in a client 48 units high: with the 10-unit font and 2-unit gaps, four
// lines show at once. The last possible top line T is the line after the last one, going up from
// line 8, whose top lies less than 48 above the top of line 9: line 6 lies 36 above, line 5 48,
// so T is 7, although from line 6 the last line shows whole too.
const char16_t* const TEN_LINES = u"l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9";

class CtlEditMultiLineTest : public CtlSmallTest {
protected:
    void SetUp() override {
        CtlSmallTest::SetUp();
        Win32ClipboardReset();
        s_multiDrawn = &m_drawn;
    }
    void TearDown() override {
        s_multiDrawn = nullptr;
        Win32ClipboardReset();
        CtlSmallTest::TearDown();
    }
    FrameId Multi(const char16_t* text, uint32_t styles = 0, Vector2 size = {100, 56}) {
        FrameId edit = Control(MultiSkinProc, CTL_EDIT_STYLE_MULTILINE | styles, nullptr, size);
        CtlEditSetText(edit, text);
        Update();
        return edit;
    }
    static void Press(FrameId edit, uint32_t token, uint32_t modifiers = 0) {
        FrameMsgKey key = {token, 0, modifiers};
        Send(edit, FRAME_MSG_KEY_DOWN, &key);
        Update();
    }
    static void Type(FrameId edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameMsgChar msg = {ch, 0, 0, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
        Update();
    }
    static std::u16string Text(FrameId edit) {
        std::vector<char16_t> buffer(512);
        CtlEditGetText(edit, buffer.data(), 512);
        return buffer.data();
    }
    // Where the cursor stands, shown by typing a mark there (and taking it out again).
    static std::u16string Marked(FrameId edit) {
        Type(edit, u"|");
        const std::u16string marked = Text(edit);
        Press(edit, KEY_BACKSPACE);
        return marked;
    }
    // The first line the edit draws.
    std::u16string TopLine() const {
        if (m_drawn.texts.empty())
            return u"";
        const std::u16string& text = m_drawn.texts[0];
        return text.substr(0, text.find(u'\n'));
    }
    // The caret's x and the top of its line.
    std::pair<float, float> Caret() const {
        if (m_drawn.carets.size() != 1)
            return {-100, -100};
        const RectF& caret = m_drawn.carets[0];
        return {(caret.x0 + caret.x1) / 2, caret.y1};
    }
    std::vector<CMultiDrawn::Build> Builds(uint32_t kind) const {
        std::vector<CMultiDrawn::Build> found;
        for (const CMultiDrawn::Build& build : m_drawn.builds)
            if (build.kind == kind)
                found.push_back(build);
        return found;
    }
    static FrameId Bar(FrameId edit) { return FrameGetChild(edit, 0); }
    static void Wheel(FrameId edit, int32_t amount) {
        FrameMouseMsg msg = {uint32_t(amount), 0, 10, 10, 1, 0, 0};
        Send(edit, FRAME_MSG_MOUSE_WHEEL, &msg);
        Update();
    }
    static void BarNotify(FrameId edit, uint32_t notifyId, uintptr_t p1 = 0) {
        FrameNotify note = {Bar(edit), 0, notifyId, p1, 0};
        Send(edit, FRAME_MSG_CHILD_NOTIFY, &note);
        Update();
    }
    static void PressAt(FrameId edit, float x, float y) {
        FrameMouseMsg msg = {0, 0, x, y, 1, 1, 0};
        Send(edit, FRAME_MSG_MOUSE_DOWN, &msg);
        Update();
    }
    static float Width(FrameId edit, const std::u16string& text) {
        const RectF rect = {0, 0, 1e9f, 1e9f};
        return FrameTextMeasure(edit, text.c_str(), uint32_t(text.size()), rect, 0x10,
                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
            .x;
    }
    CMultiDrawn m_drawn;
};
}   // namespace

TEST_F(CtlEditMultiLineTest, FittingTextShowsABarWhosePageCoversTheRange) {
    FrameId edit = Multi(u"ab\ncd");
    const FrameId bar = Bar(edit);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(CtlMsgQuery72(bar), 2u);   // page: both lines
    CtlScrollRange range = {};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 1);
    EXPECT_FALSE(CtlScrollIsNeeded(bar));
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"ab\ncd"));
    Wheel(edit, -120);
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"ab\ncd"));

    // The bar stays hidden when the style asks.
    FrameId bare = Multi(u"ab", CTL_EDIT_STYLE_NO_SCROLLBAR);
    EXPECT_FALSE(FrameIsShown(Bar(bare)));
}

TEST_F(CtlEditMultiLineTest, LongTextScrollsByLinesUpToTheLastPossibleTopLine) {
    FrameId edit = Multi(TEN_LINES);
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"l0\nl1\nl2\nl3\n"));
    const FrameId bar = Bar(edit);
    CtlScrollRange range = {};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.max, 7);
    EXPECT_EQ(CtlMsgQuery72(bar), 1u);

    struct Step {
        const char* name;
        std::function<void()> act;
        const char16_t* top;
    } steps[] = {
        {"wheel down", [&] { Wheel(edit, -120); }, u"l1"},
        {"bar step forward", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_STEP_FORWARD); }, u"l2"},
        {"wheel up", [&] { Wheel(edit, 120); }, u"l1"},
        {"bar step back", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_STEP_BACK); }, u"l0"},
        {"bar step back at the top", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_STEP_BACK); }, u"l0"},
        {"bar position", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_POSITION, 5); }, u"l5"},
        {"wheel down to the last line", [&] { Wheel(edit, -120); }, u"l6"},
        {"wheel down with the last line shown", [&] { Wheel(edit, -120); }, u"l6"},
        {"bar position past T", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_POSITION, 9); }, u"l7"},
        {"wheel down at T", [&] { Wheel(edit, -120); }, u"l7"},
        {"bar page back", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_PAGE_BACK); }, u"l4"},
        {"bar page forward", [&] { BarNotify(edit, CTL_SCROLL_NOTIFY_PAGE_FORWARD); }, u"l7"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(TopLine(), step.top);
    }
    // At T the last line shows whole, with room below it.
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"l7\nl8\nl9"));
    EXPECT_EQ(CtlMsgGet73(bar), 7u);
    EXPECT_DEATH(BarNotify(edit, CTL_SCROLL_NOTIFY_POSITION, uintptr_t(-1)),
                 "0<=\\(int\\)msg.notifyData");
}

TEST_F(CtlEditMultiLineTest, CtrlHomeAndCtrlEndBringTheirLineIntoView) {
    FrameId edit = Multi(TEN_LINES);
    Press(edit, KEY_END, MODIFIER_CTRL);
    EXPECT_EQ(TopLine(), u"l7");
    EXPECT_EQ(Marked(edit).substr(26), u"\nl9|");
    Press(edit, KEY_HOME, MODIFIER_CTRL);
    EXPECT_EQ(TopLine(), u"l0");
    EXPECT_EQ(Marked(edit).substr(0, 3), u"|l0");
}

TEST_F(CtlEditMultiLineTest, ACursorFarOutOfViewShowsItsLineWithLinesAboveAndBelow) {
    FrameId edit = Multi(TEN_LINES);
    // The paste leaves the cursor on line 6, two lines below the view: lines 5 to 7 show it.
    OsClipboardSetText(u"a\nb\nc\nd\ne\nf\n");
    Press(edit, u'V', MODIFIER_CTRL);
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"f\nl0\nl1\nl2\n"));
    EXPECT_EQ(Marked(edit).substr(10, 4), u"f\n|l");
}

TEST_F(CtlEditMultiLineTest, PageUpKeepsTheOldTopLineInViewAndPutsTheCursorIntoTheNewTopLine) {
    FrameId edit = Multi(TEN_LINES);
    Press(edit, KEY_END, MODIFIER_CTRL);
    ASSERT_EQ(TopLine(), u"l7");
    // From line 4 the lines down to line 7 fit; from line 3 they would not.
    Press(edit, KEY_PAGE_UP);
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"l4\nl5\nl6\nl7\n"));
    EXPECT_EQ(Marked(edit).substr(12, 4), u"l|4\n");
    Press(edit, KEY_PAGE_UP);
    EXPECT_EQ(TopLine(), u"l1");
    EXPECT_EQ(Marked(edit).substr(3, 4), u"l|1\n");
    Press(edit, KEY_PAGE_UP);
    EXPECT_EQ(TopLine(), u"l0");
    EXPECT_EQ(Marked(edit).substr(0, 4), u"l|0\n");
    // At 0 a page up does nothing.
    Press(edit, KEY_HOME, MODIFIER_CTRL);
    Press(edit, KEY_PAGE_UP);
    EXPECT_EQ(Marked(edit).substr(0, 3), u"|l0");

    // Page Down makes the last shown line the top one, the cursor at its start; on the last
    // page the cursor goes to the end.
    Press(edit, KEY_PAGE_DOWN);
    EXPECT_EQ(TopLine(), u"l3");
    EXPECT_EQ(Marked(edit).substr(9, 4), u"|l3\n");
    Press(edit, KEY_PAGE_DOWN);
    EXPECT_EQ(TopLine(), u"l6");
    Press(edit, KEY_PAGE_DOWN);
    EXPECT_EQ(Marked(edit).substr(26), u"\nl9|");
}

TEST_F(CtlEditMultiLineTest, UpAndDownKeepTheColumnAndStayOnTheLastLine) {
    FrameId edit = Multi(u"abc\nd\nefg");
    // Column 2 of the first line.
    Press(edit, KEY_RIGHT);
    Press(edit, KEY_RIGHT);
    struct Step {
        uint32_t token;
        uint32_t modifiers;
        uint32_t line;
        std::u16string before;   // the line's characters before the caret
    } steps[] = {
        {KEY_DOWN, 0, 1, u"d"},    // a short line: at its end, before the line feed
        {KEY_DOWN, 0, 2, u"ef"},   // the column comes back
        {KEY_DOWN, 0, 2, u"ef"},   // the last line keeps the cursor
        {KEY_UP, 0, 1, u"d"},
        {KEY_UP, 0, 0, u"ab"},
        {KEY_UP, 0, 0, u"ab"},     // the first line too
        {KEY_END, 0, 0, u"abc"},   // End stops before the line feed
        {KEY_DOWN, 0, 1, u"d"},
        {KEY_DOWN, 0, 2, u"efg"},   // End's column is the whole width
        {KEY_HOME, 0, 2, u""},
        {KEY_UP, MODIFIER_ALT, 1, u""},   // Alt does not stop the line keys
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.token << " to line " << step.line);
        Press(edit, step.token, step.modifiers);
        const auto [x, top] = Caret();
        EXPECT_FLOAT_EQ(x, Width(edit, step.before));
        EXPECT_FLOAT_EQ(top, 48.0f - 12.0f * float(step.line));
    }
    // Shift keeps the other end: Shift+Up from the start of line 1 selects "abc\n".
    Press(edit, KEY_UP, MODIFIER_SHIFT);
    Type(edit, u"x");
    EXPECT_EQ(Text(edit), u"xd\nefg");
}

TEST_F(CtlEditMultiLineTest, DeletingTheLastLinesMovesTheViewBackToTheLastPossibleTopLine) {
    FrameId edit = Multi(TEN_LINES);
    Press(edit, KEY_END, MODIFIER_CTRL);
    ASSERT_EQ(TopLine(), u"l7");
    // "\nl7\nl8\nl9" goes: seven lines are left, and T is now line 4. The top line found from
    // the old view's first character lies past the text; the view starts with T's first
    // character, not with that one.
    CtlEditSetSelection(edit, 29, 20);
    Press(edit, KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"l0\nl1\nl2\nl3\nl4\nl5\nl6");
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"l4\nl5\nl6"));
    CtlScrollRange range = {};
    CtlScrollGetRange(Bar(edit), &range);
    EXPECT_EQ(range.max, 4);
}

TEST_F(CtlEditMultiLineTest, TheViewFollowsTheCursorByOneLineWhenItStepsPastTheBottom) {
    FrameId edit = Multi(u"a\nb\nc\nd");
    EXPECT_EQ(TopLine(), u"a");
    Press(edit, KEY_END, MODIFIER_CTRL);
    Press(edit, KEY_ENTER);
    EXPECT_EQ(Text(edit), u"a\nb\nc\nd\n");
    EXPECT_EQ(TopLine(), u"b");
    // The caret stands at the start of the new empty line, at the bottom of the view.
    ASSERT_EQ(m_drawn.carets.size(), 1u);
    EXPECT_FLOAT_EQ((m_drawn.carets[0].x0 + m_drawn.carets[0].x1) / 2, 0);
    EXPECT_FLOAT_EQ(m_drawn.carets[0].y1, 48 - 3 * 12);
    Type(edit, u"e");
    EXPECT_EQ(Text(edit), u"a\nb\nc\nd\ne");
    // Up past the top line scrolls back by one line.
    Press(edit, KEY_UP);
    Press(edit, KEY_UP);
    Press(edit, KEY_UP);
    Press(edit, KEY_UP);
    EXPECT_EQ(TopLine(), u"a");
}

TEST_F(CtlEditMultiLineTest, EnterInsertsALineFeedAndNotifies) {
    FrameId edit = Multi(u"ab");
    Press(edit, KEY_END);
    TakeNotes();
    Press(edit, KEY_ENTER, MODIFIER_ALT);
    EXPECT_EQ(Text(edit), u"ab\n");
    std::vector<uint32_t> ids;
    for (const CtlNote& note : TakeNotes())
        ids.push_back(note.id);
    EXPECT_THAT(ids, ElementsAre(6u, 9u));
    FrameId refusing = Multi(u"ab", CTL_EDIT_STYLE_NO_NEWLINE);
    Press(refusing, KEY_ENTER);
    EXPECT_EQ(Text(refusing), u"ab");
}

TEST_F(CtlEditMultiLineTest, PressesFindTheLineAndTheNearestBoundary) {
    FrameId edit = Multi(u"abc\nde\nf");
    const float a = Width(edit, u"a"), ab = Width(edit, u"ab");
    // Client y runs up from the bottom: line 0 spans 38 to 48, line 1 26 to 36, line 2 14 to 24.
    struct Case {
        float x, y;
        const char16_t* want;
    } cases[] = {
        {a + (ab - a) * 0.25f, 43, u"a|bc\nde\nf"},
        {a + (ab - a) * 0.75f, 43, u"ab|c\nde\nf"},
        {-2, 31, u"abc\n|de\nf"},
        {80, 31, u"abc\nde|\nf"},                     // past the line's end: before its line feed
        {a + (ab - a) * 0.75f, 37, u"abc\nde|\nf"},   // in the gap: the line below
        {80, 2, u"abc\nde\nf|"},                      // below the text: the last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        PressAt(edit, c.x, c.y);
        EXPECT_EQ(Marked(edit), c.want);
    }
}

TEST_F(CtlEditMultiLineTest, NewTextStartsAtTheTop) {
    FrameId edit = Multi(TEN_LINES);
    Press(edit, KEY_END, MODIFIER_CTRL);
    ASSERT_EQ(TopLine(), u"l7");
    CtlEditSetText(edit, TEN_LINES);
    Update();
    EXPECT_EQ(TopLine(), u"l0");
    EXPECT_EQ(Marked(edit).substr(0, 3), u"|l0");
}

TEST_F(CtlEditMultiLineTest, SelectionAndHighlightsDrawOnEveryShownLineTheyTouch) {
    FrameId edit = Multi(u"abc\nde\nf");
    CtlEditSetSelection(edit, 1, 5);                        // "bc\nd"
    const uint32_t kinds[] = {0, 0, 0, 0, 0, 1, 1, 1, 1};   // "e\nf" and past the text
    CtlEditCharKinds charKinds = {9, kinds};
    FrameMsgSend(edit, CTL_EDIT_MSG_SET_CHAR_KINDS, &charKinds, nullptr);
    Update();
    const auto selection = Builds(13);
    ASSERT_EQ(selection.size(), 2u);
    ExpectRectF(selection[0].rect, {Width(edit, u"a"), 38, Width(edit, u"abc"), 48});
    ExpectRectF(selection[1].rect, {0, 26, Width(edit, u"d"), 36});
    EXPECT_EQ(selection[0].layer, 8u);
    const auto highlights = Builds(3);
    ASSERT_EQ(highlights.size(), 2u);
    ExpectRectF(highlights[0].rect, {Width(edit, u"d"), 25, Width(edit, u"de"), 37});
    ExpectRectF(highlights[1].rect, {0, 13, Width(edit, u"f"), 25});
    EXPECT_THAT(Builds(1), testing::IsEmpty());   // no caret while something is selected
}

TEST_F(CtlEditMultiLineTest, DraggingSelectsAcrossLines) {
    FrameId edit = Multi(u"abc\nde\nf");
    const float a = Width(edit, u"a");
    FrameMouseMsg press = {0, 0, a, 43, 1, 1, 0};
    Send(edit, FRAME_MSG_MOUSE_DOWN, &press);
    FrameMouseMsg move = {0, 0, a, 31, 1, 1, 0};
    Send(edit, FRAME_MSG_MOUSE_MOVE, &move);
    Type(edit, u"x");
    EXPECT_EQ(Text(edit), u"axe\nf");
}

TEST_F(CtlEditMultiLineTest, InputMethodModeMakesRoomForItsIndicator) {
    FrameId edit = Multi(u"ab\ncd", CTL_EDIT_STYLE_ENABLE_IME);
    uint32_t status[2] = {1, 1};
    Send(edit, FRAME_MSG_IME_STATUS, status);
    Press(edit, KEY_END, MODIFIER_CTRL);
    const float room = 1.2f * FrameGetFontHeight(edit);
    const auto indicator = Builds(12);
    ASSERT_EQ(indicator.size(), 1u);
    ExpectRectF(indicator[0].rect, {0, 32, 16, 48});
    EXPECT_EQ(indicator[0].layer, 9u);
    // The text and the caret move right by the room.
    const auto [x, top] = Caret();
    EXPECT_FLOAT_EQ(x, room + Width(edit, u"cd"));
    EXPECT_FLOAT_EQ(top, 36);
}

TEST_F(CtlEditMultiLineTest, EmptyFocusedEditShowsItsHintSelected) {
    CFrameFakeDecoder::Map(u"\x8104", u"Notes");
    FrameId edit = Multi(u"");
    CtlMsgSet76(edit, u"\x8104");
    CFrameFakeDecoder::Deliver();
    FrameKeySetFocus(edit);
    Update();
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"Notes"));
    const auto selection = Builds(13);
    ASSERT_EQ(selection.size(), 1u);
    ExpectRectF(selection[0].rect, {0, 38, Width(edit, u"Notes"), 48});
    // Typing replaces the hint.
    Type(edit, u"ab");
    EXPECT_THAT(m_drawn.texts, ElementsAre(u"ab"));
}

TEST_F(CtlEditMultiLineTest, EndStaysOnAWrappedLine) {
    FrameId edit = Multi(u"aa aa aa aa aa aa aa aa aa aa aa aa");
    Press(edit, KEY_END, MODIFIER_CTRL);
    ASSERT_LT(Caret().second, 48.0f);   // the text wraps
    Press(edit, KEY_HOME, MODIFIER_CTRL);
    Press(edit, KEY_END);
    const auto [x, top] = Caret();
    EXPECT_FLOAT_EQ(top, 48);
    EXPECT_GT(x, Width(edit, u"aa"));
    Press(edit, KEY_END);
    EXPECT_EQ(Caret(), std::make_pair(x, top));
    Type(edit, u"|");
    const std::u16string text = Text(edit);
    EXPECT_EQ(text.substr(text.find(u'|') - 2, 4), u"aa| ");
}

// Too low for one line, with no room beside the bar, or too narrow for a character: the keys and
// the wheel still keep to the text.
TEST_F(CtlEditMultiLineTest, AnEditTooSmallForItsTextKeepsWorking) {
    for (const Vector2 size : {Vector2{100, 12}, Vector2{20, 56}, Vector2{26, 56}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        FrameId edit = Multi(TEN_LINES, 0, size);
        for (uint32_t token :
             {KEY_PAGE_DOWN, KEY_DOWN, KEY_PAGE_DOWN, KEY_END, KEY_UP, KEY_PAGE_UP, KEY_HOME}) {
            Press(edit, token);
            Press(edit, token, MODIFIER_CTRL);
            Wheel(edit, -120);
            Wheel(edit, 120);
        }
        Type(edit, u"x");
        EXPECT_EQ(Text(edit).size(), 30u);
        FrameDestroy(edit);
    }
}

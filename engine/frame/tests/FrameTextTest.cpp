// Frame fonts, text styles and text layout: font fallbacks and the cache, the text scale, style
// lookups, line breaking (Latin and ideographic), placement and snapping, flowing text, tall
// rectangles, decoding for frames, text-draw requests, the interface scale and the anchor gap.
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "base/testing/TestFiles.h"

namespace {

class FrameTextTest : public FrameTest {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        TestFilesInstall();
        FrameTest::SetUp();
        FrameRectSetScreen(1000, 800, 1);
        CFrameFakeDecoder::Install();
    }
    void TearDown() override {
        for (HGrModel model : m_models)
            HandleRelease(model);
        m_models.Release();
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        ErrAssertSetRecordMode(false);
        TestFilesRemove();
        GrFakeDdiRemove();
    }
    // Font data without files: the built-in font standing for `height` pixels.
    static void Font(uint32_t set, uint32_t step, uint32_t index, uint32_t height,
                     uint32_t flags = 0) {
        const uint32_t extents[2] = {height, height};
        FrameFontRegister(set, step, index, flags, extents, 0, nullptr, nullptr);
    }
    static float Height(uint32_t fontIndex) {
        float height = 0;
        FrameFontGet(fontIndex, nullptr, &height, nullptr);
        return height;
    }
    // Width of the first `count` characters in the font of text style 0.
    static float Width(const std::u16string& text, uint32_t count) {
        HGrFont font = nullptr;
        float height = 0;
        FrameFontGet(FrameTextStyleGet(0).fontIndex, &font, &height, nullptr);
        uint32_t fit = 0;
        float width = 0;
        GrFontMeasureText(font, text.c_str(), count, 1e9f, height, 0, &fit, &width);
        HandleRelease(font);
        return width;
    }
    // Lays text out in rect and returns the lines as text, with the characters they consumed.
    struct Laid {
        std::vector<std::u16string> shown;
        std::vector<uint32_t> consumed;
        uint32_t chars = 0;
        RectF bounds = {};
        TArray<FrameTextLine> lines;
    };
    Laid Layout(const std::u16string& text, const RectF& rect, uint32_t flags = 0,
                Vector2* flow = nullptr) {
        Laid laid;
        FrameTextParams params = {FrameTextParams::FLAG_BOUNDS | FrameTextParams::FLAG_CHARS |
                                      FrameTextParams::FLAG_LINES |
                                      (flow ? uint32_t(FrameTextParams::FLAG_FLOW) : 0u),
                                  &laid.bounds, &laid.chars, &laid.lines, flow};
        FrameTextDraw(FRAME_ID_ROOT, text.c_str(), uint32_t(text.size()), rect, flags,
                      FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, &m_models);
        for (const FrameTextLine& line : laid.lines) {
            laid.shown.emplace_back(line.start, line.shown);
            laid.consumed.push_back(line.consumed);
        }
        return laid;
    }

    TArray<HGrModel> m_models;
};

TEST_F(FrameTextTest, FontsFallBackToTheNearestRegisteredHeightAndShareItsFont) {
    // Nothing registered: the built-in font at 14 pixels.
    EXPECT_FLOAT_EQ(Height(3), 14);
    FrameSetFontSetIndex(0);   // empties the cache
    Font(0, 0, 0, 10);
    Font(0, 0, 2, 16, GR_FONT_GLOW);
    Font(0, 0, 4, 20);   // index 3 stays empty
    FrameRectSetScreen(1000, 800, 0.5f);
    struct Case {
        uint32_t index;
        float height;
        uint32_t flags;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{1, 5, 0}, Case{2, 8, GR_FONT_GLOW}, Case{3, 8, 0},
                          Case{4, 10, 0}, Case{9, 10, 0}}) {
        SCOPED_TRACE(c.index);
        HGrFont font = nullptr;
        float height = 0;
        uint32_t flags = 99;
        FrameFontGet(c.index, &font, &height, &flags);
        EXPECT_TRUE(font);
        EXPECT_FLOAT_EQ(height, c.height);   // pixels times units per pixel
        EXPECT_EQ(flags, c.flags);           // a slot's flags stay with the slot
        HandleRelease(font);
    }
    // A slot's files may be registered only once.
    ErrAssertSetRecordMode(true);
    const uint32_t extents[2] = {8, 12};
    const char16_t* files[1] = {u"font12.fnt"};
    const FrameFontRange ranges[1] = {{32, 127}};
    FrameFontRegister(1, 0, 0, 0, extents, 1, files, ranges);
    FrameFontRegister(1, 0, 0, 0, extents, 1, files, ranges);
    EXPECT_STREQ(ErrAssertLastRecorded(), "data->fileCount == 0");
    // A font set with files builds its font from them, at the height the renderer reports.
    FrameSetFontSetIndex(1);
    EXPECT_FLOAT_EQ(Height(0), 6);
    // A step with no heights registered (only a later one has) gets the built-in font.
    Font(2, 3, 0, 30);
    FrameSetFontSetIndex(2);
    FrameSetFontScale(1);
    EXPECT_FLOAT_EQ(Height(5), 7);
}

TEST_F(FrameTextTest, OneOfTheExclusiveFontFlagsSurvivesByPriority) {
    const uint32_t underline = GR_FONT_UNDERLINE;
    struct Case {
        uint32_t flags, want;
    };
    for (const Case& c :
         {Case{GR_FONT_SHADOW_DOWN_RIGHT | GR_FONT_GLOW | underline, GR_FONT_GLOW | underline},
          Case{GR_FONT_BOLD | GR_FONT_OUTLINE | GR_FONT_GLOW | GR_FONT_SHADOW_DOWN_RIGHT,
               GR_FONT_BOLD},
          Case{GR_FONT_OUTLINE | GR_FONT_SHADOW_DOWN_RIGHT, GR_FONT_OUTLINE},
          Case{GR_FONT_SHADOW_DOWN_RIGHT | GR_FONT_SHADOW_UP_LEFT,
               GR_FONT_SHADOW_DOWN_RIGHT | GR_FONT_SHADOW_UP_LEFT}}) {
        EXPECT_EQ(FrameTextExclusiveFontFlags(c.flags), c.want) << c.flags;
    }
}

TEST_F(FrameTextTest, TextScaleFollowsTheStepOrTheFirstFontHeights) {
    Font(0, 0, 0, 10);
    Font(0, 1, 0, 12);
    Font(0, 2, 1, 14);   // a step without its first height
    struct Case {
        int32_t step;
        float scale;
    };
    for (const Case& c :
         {Case{-2, 0.8f}, Case{-1, 0.9f}, Case{0, 1.0f}, Case{1, 1.2f}, Case{5, 1.0f}}) {
        SCOPED_TRACE(c.step);
        FrameSetFontScale(c.step);
        EXPECT_FLOAT_EQ(FrameGetTextScale(), c.scale);
    }
    // Fonts follow the step: the cache was emptied.
    FrameSetFontScale(1);
    EXPECT_FLOAT_EQ(Height(0), 12);
    FrameSetFontScale(0);
    EXPECT_FLOAT_EQ(Height(0), 10);
}

TEST_F(FrameTextTest, StylesClampToTheLastAndRefuseATransparentColour) {
    for (uint32_t style = 0; style < 10; ++style)
        FrameTextStyleRegister(style, 0, 0, 0xFF000000 | style, style == 4 ? u"Title" : nullptr);
    EXPECT_EQ(FrameTextStyleGet(50).color, 0xFF000009u);
    EXPECT_EQ(FrameTextStyleGet(-3).color, 0xFF000009u);
    EXPECT_EQ(FrameTextStyleFindByTag(u"tITLE"), 4);
    EXPECT_EQ(FrameTextStyleFindByTag(u"Body"), -1);
    ErrAssertSetRecordMode(true);
    FrameTextStyleRegister(3, 0, 0, 0x00FFFFFF, nullptr);
    EXPECT_STREQ(ErrAssertLastRecorded(), "color.a != 0");
    EXPECT_EQ(FrameTextStyleGet(3).color, 0xFF000003u);
    // A style registered past the end leaves opaque white defaults between.
    FrameTextStyleRegister(12, 0, 0, 0xFF0000FF, nullptr);
    EXPECT_EQ(FrameTextStyleGet(11).color, 0xFFFFFFFFu);
}

TEST_F(FrameTextTest, FramesInheritTheirStyleAndHearWhenItIsSet) {
    Font(0, 0, 0, 10);
    Font(0, 0, 1, 20);
    FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
    FrameTextStyleRegister(1, 1, 0, 0xFFFFFFFF, nullptr);
    FrameId parent = Make(0, PROC_A);
    FrameSetTextStyle(parent, 1);
    FrameId child = Make(parent, PROC_B);
    TakeLog();
    FrameSetTextStyle(child, 1);   // unchanged, told all the same
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"B 53 f" + std::to_string(child)});
    EXPECT_FLOAT_EQ(FrameGetFontHeight(child), 20);
    EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(0), 10);
}

TEST_F(FrameTextTest, LinesBreakWhereTheRulesAllow) {
    const std::u16string hello = u"Hello world";
    const float eight = Width(hello, 8);
    const std::u16string word = u"mmmmmmmmmmm";
    const std::u16string ideo = u"\u4e00\u4e00\u4e00\u3002\u4e00";      // no break before U+3002
    const std::u16string bracket = u"\u4e00\u4e00\u300c\u4e00\u4e00";   // none after U+300C
    const float three = Width(ideo, 3) + 0.5f;
    struct Case {
        const char* name;
        std::u16string text;
        float width;
        std::vector<std::u16string> lines;
        std::vector<uint32_t> consumed;
    };
    for (const Case& c : {
             Case{"latin", hello, eight + 0.5f, {u"Hello", u"world"}, {6, 5}},
             Case{"cut word", word, Width(word, 5) + 0.5f, {u"mmmmm", u"mmmmm", u"m"}, {5, 5, 1}},
             Case{"newline", u"ab\ncd", 1000, {u"ab", u"cd"}, {3, 2}},
             Case{"full stop", ideo, three, {u"\u4e00\u4e00", u"\u4e00\u3002\u4e00"}, {2, 3}},
             Case{"bracket", bracket, three, {u"\u4e00\u4e00", u"\u300c\u4e00\u4e00"}, {2, 3}},
         }) {
        SCOPED_TRACE(c.name);
        Laid laid = Layout(c.text, {0, 0, c.width, 500});
        EXPECT_EQ(laid.shown, c.lines);
        EXPECT_EQ(laid.consumed, c.consumed);
        EXPECT_EQ(laid.chars, uint32_t(c.text.size()));
    }
    EXPECT_EQ(m_models.Count(), 11u);   // one text model per line
}

TEST_F(FrameTextTest, LinesArePlacedFromTheTopBottomOrMiddleAndSnappedToPixels) {
    Font(0, 0, 0, 10);
    const std::u16string text = u"a\nb\nc";
    struct Case {
        uint32_t flags;
        float firstY;
    };
    // 3 lines of 10, 2 apart, in 0..100: centred, the first line's bottom is at
    // 50 + (36 - 2) / 2 - 10 = 57.
    for (const Case& c :
         {Case{0, 90}, Case{FRAME_TEXT_CENTER_V, 57}, Case{FRAME_TEXT_BOTTOM, 24}}) {
        SCOPED_TRACE(c.flags);
        Laid laid = Layout(text, {0, 0, 200, 100}, c.flags);
        ASSERT_EQ(laid.lines.Count(), 3u);
        EXPECT_FLOAT_EQ(laid.lines[0].y0, c.firstY);
        EXPECT_FLOAT_EQ(laid.lines[2].y0, c.firstY - 24);
        EXPECT_FLOAT_EQ(laid.lines[0].y1 - laid.lines[0].y0, 10);
        ExpectRectF(laid.bounds, {0, c.firstY - 24, laid.bounds.x1, c.firstY + 10});
    }
    // Right and centred lines land on whole pixels (half-unit pixels here).
    FrameRectSetScreen(1000, 800, 0.5f);
    const float width = Width(u"ab", 2);
    Laid right = Layout(u"ab", {0.3f, 0, 100.3f, 50}, FRAME_TEXT_RIGHT);
    EXPECT_FLOAT_EQ(right.lines[0].x0, MathRound((100.3f - width) * 2) / 2);
    EXPECT_FLOAT_EQ(right.lines[0].x1 - right.lines[0].x0, width);
    // A rectangle of height 0, or an inverted one, still lays out one line.
    EXPECT_EQ(Layout(u"one\ntwo", {0, 10, 100, 10}).shown, std::vector<std::u16string>{u"one"});
    Laid inverted = Layout(u"one\ntwo", {0, 10, 100, 5});   // 0 by 0: nothing fits
    EXPECT_EQ(inverted.lines.Count(), 1u);
    EXPECT_EQ(inverted.chars, 0u);
}

TEST_F(FrameTextTest, FlowedTextContinuesThePreviousLine) {
    Font(0, 0, 0, 10);
    const float word = Width(u"word", 4);
    Vector2 flow = {0, 0};
    const RectF rect = {10, 0, 10 + 3 * word, 100};
    Layout(u"word", rect, 0, &flow);
    EXPECT_FLOAT_EQ(flow.x, word);
    EXPECT_FLOAT_EQ(flow.y, 0);
    // The next text starts where the first ended, with the room left on that line; its second
    // line starts at the rectangle's left, one line lower.
    Laid next = Layout(u" word word word", rect, 0, &flow);
    EXPECT_EQ(next.shown, (std::vector<std::u16string>{u" word", u"word word"}));
    EXPECT_FLOAT_EQ(next.lines[0].x0, MathRound(10 + word));
    EXPECT_FLOAT_EQ(next.lines[1].x0, 10);
    EXPECT_FLOAT_EQ(next.lines[1].y0, next.lines[0].y0 - 12);
    EXPECT_FLOAT_EQ(next.bounds.x0, 10);
    EXPECT_FLOAT_EQ(flow.x, Width(u"word word", 9));
    EXPECT_FLOAT_EQ(flow.y, -12);
    // A word longer than the rest of an indented line moves down whole instead of being cut.
    Vector2 indented = {2 * word, 0};
    Laid moved = Layout(u"wordword", rect, 0, &indented);
    EXPECT_EQ(moved.shown, (std::vector<std::u16string>{u"", u"wordword"}));
}

TEST_F(FrameTextTest, TallRectanglesLayOutMoreThanAThousandLines) {
    Font(0, 0, 0, 1);
    std::u16string text;
    for (int i = 0; i < 1500; ++i)
        text += u"x\n";
    Laid laid = Layout(text, {0, 0, 100, 5000});   // room for 1667 lines 3 units apart
    EXPECT_EQ(laid.lines.Count(), 1500u);
    EXPECT_EQ(laid.chars, uint32_t(text.size()));
    // Taller than the layout's rounding takes: the fixed limit of 1000 lines.
    EXPECT_EQ(Layout(text, {0, 0, 100, 5e6f}).lines.Count(), 1000u);
}

TEST_F(FrameTextTest, MeasureGivesTheBoundsSizeOrNothing) {
    Font(0, 0, 0, 10);
    const float width = Width(u"Hello", 5);
    Vector2 size = FrameTextMeasure(FRAME_ID_ROOT, u"Hello", 5, {0, 0, 500, 500}, 0,
                                    FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_FLOAT_EQ(size.x, width);
    EXPECT_FLOAT_EQ(size.y, 10);
    size = FrameTextMeasure(FRAME_ID_ROOT, u"", 0, {0, 0, 500, 500}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                            nullptr);
    EXPECT_FLOAT_EQ(size.x, 0);
    EXPECT_FLOAT_EQ(size.y, 0);
}

TEST_F(FrameTextTest, OnlyTheLastDecodeOfAFrameAndParamArrives) {
    FrameId frame = Make(0, PROC_A);
    FrameId other = Make(0, PROC_B);
    std::vector<std::u16string> texts;
    On(PROC_A, FRAME_MSG_TEXT_DECODED, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* msg = static_cast<FrameMsgTextDecoded*>(payload);
        texts.push_back(std::u16string(1, char16_t(u'0' + msg->param)) + u":" + msg->text);
        return 0u;
    });
    FrameDecodeText(frame, u"first", 7);
    FrameDecodeText(frame, u"second", 7);
    FrameDecodeText(frame, u"other param", 8);
    FrameDecodeText(other, u"dies", 7);
    FrameDestroy(other);   // its decode is cancelled
    ASSERT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 2u);
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"7:second", u"8:other param"}));
    // Strings at hand: the text arrives within the call.
    texts.clear();
    CFrameFakeDecoder::SetImmediate(true);
    FrameDecodeText(frame, u"now", 1);
    EXPECT_EQ(texts, std::vector<std::u16string>{u"1:now"});
}

TEST_F(FrameTextTest, TextDrawRequestsCarryTheDrawArguments) {
    FrameId frame = Make(0, PROC_A);
    FrameTextParams params = {};
    TArray<HGrModel> models;
    FrameMsgText got = {};
    On(PROC_A, FRAME_MSG_EX + 9, [&](const FrameMsgHdr*, void* payload, void*) {
        got = *static_cast<FrameMsgText*>(payload);
        return 5u;
    });
    const char16_t* label = u"label";
    EXPECT_EQ(FrameMsgSendText(frame, FRAME_MSG_EX + 9, label, 0xFFFFFFFF, {1, 2, 3, 4}, 0x5, 2,
                               0x10, 0xFF102030, &params, &models),
              5u);
    EXPECT_EQ(got.text, label);
    EXPECT_EQ(got.charCount, 0xFFFFFFFFu);
    ExpectRectF({got.x0, got.y0, got.x1, got.y1}, {1, 2, 3, 4});
    EXPECT_EQ(got.flags, 0x5u);
    EXPECT_EQ(got.style, 2);
    EXPECT_EQ(got.fontFlags, 0x10u);
    EXPECT_EQ(got.color, 0xFF102030u);
    EXPECT_EQ(got.params, &params);
    EXPECT_EQ(got.models, &models);
}

TEST_F(FrameTextTest, ScaleChangesFontsAndLaysEverythingOutAgain) {
    Font(0, 0, 0, 10);
    Font(0, 1, 0, 15);
    FrameId frame = Make(0, PROC_A);
    FrameLayoutUpdate();
    EXPECT_FLOAT_EQ(FrameGetFontHeight(frame), 10);
    TakeLog();
    FrameSetScale(1);
    EXPECT_EQ(FrameGetScale(), 1);
    EXPECT_FLOAT_EQ(FrameGetTextScale(), 1.5f);
    // The screen is sized again: a pixel is 1/1.5 unit, so the 15-pixel font stays 10 units high.
    EXPECT_FLOAT_EQ(FrameGetUnitsPerPixel(), 1 / 1.5f);
    EXPECT_FLOAT_EQ(FrameGetFontHeight(frame), 15 / 1.5f);
    FrameLayoutUpdate();
    std::vector<std::string> log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "A 48 f" + std::to_string(frame)), log.end());
}

TEST_F(FrameTextTest, AnchorGapIsTheHeightOfStyleZerosFont) {
    Font(0, 0, 0, 10);
    Font(0, 0, 1, 6);
    FrameTextStyleRegister(0, 1, 0, 0xFFFFFFFF, nullptr);
    FrameId window = Make(0, PROC_A);
    Vector2 pos = {0, 0};
    Vector2 size = {200, 100};
    FrameSetRect(window, &pos, &size);
    On(PROC_B, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* payload, void*) {
        *static_cast<FrameMsgIdealSize*>(payload)->size = {20, 10};
        return 0u;
    });
    Make(window, PROC_B, 1);
    FrameId right = Make(window, PROC_B, 2);
    FrameLayoutAddAnchor(window, 1, ANCHOR_LEFT | ANCHOR_BOTTOM, ANCHOR_SIBLING_PREV);
    FrameLayoutAddAnchor(window, 2, ANCHOR_RIGHT_OF | ANCHOR_GAP, ANCHOR_SIBLING_PREV);
    FrameLayoutUpdate();
    EXPECT_FLOAT_EQ(FrameGetFrameRect(right).x0, 26);   // 20 + the gap of 6
}

using FrameTextDeathTest = FrameTextTest;

TEST_F(FrameTextDeathTest, MisuseIsAnAssertion) {
    TArray<HGrModel> models;
    EXPECT_DEATH(
        FrameTextDraw(FRAME_ID_ROOT, nullptr, 1, {0, 0, 1, 1}, 0, 0, 0, 0, nullptr, &models),
        "text");
    EXPECT_DEATH(FrameTextDraw(FRAME_ID_ROOT, u"a", 1, {0, 0, 1, 1}, 0, 0, 0, 0, nullptr, nullptr),
                 "params \\|\\| models");
    EXPECT_DEATH(FrameDecodeText(FRAME_ID_ROOT, nullptr, 0), "string");
    EXPECT_DEATH(
        FrameMsgSendText(FRAME_ID_ROOT, FRAME_MSG_EX, nullptr, 0, {}, 0, 0, 0, 0, nullptr, &models),
        "text");
    EXPECT_DEATH(FrameSetFontScale(-10), "s_curScale > -10");
}

}   // namespace

// The markup language of the markup text control: tag names, parameter series, value syntaxes,
// the diagnostics a malformed text logs, and the run style that open tags make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/gr/GrFont.h"

namespace {

// Feeds markup to the parser at three levels: single values, whole tags with their parameter
// series, and full texts walked run by run. Every level is judged by what was parsed, where
// reading stopped and which diagnostics were logged. Narrow turns the 16-bit text into plain
// strings for comparison, with '?' for anything outside ASCII. Diagnostics empties the log queue
// when it is called, so a test that skips it leaves its lines for the next call. Runs joins the
// parser, the open tags and the style in the order a layout uses them.
std::string Narrow(const char16_t* begin, const char16_t* end) {
    std::string text;
    for (; begin != end; ++begin)
        text += *begin < 0x80 ? char(*begin) : '?';
    return text;
}
std::string Narrow(const char16_t* text) {
    return Narrow(text, text + std::char_traits<char16_t>::length(text));
}

// A stretch of text without tags, together with a copy of the style in force where it was found.
struct MarkupRun {
    std::string text;
    CtlTextMlStyle style;
};

class CtlTextMlMarkupTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The reader opens after the base fixture is up and is destroyed before the base fixture
        // goes down.
        m_reader = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_reader);
        FrameTest::TearDown();
    }
    // The diagnostics since the last call; every one of them must have severity 2.
    std::vector<std::string> Diagnostics() {
        std::vector<std::string> lines;
        uint32_t severity = 0;
        // Reading until null drains the queue. That is what limits the next call to newer lines.
        while (const char16_t* line = LogQueueRead(m_reader, &severity)) {
            // Texts that say WARNING and texts that say ERROR are both expected at this one
            // severity, so only their wording tells them apart.
            EXPECT_EQ(severity, 2u) << Narrow(line);
            lines.push_back(Narrow(line));
        }
        return lines;
    }
    // Walks a text as the layout does: tags update the open tags, and each run of text between
    // them gets the style those make.
    static std::vector<MarkupRun> Runs(const char16_t* text) {
        const CtlTextMlStyle base = CtlTextMlDefaultStyle();
        CtlTextMlOpenTags openTags;
        // Text before the first tag gets the base style, since the style is remade only when a tag
        // changes the open tags.
        CtlTextMlStyle style = base;
        std::vector<MarkupRun> runs;
        while (*text) {
            if (*text == u'<') {
                uint32_t code = 0;
                CtlTextMlTagParams params = {};
                // The loop depends on the returned position being past the '<'; otherwise the same
                // tag would be parsed for ever.
                text = CtlTextMl::ParseTag(text, &code, &params);
                // The style is rebuilt from the base and all the tags still open, not patched. A
                // closing tag thus brings back whatever the remaining tags ask for without anyone
                // having saved the earlier style.
                if (CtlTextMlOpenTagsUpdate(&openTags, code, params))
                    CtlTextMlApplyTagStack(base, openTags, &style);
                continue;
            }
            const char16_t* end = text;
            // The first character is known to be neither '<' nor the end, so a run always holds at
            // least one character and adjoining tags add no empty runs.
            while (*end && *end != u'<')
                ++end;
            runs.push_back({Narrow(text, end), style});
            text = end;
        }
        return runs;
    }

    LogQueueReader* m_reader = nullptr;
};

constexpr uint32_t Bit(uint32_t index) {
    return CtlTextMlParamBit(index);
}
constexpr uint32_t Paired(uint32_t id) {
    return CTLTEXTML_TAG_PAIRED | id;
}
// A closing code keeps the paired bit, so it differs from its opening code by the close bit alone.
constexpr uint32_t Closing(uint32_t id) {
    return CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | id;
}

// This prefix stops before the severity word because the series logs both warnings and errors; the
// coordinate prefix below can include it.
const std::string kSeries = "CtlTextMl::ConvertParamSeries() ";
const std::string kCoord = "CtlTextMl::ConvertParamCoordinateFloat() ERROR: ";

}   // namespace

TEST_F(CtlTextMlMarkupTest, TagNamesMatchIgnoringCaseFirstInTableOrder) {
    struct Case {
        const char16_t* text;
        uint32_t code;
        const char* rest;
        std::vector<std::string> diagnostics;
    };
    // Names match as prefixes, so the order in which they are tried matters: if "br" were tried
    // before "brx", the last letter of "<brx>" would be read as a parameter and reported. "<bold>"
    // shows that outcome, since "b" matches and "old" is left over.
    const Case cases[] = {
        {u"<br>x", CTLTEXTML_TAG_BR, "x", {}},
        {u"<BR>x", CTLTEXTML_TAG_BR, "x", {}},
        {u"<Br>x", CTLTEXTML_TAG_BR, "x", {}},
        {u"<brx>x", CTLTEXTML_TAG_BRX, "x", {}},
        {u"<p>", CTLTEXTML_TAG_P, "", {}},
        {u"<quote=3><b>", CTLTEXTML_TAG_QUOTE, "<b>", {}},
        {u"<b>bold", Paired(CTLTEXTML_TAG_B), "bold", {}},
        {u"</B>x", Closing(CTLTEXTML_TAG_B), "x", {}},
        {u"</font>", Closing(CTLTEXTML_TAG_FONT), "", {}},
        {u"<LI>", Paired(CTLTEXTML_TAG_LI), "", {}},
        {u"<s>", Paired(CTLTEXTML_TAG_S), "", {}},
        // White space before the '>' is no parameter.
        {u"<u  >", Paired(CTLTEXTML_TAG_U), "", {}},
        // "<b" is a prefix of "<bold": the rest is read as a parameter.
        {u"<bold>x",
         Paired(CTLTEXTML_TAG_B),
         "x",
         {kSeries + "ERROR: Invalid parameter name detected. Context: \"old>"}},
        // An unknown name is skipped up to and with its '>'.
        {u"<hr x=1>y",
         CTLTEXTML_TAG_INVALID,
         "y",
         {"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<hr x=1>"}},
        // Without a '>' the context keeps its closing quote.
        {u"<zz",
         CTLTEXTML_TAG_INVALID,
         "",
         {"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zz\"."}},
        {u"<img=4", CTLTEXTML_TAG_IMG, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        uint32_t code = 0;
        CtlTextMlTagParams params = {};
        // Comparing the remaining text checks that the tag was consumed exactly, with nothing of
        // the following text lost.
        EXPECT_EQ(Narrow(CtlTextMl::ParseTag(c.text, &code, &params)), c.rest);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
    // A context longer than the diagnostic's buffer is cut to it.
    std::u16string tag = u"<hr " + std::u16string(3000, u'x');
    uint32_t code = 0;
    CtlTextMlTagParams params = {};
    // The tag has no '>', so all of its 3004 characters are skipped, even though the diagnostic
    // can show only some of them.
    EXPECT_EQ(*CtlTextMl::ParseTag(tag.c_str(), &code, &params), 0);
    std::vector<std::string> lines = Diagnostics();
    ASSERT_EQ(lines.size(), 1u);
    // The 1023 characters are those of the whole line, the message in front of the context
    // included.
    EXPECT_EQ(lines[0].size(), 1023u);
}

TEST_F(CtlTextMlMarkupTest, UnsignedValuesBySyntax) {
    FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, nullptr);
    // Gives the "$" syntax a name to find: "$title" matches it ignoring case and yields the index
    // 1, while "$Body" was not registered and is refused.
    FrameTextStyleRegister(1, 0, 0, 0xFFFFFFFF, u"Title");
    struct Case {
        const char16_t* text;
        // Turns the digit separator warning on or off. The two "12,5>" cases show that the value
        // and the stopping place stay the same either way.
        bool warn;
        uint32_t value;
        const char* rest;   // null: the value is refused
        std::vector<std::string> diagnostics;
    };
    const std::string kHexError =
        "CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
        "that should be a set of six hex digits. Both upper and lower case letters are accepted. "
        "Example of a correct number: \"#32F00d\". Context: ";
    const std::string kSeparator =
        "CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
        "inside of text for an unsigned integer. If this is because of a numerical substitution "
        "being made during text decoding, please use \"[nosep]\" to remove these digit "
        "serperators. Context: ";
    // Six hex digits after '#' get an opaque alpha, so "#FF0000" gives 0xFFFF0000, and a seventh
    // digit is left unread. "0x" takes at most eight digits, and a capital X ends the number after
    // its 0. Names after '@' must match in full, so "@ItemRareX" is refused although it begins
    // with a known name. A refused value is set to 0xFFFFFFFF, which "@ItemCommon" also yields
    // properly: only the null return tells failure from success.
    const Case cases[] = {
        {u"#FF0000>", true, 0xFFFF0000, ">", {}},
        {u"#0a0B0c1", true, 0xFF0A0B0C, "1", {}},
        {u"#12345G>", true, 0xFFFFFFFF, nullptr, {kHexError + "\"#12345G>"}},
        {u"#123", true, 0xFFFFFFFF, nullptr, {kHexError + "\"#123\"."}},
        {u"@ItemRare>", true, 0xFFFFD24F, ">", {}},
        {u"@itemrare x", true, 0xFFFFD24F, " x", {}},
        {u"@ItemCommon", true, 0xFFFFFFFF, "", {}},
        {u"@Warning>", true, 0xFFED0002, ">", {}},
        {u"@ItemRareX>", true, 0xFFFFFFFF, nullptr, {}},
        {u"@>", true, 0xFFFFFFFF, nullptr, {}},
        {u"$title>", true, 1, ">", {}},
        {u"$Body>", true, 0xFFFFFFFF, nullptr, {}},
        {u"0x1f>", true, 0x1F, ">", {}},
        {u"0x>", true, 0, ">", {}},
        {u"0x123456789", true, 0x12345678, "9", {}},
        {u"0X5", true, 0, "X5", {}},
        {u"4294967297)", true, 1, ")", {}},   // modulo 2 to the 32nd
        {u"12,5>", true, 12, ",5>", {kSeparator + "\"12,5>"}},
        {u"7.5", true, 7, ".5", {kSeparator + "\"7.5\"."}},
        {u"12,5>", false, 12, ",5>", {}},
        {u"-3", true, 0xFFFFFFFF, nullptr, {}},
        {u"", true, 0xFFFFFFFF, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // A starting pattern that no case expects, so the comparison shows that the value is
        // written even when the text is refused.
        uint32_t value = 0x5A5A5A5A;
        const char16_t* rest = CtlTextMl::ConvertParamUnsigned(c.text, &value, c.warn);
        // "(null)" keeps a refusal apart from an empty rest, which means success at the end of the
        // text.
        EXPECT_EQ(rest ? Narrow(rest) : "(null)", c.rest ? c.rest : "(null)");
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

TEST_F(CtlTextMlMarkupTest, CoordinatesNeedParenthesesAndEveryDimension) {
    struct Case {
        const char16_t* text;
        float x, y;
        const char* rest;   // null: refused
        std::vector<std::string> diagnostics;
    };
    // Each dimension is an unsigned value with optional white space around it, so hex works too. A
    // trailing comma does not count as a dimension: "(1,)" is reported as one. Most contexts start
    // at the coordinate's beginning, but a missing comma is reported from where reading stopped,
    // hence "2)>" for "(1 2)>".
    const Case cases[] = {
        {u"(32,32)>", 32, 32, ">", {}},
        {u"( 1 ,\t0x2 ) x", 1, 2, " x", {}},
        {u"(0x10,7", 16, 7, "", {}},
        // A '>' in place of the ')' ends the coordinate and stays for the tag.
        {u"(16,16>Hello", 16, 16, ">Hello", {}},
        {u"32>",
         0,
         0,
         nullptr,
         {kCoord + "Coordinates must begin with a left parenthesis. Example: \"(200, 100)\" "
                   "Context: \"32>"}},
        {u"(32)>",
         32,
         0,
         nullptr,
         {kCoord + "2 dimensions were expected, but only 1 dimension(s) could be parsed out. "
                   "Context: \"(32)>"}},
        {u"(1,)",
         1,
         0,
         nullptr,
         {kCoord + "2 dimensions were expected, but only 1 dimension(s) could be parsed out. "
                   "Context: \"(1,)\"."}},
        {u"(1,2,3)>",
         1,
         2,
         nullptr,
         {kCoord + "2 dimensions were expected, but the coordinate's end was not found after 2 "
                   "dimensions were parsed out. Context: \"(1,2,3)>"}},
        {u"(1 2)>",
         1,
         0,
         nullptr,
         {kCoord + "A dimension delimeter was expected, but could not be found. Context: \"2)>"}},
        // A value that is no number has no diagnostic of its own: the caller names the parameter.
        {u"(a,2)", 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // No case expects -1, so the zeros in the table prove that dimensions which could not be
        // read are cleared, even when the coordinate is refused: "(32)>" leaves 32 and 0.
        float values[2] = {-1, -1};
        const char16_t* rest = CtlTextMl::ConvertParamCoordinateFloat(c.text, 2, values);
        EXPECT_EQ(rest ? Narrow(rest) : "(null)", c.rest ? c.rest : "(null)");
        EXPECT_EQ(values[0], c.x);
        EXPECT_EQ(values[1], c.y);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

TEST_F(CtlTextMlMarkupTest, ParameterSeriesKeepsWhatParsedAndReportsTheRest) {
    struct Case {
        const char16_t* text;
        // The bits of the parameters whose value was accepted. A parameter that was named but had
        // a bad value must not set its bit.
        uint32_t specified;
        std::vector<std::string> diagnostics;
    };
    const std::string kInvalidName = kSeries + "ERROR: Invalid parameter name detected. Context: ";
    const std::string kInvalidCoord =
        kSeries + "ERROR: Invalid coordinate format detected. Context: ";
    // A failed conversion logs its own reason first and the series then adds the parameter, so the
    // order of the lines counts. Reading goes on behind a bad value: "fileId=9" is still taken
    // after "size=(1,2,3)". A repeated parameter is dropped without stepping over its value, so
    // "(8,8)" is next taken for a parameter name and reported a second time. An empty text value
    // is accepted if the '>' is there, but is an error if the tag just ends.
    const Case cases[] = {
        {u"<img=2 size=(32,32) size=(8,8)>",
         Bit(CTLTEXTML_PARAM_VALUE) | Bit(CTLTEXTML_PARAM_SIZE),
         {kSeries + "WARNING: Redundant tag parameter found and ignored. Full Context: \"=2 "
                    "size=(32,32) size=(8,8)>",
          kInvalidName + "\"(8,8)>"}},
        {u"<img consumeV=1,5>",
         Bit(CTLTEXTML_PARAM_CONSUME_V),
         {"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
          "inside of text for an unsigned integer. If this is because of a numerical substitution "
          "being made during text decoding, please use \"[nosep]\" to remove these digit "
          "serperators. Context: \"1,5>",
          kInvalidName + "\",5>"}},
        {u"<img size=32>",
         0,
         {kCoord + "Coordinates must begin with a left parenthesis. Example: \"(200, 100)\" "
                   "Context: \"32>",
          kInvalidCoord + "\"size=32>"}},
        {u"<img size=(32)>",
         0,
         {kCoord + "2 dimensions were expected, but only 1 dimension(s) could be parsed out. "
                   "Context: \"(32)>",
          kInvalidCoord + "\"size=(32)>"}},
        {u"<img size=(1,2,3) fileId=9>",
         Bit(CTLTEXTML_PARAM_FILE_ID),
         {kCoord + "2 dimensions were expected, but the coordinate's end was not found after 2 "
                   "dimensions were parsed out. Context: \"(1,2,3) fileId=9>",
          kInvalidCoord + "\"size=(1,2,3) fileId=9>"}},
        {u"<c=#12345G>",
         0,
         {"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
          "that should be a set of six hex digits. Both upper and lower case letters are "
          "accepted. Example of a correct number: \"#32F00d\". Context: \"#12345G>",
          kSeries + "ERROR: Invalid unsigned integer detected. Context: \"=#12345G>"}},
        {u"<c=@NoSuchColour>",
         0,
         {kSeries + "ERROR: Invalid unsigned integer detected. Context: \"=@NoSuchColour>"}},
        {u"<a color=@Nope hoverColor=#010203>",
         Bit(CTLTEXTML_PARAM_HOVER_COLOR),
         {kSeries + "ERROR: Invalid color detected. Context: \"color=@Nope hoverColor=#010203>"}},
        {u"<img halign=middle size=(1,1)>",
         Bit(CTLTEXTML_PARAM_SIZE),
         {kSeries + "ERROR: Unknown alignment name detected. Context: \"halign=middle "
                    "size=(1,1)>"}},
        {u"<a text=", 0, {kSeries + "ERROR: Invalid text param. Context: \"text=\"."}},
        {u"<a text=>", Bit(CTLTEXTML_PARAM_TEXT), {}},
        {u"<img textFlow=0 viewPos=(1,2) viewSize=(3,4) artSize=(5,6) halign=RIGHT>",
         Bit(CTLTEXTML_PARAM_TEXT_FLOW) | Bit(CTLTEXTML_PARAM_VIEW_POS) |
             Bit(CTLTEXTML_PARAM_VIEW_SIZE) | Bit(CTLTEXTML_PARAM_ART_SIZE) |
             Bit(CTLTEXTML_PARAM_HALIGN),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        uint32_t code = 0;
        CtlTextMlTagParams params = {};
        // Whatever went wrong inside the tag, it is consumed up to its end.
        EXPECT_EQ(*CtlTextMl::ParseTag(c.text, &code, &params), 0);
        EXPECT_EQ(params.specifiedParams, c.specified);
        EXPECT_EQ(Diagnostics(), c.diagnostics);
    }
}

TEST_F(CtlTextMlMarkupTest, ParameterValuesLandInTheirFields) {
    uint32_t code = 0;
    CtlTextMlTagParams params = {};
    const char16_t* rest = CtlTextMl::ParseTag(
        u"<img=3 halign=center size=(16, 8) artSize=(32,32) viewPos=(4,0) viewSize=(8,8) "
        u"consumeV=1 textFlow=0 fileId=0x20>after",
        &code, &params);
    EXPECT_EQ(Narrow(rest), "after");
    EXPECT_EQ(code, CTLTEXTML_TAG_IMG);
    EXPECT_EQ(params.value, 3u);
    EXPECT_EQ(params.halign, CTLTEXTML_ALIGN_CENTER);
    EXPECT_EQ(params.size.x, 16);
    EXPECT_EQ(params.size.y, 8);
    EXPECT_EQ(params.artSize.x, 32);
    EXPECT_EQ(params.viewPos.x, 4);
    EXPECT_EQ(params.viewSize.y, 8);
    EXPECT_EQ(params.consumeV, 1u);
    EXPECT_EQ(params.textFlow, 0u);
    EXPECT_EQ(params.fileId, 0x20u);
    // All the parameter bits less the three that this tag leaves out. Plain subtraction works
    // because each of these bits is set once in the full mask.
    EXPECT_EQ(params.specifiedParams, (1u << TAG_PARAMS) - 1 - Bit(CTLTEXTML_PARAM_COLOR) -
                                          Bit(CTLTEXTML_PARAM_HOVER_COLOR) -
                                          Bit(CTLTEXTML_PARAM_TEXT));

    // A text value runs to the '>' with its spaces; a long one keeps its first 127 characters.
    rest = CtlTextMl::ParseTag(u"<a=2 text=Click here>x", &code, &params);
    EXPECT_EQ(Narrow(rest), "x");
    EXPECT_EQ(Narrow(params.text), "Click here");
    std::u16string tag = u"<a text=" + std::u16string(200, u'w') + u">tail";
    rest = CtlTextMl::ParseTag(tag.c_str(), &code, &params);
    // The 73 characters beyond the limit are skipped, not read as further parameters, so the rest
    // starts right after the '>'.
    EXPECT_EQ(Narrow(rest), "tail");
    EXPECT_EQ(Narrow(params.text), std::string(127, 'w'));
    // Covers all three tags parsed above: cutting a long text is silent.
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
}

TEST_F(CtlTextMlMarkupTest, CoordinateEndedByTheTagsBracketEndsTheTag) {
    // Were the '>' stepped over like a ')', the text after the tag would be read as parameters
    // and lost from the display.
    std::vector<MarkupRun> runs = Runs(u"<img=0 size=(16,16>Hello <b>world</b>");
    // The image tag makes no run of its own, and nothing follows the closing b.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "Hello ");
    EXPECT_EQ(runs[1].text, "world");
    EXPECT_EQ(runs[1].style.textEffects, GR_FONT_BOLD);
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{});

    uint32_t code = 0;
    CtlTextMlTagParams params = {};
    EXPECT_EQ(Narrow(CtlTextMl::ParseTag(u"<img=0 size=(16,16>Hello", &code, &params)), "Hello");
    // Both bits are set, so the size counts as given although its ')' is missing.
    EXPECT_EQ(params.specifiedParams, Bit(CTLTEXTML_PARAM_VALUE) | Bit(CTLTEXTML_PARAM_SIZE));
    EXPECT_EQ(params.size.y, 16);
}

TEST_F(CtlTextMlMarkupTest, OpenTagsMakeTheRunStyle) {
    const CtlTextMlStyle base = CtlTextMlDefaultStyle();
    // The tags overlap on purpose: b closes while the colour opened inside it is still open.
    std::vector<MarkupRun> runs = Runs(u"<b><c=#FF0000>x</b>y</c>z");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].style.textEffects, GR_FONT_BOLD);
    EXPECT_EQ(runs[0].style.textColor, 0xFFFF0000u);
    // Closing b leaves the colour opened after it.
    EXPECT_EQ(runs[1].style.textEffects, 0u);
    EXPECT_EQ(runs[1].style.textColor, 0xFFFF0000u);
    EXPECT_EQ(runs[2].style.textColor, base.textColor);

    struct Case {
        const char16_t* text;
        uint32_t textColor;
        uint32_t effects;
        int32_t textStyle;
        uint32_t indent;
    };
    // The expected colour 0 is the base style's own, seen where no colour tag is open. A colour
    // tag whose value is missing or unknown gives white instead of the base colour. The newest
    // font tag decides, so a bare one after "<font=3>" goes back to -1. Each open indent or li
    // adds one level, giving 3 for three of them; closing the indent from under the li leaves 1.
    const Case cases[] = {
        {u"<b>bold</b>", 0, GR_FONT_BOLD, -1, 0},
        {u"<B>bold</B>", 0, GR_FONT_BOLD, -1, 0},
        {u"<c=@ItemRare>x", 0xFFFFD24F, 0, -1, 0},
        {u"<c=@itemrare>x", 0xFFFFD24F, 0, -1, 0},
        {u"<c=@Unknown>x", 0xFFFFFFFF, 0, -1, 0},
        {u"<c>x", 0xFFFFFFFF, 0, -1, 0},
        {u"<u><s>x", 0, GR_FONT_UNDERLINE | GR_FONT_STRIKEOUT, -1, 0},
        {u"</u>x", 0, 0, -1, 0},
        {u"<font=3><font>x", 0, 0, -1, 0},
        {u"<font><font=3>x", 0, 0, 3, 0},
        {u"<indent><li><indent>x", 0, 0, -1, 3},
        {u"<indent><li></indent>x", 0, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        runs = Runs(c.text);
        ASSERT_FALSE(runs.empty());
        // Only the first run is compared, so each text puts the tags under test in front of its
        // first character.
        const CtlTextMlStyle& style = runs[0].style;
        EXPECT_EQ(style.textColor, c.textColor);
        EXPECT_EQ(style.textEffects, c.effects);
        EXPECT_EQ(style.textStyle, c.textStyle);
        EXPECT_EQ(style.indentLevel, c.indent);
        EXPECT_EQ(style.inAnchor, 0u);
    }
    // A closing tag with nothing to close is silent.
    (void)Diagnostics();
    // The queue had to be emptied first, because the unknown colour in the table above logged a
    // line that would be counted here.
    runs = Runs(u"</u></a>x");
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
}

TEST_F(CtlTextMlMarkupTest, AnchorsSetLinkColoursIdAndTarget) {
    const CtlTextMlStyle base = CtlTextMlDefaultStyle();
    struct Case {
        const char16_t* text;
        int32_t anchorId;
        uint32_t link;
        uint32_t hover;
        const char* target;
    };
    // Without a hover colour, one is made from the link colour by adding 0x1E to each channel, up
    // to 0xFF: 0x10, 0x20, 0x30 become 0x2E, 0x3E, 0x4E, while 0xF0 stops at 0xFF. A hover colour
    // given alone leaves the link colour at the base. An anchor without a number has the id -1. An
    // inner anchor takes nothing from the outer one, so its target is empty.
    const Case cases[] = {
        {u"<a=7 color=#102030>x", 7, 0xFF102030, 0xFF2E3E4E, ""},
        {u"<a color=#F0F0F0>x", -1, 0xFFF0F0F0, 0xFFFFFFFF, ""},
        {u"<a=1 color=#102030 hoverColor=@Quest>x", 1, 0xFF102030, 0xFF00FF00, ""},
        {u"<a=2 hoverColor=#000001>x", 2, base.linkColor, 0xFF000001, ""},
        {u"<a=3 text=Go there>x", 3, base.linkColor, base.linkHoverColor, "Go there"},
        // The newest anchor decides.
        {u"<a=4 text=out><a=5>x", 5, base.linkColor, base.linkHoverColor, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        std::vector<MarkupRun> runs = Runs(c.text);
        ASSERT_EQ(runs.size(), 1u);
        const CtlTextMlStyle& style = runs[0].style;
        EXPECT_EQ(style.inAnchor, 1u);
        EXPECT_EQ(style.anchorId, c.anchorId);
        EXPECT_EQ(style.linkColor, c.link);
        EXPECT_EQ(style.linkHoverColor, c.hover);
        EXPECT_EQ(Narrow(style.anchorText), c.target);
        // No anchor parameter changes the link style; it stays the base's even where both colours
        // are replaced.
        EXPECT_EQ(style.linkStyle, base.linkStyle);
    }
    std::vector<MarkupRun> runs = Runs(u"<a=7>in</a>out");
    ASSERT_EQ(runs.size(), 2u);
    // After the closing tag no anchor is open, so the flag and the id are back at their base
    // values for the text outside.
    EXPECT_EQ(runs[1].style.inAnchor, 0u);
    EXPECT_EQ(runs[1].style.anchorId, base.anchorId);
}

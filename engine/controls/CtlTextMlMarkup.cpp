// engine/controls/CtlTextMlMarkup.cpp: the markup language of the markup text control: tag
// recognition, the parameter series and its value syntaxes, the open-tag stack and the run style
// it makes. Nothing here stops a text from showing: a malformed tag or parameter is reported
// and skipped, and the rest of the text is read on.
#include "engine/controls/CtlTextMl.h"

#include <cstdarg>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/services/TokenTable.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrFont.h"

// Diagnostics are formatted into this many wide characters before they are cut.
static constexpr unsigned CTLTEXTML_REPORT_CHARS = 1024;
// Characters of a name after '@' or '$', the terminator included.
static constexpr unsigned CTLTEXTML_NAME_CHARS = 80;
static constexpr uint32_t CTLTEXTML_LOG_SEVERITY = 2;

// Matched in this order: among names that start the text alike the first listed wins, so "<brx"
// comes before "<br" and both before "<b". The token is the index into s_ctlTextMlTagCodes.
static const TokenTableEntry CtlTextMlTags[] = {
    {u"<brx", 0}, {u"<br", 1},    {u"<img", 2},    {u"<p", 3},       {u"<quote", 4},
    {u"<a", 5},   {u"</a", 6},    {u"<b", 7},      {u"</b", 8},      {u"<c", 9},
    {u"</c", 10}, {u"<font", 11}, {u"</font", 12}, {u"<indent", 13}, {u"</indent", 14},
    {u"<li", 15}, {u"</li", 16},  {u"<u", 17},     {u"</u", 18},     {u"<s", 19},
    {u"</s", 20},
};
// Runs parallel to CtlTextMlTags: the token found there is the index here, so a new tag needs a
// row at the same place in both tables. For example "</b" has token 8 and row 8 is the closing,
// paired code of CTLTEXTML_TAG_B. The first five rows carry no paired bit, so those tags never
// reach the open-tag stack.
static const uint32_t s_ctlTextMlTagCodes[] = {
    CTLTEXTML_TAG_BRX,
    CTLTEXTML_TAG_BR,
    CTLTEXTML_TAG_IMG,
    CTLTEXTML_TAG_P,
    CTLTEXTML_TAG_QUOTE,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_A,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_A,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_B,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_B,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_C,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_C,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_FONT,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_FONT,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_INDENT,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_INDENT,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_LI,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_LI,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_U,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_U,
    CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_S,
    CTLTEXTML_TAG_CLOSE | CTLTEXTML_TAG_PAIRED | CTLTEXTML_TAG_S,
};
// Only the number of rows is checked; that the rows stand in the same order is up to whoever edits
// the tables.
static_assert(std::size(CtlTextMlTags) == std::size(s_ctlTextMlTagCodes), "one code per tag");

// Each name carries its '=', so "textFlow=" is found before "text=". The token is the index.
static const TokenTableEntry CtlTextMlParams[] = {
    {u"halign=", CTLTEXTML_PARAM_HALIGN},
    {u"artSize=", CTLTEXTML_PARAM_ART_SIZE},
    {u"consumeV=", CTLTEXTML_PARAM_CONSUME_V},
    {u"fileId=", CTLTEXTML_PARAM_FILE_ID},
    {u"color=", CTLTEXTML_PARAM_COLOR},
    {u"size=", CTLTEXTML_PARAM_SIZE},
    {u"hoverColor=", CTLTEXTML_PARAM_HOVER_COLOR},
    {u"textFlow=", CTLTEXTML_PARAM_TEXT_FLOW},
    {u"viewPos=", CTLTEXTML_PARAM_VIEW_POS},
    {u"viewSize=", CTLTEXTML_PARAM_VIEW_SIZE},
    {u"=", CTLTEXTML_PARAM_VALUE},
    {u"text=", CTLTEXTML_PARAM_TEXT},
};
static_assert(std::size(CtlTextMlParams) == TAG_PARAMS, "one name per parameter");

static const TokenTableEntry CtlTextMlAlignNames[] = {
    {u"center", CTLTEXTML_ALIGN_CENTER},
    {u"left", CTLTEXTML_ALIGN_LEFT},
    {u"right", CTLTEXTML_ALIGN_RIGHT},
};

// ARGB values, carried in the table's signed tokens.
static const TokenTableEntry CtlTextMlColorNames[] = {
    {u"CinName", int32_t(0xFFFFD373)},       {u"ItemCommon", int32_t(0xFFFFFFFF)},
    {u"ItemEnhance", int32_t(0xFFA0F5F8)},   {u"ItemUncommon", int32_t(0xFFB38AEC)},
    {u"ItemRare", int32_t(0xFFFFD24F)},      {u"ItemUnique", int32_t(0xFF00FF00)},
    {u"ItemUniquePvp", int32_t(0xFFED1C24)}, {u"ItemDull", int32_t(0xFFA0A0A0)},
    {u"ItemBasic", int32_t(0xFFFFFFFF)},     {u"ItemBonus", int32_t(0xFFA0F5F8)},
    {u"ItemAssign", int32_t(0xFF6CC16D)},    {u"ItemCustom", int32_t(0xFFA0A0A0)},
    {u"ItemRestrict", int32_t(0xFFF67D4D)},  {u"ItemSell", int32_t(0xFFFFFF00)},
    {u"Label", int32_t(0xFFFFEAB8)},         {u"Quest", int32_t(0xFF00FF00)},
    {u"SkillDull", int32_t(0xFFA0A0A0)},     {u"Warning", int32_t(0xFFED0002)},
};

// How each parameter's value is read.
enum : uint32_t {
    // These values index s_ctlTextMlValueErrors as well, so the numbering and the order of the
    // messages must change together.
    CTLTEXTML_VALUE_ALIGNMENT = 0,
    CTLTEXTML_VALUE_COLOR = 1,
    CTLTEXTML_VALUE_COORDINATE = 2,
    CTLTEXTML_VALUE_UNSIGNED = 3,
    CTLTEXTML_VALUE_TEXT = 4,
};
// Indexed by CTLTEXTML_PARAM_*, so the rows follow that enum's order. A parameter typed as a
// coordinate needs a case in CtlTextMlParamVector, and one typed as a colour or unsigned needs a
// case in CtlTextMlParamWord.
static const uint32_t s_ctlTextMlParamTypes[] = {
    CTLTEXTML_VALUE_ALIGNMENT,  CTLTEXTML_VALUE_COORDINATE, CTLTEXTML_VALUE_UNSIGNED,
    CTLTEXTML_VALUE_UNSIGNED,   CTLTEXTML_VALUE_COLOR,      CTLTEXTML_VALUE_COORDINATE,
    CTLTEXTML_VALUE_COLOR,      CTLTEXTML_VALUE_UNSIGNED,   CTLTEXTML_VALUE_COORDINATE,
    CTLTEXTML_VALUE_COORDINATE, CTLTEXTML_VALUE_UNSIGNED,   CTLTEXTML_VALUE_TEXT,
};
static_assert(std::size(s_ctlTextMlParamTypes) == TAG_PARAMS, "one value type per parameter");

// One message per value type, in the order of the CTLTEXTML_VALUE_* enum. Each must take exactly
// one string argument, because ConvertParamSeries passes only the context.
static const char16_t* const s_ctlTextMlValueErrors[] = {
    u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".",
};

namespace {
// Built on first use and only read afterwards, so every thread may look names up.
class CCtlTextMlTables {
public:
    CCtlTextMlTables()
        : m_tags(TokenTableBuild(std::size(CtlTextMlTags), CtlTextMlTags)),
          m_params(TokenTableBuild(std::size(CtlTextMlParams), CtlTextMlParams)),
          m_aligns(TokenTableBuild(std::size(CtlTextMlAlignNames), CtlTextMlAlignNames)),
          m_colors(TokenTableBuild(std::size(CtlTextMlColorNames), CtlTextMlColorNames)) {}
    // Runs at program exit, since the one instance is a function-local static; no lookup may
    // follow it.
    ~CCtlTextMlTables() {
        TokenTableDestroy(m_tags);
        TokenTableDestroy(m_params);
        TokenTableDestroy(m_aligns);
        TokenTableDestroy(m_colors);
    }
    // The object owns its four tables through raw pointers, so a copy would destroy them a second
    // time.
    CCtlTextMlTables(const CCtlTextMlTables&) = delete;
    CCtlTextMlTables& operator=(const CCtlTextMlTables&) = delete;

    // Its tokens are row numbers of s_ctlTextMlTagCodes, whereas those of the other three tables
    // are the parameter index, alignment or colour itself.
    TokenTable* const m_tags;
    TokenTable* const m_params;
    TokenTable* const m_aligns;
    TokenTable* const m_colors;
};
}   // namespace

static const CCtlTextMlTables& CtlTextMlTables() {
    // The language makes the initialisation of a local static happen once even when several
    // threads arrive together, so the lookups need no lock of their own.
    static const CCtlTextMlTables s_tables;
    return s_tables;
}

static bool CtlTextMlIsSpace(char16_t ch) {
    // Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The
    // terminator is not white space, which is what stops CtlTextMlSkipSpace at the end of the
    // text.
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

static const char16_t* CtlTextMlSkipSpace(const char16_t* text) {
    while (CtlTextMlIsSpace(*text))
        ++text;
    return text;
}

// The end of a value that could not be read: the next white space, '>' or terminator.
static const char16_t* CtlTextMlSkipValue(const char16_t* text) {
    // Standing already on a stop character, it returns text unchanged; the loop in
    // ConvertParamSeries then skips the space or ends.
    while (*text && *text != u'>' && !CtlTextMlIsSpace(*text))
        ++text;
    return text;
}

// Returns 0 to 15, or -1 for anything else. The terminator gives -1 too, so a loop that stops at a
// negative digit cannot run past the end of the text.
static int CtlTextMlHexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

void CtlTextMlReport(const char16_t* format, ...) {
    char16_t message[CTLTEXTML_REPORT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(message, CTLTEXTML_REPORT_CHARS, format, args);
    va_end(args);
    // A context runs to the end of the text; the tag it names ends at the first '>'.
    for (char16_t* ch = message; *ch; ++ch) {
        // Example: a message ending in Context: "<foo>bar". is logged as far as "<foo>, so the
        // closing quote and full stop go as well. Writing ch[1] stays inside the array, because a
        // character that is not the terminator has at least the terminator after it.
        if (*ch == u'>') {
            ch[1] = 0;
            break;
        }
    }
    // The message goes in as an argument and not as the format, since the text it quotes may
    // itself contain '%'.
    LogMsgW(CTLTEXTML_LOG_SEVERITY, u"%s", message);
}

// The name after '@' or '$': up to the next space, '>' or terminator; what does not fit is
// passed over, so an overlong name matches nothing.
static const char16_t* CtlTextMlReadName(const char16_t* text, char16_t* name) {
    unsigned count = 0;
    for (; *text && *text != u' ' && *text != u'>'; ++text) {
        // The last place is kept for the terminator, so at most 79 characters are stored while the
        // scan goes on to the name's real end.
        if (count < CTLTEXTML_NAME_CHARS - 1)
            name[count++] = *text;
    }
    name[count] = 0;
    return text;
}

// The first characters choose the syntax. Every failure stores 0xFFFFFFFF, but that is also the
// value of opaque white, so a caller has to judge by the returned pointer and not by the value.
const char16_t* CtlTextMl::ConvertParamUnsigned(const char16_t* text, uint32_t* value,
                                                bool warnSeparator) {
    ASSERT(text);
    ASSERT(value);
    char16_t name[CTLTEXTML_NAME_CHARS];
    if (*text == u'#') {
        uint32_t rgb = 0;
        // Exactly six digits are needed, and a shorter text fails at its terminator before
        // anything behind it is read. For "#32F00d" rgb grows from 0x3 and 0x32 to 0x32F00D, and
        // with the alpha added the value is 0xFF32F00D.
        for (unsigned i = 1; i <= 6; ++i) {
            int digit = CtlTextMlHexDigit(text[i]);
            if (digit < 0) {
                CtlTextMlReport(
                    u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character "
                    u"was found in some text that should be a set of six hex digits. "
                    u"Both upper and lower case letters are accepted. Example of a "
                    u"correct number: \"#32F00d\". Context: \"%s\".",
                    text);
                *value = 0xFFFFFFFF;
                return nullptr;
            }
            rgb = rgb << 4 | uint32_t(digit);
        }
        *value = 0xFF000000 | rgb;
        // Seven is the '#' and its six digits; a further digit is left for the caller to deal
        // with.
        return text + 7;
    }
    if (*text == u'@' || *text == u'$') {
        const char16_t* end = CtlTextMlReadName(text + 1, name);
        int32_t found = -1;
        // Opaque white is a colour too: only the lookup's result tells a miss.
        bool known = *text == u'@' ? TokenTableFind(CtlTextMlTables().m_colors, name, &found) != 0
                                   : (found = FrameTextStyleFindByTag(name)) >= 0;
        // An unknown name is not reported here: the null makes ConvertParamSeries log the error
        // for the parameter's value type.
        if (!known) {
            *value = 0xFFFFFFFF;
            return nullptr;
        }
        *value = uint32_t(found);
        return end;
    }
    // Tested before the decimal branch, which would take the '0' as a whole number and stop at the
    // 'x'.
    if (text[0] == u'0' && text[1] == u'x') {
        uint32_t number = 0;
        const char16_t* ch = text + 2;
        // Eight digits fill the 32 bits, so no digit is ever shifted out; a ninth stays unread.
        // "0x1F" gives 1, then 1 * 16 + 15 = 31.
        for (unsigned i = 0; i < 8; ++i, ++ch) {
            int digit = CtlTextMlHexDigit(*ch);
            if (digit < 0)
                break;
            number = number << 4 | uint32_t(digit);
        }
        *value = number;
        return ch;
    }
    // No sign is accepted: "-5" matches none of the branches and ends in the failure at the
    // bottom.
    if (*text >= u'0' && *text <= u'9') {
        uint32_t number = 0;
        const char16_t* ch = text;
        for (; *ch >= u'0' && *ch <= u'9'; ++ch)
            number = number * 10 + uint32_t(*ch - u'0');
        // "1,234" gives the value 1 and returns the position of the ','. ConvertParamSeries then
        // takes ",234" for a parameter name and reports that too, so this warning tells the reader
        // the actual cause. Coordinates pass false, as the ',' is their own delimiter.
        if (warnSeparator && (*ch == u',' || *ch == u'.'))
            CtlTextMlReport(
                u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit "
                u"separator was found inside of text for an unsigned integer. If this "
                u"is because of a numerical substitution being made during text "
                u"decoding, please use \"[nosep]\" to remove these digit serperators. "
                u"Context: \"%s\".",
                text);
        *value = number;
        return ch;
    }
    *value = 0xFFFFFFFF;
    return nullptr;
}

const char16_t* CtlTextMl::ConvertParamCoordinateFloat(const char16_t* text, uint32_t dimensions,
                                                       float* values) {
    ASSERT(text);
    ASSERT(values);
    const char16_t* const context = text;
    uint32_t read = 0;
    // Captures by reference, so it sees how many dimensions were read at the moment of failure:
    // those keep their values and the rest become 0. Callers still have to treat the whole
    // coordinate as not given.
    auto fail = [&]() -> const char16_t* {
        for (uint32_t i = read; i < dimensions; ++i)
            values[i] = 0;
        return nullptr;
    };
    if (*text != u'(') {
        CtlTextMlReport(
            u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin "
            u"with a left parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
            context);
        return fail();
    }
    ++text;
    // Each pass first looks for the end, then for one dimension too many, and only then reads a
    // value and the ',' after it. "(200, 100)" takes two reading passes and a third that finds the
    // ')'.
    for (;;) {
        text = CtlTextMlSkipSpace(text);
        // A trailing comma is caught here as well: in "(5,)" the ',' is stepped over, the ')'
        // follows with read at 1, and the report says that 2 were expected.
        if (!*text || *text == u')' || *text == u'>') {
            if (read < dimensions) {
                CtlTextMlReport(
                    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions "
                    u"were expected, but only %u dimension(s) could be parsed out. "
                    u"Context: \"%s\".",
                    dimensions, read, context);
                return fail();
            }
            // A '>' in place of the ')' ends the tag as well: stepping over it would read the
            // text after the tag as more parameters.
            return *text == u')' ? text + 1 : text;
        }
        // Reached by "(1, 2, 3)": after the 2 no delimiter is consumed, so this pass stands on the
        // second ',' with both dimensions already read.
        if (read == dimensions) {
            CtlTextMlReport(
                u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were "
                u"expected, but the coordinate's end was not found after %u "
                u"dimensions were parsed out. Context: \"%s\".",
                dimensions, dimensions, context);
            return fail();
        }
        uint32_t value = 0;
        // Separator warnings are off because a ',' after the digits is normal here. A null needs
        // no report of its own, since ConvertParamSeries logs the invalid coordinate.
        text = ConvertParamUnsigned(text, &value, false);
        if (!text)
            return fail();
        values[read++] = float(value);
        text = CtlTextMlSkipSpace(text);
        // An early end is reported as a missing dimension by the loop's head.
        if (read < dimensions && *text && *text != u')' && *text != u'>') {
            if (*text != u',') {
                CtlTextMlReport(
                    u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension "
                    u"delimeter was expected, but could not be found. Context: "
                    u"\"%s\".",
                    text);
                return fail();
            }
            ++text;
        }
    }
}

// Covers the parameters typed CTLTEXTML_VALUE_COORDINATE; the pointer leads into params and lives
// no longer than it does.
static Vector2* CtlTextMlParamVector(CtlTextMlTagParams* params, uint32_t index) {
    switch (index) {
        case CTLTEXTML_PARAM_ART_SIZE:
            return &params->artSize;
        case CTLTEXTML_PARAM_SIZE:
            return &params->size;
        case CTLTEXTML_PARAM_VIEW_POS:
            return &params->viewPos;
        case CTLTEXTML_PARAM_VIEW_SIZE:
            return &params->viewSize;
        default:
            ASSERT_TEXT(false, "coordinate parameter");
            return nullptr;
    }
}

// Counterpart of CtlTextMlParamVector for the fields that hold a single 32-bit value.
static uint32_t* CtlTextMlParamWord(CtlTextMlTagParams* params, uint32_t index) {
    switch (index) {
        case CTLTEXTML_PARAM_HALIGN:
            return &params->halign;
        case CTLTEXTML_PARAM_CONSUME_V:
            return &params->consumeV;
        case CTLTEXTML_PARAM_FILE_ID:
            return &params->fileId;
        case CTLTEXTML_PARAM_COLOR:
            return &params->color;
        case CTLTEXTML_PARAM_HOVER_COLOR:
            return &params->hoverColor;
        case CTLTEXTML_PARAM_TEXT_FLOW:
            return &params->textFlow;
        case CTLTEXTML_PARAM_VALUE:
            return &params->value;
        default:
            ASSERT_TEXT(false, "word parameter");
            return nullptr;
    }
}

// A text= value runs to the tag's '>' or the end of the text, spaces and all.
static const char16_t* CtlTextMlConvertParamText(const char16_t* text, char16_t* dest) {
    // Counts every character of the value, including those that no longer fit, so that the scan
    // reaches the '>' even when the stored text is cut.
    unsigned count = 0;
    const char16_t* ch = text;
    for (; *ch && *ch != u'>'; ++ch) {
        if (count < CTLTEXTML_TEXT_CHARS - 1)
            dest[count] = *ch;
        ++count;
    }
    // Five characters put the terminator at dest[5]; 300 characters put it at dest[127], the last
    // element.
    dest[count < CTLTEXTML_TEXT_CHARS - 1 ? count : CTLTEXTML_TEXT_CHARS - 1] = 0;
    // Only a value that the '>' ends at once may be empty.
    return count || *text == u'>' ? ch : nullptr;
}

// The value of parameter index at text; the position after it, or null when it is malformed.
static const char16_t* CtlTextMlConvertParamValue(const char16_t* text, uint32_t index,
                                                  CtlTextMlTagParams* params) {
    // The caller takes index from the parameter table, so it is below TAG_PARAMS. On failure the
    // field may already have been written; it does not count until ConvertParamSeries sets its
    // bit.
    switch (s_ctlTextMlParamTypes[index]) {
        case CTLTEXTML_VALUE_ALIGNMENT: {
            int32_t align = -1;
            // Only this function's own copy of text moves, so after a failure the caller still
            // stands at the start of the value and can skip it.
            if (!TokenTableMatch(CtlTextMlTables().m_aligns, &text, &align))
                return nullptr;
            params->halign = uint32_t(align);
            return text;
        }
        case CTLTEXTML_VALUE_COLOR:
        case CTLTEXTML_VALUE_UNSIGNED:
            // Colours and plain numbers share one reader, so either kind accepts every syntax it
            // knows; the two types differ only in the error message.
            return CtlTextMl::ConvertParamUnsigned(text, CtlTextMlParamWord(params, index), true);
        case CTLTEXTML_VALUE_COORDINATE:
            // The reader fills two consecutive floats starting at x, which relies on the second
            // component of Vector2 lying directly after it.
            return CtlTextMl::ConvertParamCoordinateFloat(text, 2,
                                                          &CtlTextMlParamVector(params, index)->x);
        // Takes everything up to the '>', so text= has to be the tag's last parameter: in "text=go
        // color=#FF0000" the colour becomes part of the text.
        case CTLTEXTML_VALUE_TEXT:
            return CtlTextMlConvertParamText(text, params->text);
        default:
            ASSERT_TEXT(false, "value type");
            return nullptr;
    }
}

const char16_t* CtlTextMl::ConvertParamSeries(const char16_t* text, CtlTextMlTagParams* params) {
    ASSERT(text);
    ASSERT(params);
    // Only the mask is cleared. The other fields may still hold the values of an earlier tag,
    // which is why readers must test a field's bit first.
    params->specifiedParams = 0;
    const char16_t* const fullContext = text;
    // Each pass either ends the loop or moves past at least one character, also after an error, so
    // a malformed tag cannot hold it up.
    while (*text && *text != u'>') {
        text = CtlTextMlSkipSpace(text);
        // White space before the '>' is no parameter.
        if (!*text || *text == u'>')
            break;
        const char16_t* const context = text;
        int32_t index = -1;
        if (!TokenTableMatch(CtlTextMlTables().m_params, &text, &index)) {
            CtlTextMlReport(
                u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name "
                u"detected. Context: \"%s\".",
                context);
            // Drops the name together with the value attached to it, up to the next white space,
            // so one unknown parameter normally costs one report.
            text = CtlTextMlSkipValue(text);
            continue;
        }
        const uint32_t bit = CtlTextMlParamBit(uint32_t(index));
        if (params->specifiedParams & bit) {
            // The first occurrence wins; the value that follows is read as the next name.
            CtlTextMlReport(
                u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter "
                u"found and ignored. Full Context: \"%s\".",
                fullContext);
            continue;
        }
        const char16_t* end = CtlTextMlConvertParamValue(text, uint32_t(index), params);
        if (!end) {
            // Two lookups: the parameter gives its value type and the type gives the message. An
            // unknown name after "halign=" has index 0 and type 0, hence the alignment message.
            CtlTextMlReport(s_ctlTextMlValueErrors[s_ctlTextMlParamTypes[index]], context);
            text = CtlTextMlSkipValue(text);
            continue;
        }
        // Set only after the value has been read, so a malformed first occurrence does not block a
        // correct one later in the same tag.
        params->specifiedParams |= bit;
        text = end;
    }
    // Leaves the '>' unread, for ParseTag to step over.
    return text;
}

const char16_t* CtlTextMl::ParseTag(const char16_t* text, uint32_t* tagCode,
                                    CtlTextMlTagParams* params) {
    ASSERT(text && *text == u'<');
    ASSERT(tagCode);
    ASSERT(params);
    const char16_t* const context = text;
    int32_t index = -1;
    // A match moves text past the name, but context keeps the position of the '<' for the report
    // of an unknown tag.
    if (TokenTableMatch(CtlTextMlTables().m_tags, &text, &index)) {
        *tagCode = s_ctlTextMlTagCodes[index];
        // For "<c=@Warning>" the name takes "<c" and the series starts at "=@Warning>". The bare
        // "=" is the value parameter, the name ends at the '>', and params.value becomes
        // 0xFFED0002.
        text = ConvertParamSeries(text, params);
    } else {
        CtlTextMlReport(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".",
                        context);
        *tagCode = CTLTEXTML_TAG_INVALID;
        // Without this the caller would see the parameters of whichever tag used params before.
        params->specifiedParams = 0;
        while (*text && *text != u'>')
            ++text;
    }
    // The terminator is never stepped over, so a caller that loops until it meets the terminator
    // stops correctly after an unfinished tag.
    return *text ? text + 1 : text;
}

bool CtlTextMlOpenTagsUpdate(CtlTextMlOpenTags* openTags, uint32_t tagCode,
                             const CtlTextMlTagParams& params) {
    ASSERT(openTags);
    // Breaks, images and the invalid tag carry no paired bit; they leave the stack, and with it
    // the run style, as it was.
    if (!(tagCode & CTLTEXTML_TAG_PAIRED))
        return false;
    // The mask removes the paired and closing bits, so that an opening and a closing tag compare
    // equal.
    const uint32_t tagId = tagCode & CTLTEXTML_TAG_ID_MASK;
    if (!(tagCode & CTLTEXTML_TAG_CLOSE)) {
        // The entry keeps its own copy of the parameters, because the caller's params may be
        // reused for the next tag.
        openTags->Add({tagId, params});
        return true;
    }
    // The test comes before the decrement, so i runs from m_count - 1 down to 0 and an empty stack
    // skips the loop. Spans may overlap: in "<b><c></b>" the closing tag removes the bold entry
    // and leaves the colour open.
    for (uint32_t i = openTags->m_count; i--;) {
        if ((*openTags)[i].tagId == tagId) {
            openTags->Delete(i);
            break;
        }
    }
    return true;
}

// Each of red, green and blue raised by delta and held at 255; alpha kept.
static uint32_t CtlTextMlBrighten(uint32_t color, uint32_t delta) {
    uint32_t result = color & 0xFF000000;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        // Each channel is added up in its own 32-bit word, so an overflow is held at 255 and does
        // not carry into the next channel. With delta 30, 0xFFA0F5F8 becomes 0xFFBEFFFF: 160 turns
        // into 190, while 245 and 248 both reach the limit.
        uint32_t channel = ((color >> shift) & 0xFF) + delta;
        result |= (channel > 0xFF ? 0xFF : channel) << shift;
    }
    return result;
}

void CtlTextMlApplyTagStack(const CtlTextMlStyle& baseStyle, const CtlTextMlOpenTags& openTags,
                            CtlTextMlStyle* style) {
    ASSERT(style);
    *style = baseStyle;
    // The style is made anew from the base instead of undoing a closed tag, so closing an inner
    // colour brings the outer one back by itself. Later entries overwrite colours, fonts and
    // anchors, while effects are combined and indents add up.
    for (uint32_t i = 0; i < openTags.m_count; ++i) {
        const CtlTextMlTagParams& params = openTags[i].params;
        auto given = [&params](uint32_t index) {
            return (params.specifiedParams & CtlTextMlParamBit(index)) != 0;
        };
        switch (openTags[i].tagId) {
            case CTLTEXTML_TAG_A:
                style->inAnchor = 1;
                style->anchorId = given(CTLTEXTML_PARAM_VALUE) ? int32_t(params.value) : -1;
                // The hover colour follows from the link colour unless the tag names one, so the
                // hoverColor= test has to come after this. With neither given, both colours stay
                // as they were.
                if (given(CTLTEXTML_PARAM_COLOR)) {
                    style->linkColor = params.color;
                    style->linkHoverColor = CtlTextMlBrighten(params.color, 30);
                }
                if (given(CTLTEXTML_PARAM_HOVER_COLOR))
                    style->linkHoverColor = params.hoverColor;
                // An anchor without text= gets an empty string, so it does not inherit the text of
                // an anchor opened before it.
                StrCopy(style->anchorText, given(CTLTEXTML_PARAM_TEXT) ? params.text : u"",
                        CTLTEXTML_TEXT_CHARS);
                break;
            case CTLTEXTML_TAG_B:
                style->textEffects |= GR_FONT_BOLD;
                break;
            case CTLTEXTML_TAG_C:
                // A tag without a usable value means opaque white, not the frame text style's own
                // colour, which alpha 0 stands for.
                style->textColor = given(CTLTEXTML_PARAM_VALUE) ? params.value : 0xFFFFFFFF;
                break;
            case CTLTEXTML_TAG_FONT:
                // Without a value the run goes back to the frame's own text style, even when the
                // base style or an outer tag had chosen another.
                style->textStyle = given(CTLTEXTML_PARAM_VALUE) ? int32_t(params.value) : -1;
                break;
            case CTLTEXTML_TAG_INDENT:
            case CTLTEXTML_TAG_LI:
                // Both tags add one level to what the base style and the outer tags have set, so a
                // list item inside an indent stands two levels in.
                style->indentLevel += 1;
                break;
            case CTLTEXTML_TAG_U:
                style->textEffects |= GR_FONT_UNDERLINE;
                break;
            case CTLTEXTML_TAG_S:
                style->textEffects |= GR_FONT_STRIKEOUT;
                break;
            default:
                // CtlTextMlOpenTagsUpdate stores paired tags only, so getting here means that a
                // tag was given the paired bit without a case in this switch.
                ASSERT_TEXT(false, "paired tag");
                break;
        }
    }
}

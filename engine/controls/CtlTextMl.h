// engine/controls/CtlTextMl.h: the markup text control and its markup language: the tags, their
// parameters and values, the colour names, the run style that the open tags make, and the
// diagnostics of a malformed text. Call on the frame system's thread. The language is lenient:
// every error is logged (severity 2) and the offending tag or parameter skipped.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/controls/Ctl.h"
#include "engine/gr/GrModel.h"

// A tag code: the tag id in bits 0-29, the paired bit for a tag that opens a span and has a
// closing form, and the closing bit for that form.
constexpr uint32_t CTLTEXTML_TAG_ID_MASK = 0x3FFFFFFF;
constexpr uint32_t CTLTEXTML_TAG_PAIRED = 0x40000000;
constexpr uint32_t CTLTEXTML_TAG_CLOSE = 0x80000000;

// Tag ids.
enum : uint32_t {
    CTLTEXTML_TAG_BR = 0,
    CTLTEXTML_TAG_BRX = 1,   // a break of one and a half lines
    CTLTEXTML_TAG_IMG = 2,
    CTLTEXTML_TAG_P = 3,       // a break of two lines
    CTLTEXTML_TAG_QUOTE = 4,   // the next characters are text, not tags
    CTLTEXTML_TAG_A = 5,       // an anchor (link)
    CTLTEXTML_TAG_B = 6,
    CTLTEXTML_TAG_C = 7,   // text colour
    CTLTEXTML_TAG_FONT = 8,
    CTLTEXTML_TAG_INDENT = 9,
    CTLTEXTML_TAG_LI = 10,
    CTLTEXTML_TAG_U = 11,
    CTLTEXTML_TAG_S = 12,
    CTLTEXTML_TAG_INVALID = 13,   // a name that is not a tag: it does nothing
};

// Tag parameters by index; bit i of specifiedParams is set when parameter i was given and parsed.
enum : uint32_t {
    CTLTEXTML_PARAM_HALIGN = 0,
    CTLTEXTML_PARAM_ART_SIZE = 1,
    CTLTEXTML_PARAM_CONSUME_V = 2,
    CTLTEXTML_PARAM_FILE_ID = 3,
    CTLTEXTML_PARAM_COLOR = 4,
    CTLTEXTML_PARAM_SIZE = 5,
    CTLTEXTML_PARAM_HOVER_COLOR = 6,
    CTLTEXTML_PARAM_TEXT_FLOW = 7,
    CTLTEXTML_PARAM_VIEW_POS = 8,
    CTLTEXTML_PARAM_VIEW_SIZE = 9,
    CTLTEXTML_PARAM_VALUE = 10,   // the bare "=": image index, anchor id, colour, style, count
    CTLTEXTML_PARAM_TEXT = 11,
    TAG_PARAMS = 12,
};

constexpr uint32_t CtlTextMlParamBit(uint32_t index) {
    return 1u << index;
}

// What an image needs before it is placed, once its defaults are filled in.
constexpr uint32_t REQUIRED_TAG_PARAMS =
    CtlTextMlParamBit(CTLTEXTML_PARAM_HALIGN) | CtlTextMlParamBit(CTLTEXTML_PARAM_ART_SIZE) |
    CtlTextMlParamBit(CTLTEXTML_PARAM_VIEW_POS) | CtlTextMlParamBit(CTLTEXTML_PARAM_VIEW_SIZE);

// Image alignments (halign=).
enum : uint32_t {
    CTLTEXTML_ALIGN_CENTER = 1,
    CTLTEXTML_ALIGN_LEFT = 2,
    CTLTEXTML_ALIGN_RIGHT = 3,
};

// Wide characters of a text= value and of a style's anchor text, the terminator included.
constexpr uint32_t CTLTEXTML_TEXT_CHARS = 128;

// The parameters of one parsed tag. Only the fields whose bit is set in specifiedParams hold a
// value; colours are ARGB.
struct CtlTextMlTagParams {
    uint32_t specifiedParams;
    Vector2 artSize;
    uint32_t halign;
    uint32_t consumeV;   // non-zero: the image takes its height out of the text flow
    uint32_t fileId;     // archive file id
    uint32_t textFlow;
    uint32_t color;
    Vector2 size;
    uint32_t hoverColor;
    Vector2 viewPos;
    Vector2 viewSize;
    uint32_t value;
    char16_t text[CTLTEXTML_TEXT_CHARS];
};

// The formatting of a run of text. The control keeps a base style; the open tags change a copy.
struct CtlTextMlStyle {
    int32_t anchorId;   // -1 for an anchor without an id
    uint32_t linkColor;
    uint32_t linkStyle;   // the anchor buttons' text style value
    uint32_t linkHoverColor;
    uint32_t textColor;     // alpha 0: the frame text style's own colour
    uint32_t textEffects;   // GR_FONT_BOLD, GR_FONT_STRIKEOUT, GR_FONT_UNDERLINE from the tags
    int32_t textStyle;      // -1: the frame's own text style
    uint32_t indentLevel;
    uint32_t inAnchor;
    char16_t anchorText[CTLTEXTML_TEXT_CHARS];
};

// One paired tag opened and not yet closed.
struct CtlTextMlOpenTag {
    uint32_t tagId;
    CtlTextMlTagParams params;
};

// The open tags, oldest first. The layout keeps one per thread, shared by the thread's markup
// controls (passes do not nest), and empties it at the start of every pass.
using CtlTextMlOpenTags = TArray<CtlTextMlOpenTag>;

namespace CtlTextMl {

// Recognises the tag at text (which points at a '<') and parses its parameters into params.
// *tagCode gets the tag's code, CTLTEXTML_TAG_INVALID for an unknown name (reported, and skipped
// with everything up to its '>'). Returns the position after the tag's '>', or that of the
// terminator when the text ends inside the tag.
const char16_t* ParseTag(const char16_t* text, uint32_t* tagCode, CtlTextMlTagParams* params);

// The parameters after a tag's name. Returns the position of the tag's '>' or of the terminator.
const char16_t* ConvertParamSeries(const char16_t* text, CtlTextMlTagParams* params);

// One unsigned value: "#RRGGBB" (opaque ARGB), "@colour name", "$text style tag", "0x" and up to
// eight hex digits, or decimal digits. Returns the position after it, or null with *value set to
// 0xFFFFFFFF when the text is no such value. warnSeparator logs a ',' or '.' that ends decimal
// digits (the value read so far stands).
const char16_t* ConvertParamUnsigned(const char16_t* text, uint32_t* value, bool warnSeparator);

// "(a, b, ...)" with dimensions whole numbers. Returns the position after the ')', or that of a
// '>' or the terminator that ends the coordinate early; null on failure, with every dimension
// not read set to 0.
const char16_t* ConvertParamCoordinateFloat(const char16_t* text, uint32_t dimensions,
                                            float* values);

}   // namespace CtlTextMl

// Formats one diagnostic and logs it with severity 2, cut after its first '>' so that a context
// quoted from the text ends with the tag it names.
void CtlTextMlReport(const char16_t* format, ...);

// Pushes an opening paired tag; a closing one removes the most recent entry with its id, wherever
// it stands (none: nothing changes). True for any paired tag: the run style must be made again.
bool CtlTextMlOpenTagsUpdate(CtlTextMlOpenTags* openTags, uint32_t tagCode,
                             const CtlTextMlTagParams& params);

// The base style a control starts with: the anchor colours and text style value, no text effects,
// the frame's own text style.
CtlTextMlStyle CtlTextMlDefaultStyle();

// The style of the next run: the base style with every open tag applied, oldest first.
void CtlTextMlApplyTagStack(const CtlTextMlStyle& baseStyle, const CtlTextMlOpenTags& openTags,
                            CtlTextMlStyle* style);

// ---- The control ----

// Styles.
constexpr uint32_t CTLTEXTML_STYLE_SINGLE_LINE = 0x2000;    // no wrapping
constexpr uint32_t CTLTEXTML_STYLE_HIDE_ANCHORS = 0x4000;   // anchors reported, not shown
constexpr uint32_t CTLTEXTML_STYLE_CLICK_ON_PRESS = 0x8000;

// Child codes.
enum : uint32_t {
    CTLTEXTML_CHILD_IMAGE = 0,
    CTLTEXTML_CHILD_ANCHOR_IMAGE = 1,
    CTLTEXTML_CHILD_ANCHOR_BUTTON = 2,
};

// Messages.
enum : uint32_t {
    CTLTEXTML_MSG_DECODE_AGAIN = 70,
    CTLTEXTML_MSG_GET_ANCHOR_TEXT = 71,        // payload CtlTextMlAnchorQuery, out char16_t*
    CTLTEXTML_MSG_GET_ANCHOR_TARGET = 72,      // payload CtlTextMlAnchorQuery, out char16_t*
    CTLTEXTML_MSG_GET_DECODED_TEXT = 73,       // out TArray<char16_t>*
    CTLTEXTML_MSG_GET_CODED_TEXT = 74,         // out TArray<char16_t>*
    CTLTEXTML_MSG_SET_LINK_COLOR = 75,         // const u32*
    CTLTEXTML_MSG_SET_LINK_STYLE = 76,         // u32
    CTLTEXTML_MSG_SET_LINK_HOVER_COLOR = 77,   // const u32*
    CTLTEXTML_MSG_SET_TEXT_COLOR = 78,         // const u32*
    CTLTEXTML_MSG_SET_FILTER_DECODED = 79,     // u32
    CTLTEXTML_MSG_SET_TEXT_EFFECTS = 80,       // u32
    CTLTEXTML_MSG_SET_CODED_TEXT = 82,         // coded string
    CTLTEXTML_MSG_SET_CODED = 83,              // CtlTextMlSetCodedMsg
};

// Notifications to the parent.
enum : uint32_t {
    CTLTEXTML_NOTIFY_ANCHORS = 6,          // p1 const CtlTextMlAnchorList*
    CTLTEXTML_NOTIFY_ANCHOR_CLICK = 7,     // p1 anchor id, p2 the child's p2
    CTLTEXTML_NOTIFY_FILTER_DECODED = 8,   // p2 TArray<char16_t>*, changeable
    CTLTEXTML_NOTIFY_DECODED = 9,          // p1 the decode parameter
};

struct CtlTextMlAnchorQuery {
    int32_t anchorId;
    uint32_t maxChars;
};

struct CtlTextMlAnchorText {
    int32_t anchorId;
    char16_t* text;
};
struct CtlTextMlAnchorList {
    const CtlTextMlAnchorText* entries;   // null when count is 0
    uint32_t count;
};

struct CtlTextMlSetCodedMsg {
    const char16_t* codedText;
    uint32_t imageCount;
    const char16_t* const* imageFilenames;
};

namespace CtlTextMl {

// What an anchor button carries as its user data.
struct AnchorParam {
    int32_t anchorId;
    char16_t anchorText[CTLTEXTML_TEXT_CHARS];
};

// Places or skips an image; position is the bottom-left corner.
using FImage = void (*)(const CtlTextMlStyle& style, HGrMaterial material, const Vector2& position,
                        const Vector2& size, const Vector2& artSize, const Vector2& viewPos,
                        const Vector2& viewSize, FrameId frameId);
// Lays out as much of count characters as fits; count gets the number placed, pen the flow
// position after them, bounds what they covered.
using FRun = void (*)(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen, RectF* bounds,
                      uint32_t* count, const char16_t* text, FrameId frameId);

void Markup(const CtlTextMlStyle& baseStyle, float fontHeight, const RectF& bounds,
            RectF* contentRect, const char16_t* text, const HGrMaterial* images,
            uint32_t imageCount, FImage imageCallback, FRun runCallback, FrameId frameId);

// Places an image tag on rect (the cursor); false when the image fails.
bool MarkupTagImage(const CtlTextMlTagParams& params, const CtlTextMlStyle& style, RectF* rect,
                    RectF* bounds, const HGrMaterial* images, uint32_t imageCount,
                    const char16_t* context, FImage imageCallback, FrameId frameId);

}   // namespace CtlTextMl

// Create parameter: a coded string or null.
uint32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* payload, void* out);

void CtlTextMlSetCodedText(FrameId frameId, const char16_t* codedText);
void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText);
void CtlTextMlGetAnchorText(FrameId frameId, int32_t anchorId, char16_t* text, uint32_t maxChars);
void CtlTextMlGetAnchorTarget(FrameId frameId, int32_t anchorId, char16_t* text, uint32_t maxChars);

// The bullet of list items, shared by every markup control of the thread; null file releases it.
void CtlTextMlSetListBullet(const char16_t* filename, const Vector2* artSize,
                            const Vector2* viewPos, const Vector2* size, const Vector2* offset);

// engine/frame/FrameText.h: fonts, text styles and text layout of the frame system, and the
// decoding of coded strings for frames. Call only on the main event context's thread. Fonts are
// registered per font set, scale step and height index at interface start-up and built on first
// use; text is laid out in frame units, y upward, and drawn as renderer text models that the
// caller owns.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrFont.h"

// As a style argument: the frame's own text style.
constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

// Character range of one font file. last is one past the range's last character, as the
// renderer's file ranges take it.
struct FrameFontRange {
    uint32_t first;
    uint32_t last;
};

// Text flags of the layout.
enum : uint32_t {
    FRAME_TEXT_CENTER_H = 0x1,
    FRAME_TEXT_RIGHT = 0x2,   // else left
    FRAME_TEXT_CENTER_V = 0x4,
    FRAME_TEXT_BOTTOM = 0x8,   // else top
    FRAME_TEXT_SINGLE_LINE = 0x10,
};

// One laid-out line.
struct FrameTextLine {
    const char16_t* start;
    uint32_t shown;      // characters drawn
    uint32_t consumed;   // characters used up, the break character included
    float x0, y0, x1, y1;
};

// Optional in/out record of the layout.
struct FrameTextParams {
    enum : uint32_t {
        FLAG_BOUNDS = 0x1,   // bounds of all laid-out lines wanted
        FLAG_CHARS = 0x2,    // characters consumed wanted
        FLAG_LINES = 0x4,    // line records wanted (appended)
        FLAG_FLOW = 0x8,     // the text continues after the previous one at flow
    };
    uint32_t flags;
    RectF* bounds;
    uint32_t* chars;
    TArray<FrameTextLine>* lines;
    // x: where the previous text's last line ended, from the rectangle's left; y: the downward
    // shift accumulated so far. Updated for the next text.
    Vector2* flow;
};

// Payload of FRAME_MSG_TEXT_DECODED; the text is valid only during the message.
struct FrameMsgTextDecoded {
    uint32_t param;
    const char16_t* text;
};

// Payload of a text-draw request (FrameMsgSendText): the arguments of FrameTextDraw.
struct FrameMsgText {
    const char16_t* text;
    uint32_t charCount;
    float x0, y0, x1, y1;
    uint32_t flags;
    int32_t style;
    uint32_t fontFlags;
    uint32_t color;
    FrameTextParams* params;
    TArray<HGrModel>* models;
};

// Fonts. fileNames and charRanges hold fileCount entries; a null name is a range without file.
void FrameFontRegister(uint32_t fontSet, uint32_t scaleStep, uint32_t heightIndex, uint32_t flags,
                       const uint32_t extents[2], uint32_t fileCount,
                       const char16_t* const* fileNames, const FrameFontRange* charRanges);
// Each out optional: a new font reference (the caller releases it), the height in frame units,
// the font flags.
void FrameFontGet(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags);
void FrameSetFontSetIndex(uint32_t fontSet);
void FrameSetFontScale(int32_t scaleStep);   // above -10
float FrameGetTextScale();
// The interface scale step: fonts and the screen in frame units follow it, everything is laid
// out again.
void FrameSetScale(int32_t scaleStep);
int32_t FrameGetScale();

// Text styles. color is ARGB 8888 with a non-zero alpha; markupTag (may be null) names the style
// in markup text.
void FrameTextStyleRegister(uint32_t style, uint32_t fontIndex, uint32_t fontFlags, uint32_t color,
                            const char16_t* markupTag);
int32_t FrameTextStyleFindByTag(const char16_t* textMlFontTag);   // -1 for none
void FrameSetTextStyle(FrameId frameId, int32_t style);           // FRAME_MSG_TEXT_STYLE
float FrameGetFontHeight(FrameId frameId);
float FrameGetTextStyleHeight(int32_t style);

// Decodes the coded string for the frame: FRAME_MSG_TEXT_DECODED {param, text} follows, in this
// call when every string is at hand. A pending decode of the same frame and param is dropped.
void FrameDecodeText(FrameId frameId, const char16_t* codedString, uint32_t param);

// Lays out count characters (a NUL ends them early) in rect and appends a text model per line to
// models. color 0 alpha: the style's colour. At least one of params and models is given.
void FrameTextDraw(FrameId frameId, const char16_t* text, uint32_t count, const RectF& rect,
                   uint32_t flags, int32_t style, uint32_t fontFlags, uint32_t color,
                   FrameTextParams* params, TArray<HGrModel>* models);
// The size of the laid-out text's bounds, (0, 0) when nothing was laid out.
Vector2 FrameTextMeasure(FrameId frameId, const char16_t* text, uint32_t count, const RectF& rect,
                         uint32_t flags, int32_t style, uint32_t fontFlags,
                         FrameTextParams* params);
// Sends a text-draw request (msgId from FRAME_MSG_EX) with the arguments of FrameTextDraw.
uint32_t FrameMsgSendText(FrameId frameId, uint32_t msgId, const char16_t* text, uint32_t charCount,
                          const RectF& rect, uint32_t flags, int32_t style, uint32_t fontFlags,
                          uint32_t color, FrameTextParams* params, TArray<HGrModel>* models);

// Lays the text out with FrameTextDraw into one of the frame's content layers, only while that
// layer is being rebuilt. With models the caller keeps the appended models in its list and the
// layer holds its own references; without, the layer takes them.
void FrameContentAddText(FrameId frameId, const char16_t* text, uint32_t count, const RectF* rect,
                         uint32_t flags, int32_t style, uint32_t fontFlags, uint32_t color,
                         FrameTextParams* params, TArray<HGrModel>* models, uint32_t layer);

// A text that a control asks to be drawn on its behalf (messages 84, 89 to 91 of the controls).
struct FrameContentTextDesc {
    const char16_t* text;
    uint32_t charCount;
    RectF rect;
    uint32_t flags;
    uint32_t fontFlags;
    uint32_t reserved;   // carried for the sender, not read here
    FrameTextParams* params;
    TArray<HGrModel>* models;
};

// FrameContentAddText into layer 6 in the frame's own text style and colour.
void FrameContentAddTextDesc(FrameId frameId, const FrameContentTextDesc* desc);

// engine/controls/CtlTextMl.cpp: the markup text control: decoding, the layout pass over the
// decoded markup, the run and image callbacks of drawing, measuring and layout, the anchor
// children and the messages.
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlTextBtn.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"

namespace {
// Layer number for the drawn text runs. The mask below is derived from it, 1 << 6 = 64, so a
// rebuild for other layers is skipped.
constexpr uint32_t CTLTEXTML_LAYER = 6;
constexpr uint32_t CTLTEXTML_LAYERS = 1u << CTLTEXTML_LAYER;
constexpr uint32_t CTLTEXTML_MOUSE_ALL = 0x3f;
constexpr uint32_t CTLTEXTML_ANCHOR_MOUSE = 0x11;
constexpr uint32_t CTLTEXTML_QUOTE_ALL = 0xFFFFFFFF;
constexpr uint32_t CTLTEXTML_TEXTURE_FLAGS = 0x30;
constexpr uint32_t CTLTEXTML_MATERIAL_FLAGS = CTL_MATERIAL_FLAGS;
constexpr uint32_t CTLTEXTML_TEXOP = 7;

// An image that text runs beside. A nonzero flow means that ending the image also gives the text
// its margin back; with 0 only the lower limit of the text area changes.
struct CtlTextMlFloat {
    uint32_t flow;
    RectF rect;
};

// The list bullet, kept per thread and shared by the controls drawn on it. It owns its material.
// The zero sizes of a fresh value mean that no bullet is drawn.
struct CtlTextMlBullet {
    HGrMaterial material = nullptr;
    Vector2 artSize = {};
    Vector2 viewPos = {};
    Vector2 size = {};
    Vector2 offset = {};
};

// State of one control. The arrays of handles and raw pointers own what they point to, and Destroy
// must release it, because TArray only frees its own storage.
struct CtlTextMlData {
    void Create(const FrameMsgHdr* hdr, void* createParam);
    void Destroy();

    // Holds two zero-terminated strings back to back: the coded text, then from decodedStart on
    // the decoded text. Code that reads it up to the first terminator therefore sees only the
    // coded part.
    TArray<char16_t> text{128};
    TArray<char16_t> filtered{128};   // the decoded text handed to the filter, kept for reuse
    // Index into text where the decoded string begins, or -1 while no decoded text is there. An
    // index stays valid when the array grows, which a pointer would not.
    int32_t decodedStart = -1;
    uint32_t filterDecoded = 0;
    FrameId frameId = 0;
    CtlTextMlStyle baseStyle = {};
    TArray<CtlTextMlAnchorText> anchorTexts{32};
    TArray<CtlTextMl::AnchorParam*> anchorParams{64};
    TArray<HGrMaterial> images{64};
};

// Stack of open paired tags. Markup clears it on entry, so a callback must not start another
// markup pass on the same thread.
thread_local CtlTextMlOpenTags s_openTags;
thread_local CtlTextMlBullet s_bullet;
// Set only around the passes whose run callback stores something: layout and anchor collection.
// Drawing and measuring leave it null.
thread_local CtlTextMlData* s_markupData;
}   // namespace

static CtlTextMlData* CtlTextMlGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlTextMlData>(hdr);
}

// The control whose layout pass is running: the run callbacks that keep state reach it here.
static CtlTextMlData* CtlTextMlGetData(FrameId frameId) {
    // Catches a state-keeping callback used in a pass that did not set s_markupData, or one
    // running for another frame.
    ASSERT_TEXT(s_markupData && s_markupData->frameId == frameId, "s_markupData");
    return s_markupData;
}

static bool RectIsEmpty(const RectF& rect) {
    return rect.x0 >= rect.x1 || rect.y0 >= rect.y1;
}

// Both rectangles must be non-empty: a zero rectangle would pull the origin into the union. Markup
// tests for that before it calls this.
static void RectUnion(RectF* dest, const RectF& rect) {
    dest->x0 = std::min(dest->x0, rect.x0);
    dest->y0 = std::min(dest->y0, rect.y0);
    dest->x1 = std::max(dest->x1, rect.x1);
    dest->y1 = std::max(dest->y1, rect.y1);
}

// A textStyle of -1 means the frame's own font, whose height the caller passes in.
static float CtlTextMlStyleHeight(const CtlTextMlStyle& style, float fontHeight) {
    return style.textStyle == -1 ? fontHeight : FrameGetTextStyleHeight(style.textStyle);
}

// The caller owns the returned material and must release it. The texture handle is needed only
// while the material is built.
static HGrMaterial CtlTextMlCreateMaterial(const char16_t* filename, uint32_t layerArg) {
    HGrTexture texture = GrTextureCreateFromFile(filename, CTLTEXTML_TEXTURE_FLAGS);
    ASSERT(texture);
    const uint32_t texOp = CTLTEXTML_TEXOP;
    const uint32_t layerFlags = layerArg;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                            CTLTEXTML_MATERIAL_FLAGS, 0);
    HandleRelease(texture);
    ASSERT(material);
    return material;
}

static HGrMaterial CtlTextMlCreateImageMaterial(const char16_t* filename) {
    return CtlTextMlCreateMaterial(filename, 410);
}

// Images whose bottom the text has reached stop narrowing it.
static void CtlTextMlEndFloats(TArray<CtlTextMlFloat>* floats, const RectF& bounds,
                               float fontHeight, RectF* cursor, Vector2* pen) {
    bool removed = false;
    bool marginReturned = false;
    // cursor->y0 is the highest bottom edge among the active images. With bottoms at 40 and 60 it
    // is 60: the image at 40 stays, since 60 > 40, and the one at 60 ends. The index advances only
    // when nothing is deleted, so the entry that moves into the gap is not skipped.
    for (uint32_t i = 0; i < floats->Count();) {
        const CtlTextMlFloat entry = (*floats)[i];
        if (cursor->y0 > entry.rect.y0) {
            ++i;
            continue;
        }
        floats->Delete(i);
        removed = true;
        if (!entry.flow)
            continue;
        pen->x = 0;
        // The cursor was moved inward on the side where the image stands, so comparing edges tells
        // left from right. The margin returns to the edge of the whole bounds.
        if (cursor->x0 > entry.rect.x0) {
            cursor->x0 = bounds.x0;
            marginReturned = true;
        }
        if (cursor->x1 < entry.rect.x1) {
            cursor->x1 = bounds.x1;
            marginReturned = true;
        }
    }
    if (!removed)
        return;
    // The lower limit falls back to the bounds and is then raised again by the images still
    // active. In the example with bottoms 40 and 60, it goes from 60 to 40.
    cursor->y0 = bounds.y0;
    // A line already begun at the narrow width cannot continue at the new one, so the pen's offset
    // is folded into the cursor and the text moves down one line. The 2 is the same line gap that
    // Markup adds to the font height.
    if (marginReturned) {
        cursor->y1 += pen->y - fontHeight - 2;
        pen->y = 0;
    }
    for (const CtlTextMlFloat& entry : *floats)
        cursor->y0 = std::max(cursor->y0, entry.rect.y0);
}

// Places one image in rect and shrinks rect to the area left for text; bounds receives the image's
// own rectangle. Returns false, with both untouched, when a parameter is missing or bad.
// Coordinates grow upward, so y1 is the top edge and text moves toward y0.
bool CtlTextMl::MarkupTagImage(const CtlTextMlTagParams& tagParams, const CtlTextMlStyle& style,
                               RectF* rect, RectF* bounds, const HGrMaterial* images,
                               uint32_t imageCount, const char16_t* context, FImage imageCallback,
                               FrameId frameId) {
    // A working copy, because defaults are filled in below while the caller still reads the
    // original flags.
    CtlTextMlTagParams params = tagParams;
    auto has = [&params](uint32_t index) {
        return (params.specifiedParams & CtlTextMlParamBit(index)) != 0;
    };
    if (has(CTLTEXTML_PARAM_VIEW_SIZE) && !has(CTLTEXTML_PARAM_ART_SIZE))
        CtlTextMlReport(
            u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a "
            u"view size without also specifying the artwork size. Context: \"%s\".",
            context);
    if (has(CTLTEXTML_PARAM_VALUE) && has(CTLTEXTML_PARAM_FILE_ID))
        CtlTextMlReport(
            u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify "
            u"both an image index and a file ID. Only one will be used. Context: "
            u"\"%s\".",
            context);

    HGrMaterial material = nullptr;
    if (has(CTLTEXTML_PARAM_VALUE)) {
        // With no images loaded, any index fails here. The report guards imageCount - 1, which
        // would wrap around for a count of zero.
        if (params.value >= imageCount) {
            CtlTextMlReport(
                u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag "
                u"is %u, but only %u image filenames have been specified (max image "
                u"index = %u). Context: \"%s\".",
                params.value, imageCount, imageCount ? imageCount - 1 : 0, context);
            return false;
        }
        // A duplicate handle lets the single release at the end serve both sources: the control's
        // list keeps its own handle, while a material made from a file id is owned here alone.
        material = static_cast<HGrMaterial>(HandleDuplicate(images[params.value]));
    } else if (has(CTLTEXTML_PARAM_FILE_ID)) {
        // File id 0 names no file; asking the archive about it would be a caller fault.
        if (!params.fileId || !FileIdExists(nullptr, params.fileId, 0)) {
            CtlTextMlReport(
                u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using "
                u"file ID %u does not exist in this client's archive. Context: \"%s\".",
                params.fileId, context);
            return false;
        }
        char16_t path[3];
        BuildArchiveFilePath(params.fileId, path);
        material = CtlTextMlCreateImageMaterial(path);
    } else {
        CtlTextMlReport(
            u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of "
            u"an image tag must be specified. Examples: \"img=3\" or \"img "
            u"fileId=1337\". Context: \"%s\".",
            context);
        return false;
    }

    bool placed = false;
    if (!has(CTLTEXTML_PARAM_SIZE)) {
        CtlTextMlReport(
            u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag "
            u"must be specified. Example: \"size=(32,32)\" Context: \"%s\".",
            context);
    } else {
        // Only size is required. A tag with nothing but size=(32,32) gets an artwork size and view
        // size of (32,32) and a view position of (0,0), so it shows the whole artwork,
        // left-aligned.
        if (!has(CTLTEXTML_PARAM_HALIGN))
            params.halign = CTLTEXTML_ALIGN_LEFT;
        if (!has(CTLTEXTML_PARAM_ART_SIZE))
            params.artSize = params.size;
        if (!has(CTLTEXTML_PARAM_VIEW_POS))
            params.viewPos = {0, 0};
        if (!has(CTLTEXTML_PARAM_VIEW_SIZE))
            params.viewSize = params.size;
        if (!has(CTLTEXTML_PARAM_CONSUME_V))
            params.consumeV = 0;
        params.specifiedParams |= REQUIRED_TAG_PARAMS;
        // Besides being invisible, an artwork size of zero would become a divisor when the texture
        // window is computed in CtlTextMlCreateImage.
        if (params.size.x == 0 || params.size.y == 0 || params.artSize.x == 0 ||
            params.artSize.y == 0 || params.viewSize.x == 0 || params.viewSize.y == 0) {
            CtlTextMlReport(
                u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have "
                u"dimensions greater than zero. Context: \"%s\".",
                context);
        } else {
            const Vector2 size = params.size;
            // For a rect from 0 to 200 and an image 32 wide, x is 0 when left-aligned, 100 - 16 =
            // 84 when centred and 200 - 32 = 168 when right-aligned.
            float x = rect->x0;
            if (params.halign == CTLTEXTML_ALIGN_CENTER)
                x = (rect->x0 + rect->x1) / 2 - size.x / 2;
            else if (params.halign == CTLTEXTML_ALIGN_RIGHT)
                x = rect->x1 - size.x;
            // The position is the lower-left corner: the image hangs from the top of the remaining
            // area.
            const Vector2 position = {x, rect->y1 - size.y};
            imageCallback(style, material, position, size, params.artSize, params.viewPos,
                          params.viewSize, frameId);
            *bounds = {x, rect->y1 - size.y, x + size.x, rect->y1};
            // No text runs beside a centred image. The zero width makes rect empty, which tells
            // Markup to take over only the new top edge and keep its margins.
            if (params.halign == CTLTEXTML_ALIGN_CENTER) {
                rect->y1 -= size.y;
                rect->x0 = rect->x1 = 0;
            } else {
                if (params.halign == CTLTEXTML_ALIGN_RIGHT)
                    rect->x1 -= size.x;
                else
                    rect->x0 += size.x;
                // The area left is the strip beside the image, as high as the image. With consumeV
                // the top then drops to that same bottom edge, leaving an empty rect, so text
                // continues below the image at full width. The bottom must be computed before the
                // top moves.
                rect->y0 = rect->y1 - size.y;
                if (params.consumeV)
                    rect->y1 -= size.y;
            }
            placed = true;
        }
    }
    // The callback has returned, so this function's handle is dropped whether or not the image was
    // placed.
    HandleRelease(material);
    return placed;
}

// Walks the markup once, token by token: a tag changes the style stack or the cursor, and other
// text goes to runCallback as a run. Drawing, measuring, layout and anchor collection share this
// walk and differ only in their callbacks, which keeps their positions in step. A null
// imageCallback skips images and bullets altogether.
void CtlTextMl::Markup(const CtlTextMlStyle& baseStyle, float fontHeight, const RectF& bounds,
                       RectF* contentRect, const char16_t* text, const HGrMaterial* images,
                       uint32_t imageCount, FImage imageCallback, FRun runCallback,
                       FrameId frameId) {
    const float h = fontHeight;
    // The area still free for text. y1 moves down as lines are finished, and x0, x1 and y0 close
    // in while an image stands beside the text.
    RectF cursor = bounds;
    // Where the next run continues, as an offset from the cursor's top-left corner. Runs update
    // it, so text after a tag goes on in the same line. Code that moves to a new line folds pen.y
    // into cursor.y1 and clears the pen.
    Vector2 pen = {0, 0};
    uint32_t quote = 0;
    // Stays true once a run has been placed. An image that comes before any text then needs no
    // line break ahead of it.
    bool laidText = false;
    bool stop = false;
    bool styleDirty = false;
    TArray<CtlTextMlFloat> floats{12};
    RectF content = {0, 0, 0, 0};
    s_openTags.SetCount(0);
    CtlTextMlStyle style = baseStyle;

    while (*text && !stop) {
        float f = CtlTextMlStyleHeight(style, h);
        float lineHeight = f + 2;
        // A paired tag only marks the style as dirty; it takes effect here, just before the next
        // token. The li branch below depends on this delay for the position of its bullet.
        if (styleDirty) {
            const uint32_t oldIndent = style.indentLevel;
            CtlTextMlApplyTagStack(baseStyle, s_openTags, &style);
            styleDirty = false;
            const float newF = CtlTextMlStyleHeight(style, h);
            // Lines of different heights are not mixed. On a height change the text moves below
            // the current line, using the old height f, because that is the height of the line
            // being left.
            if (newF != f) {
                cursor.y1 += pen.y - f;
                pen = {0, 0};
            }
            f = newF;
            lineHeight = f + 2;
            // One indent level is three font heights. The levels are unsigned, so they are
            // converted before subtracting: going from 1 to 0 at h = 12 moves x0 by -36 instead of
            // wrapping.
            cursor.x0 += (float(style.indentLevel) - float(oldIndent)) * 3 * h;
        }
        // Stays empty for tokens that occupy no space, which keeps them out of the content
        // rectangle.
        RectF tokenBounds = {0, 0, 0, 0};

        // Inside a quote, '<' is ordinary text and falls through to the run branch.
        if (*text == u'<' && quote == 0) {
            const char16_t* tagStart = text;
            uint32_t tagCode = CTLTEXTML_TAG_INVALID;
            CtlTextMlTagParams params = {};
            // The loop relies on this moving text beyond the tag; tagStart keeps the old place as
            // context for image reports.
            text = CtlTextMl::ParseTag(text, &tagCode, &params);
            const uint32_t tagId = tagCode & CTLTEXTML_TAG_ID_MASK;
            if (tagCode & CTLTEXTML_TAG_PAIRED) {
                CtlTextMlOpenTagsUpdate(&s_openTags, tagCode, params);
                styleDirty = true;
                if (tagId == CTLTEXTML_TAG_LI && !(tagCode & CTLTEXTML_TAG_CLOSE)) {
                    // A list item starts on a new line, with or without a bullet.
                    cursor.y1 += pen.y - f;
                    pen = {0, 0};
                    // Without a bullet (none set, or one of no size) the item is only indented:
                    // its texture window would divide by a zero artwork size.
                    const bool bullet = s_bullet.artSize.x > 0 && s_bullet.artSize.y > 0 &&
                                        s_bullet.size.x > 0 && s_bullet.size.y > 0;
                    if (imageCallback && bullet) {
                        // A size on the li tag changes only how large the bullet appears; the part
                        // of the artwork shown still comes from s_bullet. The bullet sets no token
                        // bounds, so it does not add to the measured content.
                        const Vector2 size =
                            (params.specifiedParams & CtlTextMlParamBit(CTLTEXTML_PARAM_SIZE))
                                ? params.size
                                : s_bullet.size;
                        // The item's indent is not yet in cursor.x0, so one level, 3 * h, is added
                        // here. With h = 12, x0 = 0 and a bullet 8 wide, x is 0 - 8 - 6 + 36 = 22:
                        // the bullet ends at 30, half a font height before text that starts at 36.
                        const Vector2 position = {
                            cursor.x0 - size.x - h / 2 + 3 * h + s_bullet.offset.x,
                            cursor.y1 - size.y + s_bullet.offset.y};
                        imageCallback(style, s_bullet.material, position, size, s_bullet.artSize,
                                      s_bullet.viewPos, s_bullet.size, frameId);
                    }
                }
            } else if (tagId == CTLTEXTML_TAG_BR) {
                // Ends the current line. With y1 = 100, pen.y = -24 and f = 12, the new top is 100
                // - 24 - 12 = 64.
                cursor.y1 += pen.y - f;
                pen = {0, 0};
            } else if (tagId == CTLTEXTML_TAG_BRX) {
                cursor.y1 += pen.y - FramePixelCeil(1.5f * f);
                pen = {0, 0};
            } else if (tagId == CTLTEXTML_TAG_P) {
                cursor.y1 += pen.y - 2 * f;
                pen = {0, 0};
            } else if (tagId == CTLTEXTML_TAG_QUOTE) {
                // The value is the number of following characters to take literally, tags
                // included. Without a value the rest of the text is literal.
                quote = (params.specifiedParams & CtlTextMlParamBit(CTLTEXTML_PARAM_VALUE))
                            ? params.value
                            : CTLTEXTML_QUOTE_ALL;
            } else if (tagId == CTLTEXTML_TAG_IMG && imageCallback) {
                // Text already laid out would share its line with the image, so the cursor first
                // moves below it.
                if (laidText)
                    cursor.y1 += pen.y - lineHeight;
                pen = {0, 0};
                // MarkupTagImage works on a copy, so a rejected tag leaves the cursor's area as it
                // was.
                RectF placed = cursor;
                if (CtlTextMl::MarkupTagImage(params, style, &placed, &tokenBounds, images,
                                              imageCount, tagStart, imageCallback, frameId)) {
                    // An empty remainder means that nothing runs beside the image, as with a
                    // centred one or consumeV. Margins stay, only the top moves, and no float
                    // needs tracking.
                    if (RectIsEmpty(placed)) {
                        cursor.y1 = placed.y1;
                    } else {
                        // y0 takes the higher of the two bottoms, so text stops narrowing at the
                        // first image that ends. CtlTextMlEndFloats works from this value.
                        cursor = {placed.x0, std::max(cursor.y0, placed.y0), placed.x1, placed.y1};
                        const bool flowGiven =
                            (params.specifiedParams & CtlTextMlParamBit(CTLTEXTML_PARAM_TEXT_FLOW));
                        // Text flows back to the full margin after an image unless the tag says
                        // otherwise.
                        floats.Add({flowGiven ? params.textFlow : 1u, tokenBounds});
                    }
                }
            }
        } else {
            // A run ends at the terminator, at the next '<' or, within a quote, when the quoted
            // count is used up.
            uint32_t count = 0;
            if (quote > 0) {
                while (count < quote && text[count])
                    ++count;
                quote -= count;
            } else {
                while (text[count] && text[count] != u'<')
                    ++count;
            }
            RectF run = {cursor.x0, cursor.y0, cursor.x1, cursor.y1};
            if (cursor.y1 < cursor.y0) {
                // The text has already passed the lower limit, so the run gets no lower limit of
                // its own.
                run.y0 = -HUGE_VALF;
            } else {
                // Lowers the run's bottom to a whole number of lines so that a partly fitting line
                // is still laid. From y1 = 100 to y0 = 60 with lines of 14 there are 2.857 lines;
                // the missing 0.143 of a line is 2, so y0 becomes 58, room for three. An exact fit
                // gains one more full line.
                const float lines = (cursor.y1 - cursor.y0) / lineHeight;
                run.y0 = cursor.y0 - lineHeight * (1 - (lines - std::trunc(lines)));
            }
            // In and out: the callback gets the characters offered and stores how many it placed.
            // A callback that returns without touching it, as for hidden anchors, thereby consumes
            // the whole run.
            uint32_t placed = count;
            runCallback(style, run, &pen, &tokenBounds, &placed, text, frameId);
            // Images end when the run's last line has come down to the lower limit, or when the
            // run did not fit. In the second case the rest of the run is tried again in the
            // widened area on the next turn.
            if (tokenBounds.y0 + f <= cursor.y0 || placed < count)
                CtlTextMlEndFloats(&floats, bounds, f, &cursor, &pen);
            if (placed > 0) {
                laidText = true;
                // The following run must start on a new line. The bounds grow by that line too, so
                // that a trailing line break counts toward the measured height.
                if (text[placed - 1] == u'\n') {
                    pen.x = 0;
                    cursor.y1 -= lineHeight;
                    tokenBounds.y0 -= lineHeight;
                }
            }
            text += placed;
            // Leftover text ends the pass once the run's box reached the bottom of the bounds. It
            // also ends when nothing was placed, since the same run would otherwise be offered
            // forever.
            if (placed < count && (run.y0 <= bounds.y0 || placed == 0))
                stop = true;
        }

        if (!RectIsEmpty(tokenBounds)) {
            // The first occupied token replaces the zero rectangle, because a union with it would
            // stretch the content to the origin.
            if (RectIsEmpty(content))
                content = tokenBounds;
            else
                RectUnion(&content, tokenBounds);
        }
    }
    // Passes that do not need the extent give null. If nothing took up space, the result is a zero
    // rectangle.
    if (contentRect)
        *contentRect = content;
}

// ---- Run and image callbacks ----

static uint32_t CtlTextMlTextFlags(FrameId frameId) {
    return FrameTestStyles(frameId, CTLTEXTML_STYLE_SINGLE_LINE) ? uint32_t(FRAME_TEXT_SINGLE_LINE)
                                                                 : 0u;
}

// Callbacks that return early on this leave the count, pen and bounds untouched, so hidden anchor
// text is consumed without taking up room.
static bool CtlTextMlRunHidden(const CtlTextMlStyle& style, FrameId frameId) {
    return style.inAnchor && FrameTestStyles(frameId, CTLTEXTML_STYLE_HIDE_ANCHORS);
}

// The pointers are stored, not copied from: the text calls write their results through them, so
// the targets must outlive the call.
static FrameTextParams CtlTextMlRunParams(uint32_t flags, Vector2* pen, RectF* bounds,
                                          uint32_t* count, TArray<FrameTextLine>* lines) {
    return {flags, bounds, count, lines, pen};
}

// Lays out a run without drawing it, updating the pen, bounds and count just as the drawing call
// does. Lines are requested only when the caller passes an array for them.
static void CtlTextMlMeasure(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen,
                             RectF* bounds, uint32_t* count, const char16_t* text, FrameId frameId,
                             TArray<FrameTextLine>* lines) {
    const uint32_t flags = FrameTextParams::FLAG_BOUNDS | FrameTextParams::FLAG_CHARS |
                           FrameTextParams::FLAG_FLOW |
                           (lines ? uint32_t(FrameTextParams::FLAG_LINES) : 0u);
    // count is also an output of the call below, so the input length is read from it first.
    const uint32_t chars = *count;
    FrameTextParams params = CtlTextMlRunParams(flags, pen, bounds, count, lines);
    FrameTextMeasure(frameId, text, chars, rect, CtlTextMlTextFlags(frameId), style.textStyle,
                     style.textEffects, &params);
}

static void CtlTextMlDrawRun(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen,
                             RectF* bounds, uint32_t* count, const char16_t* text,
                             FrameId frameId) {
    if (CtlTextMlRunHidden(style, frameId))
        return;
    // Buttons made by the layout pass show anchor text. Here it is only measured, so that the pen
    // moves on and the text after the link lands in the right place.
    if (style.inAnchor) {
        CtlTextMlMeasure(style, rect, pen, bounds, count, text, frameId, nullptr);
        return;
    }
    const uint32_t chars = *count;
    FrameTextParams params = CtlTextMlRunParams(
        FrameTextParams::FLAG_BOUNDS | FrameTextParams::FLAG_CHARS | FrameTextParams::FLAG_FLOW,
        pen, bounds, count, nullptr);
    FrameContentAddText(frameId, text, chars, &rect, CtlTextMlTextFlags(frameId), style.textStyle,
                        style.textEffects, style.textColor, &params, nullptr, CTLTEXTML_LAYER);
}

static void CtlTextMlMeasureRun(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen,
                                RectF* bounds, uint32_t* count, const char16_t* text,
                                FrameId frameId) {
    if (!CtlTextMlRunHidden(style, frameId))
        CtlTextMlMeasure(style, rect, pen, bounds, count, text, frameId, nullptr);
}

// Creates the link buttons. Text outside anchors is measured only to move the pen, and is drawn
// later by CtlTextMlDrawRun.
static void CtlTextMlLayoutRun(const CtlTextMlStyle& style, const RectF& rect, Vector2* pen,
                               RectF* bounds, uint32_t* count, const char16_t* text,
                               FrameId frameId) {
    if (CtlTextMlRunHidden(style, frameId))
        return;
    if (!style.inAnchor) {
        CtlTextMlMeasure(style, rect, pen, bounds, count, text, frameId, nullptr);
        return;
    }
    CtlTextMlData* data = CtlTextMlGetData(frameId);
    TArray<FrameTextLine> lines;
    CtlTextMlMeasure(style, rect, pen, bounds, count, text, frameId, &lines);
    const uint32_t buttonStyles = FrameTestStyles(frameId, CTLTEXTML_STYLE_CLICK_ON_PRESS)
                                      ? CTL_TEXTBTN_STYLE_CLICK_ON_PRESS
                                      : 0;
    // Each line gets its own button, so a link wrapped over three lines becomes three buttons with
    // the same anchor id. CtlTextMlGetAnchorString joins their texts again.
    for (const FrameTextLine& line : lines) {
        FrameId button = FrameCreate(frameId, buttonStyles, CTLTEXTML_CHILD_ANCHOR_BUTTON,
                                     CtlTextBtnProc, nullptr, nullptr);
        auto* param = new CtlTextMl::AnchorParam;
        param->anchorId = style.anchorId;
        StrCopy(param->anchorText, style.anchorText, CTLTEXTML_TEXT_CHARS);
        // The control owns the parameter block; the button holds just a raw pointer in its user
        // data. The blocks live until the next layout pass or until the control is destroyed.
        data->anchorParams.Add(param);
        FrameSetUserData(button, reinterpret_cast<uintptr_t>(param));
        CtlTextBtnSetText(button, line.start, line.shown);
        uint32_t color = style.linkColor;
        FrameMsgSend(button, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
        uint32_t hover = style.linkHoverColor;
        FrameMsgSend(button, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
        uint32_t linkStyle = style.linkStyle;
        FrameMsgSend(button, CTL_TEXTBTN_MSG_SET_FONT_FLAGS, &linkStyle, nullptr);
        const Vector2 pos = {line.x0, line.y0};
        FrameSetPos(button, &pos);
    }
}

// Saves the text of anchors when no buttons are made for them. Runs end at tags, so an anchor with
// a tag inside it yields several entries with the same id.
static void CtlTextMlCollectRun(const CtlTextMlStyle& style, const RectF&, Vector2*, RectF*,
                                uint32_t* count, const char16_t* text, FrameId frameId) {
    if (!style.inAnchor)
        return;
    CtlTextMlData* data = CtlTextMlGetData(frameId);
    // The run is not zero-terminated, hence the extra element. CtlTextMlFreeAnchorTexts deletes
    // the copy.
    auto* copy = new char16_t[*count + 1];
    std::copy(text, text + *count, copy);
    copy[*count] = 0;
    data->anchorTexts.Add({style.anchorId, copy});
}

// Used where images must take up room without being created. A null callback would not do: Markup
// would skip the tag and the text would no longer flow around the image.
static void CtlTextMlNoImage(const CtlTextMlStyle&, HGrMaterial, const Vector2&, const Vector2&,
                             const Vector2&, const Vector2&, const Vector2&, FrameId) {}

static void CtlTextMlCreateImage(const CtlTextMlStyle& style, HGrMaterial material,
                                 const Vector2& position, const Vector2& size,
                                 const Vector2& artSize, const Vector2& viewPos,
                                 const Vector2& viewSize, FrameId frameId) {
    const bool anchored = style.inAnchor != 0;
    FrameId image =
        FrameCreate(frameId, 0, anchored ? CTLTEXTML_CHILD_ANCHOR_IMAGE : CTLTEXTML_CHILD_IMAGE,
                    CtlImgProc, nullptr, nullptr);
    if (anchored) {
        FrameMouseSetFlags(image, CTLTEXTML_ANCHOR_MOUSE, 0);
        // Stores the id itself, while anchor buttons store a pointer, so readers must check the
        // child code first. The step through uint32_t keeps a negative id from being
        // sign-extended: -1 becomes 0xFFFFFFFF.
        FrameSetUserData(image, uintptr_t(uint32_t(style.anchorId)));
    } else {
        FrameMouseSetFlags(image, 0, CTLTEXTML_MOUSE_ALL);
    }
    // The texture window is given as fractions of the artwork. A view of (32,16) at (32,0) in
    // artwork of (64,64) gives a size of 0.5 by 0.25 at 0.5, 0.
    CtlImgImage desc = {material,
                        viewSize.x / artSize.x,
                        viewSize.y / artSize.y,
                        viewPos.x / artSize.x,
                        viewPos.y / artSize.y,
                        size.x,
                        size.y};
    FrameMsgSend(image, CTL_IMG_MSG_SET_IMAGE, &desc, nullptr);
    FrameSetRect(image, &position, &size);
}

// ---- State ----

static const char16_t* CtlTextMlDecoded(const CtlTextMlData& data) {
    return data.decodedStart < 0 ? nullptr : data.text.Ptr() + data.decodedStart;
}

// The count is reset so that a later call does not release the same handles again.
static void CtlTextMlReleaseImages(CtlTextMlData* data) {
    for (HGrMaterial material : data->images)
        HandleRelease(material);
    data->images.SetCount(0);
}

static void CtlTextMlFreeAnchorParams(CtlTextMlData* data) {
    for (CtlTextMl::AnchorParam* param : data->anchorParams)
        delete param;
    data->anchorParams.SetCount(0);
}

static void CtlTextMlFreeAnchorTexts(CtlTextMlData* data) {
    for (CtlTextMlAnchorText& entry : data->anchorTexts)
        delete[] entry.text;
    data->anchorTexts.SetCount(0);
}

static void CtlTextMlDecode(CtlTextMlData* data, uint32_t param) {
    // Cleared before the request, so that an answer arriving during the call would not be
    // overwritten. The answer comes as FRAME_MSG_TEXT_DECODED and is handled by
    // CtlTextMlOnDecoded.
    data->decodedStart = -1;
    FrameDecodeText(data->frameId, data->text.Ptr(), param);
}

// Replaces the coded text and asks for a new decode. Nothing is invalidated here; that happens
// when the decoded text arrives. coded must not point into the text array, which is emptied first.
static void CtlTextMlSetText(CtlTextMlData* data, const char16_t* coded) {
    ASSERT_TEXT(coded, "codedText");
    data->text.SetCount(0);
    data->text.Append(coded, StrLen(coded) + 1);
    CtlTextMlDecode(data, 0);
}

static void CtlTextMlRedecode(CtlTextMlData* data, uint32_t param) {
    if (!data->text.Count())
        return;
    // Cuts off the old decoded string, leaving the coded text with its terminator.
    if (data->decodedStart >= 0)
        data->text.SetCount(uint32_t(data->decodedStart));
    CtlTextMlDecode(data, param);
}

// The child buttons and images, the ideal size and the drawn text come from separate passes, so
// each has to be invalidated.
static void CtlTextMlChanged(FrameId frameId) {
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
    FrameContentInvalidate(frameId);
}

static void CtlTextMlOnDecoded(CtlTextMlData* data, const FrameMsgTextDecoded* decoded) {
    const FrameId frameId = data->frameId;
    // A pending decode's coded text ends at the first terminator; anything after is stale.
    if (data->decodedStart >= 0)
        data->text.SetCount(uint32_t(data->decodedStart));
    // The decoded string goes right behind the coded one. For a coded text of two characters plus
    // terminator, it starts at index 3.
    data->decodedStart = int32_t(data->text.Count());
    data->text.Append(decoded->text, StrLen(decoded->text) + 1);
    if (data->filterDecoded) {
        // The owner edits this copy, terminator included, during the notification, and the result
        // then replaces the decoded string.
        TArray<char16_t>& filtered = data->filtered;
        filtered.Assign(CtlTextMlDecoded(*data), data->text.Count() - uint32_t(data->decodedStart));
        FrameMsgNotify(frameId, CTLTEXTML_NOTIFY_FILTER_DECODED, 0,
                       reinterpret_cast<uintptr_t>(&filtered));
        // The handler may destroy the control. data would then be gone as well, so the frame is
        // checked before data is used again.
        if (!FrameIsValid(frameId))
            return;
        data->text.SetCount(uint32_t(data->decodedStart));
        if (filtered.Count())
            data->text.Append(filtered.Ptr(), filtered.Count());
        if (!data->text.Count() || data->text[data->text.Count() - 1] != 0)
            data->text.Add(0);
    }
    CtlTextMlChanged(frameId);
    FrameMsgNotify(frameId, CTLTEXTML_NOTIFY_DECODED, decoded->param, 0);
    if (!FrameIsValid(frameId) || !FrameTestStyles(frameId, CTLTEXTML_STYLE_HIDE_ANCHORS))
        return;
    // With anchors hidden no buttons exist to carry their text, so the owner gets it as a list.
    // The previous list is freed first.
    CtlTextMlFreeAnchorTexts(data);
    s_markupData = data;
    // Empty bounds are enough here: the collecting callback measures nothing and accepts each run
    // whole, so the pass never stops for lack of room.
    const RectF empty = {0, 0, 0, 0};
    CtlTextMl::Markup(data->baseStyle, FrameGetFontHeight(frameId), empty, nullptr,
                      CtlTextMlDecoded(*data), data->images.Ptr(), data->images.Count(), nullptr,
                      CtlTextMlCollectRun, frameId);
    s_markupData = nullptr;
    // The list lends the control's own strings. They last until the next decode or until the
    // control is destroyed, so a receiver must copy what it wants to keep.
    CtlTextMlAnchorList list = {data->anchorTexts.Count() ? data->anchorTexts.Ptr() : nullptr,
                                data->anchorTexts.Count()};
    FrameMsgNotify(frameId, CTLTEXTML_NOTIFY_ANCHORS, reinterpret_cast<uintptr_t>(&list), 0);
}

// Reads from the buttons of the last layout pass, so it finds nothing before that pass or with
// hidden anchors. When no button has the id, out is left untouched.
static void CtlTextMlGetAnchorString(FrameId frameId, uint32_t msgId,
                                     const CtlTextMlAnchorQuery& query, char16_t* out) {
    ASSERT_TEXT(out, "text");
    if (!query.maxChars)
        return;
    uint32_t used = 0;
    for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child)) {
        if (FrameGetChildCode(child) != CTLTEXTML_CHILD_ANCHOR_BUTTON)
            continue;
        const auto* param =
            reinterpret_cast<const CtlTextMl::AnchorParam*>(FrameGetUserData(child));
        if (!param || param->anchorId != query.anchorId)
            continue;
        // The target is the same on each button of an anchor, so the first match is enough.
        if (msgId == CTLTEXTML_MSG_GET_ANCHOR_TARGET) {
            StrCopy(out, param->anchorText, query.maxChars);
            return;
        }
        // Appends the text of each line over the previous terminator. Pieces of 5 and 4 characters
        // bring used to 5 and then 9; with maxChars of 10 only the terminator's place is taken
        // after that, so the search ends.
        CtlTextBtnGetText(child, out + used, query.maxChars - used);
        used += StrLen(out + used);
        if (used + 1 >= query.maxChars)
            return;
    }
}

// The terminator is copied too, so an empty text gives a count of 1, not 0.
static void CtlTextMlCopyOut(TArray<char16_t>* out, const char16_t* text) {
    ASSERT_TEXT(out, "text");
    out->SetCount(0);
    out->Append(text, StrLen(text) + 1);
}

// Messages 75 to 80 other than 79: only a change lays the text out again.
static void CtlTextMlSetValue(FrameId frameId, uint32_t* field, uint32_t value) {
    if (*field == value)
        return;
    *field = value;
    CtlTextMlChanged(frameId);
}

// For messages whose payload points to the value. The others carry the value in the payload itself
// and go through FrameMsgValue, so senders must not mix the two.
static uint32_t CtlTextMlPtrValue(const void* payload) {
    ASSERT_TEXT(payload, "color");
    return *static_cast<const uint32_t*>(payload);
}

CtlTextMlStyle CtlTextMlDefaultStyle() {
    CtlTextMlStyle style = {};
    style.linkColor = 0xFF64BEEB;
    style.linkStyle = 256;
    style.linkHoverColor = 0xFF78D2FF;
    style.textStyle = -1;
    return style;
}

void CtlTextMlData::Create(const FrameMsgHdr* hdr, void* createParam) {
    // The frame id must be set before the text, since the decode request uses it.
    frameId = hdr->frameId;
    baseStyle = CtlTextMlDefaultStyle();
    if (const auto* coded = static_cast<const char16_t*>(createParam))
        CtlTextMlSetText(this, coded);
    // A font change makes the control decode its text again, see FRAME_MSG_FONT_SET in
    // CtlTextMlProc.
    FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
}

void CtlTextMlData::Destroy() {
    CtlTextMlFreeAnchorParams(this);
    CtlTextMlFreeAnchorTexts(this);
    CtlTextMlReleaseImages(this);
}

static void CtlTextMlCtlMsg(const FrameMsgHdr* hdr, CtlTextMlData* data, void* payload, void* out) {
    const FrameId frameId = hdr->frameId;
    CtlTextMlStyle& style = data->baseStyle;
    switch (hdr->msgId) {
        case CTLTEXTML_MSG_DECODE_AGAIN:
            // Only text that has already been through the filter needs another round. A decode
            // still pending will reach the filter by itself.
            if (data->filterDecoded && data->decodedStart >= 0)
                CtlTextMlRedecode(data, 0);
            break;
        case CTLTEXTML_MSG_GET_ANCHOR_TEXT:
        case CTLTEXTML_MSG_GET_ANCHOR_TARGET:
            ASSERT_TEXT(payload, "query");
            CtlTextMlGetAnchorString(frameId, hdr->msgId,
                                     *static_cast<const CtlTextMlAnchorQuery*>(payload),
                                     static_cast<char16_t*>(out));
            break;
        case CTLTEXTML_MSG_GET_DECODED_TEXT: {
            const char16_t* decoded = CtlTextMlDecoded(*data);
            // Before the first decode there is no string to copy, so the receiver gets an empty
            // one.
            CtlTextMlCopyOut(static_cast<TArray<char16_t>*>(out), decoded ? decoded : u"");
            break;
        }
        case CTLTEXTML_MSG_GET_CODED_TEXT:
            // The copy stops at the first terminator, so the decoded string stored behind it is
            // not included.
            CtlTextMlCopyOut(static_cast<TArray<char16_t>*>(out),
                             data->text.Count() ? data->text.Ptr() : u"");
            break;
        case CTLTEXTML_MSG_SET_LINK_COLOR:
            CtlTextMlSetValue(frameId, &style.linkColor, CtlTextMlPtrValue(payload));
            break;
        case CTLTEXTML_MSG_SET_LINK_STYLE:
            CtlTextMlSetValue(frameId, &style.linkStyle, FrameMsgValue(payload));
            break;
        case CTLTEXTML_MSG_SET_LINK_HOVER_COLOR:
            CtlTextMlSetValue(frameId, &style.linkHoverColor, CtlTextMlPtrValue(payload));
            break;
        case CTLTEXTML_MSG_SET_TEXT_COLOR:
            CtlTextMlSetValue(frameId, &style.textColor, CtlTextMlPtrValue(payload));
            break;
        case CTLTEXTML_MSG_SET_FILTER_DECODED:
            // Takes effect at the next decode; text already shown does not change until then.
            data->filterDecoded = FrameMsgValue(payload);
            break;
        case CTLTEXTML_MSG_SET_TEXT_EFFECTS:
            CtlTextMlSetValue(frameId, &style.textEffects, FrameMsgValue(payload));
            break;
        case CTLTEXTML_MSG_SET_CODED_TEXT:
            // Images belong to the text they came with. After this message an image tag must use a
            // file id, as no index is valid any more.
            CtlTextMlReleaseImages(data);
            CtlTextMlSetText(data, static_cast<const char16_t*>(payload));
            break;
        case CTLTEXTML_MSG_SET_CODED: {
            const auto* msg = static_cast<const CtlTextMlSetCodedMsg*>(payload);
            ASSERT_TEXT(msg && msg->codedText, "codedText");
            ASSERT_TEXT(!msg->imageCount || msg->imageFilenames, "imageFilenames");
            // Images are replaced before the text, so that the decoded text never meets the old
            // list. Their order is the order of the filenames, which is what the index in an image
            // tag refers to.
            CtlTextMlReleaseImages(data);
            for (uint32_t i = 0; i < msg->imageCount; ++i) {
                ASSERT_TEXT(msg->imageFilenames[i], "filename");
                data->images.Add(CtlTextMlCreateImageMaterial(msg->imageFilenames[i]));
            }
            CtlTextMlSetText(data, msg->codedText);
            break;
        }
        default:
            break;
    }
}

uint32_t CtlTextMlProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Messages that the shared class handling answers end here; the rest are handled below.
    if (const auto answer = CtlClassProc<CtlTextMlData>(hdr, payload, out))
        return *answer;
    const FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            CtlTextMlData* data = CtlTextMlGet(hdr);
            // Only text is drawn in this pass. Images are child frames made by the layout pass, so
            // the empty image callback just keeps their space free.
            if (CtlTextMlDecoded(*data) && (params->layers & CTLTEXTML_LAYERS))
                CtlTextMl::Markup(data->baseStyle, FrameGetFontHeight(frameId), params->clientRect,
                                  nullptr, CtlTextMlDecoded(*data), data->images.Ptr(),
                                  data->images.Count(), CtlTextMlNoImage, CtlTextMlDrawRun,
                                  frameId);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotify*>(payload);
            // Clicks on link buttons and presses on anchor images both reach the owner as one
            // notification with the anchor id. They differ in where the id is found: behind a
            // pointer for buttons, in the user data itself for images.
            if (note->childCode == CTLTEXTML_CHILD_ANCHOR_BUTTON &&
                note->notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
                const auto* param = reinterpret_cast<const CtlTextMl::AnchorParam*>(
                    FrameGetUserData(note->childId));
                if (param)   // a button that this control's layout did not make has none
                    FrameMsgNotify(frameId, CTLTEXTML_NOTIFY_ANCHOR_CLICK,
                                   uintptr_t(uint32_t(param->anchorId)), note->p2);
            } else if (note->childCode == CTLTEXTML_CHILD_ANCHOR_IMAGE &&
                       note->notifyId == CTL_IMG_NOTIFY_PRESS) {
                FrameMsgNotify(frameId, CTLTEXTML_NOTIFY_ANCHOR_CLICK,
                               FrameGetUserData(note->childId), note->p2);
            }
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            CtlTextMlData* data = CtlTextMlGet(hdr);
            // The layout is rebuilt from nothing: old parameter blocks and children go first, even
            // when there is no decoded text to lay out.
            CtlTextMlFreeAnchorParams(data);
            FrameDestroyChildren(frameId);
            if (CtlTextMlDecoded(*data)) {
                // CtlTextMlLayoutRun needs this to store the parameter blocks of its buttons. It
                // is cleared right after the pass, so a stray use trips the assertion.
                s_markupData = data;
                const RectF bounds = {0, 0, layout->clientW, layout->clientH};
                CtlTextMl::Markup(data->baseStyle, FrameGetFontHeight(frameId), bounds, nullptr,
                                  CtlTextMlDecoded(*data), data->images.Ptr(), data->images.Count(),
                                  CtlTextMlCreateImage, CtlTextMlLayoutRun, frameId);
                s_markupData = nullptr;
            }
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            CtlTextMlData* data = CtlTextMlGet(hdr);
            *query->size = {0, 0};
            if (CtlTextMlDecoded(*data)) {
                // The available size serves as the bounds, and the answer is the extent actually
                // used, which may be smaller.
                const RectF bounds = {0, 0, query->availW, query->availH};
                RectF content = {0, 0, 0, 0};
                CtlTextMl::Markup(data->baseStyle, FrameGetFontHeight(frameId), bounds, &content,
                                  CtlTextMlDecoded(*data), data->images.Ptr(), data->images.Count(),
                                  CtlTextMlNoImage, CtlTextMlMeasureRun, frameId);
                *query->size = {content.x1 - content.x0, content.y1 - content.y0};
            }
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameContentInvalidate(frameId);
            FrameInvalidateSize(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED:
            CtlTextMlOnDecoded(CtlTextMlGet(hdr), static_cast<const FrameMsgTextDecoded*>(payload));
            break;
        case FRAME_MSG_FONT_SET:
            // Decoding starts over from the coded text, with the flag of the message passed to the
            // decoder.
            CtlTextMlRedecode(CtlTextMlGet(hdr),
                              static_cast<const FrameMsgFontSet*>(payload)->flag);
            break;
        default:
            if (hdr->msgId >= FRAME_MSG_EX)
                CtlTextMlCtlMsg(hdr, CtlTextMlGet(hdr), payload, out);
            break;
    }
    return 0;
}

// ---- Senders ----

void CtlTextMlSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT(codedText);
    FrameMsgSend(frameId, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERT(decodedText);
    FrameMsgSend(frameId, CTLTEXTML_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText) {
    ASSERT(codedText);
    FrameMsgSend(frameId, CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, codedText);
}

// text must have room for maxChars characters. It is not written when no button has the id, so the
// caller should initialise it.
void CtlTextMlGetAnchorText(FrameId frameId, int32_t anchorId, char16_t* text, uint32_t maxChars) {
    CtlTextMlAnchorQuery query = {anchorId, maxChars};
    FrameMsgSend(frameId, CTLTEXTML_MSG_GET_ANCHOR_TEXT, &query, text);
}

void CtlTextMlGetAnchorTarget(FrameId frameId, int32_t anchorId, char16_t* text,
                              uint32_t maxChars) {
    CtlTextMlAnchorQuery query = {anchorId, maxChars};
    FrameMsgSend(frameId, CTLTEXTML_MSG_GET_ANCHOR_TARGET, &query, text);
}

// Sets the bullet for the controls of the calling thread. The old one is replaced as a whole: a
// null argument resets its part to zero, and a bullet without an artwork size or size is not
// drawn. Existing controls are not invalidated and show the change after their next layout.
void CtlTextMlSetListBullet(const char16_t* filename, const Vector2* artSize,
                            const Vector2* viewPos, const Vector2* size, const Vector2* offset) {
    // The handle must be released before the reset below clears it.
    if (s_bullet.material)
        HandleRelease(s_bullet.material);
    s_bullet = {};
    if (filename)
        s_bullet.material = CtlTextMlCreateMaterial(filename, 18);
    if (artSize)
        s_bullet.artSize = *artSize;
    if (viewPos)
        s_bullet.viewPos = *viewPos;
    if (size)
        s_bullet.size = *size;
    if (offset)
        s_bullet.offset = *offset;
}

// engine/controls/CtlProgress.cpp: the progress bar. A timed run moves the current value by whole
// increments on each tick (broadcast 61), keeping the remainder of the time for the next one.
#include "engine/controls/CtlProgress.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrTrans.h"

// Keeps a current value and a maximum and draws them as a filled bar with an optional caption.
// Setters do not draw: they send a redraw message that invalidates the layers concerned, and the
// later content rebuild gathers the state and sends a draw message, whose default answer builds
// the bar and sends a further message for the text. A caption set by the caller is kept in coded
// form and reaches the display when its decoded text arrives, while an automatic one is formatted
// during the rebuild. A timed run goes through the same setter from the tick and reports its end
// to the parent.
static constexpr uint32_t CTL_PROGRESS_LAYER_BAR = 4;
// Each layer bit is 1 shifted by its layer number: 1 << 4 is 0x10 and, for the text, 1 << 6 is
// 0x40. Change number and bit together, or a redraw would invalidate a layer other than the one
// drawn.
static constexpr uint32_t CTL_PROGRESS_LAYER_BAR_BIT = 0x10;
static constexpr uint32_t CTL_PROGRESS_LAYER_TEXT = 6;
static constexpr uint32_t CTL_PROGRESS_LAYER_TEXT_BIT = 0x40;
// These bits have a numbering of their own; the redraw message translates them into layer bits.
// Either of the two low bits redraws the bar.
static constexpr uint32_t CTL_PROGRESS_REDRAW_BAR = 0x3;
static constexpr uint32_t CTL_PROGRESS_REDRAW_TEXT = 0x4;
static constexpr uint32_t CTL_PROGRESS_CAPTION_FLAGS = 0x15;   // centred both ways, one line
static constexpr uint32_t CTL_PROGRESS_CAPTION_STYLE_WORD = 16;
static constexpr uint32_t CTL_PROGRESS_BUILD_BAR = 1;   // content build kind of a filled bar

namespace {
// The current value is not held to the maximum: a caller can set it higher or lower the maximum
// beneath it, so code here must not assume current <= maximum.
struct CCtlProgress {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    void Create(const FrameMsgHdr* hdr);

    FrameId m_frameId = 0;
    uint32_t m_current = 0;
    uint32_t m_maximum = 100;
    // The sign is the direction: a negative rate counts down towards 0.
    float m_incrementsPerSecond = 0;   // 0: no timed run
    float m_seconds = 0;               // time not yet turned into whole increments
    std::u16string m_coded;            // empty without a caption of its own
    // With an automatic caption this is overwritten at each rebuild.
    std::u16string m_display;          // the decoded or automatic caption
};
}   // namespace

static CCtlProgress* CtlProgressGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlProgress>(hdr);
}

static void CtlProgressRedraw(FrameId frameId, uint32_t bits) {
    CtlMsgSendValue(frameId, CTL_PROGRESS_MSG_REDRAW, bits);
}

// What a change of the current value or the maximum redraws.
static uint32_t CtlProgressValueBits(FrameId frameId) {
    // An automatic caption shows the numbers, so it changes with them. A caption set by the caller
    // does not and can stay as drawn.
    return FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
               ? CTL_PROGRESS_REDRAW_BAR | CTL_PROGRESS_REDRAW_TEXT
               : CTL_PROGRESS_REDRAW_BAR;
}

static void CtlProgressSetCurrent(CCtlProgress* progress, uint32_t current) {
    // An unchanged value costs no redraw, which matters for callers that set it over and over.
    if (current == progress->m_current)
        return;
    progress->m_current = current;
    CtlProgressRedraw(progress->m_frameId, CtlProgressValueBits(progress->m_frameId));
}

static void CtlProgressStop(CCtlProgress* progress) {
    // Cleared before the notification, so a parent that starts a new run from its handler does not
    // have the new rate wiped.
    progress->m_incrementsPerSecond = 0;
    FrameMsgNotify(progress->m_frameId, CTL_PROGRESS_NOTIFY_DONE, 0, 0);
}

static void CtlProgressTick(CCtlProgress* progress, float dt) {
    const float rate = progress->m_incrementsPerSecond;
    if (rate == 0)
        return;
    // Ends the run and leaves the value alone. It also protects the unsigned subtraction below,
    // where maximum - current would wrap to a huge number.
    if (progress->m_current > progress->m_maximum) {
        CtlProgressStop(progress);
        return;
    }
    const float speed = std::fabs(rate);
    progress->m_seconds += dt;
    // A long stall cannot move further than the whole range, so the count is capped there.
    const double whole = std::floor(double(progress->m_seconds) * speed);
    if (whole < 1)
        return;
    // The bound is needed for the conversion as well: turning a double too large for 32 bits into
    // uint32_t is undefined.
    const uint32_t step = whole >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(whole);
    // Takes off the time of the whole increments and no more. Resetting to 0 instead would lose a
    // fraction at each step and make the run slow.
    progress->m_seconds -= float(double(step) / speed);
    uint32_t current = progress->m_current;
    // Compares the distance left instead of adding first, so current + step cannot overflow. With
    // maximum 100, current 95 and step 10, the distance 5 is not above 10 and the value becomes
    // 100.
    if (rate > 0)
        current = progress->m_maximum - current > step ? current + step : progress->m_maximum;
    else
        current = current > step ? current - step : 0;
    CtlProgressSetCurrent(progress, current);
    // Both ends can be tested whatever the direction: the step is at least 1, so a run that
    // started at one end has left it by now. The value is set first, so the parent hears of the
    // end with the final value in place.
    if (current == 0 || current == progress->m_maximum)
        CtlProgressStop(progress);
}

// The automatic caption; empty (drawn as none) when the maximum is 0, where no share exists.
static void CtlProgressFormat(const FrameMsgHdr* hdr, CCtlProgress* progress) {
    char16_t text[64] = {};
    // Percentages are cut off, not rounded: 1 of 3 gives 33%. A current value above the maximum
    // gives more than 100%. The other form does not divide, so it prints its numbers even with a
    // maximum of 0.
    if (hdr->styles & CTL_PROGRESS_STYLE_PERCENT) {
        if (progress->m_maximum) {
            // In 64 bits: current x 100 passes 32 bits from 42949673 up.
            uint64_t percent = uint64_t(progress->m_current) * 100 / progress->m_maximum;
            StrPrintf(text, uint32_t(std::size(text)), u"%llu%%",
                      static_cast<unsigned long long>(percent));
        }
    } else {
        StrPrintf(text, uint32_t(std::size(text)), u"%u / %u", progress->m_current,
                  progress->m_maximum);
    }
    progress->m_display = text;
}

static void CtlProgressDraw(const FrameMsgHdr* hdr, CCtlProgress* progress,
                            const FrameContentLayersParams* params) {
    // Formatting here means the setters need to do no more than invalidate the text layer.
    if (hdr->styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        CtlProgressFormat(hdr, progress);
    CtlProgressDrawParams draw = {params->layers,      params->clientRect,  params->frameRect,
                                  progress->m_current, progress->m_maximum, nullptr};
    // A copy: the drawing procs may change the caption while they use it.
    const std::u16string caption = progress->m_display;
    // An empty caption is passed as null, which the default drawing takes as no text. The pointer
    // refers to the local copy and is valid only while this function runs.
    if (!caption.empty())
        draw.caption = caption.c_str();
    FrameMsgSend(hdr->frameId, CTL_PROGRESS_MSG_DRAW, &draw, nullptr);
}

static void CtlProgressDefDraw(FrameId frameId, const CtlProgressDrawParams* draw) {
    const RectF& client = draw->clientRect;
    const bool vertical = CtlProgressRectIsVertical(client);
    if (draw->layers & CTL_PROGRESS_LAYER_BAR_BIT) {
        // A maximum of 0 gives an empty bar instead of a division by zero.
        const float fraction = draw->maximum ? float(draw->current) / float(draw->maximum) : 0.0f;
        RectF rect = client;
        // A tall bar is laid out lying down, so the same fill along x serves both directions. A
        // client area of x 0 to 20 and y 0 to 100 becomes x 0 to 100 and y -20 to 0; half full,
        // the bar takes x 0 to 50. Turned upright, it covers y 0 to 50 over the full width of 20.
        if (vertical)
            CtlProgressRotateRect(&rect);
        const RectF bar = {rect.x0, rect.y0, rect.x0 + (rect.x1 - rect.x0) * fraction, rect.y1};
        HGrModel model = nullptr;
        // The model is asked for only when the bar must be turned; a horizontal bar is already in
        // place.
        FrameContentBuild(frameId, CTL_PROGRESS_BUILD_BAR, 0, &bar, CTL_PROGRESS_LAYER_BAR,
                          vertical ? &model : nullptr);
        if (model) {
            CtlProgressRotateModels(1, &model);
            // The handle received from the build is released here, after the transform is set.
            HandleRelease(model);
        }
    }
    // The caption is left out on a vertical bar, or when the bar is lower than 85% of the font
    // height: a font of 20 needs at least 17.
    if ((draw->layers & CTL_PROGRESS_LAYER_TEXT_BIT) && !vertical && draw->caption &&
        FrameGetFontHeight(frameId) * 0.85f <= client.y1 - client.y0)
        FrameMsgSendText(frameId, CTL_PROGRESS_MSG_DRAW_TEXT, draw->caption, uint32_t(-1), client,
                         CTL_PROGRESS_CAPTION_FLAGS, int32_t(CTL_PROGRESS_CAPTION_STYLE_WORD), 0, 0,
                         nullptr, nullptr);
}

// The request's style word carries the font flags, as for the other controls' text requests; the
// caption keeps the frame's own text style.
static void CtlProgressDefDrawText(FrameId frameId, const FrameMsgText* req) {
    const RectF rect = {req->x0, req->y0, req->x1, req->y1};
    FrameContentAddText(frameId, req->text, req->charCount, &rect, req->flags,
                        FRAME_TEXT_STYLE_DEFAULT, uint32_t(req->style), req->color, req->params,
                        req->models, CTL_PROGRESS_LAYER_TEXT);
}

static void CtlProgressSetCaption(const FrameMsgHdr* hdr, CCtlProgress* progress,
                                  const char16_t* coded) {
    // With an automatic style the next rebuild would overwrite the caption, so setting one is a
    // caller's mistake.
    ASSERT_TEXT(!FrameTestStyles(progress->m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    // Null removes the caption at once, with no decoding to wait for.
    if (!coded) {
        progress->m_coded.clear();
        progress->m_display.clear();
        CtlProgressRedraw(hdr->frameId, CTL_PROGRESS_REDRAW_TEXT);
        return;
    }
    if (progress->m_coded == coded)
        return;
    // The old display text stays until the decoded text arrives, and that message does the redraw.
    progress->m_coded = coded;
    // The decoder may answer within the call: it reads its own copy.
    const std::u16string request = progress->m_coded;
    FrameDecodeText(hdr->frameId, request.c_str(), 0);
}

// Control messages; true when handled (not passed on to the base).
static bool CtlProgressCtlMsg(const FrameMsgHdr* hdr, CCtlProgress* progress, void* payload,
                              void* out) {
    switch (hdr->msgId) {
        case CTL_PROGRESS_MSG_GET_CURRENT:
            ASSERT_TEXT(out, "curr");
            *static_cast<uint32_t*>(out) = progress->m_current;
            return true;
        case CTL_PROGRESS_MSG_GET_MAXIMUM:
            ASSERT_TEXT(out, "max");
            *static_cast<uint32_t*>(out) = progress->m_maximum;
            return true;
        case CTL_PROGRESS_MSG_SET_CURRENT:
            // Stored as given, without a clamp to the maximum.
            CtlProgressSetCurrent(progress, FrameMsgValue(payload));
            return true;
        case CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC: {
            ASSERT_TEXT(payload, "incrementsPerSecond");
            const float rate = *static_cast<const float*>(payload);
            // Setting the same rate again keeps the gathered time. A new rate drops it, since it
            // would otherwise count at the new speed: 1.9 s gathered at 0.5 per second is not yet
            // one increment, but at 100 per second it would jump by 190.
            if (rate != progress->m_incrementsPerSecond) {
                progress->m_incrementsPerSecond = rate;
                progress->m_seconds = 0;
                // The tick handler returns at once while the rate is 0, so the registration can
                // outlast a run.
                FrameMsgRegister(hdr->frameId, FRAME_MSG_TICK);
            }
            return true;
        }
        case CTL_PROGRESS_MSG_SET_MAXIMUM: {
            const uint32_t maximum = FrameMsgValue(payload);
            if (maximum != progress->m_maximum) {
                progress->m_maximum = maximum;
                CtlProgressRedraw(hdr->frameId, CtlProgressValueBits(hdr->frameId));
            }
            return true;
        }
        case CTL_PROGRESS_MSG_SET_PERCENT: {
            // In 64 bits: percent x maximum passes 32 bits for large maximums.
            const uint64_t current = uint64_t(FrameMsgValue(payload)) * progress->m_maximum / 100;
            CtlProgressSetCurrent(progress, uint32_t(std::min<uint64_t>(current, 0xFFFFFFFFu)));
            return true;
        }
        case CTL_PROGRESS_MSG_SET_CODED_TEXT:
            CtlProgressSetCaption(hdr, progress, static_cast<const char16_t*>(payload));
            return true;
        case CTL_PROGRESS_MSG_DRAW_TEXT:
            CtlProgressDefDrawText(hdr->frameId, static_cast<const FrameMsgText*>(payload));
            return true;
        case CTL_PROGRESS_MSG_DRAW:
            CtlProgressDefDraw(hdr->frameId, static_cast<const CtlProgressDrawParams*>(payload));
            return true;
        case CTL_PROGRESS_MSG_REDRAW: {
            const uint32_t bits = FrameMsgValue(payload);
            uint32_t layers = 0;
            if (bits & CTL_PROGRESS_REDRAW_BAR)
                layers |= CTL_PROGRESS_LAYER_BAR_BIT;
            if (bits & CTL_PROGRESS_REDRAW_TEXT)
                layers |= CTL_PROGRESS_LAYER_TEXT_BIT;
            if (layers)
                FrameContentInvalidateLayers(hdr->frameId, layers);
            return true;
        }
        default:
            return false;
    }
}

void CCtlProgress::Create(const FrameMsgHdr* hdr) {
    m_frameId = hdr->frameId;
    FrameMouseSetFlags(hdr->frameId, 0, 0xFFFFFFFFu);
    // Needed for the proc to ask for a coded caption to be decoded again when the fonts are set.
    FrameMsgRegister(hdr->frameId, FRAME_MSG_FONT_SET);
}

uint32_t CtlProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlProgress>(hdr, payload, out))
        return *answer;
    CCtlProgress* progress = CtlProgressGet(hdr);
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD:
            CtlProgressDraw(hdr, progress, static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            // Takes all the width on offer and one and a half font heights: a font height of 20
            // asks for 30.
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            *ideal->size = {ideal->availW, FrameGetFontHeight(frameId) * 1.5f};
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            CtlProgressRedraw(frameId, CtlProgressValueBits(frameId));
            // The line before includes the text only for automatic captions; this one covers a
            // caption set by the caller. The size is invalidated too, because the ideal height
            // comes from the font.
            CtlProgressRedraw(frameId, CTL_PROGRESS_REDRAW_TEXT);
            FrameInvalidateSize(frameId);
            break;
        case FRAME_MSG_TICK:
            CtlProgressTick(progress, static_cast<const FrameMsgTick*>(payload)->dt);
            break;
        case FRAME_MSG_TEXT_DECODED:
            progress->m_display = static_cast<const FrameMsgTextDecoded*>(payload)->text;
            CtlProgressRedraw(frameId, CTL_PROGRESS_REDRAW_TEXT);
            break;
        case FRAME_MSG_FONT_SET:
            if (!progress->m_coded.empty()) {
                // A copy, because the answer may come within the call and lead to a new caption
                // that replaces m_coded.
                const std::u16string request = progress->m_coded;
                FrameDecodeText(frameId, request.c_str(), 0);
            }
            break;
        default:
            // Messages handled here end with 0 and skip the base class, while the frame messages
            // above go on to it after their own work.
            if (hdr->msgId >= FRAME_MSG_EX && CtlProgressCtlMsg(hdr, progress, payload, out))
                return 0;
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A square counts as horizontal, so it can still show a caption.
bool CtlProgressRectIsVertical(const RectF& rect) {
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Expects a rectangle taller than wide and returns it lying down, its old y range now along x.
// CtlProgressRotateModels is the way back, so the two must change together.
void CtlProgressRotateRect(RectF* rect) {
    ASSERT(rect);
    ASSERT(CtlProgressRectIsVertical(*rect));
    *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

void CtlProgressRotateModels(uint32_t count, const HGrModel* models) {
    // Turns a bar laid out by CtlProgressRotateRect upright again: (x, y) becomes (-y, x).
    static const float s_rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // The models take their transform from the world transform, which is shared state. It starts
    // from identity so that nothing set earlier mixes in, and it is left at identity, not at what
    // it was before the call.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, s_rows[0], s_rows[1], s_rows[2]);
    for (uint32_t i = 0; i < count; ++i)
        GrModelSetTransform(models[i], 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

// engine/controls/CtlScroll.cpp: the scroll bar. One state class holds the vertical geometry and a
// derived one the horizontal; everything else (clamping, thumb size, hit test, presses, repeats,
// keys, the eased auto-scroll) is shared. A vertical bar's start is its top, so its coordinates
// run downwards from the start while frame y grows upward.
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlInt.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/rtl/Assert.h"
#include "engine/event/Event.h"
#include "engine/gr/GrShape.h"

// Turns presses, drags, keys and timer steps into notifications, and draws the arrows, track and
// thumb. Drawing, hit tests and drags all start from Geometry, which is worked out afresh from the
// stored size, range, page and position. Input leaves m_pos alone: it changes only in the set
// messages, which pass it through Clamp, so scrolling goes on only as the parent answers. The size
// comes from the latest content rebuild, so before the first one the bar has no length to hit.
// m_element ties a press to the moves, timer steps and release that follow it.
static constexpr float CTL_SCROLL_MIN_THUMB = 32.0f;
static constexpr float CTL_SCROLL_THICKNESS = 12.0f;
static constexpr float CTL_SCROLL_ARROW = 12.0f;
static constexpr float CTL_SCROLL_AUTO_SECONDS = 0.25f;
static constexpr float CTL_SCROLL_REPEAT_DELAY = 0.5f;
static constexpr float CTL_SCROLL_REPEAT_PERIOD = 0.1f;
static constexpr uint32_t CTL_SCROLL_TIMER = 0;
static constexpr uint32_t CTL_SCROLL_LAYER_BARS = 4;
static constexpr uint32_t CTL_SCROLL_LAYER_THUMB = 5;
static constexpr uint32_t CTL_SCROLL_MASK_BARS = 1u << CTL_SCROLL_LAYER_BARS;
static constexpr uint32_t CTL_SCROLL_MASK_THUMB = 1u << CTL_SCROLL_LAYER_THUMB;

// Content kinds of the default drawing, by element: 1 end arrow, 2 start arrow, 3 track, 4 thumb.
static constexpr uint32_t s_ctlScrollColors[] = {0, 0xff606060, 0xff606060, 0xffc8c8c8, 0xff808080};

namespace {

// One timed run. The amount is the whole signed distance in positions; elapsed marks how much of
// it has been handed out, so a tick adds only the difference between two points of the easing
// curve.
struct CCtlScrollAuto {
    int32_t amount;
    float elapsed;   // seconds, up to CTL_SCROLL_AUTO_SECONDS
};

// Where the parts lie along the axis, in the bar's client coordinates.
struct CCtlScrollGeometry {
    float endInner;     // where the end arrow begins
    float startInner;   // where the start arrow begins
    float perPos;       // length of one position
    float thumbLen;
    // The thumb's edge nearest the start arrow, not its lower coordinate: on a vertical bar the
    // thumb reaches from thumbStart - thumbLen up to thumbStart.
    float thumbStart;
};

// The virtual methods hide which way coordinates run. Shared code has to order and offset points
// through IsBefore, Advance and FromStart; a plain comparison or subtraction would hold for one
// axis and fail for the other.
class CtlScrollBar {
public:
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    // A CtlScrollBarHorz under CTL_SCROLL_STYLE_HORIZONTAL, else a CtlScrollBar.
    static CtlScrollBar* New(const FrameMsgHdr* hdr);
    void Create(const FrameMsgHdr* hdr) { m_frame = hdr->frameId; }

    // New hands out a CtlScrollBarHorz as a CtlScrollBar pointer, and deleting through that
    // pointer needs a virtual destructor.
    virtual ~CtlScrollBar() = default;

    virtual RectF EndArrowRect(float endInner) const { return {0, 0, m_size.x, endInner}; }
    virtual RectF StartArrowRect(float startInner) const {
        return {0, startInner, m_size.x, m_size.y};
    }
    // The part between a (towards the end) and b (towards the start).
    virtual RectF SpanRect(float a, float b) const { return {0, a, m_size.x, b}; }
    // a lies nearer the start than b.
    virtual bool IsBefore(float a, float b) const { return a > b; }
    // An arrow takes at most half the length, so on a short bar the two meet in the middle and the
    // track is empty, not negative. Without an arrow length the arrow is square: a bar 12 wide and
    // 200 high gives 12 here and 188 for the start arrow.
    virtual float EndArrowInner(float arrowLen) const {
        return std::min(arrowLen ? arrowLen : m_size.x, m_size.y * 0.5f);
    }
    virtual float StartArrowInner(float endInner) const { return m_size.y - endInner; }
    virtual float Advance(float a, float length) const { return a - length; }
    virtual float ThumbStart(float startInner, float endInner, float perPos, float thumbLen) const {
        // While the thumb is dragged it follows the pointer and not m_pos, limited to the track.
        // Adding m_grab keeps the spot that was pressed under the pointer.
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            return std::min(startInner, std::max(endInner + thumbLen, m_press + m_grab));
        return startInner - perPos * ThumbIndex();
    }
    // The distance of a coordinate from the start arrow's inner edge, towards the end.
    virtual float FromStart(float coord, float startInner) const { return startInner - coord; }

    float Length() const { return m_axis ? m_size.y : m_size.x; }
    static float Coord(const FrameMouseMsg* msg, uint32_t axis) { return axis ? msg->y : msg->x; }

    int32_t Clamp(int64_t pos) const;
    CCtlScrollGeometry Geometry() const;
    uint32_t HitTest(float coord, float* grab) const;
    int32_t PosFromCoord(float coord, const CCtlScrollGeometry& geo) const;
    uint32_t Notification(uint32_t element) const;
    void Step();
    void Notify(uint32_t notifyId, uintptr_t p1) const { FrameMsgNotify(m_frame, notifyId, p1, 0); }

    // Positions from the start of the range to the thumb's. Reduced by min, so that a range that
    // does not start at 0 keeps its thumb inside the track; reversed, the count runs from the end.
    int64_t ThumbIndex() const {
        return Reversed() ? int64_t(m_max) - m_page + 1 - m_pos : int64_t(m_pos) - m_min;
    }
    bool Reversed() const { return FrameTestStyles(m_frame, CTL_SCROLL_STYLE_REVERSE) != 0; }
    bool Spin() const { return FrameTestStyles(m_frame, CTL_SCROLL_STYLE_SPIN) != 0; }

    // Set by a press and cleared by the release. The thumb value also switches ThumbStart over to
    // the pointer, so this must be something else whenever the place that belongs to m_pos is
    // wanted.
    uint32_t m_element = CTL_SCROLL_ELEMENT_NONE;
    FrameId m_frame = 0;
    Vector2 m_size = {0, 0};
    // The pointer's latest coordinate along the axis, not just where the press began: moves update
    // it, and repeated steps are tested against it.
    float m_press = 0;
    // At least 1. With 0, the highest position Clamp allows, m_max - m_page + 1, would lie past
    // the range.
    uint32_t m_page = 1;
    int32_t m_pos = 0;
    int32_t m_min = 0;
    int32_t m_max = 0;
    uint32_t m_axis = 1;
    std::unique_ptr<CCtlScrollAuto> m_auto;
    // Distance from the thumb's start edge to the pressed spot, never negative. Only a press on
    // the thumb sets it.
    float m_grab = 0;
};

// The mirror image of the base class: the start is at x = 0 and coordinates grow towards the end,
// so signs swap, and so do min and max. m_axis has to be 0 here because Length and Coord pick x or
// y by it.
class CtlScrollBarHorz : public CtlScrollBar {
public:
    CtlScrollBarHorz() { m_axis = 0; }

    RectF EndArrowRect(float endInner) const override { return {endInner, 0, m_size.x, m_size.y}; }
    RectF StartArrowRect(float startInner) const override { return {0, 0, startInner, m_size.y}; }
    RectF SpanRect(float a, float b) const override { return {b, 0, a, m_size.y}; }
    bool IsBefore(float a, float b) const override { return a < b; }
    float EndArrowInner(float arrowLen) const override {
        return std::max(m_size.x - (arrowLen ? arrowLen : m_size.y), m_size.x * 0.5f);
    }
    float StartArrowInner(float endInner) const override { return m_size.x - endInner; }
    float Advance(float a, float length) const override { return a + length; }
    float ThumbStart(float startInner, float endInner, float perPos,
                     float thumbLen) const override {
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            return std::max(startInner, std::min(endInner - thumbLen, m_press - m_grab));
        return startInner + perPos * ThumbIndex();
    }
    float FromStart(float coord, float startInner) const override { return coord - startInner; }
};

}   // namespace

// The highest position is the one whose page ends at m_max: a range of 0 to 99 with a page of 10
// allows 0 to 90. When the page covers the whole range only m_min is left. The sums are done in 64
// bits because the count of a full int32 range does not fit in 32.
int32_t CtlScrollBar::Clamp(int64_t pos) const {
    int64_t count = int64_t(m_max) - m_min + 1;
    if (m_page >= count)
        return m_min;
    pos = std::max<int64_t>(pos, m_min);
    return int32_t(std::min<int64_t>(pos, int64_t(m_max) - m_page + 1));
}

CCtlScrollGeometry CtlScrollBar::Geometry() const {
    // Must start zeroed: a field that nobody fills in then reads as 0, which EndArrowInner takes
    // as "use the bar's thickness".
    CtlScrollMetrics metrics = {};
    FrameMsgSend(m_frame, CTL_SCROLL_MSG_METRICS, nullptr, &metrics);
    CCtlScrollGeometry geo = {};
    geo.endInner = EndArrowInner(metrics.arrowLength);
    geo.startInner = StartArrowInner(geo.endInner);
    // The start lies above the end on a vertical bar and below it on a horizontal one, so the
    // difference can have either sign.
    float trackLen = std::fabs(geo.startInner - geo.endInner);
    int64_t count = int64_t(m_max) - m_min + 1;
    if (m_page < count) {
        geo.thumbLen = trackLen * float(m_page) / float(count);
        // A long range would shrink the thumb until it could not be grabbed. The minimum itself
        // gives way on a short track, where the thumb takes half so that some travel remains.
        if (geo.thumbLen < CTL_SCROLL_MIN_THUMB)
            geo.thumbLen = std::min(trackLen * 0.5f, CTL_SCROLL_MIN_THUMB);
        // The travel is shared among the count - page steps from first to last position. With a
        // track from 12 to 188, a range of 0 to 99 and a page of 10, the thumb is raised from 17.6
        // to 32 and a position is (176 - 32) / 90 = 1.6 long. At position 90 the thumb starts at
        // 188 - 144 = 44 and ends at 12, exactly at the end arrow.
        geo.perPos = (trackLen - geo.thumbLen) / float(count - m_page);
    } else {
        geo.thumbLen = trackLen;
        geo.perPos = 0;
    }
    geo.thumbStart = ThumbStart(geo.startInner, geo.endInner, geo.perPos, geo.thumbLen);
    return geo;
}

// Walks from the start arrow towards the end, so a test may rely on the earlier ones having
// failed. Only the coordinate along the axis counts. The grab distance is written for a hit on the
// thumb alone.
uint32_t CtlScrollBar::HitTest(float coord, float* grab) const {
    if (coord < 0 || coord > Length())
        return CTL_SCROLL_ELEMENT_NONE;
    CCtlScrollGeometry geo = Geometry();
    if (IsBefore(coord, geo.startInner))
        return CTL_SCROLL_ELEMENT_START_ARROW;
    if (IsBefore(geo.endInner, coord))
        return CTL_SCROLL_ELEMENT_END_ARROW;
    if (IsBefore(coord, geo.thumbStart))
        return CTL_SCROLL_ELEMENT_TRACK_START;
    if (IsBefore(Advance(geo.thumbStart, geo.thumbLen), coord))
        return CTL_SCROLL_ELEMENT_TRACK_END;
    if (grab)
        *grab = std::fabs(geo.thumbStart - coord);
    return CTL_SCROLL_ELEMENT_THUMB;
}

// The inverse of ThumbStart: taking m_grab off the pointer's distance gives the distance of the
// thumb's start edge, which is then rounded to whole positions. With 1.6 per position, 16 units
// from the start are 10 positions: position 10 in a range of 0 to 99 with a page of 10, or 80 when
// reversed. A zero perPos means that the page covers the range, and k stays 0.
int32_t CtlScrollBar::PosFromCoord(float coord, const CCtlScrollGeometry& geo) const {
    int64_t k = 0;
    if (geo.perPos > 0)
        k = std::lround((FromStart(coord, geo.startInner) - m_grab) / geo.perPos);
    return Clamp(Reversed() ? int64_t(m_max) - m_page + 1 - k : int64_t(m_min) + k);
}

// Elements name places on the bar, notifications name directions of the position, so a reversed
// bar swaps each pair.
uint32_t CtlScrollBar::Notification(uint32_t element) const {
    bool reversed = Reversed();
    switch (element) {
        case CTL_SCROLL_ELEMENT_END_ARROW:
            return reversed ? CTL_SCROLL_NOTIFY_STEP_BACK : CTL_SCROLL_NOTIFY_STEP_FORWARD;
        case CTL_SCROLL_ELEMENT_START_ARROW:
            return reversed ? CTL_SCROLL_NOTIFY_STEP_FORWARD : CTL_SCROLL_NOTIFY_STEP_BACK;
        case CTL_SCROLL_ELEMENT_TRACK_END:
            return reversed ? CTL_SCROLL_NOTIFY_PAGE_BACK : CTL_SCROLL_NOTIFY_PAGE_FORWARD;
        case CTL_SCROLL_ELEMENT_TRACK_START:
            return reversed ? CTL_SCROLL_NOTIFY_PAGE_FORWARD : CTL_SCROLL_NOTIFY_PAGE_BACK;
        default:
            ASSERT_NO_CASE(m_element);
    }
}

// Once the thumb has come under the pointer the element there changes, and paging stops quietly.
void CtlScrollBar::Step() {
    // m_element must be an arrow or a track part here. If the pointer has left that part the step
    // is skipped, but the timer handler keeps repeating, so stepping resumes when the pointer
    // returns.
    uint32_t notifyId = Notification(m_element);
    if (HitTest(m_press, nullptr) == m_element)
        Notify(notifyId, 0);
}

// Messages

static CtlScrollBar* CtlScrollGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CtlScrollBar>(hdr);
}

static void CtlScrollContentUpdate(CtlScrollBar* bar, const FrameContentLayersParams* params) {
    // Has to be stored before Geometry runs, which reads it.
    bar->m_size = params->clientSize;
    CCtlScrollGeometry geo = bar->Geometry();
    bool spin = bar->Spin();
    // Skips empty rectangles, such as the track of a bar so short that its arrows meet.
    auto build = [bar](uint32_t kind, const RectF& rect, uint32_t layer) {
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
            FrameContentBuild(bar->m_frame, kind, 0, &rect, layer, nullptr);
    };
    if (!spin && (params->layers & CTL_SCROLL_MASK_THUMB)) {
        RectF thumb = bar->SpanRect(bar->Advance(geo.thumbStart, geo.thumbLen), geo.thumbStart);
        build(4, thumb, CTL_SCROLL_LAYER_THUMB);
    }
    if (params->layers & CTL_SCROLL_MASK_BARS) {
        if (!spin)
            build(3, bar->SpanRect(geo.endInner, geo.startInner), CTL_SCROLL_LAYER_BARS);
        build(2, bar->StartArrowRect(geo.startInner), CTL_SCROLL_LAYER_BARS);
        build(1, bar->EndArrowRect(geo.endInner), CTL_SCROLL_LAYER_BARS);
    }
}

static void CtlScrollContentBuild(FrameId frameId, const FrameContentBuildParams* params) {
    // The kind indexes the table directly; CtlScrollProc lets only 1 to 4 through.
    const uint32_t color = s_ctlScrollColors[params->kind];
    CtlContentAddSolid(frameId, params->rect, color, params->layer, params->out);
}

static void CtlScrollIdealSize(CtlScrollBar* bar, const FrameMsgIdealSize* query) {
    CtlScrollMetrics metrics = {};
    FrameMsgSend(bar->m_frame, CTL_SCROLL_MSG_METRICS, nullptr, &metrics);
    float thickness = metrics.thickness ? metrics.thickness : CTL_SCROLL_THICKNESS;
    float length = metrics.arrowLength ? 2 * metrics.arrowLength : 2 * CTL_SCROLL_ARROW;
    // A bar with a track takes all the length on offer, but never less than its two arrows.
    if (!bar->Spin())
        length = std::max(length, bar->m_axis ? query->availH : query->availW);
    *query->size = bar->m_axis ? Vector2{thickness, length} : Vector2{length, thickness};
}

static void CtlScrollPress(CtlScrollBar* bar, const FrameMouseMsg* msg) {
    bar->m_auto.reset();
    // A repeat still pending from an earlier press must not step for this one.
    FrameKillTimer(bar->m_frame, CTL_SCROLL_TIMER);
    // Cleared before the hit test: a thumb value left here would make Geometry place the thumb by
    // the new pointer coordinate and not by m_pos.
    bar->m_element = CTL_SCROLL_ELEMENT_NONE;
    bar->m_press = CtlScrollBar::Coord(msg, bar->m_axis);
    float grab = 0;
    uint32_t element = bar->HitTest(bar->m_press, &grab);
    bar->m_element = element;
    if (element == CTL_SCROLL_ELEMENT_THUMB)
        bar->m_grab = grab;
    FrameContentInvalidate(bar->m_frame);
    // Relies on the arrows and track parts being numbered 1 to 4 in a row. The first step comes at
    // once, the next after half a second, and the timer handler sets the shorter period from then
    // on.
    if (element >= CTL_SCROLL_ELEMENT_END_ARROW && element <= CTL_SCROLL_ELEMENT_TRACK_START) {
        bar->Step();
        FrameSetTimer(bar->m_frame, CTL_SCROLL_TIMER, CTL_SCROLL_REPEAT_DELAY);
    }
}

static void CtlScrollMove(CtlScrollBar* bar, const FrameMouseMsg* msg) {
    float coord = CtlScrollBar::Coord(msg, bar->m_axis);
    if (bar->m_element != CTL_SCROLL_ELEMENT_THUMB) {
        bar->m_press = coord;
        return;
    }
    CCtlScrollGeometry geo = bar->Geometry();
    // Compares the positions under the old and new pointer, not with m_pos, so small moves within
    // one position do not notify again. m_press may only be overwritten after this.
    int32_t before = bar->PosFromCoord(bar->m_press, geo);
    int32_t after = bar->PosFromCoord(coord, geo);
    bar->m_press = coord;
    if (before != after)
        bar->Notify(CTL_SCROLL_NOTIFY_POSITION, uintptr_t(after));
}

// A key acts like a single press on an arrow or track part, without hit test or repeat. It
// notifies even at the end of the range, where Clamp stops the position when it is sent back.
static bool CtlScrollKey(CtlScrollBar* bar, uint32_t token) {
    uint32_t element;
    switch (token) {
        case KEY_PAGE_DOWN:
            element = CTL_SCROLL_ELEMENT_TRACK_END;
            break;
        case KEY_PAGE_UP:
            element = CTL_SCROLL_ELEMENT_TRACK_START;
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
            element = CTL_SCROLL_ELEMENT_END_ARROW;
            break;
        case KEY_LEFT:
        case KEY_UP:
            element = CTL_SCROLL_ELEMENT_START_ARROW;
            break;
        default:
            return false;
    }
    bar->Notify(bar->Notification(element), 0);
    return true;
}

// The motion eases out: the share of the amount done by time t is 1 - (1 - 4t)^2.
static void CtlScrollTick(CtlScrollBar* bar, const FrameMsgTick* tick) {
    // A finished run, or one cut short by a press, only drops m_auto; the tick is unregistered
    // here on the next one.
    if (!bar->m_auto) {
        FrameMsgUnregister(bar->m_frame, FRAME_MSG_TICK);
        return;
    }
    CCtlScrollAuto& run = *bar->m_auto;
    auto eased = [](float t) { return 1.0f - (1.0f - 4.0f * t) * (1.0f - 4.0f * t); };
    float before = eased(run.elapsed);
    run.elapsed = std::min(run.elapsed + tick->dt, CTL_SCROLL_AUTO_SECONDS);
    float after = eased(run.elapsed);
    // Adds this tick's share to the current position. With an amount of 100, a first tick of 0.125
    // s takes the curve from 0 to 0.75 and asks for 75 more, and a second one asks for the other
    // 25.
    int64_t pos = int64_t(bar->m_pos) + std::lround((after - before) * float(run.amount));
    bool done = run.elapsed >= CTL_SCROLL_AUTO_SECONDS;
    // Dropped before the notification, so that a new run started by the parent in answer to it is
    // not thrown away.
    if (done)
        bar->m_auto.reset();
    bar->Notify(CTL_SCROLL_NOTIFY_POSITION, uintptr_t(bar->Clamp(pos)));
}

static void CtlScrollShowRange(CtlScrollBar* bar, const CtlScrollRange* range) {
    if (!ASSERT_CHECK_TEXT(range->max >= range->min, "range.max >= range.min"))
        return;
    bool above = range->min < bar->m_pos;
    bool below = int64_t(range->max) > int64_t(bar->m_pos) + bar->m_page;
    if (above == below)
        return;
    bool fits = int64_t(range->max) - range->min <= int64_t(bar->m_page);
    int64_t pos = above != fits ? int64_t(range->max) - bar->m_page : int64_t(range->min);
    bar->Notify(CTL_SCROLL_NOTIFY_POSITION, uintptr_t(bar->Clamp(pos)));
}

static uint32_t CtlScrollCtlMsg(CtlScrollBar* bar, uint32_t msgId, void* payload, void* out) {
    switch (msgId) {
        case CTL_SCROLL_MSG_GET_ELEMENT:
            ASSERT_TEXT(out, "element");
            *static_cast<uint32_t*>(out) = bar->m_element;
            return 1;
        case CTL_SCROLL_MSG_GET_PAGE:
            ASSERT_TEXT(out, "size");
            *static_cast<uint32_t*>(out) = bar->m_page;
            return 1;
        case CTL_SCROLL_MSG_GET_POS:
            ASSERT_TEXT(out, "pos");
            *static_cast<int32_t*>(out) = bar->m_pos;
            return 1;
        case CTL_SCROLL_MSG_GET_RANGE:
            ASSERT_TEXT(out, "range");
            *static_cast<CtlScrollRange*>(out) = {bar->m_min, bar->m_max};
            return 1;
        case CTL_SCROLL_MSG_AUTO_SCROLL:
            // A run still going is replaced, and what was left of it is dropped.
            bar->m_auto = std::make_unique<CCtlScrollAuto>(
                CCtlScrollAuto{int32_t(FrameMsgValue(payload)), 0.0f});
            FrameMsgRegister(bar->m_frame, FRAME_MSG_TICK);
            return 1;
        case CTL_SCROLL_MSG_SHOW_RANGE:
            CtlScrollShowRange(bar, static_cast<const CtlScrollRange*>(payload));
            return 1;
        case CTL_SCROLL_MSG_SET_PAGE:
        case CTL_SCROLL_MSG_SET_POS:
        case CTL_SCROLL_MSG_SET_RANGE:
            if (msgId == CTL_SCROLL_MSG_SET_PAGE) {
                uint32_t page = FrameMsgValue(payload);
                bar->m_page = page < 2 ? 1 : page;
            } else if (msgId == CTL_SCROLL_MSG_SET_POS) {
                bar->m_pos = int32_t(FrameMsgValue(payload));
            } else {
                const auto* range = static_cast<const CtlScrollRange*>(payload);
                if (!ASSERT_CHECK_TEXT(range->max >= range->min, "range.max >= range.min"))
                    return 0;
                bar->m_min = range->min;
                bar->m_max = range->max;
            }
            // Also needed after a new page or range, which can leave the old position outside the
            // limits. Set the range and page before the position: with the initial range of 0 to
            // 0, a position of 50 is clamped to 0 at once. No notification is sent, so a parent
            // that answers one does not set off another.
            bar->m_pos = bar->Clamp(bar->m_pos);
            FrameContentInvalidateLayers(bar->m_frame, CTL_SCROLL_MASK_THUMB);
            return 1;
        default:
            return 0;
    }
}

CtlScrollBar* CtlScrollBar::New(const FrameMsgHdr* hdr) {
    if (hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL)
        return new CtlScrollBarHorz();
    return new CtlScrollBar();
}

uint32_t CtlScrollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CtlScrollBar>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD: {
            const auto* params = static_cast<const FrameContentBuildParams*>(payload);
            // Answered here: the base would add its own background over the part.
            if (params->kind >= 1 && params->kind <= 4) {
                CtlScrollContentBuild(hdr->frameId, params);
                return 0;
            }
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD:
            CtlScrollContentUpdate(CtlScrollGet(hdr),
                                   static_cast<const FrameContentLayersParams*>(payload));
            break;
        case FRAME_MSG_KEY_DOWN:
            if (CtlScrollKey(CtlScrollGet(hdr), static_cast<const FrameMsgKey*>(payload)->token))
                return 1;
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* msg = static_cast<const FrameMouseMsg*>(payload);
            // Starts only when button bit 0 is the sole one down, while a move needs just that bit
            // among others.
            if (msg->buttonState == 1)
                CtlScrollPress(CtlScrollGet(hdr), msg);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* msg = static_cast<const FrameMouseMsg*>(payload);
            if (msg->buttonState & 1)
                CtlScrollMove(CtlScrollGet(hdr), msg);
            break;
        }
        case FRAME_MSG_MOUSE_UP:
            if (static_cast<const FrameMouseMsg*>(payload)->button == 0) {
                CtlScrollBar* bar = CtlScrollGet(hdr);
                // Ends the pointer's hold on the thumb, which is then redrawn at the place m_pos
                // gives.
                bar->m_element = CTL_SCROLL_ELEMENT_NONE;
                FrameContentInvalidate(hdr->frameId);
                FrameKillTimer(hdr->frameId, CTL_SCROLL_TIMER);
            }
            break;
        case FRAME_MSG_IDEAL_SIZE:
            CtlScrollIdealSize(CtlScrollGet(hdr), static_cast<const FrameMsgIdealSize*>(payload));
            break;
        case FRAME_MSG_TIMER: {
            CtlScrollBar* bar = CtlScrollGet(hdr);
            if (static_cast<const FrameMsgTimer*>(payload)->code != CTL_SCROLL_TIMER)
                break;
            bar->Step();
            FrameSetTimer(hdr->frameId, CTL_SCROLL_TIMER, CTL_SCROLL_REPEAT_PERIOD);
            break;
        }
        case FRAME_MSG_TICK:
            CtlScrollTick(CtlScrollGet(hdr), static_cast<const FrameMsgTick*>(payload));
            break;
        default:
            if (hdr->msgId >= FRAME_MSG_EX) {
                if (uint32_t result = CtlScrollCtlMsg(CtlScrollGet(hdr), hdr->msgId, payload, out))
                    return result;
            }
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

CtlScrollRange* CtlScrollGetRange(FrameId frameId, CtlScrollRange* out) {
    FrameMsgSend(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, out);
    return out;
}

// The frame must be a scroll bar, since the range has no value until the bar fills it in. A range
// of 0 to 99 needs scrolling with a page of 99 but not with 100.
bool CtlScrollIsNeeded(FrameId frameId) {
    CtlScrollRange range;
    CtlScrollGetRange(frameId, &range);
    return int64_t(CtlMsgGet72(frameId)) < int64_t(range.max) - range.min + 1;
}

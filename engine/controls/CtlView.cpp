// engine/controls/CtlView.cpp: the scrolling view. The layout pass decides which scroll bars
// exist from the page's ideal size, places them, the header and the viewport, and puts the page
// inside the viewport; scrolling moves the viewport's view offset. The bars only notify: the view
// turns steps and pages into eased auto-scrolls and sets each requested position back.
#include "engine/controls/CtlView.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlScroll.h"

// Manages a small tree of frames: the view owns the viewport, an optional header and up to two
// bars, and the page is child 0 of the viewport. Scroll positions live in the bars and not in the
// view's state, so each position set with CtlMsgSet78 is followed by CtlViewApplyOffset, which
// reads them back. Replacing the page or header only invalidates the layout; CtlViewLayout does
// the placing. Messages the view doesn't know go to the page, and the page's own notifications
// climb through viewport and view to the parent. The functions at the end wrap the view's
// messages.
static constexpr int32_t CTL_VIEW_DEFAULT_STEP = 32;
// The layout propagates size changes of the viewport, the page and the header to the view.
static constexpr uint32_t CTL_VIEW_CHILD_STYLES =
    FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
static constexpr uint32_t CTL_VIEW_BAR_STYLES = FRAME_STYLE_SIZE_LAYOUTS_PARENT;
static constexpr float CTL_VIEW_BAR_GAP = 4.0f;
// A page within this much of the viewport still fits.
static constexpr float CTL_VIEW_FIT_TOLERANCE = 0.1f;

namespace {
struct CCtlView {
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    // The create parameter is the page's CtlViewChildDesc, or null.
    void Create(const FrameMsgHdr* hdr, void* createParam);

    // The distance of one step or one wheel message, in bar positions, and also the overlap kept
    // when paging.
    int32_t step = CTL_VIEW_DEFAULT_STEP;
    FrameId m_frame = 0;
    // Separate from whether the bars exist: a hidden bar is still created, placed and given its
    // range, and it still holds the scroll position.
    uint32_t barsShown = 1;
    // The size last given to the page: its rectangle follows only later in the layout pass, which
    // may lay the view out again before then.
    Vector2 pageSize = {0, 0};
};
}   // namespace

static CCtlView* CtlViewGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlView>(hdr);
}

// Gives 0 without a viewport or a page; callers use that as the test for having a page at all.
static FrameId CtlViewPageOf(FrameId viewId) {
    FrameId viewport = FrameGetChild(viewId, CTL_VIEW_CHILD_VIEWPORT);
    return viewport ? FrameGetChild(viewport, 0) : 0;
}

// An axis without a bar reports all zeros, so callers need not ask whether the bar exists.
static void CtlViewScrollDataOf(FrameId barId, CtlViewScrollData* data) {
    *data = {};
    if (!barId)
        return;
    CtlScrollRange range;
    CtlScrollGetRange(barId, &range);
    data->page = CtlMsgGet72(barId);
    data->min = range.min;
    data->max = range.max;
    data->pos = int32_t(CtlMsgGet73(barId));
}

// Without a bar the position is 0, which leaves that axis unscrolled in CtlViewApplyOffset.
static int32_t CtlViewBarPos(FrameId barId) {
    return barId ? int32_t(CtlMsgGet73(barId)) : 0;
}

// Vertical position 0 shows the page's top; growing positions move the page up.
static void CtlViewApplyOffset(FrameId viewId) {
    FrameId viewport = FrameGetChild(viewId, CTL_VIEW_CHILD_VIEWPORT);
    if (!viewport)
        return;
    // The signs differ because x grows to the right and y grows upwards: positions 30 and 50 give
    // the offset (-30, 50), moving the page left and up.
    Vector2 offset = {-float(CtlViewBarPos(FrameGetChild(viewId, CTL_VIEW_CHILD_SCROLL_H))),
                      float(CtlViewBarPos(FrameGetChild(viewId, CTL_VIEW_CHILD_SCROLL_V)))};
    FrameSetViewOffset(viewport, &offset);
}

// The viewport: it ignores the mouse and hands the page's notifications up to the view.
static uint32_t CtlViewportProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameMouseSetFlags(hdr->frameId, 0, ~0u);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Sent again as the viewport's own notification, so the view sees the viewport's child
            // code and passes it on to its parent. The answer returns to the page the same way.
            // Lower ids are the frame system's and stay with the base.
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                return FrameMsgNotify(hdr->frameId, notify->notifyId, notify->p1, notify->p2);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// The optional class is pushed on top of the standard scroll proc. This happens only at creation,
// so a bar that already exists keeps the class it was made with.
static FrameId CtlViewCreateBar(FrameId viewId, uint32_t code, uint32_t styles,
                                FFrameProc barClass) {
    FrameId bar = FrameCreate(viewId, styles, code, CtlScrollProc, nullptr, nullptr);
    if (barClass)
        FramePushClass(bar, barClass, 0);
    return bar;
}

// One axis's bar: made or kept when wanted and placed on its side of r, else destroyed.
static FrameId CtlViewPlaceBar(const CCtlView* view, uint32_t code, bool wanted, uint32_t styles,
                               uint32_t flags, uint32_t side, FFrameProc barClass, RectF* r) {
    FrameId bar = FrameGetChild(view->m_frame, code);
    if (!wanted) {
        // The position is lost with the bar; CtlViewApplyOffset then reads 0 for this axis.
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    if (!bar)
        bar = CtlViewCreateBar(view->m_frame, code, styles, barClass);
    // The bar's thickness and then the gap come off r, so whatever is placed next gets the
    // remainder: 200 wide with a bar of 12 on the right leaves 200 - 12 - 4 = 184.
    FrameShow(bar, view->barsShown);
    FrameMarginsPlace(bar, flags | side, r, nullptr);
    FrameMarginsShrink(CTL_VIEW_BAR_GAP, side, r);
    return bar;
}

static void CtlViewSetBar(FrameId bar, float avail, float pageLength) {
    if (!bar)
        return;
    // The range is rounded up so that the last part of a unit can be reached: a page of 250.2 in a
    // room of 100.4 gives the range 0 to 251 and a page length of 100. A negative room is raised
    // to 0 before the unsigned conversion.
    CtlScrollRange range = {0, int32_t(std::ceil(pageLength))};
    CtlMsgSet79(bar, &range);
    CtlMsgSet77(bar, uint32_t(std::lround(std::max(avail, 0.0f))));
}

// Works in a fixed order: measure the page, settle and place the bars, place the header, measure
// again if the room shrank, then place the viewport and the page. Each placement consumes part of
// r, so a different order gives different rectangles.
static void CtlViewLayout(CCtlView* view, const FrameMsgLayout* layout) {
    FrameId frameId = view->m_frame;
    FrameId viewport = FrameGetChild(frameId, CTL_VIEW_CHILD_VIEWPORT);
    // Without a page nothing is placed, and bars and header stay as they are.
    FrameId page = CtlViewPageOf(frameId);
    if (!page)
        return;
    RectF r = {0, 0, layout->clientW, layout->clientH};
    const uint32_t headerFlags = FRAME_MARGINS_FILL_X | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y;
    FrameId header = FrameGetChild(frameId, CTL_VIEW_CHILD_HEADER);
    bool headerShown = header && FrameIsShown(header);

    // The room the page would have without any bar.
    RectF measured = r;
    if (headerShown) {
        Vector2 occupied = {0, 0};
        // Works on the copy, so r is still whole when the bars are placed. A hidden header takes
        // no room.
        FrameMarginsMeasure(header, headerFlags, &measured, &occupied, nullptr);
    }
    Vector2 avail = {measured.x1 - measured.x0, measured.y1 - measured.y0};
    bool scrollV =
        FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    bool scrollH =
        FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    bool always = FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ALWAYS);
    // An axis that may scroll gets 0 in place of a limit, so the page can report more than fits;
    // held to the room, it would never ask for a bar. An axis that can't scroll is held to the
    // room.
    Vector2 max = {scrollH ? 0.0f : avail.x, scrollV ? 0.0f : avail.y};
    Vector2 pageSize = FrameGetIdealSize(page, &max);

    // Captured before any bar is placed, because the steps below can destroy bars or change their
    // ranges.
    CtlViewChange change = {};
    change.before.pageSize = view->pageSize;
    CtlViewScrollDataOf(FrameGetChild(frameId, CTL_VIEW_CHILD_SCROLL_H), &change.before.horizontal);
    CtlViewScrollDataOf(FrameGetChild(frameId, CTL_VIEW_CHILD_SCROLL_V), &change.before.vertical);

    // Stays null unless a deriving class answers, and the bars are then plain scroll bars.
    FFrameProc barClass = nullptr;
    FrameMsgSend(frameId, CTL_VIEW_MSG_SCROLL_CLASS, nullptr, &barClass);

    // Both needs come from the first measurement; the page is measured again only afterwards.
    FrameId vbar = CtlViewPlaceBar(
        view, CTL_VIEW_CHILD_SCROLL_V,
        scrollV && (always || avail.y + CTL_VIEW_FIT_TOLERANCE < pageSize.y), CTL_VIEW_BAR_STYLES,
        FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X,
        FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? FRAME_MARGINS_LEFT
                                                                : FRAME_MARGINS_RIGHT,
        barClass, &r);
    // Placed in what the vertical bar left over, so the two never overlap in the corner.
    FrameId hbar = CtlViewPlaceBar(
        view, CTL_VIEW_CHILD_SCROLL_H,
        scrollH && (always || pageSize.x > avail.x + CTL_VIEW_FIT_TOLERANCE),
        CTL_VIEW_BAR_STYLES | CTL_SCROLL_STYLE_HORIZONTAL,
        FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
        FrameTestStyles(frameId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) ? FRAME_MARGINS_BOTTOM
                                                                  : FRAME_MARGINS_TOP,
        barClass, &r);
    // Comes after the bars, so the header spans only the width beside a vertical bar, and a
    // horizontal bar at the top lies above it.
    if (headerShown)
        FrameMarginsPlace(header, headerFlags, &r, nullptr);

    Vector2 left = {r.x1 - r.x0, r.y1 - r.y0};
    // Without bars the room matches the first measurement and the page size stands. With a
    // vertical bar of 12 and the gap, 200 x 130 becomes 184 x 130 and the page is asked again. The
    // limits now follow the bars that exist, not the styles: an axis without a bar is held to the
    // room.
    if (left.x != avail.x || left.y != avail.y) {
        avail = left;
        max = {hbar ? 0.0f : avail.x, vbar ? 0.0f : avail.y};
        pageSize = FrameGetIdealSize(page, &max);
    }
    // Needs the final page size, so it waits for the second measurement.
    CtlViewSetBar(vbar, avail.y, pageSize.y);
    CtlViewSetBar(hbar, avail.x, pageSize.x);
    FrameMarginsPlace(viewport, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &r, nullptr);

    // With y growing upwards, this puts the page's top edge at the viewport's top: a room of 100
    // and a page of 250 give y = -150, so the page covers -150 to 100. A page of 40 gives y = 60,
    // still at the top, unless ORIGIN_BOTTOM sets it to 0.
    Vector2 pos = {0, avail.y - pageSize.y};
    if (FrameTestStyles(frameId, CTL_VIEW_STYLE_ALIGN_RIGHT) && pageSize.x < avail.x)
        pos.x = avail.x - pageSize.x;
    if (FrameTestStyles(frameId, CTL_VIEW_STYLE_ORIGIN_BOTTOM) && pageSize.y < avail.y)
        pos.y = 0;
    FrameSetRect(page, &pos, &pageSize);
    view->pageSize = pageSize;
    // Runs after the bars have their ranges and page lengths, so the offset uses the positions
    // they hold now.
    CtlViewApplyOffset(frameId);

    // The view takes the wheel only while a bar is visible. CtlViewShowScrollBars changes that
    // visibility, so its message also asks for a new layout.
    bool barShown = view->barsShown && (vbar || hbar);
    FrameMouseSetFlags(frameId, barShown ? FRAME_MOUSE_WHEEL : 0u,
                       barShown ? 0u : FRAME_MOUSE_WHEEL);

    // Sent only when the page's size changed; a layout that merely resizes the view stays silent.
    // The record is on the stack, so the parent must copy what it wants to keep before returning.
    if (pageSize.x != change.before.pageSize.x || pageSize.y != change.before.pageSize.y) {
        change.after.pageSize = pageSize;
        CtlViewScrollDataOf(hbar, &change.after.horizontal);
        CtlViewScrollDataOf(vbar, &change.after.vertical);
        FrameMsgNotify(frameId, CTL_VIEW_NOTIFY_CHANGE, reinterpret_cast<uintptr_t>(&change), 0);
    }
}

// A result of 0 means not handled, and CtlViewProc then gives the notification to the base.
static uint32_t CtlViewChildNotify(CCtlView* view, const FrameNotify* notify) {
    if (notify->notifyId < FRAME_NOTIFY_EX)
        return 0;
    if (notify->childCode == CTL_VIEW_CHILD_VIEWPORT)
        return FrameMsgNotify(view->m_frame, notify->notifyId, notify->p1, notify->p2);
    if (notify->childCode != CTL_VIEW_CHILD_SCROLL_H &&
        notify->childCode != CTL_VIEW_CHILD_SCROLL_V)
        return 0;
    FrameId bar = notify->childId;
    int32_t page = int32_t(CtlMsgGet72(bar));
    switch (notify->notifyId) {
        // Steps and pages pass a relative distance and leave the view offset alone; the page moves
        // when the bar notifies a position. With a page length of 100 and a step of 32, paging
        // moves 68 and keeps 32 in sight.
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            CtlMsgSet75(bar, view->step);
            return 1;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            CtlMsgSet75(bar, -view->step);
            return 1;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            CtlMsgSet75(bar, page - view->step);
            return 1;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            CtlMsgSet75(bar, view->step - page);
            return 1;
        case CTL_SCROLL_NOTIFY_POSITION:
            // The bar must hold the new position first, since CtlViewApplyOffset reads it from
            // there.
            CtlMsgSet78(bar, int32_t(notify->p1));
            CtlViewApplyOffset(view->m_frame);
            return 1;
        default:
            return 0;
    }
}

// Does nothing without a bar, so a position set before the layout has created one is not
// remembered.
static void CtlViewSetPos(CCtlView* view, uint32_t code, int32_t pos) {
    FrameId bar = FrameGetChild(view->m_frame, code);
    if (!bar || CtlViewBarPos(bar) == pos)
        return;
    CtlMsgSet78(bar, pos);
    CtlViewApplyOffset(view->m_frame);
}

static void CtlViewShowRectInt(CCtlView* view, const RectF* data) {
    ASSERT_TEXT(data && MathRectIsValid(*data), "MathRectIsValid(data)");
    if (FrameId hbar = FrameGetChild(view->m_frame, CTL_VIEW_CHILD_SCROLL_H)) {
        // Floor and ceil widen the range outwards, so a fraction at either edge is still shown.
        CtlScrollRange range = {int32_t(std::floor(data->x0)), int32_t(std::ceil(data->x1))};
        CtlMsgSet76(hbar, &range);
    }
    if (FrameId vbar = FrameGetChild(view->m_frame, CTL_VIEW_CHILD_SCROLL_V)) {
        CtlScrollRange bars;
        // The rectangle's y grows upwards from the page's bottom while positions count down from
        // its top, so both edges are subtracted from the range's maximum and change places. With a
        // maximum of 250, y from 200 to 230 becomes the range 20 to 50.
        int32_t m = CtlScrollGetRange(vbar, &bars)->max;
        CtlScrollRange range = {m - int32_t(std::ceil(data->y1)),
                                m - int32_t(std::floor(data->y0))};
        CtlMsgSet76(vbar, &range);
    }
}

// The descriptor is read without a test, so it must not be null. The layout styles are added to
// the caller's, which makes a size change of the child reach the view.
static FrameId CtlViewCreateChild(FrameId parentId, uint32_t code, const CtlViewChildDesc* desc) {
    return FrameCreate(parentId, desc->styles | CTL_VIEW_CHILD_STYLES, code, desc->proc,
                       desc->createParam, nullptr);
}

void CCtlView::Create(const FrameMsgHdr* hdr, void* createParam) {
    m_frame = hdr->frameId;
    // Each axis has one bar, so styles asking for it on both sides contradict each other.
    ASSERT_TEXT(!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                  FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
    ASSERT_TEXT(!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                  FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
    // Created even without a page, because CTL_VIEW_MSG_SET_PAGE needs it as the parent. Code 0
    // for the page is what CtlViewPageOf looks up.
    FrameId viewport = FrameCreate(m_frame, CTL_VIEW_CHILD_STYLES, CTL_VIEW_CHILD_VIEWPORT,
                                   CtlViewportProc, nullptr, nullptr);
    if (const auto* pageDesc = static_cast<const CtlViewChildDesc*>(createParam))
        CtlViewCreateChild(viewport, 0, pageDesc);
}

// Every result is final: unlike the messages below FRAME_MSG_EX, these don't go on to the base.
static uint32_t CtlViewCtlMsg(CCtlView* view, uint32_t msgId, void* payload, void* out) {
    FrameId frameId = view->m_frame;
    switch (msgId) {
        case CTL_VIEW_MSG_GET_HEADER:
            ASSERT_TEXT(out, "headerId");
            *static_cast<FrameId*>(out) = FrameGetChild(frameId, CTL_VIEW_CHILD_HEADER);
            return 1;
        case CTL_VIEW_MSG_GET_PAGE:
            ASSERT_TEXT(out, "pageId");
            *static_cast<FrameId*>(out) = CtlViewPageOf(frameId);
            return 1;
        case CTL_VIEW_MSG_GET_SCROLL_DATA_H:
        case CTL_VIEW_MSG_GET_SCROLL_DATA_V:
            ASSERT_TEXT(out, "scrollData");
            CtlViewScrollDataOf(FrameGetChild(frameId, msgId == CTL_VIEW_MSG_GET_SCROLL_DATA_H
                                                           ? CTL_VIEW_CHILD_SCROLL_H
                                                           : CTL_VIEW_CHILD_SCROLL_V),
                                static_cast<CtlViewScrollData*>(out));
            return 1;
        case CTL_VIEW_MSG_SCROLL_CLASS:
            return 0;   // a deriving class answers
        case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
            view->barsShown = FrameMsgValue(payload);
            // The bars present now change at once; barsShown covers those a later layout creates.
            for (uint32_t code : {CTL_VIEW_CHILD_SCROLL_H, CTL_VIEW_CHILD_SCROLL_V}) {
                if (FrameId bar = FrameGetChild(frameId, code))
                    FrameShow(bar, view->barsShown);
            }
            FrameInvalidateLayout(frameId);
            return 1;
        case CTL_VIEW_MSG_SHOW_RECT:
            CtlViewShowRectInt(view, static_cast<const RectF*>(payload));
            return 1;
        case CTL_VIEW_MSG_SET_HEADER: {
            // The old header goes first, as both use the same child code and lookups by code must
            // find the new one.
            if (FrameId header = FrameGetChild(frameId, CTL_VIEW_CHILD_HEADER))
                FrameDestroy(header);
            CtlViewCreateChild(frameId, CTL_VIEW_CHILD_HEADER,
                               static_cast<const CtlViewChildDesc*>(payload));
            FrameInvalidateLayout(frameId);
            return 1;
        }
        case CTL_VIEW_MSG_SET_PAGE: {
            FrameId viewport = FrameGetChild(frameId, CTL_VIEW_CHILD_VIEWPORT);
            FrameDestroyChildren(viewport);
            CtlViewCreateChild(viewport, 0, static_cast<const CtlViewChildDesc*>(payload));
            // The old page's size must not be compared with the new page: from zero, the next
            // layout notifies the parent of any page that isn't empty.
            view->pageSize = {0, 0};
            FrameInvalidateLayout(frameId);
            return 1;
        }
        case CTL_VIEW_MSG_SET_SCROLL_POS_H:
            CtlViewSetPos(view, CTL_VIEW_CHILD_SCROLL_H, int32_t(FrameMsgValue(payload)));
            return 1;
        case CTL_VIEW_MSG_SET_SCROLL_POS_V:
            CtlViewSetPos(view, CTL_VIEW_CHILD_SCROLL_V, int32_t(FrameMsgValue(payload)));
            return 1;
        case CTL_VIEW_MSG_SET_SCROLL_STEP:
            view->step = int32_t(FrameMsgValue(payload));
            return 1;
        case CTL_VIEW_MSG_SHOW_HEADER: {
            FrameId headerId = FrameGetChild(frameId, CTL_VIEW_CHILD_HEADER);
            ASSERT(headerId);
            FrameShow(headerId, FrameMsgValue(payload));
            FrameInvalidateLayout(frameId);
            return 1;
        }
        default: {
            // Everything else is the page's.
            FrameId page = CtlViewPageOf(frameId);
            // Callers can therefore send the page's own messages to the view. Without a page the
            // answer is 0 and out is not written.
            return page ? FrameMsgSend(page, msgId, payload, out) : 0;
        }
    }
}

uint32_t CtlViewProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlView>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_WHEEL: {
            CCtlView* view = CtlViewGet(hdr);
            // The wheel moves the vertical bar if there is one, otherwise the horizontal.
            FrameId bar = FrameGetChild(hdr->frameId, CTL_VIEW_CHILD_SCROLL_V);
            if (!bar)
                bar = FrameGetChild(hdr->frameId, CTL_VIEW_CHILD_SCROLL_H);
            if (bar) {
                // The button field carries the wheel's delta here. A positive delta scrolls back,
                // 0 or less forward, by one step whatever its size.
                int32_t delta = int32_t(static_cast<const FrameMouseMsg*>(payload)->button);
                CtlMsgSet75(bar, delta < 1 ? view->step : -view->step);
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            if (uint32_t result =
                    CtlViewChildNotify(CtlViewGet(hdr), static_cast<const FrameNotify*>(payload)))
                return result;
            break;
        case FRAME_MSG_LAYOUT:
            CtlViewLayout(CtlViewGet(hdr), static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            // The view asks for as much as the page wants but no more than is available: a page of
            // 300 x 80 in 200 x 100 gives 200 x 80. Without a page the result is left to the base.
            if (FrameId page = CtlViewPageOf(hdr->frameId)) {
                Vector2 avail = {query->availW, query->availH};
                Vector2 size = FrameGetIdealSize(page, &avail);
                *query->size = {std::min(size.x, avail.x), std::min(size.y, avail.y)};
            }
            break;
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX)
                return CtlViewCtlMsg(CtlViewGet(hdr), hdr->msgId, payload, out);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Wrappers

FrameId CtlViewGetHeader(FrameId frameId) {
    // Stays 0 if no frame answers, the same value as for a view without a header.
    FrameId headerId = 0;
    FrameMsgSend(frameId, CTL_VIEW_MSG_GET_HEADER, nullptr, &headerId);
    return headerId;
}

FrameId CtlViewGetPage(FrameId frameId) {
    FrameId pageId = 0;
    FrameMsgSend(frameId, CTL_VIEW_MSG_GET_PAGE, nullptr, &pageId);
    return pageId;
}

// The record is overwritten whole and is all zeros while the axis has no bar.
void CtlViewGetScrollDataH(FrameId frameId, CtlViewScrollData* out) {
    FrameMsgSend(frameId, CTL_VIEW_MSG_GET_SCROLL_DATA_H, nullptr, out);
}

void CtlViewGetScrollDataV(FrameId frameId, CtlViewScrollData* out) {
    FrameMsgSend(frameId, CTL_VIEW_MSG_GET_SCROLL_DATA_V, nullptr, out);
}

void CtlViewShowScrollBars(FrameId frameId, uint32_t show) {
    FrameMsgSend(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, FrameMsgWord(show), nullptr);
}

void CtlViewShowRect(FrameId frameId, const RectF* rect) {
    FrameMsgSend(frameId, CTL_VIEW_MSG_SHOW_RECT, const_cast<RectF*>(rect), nullptr);
}

// The descriptor lives on the stack, which is enough because the handler creates the child before
// the send returns. The previous header is destroyed.
void CtlViewSetHeader(FrameId frameId, uint32_t styles, FFrameProc proc, void* createParam) {
    CtlViewChildDesc desc = {styles, proc, createParam};
    FrameMsgSend(frameId, CTL_VIEW_MSG_SET_HEADER, &desc, nullptr);
}

// Destroys the current page and everything else in the viewport, so ids of the old page are no
// longer valid afterwards.
void CtlViewSetPage(FrameId frameId, uint32_t styles, FFrameProc proc, void* createParam) {
    CtlViewChildDesc desc = {styles, proc, createParam};
    FrameMsgSend(frameId, CTL_VIEW_MSG_SET_PAGE, &desc, nullptr);
}

void CtlViewSetScrollPosH(FrameId frameId, int32_t pos) {
    CtlMsgSendValue(frameId, CTL_VIEW_MSG_SET_SCROLL_POS_H, pos);
}

// Counts down from the page's top, unlike the y of CtlViewShowRect, which counts up from its
// bottom.
void CtlViewSetScrollPosV(FrameId frameId, int32_t pos) {
    CtlMsgSendValue(frameId, CTL_VIEW_MSG_SET_SCROLL_POS_V, pos);
}

// Affects later steps and pages only; the present position stays.
void CtlViewSetScrollStep(FrameId frameId, int32_t step) {
    CtlMsgSendValue(frameId, CTL_VIEW_MSG_SET_SCROLL_STEP, step);
}

// The view must already have a header, or the handler asserts. Hiding it keeps the frame and gives
// its room to the page at the next layout.
void CtlViewShowHeader(FrameId frameId, uint32_t show) {
    FrameMsgSend(frameId, CTL_VIEW_MSG_SHOW_HEADER, FrameMsgWord(show), nullptr);
}

// engine/controls/CtlView.h: the scrolling view, which shows a page frame larger than itself
// through a viewport, with an optional header above it and the scroll bars the page's size needs.
// Control messages 70 and up that are not the view's own go to the page unchanged, so a window
// talks to a view as to its page. Call on the frame system's thread; the view owns its viewport,
// page, header and bars (child codes 0 to 3).
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Styles.
constexpr uint32_t CTL_VIEW_STYLE_ORIGIN_BOTTOM = 0x2000;      // a short page sits at the bottom
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;        // a narrow page sits at the right
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;   // horizontal scrolling, bar below
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;    // vertical scrolling, bar at left
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;   // vertical scrolling, bar at right
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;     // horizontal scrolling, bar above
// The bars of the scrolling axes exist even when the page fits.
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;

// Child codes.
enum : uint32_t {
    CTL_VIEW_CHILD_VIEWPORT = 0,   // its only child, code 0, is the page
    CTL_VIEW_CHILD_HEADER = 1,
    CTL_VIEW_CHILD_SCROLL_H = 2,
    CTL_VIEW_CHILD_SCROLL_V = 3,
};

// The view's own control messages, at the top of the id space.
enum : uint32_t {
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,          // out FrameId
    CTL_VIEW_MSG_GET_SCROLL_DATA_H = 0x7ffffffe,   // out CtlViewScrollData
    // The view asks itself which class to push on each new scroll bar; out FFrameProc, null first.
    CTL_VIEW_MSG_SCROLL_CLASS = 0x7ffffffd,
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,            // out FrameId
    CTL_VIEW_MSG_GET_SCROLL_DATA_V = 0x7ffffffb,   // out CtlViewScrollData
    CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7ffffffa,    // u32 flag
    CTL_VIEW_MSG_SHOW_RECT = 0x7ffffff9,           // const RectF*, page coordinates
    CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8,          // const CtlViewChildDesc*
    CTL_VIEW_MSG_SET_SCROLL_POS_H = 0x7ffffff7,    // i32
    CTL_VIEW_MSG_SET_SCROLL_STEP = 0x7ffffff6,     // i32
    CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5,            // const CtlViewChildDesc*
    CTL_VIEW_MSG_SET_SCROLL_POS_V = 0x7ffffff4,    // i32
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,         // u32 flag
};

// Notification to the parent after a layout pass that changed the page's size; p1: const
// CtlViewChange*. Every notification of the page (6 and up) also reaches the parent unchanged.
constexpr uint32_t CTL_VIEW_NOTIFY_CHANGE = 0x7fffffff;

// One scroll bar's state; all zero when the bar does not exist.
struct CtlViewScrollData {
    uint32_t page;
    int32_t min;
    int32_t max;
    int32_t pos;
};

struct CtlViewLayoutState {
    Vector2 pageSize;
    CtlViewScrollData horizontal;
    CtlViewScrollData vertical;
};

struct CtlViewChange {
    CtlViewLayoutState before;
    CtlViewLayoutState after;
};

// The page or the header to create; also the view's create parameter (or null: no page yet).
// The view adds styles 0x300, so that size changes reach it.
struct CtlViewChildDesc {
    uint32_t styles;
    FFrameProc proc;
    void* createParam;
};

uint32_t CtlViewProc(const FrameMsgHdr* hdr, void* payload, void* out);

FrameId CtlViewGetHeader(FrameId frameId);
FrameId CtlViewGetPage(FrameId frameId);
void CtlViewGetScrollDataH(FrameId frameId, CtlViewScrollData* out);
void CtlViewGetScrollDataV(FrameId frameId, CtlViewScrollData* out);
void CtlViewShowScrollBars(FrameId frameId, uint32_t show);
void CtlViewShowRect(FrameId frameId, const RectF* rect);
void CtlViewSetHeader(FrameId frameId, uint32_t styles, FFrameProc proc, void* createParam);
void CtlViewSetPage(FrameId frameId, uint32_t styles, FFrameProc proc, void* createParam);
void CtlViewSetScrollPosH(FrameId frameId, int32_t pos);
void CtlViewSetScrollPosV(FrameId frameId, int32_t pos);
// Positions per arrow press and wheel notch; a page less one step per page press.
void CtlViewSetScrollStep(FrameId frameId, int32_t step);
void CtlViewShowHeader(FrameId frameId, uint32_t show);

// engine/controls/CtlScroll.h: the scroll bar control. The bar shows an
// integer position in a range with a page and never moves itself: it notifies its parent of steps,
// pages and requested positions, and the parent sets the position back. Call on the frame
// system's thread; the bar owns its state from frame message 9 to 11.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Styles (fixed at creation).
constexpr uint32_t CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;
// The position grows from the end arrow's side: the thumb and the notifications run the other way.
constexpr uint32_t CTL_SCROLL_STYLE_REVERSE = 0x4000;
// Arrows only: no track or thumb is drawn, and the ideal length is two arrows.
constexpr uint32_t CTL_SCROLL_STYLE_SPIN = 0x8000;

// Control messages (payload by value unless a pointer is named).
enum : uint32_t {
    CTL_SCROLL_MSG_METRICS = 70,       // the bar asks itself; out CtlScrollMetrics, zero = default
    CTL_SCROLL_MSG_GET_ELEMENT = 71,   // out u32
    CTL_SCROLL_MSG_GET_PAGE = 72,      // out u32
    CTL_SCROLL_MSG_GET_POS = 73,       // out i32
    CTL_SCROLL_MSG_GET_RANGE = 74,     // out CtlScrollRange
    CTL_SCROLL_MSG_AUTO_SCROLL = 75,   // i32 positions, eased over a quarter of a second
    CTL_SCROLL_MSG_SHOW_RANGE = 76,    // CtlScrollRange*: move so that it is visible
    CTL_SCROLL_MSG_SET_PAGE = 77,      // u32
    CTL_SCROLL_MSG_SET_POS = 78,       // i32
    CTL_SCROLL_MSG_SET_RANGE = 79,     // CtlScrollRange*
};

// Notifications to the parent (p2 always 0).
enum : uint32_t {
    CTL_SCROLL_NOTIFY_STEP_FORWARD = 6,
    CTL_SCROLL_NOTIFY_STEP_BACK = 7,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 9,
    CTL_SCROLL_NOTIFY_POSITION = 10,   // p1: the requested position, already clamped
};

// The part of the bar under the current press, also the hit test's answer.
enum : uint32_t {
    CTL_SCROLL_ELEMENT_NONE = 0,
    CTL_SCROLL_ELEMENT_END_ARROW = 1,     // bottom of a vertical bar, right of a horizontal one
    CTL_SCROLL_ELEMENT_START_ARROW = 2,   // top, left
    CTL_SCROLL_ELEMENT_TRACK_END = 3,     // track between the thumb and the end arrow
    CTL_SCROLL_ELEMENT_TRACK_START = 4,   // track between the start arrow and the thumb
    CTL_SCROLL_ELEMENT_THUMB = 5,
};

// Inclusive.
struct CtlScrollRange {
    int32_t min;
    int32_t max;
};

struct CtlScrollMetrics {
    float thickness;     // 0: 12 units
    float arrowLength;   // 0: the bar's thickness (drawing), 12 units (ideal size)
};

uint32_t CtlScrollProc(const FrameMsgHdr* hdr, void* payload, void* out);
CtlScrollRange* CtlScrollGetRange(FrameId frameId, CtlScrollRange* out);
// True when the page is smaller than the range's count of positions.
bool CtlScrollIsNeeded(FrameId frameId);

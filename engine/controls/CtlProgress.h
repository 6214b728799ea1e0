// engine/controls/CtlProgress.h: the progress bar, horizontal or vertical (taller than wide), with
// a caption of its own or an automatic percentage or count, and a timed run towards 0 or the
// maximum. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// The automatic caption: 0x2000 "n%" (current x 100 / maximum), 0x4000 "current / maximum".
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;
constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;
constexpr uint32_t CTL_PROGRESS_STYLE_COUNT = 0x4000;

// Notification to the parent: a timed run reached 0 or the maximum.
constexpr uint32_t CTL_PROGRESS_NOTIFY_DONE = 6;

// Handled messages do not go on to the base.
enum : uint32_t {
    CTL_PROGRESS_MSG_GET_CURRENT = 70,              // out: u32*
    CTL_PROGRESS_MSG_GET_MAXIMUM = 71,              // out: u32*
    CTL_PROGRESS_MSG_SET_CURRENT = 72,              // u32 in the payload word
    CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC = 73,   // const float* (CtlMsgSet73); 0 stops,
                                                    // negative runs down
    CTL_PROGRESS_MSG_SET_MAXIMUM = 74,              // u32 in the payload word
    CTL_PROGRESS_MSG_SET_PERCENT = 75,              // u32 in the payload word
    CTL_PROGRESS_MSG_SET_CODED_TEXT = 76,           // coded string or null
    CTL_PROGRESS_MSG_DRAW_TEXT = 77,                // text-draw request (FrameMsgText)
    CTL_PROGRESS_MSG_DRAW = 78,                     // CtlProgressDrawParams
    CTL_PROGRESS_MSG_REDRAW = 79,                   // u32 bits: 0x3 the bar, 0x4 the caption
};

// Message 78: the content update's layers and rectangles, the values and the caption.
struct CtlProgressDrawParams {
    uint32_t layers;
    RectF clientRect;
    RectF frameRect;
    uint32_t current;
    uint32_t maximum;
    const char16_t* caption;   // null without one
};

uint32_t CtlProgressProc(const FrameMsgHdr* hdr, void* payload, void* out);

// For skins that draw vertical bars themselves: lay the bar out in a rotated rectangle, then turn
// its models upright.
bool CtlProgressRectIsVertical(const RectF& rect);
void CtlProgressRotateRect(RectF* rect);
void CtlProgressRotateModels(uint32_t count, const HGrModel* models);

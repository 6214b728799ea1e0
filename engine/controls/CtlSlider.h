// engine/controls/CtlSlider.h: the slider, a track with a knob that selects an integer value in a
// range by dragging, by clicking the track (the knob walks towards the pointer) or with the arrow
// keys. Call on the frame system's thread; the slider owns its state and its knob model.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// The knob moves along y (else along x).
constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;

// Control messages.
enum : uint32_t {
    CTL_SLIDER_MSG_SET_RANGE = 70,   // const CtlSliderRange*
    CTL_SLIDER_MSG_SET_VALUE = 71,   // i32 within the range; no notification
    CTL_SLIDER_MSG_GET_VALUE = 72,   // out i32
    // The slider asks itself; out CtlSliderMetrics, zero-filled first. Fields a deriving class
    // left at 0 get the defaults {4, 16, 8}.
    CTL_SLIDER_MSG_METRICS = 73,
};

// Notifications to the parent.
enum : uint32_t {
    CTL_SLIDER_NOTIFY_PRESSED = 6,    // first button, anywhere on the slider
    CTL_SLIDER_NOTIFY_CHANGED = 7,    // by the user; p1 the new value
    CTL_SLIDER_NOTIFY_RELEASED = 8,   // p1 the final value
};

// Inclusive; max - min is the number of steps. Also the create parameter (or null: 0 to 0).
struct CtlSliderRange {
    int32_t min;
    int32_t max;
};

struct CtlSliderMetrics {
    float trackThickness;
    float knobHeight;
    float knobWidth;
};

uint32_t CtlSliderProc(const FrameMsgHdr* hdr, void* payload, void* out);

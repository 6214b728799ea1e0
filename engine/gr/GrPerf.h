// engine/gr/GrPerf.h: the renderer's performance counters, their per-frame window, and the
// performance graphs the back end's overlay draws. Rendering thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

using HGrPerfGraph = HHandle;   // released with HandleRelease

enum : uint32_t {
    GR_COUNTER_RENDER_CALLS = 0,
    GR_COUNTER_TRANSFORMS = 1,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_FONT_PAGES = 3,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_LIGHTS = 5,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_MODELS = 8,
    GR_COUNTER_PARTICLES = 9,
    GR_COUNTER_SUBMODELS = 10,
    GR_COUNTER_SUBMODELS_QUEUED = 11,
    GR_COUNTER_TRIANGLES = 12,
    GR_COUNTER_VERTICES = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_COUNTERS = 18,
};

enum : uint32_t {
    GR_PERIOD_AVERAGE = 0,      // rounded average per frame over the window
    GR_PERIOD_CURRENT = 1,      // so far in the current frame
    GR_PERIOD_LAST_FRAME = 2,   // the last complete frame
    GR_PERIOD_WINDOW = 3,       // the window: back to the newest frame at least 1 s old
    GR_PERIOD_TOTAL = 4,        // everything up to the last frame end
    GR_PERIODS = 5,
};

constexpr uint32_t GR_PERF_TOGGLES = 32;

struct GrPerfRange {
    float minimum, maximum;
};

// Only the counters the back end owns (draw calls, materials, passes, vertices, video memory).
void GrPerfAddCounter(uint32_t counter, uint32_t amount);
// 0 for a counter or period out of range. GR_PERIOD_AVERAGE needs a frame end in the window.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
// Once per frame end: counts the frame and records the counters.
void GrPerfFrameEnd();

// Texts are copied. Null when a title, series or colours are missing or toggleCount > 32.
HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                               const char16_t* const* seriesName, const uint32_t* seriesColor,
                               const GrPerfRange& range, uint32_t toggleCount,
                               const char16_t* const* toggleName);
// values: one per series; queued to the current device (if any) for the overlay.
void GrPerfGraphUpdate(HGrPerfGraph graph, const float* values);
// The toggles the overlay's user turned on (all at first).
uint32_t GrPerfGraphGetToggles(HGrPerfGraph graph);

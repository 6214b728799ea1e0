// Performance counters, the per-frame window of their values, and performance graphs.
// The window always holds at least one record (start-up's zero record, later the newest frame),
// and reaches back to the newest record that is at least one second old. Records leaving it go to
// a free list, so a steady frame allocates nothing.
#include "engine/gr/GrPerf.h"

#include <cstring>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/List.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrTest.h"

// Keeps running totals of rendering work and answers questions about them by subtracting
// snapshots. The add functions raise the live totals, GrPerfFrameEnd stores a copy of them in the
// frame list, and GrPerfGetCounter takes the difference between two copies or between the live
// totals and the newest copy. Graphs are separate from the counters: an update stores the caller's
// values and queues a record with the graph's id, and the GrCallback functions use such an id to
// read titles, names and colours or to set the toggles.
constexpr uint32_t GR_PERF_GRAPH_KEY = HandleKey("grpg");
constexpr uint32_t GR_PERF_WINDOW_MS = 1000;

namespace {

struct CGrPerfRecord {
    // Totals since start-up or the last Reset, not amounts for one frame.
    uint32_t m_counter[GR_COUNTERS];
    uint32_t m_time;   // ms of the context clock at the frame end
    // Shared by the frame list and the free list, so a record can be in just one of them at a
    // time.
    TLink m_link;
};

// Process-wide. Rendering thread.
struct CGrPerf {
    // Live totals, cleared by Reset but not at a frame end. They may wrap: unsigned subtraction
    // still gives the right difference if the true one fits 32 bits.
    uint32_t m_counter[GR_COUNTERS] = {};
    TList<CGrPerfRecord> m_frameList{LIST_LINK_OFFSET(CGrPerfRecord, m_link)};   // oldest first
    TList<CGrPerfRecord> m_freeList{LIST_LINK_OFFSET(CGrPerfRecord, m_link)};

    CGrPerf() { Reset(); }

    // The record comes back unlinked and with stale or uninitialised contents; Push overwrites
    // both the counters and the time.
    CGrPerfRecord* TakeRecord() {
        CGrPerfRecord* record = m_freeList.Head();
        if (record) {
            m_freeList.Unlink(record);
            return record;
        }
        return new CGrPerfRecord;
    }

    void Push() {
        CGrPerfRecord* record = TakeRecord();
        memcpy(record->m_counter, m_counter, sizeof(m_counter));
        record->m_time = TimeGetMs();
        m_frameList.LinkTail(record);
    }

    // Recycles the whole window, then pushes a zero record at the current time. Without that push
    // Head and Tail would be null, and GrPerfGetCounter and GrPerfFrameEnd use them unchecked.
    void Reset() {
        // Linking into the free list must also take the record out of the frame list, or this loop
        // would not end.
        while (CGrPerfRecord* record = m_frameList.Head())
            m_freeList.LinkTail(record);
        memset(m_counter, 0, sizeof(m_counter));
        Push();
    }
};

}   // namespace

static CGrPerf& GrPerf() {
    static CGrPerf* s_perf = new CGrPerf;   // never freed: counted until exit
    return *s_perf;
}

// A series display of the back end's overlay (id type DDI_ID_PERF_GRAPH, handle key "grpg").
class CGrPerfGraph : public CGrIdObject {
public:
    CGrPerfGraph() : CGrIdObject(DDI_ID_PERF_GRAPH) {}
    ~CGrPerfGraph() override {
        MemFree(m_title);
        for (char16_t* name : m_seriesNames)
            MemFree(name);
        for (char16_t* name : m_toggleNames)
            MemFree(name);
    }

    // The title and both name arrays are copies owned by the graph and freed in its destructor.
    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;   // ARGB
    GrPerfRange m_range = {};
    TArray<char16_t*> m_toggleNames;
    // Bit i belongs to toggle i, hence the limit of 32 toggles.
    uint32_t m_toggles = 0xFFFFFFFF;
    // Sized once in GrPerfGraphBuild. Queued records point into this array, so it must not be
    // resized later.
    TArray<float> m_values;   // current value of each series
};

static CGrPerfGraph* GrPerfGraphBuild(const char16_t* title, uint32_t seriesCount,
                                      const char16_t* const* seriesName,
                                      const uint32_t* seriesColor, const GrPerfRange& range,
                                      uint32_t toggleCount, const char16_t* const* toggleName) {
    // toggleName may be null only when there are no toggles. All checks run before the allocation,
    // so a refusal leaves nothing to free.
    if (!ASSERT_CHECK_TEXT(title, "title") || !ASSERT_CHECK_TEXT(seriesCount, "seriesCount") ||
        !ASSERT_CHECK_TEXT(seriesName, "seriesName") ||
        !ASSERT_CHECK_TEXT(seriesColor, "seriesColor") ||
        !ASSERT_CHECK_TEXT(toggleCount <= GR_PERF_TOGGLES, "toggleCount <= 32") ||
        !ASSERT_CHECK(toggleName || !toggleCount))
        return nullptr;
    auto* graph = new CGrPerfGraph;
    graph->m_title = StrDup(title);
    for (uint32_t i = 0; i < seriesCount; ++i)
        graph->m_seriesNames.Add(StrDup(seriesName[i]));
    graph->m_seriesColors.Assign(seriesColor, seriesCount);
    graph->m_range = range;
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.Add(StrDup(toggleName[i]));
    graph->m_values.SetCount(seriesCount);
    graph->m_values.Zero(0, seriesCount);
    return graph;
}

// For the renderer's own counting, so any counter is accepted. Frames must not be added here:
// GrPerfFrameEnd asserts that they rise by exactly one per record.
void IGrPerfAdd(uint32_t counter, uint32_t amount) {
    ASSERT(counter < GR_COUNTERS);
    GrPerf().m_counter[counter] += amount;
}

void GrPerfAddCounter(uint32_t counter, uint32_t amount) {
    ASSERT_TEXT((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
                    (counter == GR_COUNTER_MATERIAL_PASSES) ||
                    (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
                    (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) ||
                    (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
                    (counter == GR_COUNTER_VIDMEM_TOTAL),
                "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
                "(counter == GR_COUNTER_MATERIAL_PASSES) || "
                "(counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
                "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || "
                "(counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
    GrPerf().m_counter[counter] += amount;
}

uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    if (!ASSERT_CHECK_TEXT(counter < GR_COUNTERS, "counter < GR_COUNTERS") ||
        !ASSERT_CHECK_TEXT(period < GR_PERIODS, "period < GR_PERIODS"))
        return 0;
    CGrPerf& perf = GrPerf();
    const CGrPerfRecord* newest = perf.m_frameList.Tail();
    const CGrPerfRecord* oldest = perf.m_frameList.Head();
    switch (period) {
        case GR_PERIOD_AVERAGE: {
            // Zero only while the window holds a single record, that is before the first frame end
            // after start-up or a reset.
            uint32_t frames =
                newest->m_counter[GR_COUNTER_FRAMES] - oldest->m_counter[GR_COUNTER_FRAMES];
            if (!ASSERT_CHECK_TEXT(frames, "frames"))
                return 0;
            // Adding half the divisor rounds to nearest: 10 calls over 4 frames give (10 + 2) / 4
            // = 3, while 9 give 11 / 4 = 2.
            return (newest->m_counter[counter] - oldest->m_counter[counter] + frames / 2) / frames;
        }
        case GR_PERIOD_CURRENT:
            return perf.m_counter[counter] - newest->m_counter[counter];
        case GR_PERIOD_LAST_FRAME: {
            const CGrPerfRecord* before = perf.m_frameList.Prev(newest);
            // With no earlier record the newest is the zero record, so the result is 0.
            return newest->m_counter[counter] - (before ? before->m_counter[counter] : 0);
        }
        case GR_PERIOD_WINDOW:
            return newest->m_counter[counter] - oldest->m_counter[counter];
        case GR_PERIOD_TOTAL:
            return newest->m_counter[counter];
        default:
            ASSERT_NO_CASE(period);
    }
}

void GrPerfFrameEnd() {
    CGrPerf& perf = GrPerf();
    // Counted before Push so that the new record includes the frame it closes.
    ++perf.m_counter[GR_COUNTER_FRAMES];
    ASSERT_TEXT(perf.m_counter[GR_COUNTER_FRAMES] ==
                    perf.m_frameList.Tail()->m_counter[GR_COUNTER_FRAMES] + 1,
                "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    perf.Push();
    uint32_t now = perf.m_frameList.Tail()->m_time;
    // Drops the oldest record while its successor alone still spans a full second. With records at
    // 0, 400, 900, 1500 and 1950 ms, 0 and 400 go and 900 stays, as 1500 is only 450 ms old. The
    // newest has age 0, so its predecessor survives even after a very long frame.
    for (;;) {
        CGrPerfRecord* oldest = perf.m_frameList.Head();
        CGrPerfRecord* next = perf.m_frameList.Next(oldest);
        // The signed difference stays correct when the millisecond clock wraps.
        if (!next || int32_t(now - next->m_time) < int32_t(GR_PERF_WINDOW_MS))
            break;
        perf.m_freeList.LinkTail(oldest);
    }
}

void GrTestResetPerf() {
    GrPerf().Reset();
    IGrFrameResetSmoothing();
}

// ---- Graphs ----

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                               const char16_t* const* seriesName, const uint32_t* seriesColor,
                               const GrPerfRange& range, uint32_t toggleCount,
                               const char16_t* const* toggleName) {
    ASSERT(PropIsInteractive());
    CGrPerfGraph* graph = GrPerfGraphBuild(title, seriesCount, seriesName, seriesColor, range,
                                           toggleCount, toggleName);
    return graph ? HandleCreate(graph, "HGrPerfGraph", GR_PERF_GRAPH_KEY) : nullptr;
}

static CGrPerfGraph* GrPerfGraphGet(HGrPerfGraph graph) {
    return static_cast<CGrPerfGraph*>(
        GrIdResolveHandle(graph, GR_PERF_GRAPH_KEY, DDI_ID_PERF_GRAPH));
}

void GrPerfGraphUpdate(HGrPerfGraph graph, const float* values) {
    IGrPerfGraphUpdate(GrPerfGraphGet(graph), values);
}

uint32_t GrPerfGraphGetToggles(HGrPerfGraph graph) {
    return GrPerfGraphGet(graph)->m_toggles;
}

// Returns a counted reference instead of a handle; the caller gives it back through
// IGrPerfGraphRelease. The fixed arguments pass every check in GrPerfGraphBuild, so the result
// needs no null test.
CGrPerfGraph* IGrPerfGraphCreateFrameTime() {
    static const char16_t* const s_series[] = {u"Frame", u"Smoothed"};
    static const uint32_t s_colors[] = {0xFFFF6040, 0xFF40FF60};
    CGrPerfGraph* graph =
        GrPerfGraphBuild(u"Frame time", 2, s_series, s_colors, {0.0f, 100.0f}, 0, nullptr);
    graph->AddRef();
    return graph;
}

void IGrPerfGraphRelease(CGrPerfGraph* graph) {
    if (graph)
        graph->DecRef();
}

void IGrPerfGraphUpdate(CGrPerfGraph* graph, const float* values) {
    // Reads one float per series from values, and does so even when no device is current.
    memcpy(graph->m_values.Ptr(), values, graph->m_values.Bytes());
    uint32_t deviceId = GrDeviceGetCurrentId();
    if (deviceId == DDI_INVALID_ID)
        return;   // no device shows the overlay
    DdiCmdPerfGraph record = {};
    record.graphId = graph->GetId();
    // A pointer, not a copy: another update before the record is read changes the values it shows.
    record.values = graph->m_values.Ptr();
    IGrDeviceAppendRecord(deviceId, GR_QUEUE_MAIN, DDI_CMD_PERF_GRAPH, record);
}

void GrCallbackPerfAdd(uint32_t counter, uint32_t amount) {
    GrPerfAddCounter(counter, amount);
}

void GrCallbackPerfGraph(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                         float* minimum, float* maximum, uint32_t* toggleCount,
                         const char16_t* const** toggleNames, uint32_t* toggleMask) {
    // An id may no longer name a graph, so it is tested before it is resolved. On failure only the
    // two counts are written; the caller must look at them before using the other outputs. On
    // success the pointers lead into the graph's own storage and are good only while it lives.
    if (!GrIdManagerIsValid(DDI_ID_PERF_GRAPH, graphId)) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    auto* graph = static_cast<CGrPerfGraph*>(GrIdResolve(DDI_ID_PERF_GRAPH, graphId));
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *seriesNames = graph->m_seriesNames.Ptr();
    *seriesColors = graph->m_seriesColors.Ptr();
    *minimum = graph->m_range.minimum;
    *maximum = graph->m_range.maximum;
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Ptr();
    *toggleMask = graph->m_toggles;
}

// Replaces the whole mask, which GrPerfGraphGetToggles then returns; an id that is not valid is
// ignored.
void GrCallbackPerfGraphSetToggles(uint32_t graphId, uint32_t toggleMask) {
    if (GrIdManagerIsValid(DDI_ID_PERF_GRAPH, graphId))
        static_cast<CGrPerfGraph*>(GrIdResolve(DDI_ID_PERF_GRAPH, graphId))->m_toggles = toggleMask;
}

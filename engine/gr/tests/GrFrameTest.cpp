/*
 * Checks what ending a frame sets off: the frame-time graph, the counters by period, the reuse of
 * queue storage and the order of the end-of-frame steps, and also the life of a caller's own
 * graph. A test moves the clock, ends a frame on the fixture's device, then takes the calls the
 * fake back end received and decodes their records. The clock has to move before the frame ends,
 * since that gap is the frame's measured time. Taking the calls also empties the list, so each
 * look sees only what came after the last one.
 */
#include "engine/gr/GrPerf.h"

#include <string>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/gr/tests/GrTestFixture.h"

// Frames on a clock the test advances (Advance).
class GrFrameTest : public GrClockTest {
protected:
    void SetUp() override {
        GrClockTest::SetUp();
        m_device = CreateCleanDevice();
    }

    static void Advance(uint32_t ms) { TimeAdvanceMs(ms); }

    // Ends a frame of `ms` and returns the two series of the frame-time graph: the frame's own
    // milliseconds and the smoothed figure.
    std::pair<float, float> Frame(uint32_t ms) {
        Advance(ms);
        GrDeviceEndFrame(m_device);
        // Stays at -1 when no graph record is found, a value no real frame time can have, so a
        // missing record fails the caller's checks.
        std::pair<float, float> values = {-1, -1};
        for (const GrFakeDdiCall& call : GrFakeDdiTakeCalls()) {
            // Only a call's first opcode is looked at. A clear or viewport queued ahead of the
            // graph record would hide it, so callers queue nothing else before the frame ends.
            if (GrFakeOpcodes(call.bytes).front() != DDI_CMD_PERF_GRAPH)
                continue;
            const float* series = GrReadRecord<DdiCmdPerfGraph>(call.bytes).values;
            values = {series[0], series[1]};
        }
        return values;
    }

    HGrDevice m_device = nullptr;
};

// Short frames are smoothed and what smoothing held back is carried; a frame of 0.25 s or more
// is reported whole, plus the carry, and the carry starts over.
TEST_F(GrFrameTest, LongFramesReportTheirFullTimePlusTheCarry) {
    // The test repeats the smoothing in seconds. For 16 ms, smoothed is 0.002, output 0.002 and
    // carry 0.014; for 20 ms, they are 0.00425, 0.006 and 0.028. The graph thus shows 2 ms, then 6
    // ms.
    float smoothed = 0, carry = 0;
    for (uint32_t ms : {16u, 20u, 100u}) {
        auto [frame, reported] = Frame(ms);
        float seconds = ms / 1000.0f;
        smoothed += (seconds - smoothed) * 0.125f;
        // Uses the carry left by earlier frames, so it must be computed before the carry is
        // updated below.
        float output = smoothed + carry * 0.125f;
        carry += seconds - output;
        EXPECT_EQ(frame, float(ms));
        EXPECT_NEAR(reported, output * 1000, 1e-3f);
    }
    // After the 100 ms frame the carry is about 0.108 s, large enough that dropping it would
    // clearly fail the next check.
    ASSERT_GT(carry, 0.1f);
    // Exactly 0.25 s already counts as long: the graph shows about 250 + 108 = 358 ms. The 400 ms
    // frame after it shows no extra, which proves the carry was reset.
    EXPECT_NEAR(Frame(250).second, (0.25f + carry) * 1000, 1e-3f);
    EXPECT_NEAR(Frame(400).second, 400, 1e-3f);
}

// The window reaches back to the newest frame at least one second old.
TEST_F(GrFrameTest, AFrameOverOneSecondLeavesTwoRecordsInTheWindow) {
    for (int i = 0; i < 10; ++i)
        Frame(16);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW), 10u);
    Frame(1100);
    // The tenth frame is now 1100 ms old and becomes the window's start. The count is the
    // difference between the two records, 11 - 10 = 1.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_AVERAGE), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 11u);
}

// Queues keep their storage between frames: a steady frame allocates nothing for its records.
TEST_F(GrFrameTest, SteadyFramesReuseTheirQueues) {
    const void* buffer = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
        GrDeviceSetViewport(m_device, {0, 0, 1, 1});
        Advance(16);
        GrDeviceEndFrame(m_device);
        std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(GrFakeOpcodes(calls[0].bytes),
                  (std::vector<uint32_t>{DDI_CMD_CLEAR, DDI_CMD_VIEWPORT, DDI_CMD_PERF_GRAPH,
                                         DDI_CMD_END_FRAME}));
        // The first pass has no earlier buffer to compare with.
        if (frame) {
            EXPECT_EQ(calls[0].buffer, buffer);
        }
        buffer = calls[0].buffer;
    }
}

TEST_F(GrFrameTest, CountersByPeriod) {
    // Record mode lets a failed assert return to the test, which can then check both the fallback
    // value and the assert's text.
    ErrAssertSetRecordMode(true);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 0u);   // no frame yet
    EXPECT_STREQ(ErrAssertLastRecorded(), "frames");
    for (uint32_t draws : {4u, 6u}) {
        GrFakeDdiCallbacks().DdiCbPerfAdd(GR_COUNTER_DRAW_CALLS, draws);
        // The second pass reads 6, not 10, because ending the first frame reset the current count.
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), draws);
        Frame(16);
    }
    for (uint32_t counter = 0; counter < GR_COUNTERS; ++counter)
        EXPECT_EQ(GrPerfGetCounter(counter, GR_PERIOD_CURRENT), 0u) << counter;
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 6u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_WINDOW), 10u);
    // The window holds 10 draws over 2 frames, giving 5.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 10u);
    // GR_COUNTERS and GR_PERIODS are one past the last valid index; either one reads as 0.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTERS, GR_PERIOD_TOTAL), 0u);
    EXPECT_EQ(GrPerfGetCounter(0, GR_PERIODS), 0u);
    EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_FRAMES, 1), "GR_COUNTER_DRAW_CALLS");
}

// Kept at file scope because the step functions take no arguments and the record hook captures
// nothing.
static std::vector<std::string> s_stepLog;

// Each N makes a separate function that logs its own name, so the log shows which slot ran.
template <uint32_t N>
static void LogStep() {
    static const char* const s_names[GR_END_FRAME_STEPS] = {
        "fonts", "lights", "perf", "budget", "materials", "textures", "cubes", "ramps"};
    s_stepLog.push_back(s_names[N]);
}

// The units' per-frame steps run after the end record reached the back end, in their order.
TEST_F(GrFrameTest, EndOfFrameStepsRunInTheirOrder) {
    static const FGrFrameStep s_steps[GR_END_FRAME_STEPS] = {LogStep<0>, LogStep<1>, LogStep<2>,
                                                             LogStep<3>, LogStep<4>, LogStep<5>,
                                                             LogStep<6>, LogStep<7>};
    s_stepLog.clear();
    FGrFrameStep previous[GR_END_FRAME_STEPS];
    // Swaps in the logging steps and keeps the old ones, which are put back after the frame so
    // that later tests run with them.
    for (uint32_t step = 0; step < GR_END_FRAME_STEPS; ++step)
        previous[step] = GrTestSetEndFrameStep(step, s_steps[step]);
    GrFakeDdiSetRecordHook([](uint32_t, uint32_t opcode, const uint8_t*) {
        if (opcode == DDI_CMD_END_FRAME)
            s_stepLog.push_back("end record");
    });
    GrDeviceEndFrame(m_device);
    for (uint32_t step = 0; step < GR_END_FRAME_STEPS; ++step)
        GrTestSetEndFrameStep(step, previous[step]);
    EXPECT_EQ(s_stepLog,
              (std::vector<std::string>{"end record", "fonts", "lights", "perf", "budget",
                                        "materials", "textures", "cubes", "ramps"}));
}

TEST_F(GrFrameTest, PerformanceGraphs) {
    const char16_t* const series[] = {u"a", u"b"};
    const uint32_t colors[] = {1, 2};
    const char16_t* toggles[33];
    for (const char16_t*& toggle : toggles)
        toggle = u"t";
    ErrAssertSetRecordMode(true);
    // 33 toggles is one over the limit, so creation fails; 32 is accepted below.
    EXPECT_FALSE(GrPerfGraphCreate(u"Graph", 2, series, colors, {0, 1}, 33, toggles));
    EXPECT_STREQ(ErrAssertLastRecorded(), "toggleCount <= 32");
    EXPECT_FALSE(GrPerfGraphCreate(nullptr, 2, series, colors, {0, 1}, 0, nullptr));
    EXPECT_STREQ(ErrAssertLastRecorded(), "title");

    HGrPerfGraph graph = GrPerfGraphCreate(u"Graph", 2, series, colors, {0, 1}, 32, toggles);
    ASSERT_TRUE(graph);
    const float values[2] = {0.5f, 0.25f};
    GrPerfGraphUpdate(graph, values);
    EXPECT_EQ(GrDeviceExecuteQueues(m_device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    auto record = GrReadRecord<DdiCmdPerfGraph>(calls[0].bytes);
    EXPECT_EQ(record.values[1], 0.25f);   // the graph's own copy

    const DdiCallbacks& cb = GrFakeDdiCallbacks();
    // The back end knows the graph by the id in its record, while the engine side uses the handle.
    // Both must reach the same toggle mask.
    cb.DdiCbPerfGraphSetToggles(record.graphId, 0x5);
    EXPECT_EQ(GrPerfGraphGetToggles(graph), 0x5u);
    HandleRelease(graph);
    // A dead id reports no series and no toggles.
    const char16_t* title = nullptr;
    const char16_t* const* names = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* seriesColors = nullptr;
    // The counts start at 9 so that reading 0 proves the callback wrote them.
    uint32_t seriesCount = 9, toggleCount = 9, mask = 0;
    float minimum = 0, maximum = 0;
    cb.DdiCbPerfGraph(record.graphId, &title, &seriesCount, &names, &seriesColors, &minimum,
                      &maximum, &toggleCount, &toggleNames, &mask);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
}

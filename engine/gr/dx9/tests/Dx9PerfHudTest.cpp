// The performance display: its layout as the pre-transformed draws show it, samples on the
// graph's edges, degenerate back buffers and ranges, graph selection and toggle keys.
#include <cmath>
#include <sstream>

#include "engine/gr/dx9/tests/Dx9TestCore.h"
#include "platform/win32/Win32Keyboard.h"

namespace {

// One DrawPrimitiveUP call: type, primitive count, stride and the bounds of its positions.
struct CUpDraw {
    uint32_t type = 0, count = 0, stride = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<CUpDraw> UpDraws(const std::vector<Soft9Call>& calls) {
    std::vector<CUpDraw> draws;
    for (const Soft9Call& call : calls) {
        if (call.method != "DrawPrimitiveUP")
            continue;
        CUpDraw draw;
        char comma;
        std::istringstream in(call.args);
        in >> draw.type >> comma >> draw.count >> comma >> draw.stride >> comma >> draw.x0 >>
            draw.y0 >> draw.x1 >> draw.y1;
        draws.push_back(draw);
    }
    return draws;
}

}   // namespace

class PerfDisplay : public CDx9Test {
protected:
    // A work area larger than the display, so a windowed 1024 x 768 client area is not cut.
    void SetUp() override {
        CDx9Test::SetUp();
        Win32GetWorkArea(&m_workArea);
        Win32SetWorkArea({0, 0, 2048, 2048});
    }
    void TearDown() override {
        CDx9Test::TearDown();
        Win32SetWorkArea(m_workArea);
    }
    Win32Rect m_workArea = {};

    // Graph `id` of two series over 0 to 100 with two toggles.
    static void DefineGraph(uint32_t id, float minimum = 0.0f, float maximum = 100.0f) {
        CFakeGraph graph;
        graph.names = {u"Draws", u"Batches"};
        graph.colors = {0xffff0000, 0xff00ff00};
        graph.minimum = minimum;
        graph.maximum = maximum;
        graph.toggles = {u"Models", u"Terrain"};
        graph.toggleMask = 0x1;
        FakeCore().graphs[id] = graph;
    }
    static uint32_t Show(uint32_t on = 1) {
        return CDdiStream().Add(DdiCmdPerfDisplay{{}, on}, DDI_CMD_PERF_DISPLAY).Run();
    }
    static uint32_t Sample(uint32_t id, std::vector<float> values) {
        return CDdiStream().Add(DdiCmdPerfGraph{{}, id, values.data()}, DDI_CMD_PERF_GRAPH).Run();
    }
    std::vector<CUpDraw> DrawFrame() {
        Soft9LogEnable(true);
        Soft9LogTake();
        EXPECT_EQ(EndFrame(), DDI_OK);
        std::vector<CUpDraw> draws = UpDraws(Soft9LogTake());
        Soft9LogEnable(false);
        return draws;
    }
};

TEST_F(PerfDisplay, LayoutOnA1024By768BackBuffer) {
    CreateDevice(1024, 768);
    DefineGraph(3);
    ASSERT_EQ(Show(), DDI_OK);
    ASSERT_EQ(Sample(3, {10, 20}), DDI_OK);
    EXPECT_EQ(FakeCore().present.back(), (std::pair<uint32_t, uint32_t>{DDI_ID_PERF_GRAPH, 3}));
    std::vector<CUpDraw> draws = DrawFrame();
    // The frame's counters are added before the display is drawn.
    EXPECT_EQ(FakeCore().upDrawsAtPerfAdd, 0u);
    // Frame lines, two series, then the labels, titles, series names and toggle names.
    ASSERT_EQ(draws.size(), 7u);
    const CUpDraw& frame = draws[0];
    EXPECT_EQ(frame.type, D3DPT_LINELIST);
    EXPECT_EQ(frame.stride, 20u);
    // The graph's outline from x 4 and y 154 to 614; the legend box ends at x 1020.
    EXPECT_EQ(frame.x0, 4.0f);
    EXPECT_EQ(frame.y0, 154.0f);
    EXPECT_EQ(frame.x1, 1020.0f);
    EXPECT_EQ(frame.y1, 614.0f);
    for (uint32_t s = 1; s <= 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(draws[s].type, D3DPT_LINESTRIP);
        EXPECT_EQ(draws[s].count, 415u);   // 416 vertices
        EXPECT_EQ(draws[s].x0, 4.0f);
        EXPECT_EQ(draws[s].x1, 834.0f);
        EXPECT_EQ(draws[s].y0, 614.0f);   // not yet sampled: on the bottom edge
    }
    const CUpDraw& labels = draws[3];
    EXPECT_EQ(labels.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(labels.stride, 28u);
    EXPECT_EQ(labels.count, 20u);
    EXPECT_EQ(labels.x0, 837.0f);   // right of the graph's edge at 836
    EXPECT_EQ(labels.y0, 146.0f);
    EXPECT_EQ(labels.y1, 576.0f);
    const CUpDraw& titles = draws[4];
    EXPECT_EQ(titles.count, 6u);
    EXPECT_EQ(titles.x0, 5.0f);
    EXPECT_EQ(titles.y0, 138.0f);
    const CUpDraw& names = draws[5];
    EXPECT_EQ(names.count, 4u);
    EXPECT_EQ(names.x0, 902.0f);   // inside the legend box at x 900
    EXPECT_EQ(names.y0, 154.0f);
    const CUpDraw& toggles = draws[6];
    EXPECT_EQ(toggles.count, 4u);
    EXPECT_EQ(toggles.x0, 920.0f);
    EXPECT_EQ(toggles.y0, 208.0f);   // below the legend (154 + 32) and its 20-pixel gap, + 2
}

TEST_F(PerfDisplay, SamplesOutsideTheRangePlotOnItsEdges) {
    CreateDevice(1024, 768);
    DefineGraph(3);
    Show();
    Sample(3, {0, 0});
    DrawFrame();   // the first layout gives the series their vertices
    ASSERT_EQ(Sample(3, {-50, 500}), DDI_OK);
    std::vector<CUpDraw> draws = DrawFrame();
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[1].y0, 614.0f);
    EXPECT_EQ(draws[1].y1, 614.0f);
    EXPECT_EQ(draws[2].y0, 154.0f);   // the one sample above the maximum is on the top edge
    EXPECT_EQ(draws[2].y1, 614.0f);
}

TEST_F(PerfDisplay, NarrowBackBufferAndEmptyRangeNeitherWrapNorDivideByZero) {
    CreateDevice(100, 80);
    DefineGraph(3, 5.0f, 5.0f);
    Show();
    Sample(3, {5, 6});
    std::vector<CUpDraw> draws = DrawFrame();
    // No room for the plot: no series strips, the frame stays on the buffer's left.
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].type, D3DPT_LINELIST);
    EXPECT_LE(draws[0].x0, 4.0f);
    EXPECT_LT(draws[0].x1, 100.0f);
    for (const CUpDraw& draw : draws) {
        EXPECT_NE(draw.type, D3DPT_LINESTRIP);
        EXPECT_FALSE(std::isnan(draw.x0) || std::isnan(draw.y0) || std::isnan(draw.y1));
    }
    // On a wide buffer the empty range plots a value above it on the top edge, others at the
    // bottom, never a NaN.
    DxContext* context = Context();
    ASSERT_TRUE(context->perfDisplay);
    DestroyDevice();
    CreateDevice(1024, 768);
    DefineGraph(4, 5.0f, 5.0f);
    Show();
    Sample(4, {5, 6});
    DrawFrame();
    Sample(4, {5, 6});
    draws = DrawFrame();
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[1].y0, 614.0f);
    EXPECT_EQ(draws[2].y0, 154.0f);
}

TEST_F(PerfDisplay, TabSelectsAmongExistingGraphsBothWays) {
    CreateDevice();
    DefineGraph(3);
    DefineGraph(7);
    Show();
    Sample(3, {1, 1});
    Sample(7, {1, 1});
    IDx9::DxPerfDisplay* display = Context()->perfDisplay;
    DxPerfDisplaySelect(display, false);
    EXPECT_EQ(DxPerfDisplayCurrent(display), 3u);
    DxPerfDisplaySelect(display, false);
    EXPECT_EQ(DxPerfDisplayCurrent(display), 7u);
    DxPerfDisplaySelect(display, false);
    EXPECT_EQ(DxPerfDisplayCurrent(display), 3u);
    // Shift+Tab through the window: from 3 back over the start to 7.
    Win32KeyboardSetQueueKey(VK_SHIFT, true);
    Win32SendMessage(Context()->devWindow, WM_CHAR, '\t', 0);
    Win32KeyboardSetQueueKey(VK_SHIFT, false);
    EXPECT_EQ(DxPerfDisplayCurrent(display), 7u);
    // Destroying the current graph selects the next one.
    CDdiStream().Add(DdiCmdDestroyObject{{}, DDI_ID_PERF_GRAPH, 7}, DDI_CMD_DESTROY_OBJECT).Run();
    EXPECT_EQ(DxPerfDisplayCurrent(display), 3u);
}

TEST_F(PerfDisplay, AltKeysToggleBitsAndTellTheCore) {
    CreateDevice();
    DefineGraph(3);
    Show();
    Sample(3, {1, 1});
    IDx9::DxPerfDisplay* display = Context()->perfDisplay;
    DxPerfDisplaySelect(display, false);
    for (char16_t key : {u'w', u'0', u'b', u'Z'})
        Win32SendMessage(Context()->devWindow, WM_SYSCHAR, key, 0);
    // The core's mask was 1: 'w' (bit 0) clears it, '0' sets it again, 'b' sets bit 11.
    EXPECT_EQ(FakeCore().toggleWrites,
              (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0x0}, {3, 0x1}, {3, 0x801}}));
}

TEST_F(PerfDisplay, HiddenOrWithoutGraphsDrawsNothing) {
    CreateDevice();
    Show();
    EXPECT_TRUE(DrawFrame().empty());   // no graph yet
    DefineGraph(3);
    Sample(3, {1, 1});
    Show(0);
    EXPECT_TRUE(DrawFrame().empty());
    Show(1);
    EXPECT_FALSE(DrawFrame().empty());
    // A graph the core does not hold is not made.
    Sample(9, {1, 1});
    EXPECT_EQ(FakeCore().present.back(), (std::pair<uint32_t, uint32_t>{DDI_ID_PERF_GRAPH, 3}));
}

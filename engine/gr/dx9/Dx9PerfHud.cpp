// The performance display: one of the core's performance graphs drawn over the finished frame as
// pre-transformed lines and text quads, with its value labels, legend and toggle list. The core
// defines each graph (callback 21) and feeds one value per series per frame (opcode 30).
//
// Invariants:
// 1. graphs[0] is always null, so the current index 0 means no graph.
// 2. A graph's series arrays all have the same length, and its sample cursor is below it (or 0
//    when the arrays are empty); a back buffer narrower than the margins gives empty arrays.
// 3. Every text texture belongs to exactly one graph and is released with it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "platform/win32/Win32Font.h"

namespace {

constexpr uint32_t PERF_MARGIN = 192;   // the legend's column right of the graph
constexpr uint32_t PERF_TEXT_WIDTH = 128;
constexpr uint32_t PERF_ROW = 16;
constexpr uint32_t PERF_WHITE = 0xffffffff;
constexpr uint32_t PERF_GREY = 0xff7f7f7f;
constexpr uint32_t PERF_LIGHT_GREY = 0xffc0c0c0;
constexpr uint32_t PERF_FVF_LINES = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t PERF_FVF_QUADS = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

// Laid out to match PERF_FVF_LINES: four position floats, then the packed colour. The struct's
// size is passed as the stride of the draw, so the assert holds it at 5 x 4 = 20 bytes with no
// padding.
struct IPerfVertex {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(IPerfVertex) == 20);

// The line vertex with one texture coordinate pair after the colour, in the order PERF_FVF_QUADS
// demands: 7 x 4 = 28 bytes.
struct IPerfQuadVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(IPerfQuadVertex) == 28);

// One texture stacks the text rows 16 texels apart, and each quad shows one row of it. The texture
// is filled once, while the quads are rebuilt by each PerfLayout, so moving or recolouring text
// needs no new rendering.
struct IPerfText {
    IDirect3DTexture9* texture = nullptr;
    uint32_t height = 0;   // texels; 0 when no texture was made
    // Set even when the texture could not be made. PerfLayout reads 0 as "labels not tried yet",
    // so a failed texture is not tried again at each layout.
    uint32_t rows = 0;
    std::vector<IPerfQuadVertex> quads;
};

struct IPerfGraph {
    // The slot the next sample overwrites. The arrays are rings drawn in slot order, so new
    // samples sweep from left to right over the old ones.
    uint32_t cursor = 0;
    // The back buffer size of the last layout. Both start at 0, so the first draw lays the graph
    // out and gives the series their slots.
    uint32_t width = 0, height = 0;
    float left = 0, bottom = 0, right = 0, top = 0;
    IPerfText title, labels, names, toggles;
    uint32_t id = 0;
    float minimum = 0, maximum = 0;
    std::vector<uint32_t> colors;
    uint32_t seriesCount = 0;
    uint32_t toggleMask = 0;
    // Asks for a new layout at an unchanged size, which keeps the samples; a changed size drops
    // them.
    uint32_t layoutDirty = 0;
    uint32_t toggleCount = 0;
    // One array per series, holding vertices ready to draw: x is fixed by the layout, and
    // DxPerfGraphUpdate writes only y.
    std::vector<std::vector<IPerfVertex>> series;
    std::vector<IPerfVertex> frame;   // pairs form lines
};

}   // namespace

struct IDx9::DxPerfDisplay {
    uint32_t current = 0;
    IDirect3DDevice9* device = nullptr;   // not owned
    // Indexed by the core's graph id, with null for an id that has no graph. The entries are owned
    // and freed by DxPerfDisplayDestroy or DxPerfGraphDestroy.
    std::vector<IPerfGraph*> graphs = {nullptr};
    uint32_t visible = 1;
};

using IDx9::DxPerfDisplay;

// Renders the rows into a 32-bit texture, white with the text's intensity as alpha. A font that
// cannot be loaded leaves the rows empty; a texture that cannot be made leaves none.
static void PerfTextCreate(IDirect3DDevice9* device, IPerfText* text, uint32_t rows,
                           const char16_t* const* lines) {
    // The text must hold no texture on entry, since the pointer is overwritten below without a
    // release.
    text->rows = rows;
    uint32_t height = PERF_ROW * std::max(rows, 1u);
    // Rounds the height up to a power of two. Three rows need 48 texels: countl_zero(48) is 26, so
    // the height becomes 1 << 6 = 64. Ten rows go from 160 to 256.
    if (height & (height - 1))
        height = 1u << (32 - std::countl_zero(height));
    IDirect3DTexture9* texture = nullptr;
    // The managed pool keeps the texels through a device reset, so the texts need no rebuilding
    // after one.
    if (FAILED(device->CreateTexture(PERF_TEXT_WIDTH, height, 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, &texture, nullptr)) ||
        !texture)
        return;
    // Three bytes per pixel, cleared to zero so that texels without text end up fully transparent.
    std::vector<uint8_t> pixels((size_t)PERF_TEXT_WIDTH * height * 3, 0);
    if (Win32Font* font = Win32FontCreate((int32_t)PERF_ROW, false, false)) {
        Win32FontMetrics metrics;
        Win32FontGetMetrics(font, &metrics);
        Win32Rect clip = {0, 0, (int32_t)PERF_TEXT_WIDTH, (int32_t)height};
        for (uint32_t row = 0; row < rows; ++row) {
            const char16_t* line = lines[row] ? lines[row] : u"";
            uint32_t length = 0;
            while (line[length])
                ++length;
            // The vertical position is the row's top plus the ascent, which keeps the letters
            // inside their own 16 texel row. Row 2 starts at 32.
            Win32FontDrawText(font, pixels.data(), PERF_TEXT_WIDTH, height, 0,
                              (int32_t)(PERF_ROW * row) + metrics.ascent, 0xffffff, clip, line,
                              length);
        }
        Win32FontDelete(font);
    }
    D3DLOCKED_RECT locked = {};
    if (!FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (uint32_t y = 0; y < height; ++y) {
            // Steps by the pitch the lock returned, as the driver may pad a row beyond 128 x 4
            // bytes.
            auto* texels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                       (size_t)y * (uint32_t)locked.Pitch);
            for (uint32_t x = 0; x < PERF_TEXT_WIDTH; ++x) {
                // The text is drawn in white, so one channel is enough to give its intensity.
                uint32_t red = pixels[((size_t)y * PERF_TEXT_WIDTH + x) * 3 + 2];
                // Colour stays white and only alpha varies, so the vertex colour tints the text
                // when stage 0 multiplies the two.
                texels[x] = 0x00ffffff | red << 24;
            }
        }
        texture->UnlockRect(0);
    }
    text->texture = texture;
    text->height = height;
}

// Resetting the whole struct also clears the pointer, so a second release does nothing and the
// text can be filled again.
static void PerfTextRelease(IPerfText* text) {
    if (text->texture)
        text->texture->Release();
    *text = IPerfText();
}

// A 128 x 16 quad showing one row of the text at (x, y), as two triangles.
static void PerfTextQuad(IPerfText* text, uint32_t row, float x, float y, uint32_t color) {
    // Row coordinates are fractions of the rounded texture height, not of the rows used: row 2 of
    // a 64 texel texture spans v 0.5 to 0.75. Without a texture the height comes from the rows, at
    // least one, so the division never meets zero.
    float height = (float)(text->height ? text->height : PERF_ROW * std::max(text->rows, 1u));
    float v0 = (float)(row * PERF_ROW) / height, v1 = (float)((row + 1) * PERF_ROW) / height;
    float x1 = x + (float)PERF_TEXT_WIDTH, y1 = y + (float)PERF_ROW;
    IPerfQuadVertex corners[4] = {{x, y, 0, 1, color, 0, v0},
                                  {x1, y, 0, 1, color, 1, v0},
                                  {x, y1, 0, 1, color, 0, v1},
                                  {x1, y1, 0, 1, color, 1, v1}};
    // Corners 1 and 2 are shared by both triangles, giving six vertices per quad, which
    // PerfDrawQuads relies on when it counts triangles.
    for (uint32_t i : {0, 1, 2, 2, 1, 3})
        text->quads.push_back(corners[i]);
}

static void PerfLine(IPerfGraph* graph, float x0, float y0, float x1, float y1, uint32_t color) {
    graph->frame.push_back({x0, y0, 0, 1, color});
    graph->frame.push_back({x1, y1, 0, 1, color});
}

static void PerfBox(IPerfGraph* graph, float x0, float y0, float x1, float y1, uint32_t color) {
    PerfLine(graph, x0, y0, x1, y0, color);
    PerfLine(graph, x1, y0, x1, y1, color);
    PerfLine(graph, x1, y1, x0, y1, color);
    PerfLine(graph, x0, y1, x0, y0, color);
}

// Rebuilds the lines and quads from scratch for the given back buffer size. It runs before the
// scene begins, on a new size or a changed toggle, and empties each list before refilling it so
// that repeated layouts do not pile up geometry.
static void PerfLayout(IDirect3DDevice9* device, IPerfGraph* graph, uint32_t width,
                       uint32_t height) {
    // Compared before the stored size is overwritten below, since it decides whether the samples
    // survive.
    bool resized = width != graph->width || height != graph->height;
    graph->width = width;
    graph->height = height;
    graph->layoutDirty = 0;
    // A back buffer narrower than the legend column leaves the plot without width.
    uint32_t plotWidth = width > PERF_MARGIN ? width - PERF_MARGIN : 0;
    // The plot takes 60 percent of the height and is centred: a height of 600 gives g = 360, top =
    // 120 and bottom = 480. The 64-bit product cannot overflow.
    uint32_t g = (uint32_t)((uint64_t)height * 60 / 100);
    float top = (float)((height - g) / 2);
    float bottom = top + (float)g;
    graph->top = top;
    graph->bottom = bottom;
    graph->left = 4;
    graph->right = (float)plotWidth + 4;
    // Samples are stored as pixel positions, so they mean nothing at another size and start again
    // on the bottom edge.
    if (resized) {
        graph->cursor = 0;
        for (uint32_t s = 0; s < graph->seriesCount; ++s) {
            std::vector<IPerfVertex>& series = graph->series[s];
            // One sample per two pixels: a width of 1280 leaves a plot of 1088 and 544 samples, at
            // x = 4, 6, up to 1090. The cursor was reset first, so it cannot point past a shrunken
            // array.
            series.resize(plotWidth / 2);
            for (uint32_t j = 0; j < series.size(); ++j)
                series[j] = {(float)(2 * j + 4), bottom, 0, 1, graph->colors[s]};
        }
    }
    graph->frame.clear();
    PerfBox(graph, graph->left, top, graph->right, bottom, PERF_WHITE);
    // Nine inner lines cut the plot into ten equal bands, matching the ten value labels.
    for (uint32_t i = 1; i <= 9; ++i) {
        float y = top + (float)(g * i / 10);
        PerfLine(graph, 5, y, graph->right, y, PERF_GREY);
    }
    // The range never changes after the graph is created, so the labels are rendered in the first
    // layout only.
    if (!graph->labels.rows) {
        float range = graph->maximum - graph->minimum;
        // A range divisible by ten gives whole steps and needs no decimals: 0 to 200 is labelled
        // 20, 40, up to 200, while 0 to 25 is labelled 2.50, 5.00, up to 25.00.
        bool whole = std::fabs(std::fmod(range, 10.0f)) < 0.01f;
        char16_t rows[10][32];
        const char16_t* lines[10];
        for (uint32_t i = 1; i <= 10; ++i) {
            char narrow[32];
            snprintf(narrow, sizeof(narrow), whole ? "%0.0f" : "%0.2f",
                     (double)(graph->minimum + range * (float)i / 10.0f));
            uint32_t n = 0;
            // Widens the digits one by one and leaves room for the terminator, so at most 31
            // characters are kept.
            for (; narrow[n] && n + 1 < 32; ++n)
                rows[i - 1][n] = (char16_t)(uint8_t)narrow[n];
            rows[i - 1][n] = 0;
            lines[i - 1] = rows[i - 1];
        }
        PerfTextCreate(device, &graph->labels, 10, lines);
    }
    graph->labels.quads.clear();
    // Row 9 holds the maximum and goes to the top edge, row 0 goes one band above the bottom. The
    // minimum itself has no label. Subtracting 8 centres the 16 pixel row on its line.
    for (uint32_t k = 0; k < 10; ++k)
        PerfTextQuad(&graph->labels, 9 - k, graph->right + 1,
                     std::floor(top + (float)(g * k) / 10.0f - 8.0f), PERF_WHITE);
    float boxLeft = (float)width - 124, boxRight = (float)width - 4;
    float legendBottom = top + (float)(PERF_ROW * graph->seriesCount);
    PerfBox(graph, boxLeft, top, boxRight, legendBottom, PERF_WHITE);
    graph->names.quads.clear();
    for (uint32_t k = 0; k < graph->seriesCount; ++k)
        PerfTextQuad(&graph->names, k, boxLeft + 2, top + (float)(PERF_ROW * k), graph->colors[k]);
    graph->toggles.quads.clear();
    graph->title.quads.clear();
    // The rows follow the titles array in PerfGraphCreate: 0 is the graph's title, 1 the legend
    // heading, 2 the toggle heading, which is placed only when there are toggles.
    PerfTextQuad(&graph->title, 0, 5, top - 16, PERF_WHITE);
    PerfTextQuad(&graph->title, 1, boxLeft + 1, top - 16, PERF_WHITE);
    if (graph->toggleCount) {
        // The gap of 20 leaves room for the 16 pixel heading above the box. With top = 120 and
        // three series the legend ends at 168, the toggles start at 188 and their heading at 172.
        float toggleTop = legendBottom + 20;
        PerfBox(graph, boxLeft, toggleTop, boxRight, toggleTop + 20.0f * (float)graph->toggleCount,
                PERF_WHITE);
        for (uint32_t i = 0; i < graph->toggleCount; ++i) {
            float x = boxLeft + 2, y = toggleTop + 2 + 20.0f * (float)i;
            PerfBox(graph, x, y, x + 16, y + 16, PERF_WHITE);
            // The mask has 32 bits and a shift by 32 or more is undefined, so a toggle from index
            // 32 on is shown as off.
            bool on = i < 32 && (graph->toggleMask & (1u << i));
            if (on) {
                // Two strokes form the tick: down from the left edge to a third of the box's
                // width, then up to the top right corner.
                PerfLine(graph, x + 1, y + 8, x + 16.0f / 3.0f, y + 16 - 2, PERF_WHITE);
                PerfLine(graph, x + 16.0f / 3.0f, y + 16 - 2, x + 16 - 1, y + 1, PERF_WHITE);
            }
            PerfTextQuad(&graph->toggles, i, boxLeft + 20, y, on ? PERF_WHITE : PERF_LIGHT_GREY);
        }
        PerfTextQuad(&graph->title, 2, boxLeft + 1, toggleTop - 16, PERF_WHITE);
    }
}

static void PerfGraphFree(IPerfGraph* graph) {
    PerfTextRelease(&graph->title);
    PerfTextRelease(&graph->labels);
    PerfTextRelease(&graph->names);
    PerfTextRelease(&graph->toggles);
    delete graph;
}

DxPerfDisplay* DxPerfDisplayCreate(IDirect3DDevice9* device) {
    auto* display = new DxPerfDisplay();
    display->device = device;
    return display;
}

void DxPerfDisplaySetVisible(DxPerfDisplay* display, bool on) {
    display->visible = on ? 1 : 0;
}

void DxPerfDisplayDestroy(DxPerfDisplay* display) {
    if (!display)
        return;
    for (IPerfGraph* graph : display->graphs)
        if (graph)
            PerfGraphFree(graph);
    delete display;
}

uint32_t DxPerfDisplayCurrent(const DxPerfDisplay* display) {
    return display ? display->current : 0;
}

// The display is made by the first command, even one that turns it off. Until then
// DxPerfGraphUpdate ignores the samples it is given.
uint32_t DxCmdPerfDisplay(DxContext* context, const DdiCmdPerfDisplay& cmd) {
    if (uint32_t need = DxNeedDevice(context))
        return need;
    if (context->devLost)
        return DDI_DEVICE_LOST;
    if (!context->perfDisplay)
        context->perfDisplay = DxPerfDisplayCreate(context->device);
    DxPerfDisplaySetVisible(context->perfDisplay, cmd.on != 0);
    return DDI_OK;
}

static IPerfGraph* PerfGraphCreate(DxContext* context, uint32_t graphId) {
    const char16_t* title = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggleMask = 0;
    const char16_t* const* names = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* colors = nullptr;
    float minimum = 0, maximum = 0;
    // The outputs start at zero and null, so an id for which the callback fills in nothing is
    // refused by the series count below.
    DxCallbacks().DdiCbPerfGraph(graphId, &title, &seriesCount, &names, &colors, &minimum, &maximum,
                                 &toggleCount, &toggleNames, &toggleMask);
    // The slot then stays null, so the next update for this id asks the core again.
    if (!seriesCount)
        return nullptr;
    IDirect3DDevice9* device = context->perfDisplay->device;
    auto* graph = new IPerfGraph();
    graph->id = graphId;
    graph->seriesCount = seriesCount;
    // Colours are copied because each later layout reads them; the name strings are needed only
    // while their textures are rendered here.
    graph->colors.assign(colors, colors + seriesCount);
    graph->minimum = minimum;
    graph->maximum = maximum;
    graph->toggleCount = toggleCount;
    graph->toggleMask = toggleMask;
    graph->series.resize(seriesCount);
    PerfTextCreate(device, &graph->names, seriesCount, names);
    if (toggleCount)
        PerfTextCreate(device, &graph->toggles, toggleCount, toggleNames);
    const char16_t* titles[3] = {title, u"Legend", u"Toggles"};
    PerfTextCreate(device, &graph->title, 3, titles);
    DxCallbacks().DdiCbMarkPresent(context->coreDevice, DDI_ID_PERF_GRAPH, graphId);
    return graph;
}

// Creates the graph on its first update and writes one sample per series into the current slot.
// The command must carry at least seriesCount values. Samples are dropped until a draw has laid
// the graph out, because its arrays are empty before that.
uint32_t DxPerfGraphUpdate(DxContext* context, const DdiCmdPerfGraph& cmd) {
    DxPerfDisplay* display = context->perfDisplay;
    if (!display)
        return DDI_OK;
    // The text textures belong to this device: a context makes its device once and only
    // resets it afterwards.
    ASSERT(display->device == context->device);
    // The cast comes before the addition, so the largest 32-bit id does not wrap to a size of 0.
    if (display->graphs.size() <= cmd.graphId)
        display->graphs.resize((size_t)cmd.graphId + 1, nullptr);
    IPerfGraph* graph = display->graphs[cmd.graphId];
    // Id 0 is never created, which keeps slot 0 free to mean "no graph".
    if (!graph && cmd.graphId) {
        graph = PerfGraphCreate(context, cmd.graphId);
        display->graphs[cmd.graphId] = graph;
    }
    if (!graph || graph->series.empty() || graph->series[0].empty())
        return DDI_OK;
    uint32_t length = (uint32_t)graph->series[0].size();
    if (graph->cursor >= length)
        return DDI_OK;
    float range = graph->maximum - graph->minimum;
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        float value = cmd.values[s];
        // An empty range has no inside: a value above it plots on the top edge, any other on
        // the bottom; a NaN plots on the bottom too.
        float v = range != 0.0f ? (value - graph->minimum) / range
                                : (value > graph->maximum ? 1.0f : 0.0f);
        // Written as a negated comparison because any comparison with NaN is false, so NaN lands
        // here together with the negative values.
        if (!(v > 0.0f))
            v = 0.0f;
        v = std::min(v, 1.0f);
        // Screen y grows downwards, hence 1 - v. In a range of 0 to 200 a value of 50 gives v =
        // 0.25, and with top 120 and bottom 480 it plots at 120 + 0.75 x 360 = 390.
        graph->series[s][graph->cursor].y = graph->top + (1.0f - v) * (graph->bottom - graph->top);
    }
    // Advances once per update, after all series have written the same slot, so the series stay
    // aligned.
    if (++graph->cursor >= length)
        graph->cursor = 0;
    return DDI_OK;
}

void DxPerfGraphDestroy(DxContext* context, uint32_t graphId) {
    DxPerfDisplay* display = context->perfDisplay;
    if (!display || graphId >= display->graphs.size() || !display->graphs[graphId])
        return;
    PerfGraphFree(display->graphs[graphId]);
    // The slot is cleared before the selection moves on, since DxPerfDisplaySelect takes a
    // non-null slot for a live graph and may come back round to this one.
    display->graphs[graphId] = nullptr;
    if (display->current == graphId)
        DxPerfDisplaySelect(display, false);
}

// Steps to the next or previous existing graph, wrapping at the ends. With graphs 2 and 5 in six
// slots, forwards from 5 passes 0 and 1 and stops at 2. A lone graph stays selected, and with none
// left the result is 0. The array is never empty, so the modulo is defined.
void DxPerfDisplaySelect(DxPerfDisplay* display, bool backwards) {
    uint32_t count = (uint32_t)display->graphs.size();
    uint32_t start = display->current < count ? display->current : 0;
    uint32_t index = start;
    do {
        index = backwards ? (index ? index - 1 : count - 1) : (index + 1) % count;
    } while (index != start && !display->graphs[index]);
    display->current = display->graphs[index] ? index : 0;
}

void DxPerfDisplayKey(DxPerfDisplay* display, char16_t character) {
    uint32_t bit;
    if (character >= u'0' && character <= u'9')
        bit = character - u'0';
    else if (character >= u'a' && character <= u'z')
        bit = (uint32_t)(character - u'a' + 10) % 32;
    else
        return;
    if (display->current >= display->graphs.size() || !display->graphs[display->current])
        return;
    IPerfGraph* graph = display->graphs[display->current];
    // The graph keeps its own copy of the mask for drawing the ticks, and the core receives the
    // whole new mask, not just the changed bit.
    graph->toggleMask ^= 1u << bit;
    graph->layoutDirty = 1;
    DxCallbacks().DdiCbPerfGraphSetToggles(graph->id, graph->toggleMask);
}

static void PerfDrawQuads(IDirect3DDevice9* device, const IPerfText& text) {
    if (text.quads.empty())
        return;
    DX9_CHECK(device->SetTexture(0, text.texture));
    DX9_CHECK(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)text.quads.size() / 3,
                                      text.quads.data(), sizeof(IPerfQuadVertex)));
}

// Must be called outside a scene, since it begins and ends its own. It picks a graph when none is
// selected, lays it out if needed, then draws the lines and after them the text.
void DxPerfDisplayDraw(DxPerfDisplay* display, IDirect3DDevice9* device) {
    if (!display->visible)
        return;
    if (!display->current)
        DxPerfDisplaySelect(display, false);
    if (!display->current)
        return;
    IPerfGraph* graph = display->graphs[display->current];
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer)
        return;
    D3DSURFACE_DESC desc = {};
    DX9_CHECK(backBuffer->GetDesc(&desc));
    // GetBackBuffer added a reference; keeping it would make a later device reset fail.
    backBuffer->Release();
    if (desc.Width != graph->width || desc.Height != graph->height || graph->layoutDirty)
        PerfLayout(device, graph, desc.Width, desc.Height);
    DX9_CHECK(device->BeginScene());
    DX9_CHECK(device->SetFVF(PERF_FVF_LINES));
    if (!graph->frame.empty())
        DX9_CHECK(device->DrawPrimitiveUP(D3DPT_LINELIST, (uint32_t)graph->frame.size() / 2,
                                          graph->frame.data(), sizeof(IPerfVertex)));
    for (const std::vector<IPerfVertex>& series : graph->series)
        if (series.size() >= 2)
            DX9_CHECK(device->DrawPrimitiveUP(D3DPT_LINESTRIP, (uint32_t)series.size() - 1,
                                              series.data(), sizeof(IPerfVertex)));
    DX9_CHECK(device->SetFVF(PERF_FVF_QUADS));
    PerfDrawQuads(device, graph->labels);
    PerfDrawQuads(device, graph->title);
    PerfDrawQuads(device, graph->names);
    PerfDrawQuads(device, graph->toggles);
    // The device holds a reference to the bound texture, so unbinding lets a text texture go as
    // soon as its graph is freed.
    DX9_CHECK(device->SetTexture(0, nullptr));
    DX9_CHECK(device->EndScene());
}

void DxPerfDisplayFrame(DxContext* context) {
    if (!context->perfDisplay || context->devLost || !context->device)
        return;
    // Sets blending and the stage 0 multiply that the text quads depend on. It goes through the
    // state caches, so these changes, unlike those made by the drawing itself, need no repair
    // afterwards.
    ShaderRestoreDefaults(context);
    ASSERT(context->perfDisplay->device == context->device);
    DxPerfDisplayDraw(context->perfDisplay, context->device);
    // The display set its own vertex format and texture behind the caches.
    context->curFvf = 0;
    for (uint32_t sampler = 0; sampler < context->texBoundCount; ++sampler)
        context->texBound[sampler] = DDI_INVALID_ID;
}

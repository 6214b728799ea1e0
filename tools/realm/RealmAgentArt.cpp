// The agent status art, cell by cell: soft discs in the conditions' colours, one to three pips
// for the combo states, a green tick for a ready member, and a cross on a dark button that
// lightens under the mouse and darkens when pressed; the agent doll's two highlight frames.
#include "tools/realm/RealmAgentArt.h"

#include <algorithm>
#include <cmath>

#include "qv/ui/game/agent/GmAgentDoll.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "tools/realm/RealmUiArt.h"

namespace {

// Coverage of a disc of radius r around (cx, cy) at the texel (x, y), soft over one texel.
float AgentDisc(uint32_t x, uint32_t y, float cx, float cy, float r) {
    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
    return std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
}

// Coverage of the segment (x0, y0)-(x1, y1) drawn `width` texels wide.
float AgentStroke(uint32_t x, uint32_t y, float x0, float y0, float x1, float y1, float width) {
    const float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
    const float ex = x1 - x0, ey = y1 - y0;
    const float t = std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    const float dx = px - t * ex, dy = py - t * ey;
    return std::clamp(width / 2 - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
}

// Cells of `side` texels, left to right and top to bottom, each painted by paint(cell, x, y)
// with x and y inside the cell.
template <typename F>
void AgentPaintCells(uint32_t w, uint32_t h, uint32_t side, std::vector<uint32_t>& pixels,
                     F paint) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t cell = (y / side) * (w / side) + x / side;
            pixels[size_t(y) * w + x] = paint(cell, x % side, y % side);
        }
}

// Dots 0 to 3: the condition of status bits 0x80, 0x2, 0x800 and 0x8000.
constexpr uint32_t AGENT_DOT_COLOURS[4] = {0xD03030, 0x40B040, 0x9050D0, 0xE0C040};

}   // namespace

void RealmAgentArtFiles(std::vector<RealmUiArtFile>& files) {
    files.push_back({GM_AGENT_ART_DOTS, 32, 32});
    files.push_back({GM_AGENT_ART_COMBO, 32, 32});
    files.push_back({GM_AGENT_ART_READY, 128, 32});
    files.push_back({GM_AGENT_ART_CLOSE, 64, 16});
    files.push_back({GM_AGENT_DOLL_ART_HIGHLIGHT, 32, 32});
    files.push_back({GM_AGENT_DOLL_ART_HIGHLIGHT_2, 32, 32});
}

bool RealmAgentArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    switch (baseId) {
        case GM_AGENT_ART_DOTS:
            AgentPaintCells(w, h, 16, pixels, [](uint32_t cell, uint32_t x, uint32_t y) {
                const float rim = AgentDisc(x, y, 8, 8, 6.5f), core = AgentDisc(x, y, 8, 8, 5);
                return rim > core ? RealmArtArgb(rim, 0x202020)
                                  : RealmArtArgb(core, AGENT_DOT_COLOURS[cell & 3]);
            });
            return true;
        case GM_AGENT_ART_COMBO:
            AgentPaintCells(w, h, 16, pixels, [](uint32_t cell, uint32_t x, uint32_t y) {
                float pips = 0;
                for (uint32_t pip = 0; pip <= cell && cell < 3; ++pip)
                    pips = std::max(pips, AgentDisc(x, y, 3.5f + 4.5f * float(pip), 8, 2.2f));
                return RealmArtArgb(pips, 0xF0F0E0);
            });
            return true;
        case GM_AGENT_ART_READY:
            AgentPaintCells(w, h, 32, pixels, [](uint32_t cell, uint32_t x, uint32_t y) {
                if (cell != 1)
                    return 0u;
                const float tick = std::max(AgentStroke(x, y, 7, 16, 13, 23, 4),
                                            AgentStroke(x, y, 13, 23, 25, 8, 4));
                return RealmArtArgb(tick, 0x50D050);
            });
            return true;
        case GM_AGENT_ART_CLOSE:
            AgentPaintCells(w, h, 16, pixels, [](uint32_t cell, uint32_t x, uint32_t y) {
                const uint32_t back = cell == 2 ? 0x181818 : cell == 1 ? 0x505050 : 0x303030;
                const float cross = std::max(AgentStroke(x, y, 4, 4, 12, 12, 2),
                                             AgentStroke(x, y, 12, 4, 4, 12, 2));
                const float button = AgentDisc(x, y, 8, 8, 7.5f);
                return cross > 0 ? RealmArtArgb(std::max(cross, button), 0xE0E0E0)
                                 : RealmArtArgb(button * 0.9f, back);
            });
            return true;
        case GM_AGENT_DOLL_ART_HIGHLIGHT:
        case GM_AGENT_DOLL_ART_HIGHLIGHT_2: {
            // A frame whose border glows brightest at its middle: gold over the doll, blue
            // behind it.
            const uint32_t colour = baseId == GM_AGENT_DOLL_ART_HIGHLIGHT ? 0xF0D060 : 0x5090E0;
            AgentPaintCells(w, h, w, pixels, [colour, w, h](uint32_t, uint32_t x, uint32_t y) {
                const uint32_t edge = std::min({x, y, w - 1 - x, h - 1 - y});
                return edge < 6 ? RealmArtArgb(1.0f - std::abs(float(edge) - 2.5f) / 3.5f, colour)
                                : 0u;
            });
            return true;
        }
        default:
            return false;
    }
}

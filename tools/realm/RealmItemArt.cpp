#include "tools/realm/RealmItemArt.h"

#include <algorithm>
#include <iterator>

#include "tools/realm/RealmUiArt.h"

namespace {

enum : uint32_t {
    ART_SLOT_FRAMES = 108152,   // 128 x 128: 52 x 64 frames, two a row
    ART_DIGITS = 107278,        // 128 x 64: 20 x 20 cells, six a row; the digits 0 to 9 first
    ART_KEY_LABELS = 143031,    // 128 x 128: 24 x 24 labels, five a row
    ART_FIXED = 197730,         // 64 x 64: the fixed icon
    ART_BADGE_E = 337391,       // 32 x 32
    ART_OVERLAYS = 108154,      // 128 x 128: 52 x 64 overlays, two a row
};

constexpr uint32_t s_hues[] = {0xE04040, 0xE09040, 0xD8D040, 0x70D040, 0x40D0A0, 0x40A0E0,
                               0x5060E0, 0x9050E0, 0xD050C0, 0xE07070, 0x90E0E0, 0xE0E0E0};

uint32_t CellColor(uint32_t i, uint32_t alpha) {
    return alpha << 24 | s_hues[i % std::size(s_hues)];
}

// The seven segments of each digit: a, b, c, d, e, f, g.
constexpr uint8_t s_segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A digit in segments of light on the cell at (x, y), of side 20.
void PaintDigit(CRealmArtCanvas& c, int32_t x, int32_t y, uint32_t digit) {
    const uint8_t on = s_segments[digit];
    const uint32_t ink = 0xFFF8F0D0;
    const int32_t l = x + 5, r = x + 13, t = y + 2, m = y + 9, b = y + 16;
    if (on & 0x01)
        c.Fill(l, t, r + 2, t + 2, ink);
    if (on & 0x02)
        c.Fill(r, t, r + 2, m + 1, ink);
    if (on & 0x04)
        c.Fill(r, m, r + 2, b + 2, ink);
    if (on & 0x08)
        c.Fill(l, b, r + 2, b + 2, ink);
    if (on & 0x10)
        c.Fill(l, m, l + 2, b + 2, ink);
    if (on & 0x20)
        c.Fill(l, t, l + 2, m + 1, ink);
    if (on & 0x40)
        c.Fill(l, m, r + 2, m + 2, ink);
}

// Rims of cw x ch cells in rows, clear inside, each with i + 1 dots on its top rim.
void PaintRims(CRealmArtCanvas& c, uint32_t cw, uint32_t ch, uint32_t count, uint32_t width,
               uint32_t alpha) {
    const uint32_t perRow = c.W() / cw;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = int32_t(i % perRow * cw), y = int32_t(i / perRow * ch);
        for (uint32_t k = 0; k < width; ++k)
            c.Frame(x + int32_t(k), y + int32_t(k), x + int32_t(cw - k), y + int32_t(ch - k),
                    CellColor(i * 3, alpha));
        for (uint32_t dot = 0; dot <= i; ++dot)
            c.Fill(x + 8 + 4 * int32_t(dot), y + 1, x + 10 + 4 * int32_t(dot), y + 3, 0xFF000000);
    }
}

// Filled cells of cw x ch in rows, framed darker.
void PaintCells(CRealmArtCanvas& c, uint32_t cw, uint32_t ch, uint32_t count, uint32_t alpha) {
    const uint32_t perRow = c.W() / cw;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = int32_t(i % perRow * cw), y = int32_t(i / perRow * ch);
        c.Fill(x, y, x + int32_t(cw), y + int32_t(ch), CellColor(i, alpha));
        c.Frame(x, y, x + int32_t(cw), y + int32_t(ch), 0xFF202020);
    }
}

}   // namespace

void RealmItemArtFiles(std::vector<RealmUiArtFile>& files) {
    files.push_back({ART_SLOT_FRAMES, 128, 128});
    files.push_back({ART_DIGITS, 128, 64});
    files.push_back({ART_KEY_LABELS, 128, 128});
    files.push_back({ART_FIXED, 64, 64});
    files.push_back({ART_BADGE_E, 32, 32});
    files.push_back({ART_OVERLAYS, 128, 128});
}

bool RealmItemArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    CRealmArtCanvas c(w, h, pixels);
    switch (baseId) {
        case ART_SLOT_FRAMES:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintRims(c, 52, 64, 4, 4, 0xFF);
            return true;
        case ART_OVERLAYS:
            // Cell 0 is clear: a cell without a state shows nothing over its icon.
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintRims(c, 52, 64, 4, 2, 0xC0);
            c.Fill(0, 0, 52, 64, 0);
            return true;
        case ART_DIGITS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            for (uint32_t digit = 0; digit < 10; ++digit)
                PaintDigit(c, int32_t(digit % 6 * 20), int32_t(digit / 6 * 20), digit);
            // Cell 11, badge B: a gold disc.
            c.Fill(100 + 4, 20 + 4, 120 - 4, 40 - 4, 0xFFE0B030);
            c.Frame(100 + 4, 20 + 4, 120 - 4, 40 - 4, 0xFF604010);
            return true;
        case ART_KEY_LABELS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 24, 24, 22, 0xFF);
            return true;
        case ART_FIXED:
            c.Fill(0, 0, 64, 64, 0xFF384058);
            c.Frame(12, 12, 52, 52, 0xFFC0C8E0);
            c.Line(12, 12, 50, 50, 0xFFC0C8E0);
            return true;
        case ART_BADGE_E:
            std::fill(pixels.begin(), pixels.end(), 0u);
            c.Fill(6, 6, 26, 26, 0xFF40C0E0);
            c.Frame(6, 6, 26, 26, 0xFF104050);
            return true;
        default:
            return false;
    }
}

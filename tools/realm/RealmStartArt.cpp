#include "tools/realm/RealmStartArt.h"

#include <algorithm>

#include "tools/realm/RealmUiArt.h"

namespace {

enum : uint32_t {
    ART_MENU = 143778,      // 128 x 128: the menu's panel, its thick edge at the top
    ART_BAR = 143780,       // 128 x 27 states stacked: normal, lit, pressed, pressed and lit
    ART_ICONS = 143781,     // 24 x 24 icons, ten a row: 18 cells of the four states
    CURSOR_REMOVE = 9075,   // 32 x 32 cursors
    CURSOR_DRAG = 89820,
    CURSOR_OVER = 134684,
};

constexpr uint32_t GLYPH = 0xFFE6EBF0;
constexpr uint32_t EDGE = 0xFF96A0B0;

// The bar: a band with a rounded-looking left cap where the label's art sits, lit and sunk by
// state.
void PaintBar(CRealmArtCanvas& c) {
    for (int32_t state = 0; state < 4; ++state) {
        const int32_t y0 = state * 27;
        const bool lit = state & 1, pressed = state & 2;
        const uint32_t face =
            pressed ? (lit ? 0xF0385070 : 0xF0283C58) : (lit ? 0xF04A5A72 : 0xF02E3848);
        c.Fill(0, y0 + 3, 128, y0 + 24, face);
        c.Frame(0, y0 + 3, 128, y0 + 24, lit ? 0xFFD8C890 : EDGE);
        // The emblem at the left: a diamond.
        for (int32_t row = 0; row < 7; ++row)
            c.Fill(10 - row, y0 + 7 + row, 11 + row, y0 + 8 + row, 0xFFD8B060),
                c.Fill(10 - row, y0 + 20 - row, 11 + row, y0 + 21 - row, 0xFFD8B060);
    }
}

// The menu's panel: dark slate, its top edge thick (the side toward the bar before mirroring).
void PaintMenu(CRealmArtCanvas& c) {
    c.Fill(0, 0, 128, 128, 0xE8202830);
    c.Frame(0, 0, 128, 128, EDGE);
    c.Fill(0, 0, 128, 6, 0xFF5A6678);
    c.Fill(0, 6, 128, 7, 0xFFD8C890);
}

// Eighteen icons, each a tinted square with a mark of dots telling them apart, in four states.
void PaintIcons(CRealmArtCanvas& c) {
    static const uint32_t tints[6] = {0xFF8C5A3C, 0xFF3C6E8C, 0xFF5A8C3C,
                                      0xFF8C3C6E, 0xFF6E6E3C, 0xFF3C8C82};
    for (int32_t cell = 0; cell < 18; ++cell) {
        for (int32_t state = 0; state < 4; ++state) {
            const int32_t image = cell * 4 + state;
            const int32_t x0 = (image % 10) * 24, y0 = (image / 10) * 24;
            const bool lit = state & 1, pressed = state & 2;
            const int32_t sink = pressed ? 1 : 0;
            c.Fill(x0 + 2 + sink, y0 + 2 + sink, x0 + 22, y0 + 22, tints[cell % 6]);
            c.Frame(x0 + 2 + sink, y0 + 2 + sink, x0 + 22, y0 + 22, lit ? 0xFFFFF0C0 : EDGE);
            for (int32_t dot = 0; dot <= cell / 6; ++dot)
                c.Fill(x0 + 6 + dot * 5, y0 + 9, x0 + 9 + dot * 5, y0 + 12, GLYPH);
            c.Fill(x0 + 6, y0 + 15, x0 + 6 + (cell % 6) * 2 + 2, y0 + 17, GLYPH);
        }
    }
}

// An arrow cursor with a mark: none, a cross (remove), a square (carrying) or a ring (grab).
void PaintCursor(CRealmArtCanvas& c, uint32_t baseId) {
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x <= y * 3 / 5; ++x)
            c.Fill(x, y, x + 1, y + 1, (x == 0 || x == y * 3 / 5 || y == 19) ? 0xFF000000 : GLYPH);
    switch (baseId) {
        case CURSOR_REMOVE:
            for (int32_t i = 0; i < 10; ++i)
                c.Fill(18 + i, 18 + i, 20 + i, 20 + i, 0xFFE03020),
                    c.Fill(27 - i, 18 + i, 29 - i, 20 + i, 0xFFE03020);
            break;
        case CURSOR_DRAG:
            c.Fill(16, 16, 30, 30, 0xFF3C6E8C);
            c.Frame(16, 16, 30, 30, GLYPH);
            break;
        case CURSOR_OVER:
            c.Frame(14, 14, 28, 28, 0xFFD8C890);
            c.Frame(15, 15, 27, 27, 0xFFD8C890);
            break;
        default:
            break;
    }
}

}   // namespace

bool RealmStartArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    CRealmArtCanvas canvas(w, h, pixels);
    switch (baseId) {
        case ART_MENU:
            PaintMenu(canvas);
            return true;
        case ART_BAR:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintBar(canvas);
            return true;
        case ART_ICONS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintIcons(canvas);
            return true;
        case CURSOR_REMOVE:
        case CURSOR_DRAG:
        case CURSOR_OVER:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCursor(canvas, baseId);
            return true;
        default:
            return false;
    }
}

// The store's art: deep blue panels with a gold edge, its buttons a lit square holding a glyph of
// what they do (an arrow for the tabs, a cart, a tick for checkout, a door for leaving).
#include "tools/realm/RealmStoreArt.h"

#include <algorithm>
#include <cmath>

#include "tools/realm/RealmUiArt.h"

namespace {

enum : uint32_t {
    STORE_ART_LOGO = 134737,           // 512 x 128
    STORE_ART_TOP_BAR = 200563,        // 256 x 64
    STORE_ART_BUTTON_TAB = 200541,     // 256 x 64: four 64 x 64 cells (normal, lit, pressed, pulse)
    STORE_ART_BUTTON_LEAVE = 200542,   // the navigation bar's leave button
    STORE_ART_BUTTON_CART = 200543,    // its cart button
    STORE_ART_BUTTON_CHECKOUT = 200544,   // its checkout button
    STORE_ART_BUTTON_LEFT_TAB = 200547,   // a tab with its art at the left edge
    STORE_ART_CATEGORY_STRIP = 200548,    // 256 x 64: behind the category tabs
    STORE_ART_DIALOG = 200552,            // 128 x 128 frames around the dialog-like pages
    STORE_ART_DIALOG_ALT = 200554,
    STORE_ART_DIVIDER = 200559,      // 16 x 16: across a cart row's bottom
    STORE_ART_FOCUS_GLOW = 296963,   // 32 x 32
    STORE_ART_BANNER = 296979,       // 128 x 128: the banners' and the welcome panel's
    STORE_ART_BADGE = 366331,        // 128 x 128
    STORE_ART_CARD_LOGOS = 200550,   // 128 x 32: the accepted cards, side by side
    STORE_ART_CARD_MARK = 296977,    // 64 x 64: a 48 x 29 mark at its top left
    STORE_ART_ACCOUNT = 200561,      // 256 x 128: the account choice page's picture
};

constexpr uint32_t STORE_GOLD = 0xFFD8B060;
constexpr uint32_t STORE_PALE = 0xFFF0E6C8;
constexpr uint32_t STORE_EDGE = 0xFF8090B0;

uint32_t StoreMix(uint32_t a, uint32_t b, float t) {
    auto channel = [&](int shift) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        return uint32_t(std::lround(x + (y - x) * std::clamp(t, 0.0f, 1.0f))) << shift;
    };
    return channel(24) | channel(16) | channel(8) | channel(0);
}

// A vertical gradient from top to bottom, a frame of the edge colour around it.
void StorePanel(CRealmArtCanvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t top,
                uint32_t bottom, uint32_t edge) {
    for (int32_t y = y0; y < y1; ++y)
        c.Fill(x0, y, x1, y + 1,
               StoreMix(top, bottom, float(y - y0) / float(std::max(1, y1 - y0 - 1))));
    c.Frame(x0, y0, x1, y1, edge);
}

// The logo: a dark plate with a gold rule under the store's name and a gem at its left.
void StorePaintLogo(CRealmArtCanvas& c) {
    StorePanel(c, 0, 16, 512, 112, 0xE0182440, 0xE0101828, STORE_GOLD);
    c.Fill(8, 96, 504, 98, STORE_GOLD);
    for (int32_t row = 0; row < 30; ++row) {
        const int32_t half = row < 15 ? row : 29 - row;
        c.Fill(48 - half, 34 + row, 49 + half, 35 + row, row < 15 ? 0xFF60C0F0 : 0xFF3080C0);
    }
}

void StorePaintTopBar(CRealmArtCanvas& c) {
    StorePanel(c, 0, 0, 256, 64, 0xF0202C48, 0xF0101420, 0xF0101420);
    c.Fill(0, 60, 256, 62, STORE_GOLD);
    c.Fill(0, 62, 256, 64, 0xFF806030);
}

// The glyph of a button style in a 64 x 64 cell at (x0, 0).
void StoreGlyph(CRealmArtCanvas& c, uint32_t baseId, int32_t x0, uint32_t ink) {
    switch (baseId) {
        case STORE_ART_BUTTON_TAB:        // an arrow to the right
        case STORE_ART_BUTTON_LEFT_TAB:   // an arrow to the left
            for (int32_t row = 0; row < 21; ++row) {
                const int32_t half = row < 11 ? row : 20 - row;
                if (baseId == STORE_ART_BUTTON_TAB)
                    c.Fill(x0 + 24, 22 + row, x0 + 25 + half, 23 + row, ink);
                else
                    c.Fill(x0 + 39 - half, 22 + row, x0 + 40, 23 + row, ink);
            }
            break;
        case STORE_ART_BUTTON_CART:   // a cart: basket, handle and two wheels
            c.Line(x0 + 14, 20, x0 + 20, 20, ink);
            c.Line(x0 + 20, 20, x0 + 26, 40, ink);
            c.Line(x0 + 22, 26, x0 + 48, 26, ink);
            c.Line(x0 + 48, 26, x0 + 44, 40, ink);
            c.Line(x0 + 26, 40, x0 + 44, 40, ink);
            c.Fill(x0 + 26, 44, x0 + 31, 49, ink);
            c.Fill(x0 + 40, 44, x0 + 45, 49, ink);
            break;
        case STORE_ART_BUTTON_CHECKOUT:   // a tick
            c.Line(x0 + 18, 32, x0 + 28, 42, ink);
            c.Line(x0 + 28, 42, x0 + 46, 20, ink);
            break;
        default:   // leaving: a door ajar and an arrow out of it
            c.Frame(x0 + 18, 16, x0 + 36, 48, ink);
            c.Frame(x0 + 19, 17, x0 + 35, 47, ink);
            c.Line(x0 + 30, 32, x0 + 48, 32, ink);
            c.Line(x0 + 42, 26, x0 + 48, 32, ink);
            c.Line(x0 + 42, 38, x0 + 48, 32, ink);
            break;
    }
}

// Cells: normal, lit (under the mouse), pressed (sunk, gold rim) and the pulse (a glow alone).
void StorePaintButton(CRealmArtCanvas& c, uint32_t baseId) {
    for (int32_t cell = 0; cell < 3; ++cell) {
        const int32_t x0 = cell * 64;
        const uint32_t top = cell == 1 ? 0xFF40609C : cell == 2 ? 0xFF182848 : 0xFF2C4474;
        const uint32_t bottom = cell == 1 ? 0xFF284070 : cell == 2 ? 0xFF24385C : 0xFF1C2C4C;
        StorePanel(c, x0 + 6, 6, x0 + 58, 58, top, bottom, cell == 0 ? STORE_EDGE : STORE_GOLD);
        StoreGlyph(c, baseId, x0 + (cell == 2 ? 1 : 0), cell == 1 ? 0xFFFFFFFF : STORE_PALE);
    }
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float r = std::sqrt(dx * dx + dy * dy) / 32;
            const float glow = std::clamp(1.0f - std::fabs(r - 0.8f) * 4, 0.0f, 1.0f);
            if (glow > 0)
                c.Put(192 + x, y, uint32_t(glow * 255) << 24 | 0xF0D080);
        }
}

// A frame of the dialog pages: a dark middle, a lighter band and a gold line round the edge.
void StorePaintDialog(CRealmArtCanvas& c, bool alt) {
    StorePanel(c, 0, 0, 128, 128, alt ? 0xF0283048 : 0xF0202840, alt ? 0xF0182030 : 0xF0141C2C,
               STORE_GOLD);
    c.Frame(3, 3, 125, 125, STORE_EDGE);
}

void StorePaintGlow(CRealmArtCanvas& c) {
    for (int32_t ring = 0; ring < 4; ++ring)
        c.Frame(ring, ring, 32 - ring, 32 - ring, uint32_t(0x40 + ring * 0x30) << 24 | 0xF0D080);
}

void StorePaintBadge(CRealmArtCanvas& c) {
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const float dx = float(x) - 63.5f, dy = float(y) - 63.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < 60)
                c.Put(x, y, r > 54 ? STORE_GOLD : StoreMix(0xFFC03028, 0xFF801818, float(y) / 128));
        }
}

// Four small cards, each of its own colour with a stripe and a chip.
void StorePaintCardLogos(CRealmArtCanvas& c) {
    const uint32_t colours[] = {0xFF2860B0, 0xFFB03838, 0xFF309060, 0xFFC09028};
    for (int32_t card = 0; card < 4; ++card) {
        const int32_t x0 = card * 32 + 2;
        c.Fill(x0, 4, x0 + 28, 28, colours[card]);
        c.Frame(x0, 4, x0 + 28, 28, STORE_PALE);
        c.Fill(x0 + 1, 9, x0 + 27, 12, 0xFF101010);
        c.Fill(x0 + 4, 16, x0 + 10, 21, STORE_GOLD);
    }
}

// The mark of the cards with a start date: a pale plate with two linked rings.
void StorePaintCardMark(CRealmArtCanvas& c) {
    c.Fill(0, 0, 48, 29, 0xFFE8E0D0);
    c.Frame(0, 0, 48, 29, 0xFF404860);
    for (int32_t y = 0; y < 29; ++y)
        for (int32_t x = 0; x < 48; ++x)
            for (const float cx : {19.0f, 29.0f}) {
                const float dx = float(x) - cx, dy = float(y) - 14.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                if (r > 7.0f && r < 9.5f)
                    c.Put(x, y, cx < 20 ? 0xFFC03028 : 0xFF2860B0);
            }
}

// A ledger under a lantern: the billing account.
void StorePaintAccount(CRealmArtCanvas& c) {
    StorePanel(c, 0, 0, 256, 128, 0xF0203050, 0xF0101828, STORE_GOLD);
    c.Fill(72, 40, 184, 112, STORE_PALE);
    c.Frame(72, 40, 184, 112, 0xFF806030);
    c.Fill(127, 40, 129, 112, 0xFF806030);
    for (int32_t line = 0; line < 6; ++line) {
        c.Fill(80, 52 + line * 9, 122, 53 + line * 9, 0xFF8090B0);
        c.Fill(134, 52 + line * 9, 176, 53 + line * 9, 0xFF8090B0);
    }
    c.Fill(122, 12, 134, 34, STORE_GOLD);
    c.Frame(120, 10, 136, 36, 0xFF806030);
}

}   // namespace

void RealmStoreArtFiles(std::vector<RealmUiArtFile>& files) {
    files.push_back({STORE_ART_LOGO, 512, 128});
    files.push_back({STORE_ART_TOP_BAR, 256, 64});
    for (uint32_t id :
         {STORE_ART_BUTTON_TAB, STORE_ART_BUTTON_LEAVE, STORE_ART_BUTTON_CART,
          STORE_ART_BUTTON_CHECKOUT, STORE_ART_BUTTON_LEFT_TAB, STORE_ART_CATEGORY_STRIP})
        files.push_back({id, 256, 64});
    for (uint32_t id : {STORE_ART_DIALOG, STORE_ART_DIALOG_ALT, STORE_ART_BANNER, STORE_ART_BADGE})
        files.push_back({id, 128, 128});
    files.push_back({STORE_ART_DIVIDER, 16, 16});
    files.push_back({STORE_ART_FOCUS_GLOW, 32, 32});
    files.push_back({STORE_ART_CARD_LOGOS, 128, 32});
    files.push_back({STORE_ART_CARD_MARK, 64, 64});
    files.push_back({STORE_ART_ACCOUNT, 256, 128});
}

bool RealmStoreArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    CRealmArtCanvas c(w, h, pixels);
    switch (baseId) {
        case STORE_ART_LOGO:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintLogo(c);
            return true;
        case STORE_ART_TOP_BAR:
            StorePaintTopBar(c);
            return true;
        case STORE_ART_BUTTON_TAB:
        case STORE_ART_BUTTON_LEAVE:
        case STORE_ART_BUTTON_CART:
        case STORE_ART_BUTTON_CHECKOUT:
        case STORE_ART_BUTTON_LEFT_TAB:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintButton(c, baseId);
            return true;
        case STORE_ART_CATEGORY_STRIP:
            StorePanel(c, 0, 0, 256, 64, 0xE0182440, 0xE0203050, 0xE0182440);
            c.Fill(0, 62, 256, 64, STORE_GOLD);
            return true;
        case STORE_ART_DIALOG:
        case STORE_ART_DIALOG_ALT:
            StorePaintDialog(c, baseId == STORE_ART_DIALOG_ALT);
            return true;
        case STORE_ART_BANNER:
            StorePanel(c, 0, 0, 128, 128, 0xF0304C7C, 0xF0142038, STORE_GOLD);
            c.Frame(2, 2, 126, 126, 0xFF6080B0);
            return true;
        case STORE_ART_DIVIDER:
            std::fill(pixels.begin(), pixels.end(), 0u);
            c.Fill(0, 7, 16, 8, 0xC08090B0);
            c.Fill(0, 8, 16, 9, 0x60000000);
            return true;
        case STORE_ART_FOCUS_GLOW:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintGlow(c);
            return true;
        case STORE_ART_BADGE:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintBadge(c);
            return true;
        case STORE_ART_CARD_LOGOS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintCardLogos(c);
            return true;
        case STORE_ART_ACCOUNT:
            StorePaintAccount(c);
            return true;
        case STORE_ART_CARD_MARK:
            std::fill(pixels.begin(), pixels.end(), 0u);
            StorePaintCardMark(c);
            return true;
        default:
            return false;
    }
}

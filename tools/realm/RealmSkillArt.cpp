#include "tools/realm/RealmSkillArt.h"

#include <algorithm>
#include <cmath>

#include "tools/realm/RealmUiArt.h"

namespace {

enum : uint32_t {
    ART_CAPTURE = 85012,           // 128 x 128: the star, two windows of it
    ART_KEYS = 143032,             // 128 x 128: 24 x 24 labels, five a row
    ART_ADRENALINE = 143772,       // 256 x 256: 16 frames of 64 x 64
    ART_SPARKLE = 143774,          // 256 x 256: 16 frames of 64 x 64
    ART_IDLE = 143776,             // 64 x 64
    ART_OVERLAY_B = 144753,        // 64 x 64
    ART_WEAPONS = 158160,          // 128 x 128: 21 x 64 strips, six a row
    ART_FAILED = 158162,           // 64 x 64: one 56 x 56 image
    ART_PROVIDED_COMBO = 164476,   // 128 x 64: 32 x 32 marks, four a row
    ART_REQUIRED_COMBO = 164477,   // 128 x 64: 32 x 32 marks, four a row
    ART_PLACEHOLDER = 257172,      // 64 x 64: one 56 x 56 image
    ART_OVERLAY_A = 265557,        // 64 x 64: one 56 x 56 image
    ART_DROP_TARGET = 265562,      // 64 x 64: one 56 x 56 image
    ART_FRAMES = 265556,           // 256 x 256: 4 x 3 frames of 56 x 56
    ART_EMPTY_SKILL = 265559,      // 64 x 64: the empty slot's icon
    ART_ICON_FIRST = 0xA000,       // 64 x 64: the icon of skill n is ART_ICON_FIRST + n
    ART_STATISTICS = 9131,         // 128 x 32: 11 statistic icons of 16 x 16
    ART_FLASH_FINISHED = 155927,   // 16 x 16 each: the skill progress's flashes
    ART_FLASH_INTERRUPTED = 155929,
    ART_FLASH_INTERRUPTED_GLOW = 155931,
};

// The skills with an icon: those of the realm's bars come first in the table.
constexpr uint32_t ICON_SKILLS = 48;
constexpr uint32_t FRAME_CELL = 56;
constexpr uint32_t FRAME_RIM = 5;

// A colour of its own for cell i: hues round the wheel, alpha as given.
uint32_t CellColor(uint32_t i, uint32_t alpha) {
    static const uint32_t s_hues[] = {0xE04040, 0xE09040, 0xD8D040, 0x70D040, 0x40D0A0, 0x40A0E0,
                                      0x5060E0, 0x9050E0, 0xD050C0, 0xE07070, 0x90E0E0, 0xE0E0E0};
    return alpha << 24 | s_hues[i % std::size(s_hues)];
}

// Cells of cw x ch in rows across the sheet: each filled with its colour, framed darker, with
// i + 1 dots along its top so neighbours differ even where the colours repeat.
void PaintCells(CRealmArtCanvas& c, uint32_t cw, uint32_t ch, uint32_t count, uint32_t alpha) {
    const uint32_t perRow = c.W() / cw;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = i % perRow * cw, y = i / perRow * ch;
        c.Fill(x, y, x + cw, y + ch, CellColor(i, alpha));
        c.Frame(x, y, x + cw, y + ch, 0xFF202020);
        for (uint32_t dot = 0; dot <= i && 3 + 3 * dot < cw - 2; ++dot)
            c.Fill(x + 3 + 3 * dot, y + 3, x + 5 + 3 * dot, y + 5, 0xFF000000);
    }
}

// A ring of colour round the edge of the side x side image at (x, y), clear inside: overlays that
// leave the icon seen.
void PaintRing(CRealmArtCanvas& c, uint32_t x, uint32_t y, uint32_t side, uint32_t width,
               uint32_t argb) {
    for (uint32_t k = 0; k < width; ++k)
        c.Frame(x + k, y + k, x + side - k, y + side - k, argb);
}

// The star: eight spokes from the centre of each texture window, fading outward.
void PaintStar(CRealmArtCanvas& c) {
    struct Window {
        float cx, cy, r;
        uint32_t rgb;
    };
    for (const Window& window : {Window{25, 29, 26, 0xF0E080}, Window{90, 88, 40, 0x80D0F0}}) {
        for (uint32_t y = 0; y < c.H(); ++y) {
            for (uint32_t x = 0; x < c.W(); ++x) {
                const float dx = float(x) - window.cx, dy = float(y) - window.cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > window.r)
                    continue;
                const float spokes = std::abs(std::cos(4 * std::atan2(dy, dx)));
                const float a = (1 - d / window.r) * (0.3f + 0.7f * spokes);
                c.Put(int32_t(x), int32_t(y), uint32_t(255 * a) << 24 | window.rgb);
            }
        }
    }
}

// The frame art: each cell a rim of its own colour, clear inside, with i + 1 dots on its top rim.
void PaintFrames(CRealmArtCanvas& c) {
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t x = i % 4 * FRAME_CELL, y = i / 4 * FRAME_CELL;
        PaintRing(c, x, y, FRAME_CELL, FRAME_RIM, CellColor(i, 0xFF));
        for (uint32_t dot = 0; dot <= i; ++dot)
            c.Fill(x + 6 + 3 * dot, y + 1, x + 8 + 3 * dot, y + 3, 0xFF000000);
    }
}

// A skill's icon: a field of the skill's colour with a lighter diamond, and skill % 8 + 1 dots
// down its left, so that icons side by side differ and a greyed one shows its shape.
void PaintIcon(CRealmArtCanvas& c, uint32_t skill) {
    const uint32_t color = CellColor(skill * 5, 0xFF);
    c.Fill(0, 0, c.W(), c.H(), color);
    for (int32_t y = 0; y < int32_t(c.H()); ++y)
        for (int32_t x = 0; x < int32_t(c.W()); ++x)
            if (std::abs(x - 32) + std::abs(y - 32) < 18)
                c.Put(x, y, 0xFF000000 | (((color & 0xFEFEFE) >> 1) + 0x7F7F7F));
    for (uint32_t dot = 0; dot <= skill % 8; ++dot)
        c.Fill(8, 8 + 5 * dot, 12, 11 + 5 * dot, 0xFF101010);
}

}   // namespace

void RealmSkillArtFiles(std::vector<RealmUiArtFile>& files) {
    files.push_back({ART_FRAMES, 256, 256});
    files.push_back({ART_EMPTY_SKILL, 64, 64});
    files.push_back({ART_STATISTICS, 128, 32});
    for (uint32_t art : {ART_FLASH_FINISHED, ART_FLASH_INTERRUPTED, ART_FLASH_INTERRUPTED_GLOW})
        files.push_back({art, 16, 16});
    for (uint32_t skill = 1; skill < ICON_SKILLS; ++skill)
        files.push_back({ART_ICON_FIRST + skill, 64, 64});
}

bool RealmSkillArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    CRealmArtCanvas c(w, h, pixels);
    switch (baseId) {
        case ART_ADRENALINE:
        case ART_SPARKLE:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 64, 64, 16, baseId == ART_ADRENALINE ? 0xA0 : 0x80);
            return true;
        case ART_KEYS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 24, 24, 22, 0xFF);
            return true;
        case ART_PROVIDED_COMBO:
        case ART_REQUIRED_COMBO:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 32, 32, 6, 0xFF);
            return true;
        case ART_WEAPONS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 21, 64, 9, 0xFF);
            return true;
        case ART_FAILED:
            std::fill(pixels.begin(), pixels.end(), 0u);
            c.Fill(0, 0, 56, 56, 0x60C00000);   // a red wash
            return true;
        case ART_PLACEHOLDER:
            c.Fill(0, 0, 56, 56, 0xFF505860);
            c.Fill(20, 20, 36, 36, 0xFFB0B8C0);
            return true;
        case ART_OVERLAY_A:
        case ART_DROP_TARGET:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintRing(c, 0, 0, 56, 4, baseId == ART_OVERLAY_A ? 0xFFF0F0F0 : 0xFF40E040);
            return true;
        case ART_OVERLAY_B:
        case ART_IDLE:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintRing(c, 0, 0, 64, 6, baseId == ART_OVERLAY_B ? 0xC0F0C040 : 0xC040C0F0);
            return true;
        case ART_CAPTURE:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintStar(c);
            return true;
        case ART_FRAMES:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintFrames(c);
            return true;
        case ART_STATISTICS:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintCells(c, 16, 16, 11, 0xFF);
            return true;
        case ART_FLASH_FINISHED:
        case ART_FLASH_INTERRUPTED:
        case ART_FLASH_INTERRUPTED_GLOW:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintRing(c, 0, 0, 16, 4,
                      baseId == ART_FLASH_FINISHED      ? 0xFFF0E060
                      : baseId == ART_FLASH_INTERRUPTED ? 0xFFE04040
                                                        : 0xFFF0A0A0);
            return true;
        case ART_EMPTY_SKILL:
            c.Fill(0, 0, 64, 64, 0xFF303438);
            c.Frame(20, 20, 44, 44, 0xFF686C70);
            return true;
        default:
            if (baseId > ART_ICON_FIRST && baseId < ART_ICON_FIRST + ICON_SKILLS) {
                PaintIcon(c, baseId - ART_ICON_FIRST);
                return true;
            }
            return false;
    }
}

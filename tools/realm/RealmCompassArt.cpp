// The compass's art. The face's rim is a bronze band with the range circle just inside it; the
// dial's ticks and north triangle sit on the rim so that they turn over it; the light over the rim
// is mid-grey (the face's material doubles it: mid-grey leaves the colours as they are)
// brightening to the upper left.
#include "tools/realm/RealmCompassArt.h"

#include <algorithm>
#include <cmath>

#include "qv/ui/game/compass/CompassWnd.h"
#include "tools/realm/RealmUiArt.h"

namespace {

constexpr uint32_t FACE_SIDE = 256;
constexpr float PI = 3.14159265f;

// A band of radius r0..r1 (fractions of the half side) with soft edges one texel wide.
float Band(float r, float r0, float r1, float half) {
    const float soft = 1.0f / half;
    return std::clamp(std::min(r - r0, r1 - r) / soft + 0.5f, 0.0f, 1.0f);
}

void PaintFace(uint32_t w, uint32_t h, std::vector<uint32_t>& pixels, uint32_t which) {
    const float half = float(w) / 2;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f - half) / half;
            const float dy = (half - float(y) - 0.5f) / half;   // up the picture
            const float r = std::sqrt(dx * dx + dy * dy);
            const float turn = std::atan2(dx, dy) / (2 * PI);   // 0 at north, clockwise
            uint32_t& pixel = pixels[size_t(y) * w + x];
            if (which == COMPASS_ART_FACE_BASE) {
                const float rim = Band(r, 0.84f, 0.99f, half);
                const float range = 0.8f * Band(r, 0.805f, 0.82f, half);
                pixel = rim > 0 ? RealmArtArgb(rim, 0x8A6A3A) : RealmArtArgb(range, 0xE8DCB0);
            } else if (which == COMPASS_ART_FACE_DIAL) {
                const float eighth = turn * 8 - std::floor(turn * 8 + 0.5f);
                const bool quarter = std::fabs(turn * 4 - std::round(turn * 4)) < 0.01f;
                const float tick = std::fabs(eighth) < (quarter ? 0.1f : 0.05f) ? 1.0f : 0.0f;
                float alpha = tick * Band(r, quarter ? 0.86f : 0.9f, 0.97f, half);
                // North: a red triangle over the rim.
                const float across = std::fabs(dx), up = dy;
                const bool north = up > 0.84f && up < 0.99f && across < (0.99f - up) * 0.6f;
                pixel = north ? RealmArtArgb(1, 0xC02820) : RealmArtArgb(alpha, 0xF4ECD0);
            } else {
                // Only over the rim: elsewhere exactly mid-grey, which leaves what lies below.
                const float rim = Band(r, 0.8f, 0.99f, half);
                const float light = 0.5f + rim * 0.08f * (dy - dx) / 1.4142f;
                const uint32_t grey =
                    uint32_t(std::clamp(128 + std::lround((light - 0.5f) * 255), 0L, 255L));
                pixel = RealmArtArgb(1, grey << 16 | grey << 8 | grey);
            }
        }
}

// The hero-flag ring: a dark band under the buttons along the lower half.
void PaintRing(uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    const float half = float(w) / 2;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f - half) / half;
            const float dy = (half - float(y) - 0.5f) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float band = dy < 0 ? Band(r, 0.72f, 0.97f, half) : 0.0f;
            pixels[size_t(y) * w + x] = RealmArtArgb(0.85f * band, 0x3A2E1E);
        }
}

// Cells of size side on a grid: each a round button, the flags' cells a pennant on a pole.
void PaintCells(uint32_t w, uint32_t h, uint32_t side, bool flags, std::vector<uint32_t>& pixels) {
    static const uint32_t s_colours[] = {0x3070D0, 0xD0A030, 0x30A050, 0xA040B0,
                                         0xC05030, 0x40A0B0, 0x909030, 0xB03060};
    std::fill(pixels.begin(), pixels.end(), 0u);
    const uint32_t columns = w / side;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t cell = (y / side) * columns + x / side;
            const float u = (float(x % side) + 0.5f) / float(side);
            const float v = (float(y % side) + 0.5f) / float(side);
            const uint32_t colour = s_colours[flags ? cell % 8 : cell % 4];
            uint32_t& pixel = pixels[size_t(y) * w + x];
            if (flags) {
                const bool pole = u > 0.25f && u < 0.32f && v > 0.1f && v < 0.95f;
                const bool pennant = u >= 0.32f && v > 0.1f && v < 0.5f && u < 0.32f + (0.5f - v);
                pixel = pole ? RealmArtArgb(1, 0x302818) : pennant ? RealmArtArgb(1, colour) : 0u;
            } else {
                // Six rows of the four buttons' states (normal, hovered, placed, hovered and
                // placed, armed, unavailable), then the clear button's three: a cross.
                const float r = std::hypot(u - 0.5f, v - 0.5f);
                const uint32_t state = cell / 4;
                const float lift = state == 0 ? 0.7f : state == 2 ? 0.85f : 1.0f;
                uint32_t rgb = 0;
                for (uint32_t shift : {16u, 8u, 0u})
                    rgb |= uint32_t(float((colour >> shift) & 0xFF) * lift) << shift;
                if (state == 5)
                    rgb = 0x686868;
                uint32_t rim = state == 1 || state == 3 ? 0xF0E0A0
                               : state == 4             ? 0xFFFFFF
                                                        : 0x201810;
                if (cell >= 24) {
                    const bool cross = std::fabs(u - v) < 0.08f || std::fabs(u + v - 1) < 0.08f;
                    rgb = cell == 26 ? 0x505050 : 0x803020;
                    rim = cell == 25 ? 0xF0E0A0 : 0x201810;
                    pixel = r < 0.3f    ? RealmArtArgb(1, cross ? 0xF0F0F0 : rgb)
                            : r < 0.34f ? RealmArtArgb(1, rim)
                                        : 0u;
                    continue;
                }
                pixel = r < 0.3f ? RealmArtArgb(1, rgb) : r < 0.34f ? RealmArtArgb(1, rim) : 0u;
            }
        }
}

// The cursors: a small pennant at the top left in the flag's colour; the refused one a red bar.
void PaintCursor(uint32_t baseId, std::vector<uint32_t>& pixels) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    const uint32_t colour = baseId == COMPASS_ART_CURSOR_PARTY   ? 0x3070D0
                            : baseId == COMPASS_ART_CURSOR_HERO1 ? 0xD0A030
                            : baseId == COMPASS_ART_CURSOR_HERO2 ? 0x30A050
                            : baseId == COMPASS_ART_CURSOR_HERO3 ? 0xA040B0
                                                                 : 0xD02020;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const bool inside = baseId == COMPASS_ART_CURSOR_REFUSED
                                    ? (x + 2 >= y && x <= y + 2 && x < 24)
                                    : (x < 2 && y < 24) || (x >= 2 && y < 12 && x < 14 - y);
            if (inside)
                pixels[y * 32 + x] = RealmArtArgb(1, colour);
        }
}

}   // namespace

void RealmCompassArtFiles(std::vector<RealmUiArtFile>& files) {
    for (uint32_t id : {COMPASS_ART_FACE_BASE, COMPASS_ART_FACE_DIAL, COMPASS_ART_FACE_SHADE})
        files.push_back({id, FACE_SIDE, FACE_SIDE});
    files.push_back({COMPASS_ART_BUTTONS, 256, 512});
    files.push_back({COMPASS_ART_FLAGS, 128, 64});
    for (uint32_t id = COMPASS_ART_CURSOR_PARTY; id <= COMPASS_ART_CURSOR_REFUSED; ++id)
        files.push_back({id, 32, 32});
    files.push_back({COMPASS_ART_RING, FACE_SIDE, FACE_SIDE});
}

bool RealmCompassArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    switch (baseId) {
        case COMPASS_ART_FACE_BASE:
        case COMPASS_ART_FACE_DIAL:
        case COMPASS_ART_FACE_SHADE:
            PaintFace(w, h, pixels, baseId);
            return true;
        case COMPASS_ART_RING:
            PaintRing(w, h, pixels);
            return true;
        case COMPASS_ART_BUTTONS:
            PaintCells(w, h, 64, false, pixels);
            return true;
        case COMPASS_ART_FLAGS:
            PaintCells(w, h, 32, true, pixels);
            return true;
        default:
            if (baseId < COMPASS_ART_CURSOR_PARTY || baseId > COMPASS_ART_CURSOR_REFUSED)
                return false;
            PaintCursor(baseId, pixels);
            return true;
    }
}

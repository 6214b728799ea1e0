// tools/realm/RealmUiArt.h: placeholder art for the UI's product controls: one "ATEX" texture per
// art file the controls draw, at the art's own size, each a file of the dependency table like
// the manifests' files. Not part of the client.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

class CFcServer;

// Colour rgb at opacity alpha (0 to 1, clamped), as ARGB.
inline uint32_t RealmArtArgb(float alpha, uint32_t rgb) {
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    return a << 24 | (rgb & 0xFFFFFF);
}

// ARGB pixels of a w x h picture, by rows from the top.
class CRealmArtCanvas {
public:
    CRealmArtCanvas(uint32_t w, uint32_t h, std::vector<uint32_t>& pixels)
        : m_w(w), m_h(h), m_pixels(pixels) {}
    uint32_t W() const { return m_w; }
    uint32_t H() const { return m_h; }
    void Put(int32_t x, int32_t y, uint32_t argb) {
        if (x >= 0 && y >= 0 && uint32_t(x) < m_w && uint32_t(y) < m_h)
            m_pixels[size_t(y) * m_w + uint32_t(x)] = argb;
    }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Put(x, y, argb);
    }
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
        Fill(x0, y0, x1, y0 + 1, argb);
        Fill(x0, y1 - 1, x1, y1, argb);
        Fill(x0, y0, x0 + 1, y1, argb);
        Fill(x1 - 1, y0, x1, y1, argb);
    }
    // A line two pixels thick.
    void Line(int32_t xa, int32_t ya, int32_t xb, int32_t yb, uint32_t argb) {
        const int32_t steps = std::max(std::abs(xb - xa), std::abs(yb - ya));
        for (int32_t i = 0; i <= steps; ++i) {
            const int32_t x = xa + (steps ? (xb - xa) * i / steps : 0);
            const int32_t y = ya + (steps ? (yb - ya) * i / steps : 0);
            Fill(x, y, x + 2, y + 2, argb);
        }
    }

private:
    uint32_t m_w, m_h;
    std::vector<uint32_t>& m_pixels;
};

struct RealmUiArtFile {
    uint32_t baseId;
    uint32_t width;
    uint32_t height;
};

// Every art file of the product controls, with its size in texels.
const std::vector<RealmUiArtFile>& RealmUiArtFiles();
// The placeholder picture of one art file, ARGB by rows from the top (empty for an id that is no
// art file): a quiet panel, or for the image strips of small controls their faces with glyphs.
std::vector<uint32_t> RealmUiArtPixels(uint32_t baseId);
// The texture of one art file (empty for an id that is no art file).
std::vector<uint8_t> RealmUiArtContent(uint32_t baseId);
// Serves the art and lists it in the dependency table (entries {file id, base id, 0}); base ids
// in known are left alone and the new ones added to it.
void RealmAddUiArt(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);
// The game view's two cursors over agents, which the client reads from its own folder by name
// ("t$" over a hostile character, "r$" over any other agent): 32 x 32 arrows, tip at the top
// left, red for the hostile one. Written beside the host table.
std::vector<uint8_t> RealmCursorContent(bool hostile);

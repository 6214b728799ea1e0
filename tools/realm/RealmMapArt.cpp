// The world map's art. The arrow points up the picture (its tip at the top, the quad turning about
// a point a little below its middle); the paper is nearly black with a faint grain, as the overlay
// darkens what lies below by its brightness; the trail's dot is a soft brown disc.
#include "tools/realm/RealmMapArt.h"

#include <algorithm>
#include <cmath>

#include "qv/ui/game/map/MapLocation.h"
#include "qv/ui/game/map/MapView.h"
#include "qv/ui/game/map/MapWnd.h"
#include "tools/realm/RealmUiArt.h"

namespace {

// An arrowhead in a w x h cell from x0: tip at the top, notched base, a dark rim.
void PaintArrow(uint32_t w, uint32_t h, uint32_t x0, uint32_t cell, uint32_t rgb,
                std::vector<uint32_t>& pixels) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < cell; ++x) {
            const float u = (float(x) + 0.5f) / float(cell) - 0.5f;   // -0.5 .. 0.5
            const float v = (float(y) + 0.5f) / float(h);             // 0 at the top
            const float halfWidth = 0.42f * v;                        // widening downwards
            const float notch = 0.85f - 0.25f * std::fabs(u) / 0.42f;
            const bool inside = v > 0.08f && std::fabs(u) < halfWidth && v < notch;
            const bool core = v > 0.14f && std::fabs(u) < halfWidth - 0.06f && v < notch - 0.06f;
            pixels[size_t(y) * w + x0 + x] = core     ? RealmArtArgb(1, rgb)
                                             : inside ? RealmArtArgb(1, 0x201810)
                                                      : 0u;
        }
}

void PaintDot(uint32_t side, std::vector<uint32_t>& pixels) {
    const float half = float(side) / 2;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float r = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
            pixels[size_t(y) * side + x] =
                RealmArtArgb(std::clamp((0.8f - r) * 4, 0.0f, 1.0f), 0x6A3E1C);
        }
}

// Left half: the quest's sign (a post with a board); right half: the arrow toward the quest.
void PaintMarkers(uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    const uint32_t cell = w / 2;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < cell; ++x) {
            const float u = (float(x) + 0.5f) / float(cell), v = (float(y) + 0.5f) / float(h);
            const bool post = u > 0.45f && u < 0.55f && v > 0.3f && v < 0.95f;
            const bool board = u > 0.2f && u < 0.8f && v > 0.1f && v < 0.4f;
            pixels[size_t(y) * w + x] = board  ? RealmArtArgb(1, 0xE0B040)
                                        : post ? RealmArtArgb(1, 0x503418)
                                               : 0u;
        }
    PaintArrow(w, h, cell, cell, 0xD03020, pixels);
}

void PaintPaper(uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    uint32_t seed = 0x9E3779B9;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525 + 1013904223;
            const uint32_t grey = 4 + (seed >> 28);   // 4 .. 19
            pixels[size_t(y) * w + x] = 0xFF000000 | grey << 16 | grey << 8 | grey;
        }
}

// The location lists' art: the first list that names a file gives its size.
const LocationArt* LocationArtOf(uint32_t baseId) {
    static const std::vector<LocationArt> s_arts = [] {
        std::vector<LocationArt> arts;
        for (uint32_t list = 0; list < LOCATION_IMAGE_LISTS; ++list) {
            const LocationArt art = LocationGetArt(list);
            if (std::none_of(arts.begin(), arts.end(),
                             [&](const LocationArt& a) { return a.file == art.file; }))
                arts.push_back(art);
        }
        return arts;
    }();
    for (const LocationArt& art : s_arts)
        if (art.file == baseId)
            return &art;
    return nullptr;
}

// A location tag's images: in each cell a seal of the file's own hue and size with a dark rim,
// filled or a ring (so that the images under it show), the odd (mouse-over) cells lighter; a wide
// cell holds a banner instead.
void PaintLocation(const LocationArt& art, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    const uint32_t hue = art.file * 2654435761u;
    const float scale = art.imageCount == 1 ? 4.0f : 1.8f + 0.6f * float(hue >> 28 & 3);
    const bool ring = (hue >> 27 & 1) != 0;
    const uint32_t columns = std::max(w / art.imageWidth, 1u);
    const uint32_t rows = std::max(h / art.imageHeight, 1u);
    for (uint32_t cell = 0; cell < columns * rows; ++cell) {
        const bool lit = cell % 2 == 1;
        const uint32_t x0 = cell % columns * art.imageWidth, y0 = cell / columns * art.imageHeight;
        const uint32_t base = 0x404040 | (hue >> 8 & 0xBFBFBF);
        const uint32_t rgb = lit ? base | 0x404040 : base;
        const bool wide = art.imageWidth > art.imageHeight;
        for (uint32_t y = 0; y < art.imageHeight && y0 + y < h; ++y)
            for (uint32_t x = 0; x < art.imageWidth && x0 + x < w; ++x) {
                // A single-image list is a mark: a small badge off the seal, in a corner of its
                // own.
                const float shift = art.imageCount == 1 ? 0.25f : 0;
                const float u = (float(x) + 0.5f) / float(art.imageWidth) - 0.5f -
                                (hue >> 25 & 1 ? shift : -shift);
                const float v = (float(y) + 0.5f) / float(art.imageHeight) - 0.5f -
                                (hue >> 24 & 1 ? shift : -shift);
                const float r = wide ? std::max(std::fabs(u) * 1.1f, std::fabs(v) * 3.0f)
                                     : std::hypot(u, v) * scale * (1.0f + 0.05f * float(cell % 4));
                uint32_t& pixel = pixels[size_t(y0 + y) * w + x0 + x];
                if (ring && r < 0.5f)
                    continue;
                if (r < 0.8f)
                    pixel = RealmArtArgb(1, r < 0.62f && (!ring || r > 0.58f) ? rgb : 0x281C10);
                else if (r < 0.9f)
                    pixel = RealmArtArgb((0.9f - r) * 10, 0x281C10);
            }
    }
}

}   // namespace

void RealmMapArtFiles(std::vector<RealmUiArtFile>& files) {
    files.push_back({MAP_WINDOW_ART_ARROW, 64, 64});
    files.push_back({MAP_WINDOW_ART_ARROW_OBSERVER, 64, 64});
    files.push_back({MAP_VIEW_ART_TRAIL, 16, 16});
    files.push_back({MAP_VIEW_ART_MARKERS, 64, 32});
    files.push_back({MAP_VIEW_ART_PAPER, 128, 128});
    std::vector<uint32_t> seen;
    for (uint32_t list = 0; list < LOCATION_IMAGE_LISTS; ++list) {
        const LocationArt art = LocationGetArt(list);
        if (std::find(seen.begin(), seen.end(), art.file) != seen.end())
            continue;
        seen.push_back(art.file);
        files.push_back({art.file, art.artWidth, art.artHeight});
    }
}

bool RealmMapArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels) {
    switch (baseId) {
        case MAP_WINDOW_ART_ARROW:
        case MAP_WINDOW_ART_ARROW_OBSERVER:
            std::fill(pixels.begin(), pixels.end(), 0u);
            PaintArrow(w, h, 0, w, baseId == MAP_WINDOW_ART_ARROW ? 0xF0E0B0 : 0x80C0F0, pixels);
            return true;
        case MAP_VIEW_ART_TRAIL:
            PaintDot(w, pixels);
            return true;
        case MAP_VIEW_ART_MARKERS:
            PaintMarkers(w, h, pixels);
            return true;
        case MAP_VIEW_ART_PAPER:
            PaintPaper(w, h, pixels);
            return true;
        default:
            if (const LocationArt* art = LocationArtOf(baseId)) {
                PaintLocation(*art, w, h, pixels);
                return true;
            }
            return false;
    }
}

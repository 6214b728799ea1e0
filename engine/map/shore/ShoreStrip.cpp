// A shore chain's band inside one cell: from the chain outward to its left by the width the
// texture's height gives, transparent at the outer edge.
#include <cmath>
#include <utility>

#include "base/rtl/Assert.h"
#include "engine/map/shore/Shore.h"

namespace {

constexpr float WORLD_PER_TEXEL = 96.0f / 112.0f;
constexpr uint32_t CLEAR_WHITE = 0x00FFFFFFu;

bool Inside(const RectF& r, const Vector2& p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

}   // namespace

Vector2 ShoreChainNormal(const Vector2* points, uint32_t count, bool loop, uint32_t index) {
    ASSERT_TEXT(points, "points");
    ASSERT_TEXT(count >= 2, "pointCount >= 2");
    if (loop)
        index %= count;
    ASSERT_TEXT(loop || index < count, "loop || index < pointCount");
    const int32_t n = int32_t(count);
    const int32_t w = loop && count < 8 ? 1 : 2;
    float sx = 0, sy = 0;
    for (int32_t s = int32_t(index) - w; s <= int32_t(index) + w - 1; ++s) {
        int32_t a = s;
        if (loop)
            a = ((a % n) + n) % n;
        else if (a < 0 || a > n - 2)
            continue;
        const int32_t b = loop ? (a + 1) % n : a + 1;
        sx += -(points[b].y - points[a].y);
        sy += points[b].x - points[a].x;
    }
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length > 0) {
        sx /= length;
        sy /= length;
    }
    return {sx, sy};
}

bool ShoreBuildStrip(const ShoreStripInput& in, std::vector<ShoreVertex>* vertices,
                     std::vector<uint16_t>* indices) {
    ASSERT_TEXT(in.points, "points");
    ASSERT_TEXT(in.count >= 2, "pointCount >= 2");
    vertices->clear();
    indices->clear();
    const float width = float(in.textureHeight) * WORLD_PER_TEXEL;
    const float innerZ = in.depth - 1, outerZ = (in.depth - 1) / 2;
    const uint32_t inner = CLEAR_WHITE | uint32_t(std::floor(255 * in.alpha)) << 24;
    const uint32_t segments = in.loop ? in.count : in.count - 1;
    const float uPerUnit = 112.0f / (96.0f * float(in.textureWidth ? in.textureWidth : 1));
    auto add = [&](uint32_t point, float u, bool end) {
        const Vector2& p = in.points[point % in.count];
        const Vector2 n = ShoreChainNormal(in.points, in.count, in.loop, point);
        const bool openEnd = !in.loop && end;
        vertices->push_back({p.x + width * n.x, p.y + width * n.y, outerZ, CLEAR_WHITE, u, 1});
        vertices->push_back({p.x, p.y, innerZ, openEnd ? CLEAR_WHITE : inner, u, 0});
    };
    float u = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const Vector2& p = in.points[i];
        const uint32_t next = (i + 1) % in.count;
        const Vector2& q = in.points[next];
        if (!Inside(in.cell, p))
            continue;
        // Indices are 16 bits: a chain the file packs denser than that into one cell ends there.
        if (vertices->size() + 4 > SHORE_MAX_VERTICES)
            break;
        const uint32_t b = uint32_t(vertices->size());
        add(i, u, i == 0);
        u += std::hypot(q.x - p.x, q.y - p.y) * uPerUnit;
        indices->insert(indices->end(), {uint16_t(b), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b),
                                         uint16_t(b + 2), uint16_t(b + 3)});
        // The next segment closes this quad with its start; one that will not fit leaves it
        // to this one.
        const bool lastThatFits = vertices->size() + 4 > SHORE_MAX_VERTICES;
        if (i + 1 == segments || !Inside(in.cell, q) || lastThatFits)
            add(in.loop && i + 1 == segments ? 0 : i + 1, u, !in.loop && i + 1 == in.count - 1);
    }
    if (vertices->empty())
        return false;
    // A bend sharper than the band is wide folds the outer edge back over itself, and a
    // triangle there faces downward. Turning such triangles over keeps the band visible from
    // above without moving a vertex the neighbouring segments share.
    for (size_t t = 0; t + 3 <= indices->size(); t += 3) {
        uint16_t* tri = indices->data() + t;
        const ShoreVertex& a = (*vertices)[tri[0]];
        const ShoreVertex& b = (*vertices)[tri[1]];
        const ShoreVertex& c = (*vertices)[tri[2]];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0)
            std::swap(tri[1], tri[2]);
    }
    return true;
}

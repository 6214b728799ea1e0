// engine/model/MdlPolygon.cpp: the winding-number test of a point against a ground polygon. Any
// thread; no state.
#include "engine/model/Model.h"

// Which side of the line a -> b the point lies on: > 0 left, < 0 right.
static float PolygonSide(const Vector2& a, const Vector2& b, const Vector2& p) {
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
}

uint32_t PolygonContainsPoint(const Vector2& point, const Vector2* polygon, uint32_t count) {
    int32_t winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector2& a = polygon[i];
        const Vector2& b = polygon[i + 1 < count ? i + 1 : 0];
        if (a.y <= point.y) {
            if (b.y > point.y && PolygonSide(a, b, point) > 0)
                ++winding;
        } else if (b.y <= point.y && PolygonSide(a, b, point) < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// engine/map/zones/ZonesBsp.cpp: each zone polygon's two-dimensional BSP tree of its edges, and
// the point, segment and disc tests on it. A zone's inside lies in front of every edge; a point
// on a splitting line counts as behind it, so a point on the polygon's edge is outside. The edge
// order is shuffled with a fixed seed, so a zone's tree is the same on every load; the trees of
// all zones share the zone list's node array.
#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/map/zones/ZonesInt.h"

using IZones::BspNode;
using IZones::Zone;

namespace {

constexpr float SPLIT_MIN = 0.0001f, SPLIT_MAX = 0.9999f;

struct CSegment {
    Vector2 origin, direction;
};

float ZonesBspSide(const BspNode& node, const Vector2& p) {
    return (p.x - node.origin.x) * node.direction.y - (p.y - node.origin.y) * node.direction.x;
}

int32_t AddNode(Zones* zones, const CSegment& segment) {
    return int32_t(zones->nodes.Add({segment.origin, segment.direction, -1, -1}));
}

// The piece [0, t) of the segment and the rest.
void Split(const CSegment& s, float t, CSegment* start, CSegment* end) {
    const Vector2 step = {s.direction.x * t, s.direction.y * t};
    *start = {s.origin, step};
    *end = {{s.origin.x + step.x, s.origin.y + step.y},
            {s.direction.x - step.x, s.direction.y - step.y}};
}

void AttachOrPush(Zones* zones, int32_t node, bool front, const CSegment& piece,
                  TArray<IZones::BspWork>* stack) {
    const int32_t child = front ? zones->nodes[node].front : zones->nodes[node].back;
    if (child >= 0) {
        stack->Add({child, piece.origin, piece.direction});
        return;
    }
    const int32_t added = AddNode(zones, piece);
    (front ? zones->nodes[node].front : zones->nodes[node].back) = added;
}

void ZonesBspInsert(Zones* zones, int32_t root, const CSegment& segment,
                    TArray<IZones::BspWork>* stack) {
    stack->Add({root, segment.origin, segment.direction});
    while (stack->Count()) {
        const IZones::BspWork work = stack->Top();
        stack->SetCount(stack->Count() - 1);
        int32_t n = work.node;
        const CSegment s = {work.origin, work.direction};
        for (;;) {
            const BspNode node = zones->nodes[n];
            const float startSide = ZonesBspSide(node, s.origin);
            const float denominator =
                s.direction.x * node.direction.y - s.direction.y * node.direction.x;
            if (denominator != 0.0f) {
                const float t = -startSide / denominator;
                if (t > SPLIT_MIN && t < SPLIT_MAX) {
                    CSegment start, end;
                    Split(s, t, &start, &end);
                    const bool startBehind = startSide <= 0.0f;
                    AttachOrPush(zones, n, !startBehind, start, stack);
                    AttachOrPush(zones, n, startBehind, end, stack);
                    break;
                }
            }
            const Vector2 middle = {s.origin.x + s.direction.x * 0.5f,
                                    s.origin.y + s.direction.y * 0.5f};
            const bool front = ZonesBspSide(node, middle) > 0.0f;
            const int32_t child = front ? node.front : node.back;
            if (child < 0) {
                AttachOrPush(zones, n, front, s, stack);
                break;
            }
            n = child;
        }
    }
}

}   // namespace

void ZonesBspBuild(Zones* zones, Zone* zone) {
    ASSERT_TEXT(zone->vertexCount > 2, "zone->vertexCount > 2");
    const Vector2* v = &zones->vertices[zone->firstVertex];
    const uint32_t count = zone->vertexCount;
    TArray<uint32_t> order;
    order.SetCount(count - 1);
    for (uint32_t i = 0; i + 1 < count; ++i)
        order[i] = i;
    CRandom random;
    random.Seed(0);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const uint32_t other = uint32_t(random.Next()) % (count - 1);
        const uint32_t swap = order[i];
        order[i] = order[other];
        order[other] = swap;
    }
    order.Add(count - 1);   // the closing edge comes last

    // An edge of no length splits nothing (every point would lie on its line): it is left out,
    // and a polygon of such edges alone has no inside.
    zone->bspRoot = -1;
    TArray<IZones::BspWork>& stack = zones->bspWork;
    stack.SetCount(0);
    for (uint32_t edge : order) {
        const Vector2& a = v[edge];
        const Vector2& b = v[edge + 1 < count ? edge + 1 : 0];
        const CSegment segment = {a, {b.x - a.x, b.y - a.y}};
        if (segment.direction.x == 0.0f && segment.direction.y == 0.0f)
            continue;
        if (zone->bspRoot < 0)
            zone->bspRoot = AddNode(zones, segment);
        else
            ZonesBspInsert(zones, zone->bspRoot, segment, &stack);
    }
    stack.SetCapacity(0, 0);
}

bool ZonesBspPointInside(const Zones* zones, const Zone& zone, const Vector2& point) {
    int32_t n = zone.bspRoot;
    if (n < 0)
        return false;
    for (;;) {
        const BspNode& node = zones->nodes[n];
        const bool front = ZonesBspSide(node, point) > 0.0f;
        const int32_t child = front ? node.front : node.back;
        if (child < 0)
            return front;
        n = child;
    }
}

void ZonesBspSegmentClass(const Zones* zones, const Zone& zone, const Vector2& origin,
                          const Vector2& direction, bool* someInside, bool* allInside) {
    *someInside = false;
    *allInside = zone.bspRoot >= 0;
    if (zone.bspRoot < 0)
        return;
    TArray<IZones::BspWork>& stack = zones->bspWork;
    stack.SetCount(0);
    stack.Add({zone.bspRoot, origin, direction});
    while (stack.Count()) {
        const IZones::BspWork work = stack.Top();
        stack.SetCount(stack.Count() - 1);
        int32_t n = work.node;
        const CSegment s = {work.origin, work.direction};
        for (;;) {
            const BspNode node = zones->nodes[n];
            const float s0 = ZonesBspSide(node, s.origin);
            const float s1 =
                ZonesBspSide(node, {s.origin.x + s.direction.x, s.origin.y + s.direction.y});
            if ((s0 > 0.0f && s1 < 0.0f) || (s0 < 0.0f && s1 > 0.0f)) {
                CSegment start, end;
                Split(s, s0 / (s0 - s1), &start, &end);
                const CSegment& front = s0 > 0.0f ? start : end;
                const CSegment& back = s0 > 0.0f ? end : start;
                if (node.front < 0)
                    *someInside = true;
                else
                    stack.Add({node.front, front.origin, front.direction});
                if (node.back < 0)
                    *allInside = false;
                else
                    stack.Add({node.back, back.origin, back.direction});
                break;
            }
            if (s0 > 0.0f) {
                if (node.front < 0) {
                    *someInside = true;
                    break;
                }
                n = node.front;
            } else {
                if (node.back < 0) {
                    *allInside = false;
                    break;
                }
                n = node.back;
            }
        }
    }
}

// A disc that reaches a splitting line (touching it counts) must have both sides of that line
// checked; where one side is a leaf the disc is taken as not inside, even where the line runs
// beyond the edge it came from.
bool ZonesBspDiscInside(const Zones* zones, const Zone& zone, const Vector2& centre, float radius) {
    if (zone.bspRoot < 0)
        return false;
    const float reach = radius * radius;
    TArray<int32_t>& stack = zones->bspDiscStack;
    stack.SetCount(0);
    stack.Add(zone.bspRoot);
    while (stack.Count()) {
        int32_t n = stack.Top();
        stack.SetCount(stack.Count() - 1);
        for (;;) {
            const BspNode& node = zones->nodes[n];
            const Vector2 c = {centre.x - node.origin.x, centre.y - node.origin.y};
            const Vector2& d = node.direction;
            const float t = (c.x * d.x + c.y * d.y) / (d.x * d.x + d.y * d.y);
            const Vector2 off = {c.x - t * d.x, c.y - t * d.y};
            if (off.x * off.x + off.y * off.y <= reach) {
                if (node.front < 0 || node.back < 0)
                    return false;
                stack.Add(node.front);
                stack.Add(node.back);
                break;
            }
            if (ZonesBspSide(node, centre) > 0.0f) {
                if (node.front < 0)
                    break;
                n = node.front;
            } else {
                if (node.back < 0)
                    return false;
                n = node.back;
            }
        }
    }
    return true;
}

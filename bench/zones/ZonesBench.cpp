// The zones' disc test (is an item's footprint wholly inside its zone?) on the polygon's BSP tree,
// beside a general polygon library's point-in-polygon test plus the centre's distance to every
// edge, on star-shaped zones of 16 to 100 vertices and the same random discs.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "engine/map/zones/ZonesInt.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<float>;
using BgPolygon = bg::model::polygon<BgPoint>;   // clockwise, closed

constexpr RectF BOUNDS = {-8192, -8192, 8192, 8192};
constexpr uint32_t QUERIES = 4096;

struct CDisc {
    Vector2 centre;
    float radius;
};

// A star-shaped polygon around the origin, wound clockwise (the zones' inside is in front of
// every edge), and discs over its bounds.
struct CScene {
    std::vector<Vector2> vertices;
    std::vector<CDisc> discs;
    explicit CScene(uint32_t count) {
        std::mt19937 random(count);
        std::uniform_real_distribution<float> radius(2000.0f, 4000.0f), unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < count; ++i) {
            const float angle = -6.2831855f * float(i) / float(count);
            const float r = radius(random);
            vertices.push_back({r * std::cos(angle), r * std::sin(angle)});
        }
        for (uint32_t i = 0; i < QUERIES; ++i)
            discs.push_back({{unit(random) * 8000.0f - 4000.0f, unit(random) * 8000.0f - 4000.0f},
                             unit(random) * 80.0f});
    }
};

void BM_ZonesBspDisc(benchmark::State& state) {
    const CScene scene(uint32_t(state.range(0)));
    Zones* zones = ZonesCreateObject(BOUNDS, 0, false);
    const IZones::Zone* zone = ZonesCreateZone(zones, nullptr, scene.vertices.data(),
                                               uint32_t(scene.vertices.size()), 0, 0, nullptr, 0);
    uint32_t inside = 0;
    for (auto _ : state)
        for (const CDisc& disc : scene.discs)
            benchmark::DoNotOptimize(inside +=
                                     ZonesBspDiscInside(zones, *zone, disc.centre, disc.radius));
    state.SetItemsProcessed(int64_t(state.iterations()) * QUERIES);
    state.counters["inside"] = double(inside) / double(state.iterations());
    ZonesDestroy(zones);
}

void BM_PolygonLibraryDisc(benchmark::State& state) {
    const CScene scene(uint32_t(state.range(0)));
    BgPolygon polygon;
    for (const Vector2& v : scene.vertices)
        bg::append(polygon.outer(), BgPoint(v.x, v.y));
    bg::append(polygon.outer(), BgPoint(scene.vertices[0].x, scene.vertices[0].y));
    const auto& ring = polygon.outer();
    uint32_t inside = 0;
    for (auto _ : state) {
        for (const CDisc& disc : scene.discs) {
            const BgPoint centre(disc.centre.x, disc.centre.y);
            if (!bg::covered_by(centre, polygon))
                continue;
            bool clear = true;
            for (size_t i = 0; clear && i + 1 < ring.size(); ++i)
                clear = bg::comparable_distance(centre,
                                                bg::model::segment<BgPoint>(ring[i], ring[i + 1])) >
                        disc.radius * disc.radius;
            benchmark::DoNotOptimize(inside += clear);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QUERIES);
    state.counters["inside"] = double(inside) / double(state.iterations());
}

BENCHMARK(BM_ZonesBspDisc)->Arg(16)->Arg(32)->Arg(64)->Arg(100);
BENCHMARK(BM_PolygonLibraryDisc)->Arg(16)->Arg(32)->Arg(64)->Arg(100);

}   // namespace

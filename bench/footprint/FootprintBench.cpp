// Footprint cutting: a print laid on the terrain's triangles by the views' own cut beside a
// general polygon library's intersection of the print with each terrain triangle it covers.
// Both give the same pieces; the figure printed first is the largest difference of covered area
// relative to the print's own (the cut's vertices are 32-bit floats, the library's doubles).
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "qv/agentview/AvInt.h"

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false, true>;   // counter-clockwise, closed
using BgMulti = bg::model::multi_polygon<BgPolygon>;

namespace {
constexpr float SQUARE = 96.0f;

float Ground(float x, float y) {
    return 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f) - 1.0f;
}

// Prints as the views lay them: 7 x 14 units at scales 1 to 2, any heading, over a wide ground.
std::vector<std::array<AvPrintVertex, 4>> MakePrints(uint32_t count) {
    std::mt19937 random(46);
    std::uniform_real_distribution<float> place(-4000.0f, 4000.0f), turn(0.0f, 6.2831853f),
        size(1.0f, 2.0f);
    std::vector<std::array<AvPrintVertex, 4>> prints(count);
    const float corner[4][2] = {{-3.5f, 7}, {3.5f, 7}, {3.5f, -7}, {-3.5f, -7}};
    for (auto& print : prints) {
        const float x = place(random), y = place(random), a = turn(random), s = size(random);
        const float c = std::cos(a), sn = std::sin(a);
        for (int k = 0; k < 4; ++k) {
            const float px = x + s * (corner[k][0] * c - corner[k][1] * sn);
            const float py = y + s * (corner[k][0] * sn + corner[k][1] * c);
            print[k] = {px, py, Ground(px, py), 0.25f * float(k & 1), 0.5f * float(k >> 1)};
        }
    }
    return prints;
}

double OwnArea(const std::array<AvPrintVertex, 4>& print, TArray<AvPrintVertex>* vertices,
               TArray<uint16_t>* indices) {
    vertices->SetCountLower(0);
    indices->SetCountLower(0);
    AvFootprintCut(print.data(), Ground, 0, vertices, indices);
    double area = 0;
    for (uint32_t t = 0; t + 2 < indices->Count(); t += 3) {
        const AvPrintVertex& a = (*vertices)[(*indices)[t]];
        const AvPrintVertex& b = (*vertices)[(*indices)[t + 1]];
        const AvPrintVertex& c = (*vertices)[(*indices)[t + 2]];
        area += 0.5 * std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y));
    }
    return area;
}

BgPolygon Triangle(double x0, double y0, double x1, double y1, double x2, double y2) {
    BgPolygon polygon;
    bg::append(polygon.outer(), BgPoint(x0, y0));
    bg::append(polygon.outer(), BgPoint(x1, y1));
    bg::append(polygon.outer(), BgPoint(x2, y2));
    bg::append(polygon.outer(), BgPoint(x0, y0));
    bg::correct(polygon);
    return polygon;
}

// The print against every terrain triangle of the squares it covers (each square split along
// its diagonal from (96 i, 96 j) to (96 (i + 1), 96 (j + 1))).
double LibraryArea(const std::array<AvPrintVertex, 4>& print, BgMulti* pieces) {
    BgPolygon quad;
    float minX = print[0].x, maxX = minX, minY = print[0].y, maxY = minY;
    for (const AvPrintVertex& v : print) {
        bg::append(quad.outer(), BgPoint(v.x, v.y));
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    bg::append(quad.outer(), BgPoint(print[0].x, print[0].y));
    bg::correct(quad);
    double area = 0;
    const int i0 = int(std::floor(minX / SQUARE)), i1 = int(std::ceil(maxX / SQUARE));
    const int j0 = int(std::floor(minY / SQUARE)), j1 = int(std::ceil(maxY / SQUARE));
    for (int i = i0; i < i1; ++i)
        for (int j = j0; j < j1; ++j) {
            const double x = i * double(SQUARE), y = j * double(SQUARE), d = SQUARE;
            for (const BgPolygon& triangle :
                 {Triangle(x, y, x + d, y, x + d, y + d), Triangle(x, y, x + d, y + d, x, y + d)}) {
                pieces->clear();
                bg::intersection(quad, triangle, *pieces);
                area += bg::area(*pieces);
            }
        }
    return area;
}

const std::vector<std::array<AvPrintVertex, 4>>& Prints() {
    static const auto prints = MakePrints(4096);
    static const bool checked = [] {
        TArray<AvPrintVertex> vertices;
        TArray<uint16_t> indices;
        BgMulti pieces;
        double worst = 0;
        for (const auto& print : prints) {
            const double library = LibraryArea(print, &pieces);
            worst =
                std::max(worst, std::fabs(OwnArea(print, &vertices, &indices) - library) / library);
        }
        std::printf("footprint cut: largest relative area difference %.3g over %zu prints\n", worst,
                    prints.size());
        return true;
    }();
    (void)checked;
    return prints;
}

void BM_FootprintCutOwn(benchmark::State& state) {
    const auto& prints = Prints();
    TArray<AvPrintVertex> vertices;
    TArray<uint16_t> indices;
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OwnArea(prints[next], &vertices, &indices));
        next = (next + 1) % prints.size();
    }
}
BENCHMARK(BM_FootprintCutOwn);

void BM_FootprintCutLibrary(benchmark::State& state) {
    const auto& prints = Prints();
    BgMulti pieces;
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LibraryArea(prints[next], &pieces));
        next = (next + 1) % prints.size();
    }
}
BENCHMARK(BM_FootprintCutLibrary);
}   // namespace

// The walls the path display draws, from path maps laid out by the test-side writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/map/path/Path.h"
#include "engine/map/path/PathInt.h"
#include "tools/map/PathWriter.h"

namespace {

namespace pw = pathwriter;

using Wall = std::tuple<uint32_t, float, float, float, float>;   // map, a, b

pw::Trapezoid Box(float x0, float x1, float y0, float y1) {
    return pw::Rectangle(x0, y0, x1, y1);
}

std::vector<Wall> Walls(const std::vector<pw::Map>& maps) {
    pw::Bloated data;
    data.maps = maps;
    data.props.assign(maps.size(), 0);
    const std::vector<uint8_t> bytes = pw::WriteBloated(data);
    const uint32_t guid[4] = {};
    std::unique_ptr<PathState, void (*)(PathState*)> path(
        PathLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr), PathDestroy);
    EXPECT_NE(path, nullptr);
    if (!path)
        return {};
    TArray<PathDisplayWall> walls;
    PathDisplayWalls(*path, &walls);
    std::vector<Wall> out;
    for (const PathDisplayWall& w : walls)
        out.emplace_back(w.map, w.a.x, w.a.y, w.b.x, w.b.y);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Wall> Sorted(std::vector<Wall> walls) {
    std::sort(walls.begin(), walls.end());
    return walls;
}

}   // namespace

TEST(PathDisplay, WallsAreSidesWithoutPortalsAndEdgesWithoutNeighbours) {
    // A lone square: its four sides, the lower edge walked right to left.
    EXPECT_EQ(Walls({pw::SquareMap(0, 0, 10, 10)}),
              Sorted({{0, 0, 10, 0, 0}, {0, 10, 10, 10, 0}, {0, 0, 10, 10, 10}, {0, 10, 0, 0, 0}}));

    // A portal on the left side leaves it open; a triangle's point is no edge.
    pw::Map portal = pw::SquareMap(0, 0, 10, 10, 0);
    portal.refs = {0};
    portal.portals = {{1, 0, 1, 5, 1}};
    pw::Map other = pw::SquareMap(-10, 0, 0, 10, 0);
    other.refs = {0};
    other.portals = {{1, 0, 0, 5, 2}};
    pw::Map triangle;
    pw::Trapezoid t = Box(20, 40, 0, 10);
    t.upperLeftX = t.upperRightX = 30;
    triangle.trapezoids = {t};
    triangle.sinks = {0};
    const std::vector<Wall> walls = Walls({portal, other, triangle});
    EXPECT_EQ(std::count_if(walls.begin(), walls.end(),
                            [](const Wall& w) { return std::get<0>(w) == 0; }),
              3);
    EXPECT_EQ(std::count(walls.begin(), walls.end(), Wall{0, 0, 10, 0, 0}), 0);
    EXPECT_EQ(std::count_if(walls.begin(), walls.end(),
                            [](const Wall& w) { return std::get<0>(w) == 2; }),
              3);
}

// A wide trapezoid under two narrow ones, and one above with a single narrow one under it: the
// stretches no neighbour covers are walls, on the upper edge as on the lower.
TEST(PathDisplay, UncoveredStretchesOfSharedEdgesAreWalls) {
    pw::Map map;
    map.trapezoids = {Box(0, 100, 0, 10), Box(0, 30, 10, 20), Box(60, 80, 10, 20),
                      Box(0, 100, 20, 30)};
    map.trapezoids[0].above[0] = 1;
    map.trapezoids[0].above[1] = 2;
    map.trapezoids[1].below[0] = 0;
    map.trapezoids[2].below[0] = 0;
    map.trapezoids[1].above[0] = 3;
    map.trapezoids[3].below[0] = 1;
    map.sinks = {0};
    const std::vector<Wall> walls = Walls({map});
    for (const Wall& gap : {Wall{0, 30, 10, 60, 10}, Wall{0, 80, 10, 100, 10},
                            Wall{0, 30, 20, 100, 20}, Wall{0, 60, 20, 80, 20}})
        EXPECT_EQ(std::count(walls.begin(), walls.end(), gap), 1)
            << std::get<1>(gap) << ", " << std::get<2>(gap);
    // The shared stretches are open.
    for (const Wall& open : {Wall{0, 0, 10, 30, 10}, Wall{0, 0, 20, 30, 20}})
        EXPECT_EQ(std::count(walls.begin(), walls.end(), open), 0);
}

// The path maps' point location and route search on brick mazes of about 1k, 10k and 100k
// trapezoids, beside a general arrangement's randomised trapezoid point location on the same
// wall segments and a general graph library's A* on the same adjacency and straight-line
// heuristic.
//
// The maze: rows of bricks 100 x 100, every other row shifted by half a brick (half bricks at its
// ends), so that each brick meets at most two bricks above and two below, as a trapezoid of a
// path map does. Which of those meetings are open is a random spanning tree of the bricks plus a
// few extra openings; the rest are walls, like the brick ends and the border.
#include <benchmark/benchmark.h>

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "engine/map/path/Path.h"
#include "engine/map/path/PathInt.h"
#include "tools/map/PathWriter.h"

namespace {

namespace pw = pathwriter;

constexpr float kBrick = 100.0f;

struct Segment {
    float x0, y0, x1, y1;
};

struct Maze {
    uint32_t rows = 0, columns = 0;
    float width = 0, height = 0;
    pw::Map map;
    std::vector<Segment> walls;
    std::vector<std::pair<uint32_t, uint32_t>> links;   // open meetings, lower brick first
    std::vector<std::pair<float, float>> centres;
};

struct UnionFind {
    std::vector<uint32_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t Find(uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    bool Join(uint32_t a, uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b)
            return false;
        parent[a] = b;
        return true;
    }
};

// Balanced point location: Y nodes over the row boundaries, under each row X nodes over its
// brick ends, sinks at the bricks. Nodes are numbered in pre-order, so each root is node 0.
struct LocationBuilder {
    Maze* maze;
    std::vector<std::vector<float>> ends;   // per row: the x of its inner brick ends
    std::vector<uint32_t> firstBrick;       // per row
    uint32_t Vertex(float x, float y) {
        maze->map.vertices.push_back({x, y});
        return uint32_t(maze->map.vertices.size() - 1);
    }
    uint32_t Columns(uint32_t row, uint32_t lo, uint32_t hi) {   // bricks lo..hi-1 of the row
        if (hi - lo == 1)
            return pw::SINK + firstBrick[row] + lo;
        const uint32_t mid = (lo + hi) / 2;
        const float x = ends[row][mid - 1];
        const float yHigh = kBrick * float(row + 1), yLow = kBrick * float(row);
        const uint32_t index = uint32_t(maze->map.xNodes.size());
        maze->map.xNodes.push_back({Vertex(x, yHigh), Vertex(x, yLow), 0, 0});
        const uint32_t left = Columns(row, lo, mid);
        const uint32_t right = Columns(row, mid, hi);
        maze->map.xNodes[index].firstChild = left;
        maze->map.xNodes[index].secondChild = right;
        return pw::X + index;
    }
    uint32_t Rows(uint32_t lo, uint32_t hi) {
        if (hi - lo == 1)
            return Columns(lo, 0, uint32_t(ends[lo].size() + 1));
        const uint32_t mid = (lo + hi) / 2;
        const uint32_t index = uint32_t(maze->map.yNodes.size());
        maze->map.yNodes.push_back({Vertex(-1, kBrick * float(mid)), 0, 0});
        const uint32_t below = Rows(lo, mid);
        const uint32_t above = Rows(mid, hi);
        maze->map.yNodes[index].above = above;
        maze->map.yNodes[index].below = below;
        return pw::Y + index;
    }
};

Maze MakeMaze(uint32_t side) {
    Maze maze;
    maze.rows = side;
    maze.columns = side;
    maze.width = kBrick * float(side);
    maze.height = kBrick * float(side);
    LocationBuilder location{&maze, {}, {}};
    // Bricks, row by row.
    std::vector<std::vector<std::pair<float, float>>> spans(side);
    for (uint32_t r = 0; r < side; ++r) {
        location.firstBrick.push_back(uint32_t(maze.map.trapezoids.size()));
        std::vector<float> cuts = {0};
        if (r % 2)
            cuts.push_back(kBrick / 2);
        for (uint32_t c = 1; c < side; ++c)
            cuts.push_back(kBrick * float(c) + (r % 2 ? kBrick / 2 : 0));
        if (cuts.back() >= maze.width)
            cuts.pop_back();
        cuts.push_back(maze.width);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const pw::Trapezoid t =
                pw::Rectangle(cuts[i], kBrick * float(r), cuts[i + 1], kBrick * float(r + 1));
            maze.map.trapezoids.push_back(t);
            spans[r].push_back({cuts[i], cuts[i + 1]});
            maze.centres.push_back({(cuts[i] + cuts[i + 1]) / 2, t.yLow + kBrick / 2});
        }
        location.ends.emplace_back(cuts.begin() + 1, cuts.end() - 1);
        for (size_t i = 0; i < cuts.size(); ++i)
            maze.walls.push_back({cuts[i], kBrick * float(r), cuts[i], kBrick * float(r + 1)});
    }
    // Every meeting of a brick with one of the next row, in random order; a spanning tree's
    // meetings and one in twenty of the others open.
    struct Meeting {
        uint32_t low, high;
        float x0, x1;
    };
    std::vector<Meeting> meetings;
    for (uint32_t r = 0; r + 1 < side; ++r)
        for (size_t i = 0; i < spans[r].size(); ++i)
            for (size_t j = 0; j < spans[r + 1].size(); ++j) {
                float x0 = std::max(spans[r][i].first, spans[r + 1][j].first);
                float x1 = std::min(spans[r][i].second, spans[r + 1][j].second);
                if (x1 > x0)
                    meetings.push_back({location.firstBrick[r] + uint32_t(i),
                                        location.firstBrick[r + 1] + uint32_t(j), x0, x1});
            }
    std::mt19937 random(side);
    std::shuffle(meetings.begin(), meetings.end(), random);
    UnionFind sets(maze.map.trapezoids.size());
    std::vector<Meeting> open;
    for (const Meeting& m : meetings) {
        if (sets.Join(m.low, m.high) || random() % 20 == 0) {
            open.push_back(m);
            maze.links.push_back({m.low, m.high});
        } else {
            const float y = maze.map.trapezoids[m.low].yHigh;
            maze.walls.push_back({m.x0, y, m.x1, y});
        }
    }
    // Neighbours left to right.
    std::sort(open.begin(), open.end(),
              [](const Meeting& a, const Meeting& b) { return a.x0 < b.x0; });
    for (const Meeting& m : open) {
        pw::Trapezoid& low = maze.map.trapezoids[m.low];
        pw::Trapezoid& high = maze.map.trapezoids[m.high];
        (low.above[0] == pw::NONE ? low.above[0] : low.above[1]) = m.high;
        (high.below[0] == pw::NONE ? high.below[0] : high.below[1]) = m.low;
    }
    maze.walls.push_back({0, 0, maze.width, 0});
    maze.walls.push_back({0, maze.height, maze.width, maze.height});
    for (uint32_t i = 0; i < maze.map.trapezoids.size(); ++i)
        maze.map.sinks.push_back(i);
    location.Rows(0, side);
    maze.map.rootType = 1;
    return maze;
}

struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};

struct Loaded {
    Maze maze;
    std::unique_ptr<PathState, PathDeleter> path;
    // For point location, uniform over the whole maze at every size; a benchmark cycles through
    // the first few thousand (which stay in the caches with their walks) or all of them.
    std::vector<std::pair<float, float>> points;
    std::vector<std::pair<uint32_t, uint32_t>> routes;   // brick pairs for the search
};

// The sides for 1k, 10k and 100k trapezoids (odd rows hold one brick more).
uint32_t SideFor(int64_t trapezoids) {
    return uint32_t(std::lround(std::sqrt(double(trapezoids))));
}

Loaded& LoadedMaze(int64_t trapezoids) {
    static std::map<int64_t, std::unique_ptr<Loaded>> s_mazes;
    std::unique_ptr<Loaded>& slot = s_mazes[trapezoids];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        slot->maze = MakeMaze(SideFor(trapezoids));
        pw::Bloated data;
        data.maps = {slot->maze.map};
        data.props = {0};
        const std::vector<uint8_t> bytes = pw::WriteBloated(data);
        const uint32_t guid[4] = {};
        slot->path.reset(PathLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.5f, slot->maze.width - 0.5f);
        std::uniform_real_distribution<float> y(0.5f, slot->maze.height - 0.5f);
        for (int i = 0; i < (1 << 18); ++i)
            slot->points.push_back({x(random), y(random)});
        std::uniform_int_distribution<uint32_t> brick(0, uint32_t(slot->maze.centres.size() - 1));
        for (int i = 0; i < 64; ++i)
            slot->routes.push_back({brick(random), brick(random)});
    }
    return *slot;
}

// How many inner nodes of the packed location graph the walk to a point visits (the bench's
// points never lie on a node's line), and the longest chain from the root to a sink.
uint32_t LocateDepth(const PathMap& map, uint32_t ref, float x, float y) {
    const uint32_t* words = map.locate.Ptr();
    uint32_t depth = 0;
    for (; ref != PATH_LOCATE_NONE && (ref & PATH_LOCATE_KIND) != PATH_LOCATE_SINK; ++depth) {
        const uint32_t* node = words + (ref & ~PATH_LOCATE_KIND);
        const float* f = reinterpret_cast<const float*>(node);
        if ((ref & PATH_LOCATE_KIND) == PATH_LOCATE_Y)
            ref = y > f[1] || (y == f[1] && x > f[0]) ? node[2] : node[3];
        else
            ref = (y - f[1]) * f[2] - (x - f[0]) * f[3] > 0.0f ? node[5] : node[4];
    }
    return depth;
}

uint32_t LongestChain(const PathMap& map, uint32_t ref, std::map<uint32_t, uint32_t>& memo) {
    if (ref == PATH_LOCATE_NONE || (ref & PATH_LOCATE_KIND) == PATH_LOCATE_SINK)
        return 0;
    if (auto it = memo.find(ref); it != memo.end())
        return it->second;
    const uint32_t* node = map.locate.Ptr() + (ref & ~PATH_LOCATE_KIND);
    const bool y = (ref & PATH_LOCATE_KIND) == PATH_LOCATE_Y;
    const uint32_t depth = 1 + std::max(LongestChain(map, node[y ? 2 : 4], memo),
                                        LongestChain(map, node[y ? 3 : 5], memo));
    return memo[ref] = depth;
}

void BM_FindTrapezoid(benchmark::State& state) {
    Loaded& loaded = LoadedMaze(state.range(0));
    if (!loaded.path) {
        state.SkipWithError("the maze did not load");
        return;
    }
    // Argument 1 = 0 walks every point from the root, as a map without its grid does.
    PathMap& located = loaded.path->staticData->map[0];
    const uint32_t columns = located.gridColumns;
    if (!state.range(1))
        located.gridColumns = 0;
    const size_t points = size_t(state.range(2));   // a power of two
    size_t i = 0;
    uint32_t found = 0;
    for (auto _ : state) {
        const auto& p = loaded.points[i++ & (points - 1)];
        found += FindTrapezoid(loaded.path.get(), {p.first, p.second, 0, nullptr}) != nullptr;
    }
    located.gridColumns = columns;
    if (found != state.iterations())
        state.SkipWithError("a point inside the maze was not located");
    const PathMap& map = located;
    // The graph's depth under the points, and the nodes the walk visits from their grid cells.
    double depth = 0, visited = 0;
    for (size_t k = 0; k < points; ++k) {
        const auto& p = loaded.points[k];
        depth += LocateDepth(map, map.locateRoot, p.first, p.second);
        visited += LocateDepth(
            map, state.range(1) ? PathLocateStart(map, p.first, p.second) : map.locateRoot, p.first,
            p.second);
    }
    depth /= double(points);
    visited /= double(points);
    std::map<uint32_t, uint32_t> memo;
    state.counters["trapezoids"] = double(loaded.maze.map.trapezoids.size());
    state.counters["depth"] = depth;
    state.counters["visited"] = visited;
    state.counters["maxDepth"] = LongestChain(map, map.locateRoot, memo);
    // The packed graph with the cells' own nodes, and the grid's starts.
    state.counters["locateKiB"] = double(map.locate.Count()) * 4 / 1024;
    state.counters["gridKiB"] = double(map.locateGrid.Count()) * 4 / 1024;
    state.counters["nsPerNode"] =
        benchmark::Counter(visited * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Locator = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

void BM_ArrangementLocate(benchmark::State& state) {
    Loaded& loaded = LoadedMaze(state.range(0));
    Arrangement arrangement;
    std::vector<Traits::X_monotone_curve_2> curves;
    for (const Segment& s : loaded.maze.walls)
        curves.emplace_back(Kernel::Point_2(s.x0, s.y0), Kernel::Point_2(s.x1, s.y1));
    CGAL::insert(arrangement, curves.begin(), curves.end());
    Locator locator(arrangement);
    std::vector<Kernel::Point_2> points;
    for (size_t k = 0; k < size_t(state.range(1)); ++k)
        points.emplace_back(loaded.points[k].first, loaded.points[k].second);
    size_t i = 0;
    for (auto _ : state) {
        auto result = locator.locate(points[i++ & (points.size() - 1)]);
        benchmark::DoNotOptimize(result);
    }
    state.counters["faces"] = double(arrangement.number_of_faces());
    state.SetItemsProcessed(state.iterations());
}

void BM_PathFind(benchmark::State& state) {
    Loaded& loaded = LoadedMaze(state.range(0));
    if (!loaded.path) {
        state.SkipWithError("the maze did not load");
        return;
    }
    std::vector<PathPoint> out(4096);
    size_t i = 0;
    double expanded = 0;
    for (auto _ : state) {
        const auto& route = loaded.routes[i++ % loaded.routes.size()];
        const auto& a = loaded.maze.centres[route.first];
        const auto& b = loaded.maze.centres[route.second];
        uint32_t count = 0;
        PathFind(loaded.path.get(), {a.first, a.second, 0, 0}, {b.first, b.second, 0, 0}, 1e9f,
                 uint32_t(out.size()), &count, out.data());
        expanded += loaded.path->searchExpanded;
        benchmark::DoNotOptimize(count);
    }
    state.counters["expanded"] = expanded / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

using Graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct Found {};

struct GoalVisitor : boost::default_astar_visitor {
    Vertex goal;
    uint64_t* examined;
    void examine_vertex(Vertex v, const Graph&) {
        ++*examined;
        if (v == goal)
            throw Found();
    }
};

struct Distance : boost::astar_heuristic<Graph, float> {
    const std::vector<std::pair<float, float>>* centres;
    Vertex goal;
    float operator()(Vertex v) const {
        const auto& a = (*centres)[v];
        const auto& b = (*centres)[goal];
        return std::hypot(a.first - b.first, a.second - b.second);
    }
};

void BM_AStarGraph(benchmark::State& state) {
    Loaded& loaded = LoadedMaze(state.range(0));
    const auto& centres = loaded.maze.centres;
    Graph graph(centres.size());
    for (const auto& link : loaded.maze.links) {
        const auto& a = centres[link.first];
        const auto& b = centres[link.second];
        boost::add_edge(link.first, link.second, std::hypot(a.first - b.first, a.second - b.second),
                        graph);
    }
    std::vector<Vertex> predecessors(centres.size());
    std::vector<float> distances(centres.size());
    size_t i = 0;
    uint64_t examined = 0;
    for (auto _ : state) {
        const auto& route = loaded.routes[i++ % loaded.routes.size()];
        GoalVisitor visitor;
        visitor.goal = route.second;
        visitor.examined = &examined;
        Distance heuristic;
        heuristic.centres = &centres;
        heuristic.goal = route.second;
        try {
            boost::astar_search(graph, route.first, heuristic,
                                boost::visitor(visitor)
                                    .predecessor_map(predecessors.data())
                                    .distance_map(distances.data()));
        } catch (const Found&) {
        }
        benchmark::DoNotOptimize(distances.data());
    }
    state.counters["expanded"] = double(examined) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

}   // namespace

BENCHMARK(BM_FindTrapezoid)->ArgsProduct({{1000, 10000, 100000}, {1, 0}, {4096, 1 << 18}});
BENCHMARK(BM_ArrangementLocate)
    ->ArgsProduct({{1000, 10000, 100000}, {4096, 1 << 18}})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PathFind)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStarGraph)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The Path chunk's two stored forms: the bloat turns the Stripped form (start points and the
// server's checksum) into the Bloated one by building the path maps and the obstacle grid here,
// and the load reads the Bloated form into a path object. Every count and index of the Bloated
// form is checked before use: a damaged chunk fails the load, and the map rebuilds it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Crc32.h"
#include "engine/map/MapFile.h"
#include "engine/map/MapInt.h"
#include "engine/map/path/PathBuild.h"
#include "engine/map/path/PathInt.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/zones/Zones.h"

static constexpr uint32_t PATH_STRIP_HEADER_BYTES = 9;
static constexpr uint32_t PATH_BLOAT_HEADER_BYTES = 12;
static constexpr uint32_t PATH_MAP_COUNTS = 8;
static constexpr uint32_t PATH_TRAPEZOID_BYTES = 44;
static constexpr uint32_t PATH_X_NODE_BYTES = 16;
static constexpr uint32_t PATH_Y_NODE_BYTES = 12;
static constexpr uint32_t PATH_PORTAL_BYTES = 9;
// The zones query the obstacle grid is built from.
static constexpr uint32_t PATH_ZONE_LEVEL = 2;
static constexpr uint32_t PATH_ZONE_OPTION = 1;

// ---- Load ----

// The body of a Bloated record of `tag` holding `need` bytes by its counts; the cursor moves past
// them (not past the declared length, which the seed points' record overstates). Null when the
// tag differs or the body is short.
static const uint8_t* PathReadBody(const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                                   uint64_t need) {
    uint32_t bytes;
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, cursor, end, tag, &bytes) || need > bytes)
        return nullptr;
    const uint8_t* body = *cursor;
    *cursor += need;
    return body;
}

struct CPathLoad {
    PathState* path;
    const uint8_t* cursor;
    const uint8_t* end;
    uint32_t trapezoidCounter = 0;
    uint32_t nodeCounter = 0;
    std::unordered_map<uint32_t, PathPortal*> pairing;   // map << 16 | pairing id
};

template <typename T>
static T* PathCarve(uint8_t* block, size_t* offset, uint32_t count) {
    T* table = reinterpret_cast<T*>(block + *offset);
    for (uint32_t i = 0; i < count; ++i)
        new (table + i) T{};
    *offset += (size_t(count) * sizeof(T) + 15) & ~size_t(15);
    return table;
}

// A stored node reference of this map's tables; false when it names no node.
static bool PathResolveNode(const PathMap& map, uint32_t index, PathNodeBase** node) {
    if (index == PATH_NO_INDEX) {
        *node = nullptr;
    } else if (index >= FIRST_SINK_NODE_INDEX) {
        if (index - FIRST_SINK_NODE_INDEX >= map.sinkNodeCount)
            return false;
        *node = &map.sinkNodes[index - FIRST_SINK_NODE_INDEX];
    } else if (index >= FIRST_Y_NODE_INDEX) {
        if (index - FIRST_Y_NODE_INDEX >= map.yNodeCount)
            return false;
        *node = &map.yNodes[index - FIRST_Y_NODE_INDEX];
    } else {
        if (index - FIRST_X_NODE_INDEX >= map.xNodeCount)
            return false;
        *node = &map.xNodes[index - FIRST_X_NODE_INDEX];
    }
    return true;
}

static bool PathResolveTrapezoid(const PathMap& map, uint32_t index, PathTrapezoid** trapezoid) {
    if (index == PATH_NO_INDEX) {
        *trapezoid = nullptr;
        return true;
    }
    if (index >= map.trapezoidCount)
        return false;
    *trapezoid = &map.trapezoids[index];
    return true;
}

static bool PathResolveVertex(const PathMap& map, uint32_t index, Vector2* vertex) {
    if (index >= map.vertices.Count())
        return false;
    *vertex = map.vertices[index];
    return true;
}

static bool PathReadCounts(CPathLoad* load, PathMap* map) {
    const uint8_t* p =
        PathReadBody(&load->cursor, load->end, PATH_RECORD_MAP_COUNTS, PATH_MAP_COUNTS * 4);
    if (!p)
        return false;
    uint32_t counts[PATH_MAP_COUNTS];
    for (uint32_t i = 0; i < PATH_MAP_COUNTS; ++i)
        counts[i] = BytesGetLe32(p + 4 * i);
    auto [seeds, vertices, trapezoids, xNodes, yNodes, sinks, portals, refs] = counts;
    // The tables' records follow: counts that the rest of the chunk cannot hold are damage, and
    // are refused before anything is allocated for them.
    uint64_t need =
        8 * uint64_t(seeds) + 8 * uint64_t(vertices) + PATH_TRAPEZOID_BYTES * uint64_t(trapezoids) +
        PATH_X_NODE_BYTES * uint64_t(xNodes) + PATH_Y_NODE_BYTES * uint64_t(yNodes) +
        4 * uint64_t(sinks) + 4 * uint64_t(refs) + PATH_PORTAL_BYTES * uint64_t(portals);
    if (need > uint64_t(load->end - load->cursor))
        return false;
    size_t bytes = 0;
    for (size_t size :
         {8 * size_t(seeds), sizeof(PathTrapezoid) * trapezoids, sizeof(PathXNode) * xNodes,
          sizeof(PathYNode) * yNodes, sizeof(PathSinkNode) * sinks, sizeof(PathTrapezoid*) * refs,
          sizeof(PathPortal) * portals})
        bytes += (size + 15) & ~size_t(15);
    map->block.reset(new uint8_t[bytes ? bytes : 1]);
    size_t offset = 0;
    map->seedCount = seeds;
    map->seeds = PathCarve<Vector2>(map->block.get(), &offset, seeds);
    map->trapezoidCount = trapezoids;
    map->trapezoids = PathCarve<PathTrapezoid>(map->block.get(), &offset, trapezoids);
    map->xNodeCount = xNodes;
    map->xNodes = PathCarve<PathXNode>(map->block.get(), &offset, xNodes);
    map->yNodeCount = yNodes;
    map->yNodes = PathCarve<PathYNode>(map->block.get(), &offset, yNodes);
    map->sinkNodeCount = sinks;
    map->sinkNodes = PathCarve<PathSinkNode>(map->block.get(), &offset, sinks);
    map->refCount = refs;
    map->refs = PathCarve<PathTrapezoid*>(map->block.get(), &offset, refs);
    map->portalCount = portals;
    map->portals = PathCarve<PathPortal>(map->block.get(), &offset, portals);
    map->vertices.SetCount(vertices);
    return true;
}

static bool PathReadPoints(CPathLoad* load, uint32_t tag, Vector2* points, uint32_t count) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, tag, 8 * uint64_t(count));
    if (!p)
        return false;
    for (uint32_t i = 0; i < count; ++i, p += 8)
        points[i] = {BytesGetLeF32(p), BytesGetLeF32(p + 4)};
    return true;
}

static bool PathReadTrapezoids(CPathLoad* load, PathMap* map) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_TRAPEZOIDS,
                                    PATH_TRAPEZOID_BYTES * uint64_t(map->trapezoidCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i, p += PATH_TRAPEZOID_BYTES) {
        PathTrapezoid& trapezoid = map->trapezoids[i];
        trapezoid.id = load->trapezoidCounter++;
        if (!PathResolveTrapezoid(*map, BytesGetLe32(p), &trapezoid.above[0]) ||
            !PathResolveTrapezoid(*map, BytesGetLe32(p + 4), &trapezoid.above[1]) ||
            !PathResolveTrapezoid(*map, BytesGetLe32(p + 8), &trapezoid.below[0]) ||
            !PathResolveTrapezoid(*map, BytesGetLe32(p + 12), &trapezoid.below[1]))
            return false;
        trapezoid.portalLeft = BytesGetLe16(p + 16);
        trapezoid.portalRight = BytesGetLe16(p + 18);
        for (uint16_t portal : {trapezoid.portalLeft, trapezoid.portalRight}) {
            if (portal != PATH_NO_PORTAL && portal >= map->portalCount)
                return false;
        }
        trapezoid.yHigh = BytesGetLeF32(p + 20);
        trapezoid.yLow = BytesGetLeF32(p + 24);
        trapezoid.upperLeftX = BytesGetLeF32(p + 28);
        trapezoid.upperRightX = BytesGetLeF32(p + 32);
        trapezoid.lowerLeftX = BytesGetLeF32(p + 36);
        trapezoid.lowerRightX = BytesGetLeF32(p + 40);
    }
    return true;
}

static bool PathReadRoot(CPathLoad* load, PathMap* map) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_ROOT, 1);
    if (!p)
        return false;
    switch (p[0]) {
        case X_NODE:
            map->root = map->xNodeCount ? map->xNodes : nullptr;
            break;
        case Y_NODE:
            map->root = map->yNodeCount ? map->yNodes : nullptr;
            break;
        case SINK_NODE:
            map->root = map->sinkNodeCount ? map->sinkNodes : nullptr;
            break;
        default:
            return false;
    }
    return map->root != nullptr;
}

static bool PathReadNodes(CPathLoad* load, PathMap* map) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_X_NODES,
                                    PATH_X_NODE_BYTES * uint64_t(map->xNodeCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->xNodeCount; ++i, p += PATH_X_NODE_BYTES) {
        PathXNode& node = map->xNodes[i];
        node.type = X_NODE;
        node.id = ++load->nodeCounter;
        Vector2 second;
        if (!PathResolveVertex(*map, BytesGetLe32(p), &node.origin) ||
            !PathResolveVertex(*map, BytesGetLe32(p + 4), &second) ||
            !PathResolveNode(*map, BytesGetLe32(p + 8), &node.first) ||
            !PathResolveNode(*map, BytesGetLe32(p + 12), &node.second))
            return false;
        node.direction = {second.x - node.origin.x, second.y - node.origin.y};
    }
    p = PathReadBody(&load->cursor, load->end, PATH_RECORD_Y_NODES,
                     PATH_Y_NODE_BYTES * uint64_t(map->yNodeCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->yNodeCount; ++i, p += PATH_Y_NODE_BYTES) {
        PathYNode& node = map->yNodes[i];
        node.type = Y_NODE;
        node.id = ++load->nodeCounter;
        if (!PathResolveVertex(*map, BytesGetLe32(p), &node.vertex) ||
            !PathResolveNode(*map, BytesGetLe32(p + 4), &node.above) ||
            !PathResolveNode(*map, BytesGetLe32(p + 8), &node.below))
            return false;
    }
    p = PathReadBody(&load->cursor, load->end, PATH_RECORD_SINK_NODES,
                     4 * uint64_t(map->sinkNodeCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->sinkNodeCount; ++i, p += 4) {
        PathSinkNode& node = map->sinkNodes[i];
        node.type = SINK_NODE;
        node.id = ++load->nodeCounter;
        if (!PathResolveTrapezoid(*map, BytesGetLe32(p), &node.trapezoid) || !node.trapezoid)
            return false;
    }
    return true;
}

// Point location walks one chain from the root to a sink per query, and on a large map most of
// its steps would miss the cache. The graph reachable from the root is packed again in clusters of
// a few levels, each laid out breadth first, so that a step mostly lands on a line its parent
// brought in; records shrink to what the walk reads, and a sink is its trapezoid's index.
static constexpr size_t PATH_LOCATE_CLUSTER = 7;

static bool PathLocateLayout(PathMap* map) {
    if (map->trapezoidCount > ~PATH_LOCATE_KIND)
        return false;
    std::vector<uint32_t> xAt(map->xNodeCount, PATH_LOCATE_NONE);
    std::vector<uint32_t> yAt(map->yNodeCount, PATH_LOCATE_NONE);
    auto at = [&](const PathNodeBase* node) -> uint32_t& {
        if (node->type == X_NODE)
            return xAt[size_t(static_cast<const PathXNode*>(node) - map->xNodes)];
        return yAt[size_t(static_cast<const PathYNode*>(node) - map->yNodes)];
    };
    auto inner = [](const PathNodeBase* node) { return node && node->type != SINK_NODE; };
    auto children = [](const PathNodeBase* node, const PathNodeBase* out[2]) {
        if (node->type == X_NODE) {
            out[0] = static_cast<const PathXNode*>(node)->first;
            out[1] = static_cast<const PathXNode*>(node)->second;
        } else {
            out[0] = static_cast<const PathYNode*>(node)->above;
            out[1] = static_cast<const PathYNode*>(node)->below;
        }
    };
    std::vector<const PathNodeBase*> placed, pending, fringe;
    uint64_t words = 0;
    auto place = [&](const PathNodeBase* node) {
        at(node) = uint32_t(words);
        placed.push_back(node);
        words += node->type == X_NODE ? PATH_LOCATE_X_WORDS : PATH_LOCATE_Y_WORDS;
    };
    if (inner(map->root))
        pending.push_back(map->root);
    while (!pending.empty()) {
        const PathNodeBase* top = pending.back();
        pending.pop_back();
        if (at(top) != PATH_LOCATE_NONE)
            continue;
        // A cluster: top and the nodes below it breadth first; the nodes below those start the
        // next clusters, depth first.
        const size_t first = placed.size();
        place(top);
        fringe.clear();
        for (size_t i = first; i < placed.size(); ++i) {
            const PathNodeBase* kids[2];
            children(placed[i], kids);
            for (const PathNodeBase* kid : kids) {
                if (!inner(kid) || at(kid) != PATH_LOCATE_NONE)
                    continue;
                if (placed.size() - first < PATH_LOCATE_CLUSTER)
                    place(kid);
                else
                    fringe.push_back(kid);
            }
        }
        pending.insert(pending.end(), fringe.rbegin(), fringe.rend());
        if (words > ~PATH_LOCATE_KIND)
            return false;
    }
    auto ref = [&](const PathNodeBase* node) -> uint32_t {
        if (!node)
            return PATH_LOCATE_NONE;
        if (node->type == SINK_NODE)
            return PATH_LOCATE_SINK |
                   uint32_t(static_cast<const PathSinkNode*>(node)->trapezoid - map->trapezoids);
        return (node->type == X_NODE ? PATH_LOCATE_X : PATH_LOCATE_Y) | at(node);
    };
    map->locate.SetCount(uint32_t(words));
    uint32_t* out = map->locate.Ptr();
    for (const PathNodeBase* node : placed) {
        uint32_t* w = out + at(node);
        if (node->type == X_NODE) {
            const PathXNode& x = *static_cast<const PathXNode*>(node);
            for (float f : {x.origin.x, x.origin.y, x.direction.x, x.direction.y})
                *w++ = std::bit_cast<uint32_t>(f);
            *w++ = ref(x.first);
            *w = ref(x.second);
        } else {
            const PathYNode& y = *static_cast<const PathYNode*>(node);
            *w++ = std::bit_cast<uint32_t>(y.vertex.x);
            *w++ = std::bit_cast<uint32_t>(y.vertex.y);
            *w++ = ref(y.above);
            *w = ref(y.below);
        }
    }
    map->locateRoot = ref(map->root);
    return true;
}

// Most steps of a walk from the root only narrow down the region of the map, and on a large map
// they are the ones that miss the cache: a walk is as deep as the log of the map's size. A grid
// over the trapezoids gives each cell its own start: the graph as seen from the cell, with every
// node that decides the whole cell one way left out, copied after the graph in `locate` (a few
// nodes per cell, side by side), and below its last copied nodes the graph itself. A walk from
// there meets the same undecided nodes in the same order with the same branches, so it ends at
// the same trapezoid, ties included.
//
// Each test is monotone in x and in y, rounding included ((y - oy) * dx rounds monotonically in
// y, a rounded difference in each operand), so a node decides a closed rectangle when its test
// comes out strictly the same at the four corners.
static constexpr double PATH_GRID_CELLS_PER_TRAPEZOID = 2.0;
static constexpr uint32_t PATH_GRID_MAX_SIDE = 2048;
static constexpr uint32_t PATH_GRID_MAX_SKIP = 512;   // per branch, so that loops end
static constexpr uint32_t PATH_GRID_CELL_NODES = 8;   // copies per cell
// Of a cell's width: more than the rounding of a point's column can move it by.
static constexpr double PATH_GRID_MARGIN = 1.0 / 64;

// The float at or below (at or above) a value.
static float PathFloatDown(double value) {
    const float f = float(value);
    return double(f) > value ? std::nextafter(f, -HUGE_VALF) : f;
}
static float PathFloatUp(double value) {
    const float f = float(value);
    return double(f) < value ? std::nextafter(f, HUGE_VALF) : f;
}

struct CPathGridCell {
    const uint32_t* words;   // the graph
    uint32_t base;           // where `copies` will start in `locate`
    std::vector<uint32_t>* copies;
    uint32_t copied;    // of this cell
    uint32_t skipped;   // of this cell, over every branch
};

// 1 when every point of the rectangle takes the node's first branch (an X node's `first`, a Y
// node's `above`), 2 when every point takes the other, 0 when some tie or differ.
static uint32_t PathGridDecide(const uint32_t* node, bool yNode, float x0, float x1, float y0,
                               float y1) {
    if (yNode) {
        const float vy = std::bit_cast<float>(node[1]);
        return y0 > vy ? 1 : y1 < vy ? 2 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(std::bit_cast<float>(node[i])))
            return 0;
    }
    const float corners[4] = {PathLocateSide(node, x0, y0), PathLocateSide(node, x1, y0),
                              PathLocateSide(node, x0, y1), PathLocateSide(node, x1, y1)};
    if (corners[0] < 0.0f && corners[1] < 0.0f && corners[2] < 0.0f && corners[3] < 0.0f)
        return 1;
    if (corners[0] > 0.0f && corners[1] > 0.0f && corners[2] > 0.0f && corners[3] > 0.0f)
        return 2;
    return 0;
}

// The reference a point of the rectangle starts from in place of `ref`.
static uint32_t PathGridStart(CPathGridCell* cell, uint32_t ref, float x0, float x1, float y0,
                              float y1) {
    for (uint32_t steps = 0;; ++steps) {
        if (ref == PATH_LOCATE_NONE || (ref & PATH_LOCATE_KIND) == PATH_LOCATE_SINK ||
            steps == PATH_GRID_MAX_SKIP)
            return ref;
        const bool yNode = (ref & PATH_LOCATE_KIND) == PATH_LOCATE_Y;
        const uint32_t* node = cell->words + (ref & ~PATH_LOCATE_KIND);
        const uint32_t way = PathGridDecide(node, yNode, x0, x1, y0, y1);
        if (!way)
            break;
        // The first branch is word 2 of a Y node and word 4 of an X node.
        ref = node[(yNode ? 2 : 4) + way - 1];
        ++cell->skipped;
    }
    const bool yNode = (ref & PATH_LOCATE_KIND) == PATH_LOCATE_Y;
    const uint32_t size = yNode ? PATH_LOCATE_Y_WORDS : PATH_LOCATE_X_WORDS;
    const uint64_t at = uint64_t(cell->base) + cell->copies->size();
    if (cell->copied == PATH_GRID_CELL_NODES || at + size > ~PATH_LOCATE_KIND)
        return ref;
    ++cell->copied;
    const uint32_t* node = cell->words + (ref & ~PATH_LOCATE_KIND);
    const size_t index = cell->copies->size();
    cell->copies->insert(cell->copies->end(), node, node + size);
    // Points taking a Y node's branch lie on that side of its height or on it.
    uint32_t first, second;
    if (yNode) {
        const float vy = std::bit_cast<float>(node[1]);
        first = PathGridStart(cell, node[2], x0, x1, std::max(y0, vy), y1);
        second = PathGridStart(cell, node[3], x0, x1, y0, std::min(y1, vy));
    } else {
        first = PathGridStart(cell, node[4], x0, x1, y0, y1);
        second = PathGridStart(cell, node[5], x0, x1, y0, y1);
    }
    (*cell->copies)[index + size - 2] = first;
    (*cell->copies)[index + size - 1] = second;
    return (ref & PATH_LOCATE_KIND) | uint32_t(at);
}

static void PathLocateGridBuild(PathMap* map) {
    map->gridColumns = map->gridRows = map->gridSkip = 0;
    double left = HUGE_VAL, right = -HUGE_VAL, bottom = HUGE_VAL, top = -HUGE_VAL;
    for (uint32_t i = 0; i < map->trapezoidCount; ++i) {
        const PathTrapezoid& t = map->trapezoids[i];
        const float xs[4] = {t.upperLeftX, t.upperRightX, t.lowerLeftX, t.lowerRightX};
        bool finite = std::isfinite(t.yLow) && std::isfinite(t.yHigh);
        for (float x : xs)
            finite = finite && std::isfinite(x);
        if (!finite)
            continue;
        for (float x : xs) {
            left = std::min(left, double(x));
            right = std::max(right, double(x));
        }
        bottom = std::min(bottom, double(t.yLow));
        top = std::max(top, double(t.yHigh));
    }
    if (!(right > left && top > bottom))
        return;
    const double side = double(PATH_GRID_MAX_SIDE);
    const double cells =
        std::min(double(map->trapezoidCount) * PATH_GRID_CELLS_PER_TRAPEZOID, side * side);
    const double width = right - left, height = top - bottom;
    const uint32_t columns =
        uint32_t(std::clamp(std::ceil(std::sqrt(cells * width / height)), 1.0, side));
    const uint32_t rows = uint32_t(std::clamp(std::ceil(cells / columns), 1.0, side));
    const float scaleX = float(columns / width), scaleY = float(rows / height);
    if (!(std::isfinite(scaleX) && scaleX > 0.0f && std::isfinite(scaleY) && scaleY > 0.0f))
        return;
    map->gridX = float(left);
    map->gridY = float(bottom);
    map->gridScaleX = scaleX;
    map->gridScaleY = scaleY;
    // A point lands in column i when (x - gridX) * scaleX rounds into [i, i + 1): each cell is
    // seen as its own rectangle widened by the margin on every side.
    const double cellWidth = 1.0 / double(scaleX), cellHeight = 1.0 / double(scaleY);
    std::vector<uint32_t> grid(size_t(columns) * rows), copies;
    CPathGridCell cell = {map->locate.Ptr(), map->locate.Count(), &copies, 0, 0};
    for (uint32_t row = 0; row < rows; ++row) {
        const float y0 = PathFloatDown(double(map->gridY) + (row - PATH_GRID_MARGIN) * cellHeight);
        const float y1 =
            PathFloatUp(double(map->gridY) + (row + 1 + PATH_GRID_MARGIN) * cellHeight);
        for (uint32_t column = 0; column < columns; ++column) {
            const float x0 =
                PathFloatDown(double(map->gridX) + (column - PATH_GRID_MARGIN) * cellWidth);
            const float x1 =
                PathFloatUp(double(map->gridX) + (column + 1 + PATH_GRID_MARGIN) * cellWidth);
            cell.copied = cell.skipped = 0;
            grid[size_t(row) * columns + column] =
                PathGridStart(&cell, map->locateRoot, x0, x1, y0, y1);
            map->gridSkip = std::max(map->gridSkip, cell.skipped);
        }
    }
    map->locate.Append(copies.data(), uint32_t(copies.size()));
    map->locateGrid.Append(grid.data(), uint32_t(grid.size()));
    map->gridColumns = columns;
    map->gridRows = rows;
}

static bool PathReadRefs(CPathLoad* load, PathMap* map) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_TRAPEZOID_REFS,
                                    4 * uint64_t(map->refCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->refCount; ++i, p += 4) {
        if (!PathResolveTrapezoid(*map, BytesGetLe32(p), &map->refs[i]) || !map->refs[i])
            return false;
    }
    return true;
}

static bool PathReadPortals(CPathLoad* load, uint32_t mapIndex, PathMap* map) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_PORTALS,
                                    PATH_PORTAL_BYTES * uint64_t(map->portalCount));
    if (!p)
        return false;
    for (uint32_t i = 0; i < map->portalCount; ++i, p += PATH_PORTAL_BYTES) {
        PathPortal& portal = map->portals[i];
        uint32_t refCount = BytesGetLe16(p);
        uint32_t firstRef = BytesGetLe16(p + 2);
        uint32_t pairingId = BytesGetLe16(p + 6);
        if (firstRef + refCount > map->refCount)
            return false;
        portal.map = uint16_t(mapIndex);
        portal.otherMap = BytesGetLe16(p + 4);
        portal.sides = p[8];
        portal.refCount = refCount;
        portal.refs = map->refs + firstRef;
        auto found = load->pairing.find(uint32_t(portal.otherMap) << 16 | pairingId);
        if (found != load->pairing.end()) {
            PathPortal* other = found->second;
            if (other->pair)
                return false;   // a third side of one connection
            other->pair = &portal;
            portal.pair = other;
        }
        load->pairing.emplace(mapIndex << 16 | pairingId, &portal);
    }
    return true;
}

static bool PathReadMaps(CPathLoad* load) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_MAPS, 4);
    if (!p)
        return false;
    uint32_t count = BytesGetLe32(p);
    // Each path map takes at least its ten record headers.
    if (uint64_t(count) * 10 * 5 > uint64_t(load->end - load->cursor) || count > 0x10000)
        return false;
    PathStaticData& data = *load->path->staticData;
    data.map.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        PathMap* map = &data.map[index];
        if (!PathReadCounts(load, map) ||
            !PathReadPoints(load, PATH_RECORD_SEED_POINTS, map->seeds, map->seedCount) ||
            !PathReadPoints(load, PATH_RECORD_VERTICES, map->vertices.Ptr(),
                            map->vertices.Count()) ||
            !PathReadTrapezoids(load, map) || !PathReadRoot(load, map) ||
            !PathReadNodes(load, map) || !PathLocateLayout(map) || !PathReadRefs(load, map) ||
            !PathReadPortals(load, index, map))
            return false;
        map->vertices.SetCapacity(0, 0);
        PathLocateGridBuild(map);
    }
    data.totalTrapezoidCount = load->trapezoidCounter;
    return true;
}

static bool PathReadProps(CPathLoad* load) {
    PathStaticData& data = *load->path->staticData;
    uint32_t bytes;
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, &load->cursor, load->end, PATH_RECORD_PROPS, &bytes) ||
        bytes < 2)
        return false;
    uint32_t count = BytesGetLe16(load->cursor);
    if (count > data.map.Count() || 2 + 2 * count > bytes)
        return false;
    const uint8_t* p = load->cursor + 2;
    load->cursor += 2 + 2 * count;
    if (data.map.Count()) {
        data.map[0].propIndex = PATH_NO_INDEX;
        data.map[0].propLayer = PATH_NO_INDEX;
    }
    uint32_t layer = 0;
    for (uint32_t index = 1; index < count; ++index) {
        uint32_t propIndex = BytesGetLe16(p + 2 * index);
        layer = index > 1 && propIndex == data.map[index - 1].propIndex ? layer + 1 : 0;
        data.map[index].propIndex = propIndex;
        data.map[index].propLayer = layer;
        auto entry = std::make_unique<PathPropEntry>();
        entry->key = layer | propIndex << 16;
        entry->map = index;
        data.propHash.Add(entry.get());
        data.propEntries.Add(std::move(entry));
    }
    return true;
}

static bool PathReadObstacles(CPathLoad* load) {
    uint32_t bytes;
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, &load->cursor, load->end, PATH_RECORD_OBSTACLES,
                           &bytes))
        return false;
    return PathObstacleRead(&load->cursor, load->cursor + bytes,
                            &load->path->staticData->obstacles);
}

static bool PathReadChecksum(CPathLoad* load) {
    const uint8_t* p = PathReadBody(&load->cursor, load->end, PATH_RECORD_CHECKSUM, 5);
    if (!p)
        return false;
    load->path->staticData->checksumMismatch = p[4] ? 1 : 0;
    return true;
}

static bool PathReadHeader(CPathLoad* load) {
    if (load->end - load->cursor < PATH_BLOAT_HEADER_BYTES)
        return false;
    const uint8_t* p = load->cursor;
    load->cursor += PATH_BLOAT_HEADER_BYTES;
    // A fast save's sequence belongs to a developer's unfinished map: not one to play on.
    return BytesGetLe32(p) == PATH_SIGNATURE && BytesGetLe32(p + 4) == PATH_VERSION &&
           BytesGetLe32(p + 8) != PATH_SEQUENCE_FAST_SAVE;
}

static bool PathSkipStartPoints(CPathLoad* load) {
    uint32_t bytes;
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, &load->cursor, load->end, PATH_RECORD_START_POINTS,
                           &bytes))
        return false;
    load->cursor += bytes;
    return true;
}

static bool PathReadEnd(CPathLoad* load) {
    return PathReadBody(&load->cursor, load->end, PATH_RECORD_END, 0) != nullptr;
}

PathState* PathLoad(const uint32_t words[4], uint32_t bloatDataLength, const void* bloatData,
                    MsProgress* progress) {
    ASSERT_TEXT(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
    CPathLoad load;
    load.path = PathCreate(words, 0, nullptr);
    load.cursor = static_cast<const uint8_t*>(bloatData);
    load.end = load.cursor + bloatDataLength;
    static const struct {
        bool (*read)(CPathLoad* load);
        float weight;
    } s_steps[] = {{PathReadHeader, 0.0f}, {PathSkipStartPoints, 0.0f}, {PathReadMaps, 0.9f},
                   {PathReadProps, 0.1f},  {PathReadObstacles, 0.0f},   {PathReadChecksum, 0.0f},
                   {PathReadEnd, 0.0f}};
    for (const auto& step : s_steps) {
        CPathProgressStep task(progress, step.weight);
        if (!task.End(step.read(&load))) {
            PathDestroy(load.path);
            return nullptr;
        }
    }
    PathState* path = load.path;
    uint32_t mapCount = path->staticData->map.Count();
    path->mapFlags.SetCount(mapCount);
    for (uint32_t& flags : path->mapFlags)
        flags = 0;
    path->trapezoidMarks.SetCount(path->staticData->totalTrapezoidCount);
    for (uint8_t& mark : path->trapezoidMarks)
        mark = 0;
    ASSERT_TEXT(path->perturbCounter == 0, "pathState.perturbCounter == 0");
    return path;
}

// ---- Bloat ----

// The CRC of a Bloated record's body, from its length field's offset to the end of the buffer.
static uint32_t PathBodyCrc(const TArray<uint8_t>& buffer, uint32_t lengthOffset) {
    uint32_t start = lengthOffset + 4;
    return CrcCompute(0, buffer.Ptr() + start, buffer.Count() - start);
}

bool PathBloat(uint32_t formatLevel, const MapParams& params, uint32_t flags,
               uint32_t stripDataLength, const void* stripData, Terrain* terrain, Props* props,
               Zones* zones, Collision* collision, MsProgress* progress, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(stripData || !stripDataLength, "stripData || !stripDataLength");
    ASSERT_TEXT(buffer, "buffer");
    const uint8_t* cursor = static_cast<const uint8_t*>(stripData);
    const uint8_t* end = cursor + stripDataLength;
    uint32_t checksum = 0;

    // Header.
    if (end - cursor < PATH_STRIP_HEADER_BYTES || BytesGetLe32(cursor) != PATH_SIGNATURE ||
        cursor[4] != PATH_VERSION)
        return false;
    uint32_t sequence = BytesGetLe32(cursor + 5);
    cursor += PATH_STRIP_HEADER_BYTES;
    uint8_t* header = buffer->Grow(PATH_BLOAT_HEADER_BYTES);
    BytesPutLe32(header, PATH_SIGNATURE);
    BytesPutLe32(header + 4, PATH_VERSION);
    BytesPutLe32(header + 8, sequence);

    // Start points.
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, PATH_RECORD_START_POINTS, nullptr) ||
        end - cursor < 2)
        return false;
    uint32_t startCount = BytesGetLe16(cursor);
    cursor += 2;
    if (uint64_t(end - cursor) < 8 * uint64_t(startCount))
        return false;
    TArray<Vector2> startPoints;
    startPoints.SetCount(startCount);
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_START_POINTS, 2 + 8 * startCount, nullptr,
                       buffer);
    BytesPutLe16(buffer->Grow(2), startCount);
    for (Vector2& point : startPoints) {
        point = {BytesGetLeF32(cursor), BytesGetLeF32(cursor + 4)};
        buffer->Append(cursor, 8);
        cursor += 8;
    }

    // The path maps.
    uint32_t lengthOffset;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_MAPS, 0, &lengthOffset, buffer);
    TArray<uint16_t> propList;
    if (!PathBuildMaps(formatLevel, params.rect, flags & 1, startCount, startPoints.Ptr(), terrain,
                       props, collision, progress, buffer, &propList))
        return false;
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, buffer);
    checksum ^= PathBodyCrc(*buffer, lengthOffset);

    // The props of path maps 1 and up (entry 0 is the ground's, unused).
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_PROPS, 2 + 2 * propList.Count(), nullptr,
                       buffer);
    BytesPutLe16(buffer->Grow(2), propList.Count());
    for (uint16_t prop : propList)
        BytesPutLe16(buffer->Grow(2), prop);

    // The obstacle grid from the zones' placements.
    TArray<ZonePlacement> placements;
    if (zones)
        ZonesGetPlacements(zones, PATH_ZONE_LEVEL, PATH_ZONE_OPTION, &placements);
    TArray<PathObstacleSource> sources;
    sources.SetCount(placements.Count());
    for (uint32_t i = 0; i < placements.Count(); ++i)
        sources[i] = {{placements[i].position.x, placements[i].position.y}, placements[i].radius};
    PathObstacleGrid grid;
    if (!PathObstacleBuild(params.rect, sources.Ptr(), sources.Count(), &grid))
        return false;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_OBSTACLES, 0, &lengthOffset, buffer);
    PathObstacleWrite(grid, buffer);
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, buffer);
    checksum ^= PathBodyCrc(*buffer, lengthOffset);

    // The server's checksum, and whether this build matched it.
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, PATH_RECORD_CHECKSUM, nullptr) ||
        end - cursor < 5)
        return false;
    uint32_t stored = BytesGetLe32(cursor);
    cursor += 5;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_CHECKSUM, 5, nullptr, buffer);
    BytesPutLe32(buffer->Grow(4), stored);
    buffer->Add(stored != checksum ? 1 : 0);

    if (!MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, PATH_RECORD_END, nullptr))
        return false;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_END, 0, nullptr, buffer);
    return true;
}

PathState* PathBuildOverGround(const RectF& rect, uint32_t flags, uint32_t stripDataLength,
                               const void* stripData, Terrain* terrain, MsProgress* progress) {
    const MapParams params = {rect, flags, {}};
    TArray<uint8_t> bloated;
    if (!PathBloat(flags >> MAP_FORMAT_LEVEL_SHIFT, params, flags, stripDataLength, stripData,
                   terrain, nullptr, nullptr, nullptr, progress, &bloated))
        return nullptr;
    return PathLoad(params.words, bloated.Count(), bloated.Ptr(), nullptr);
}

bool PathComputeChecksum(const RectF& rect, uint32_t flags, uint32_t startCount,
                         const Vector2* startPoints, const uint32_t dims[2], const float* heights,
                         uint32_t* checksum, Collision* collision) {
    PathBuildInput input;
    input.dims[0] = dims[0];
    input.dims[1] = dims[1];
    input.heights = heights;
    PathBuildAddOutlines(collision, nullptr, &input);
    TArray<uint8_t> maps;
    PathObstacleGrid grid;
    if (!PathBuildFromInput(flags >> MAP_FORMAT_LEVEL_SHIFT, rect, flags & 1, startCount,
                            startPoints, input, nullptr, &maps) ||
        !PathObstacleBuild(rect, nullptr, 0, &grid))
        return false;
    TArray<uint8_t> obstacles;
    PathObstacleWrite(grid, &obstacles);
    *checksum =
        CrcCompute(0, maps.Ptr(), maps.Count()) ^ CrcCompute(0, obstacles.Ptr(), obstacles.Count());
    return true;
}

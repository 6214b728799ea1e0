// The path object's life and the queries on its maps that need no search: prop surfaces, enabled
// maps, the stored checksum and the ground's tile coverage.
#include "engine/map/path/Path.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "engine/map/Map.h"
#include "engine/map/path/PathInt.h"

// The four words become the guid that PathGetProp logs. The start points may be null only when
// their count is 0.
PathState* PathCreate(const uint32_t words[4], uint32_t startCount, const Vector2* startPoints) {
    ASSERT_TEXT(!startCount || startPoints, "!startCount || startPoints");
    PathState* path = new PathState;
    path->staticData = std::make_unique<PathStaticData>();
    for (uint32_t i = 0; i < 4; ++i)
        path->staticData->guid[i] = words[i];
    path->staticData->startPoints.Assign(startPoints, startCount);
    path->nodeCache.Init(512);
    return path;
}

// The display model is a handle that deleting the state is not relied on to release, so it goes
// first, while the state still exists.
void PathDestroy(PathState* path) {
    ASSERT_TEXT(path, "path");
    HandleReleaseSafe(path->displayModel);
    delete path;
}

bool PathChecksumMatches(PathState* path) {
    return !path->staticData->checksumMismatch;
}

namespace {

// Forwards each call to the free function of the same name. The leading :: is essential: without
// it the name would find the member itself and the call would recurse without end.
class CPathProgram final : public PathQueries {
public:
    void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
                  uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) override {
        ::PathFind(path, start, goal, limit, maxCount, pathCount, pathArray);
    }
    void PathDir(PathState* path, const PathPoint& start, const Vector2& direction, float distance,
                 uint32_t stop, uint32_t maxCount, uint32_t* pathCount,
                 PathPoint* pathArray) override {
        ::PathDir(path, start, direction, distance, stop, maxCount, pathCount, pathArray);
    }
    bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located) override {
        return ::PathLocatePoint(path, point, located);
    }
    uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer) override {
        return ::PathFindPropMap(path, propIndex, propLayer);
    }
    void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex,
                     uint32_t* propLayer) override {
        ::PathGetProp(path, map, propIndex, propLayer);
    }
    void PathDisableMap(PathState* path, uint32_t index) override { ::PathDisableMap(path, index); }
    void PathEnableMap(PathState* path, uint32_t index) override { ::PathEnableMap(path, index); }
};

CPathProgram s_pathProgram;
// Bound to the program implementation above, which therefore has to be defined first: objects of
// one file are constructed in the order they stand.
TInterfaceSlot<PathQueries> s_pathQueries{s_pathProgram};   // main context thread only

}   // namespace

PathQueries& PathGetQueries() {
    return s_pathQueries.Get();
}

void PathSetQueries(PathQueries* queries) {
    s_pathQueries.Set(queries);
}

// Sets one bit and leaves the map's other flags alone, so disabling twice is the same as disabling
// once.
void PathDisableMap(PathState* path, uint32_t index) {
    path->mapFlags[index] |= PATH_MAP_DISABLED;
}

void PathEnableMap(PathState* path, uint32_t index) {
    // The inverse is taken at 32 bits, so only the disabled bit is cleared.
    path->mapFlags[index] &= ~uint32_t(PATH_MAP_DISABLED);
}

uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer) {
    PathPropEntry key;
    // The layer takes the low 16 bits and the prop index the high ones: prop 3, layer 2 gives
    // 0x00030002. A layer of 65536 or more would run into the index bits and find another prop's
    // entry.
    key.key = propLayer | propIndex << 16;
    const PathPropEntry* entry = path->staticData->propHash.Find(key);
    return entry ? entry->map : 0;
}

void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer) {
    ASSERT_TEXT(propIndex && propLayer, "propIndex && propLayer");
    const PathStaticData& data = *path->staticData;
    // The map's identity is logged before the assertion below, so the record is there even if the
    // assertion ends the program.
    if (map >= data.map.Count()) {
        LogMsg(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", map, data.guid[0], data.guid[1],
               data.guid[2], data.guid[3]);
        LogMsg(1, "PathGetProp: mission=%d map=%d", MapGetId(), map);
    }
    ASSERT_TEXT(map < data.map.Count(), "map < path.staticData->map.Count()");
    *propIndex = data.map[map].propIndex;
    *propLayer = data.map[map].propLayer;
}

// Shared by the tile counts and the raster steps, which have to agree on it.
static constexpr float PATH_TILE_SIZE = 96.0f;

void PathBuildTileMap(PathState* path, const RectF& mapRect, uint32_t tileDims[2],
                      TArray<uint8_t>* tileMap) {
    // Rounded, not cut: a rectangle 9600 wide gives 100 tiles, one 9590 wide also 100.
    tileDims[0] = MathRoundToUnsigned((mapRect.x1 - mapRect.x0) / PATH_TILE_SIZE);
    tileDims[1] = MathRoundToUnsigned((mapRect.y1 - mapRect.y0) / PATH_TILE_SIZE);
    uint32_t tiles = tileDims[0] * tileDims[1];
    tileMap->SetCount(tiles);
    for (uint8_t& tile : *tileMap)
        tile = 1;
    // Every tile starts as 1 and the raster only writes zeros. Rows count down from the top edge,
    // hence y1 and not y0 as the origin.
    PathRasterizeGround(*path, mapRect.x0, mapRect.y1, tileDims, tileMap->Ptr());
}

// Coordinates of stored maps lie within +-131071: farther bands are damage, and clipping them to
// the tiles keeps a damaged map from writing outside the raster or walking without end.
static constexpr float PATH_RASTER_REACH = 262144.0f;

// Clears the tiles under the ground's trapezoids. Each is moved into tile space, where y grows
// downward, and walked in steps of one tile height while its left and right edges follow their
// slopes. The caller provides tileDims[0] * tileDims[1] bytes, already set to 1.
void PathRasterizeGround(const PathState& path, float x0, float y1, const uint32_t tileDims[2],
                         uint8_t* tileMap) {
    const PathStaticData& data = *path.staticData;
    ASSERT_TEXT(data.map.Count(), "path.staticData->map.Count()");
    const PathMap& ground = data.map[0];
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& trapezoid = ground.trapezoids[i];
        // A flat trapezoid covers nothing, and its height divides the slopes below.
        if (trapezoid.yHigh == trapezoid.yLow)
            continue;
        float left = trapezoid.upperLeftX - x0;
        float right = trapezoid.upperRightX - x0;
        float top = y1 - trapezoid.yHigh;
        float bottom = y1 - trapezoid.yLow;
        if (left == -INFINITY || right == INFINITY || top == INFINITY || bottom == -INFINITY ||
            top >= bottom)
            continue;
        // Written as a negated "inside" test so that NaN, which fails every comparison, is skipped
        // too.
        if (!(top > -PATH_RASTER_REACH && bottom < PATH_RASTER_REACH))
            continue;
        float height = trapezoid.yHigh - trapezoid.yLow;
        // The change of x per tile row: a right edge moving 48 units over a height of 192 moves 96
        // * 48 / 192 = 24 each row.
        float rightStep = PATH_TILE_SIZE * (trapezoid.lowerRightX - trapezoid.upperRightX) / height;
        float leftStep = PATH_TILE_SIZE * (trapezoid.lowerLeftX - trapezoid.upperLeftX) / height;
        // Samples start at the trapezoid's own top, not at a tile border: top 50 and bottom 180
        // sample at 50 and 146, rows 0 and 1.
        for (; top < bottom; top += PATH_TILE_SIZE, right += rightStep, left += leftStep) {
            float row = std::floor(top / PATH_TILE_SIZE);
            // Rows only increase, so nothing further down can be on the map. Rows above it are
            // merely passed over, as later steps may enter it.
            if (row >= float(tileDims[1]))
                break;
            if (row < 0.0f || !(right - left >= 0.0f))
                continue;
            float first = std::floor(left / PATH_TILE_SIZE);
            // One past the last column, from the unclamped first: left -200 and right 100 give
            // first -3 and term -3 + 3 + 1 = 1, so column 0 alone. Clamping first to 0 beforehand
            // would give 4.
            float term = first + std::floor((right - left) / PATH_TILE_SIZE) + 1.0f;
            first = std::max(first, 0.0f);
            term = std::min(term, float(tileDims[0]));
            uint8_t* rowTiles = tileMap + size_t(row) * tileDims[0];
            for (float column = first; column < term; column += 1.0f)
                rowTiles[size_t(column)] = 0;
        }
    }
}

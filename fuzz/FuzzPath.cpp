// The Path chunk in both stored forms: {u8 form, body}. Form bit 0 clear: the body is a Bloated
// chunk, loaded as the map loads it from the archive, and every query that needs no search is
// asked of what loads. Set: the body is a Stripped chunk, bloated as a download is over a flat
// ground, which the path maps are built from; what the bloat writes must load.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "engine/map/MapInt.h"
#include "engine/map/path/PathInt.h"
#include "engine/map/terrain/Trn.h"
#include "fuzz/FuzzUtil.h"
#include "platform/stub/Stub.h"

static const uint32_t s_guid[4] = {1, 2, 3, 4};
static const RectF s_pathRect = {-4096, -4096, 4096, 4096};

static void FuzzPathAsk(PathState* path) {
    const PathStaticData& data = *path->staticData;
    for (uint32_t map = 0; map < data.map.Count(); ++map) {
        uint32_t propIndex, propLayer;
        PathGetProp(path, map, &propIndex, &propLayer);
        if (map && PathFindPropMap(path, propIndex, propLayer) == 0 && propIndex != PATH_NO_INDEX)
            abort();   // every prop surface that loads is found again
        PathDisableMap(path, map);
        PathEnableMap(path, map);
    }
    if (data.map.Count()) {
        uint32_t dims[2];
        TArray<uint8_t> tiles;
        PathBuildTileMap(path, s_pathRect, dims, &tiles);
    }
    Vector3 center;
    float radius;
    PathSweepObstacles(path, s_pathRect, {-4000, -3000, 0, 0}, {1, 0.5f}, 20, s_pathRect, &center,
                       &radius);
    for (float x = -4000; x < 4096; x += 700)
        PathObstacleCovers(data.obstacles, s_pathRect, {x, x / 2});
    PathChecksumMatches(path);

    // Routes and walks between a few points of every map, and the maps' seed points.
    const Vector2 probes[] = {{0, 0}, {5, 5}, {15, 5}, {50, -20}, {-3000, 3000}, {150, 150}};
    PathPoint points[8];
    uint32_t count;
    for (uint32_t map = 0; map < data.map.Count() && map < 4; ++map) {
        std::vector<Vector2> spots(std::begin(probes), std::end(probes));
        const PathMap& pathMap = data.map[map];
        for (uint32_t i = 0; i < pathMap.seedCount && i < 4; ++i)
            spots.push_back(pathMap.seeds[i]);
        for (size_t i = 0; i + 1 < spots.size(); ++i) {
            const PathPoint from = {spots[i].x, spots[i].y, map, 0};
            const PathPoint to = {spots[i + 1].x, spots[i + 1].y, (map + uint32_t(i)) % 2, 0};
            PathLocatePoint(path, from, &points[0]);
            PathFind(path, from, to, 5000, 8, &count, points);
            if (count > 8)
                abort();
            PathDir(path, from, {0.6f, 0.8f}, 300, uint32_t(i & 1), 8, &count, points);
            if (count > 8)
                abort();
        }
    }
}

extern "C" int QV_FUZZ_ENTRY(path)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    CFuzzInput in(data, size);
    uint8_t form = in.U8();
    std::vector<uint8_t> body = in.Rest();
    if (form & 1) {
        static Terrain* const s_ground = [] {
            TrnTablesBuild1();
            TrnTablesBuild2();
            TrnTablesBuild3();
            return TerrainCreateFlat(s_pathRect, 0);
        }();
        MapParams params = {s_pathRect, 0, {1, 2, 3, 4}};
        TArray<uint8_t> bloated;
        if (PathBloat(0, params, 0, uint32_t(body.size()), body.data(), s_ground, nullptr, nullptr,
                      nullptr, nullptr, &bloated)) {
            PathState* path = PathLoad(s_guid, bloated.Count(), bloated.Ptr(), nullptr);
            if (!path)
                abort();
            PathDestroy(path);
        }
    } else if (PathState* path = PathLoad(s_guid, uint32_t(body.size()), body.data(), nullptr)) {
        FuzzPathAsk(path);
        PathDestroy(path);
    }
    StubTakeCalls();   // the stand-ins of later layers record their calls
    return 0;
}

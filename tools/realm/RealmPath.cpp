// The realm's path maps: its generated ground as the client decodes it, then the client's own
// path bloat over it with the map's start points, then the bloated body read back as the client
// reads it. The realm builds them on first use and keeps them for the process.
#include "tools/realm/RealmPath.h"

#include <cmath>
#include <mutex>

#include "base/rtl/Log.h"
#include "engine/map/MapFile.h"
#include "engine/map/path/Path.h"
#include "engine/map/services/MsProgress.h"
#include "engine/map/terrain/Trn.h"
#include "tools/map/PathWriter.h"
#include "tools/map/TrnGenerate.h"
#include "tools/realm/Realm.h"

namespace {

// A walk never needs to be longer than the map is around.
constexpr float FIND_LIMIT = 4 * 2 * CHUNK_DIMS * REALM_MAP_CHUNKS;
constexpr uint32_t FIND_POINTS = 64;

struct CRealmPath {
    std::mutex lock;
    PathState* path = nullptr;
    RectF rect = {};
};

PathState* Build(const RectF& rect) {
    TArray<uint8_t> ground;
    if (!TrnWriteGenerated(REALM_MAP_SEED, REALM_MAP_CELLS, REALM_MAP_CELLS, &ground, nullptr))
        return nullptr;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloatedGround;
    Terrain* terrain = nullptr;
    if (TerrainBloat(rect, ground.Count(), ground.Ptr(), &progress, &bloatedGround))
        terrain = TerrainCreateFromData(rect, 0, bloatedGround.Count(), bloatedGround.Ptr(), u"",
                                        &progress);
    PathState* path = nullptr;
    if (terrain) {
        pathwriter::Stripped stripped;
        const MapWriterMission mission = RealmMapMission();
        for (const std::vector<MapWriterStart>& list : mission.starts)
            for (const MapWriterStart& start : list)
                stripped.startPoints.push_back({float(start.x), float(start.y)});
        const std::vector<uint8_t> body = pathwriter::WriteStripped(stripped);
        const MapWriterParams written =
            MapWriterGeneratedParams(REALM_MAP_CHUNKS, REALM_MAP_CHUNKS);
        path =
            PathBuildOverGround(rect, written.formatLevel << MAP_FORMAT_LEVEL_SHIFT | written.flags,
                                uint32_t(body.size()), body.data(), terrain, &progress);
        TerrainDestroy(terrain);
    }
    MsProgressFree(&progress);
    if (!path)
        LogMsg(2, "RealmPath: the realm's ground gives no path maps");
    return path;
}

CRealmPath& Paths() {
    static CRealmPath* const s_paths = [] {
        CRealmPath* paths = new CRealmPath;   // kept for the process: servers outlive statics
        const MapWriterParams params = MapWriterGeneratedParams(REALM_MAP_CHUNKS, REALM_MAP_CHUNKS);
        paths->rect = params.rect;
        paths->path = Build(params.rect);
        return paths;
    }();
    return *s_paths;
}

}   // namespace

MapWriterMission RealmMapMission() {
    MapWriterMission mission;
    // The loading screen looks along the ridge from above its southern end.
    mission.eye = {0.0f, -9000.0f, -6000.0f};
    mission.target = {0.0f, 0.0f, -1200.0f};
    mission.starts[0] = {{0, 0, 0, 0}, {-1500, 1200, 32, 1}, {2100, -900, -64, 2}};
    mission.starts[1] = {{600, 600, 0, 0}};
    return mission;
}

bool RealmPathReady() {
    return Paths().path != nullptr;
}

bool RealmPathIsWalkable(float x, float y) {
    CRealmPath& paths = Paths();
    if (!paths.path || !std::isfinite(x) || !std::isfinite(y))
        return false;
    std::lock_guard<std::mutex> hold(paths.lock);
    return PathIsPointClear(paths.path, paths.rect, {x, y, 0, 0});
}

bool RealmPathLocate(const RealmAgentPoint& at, RealmAgentPoint* located) {
    CRealmPath& paths = Paths();
    if (!paths.path || !std::isfinite(at.x) || !std::isfinite(at.y))
        return false;
    std::lock_guard<std::mutex> hold(paths.lock);
    PathPoint found;
    if (!PathLocatePoint(paths.path, {at.x, at.y, 0, 0}, &found) || found.plane != 0)
        return false;
    *located = {found.x, found.y};
    return true;
}

std::vector<RealmAgentPoint> RealmPathFind(const RealmAgentPoint& from, const RealmAgentPoint& to) {
    CRealmPath& paths = Paths();
    if (!paths.path)
        return {};
    std::lock_guard<std::mutex> hold(paths.lock);
    PathPoint points[FIND_POINTS];
    uint32_t count = 0;
    PathFind(paths.path, {from.x, from.y, 0, 0}, {to.x, to.y, 0, 0}, FIND_LIMIT, FIND_POINTS,
             &count, points);
    // Without a walk the search gives the straight line up to the first wall instead.
    if (count == 0 || count > FIND_POINTS || points[count - 1].x != to.x ||
        points[count - 1].y != to.y)
        return {};
    std::vector<RealmAgentPoint> walk;
    for (uint32_t i = 0; i < count; ++i)
        walk.push_back({points[i].x, points[i].y});
    return walk;
}

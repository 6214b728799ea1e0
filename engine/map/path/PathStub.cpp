// Stand-in for the trapezoid path map of a map: an empty member that accepts any body and records
// its calls; a conversion copies the body as it stands. Its queries find no route, place every
// point where it is and know no prop planes, unless a test double answers them.
#include "engine/map/path/Path.h"

#include <limits>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct PathState {
    uint32_t unused = 0;
};

namespace {

const PathOverride* s_override = nullptr;   // main context thread only

}   // namespace

PathState* PathCreate(const uint32_t words[4], uint32_t startCount, const Vector2* startPoints) {
    StubRecordf("PathCreate", "%u", startCount);
    return new PathState;
}

PathState* PathLoad(const uint32_t words[4], uint32_t bloatDataLength, const void* bloatData,
                    MsProgress* progress) {
    StubRecordf("PathLoad", "%u", bloatDataLength);
    return new PathState;
}

bool PathBloat(uint32_t formatLevel, const MapParams& params, uint32_t flags,
               uint32_t stripDataLength, const void* stripData, Terrain* terrain, Props* props,
               Zones* zones, Collision* collision, MsProgress* progress, TArray<uint8_t>* buffer) {
    StubRecordf("PathBloat", "%u, %u", formatLevel, stripDataLength);
    return true;
}

void PathDestroy(PathState* path) {
    ASSERT(path);
    StubRecord("PathDestroy");
    delete path;
}

void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float limit,
              uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    ASSERT_TEXT(maxCount, "maxCount");
    StubRecordf("PathFind", "%.2f,%.2f,%u %.2f,%.2f,%u %g %u", double(start.x), double(start.y),
                start.plane, double(goal.x), double(goal.y), goal.plane, double(limit), maxCount);
    *pathCount = 0;
    if (s_override)
        s_override->find(maxCount, pathCount, pathArray);
}

void PathDir(PathState* path, const PathPoint& start, const Vector2& direction, float distance,
             uint32_t stop, uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT_TEXT(pathCount, "pathCount");
    ASSERT_TEXT(pathArray, "pathArray");
    StubRecordf("PathDir", "%.2f,%.2f,%u %.3f,%.3f %.2f %u %u", double(start.x), double(start.y),
                start.plane, double(direction.x), double(direction.y), double(distance), stop,
                maxCount);
    *pathCount = 0;
    if (s_override)
        s_override->dir(maxCount, pathCount, pathArray);
}

bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* located) {
    if (s_override)
        return s_override->locate(point, located);
    *located = point;
    return true;
}

uint32_t PathFindPropMap(PathState* path, uint32_t propIndex, uint32_t propLayer) {
    return s_override ? s_override->findPropMap(propIndex, propLayer) : 0;
}

void PathGetProp(PathState* path, uint32_t map, uint32_t* propIndex, uint32_t* propLayer) {
    ASSERT_TEXT(propIndex && propLayer, "propIndex && propLayer");
    *propIndex = *propLayer = UINT32_MAX;
    if (s_override)
        s_override->getProp(map, propIndex, propLayer);
}

void PathDisableMap(PathState* path, uint32_t index) {
    StubRecordf("PathDisableMap", "%u", index);
}

void PathEnableMap(PathState* path, uint32_t index) {
    StubRecordf("PathEnableMap", "%u", index);
}

bool PathChecksumMatches(PathState* path) {
    return true;
}

// No obstacle is ever touched.
float PathSweepObstacles(PathState* path, const RectF& mapRect, const PathPoint& start,
                         const Vector2& direction, float radius, const RectF& clip,
                         Vector3* obstacleCenter, float* obstacleRadius) {
    StubRecordf("PathSweepObstacles", "%.2f,%.2f %g", double(start.x), double(start.y),
                double(radius));
    const float none = std::numeric_limits<float>::infinity();
    *obstacleCenter = {none, none, 0};
    *obstacleRadius = 0;
    return none;
}

void PathToggleDisplay(PathState* path, const char16_t* texture) {
    StubRecordf("PathToggleDisplay", "%s", StubText(texture).c_str());
}

void PathSetOverride(const PathOverride* override) {
    s_override = override;
}

void PathMapCollectModels(PathState* path, TArray<HHandle>* models) {
    StubRecordf("PathMapCollectModels", "%u", models->Count());
}

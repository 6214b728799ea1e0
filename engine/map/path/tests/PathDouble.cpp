// Path and line-of-sight answers that a test scripts, answered in place of the stand-ins'.
#include "engine/map/path/tests/PathDouble.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/map/path/Path.h"
#include "engine/map/sight/Sight.h"

namespace {

constexpr uint32_t PATH_DOUBLE_POINTS = 9;

struct CPathDouble {
    PathPoint dir[PATH_DOUBLE_POINTS] = {};
    uint32_t dirCount = 0;
    PathPoint find[PATH_DOUBLE_POINTS] = {};
    uint32_t findCount = 0;
    bool located = true;
    Vector2 offset = {0, 0};
    uint32_t propIndex = UINT32_MAX, propLayer = UINT32_MAX, plane = 0;
    bool blocked = false;
    float sightDistance = 0;
};

CPathDouble& PathDouble() {
    static CPathDouble s_double;
    return s_double;
}

void PathDoubleAnswer(const PathPoint* script, uint32_t scriptCount, uint32_t maxCount,
                      uint32_t* count, PathPoint* points) {
    *count = std::min(scriptCount, maxCount);
    std::copy(script, script + *count, points);
}

void PathDoubleFind(uint32_t maxCount, uint32_t* count, PathPoint* points) {
    PathDoubleAnswer(PathDouble().find, PathDouble().findCount, maxCount, count, points);
}

void PathDoubleDir(uint32_t maxCount, uint32_t* count, PathPoint* points) {
    PathDoubleAnswer(PathDouble().dir, PathDouble().dirCount, maxCount, count, points);
}

bool PathDoubleLocate(const PathPoint& point, PathPoint* located) {
    *located = point;
    located->x += PathDouble().offset.x;
    located->y += PathDouble().offset.y;
    return PathDouble().located;
}

uint32_t PathDoubleFindPropMap(uint32_t propIndex, uint32_t propLayer) {
    const CPathDouble& d = PathDouble();
    return propIndex == d.propIndex && propLayer == d.propLayer ? d.plane : 0;
}

void PathDoubleGetProp(uint32_t plane, uint32_t* propIndex, uint32_t* propLayer) {
    if (plane && plane == PathDouble().plane) {
        *propIndex = PathDouble().propIndex;
        *propLayer = PathDouble().propLayer;
    }
}

bool PathDoubleSight(const Vector3&, const Vector3&, uint32_t, float* distance) {
    if (PathDouble().blocked)
        *distance = PathDouble().sightDistance;
    return PathDouble().blocked;
}

CPathDouble& PathDoubleInstalled() {
    static const PathOverride s_path = {PathDoubleFind, PathDoubleDir, PathDoubleLocate,
                                        PathDoubleFindPropMap, PathDoubleGetProp};
    static const SightOverride s_sight = {PathDoubleSight};
    PathSetOverride(&s_path);
    SightSetOverride(&s_sight);
    return PathDouble();
}

}   // namespace

void PathDoubleReset() {
    PathDoubleInstalled() = CPathDouble{};
}

void PathDoubleSetDir(const PathPoint* points, uint32_t count) {
    ASSERT(count <= PATH_DOUBLE_POINTS);
    std::copy(points, points + count, PathDoubleInstalled().dir);
    PathDouble().dirCount = count;
}

void PathDoubleSetFind(const PathPoint* points, uint32_t count) {
    ASSERT(count <= PATH_DOUBLE_POINTS);
    std::copy(points, points + count, PathDoubleInstalled().find);
    PathDouble().findCount = count;
}

void PathDoubleSetLocate(bool found, Vector2 offset) {
    PathDoubleInstalled().located = found;
    PathDouble().offset = offset;
}

void PathDoubleSetPropPlane(uint32_t propIndex, uint32_t propLayer, uint32_t plane) {
    CPathDouble& d = PathDoubleInstalled();
    d.propIndex = propIndex;
    d.propLayer = propLayer;
    d.plane = plane;
}

void PathDoubleSetSight(bool blocked, float distance) {
    PathDoubleInstalled().blocked = blocked;
    PathDouble().sightDistance = distance;
}

// Stand-in for the map module: records its start-up calls, and answers the path queries with the
// points a test scripted (engine/map/MapDouble.h). Path distances are straight lines on one
// plane; points on different planes are never joined.
#include "engine/map/Map.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/map/MapDouble.h"
#include "platform/stub/Stub.h"

namespace {

constexpr uint32_t MAP_DOUBLE_POINTS = 9;

struct CMapDouble {
    PathPoint trace[MAP_DOUBLE_POINTS] = {};
    uint32_t traceCount = 0;
    PathPoint path[MAP_DOUBLE_POINTS] = {};
    uint32_t pathCount = 0;
    uint32_t testPoint = 1;
    RectF rect = {};
};

CMapDouble& MapDouble() {
    static CMapDouble s_double;
    return s_double;
}

void MapAnswer(const PathPoint* script, uint32_t scriptCount, uint32_t maxCount, uint32_t* count,
               PathPoint* points) {
    ASSERT(maxCount);
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(points, "pathArray");
    *count = std::min(scriptCount, maxCount);
    std::copy(script, script + *count, points);
}

}   // namespace

void MapVisInitGrids() {
    StubRecord("MapVisInitGrids");
}

void MapTracePath(const PathPoint& start, const float direction[2], uint32_t flags,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) {
    StubRecordf("MapTracePath", "%.2f,%.2f,%.2f,%.2f", double(start.x), double(start.y),
                double(direction[0]), double(direction[1]));
    MapAnswer(MapDouble().trace, MapDouble().traceCount, maxCount, count, points);
}

void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, uint32_t maxCount,
                 uint32_t* count, PathPoint* points) {
    StubRecordf("MapFindPath", "%.2f,%.2f,%.2f,%.2f", double(from.x), double(from.y), double(to.x),
                double(to.y));
    MapAnswer(MapDouble().path, MapDouble().pathCount, maxCount, count, points);
}

float MapPathDistance(const PathPoint& a, const PathPoint& b, float limit, uint32_t straight) {
    if (a.plane != b.plane)
        return limit + 1.0f;
    return std::min(std::hypot(a.x - b.x, a.y - b.y), limit + 1.0f);
}

uint32_t MapTestPoint(const PathPoint& point) {
    return MapDouble().testPoint;
}

RectF MapGetRect() {
    return MapDouble().rect;
}

void MapDoubleReset() {
    MapDouble() = CMapDouble{};
}

void MapDoubleSetTrace(const PathPoint* points, uint32_t count) {
    ASSERT(count <= MAP_DOUBLE_POINTS);
    std::copy(points, points + count, MapDouble().trace);
    MapDouble().traceCount = count;
}

void MapDoubleSetFindPath(const PathPoint* points, uint32_t count) {
    ASSERT(count <= MAP_DOUBLE_POINTS);
    std::copy(points, points + count, MapDouble().path);
    MapDouble().pathCount = count;
}

void MapDoubleSetTestPoint(uint32_t accepted) {
    MapDouble().testPoint = accepted;
}

void MapDoubleSetRect(const RectF& rect) {
    MapDouble().rect = rect;
}

static uint32_t s_mapPrefs[4];   // main context thread only

void MapSetPref(uint32_t pref, uint32_t value) {
    StubRecordf("MapSetPref", "%u, %u", pref, value);
    if (pref < std::size(s_mapPrefs))
        s_mapPrefs[pref] = value;
}

uint32_t MapGetPref(uint32_t pref) {
    return pref < std::size(s_mapPrefs) ? s_mapPrefs[pref] : 0;
}

void MapApplyPrefs() {
    StubRecord("MapApplyPrefs");
}

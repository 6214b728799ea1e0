// Stand-in for the parts of the map module still to come: records its start-up calls, answers
// the path queries with the points a test scripted (engine/map/MapDouble.h), and keeps water,
// static lights and visibility data as empty members that accept any body. Path distances are
// straight lines on one plane; points on different planes are never joined.
#include "engine/map/Map.h"
#include "engine/map/MapLayers.h"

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

struct Water {
    uint32_t unused = 0;
};

struct MapLight {
    uint32_t unused = 0;
};

Water* WaterCreate() {
    StubRecord("WaterCreate");
    return new Water;
}

Water* WaterLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("WaterLoad", "%u", bytes);
    return new Water;
}

void WaterDestroy(Water* water) {
    ASSERT(water);
    StubRecord("WaterDestroy");
    delete water;
}

MapLight* MapLightCreate() {
    StubRecord("MapLightCreate");
    return new MapLight;
}

MapLight* MapLightLoad(uint32_t bytes, const void* body) {
    StubRecordf("MapLightLoad", "%u", bytes);
    return new MapLight;
}

void MapLightDestroy(MapLight* light) {
    ASSERT(light);
    StubRecord("MapLightDestroy");
    delete light;
}

// No visibility data is kept yet: the map goes on without them.
MapVisData* MapVisDataLoad(uint32_t bytes, const void* body) {
    StubRecordf("MapVisDataLoad", "%u", bytes);
    return nullptr;
}

void MapVisDataFree(MapVisData* visData) {
    ASSERT(!visData);
}

// Path answers that a test scripts, answered in place of the map stand-in's, and the rectangle
// of the current map.
#include "engine/map/tests/MapDouble.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/map/MapInt.h"

namespace {

// Scripted answers live in one static record, which three callbacks handed to MapSetOverride read
// back. The reset and the trace, path and test-point setters reach that record through
// MapDoubleInstalled, so whichever runs first also registers the callbacks. The record outlives a
// test, so its answers stay until they are set again or reset.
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

const PathPoint* MapDoubleTracePoints(uint32_t* count) {
    *count = MapDouble().traceCount;
    return MapDouble().trace;
}

const PathPoint* MapDoublePathPoints(uint32_t* count) {
    *count = MapDouble().pathCount;
    return MapDouble().path;
}

uint32_t MapDoubleTestPoint(const PathPoint&) {
    return MapDouble().testPoint;
}

CMapDouble& MapDoubleInstalled() {
    // Static, so the address passed on stays valid after this returns.
    static const MapOverride s_override = {MapDoubleTracePoints, MapDoublePathPoints,
                                           MapDoubleTestPoint};
    MapSetOverride(&s_override);
    return MapDouble();
}

}   // namespace

void MapDoubleReset() {
    // A fresh record sets both counts to 0 and testPoint to 1; the callbacks stay registered.
    MapDoubleInstalled() = CMapDouble{};
    if (MapIsCreated())
        MapClose();
}

void MapDoubleSetTrace(const PathPoint* points, uint32_t count) {
    ASSERT(count <= MAP_DOUBLE_POINTS);
    // Copied, so the caller's array may go afterwards. A count of 0 leaves old points behind,
    // hidden by traceCount.
    std::copy(points, points + count, MapDoubleInstalled().trace);
    MapDouble().traceCount = count;
}

void MapDoubleSetFindPath(const PathPoint* points, uint32_t count) {
    ASSERT(count <= MAP_DOUBLE_POINTS);
    std::copy(points, points + count, MapDoubleInstalled().path);
    MapDouble().pathCount = count;
}

void MapDoubleSetTestPoint(uint32_t accepted) {
    MapDoubleInstalled().testPoint = accepted;
}

void MapDoubleSetRect(const RectF& rect) {
    // A map already open is kept, and only its rectangle changes.
    if (!MapIsCreated())
        (void)MapOpen(u"(null)", 0, nullptr, 0);
    MapGetCurrent()->params.rect = rect;
}

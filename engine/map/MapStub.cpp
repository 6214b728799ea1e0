// Stand-in for the parts of the map module still to come: records its calls, answers the path
// queries with no points unless a test double answers them (MapSetOverride), keeps water as an
// empty member that accepts any body, and draws no overlays nor visibility display. Path distances
// are straight lines on one plane; points on different planes are never joined.
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

namespace {

const MapOverride* s_override = nullptr;   // main context thread only

void MapAnswer(const PathPoint* (*scriptProc)(uint32_t* count), uint32_t maxCount, uint32_t* count,
               PathPoint* points) {
    ASSERT(maxCount);
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(points, "pathArray");
    uint32_t scriptCount = 0;
    const PathPoint* script = scriptProc ? scriptProc(&scriptCount) : nullptr;
    *count = std::min(scriptCount, maxCount);
    std::copy(script, script + *count, points);
}

}   // namespace

void MapTracePath(const PathPoint& start, const float direction[2], uint32_t flags,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) {
    StubRecordf("MapTracePath", "%.2f,%.2f,%.2f,%.2f", double(start.x), double(start.y),
                double(direction[0]), double(direction[1]));
    MapAnswer(s_override ? s_override->tracePoints : nullptr, maxCount, count, points);
}

void MapFindPath(const PathPoint& from, const PathPoint& to, float maxDistance, uint32_t maxCount,
                 uint32_t* count, PathPoint* points) {
    StubRecordf("MapFindPath", "%.2f,%.2f,%.2f,%.2f", double(from.x), double(from.y), double(to.x),
                double(to.y));
    MapAnswer(s_override ? s_override->pathPoints : nullptr, maxCount, count, points);
}

float MapPathDistance(const PathPoint& a, const PathPoint& b, float limit, uint32_t straight) {
    if (a.plane != b.plane)
        return limit + 1.0f;
    return std::min(std::hypot(a.x - b.x, a.y - b.y), limit + 1.0f);
}

uint32_t MapTestPoint(const PathPoint& point) {
    return s_override ? s_override->testPoint(point) : 1;
}

// No ground is known yet: it is level at 0.
float MapGetAltitude(const PathPoint&, float) {
    return 0.0f;
}

void MapSetOverride(const MapOverride* override) {
    s_override = override;
}

struct Water {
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

// Still water at height 0 that neither reflects nor draws anything yet.
float WaterGetZ(const Water* water) {
    return 0;
}

void WaterRenderReflection(Water* water, uint32_t count, const HHandle* models) {
    StubRecordf("WaterRenderReflection", "%u", count);
}

void WaterCollectModels(Water* water, TArray<HHandle>* models) {
    StubRecordf("WaterCollectModels", "%u", models->Count());
}

// Overlays on the ground and the visibility display are still to come: nothing is drawn.
void MapOverlaysRefreshAll() {
    StubRecord("MapOverlaysRefreshAll");
}

void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models) {
    StubRecordf("MapOverlaysCollect", "%u", models->Count());
}

void MapVisDebugDraw() {
    StubRecord("MapVisDebugDraw");
}

void MapVisDebugCollectLines(TArray<HHandle>* models) {
    StubRecordf("MapVisDebugCollectLines", "%u", models->Count());
}

void MapVisDebugCollectQuad(TArray<HHandle>* models) {
    StubRecordf("MapVisDebugCollectQuad", "%u", models->Count());
}

bool MapIsPathDataInSync() {
    StubRecord("MapIsPathDataInSync");
    return true;
}

void MapFadeEnvironment(uint32_t tag, uint32_t value, float seconds) {
    StubRecordf("MapFadeEnvironment", "%u, %u, %g", tag, value, double(seconds));
}

void MapStartFireworks(const char16_t* const paths[6], uint32_t mode) {
    StubRecordf("MapStartFireworks", "%s, %s, %s, %s, %s, %s, %u", StubText(paths[0]).c_str(),
                StubText(paths[1]).c_str(), StubText(paths[2]).c_str(), StubText(paths[3]).c_str(),
                StubText(paths[4]).c_str(), StubText(paths[5]).c_str(), mode);
}

void MapStopFireworks() {
    StubRecord("MapStopFireworks");
}

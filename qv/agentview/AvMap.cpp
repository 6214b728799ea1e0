// The views' per-map state (the map's kind and its row of the mission data) and the points they
// put on the ground.
#include "engine/map/Map.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"

namespace {
struct MapState {
    int32_t kind = 2;
    const ConstMissionClientData* row = nullptr;
    uint32_t flags = 0;
};
MapState s_avMap;   // main context thread only
}   // namespace

void AvMapInit() {
    s_avMap.kind = int32_t(AvOuter().MissionCliGetMap());
    // A map without a mission (the mission client's "none", or an id the table lacks) has no row.
    const uint32_t mapId = AvOuter().MissionCliGetMapId();
    s_avMap.row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    s_avMap.flags = s_avMap.row ? s_avMap.row->flags : 0;
}

void AvMapTestSetMissionFlags(uint32_t flags) {
    s_avMap.flags = flags;
}

void AvMapShutdown() {
    s_avMap = MapState{};
}

int32_t AvMapGetKind() {
    return s_avMap.kind;
}

// Without a map row there is nothing to test: no mission flags, no map type.
uint32_t AvMapGetMissionFlags() {
    return s_avMap.flags;
}

// The map type column: the character view compares it with 3 and 19.
int32_t AvMapGetMissionColumn3() {
    return s_avMap.row ? int32_t(s_avMap.row->type) : 0;
}

Vector3* AvGroundPoint(Vector3* out, const AgentPoint& point, int32_t plane) {
    const float altitude = MapGetAltitude(PathPoint{point.x, point.y, uint32_t(plane), 0}, 1.0f);
    *out = {point.x, point.y, altitude};
    return out;
}

Vector3* AvGroundPoint2d(Vector3* out, const Vector2& xy) {
    const float altitude = MapGetAltitude(PathPoint{xy.x, xy.y, 0, 0}, 0.0f);
    *out = {xy.x, xy.y, altitude - 1.0f};
    return out;
}

float AvVecLengthSquared(const Vector3& v) {
    const float xx = v.x * v.x;
    const float yy = v.y * v.y;
    const float zz = v.z * v.z;
    return xx + yy + zz;
}

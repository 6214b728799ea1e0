// The camera's calls into the program's modules.
#include <cstring>

#include "engine/agent/Agent.h"
#include "engine/map/Map.h"
#include "engine/map/terrain/TrnInt.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/cinematic/CineCli.h"
#include "qv/comm/CommCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/game/camera/GmCamInt.h"

namespace {

// Gives the camera one table of function pointers for what it asks of agents, characters, the map,
// missions, preferences and text. Functions whose signature fits go in directly, and small
// adapters reshape the others. GmCamGetWorld returns the table in use, and GmCamSetWorld replaces
// it or, given null, puts the program's own back.
uint32_t CharStatus(uint32_t agent) {
    AvCharStat stat;
    AvCharGetStat(agent, &stat);
    return stat.status;
}

// On failure the outputs are left untouched, so the result must be checked first.
bool MarkerGet(uint32_t markerId, float* x, float* y, uint32_t* plane) {
    CharCliMarker marker;
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    *x = marker.x;
    *y = marker.y;
    *plane = marker.plane;
    return true;
}

float Altitude(float x, float y, uint32_t plane) {
    return MapGetAltitude({x, y, plane, 0}, 0);
}

bool LineOfSight(const Vector3& from, const Vector3& to, uint32_t flags, float* fraction) {
    return MapQueryLineOfSight(from, to, flags, fraction, 0);
}

float TerrainAltitude(const Vector2& point) {
    return MapQueryTerrainAltitude(point, 0);
}

// Leaves out the last row and column: vertices 0 to 33 become samples 0 to 32, upper bounds
// exclusive. With one vertex or none along an axis nothing would remain.
bool SampleRect(uint32_t rect[4]) {
    const TrnRect vertices = MapGetVertexRect();
    if (vertices.x1 <= vertices.x0 + 1 || vertices.y1 <= vertices.y0 + 1)
        return false;
    rect[0] = vertices.x0;
    rect[1] = vertices.y0;
    rect[2] = vertices.x1 - 1;
    rect[3] = vertices.y1 - 1;
    return true;
}

// Writes row after row without gaps, upper bounds excluded: {2, 5, 4, 7} fills four floats, for
// (2,5), (3,5), (2,6) and (3,6). The caller provides the room.
void Heights(const uint32_t rect[4], float* heights) {
    GridCursor cursor;
    MapTerrainIterateRect(&cursor, {rect[0], rect[1], rect[2], rect[3]});
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        GridCursorSeek(&cursor, rect[0], y);
        for (uint32_t x = rect[0]; x < rect[2]; ++x, cursor.Next())
            std::memcpy(heights++, cursor.cell, sizeof(float));
    }
}

// Entries are matched to the fields of GmCamWorld by position, so the order has to follow that
// declaration.
const GmCamWorld CAM_PROGRAM_WORLD = {
    AvValidate,
    AvGetPosition,
    AvGetFacing,
    AvGetHeight,
    AvCharGetFlags,
    CharStatus,
    AvFindAgents,
    AvFindAgentsInRect,
    AvGetFocusAgent,
    AvSetBaseOpacity,
    AgentGetTeamToken,
    CharCliGetMoveDirection,
    CharCliMove,
    CharCliSetAutoFace,
    CharCliIsRecentlyMoved,
    MarkerGet,
    CineCliUpdate,
    MapGetRect,
    Altitude,
    LineOfSight,
    MapQueryTerrainLine,
    TerrainAltitude,
    MapSetTerrainBudget,
    SampleRect,
    Heights,
    MissionCliGetMapId,
    PrefGetFlag,
    CommCliDisplayText,
};

const GmCamWorld* s_camWorld = &CAM_PROGRAM_WORLD;

}   // namespace

const GmCamWorld& GmCamGetWorld() {
    return *s_camWorld;
}

// The pointer is kept, not a copy, so the table must stay alive while installed.
void GmCamSetWorld(const GmCamWorld* world) {
    s_camWorld = world ? world : &CAM_PROGRAM_WORLD;
}

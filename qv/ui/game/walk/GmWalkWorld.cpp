// The walking code's calls into the program's modules.
#include "base/rtl/Time.h"
#include "engine/agent/Agent.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/walk/GmWalkInt.h"

namespace {

// The view's movement; an agent the views do not show stands still.
void Velocity(Vector3* out, uint32_t agent) {
    *out = {0, 0, 0};
    // The zeros written above are the result when the views reject the agent, so the caller reads
    // a defined vector either way.
    if (AvValidate(agent))
        AvGetVelocity(out, agent);
}

// Filled by position, so the order here must follow the member order of GmWalkWorld. Two
// neighbours with the same signature could be swapped without the compiler noticing.
const GmWalkWorld WALK_PROGRAM_WORLD = {
    CharCliPlayerGetAgent,
    CharCliGoTo,
    CharCliSteer,
    CharCliTurn,
    CharCliMove,
    CharCliGetMoveDirection,
    CharCliIsHalted,
    CharCliSyncPosition,
    CharCliSendMoveTo,
    AgentIsValid,
    AgentGetPosition,
    Velocity,
    AvSetTargetCursor,
    GrTransformUnprojectPoint,
    MapIntersectSegment,
    MapGetStartPoint,
    GmCamGetDirection,
    GmCamSetMode,
    GmCamIsFreeLook,
    GmCamNoteWalk,
    FrameKeyEnumOsKeys,
    EvtOsIsKeyDown,
    EventSetTimer,
    EventKillTimer,
    TimeGetMs,
};

// Never null: it starts at the program's table and GmWalkSetWorld replaces null with it, which is
// why GmWalkGetWorld dereferences it unchecked.
const GmWalkWorld* s_walkWorld = &WALK_PROGRAM_WORLD;

}   // namespace

const GmWalkWorld& GmWalkGetWorld() {
    return *s_walkWorld;
}

void GmWalkSetWorld(const GmWalkWorld* world) {
    // Keeps the pointer, not a copy, so a table passed in must live until another one, or null, is
    // set.
    s_walkWorld = world ? world : &WALK_PROGRAM_WORLD;
}

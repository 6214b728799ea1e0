// The program's table of the cinematic client's outside calls.
#include "qv/cinematic/CineCliWorld.h"

#include "base/rtl/Handle.h"
#include "engine/frame/Frame.h"
#include "engine/map/Map.h"
#include "engine/services/PostProc.h"
#include "engine/sound/Snd.h"
#include "net/msg/MsgConn.h"
#include "qv/agentview/Av.h"
#include "qv/download/Download.h"
#include "qv/net/cli/GcGame.h"

namespace {

void Broadcast(uint32_t msgId, void* payload) {
    FrameMsgBroadcast(msgId, payload, nullptr);
}

void SendGame(const void* record, uint32_t bytes) {
    if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// FIXME: the agent views have no scripted character animation, sequences, held-item sets or
// lip-sync yet, and the map no terrain flag; the statements that need them do nothing until then.
void NoHeldItems(uint32_t, uint32_t) {}
void NoAnimate(uint32_t, uint32_t, uint32_t, uint32_t) {}
void NoAnimateStop(uint32_t) {}
void NoSeqStart(uint32_t, uint32_t, uint32_t) {}
void NoSeqStop(uint32_t, uint32_t) {}
void NoSeqSet(uint32_t, uint32_t, float) {}
void NoLipSync(uint32_t, HSound) {}
void NoClearLipSync(uint32_t) {}
void NoTerrainFlag(uint32_t) {}

void SndRelease(HSound sound) {
    HandleReleaseSafe(sound);
}

const CineCliWorld PROGRAM_WORLD = {
    Broadcast,
    SendGame,
    MapGetId,
    MapCinematicBegin,
    MapCinematicEnd,
    MapQueryTerrainAltitude,
    MapFadeEnvironment,
    NoTerrainFlag,
    AvCinematicBegin,
    AvCinematicEnd,
    AvValidate,
    AvGetPosition,
    AvGetHeight,
    AvCharSetFade,
    NoHeldItems,
    NoAnimate,
    NoAnimateStop,
    NoSeqStart,
    NoSeqStop,
    NoSeqSet,
    NoLipSync,
    NoClearLipSync,
    SndGetVolume,
    SndSetVolume,
    SndFadeType,
    SndPlay,
    SndPlay3d,
    SndSetSoundVolume,
    SndStop,
    SndRelease,
    SndRegisterCallback,
    SndUnregisterCallback,
    SndSetVariable,
    PostProcFadeIn,
    PostProcFadeOut,
    PostProcAnimateBloom,
    PostProcSetEffectA,
    PostProcSetEffectColor,
    DnSetCinematicMode,
};

const CineCliWorld* s_world = &PROGRAM_WORLD;

}   // namespace

void CineCliSetWorld(const CineCliWorld* world) {
    s_world = world ? world : &PROGRAM_WORLD;
}

const CineCliWorld& CineCliGetWorld() {
    return *s_world;
}

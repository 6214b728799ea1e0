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

// Binds the client's table of outside calls to the engine's functions and holds the pointer to the
// table in use. Small adapters stand where a signature differs: a fixed extra argument, a bool
// given as uint32_t, reordered arguments or a connection to look up. The accessors at the end swap
// or hand out the whole table, not single entries.
void Broadcast(uint32_t msgId, void* payload) {
    FrameMsgBroadcast(msgId, payload, nullptr);
}

void SendGame(const void* record, uint32_t bytes) {
    // With no game connection the record is dropped and the caller is not told.
    if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// The statements' names for the agent views' calls.
void SetHeldItems(uint32_t agent, uint32_t hidden) {
    AvCharRefreshWeapons(agent, hidden != 0);
}
void Animate(uint32_t agent, uint32_t anim, uint32_t loop, uint32_t offset) {
    AvCharPlayCustomAnim(agent, anim, loop != 0, offset);
}
void SeqStart(uint32_t agent, uint32_t sequence, uint32_t dropAtEnd) {
    AvCharModelSeqPlay(agent, sequence, dropAtEnd != 0);
}
void SeqStop(uint32_t agent, uint32_t sequence) {
    AvCharModelSeqStop(agent, sequence);
}

void SndRelease(HSound sound) {
    HandleReleaseSafe(sound);
}

// The initialisers are positional and must keep the member order of CineCliWorld; neighbours with
// one signature, such as MapCinematicBegin and MapCinematicEnd, would trade places without a
// compile error.
const CineCliWorld PROGRAM_WORLD = {
    Broadcast,
    SendGame,
    MapGetId,
    MapCinematicBegin,
    MapCinematicEnd,
    MapQueryTerrainAltitude,
    MapFadeEnvironment,
    MapSetTerrainFlag,
    AvCinematicBegin,
    AvCinematicEnd,
    AvValidate,
    AvGetPosition,
    AvGetHeight,
    AvCharSetFade,
    SetHeldItems,
    Animate,
    AvCharEndCustomAnim,
    SeqStart,
    SeqStop,
    AvCharModelSeqSetTime,
    AvCharSetLipSyncSound,
    AvCharStopLipSync,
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
    // The pointer is kept, not a copy, so the table must outlive its use.
    s_world = world ? world : &PROGRAM_WORLD;
}

const CineCliWorld& CineCliGetWorld() {
    return *s_world;
}

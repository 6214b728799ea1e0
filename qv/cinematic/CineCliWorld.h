// qv/cinematic/CineCliWorld.h: every call the cinematic client makes into the map, the agent
// views, the sound system, post-processing, the downloader, the frames and the game connection,
// as one table. The program's table is the default; tests set one that records. Main event
// context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/frame/FrameBroadcast.h"

using HSound = HHandle;
using FCineSndCallback = void (*)(uint32_t user);

struct CineCliWorld {
    void (*Broadcast)(uint32_t msgId, void* payload);
    void (*Send)(const void* record, uint32_t bytes);

    uint32_t (*MapGetId)();
    void (*MapCinematicBegin)();
    void (*MapCinematicEnd)();
    float (*MapQueryTerrainAltitude)(const Vector2& point, float radius);
    void (*MapFadeEnvironment)(uint32_t fromTag, uint32_t toTag, float seconds);
    void (*MapSetTerrainFlag)(uint32_t flag);

    void (*AvCinematicBegin)();
    void (*AvCinematicEnd)();
    uint32_t (*AvValidate)(uint32_t agent);
    void (*AvGetPosition)(Vector3* out, uint32_t agent);
    float (*AvGetHeight)(uint32_t agent);
    void (*AvSetFade)(uint32_t agent, float opacity, uint32_t ms);
    void (*AvSetHeldItems)(uint32_t agent, uint32_t hidden);
    void (*AvCharAnimate)(uint32_t agent, uint32_t anim, uint32_t loop, uint32_t offset);
    void (*AvCharAnimateStop)(uint32_t agent);
    void (*AvCharSeqStart)(uint32_t agent, uint32_t sequence, uint32_t dropAtEnd);
    void (*AvCharSeqStop)(uint32_t agent, uint32_t sequence);
    void (*AvCharSeqSet)(uint32_t agent, uint32_t sequence, float value);
    void (*AvCharSetLipSync)(uint32_t agent, HSound sound);
    void (*AvCharClearLipSync)(uint32_t agent);

    float (*SndGetVolume)(uint32_t type);
    void (*SndSetVolume)(uint32_t type, float volume);
    void (*SndFadeType)(uint32_t type, float scale, uint32_t ms);
    HSound (*SndPlay)(const char16_t* file, uint32_t flags);
    HSound (*SndPlay3d)(const char16_t* file, uint32_t flags, const Vector3* position,
                        float rangeScale);
    void (*SndSetSoundVolume)(HSound sound, float volume);
    void (*SndStop)(HSound sound, uint32_t fadeMs);
    void (*SndRelease)(HSound sound);
    void (*SndRegisterCallback)(FCineSndCallback fn, uint32_t id, uint32_t user);
    void (*SndUnregisterCallback)(uint32_t id);
    void (*SndSetVariable)(uint32_t key, int32_t value);

    void (*PostProcFadeIn)(float seconds);
    void (*PostProcFadeOut)(float seconds);
    void (*PostProcAnimateBloom)(float amount);
    void (*PostProcSetEffectA)(float alpha, float zoom);
    void (*PostProcSetEffectColor)(float tintAmount, uint32_t colour, float saturation);

    void (*DnSetCinematicMode)(uint32_t on);
};

// Null restores the program's table.
void CineCliSetWorld(const CineCliWorld* world);
const CineCliWorld& CineCliGetWorld();

// Sends a broadcast with its declared payload through the table's Broadcast.
template <uint32_t Id>
void CineSend(const CineCliWorld& world, const FrameBroadcastType<Id>& payload) {
    world.Broadcast(Id, FrameBroadcastPack<Id>(payload));
}
template <uint32_t Id>
void CineSend(const CineCliWorld& world) {
    world.Broadcast(Id, FrameBroadcastPack<Id>());
}

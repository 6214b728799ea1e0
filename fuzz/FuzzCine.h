// fuzz/FuzzCine.h: the owners' fakes the cinematic targets give the cinematic client. They answer
// the camera query, read every payload and text a broadcast carries (a dangling or unterminated
// one is caught by the sanitizers), and hold the client to the contracts of the calls they take:
// a view's position and height only for an agent the views know, volumes and scales within their
// ranges, sound types that exist, and every cinematic mode it switches on switched off again.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qv/cinematic/CineCli.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/map/tests/support/MapFake.h"
#include "engine/services/tests/support/PostProcFake.h"
#include "engine/sound/tests/support/SndFake.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/char/cli/CharCliBroadcast.h"

struct CFuzzCineState {
    uint32_t validAgents = 0;   // bit k: agent k has a view
    int32_t mapMode = 0, avMode = 0, dnMode = 0;
    uint32_t sounds = 0;
    volatile uint32_t sink = 0;   // what the reads of payloads add up to
};
inline CFuzzCineState s_fuzzCine;

// A failed contract ends the run as a finding.
inline void FuzzCineCheck(bool ok) {
    if (!ok)
        abort();
}

inline void FuzzCineReadText(const char16_t* text) {
    FuzzCineCheck(text != nullptr);
    for (; *text; ++text)
        s_fuzzCine.sink = s_fuzzCine.sink + *text;
}

inline bool FuzzCineHasView(uint32_t agent) {
    return agent < 32 && (s_fuzzCine.validAgents >> agent & 1);
}

inline void FuzzCineBroadcast(uint32_t msgId, void* payload) {
    switch (msgId) {
        case UI_MSG_CINE_CAMERA_QUERY: {
            const CineMsgCameraQuery* query = FrameBroadcastRead<UI_MSG_CINE_CAMERA_QUERY>(payload);
            *query->eye = {300, -200, -250};
            *query->target = {10, 20, 0};
            *query->fov = 1.0f;
            return;
        }
        case UI_MSG_CINE_TEXT: {
            FuzzCineReadText(FrameBroadcastRead<UI_MSG_CINE_TEXT>(payload)->text);
            return;
        }
        case UI_MSG_CINE_CAPTION: {
            const CineMsgCaption* caption = FrameBroadcastRead<UI_MSG_CINE_CAPTION>(payload);
            FuzzCineReadText(caption->title);
            FuzzCineReadText(caption->subtitle);
            return;
        }
        case UI_MSG_CINE_FADE_IN:
            FuzzCineCheck(std::isfinite(FrameBroadcastRead<UI_MSG_CINE_FADE_IN>(payload)->seconds));
            return;
        case UI_MSG_VIEW_POINT:
            FuzzCineCheck(std::isfinite(FrameBroadcastRead<UI_MSG_VIEW_POINT>(payload)->amplitude));
            return;
        case UI_MSG_CINE_FADE_OUT:
            s_fuzzCine.sink =
                s_fuzzCine.sink + FrameBroadcastRead<UI_MSG_CINE_FADE_OUT>(payload)->colour;
            return;
        case UI_MSG_CINE_SHAKE_SMOOTH:
            FuzzCineCheck(
                std::isfinite(FrameBroadcastRead<UI_MSG_CINE_SHAKE_SMOOTH>(payload)->amplitude));
            return;
        case UI_MSG_CINE_NOTIFY:
            s_fuzzCine.sink = s_fuzzCine.sink + FrameBroadcastRead<UI_MSG_CINE_NOTIFY>(payload)->a;
            return;
        default:
            return;
    }
}

class CFuzzCineFrames final : public CFrameFake {
public:
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        FuzzCineBroadcast(msgId, payload);
    }
};
class CFuzzCineServers final : public CGcFake {
public:
    void GcSendGame(const void* record, uint32_t bytes) override {
        FuzzCineCheck(bytes == 4 && *static_cast<const uint32_t*>(record) == CINE_CMD_SKIP);
    }
};
class CFuzzCineMap final : public CMapFake {
public:
    uint32_t MapGetId() override { return 7; }
    void MapCinematicBegin() override { ++s_fuzzCine.mapMode; }
    void MapCinematicEnd() override { --s_fuzzCine.mapMode; }
    float MapQueryTerrainAltitude(const Vector2& point) override { return point.x * 0.01f; }
    void MapFadeEnvironment(uint32_t, uint32_t, float seconds) override {
        FuzzCineCheck(seconds >= 0);
    }
    void MapSetTerrainFlag(uint32_t) override {}
};
class CFuzzCineViews final : public CAvFake {
public:
    void AvCinematicBegin() override { ++s_fuzzCine.avMode; }
    void AvCinematicEnd() override { --s_fuzzCine.avMode; }
    uint32_t AvValidate(uint32_t agent) override { return uint32_t(FuzzCineHasView(agent)); }
    void AvGetPosition(Vector3* out, uint32_t agent) override {
        FuzzCineCheck(FuzzCineHasView(agent));   // the views assert it
        *out = {float(agent) * 50, -float(agent) * 30, 0};
    }
    float AvGetHeight(uint32_t agent) override {
        FuzzCineCheck(FuzzCineHasView(agent));
        return 60.0f + float(agent);
    }
    void AvCharSetFade(uint32_t, float opacity, uint32_t) override {
        FuzzCineCheck(opacity >= 0 && opacity <= 1);
    }
    void AvCharRefreshWeapons(uint32_t, bool) override {}
    void AvCharPlayCustomAnim(uint32_t, uint32_t, bool, uint32_t) override {}
    void AvCharEndCustomAnim(uint32_t) override {}
    void AvCharModelSeqPlay(uint32_t, uint32_t, bool) override {}
    void AvCharModelSeqStop(uint32_t, uint32_t) override {}
    void AvCharModelSeqSetTime(uint32_t, uint32_t, float value) override {
        FuzzCineCheck(std::isfinite(value));
    }
    void AvCharSetLipSyncSound(uint32_t, HHandle sound) override {
        FuzzCineCheck(sound != nullptr);
    }
    void AvCharStopLipSync(uint32_t) override {}
};
class CFuzzCineSounds final : public CSndFake {
public:
    float SndGetVolume(uint32_t type) override {
        FuzzCineCheck(type < 5);
        return 0.5f;
    }
    void SndSetVolume(uint32_t type, float volume) override {
        FuzzCineCheck(type < 5 && volume >= 0 && volume <= 1);
    }
    void SndFadeType(uint32_t type, float scale, uint32_t) override {
        FuzzCineCheck(type < 5 && scale >= 0 && scale <= 1);
    }
    HSound SndPlay(const char16_t* file, uint32_t) override {
        FuzzCineReadText(file);
        ++s_fuzzCine.sounds;
        return reinterpret_cast<HSound>(uintptr_t(s_fuzzCine.sounds));
    }
    HSound SndPlay3d(const char16_t* file, uint32_t, const Vector3* position, float) override {
        FuzzCineReadText(file);
        FuzzCineCheck(std::isfinite(position->x) && std::isfinite(position->z));
        ++s_fuzzCine.sounds;
        return reinterpret_cast<HSound>(uintptr_t(s_fuzzCine.sounds));
    }
    void SndSetSoundVolume(HSound, float volume) override {
        FuzzCineCheck(volume >= 0 && volume <= 1);
    }
    void SndStop(HSound, uint32_t) override {}
    void SndRelease(HSound) override {}
    void SndRegisterCallback(FSndCallback, uint32_t, uint32_t) override {}
    void SndUnregisterCallback(uint32_t) override {}
    void SndSetVariable(uint32_t, int32_t) override {}
};
class CFuzzCinePostProc final : public CPostProcFake {
public:
    void PostProcFadeIn(float seconds) override { FuzzCineCheck(std::isfinite(seconds)); }
    void PostProcFadeOut(float seconds) override { FuzzCineCheck(std::isfinite(seconds)); }
    void PostProcAnimateBloom(float amount) override { FuzzCineCheck(std::isfinite(amount)); }
    void PostProcSetEffectA(float, float) override {}
    void PostProcSetEffectColor(float, uint32_t, float) override {}
};
class CFuzzCineDownloads final : public CDownloadFake {
public:
    void DnSetCinematicMode(uint32_t on) override { s_fuzzCine.dnMode += on ? 1 : -1; }
};

// The owners' fakes, installed while one input runs.
struct CFuzzCineFakes {
    CFuzzCineFrames frames;
    CFuzzCineServers servers;
    CFuzzCineMap map;
    CFuzzCineViews views;
    CFuzzCineSounds sounds;
    CFuzzCinePostProc postProc;
    CFuzzCineDownloads downloads;
};

// Every mode the cinematic switched on is switched off with it, each at most once on; after a
// reset all are off.
inline void FuzzCineCheckModes(bool reset) {
    FuzzCineCheck(s_fuzzCine.mapMode == 0 || s_fuzzCine.mapMode == 1);
    FuzzCineCheck(s_fuzzCine.avMode == s_fuzzCine.mapMode);
    FuzzCineCheck(s_fuzzCine.dnMode == s_fuzzCine.mapMode);
    FuzzCineCheck(!reset || s_fuzzCine.mapMode == 0);
}

// The camera the game view would take: finite, in front of a sane field of view.
inline void FuzzCineCheckCamera(const Vector3& position, const Vector3& lookAt, float fov) {
    FuzzCineCheck(std::isfinite(position.x) && std::isfinite(position.y) &&
                  std::isfinite(position.z));
    FuzzCineCheck(std::isfinite(lookAt.x) && std::isfinite(lookAt.y) && std::isfinite(lookAt.z));
    FuzzCineCheck(fov >= 0.52f && fov <= 2.36f);
}

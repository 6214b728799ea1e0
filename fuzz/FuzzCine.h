// fuzz/FuzzCine.h: the world the cinematic targets give the cinematic client. It answers the
// camera query, reads every payload and text a broadcast carries (a dangling or unterminated one
// is caught by the sanitizers), and holds the client to the contracts of the calls it stands for:
// a view's position and height only for an agent the views know, volumes and scales within their
// ranges, sound types that exist, and every cinematic mode it switches on switched off again.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliWorld.h"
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

inline const CineCliWorld* FuzzCineWorld() {
    static const CineCliWorld s_world = {
        FuzzCineBroadcast,
        [](const void* record, uint32_t bytes) {
            FuzzCineCheck(bytes == 4 && *static_cast<const uint32_t*>(record) == CINE_CMD_SKIP);
        },
        [] { return uint32_t(7); },
        [] { ++s_fuzzCine.mapMode; },
        [] { --s_fuzzCine.mapMode; },
        [](const Vector2& point, float) { return point.x * 0.01f; },
        [](uint32_t, uint32_t, float seconds) { FuzzCineCheck(seconds >= 0); },
        [](uint32_t) {},
        [] { ++s_fuzzCine.avMode; },
        [] { --s_fuzzCine.avMode; },
        [](uint32_t agent) { return uint32_t(FuzzCineHasView(agent)); },
        [](Vector3* out, uint32_t agent) {
            FuzzCineCheck(FuzzCineHasView(agent));   // the views assert it
            *out = {float(agent) * 50, -float(agent) * 30, 0};
        },
        [](uint32_t agent) {
            FuzzCineCheck(FuzzCineHasView(agent));
            return 60.0f + float(agent);
        },
        [](uint32_t, float opacity, uint32_t) { FuzzCineCheck(opacity >= 0 && opacity <= 1); },
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](uint32_t, uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t, float value) { FuzzCineCheck(std::isfinite(value)); },
        [](uint32_t, HSound sound) { FuzzCineCheck(sound != nullptr); },
        [](uint32_t) {},
        [](uint32_t type) {
            FuzzCineCheck(type < 5);
            return 0.5f;
        },
        [](uint32_t type, float volume) { FuzzCineCheck(type < 5 && volume >= 0 && volume <= 1); },
        [](uint32_t type, float scale, uint32_t) {
            FuzzCineCheck(type < 5 && scale >= 0 && scale <= 1);
        },
        [](const char16_t* file, uint32_t) {
            FuzzCineReadText(file);
            ++s_fuzzCine.sounds;
            return reinterpret_cast<HSound>(uintptr_t(s_fuzzCine.sounds));
        },
        [](const char16_t* file, uint32_t, const Vector3* position, float) {
            FuzzCineReadText(file);
            FuzzCineCheck(std::isfinite(position->x) && std::isfinite(position->z));
            ++s_fuzzCine.sounds;
            return reinterpret_cast<HSound>(uintptr_t(s_fuzzCine.sounds));
        },
        [](HSound, float volume) { FuzzCineCheck(volume >= 0 && volume <= 1); },
        [](HSound, uint32_t) {},
        [](HSound) {},
        [](FCineSndCallback, uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](uint32_t, int32_t) {},
        [](float seconds) { FuzzCineCheck(std::isfinite(seconds)); },
        [](float seconds) { FuzzCineCheck(std::isfinite(seconds)); },
        [](float amount) { FuzzCineCheck(std::isfinite(amount)); },
        [](float, float) {},
        [](float, uint32_t, float) {},
        [](uint32_t on) { s_fuzzCine.dnMode += on ? 1 : -1; },
    };
    return &s_world;
}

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

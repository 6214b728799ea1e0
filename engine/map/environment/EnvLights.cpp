// engine/map/environment/EnvLights.cpp: the environment's directional lights: the sun in the
// default light zone, its copy in zone 1, and in zone 0 a white light that turns with the camera.
// Created from the global settings at bind; the blend pushes only what changed.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/GrLight.h"
#include "engine/map/environment/EnvInt.h"

namespace {

// The camera light's share of the sun's intensity: a sun at 2 gives it 0.7.
constexpr float ZONE0_INTENSITY = 0.35f;
constexpr float ZONE0_TILT = 1.0471976f;   // pi / 3
const uint8_t WHITE[3] = {255, 255, 255};

// Settings keep blue, green, red; the renderer takes red, green, blue.
struct CRgb {
    // Swaps the outer two bytes, so {10, 20, 30} becomes {30, 20, 10}.
    explicit CRgb(const uint8_t bgr[3]) : rgb{bgr[2], bgr[1], bgr[0]} {}
    uint8_t rgb[3];
};

}   // namespace

// The sun moves in the x-z plane: angle 0 gives (1, 0, 0) and a quarter turn gives (0, 0, 1). The
// result has unit length.
Vector3 EnvSunDirection(float angle) {
    return {std::cos(angle), 0, std::sin(angle)};
}

static void EnvLightsSetDirection(HHandle light, const Vector3& direction) {
    const float dir[3] = {direction.x, direction.y, direction.z};
    GrLightSetDirection(light, dir, 0);
}

// Pushes the full starting state, because EnvLightsUpdate sends only differences. The exception is
// the camera light, which gets no direction here: it depends on the view and is set by the first
// update with a horizontal view component.
void EnvLightsCreate(EnvLights* lights, const RectF& rect, const EnvSettings& global) {
    lights->sunDirection = EnvSunDirection(global.sunAngle);
    const CRgb sun(global.sunColor);
    const CRgb ambient(global.ambientColor);
    lights->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, sun.rgb, global.sunIntensity);
    EnvLightsSetDirection(lights->sunLight, lights->sunDirection);
    GrLightSetColor2(lights->sunLight, ambient.rgb, global.ambientIntensity);
    lights->zone0 = GrLightZoneCreate(0);
    lights->zone0Light = GrLightCreateInZone(lights->zone0, GR_LIGHT_DIRECTIONAL, WHITE,
                                             global.sunIntensity * ZONE0_INTENSITY);
    lights->zone1 = GrLightZoneCreate(1);
    lights->zone1Light =
        GrLightCreateInZone(lights->zone1, GR_LIGHT_DIRECTIONAL, sun.rgb, global.sunIntensity);
    EnvLightsSetDirection(lights->zone1Light, lights->sunDirection);
    GrLightSetColor2(lights->zone1Light, ambient.rgb, global.ambientIntensity);
    GrLightZoneSetPartition(nullptr, &rect, 32);
}

// v rotated by angle about the unit axis (Rodrigues).
static Vector3 EnvRotate(const Vector3& v, const Vector3& axis, float angle) {
    // Sums v * cos, (axis x v) * sin and axis * (axis . v) * (1 - cos). The axis must have unit
    // length, or the result is scaled as well as turned.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    const Vector3 cross = {axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z,
                           axis.x * v.y - axis.y * v.x};
    return {v.x * c + cross.x * s + axis.x * dot * (1 - c),
            v.y * c + cross.y * s + axis.y * dot * (1 - c),
            v.z * c + cross.z * s + axis.z * dot * (1 - c)};
}

// previous must be the settings last sent to the lights; if it runs ahead of them, a change
// compares as equal and the lights keep their old values.
void EnvLightsUpdate(EnvLights* lights, const Vector3& view, const EnvSettings& previous,
                     const EnvSettings& next) {
    lights->sunDirection = EnvSunDirection(next.sunAngle);
    if (memcmp(next.sunColor, previous.sunColor, 3) || next.sunIntensity != previous.sunIntensity) {
        const CRgb sun(next.sunColor);
        GrLightSetColor(lights->sunLight, sun.rgb, next.sunIntensity);
        GrLightSetColor(lights->zone1Light, sun.rgb, next.sunIntensity);
        // The camera light stays white but follows the sun's intensity, so it is refreshed
        // together with the two sun lights.
        GrLightSetColor(lights->zone0Light, WHITE, next.sunIntensity * ZONE0_INTENSITY);
    }
    if (memcmp(next.ambientColor, previous.ambientColor, 3) ||
        next.ambientIntensity != previous.ambientIntensity) {
        const CRgb ambient(next.ambientColor);
        GrLightSetColor2(lights->sunLight, ambient.rgb, next.ambientIntensity);
        GrLightSetColor2(lights->zone1Light, ambient.rgb, next.ambientIntensity);
    }
    if (next.sunAngle != previous.sunAngle) {
        EnvLightsSetDirection(lights->sunLight, lights->sunDirection);
        EnvLightsSetDirection(lights->zone1Light, lights->sunDirection);
    }
    // Looking straight up or down leaves no horizontal axis: the light keeps its direction.
    const float horizontal = view.x * view.x + view.y * view.y;
    if (horizontal > 0) {
        const float inverse = 1 / std::sqrt(horizontal);
        // A horizontal unit axis at right angles to the view. Turning the reversed view about it
        // by 60 degrees tilts the light downwards for a level camera: view (1, 0, 0) gives axis
        // (0, -1, 0) and direction (-0.5, 0, -0.87).
        const Vector3 axis = {view.y * inverse, -view.x * inverse, 0};
        EnvLightsSetDirection(lights->zone0Light,
                              EnvRotate({-view.x, -view.y, -view.z}, axis, ZONE0_TILT));
    }
}

// The argument is one more than the member's number: 1 selects zone0 and 2 selects zone1, while 0
// returns to the default zone.
void EnvLightsSelectZone(EnvLights* lights, uint32_t zone) {
    switch (zone) {
        case 0:
            GrLightZoneResetCurrent();
            break;
        case 1:
            GrLightZoneSetCurrent(lights->zone0);
            break;
        case 2:
            GrLightZoneSetCurrent(lights->zone1);
            break;
        default:
            ASSERT_NO_CASE(zone);
    }
}

// Handles are cleared after release and null ones skipped, so this also works on lights that were
// never created, and a second call does nothing.
void EnvLightsDestroy(EnvLights* lights) {
    for (HHandle* handle : {&lights->sunLight, &lights->zone0, &lights->zone0Light, &lights->zone1,
                            &lights->zone1Light}) {
        if (*handle)
            HandleRelease(*handle);
        *handle = nullptr;
    }
}

// Stand-in for the environment of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands.
#include "engine/map/environment/Env.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Environment {
    uint32_t unused = 0;
};

namespace {
const EnvOverride* s_override = nullptr;   // main context thread only
}   // namespace

Environment* EnvCreate(const RectF& rect) {
    StubRecord("EnvCreate");
    return new Environment;
}

Environment* EnvLoad(uint32_t bytes, const void* body, const char16_t* names, Terrain* terrain,
                     Water* water) {
    StubRecordf("EnvLoad", "%u", bytes);
    return new Environment;
}

void EnvDestroy(Environment* environment) {
    ASSERT(environment);
    StubRecord("EnvDestroy");
    delete environment;
}

void EnvSetFogScale(float scale) {
    StubRecordf("EnvSetFogScale", "%g", double(scale));
}

// The built-in defaults answer for the blend until it is built.
void EnvUpdate(Environment* environment, Water* water, float seconds, const Vector3& focus,
               const Vector3& viewDirection) {
    StubRecordf("EnvUpdate", "%g (%g %g %g)", double(seconds), double(focus.x), double(focus.y),
                double(focus.z));
}

void EnvGetLighting(const Environment* environment, EnvLighting* lighting) {
    *lighting = {0xC8C8FF, 0.7f, 0xFFFF80, 0.8f, 0.7853982f};
}

Vector3 EnvGetSunDirection(const Environment* environment) {
    return {0.70710677f, 0, 0.70710677f};
}

float EnvGetWaterLevel(const Environment* environment) {
    return 0;
}

float EnvGetViewDistance(const Environment* environment) {
    return 15000;
}

void EnvGetFogColor(const Environment* environment, uint8_t color[3]) {
    color[0] = 0x80;
    color[1] = 0x80;
    color[2] = 0x60;
}

uint32_t EnvGetWaterFlags(const Environment* environment) {
    return s_override ? s_override->waterFlags : 7;
}

uint32_t EnvGetWaterReflection(const Environment* environment) {
    return s_override ? s_override->waterReflection : 0;
}

void EnvSetOverride(const EnvOverride* override) {
    s_override = override;
}

float EnvGetWindFactor(const Environment* environment) {
    return 0;
}

void EnvCollectModels(Environment* environment, const Vector3& eye, TArray<HHandle>* models) {
    StubRecordf("EnvCollectModels", "%u", models->Count());
}

void EnvSelectLightZone(Environment* environment, uint32_t zone) {
    StubRecordf("EnvSelectLightZone", "%u", zone);
}

// Stand-in for the environment of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands. Its lighting is all zero and it has no water.
#include "engine/map/environment/Env.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Environment {
    uint32_t unused = 0;
};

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

void EnvFade(Environment* environment, uint32_t fromTag, uint32_t toTag, float seconds) {
    StubRecordf("EnvFade", "%u, %u, %g", fromTag, toTag, double(seconds));
}

void EnvFireworksStart(Environment* environment, const char16_t* const textures[4],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t mode) {
    StubRecordf("EnvFireworksStart", "%s, %s, %s, %s, %s, %s, %u", StubText(textures[0]).c_str(),
                StubText(textures[1]).c_str(), StubText(textures[2]).c_str(),
                StubText(textures[3]).c_str(), StubText(skyTexture).c_str(),
                StubText(sound).c_str(), mode);
}

void EnvFireworksStop(Environment* environment) {
    StubRecord("EnvFireworksStop");
}

void EnvGetLighting(Environment* environment, uint32_t lighting[5]) {
    for (uint32_t i = 0; i < 5; ++i)
        lighting[i] = 0;
}

void EnvGetBaseLighting(Environment* environment, uint32_t lighting[5]) {
    EnvGetLighting(environment, lighting);
}

void EnvSelectLightZone(Environment* environment, uint32_t zone) {
    StubRecordf("EnvSelectLightZone", "%u", zone);
}

uint32_t EnvGetWaterKind(Environment* environment) {
    return 0;
}

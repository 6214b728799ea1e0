// Stand-in for the environment of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands.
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

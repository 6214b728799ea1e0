// Stand-in for the firework show: it records its making and draws nothing.
#include "engine/map/environment/EnvFireworks.h"

#include "platform/stub/Stub.h"

struct EnvFireworks {
    uint32_t mode = 0;
};

// Returns a real heap object, so callers can test and compare the pointer as usual; it must go
// back through EnvFireworksDestroy.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[4], const char16_t* sound,
                                 uint32_t mode) {
    // The arguments are recorded as text, the four textures first, then sound and mode.
    StubRecordf("EnvFireworksCreate", "%s, %s, %s, %s, %s, %u", StubText(textures[0]).c_str(),
                StubText(textures[1]).c_str(), StubText(textures[2]).c_str(),
                StubText(textures[3]).c_str(), StubText(sound).c_str(), mode);
    EnvFireworks* show = new EnvFireworks;
    show->mode = mode;
    return show;
}

void EnvFireworksDestroy(EnvFireworks* show) {
    StubRecord("EnvFireworksDestroy");
    delete show;
}

void EnvFireworksUpdate(EnvFireworks* show, float seconds, const Vector3& focus,
                        const Vector3& viewDirection) {}

// The list is left as it was, so a running show adds no model.
void EnvFireworksCollect(EnvFireworks* show, TArray<HHandle>* models) {}

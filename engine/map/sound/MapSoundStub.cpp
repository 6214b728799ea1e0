// Stand-in for the map sounds of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands.
#include "engine/map/sound/MapSound.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct MapSound {
    uint32_t unused = 0;
};

MapSound* MapSoundCreate(Environment* environment) {
    StubRecord("MapSoundCreate");
    return new MapSound;
}

MapSound* MapSoundLoad(uint32_t bytes, const void* body, const char16_t* names,
                       Environment* environment) {
    StubRecordf("MapSoundLoad", "%u", bytes);
    return new MapSound;
}

void MapSoundDestroy(MapSound* sound) {
    ASSERT(sound);
    StubRecord("MapSoundDestroy");
    delete sound;
}

void MapSoundSetEnabled(MapSound* sound, uint32_t exclusiveEnabled, uint32_t blendEnabled) {
    StubRecordf("MapSoundSetEnabled", "%u, %u", exclusiveEnabled, blendEnabled);
}

void MapSoundUpdate(MapSound* sound, const Vector3& target) {
    StubRecord("MapSoundUpdate");
}

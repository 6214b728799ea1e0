// Stand-in for the sound system's later parts: scripts do not run, and music and rooms record
// their calls and answer as absent.
#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"
#include "platform/stub/Stub.h"

void SndRunScripts() {}

void SndScriptStop(CSoundImp* sound, uint32_t fadeMs) {}

void SndScriptSetLocal(CSoundImp* sound, uint32_t key, int32_t value) {
    StubRecordf("SndScriptSetVar", "%#x, %d", key, value);
}

void SndMusicUpdate() {}

void SndMusicApplyVolume() {}

void SndMusicStopAll() {}

void SndMusicDeleteAll() {}

void SndMusicSetMode(int32_t mode) {
    StubRecordf("SndMusicSetMode", "%d", mode);
}

void SndMusicSetContext(int32_t context) {
    StubRecordf("SndMusicSetContext", "%d", context);
}

int32_t SndMusicLibraryState() {
    return 0;
}

void SndLoadRooms(const char16_t* path) {
    StubRecordf("SndLoadRooms", "%s", StubText(path).c_str());
}

void SndRoomOff() {}

void SndRoomBlend() {}

void SndRoomStep() {}

void SndRoomFree() {}

void SndRoomComputeOcclusion(CSoundImp* sound, SndOcclusion* occlusion) {}

void SndRoomInitOcclusion(SndOcclusion* occlusion) {
    *occlusion = {};
}

// Stand-in for music: it records its calls and answers as absent.
#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"
#include "platform/stub/Stub.h"

HMusic SndMusicPlay(const char16_t* file, const SndInfo* info) {
    StubRecordf("SndMusicPlay", "%s, %#x", StubText(file).c_str(), info->flags);
    return nullptr;
}

bool SndMusicExists(HMusic music) {
    return false;
}

void SndMusicSetVolume(HMusic music, float volume) {}

void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3) {}

void SndMusicStopAllFade(uint32_t ms) {
    StubRecordf("SndMusicStopAllFade", "%u", ms);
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

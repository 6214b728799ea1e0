// Stand-in for the sound module: records its calls until the real one exists.
#include "engine/sound/Snd.h"

#include "platform/stub/Stub.h"

void SndSetOutputMode(uint32_t mode) {
    StubRecordf("SndSetOutputMode", "%u", mode);
}

void SndSetVariable(uint32_t nameKey, uint32_t value) {
    StubRecordf("SndSetVariable", "%#x, %u", nameKey, value);
}

void SndLoadCategoryProfile(const char16_t* path) {
    StubRecordf("SndLoadCategoryProfile", "%s", StubText(path).c_str());
}

void SndLoadMixProfile(const char16_t* path) {
    StubRecordf("SndLoadMixProfile", "%s", StubText(path).c_str());
}

void SndStart(uint32_t seed) {
    StubRecordf("SndStart", "%u", seed);
}

void SndSetFocus(uint32_t focus) {
    StubRecordf("SndSetFocus", "%u", focus);
}

void SndShutdown() {
    StubRecord("SndShutdown");
}

uint32_t SndPlay(const char16_t* path, uint32_t flags) {
    StubRecordf("SndPlay", "%s, %#x", StubText(path).c_str(), flags);
    return 0;
}

// Stand-in for the sound module: records its calls until the real one exists.
#include "engine/sound/Snd.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Takes the place of sound output by handing each call, as its name and a text of its arguments,
// to the stub recorder. No state is kept between calls, so the functions work in any order, and
// two of them also assert an argument first. Calls that would yield a sound return a null handle
// and moving a sound reports false, so a caller must cope with sounds that never start.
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

void SndSetVolume(uint32_t type, float volume) {
    StubRecordf("SndSetVolume", "%u, %g", type, double(volume));
}

void SndSetMasterVolume(float volume) {
    StubRecordf("SndSetMasterVolume", "%g", double(volume));
}

void SndSetQualityPreset(uint32_t preset) {
    StubRecordf("SndSetQualityPreset", "%u", preset);
}

void SndSetOptimizeStereo(uint32_t flag) {
    StubRecordf("SndSetOptimizeStereo", "%u", flag);
}

void SndSetHardware3d(uint32_t flag) {
    StubRecordf("SndSetHardware3d", "%u", flag);
}

void SndSetEax(uint32_t flag) {
    StubRecordf("SndSetEax", "%u", flag);
}

void SndSetGlobalFocus(uint32_t flag) {
    StubRecordf("SndSetGlobalFocus", "%u", flag);
}

void SndSetWindow(uintptr_t window) {
    // Only whether a window was given goes into the record, since a handle's value differs from
    // run to run.
    StubRecordf("SndSetWindow", "%s", window ? "window" : "0");
}

// Not recorded: it runs every frame.
void SndUpdate() {
    StubRecord("SndUpdate");
}

HHandle SndPlay(const char16_t* path, uint32_t flags) {
    StubRecordf("SndPlay", "%s, 0x%x", StubText(path).c_str(), flags);
    return nullptr;
}

HSound SndPlay3d(const char16_t* path, uint32_t flags, const Vector3* position, float rangeScale) {
    // The flags are checked before the call is recorded, and a single bit from the forbidden mask
    // is enough to fail.
    ASSERT_TEXT(!(flags & SND_PLAY3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    // The position is read without a test, so it must not be null even though nothing is played.
    StubRecordf("SndPlay3d", "%s, 0x%x, (%g, %g, %g), %g", StubText(path).c_str(), flags,
                double(position->x), double(position->y), double(position->z), double(rangeScale));
    // Null is the ordinary result here, and handing it on to SndStop would trip the assertion
    // there.
    return nullptr;
}

void SndStop(HSound sound, uint32_t fadeMs) {
    ASSERT_TEXT(sound, "handle");
    // The handle is asserted but left out of the record, which holds only the fade time.
    StubRecordf("SndStop", "%u", fadeMs);
}

// No sound plays here, so no handle has one to move.
bool SndSetSoundPosition(HSound sound, const Vector3* position) {
    StubRecordf("SndSetSoundPosition", "%s, (%g, %g, %g)", sound ? "sound" : "0",
                double(position->x), double(position->y), double(position->z));
    return false;
}

void SndScriptSetVar(HSound sound, uint32_t key, int32_t value) {
    StubRecordf("SndScriptSetVar", "%s, %#x, %d", sound ? "sound" : "0", key, value);
}

void SndStopAll(uint32_t fadeMs) {
    StubRecordf("SndStopAll", "%u", fadeMs);
}

// Not recorded: it runs every frame.
void SndSetListener(const float* position, const float* direction) {
    // Three floats are read through each pointer.
    StubRecordf("SndSetListener", "%g %g %g, %g %g %g", double(position[0]), double(position[1]),
                double(position[2]), double(direction[0]), double(direction[1]),
                double(direction[2]));
}

void SndSetMusicMap(uint32_t mapId) {
    StubRecordf("SndSetMusicMap", "%u", mapId);
}

void SndSetMusicVars(uint32_t mode, uint32_t theme) {
    StubRecordf("SndSetMusicVars", "%u %u", mode, theme);
}

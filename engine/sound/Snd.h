// engine/sound/Snd.h: the sound module's start, device choice, focus and shut-down. Main context
// thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

// Output device choice, read when the sound starts.
enum : uint32_t {
    SND_OUTPUT_DEFAULT = 0,
    SND_OUTPUT_VARIABLES = 1,   // the device follows the sound variables set before the start
    SND_OUTPUT_DSOUND = 2,
    SND_OUTPUT_MUTE = 3,
    SND_OUTPUT_NONE = 4,
};

// Hashed names of the sound variables the start-up sets.
enum : uint32_t {
    SND_VAR_OUTPUT_ASIO = 0x30027bea,
    SND_VAR_OUTPUT_WINMM = 0x30311cd0,
    SND_VAR_FAST_BUFFERS = 0x636fff0f,
};

void SndSetOutputMode(uint32_t mode);
void SndSetVariable(uint32_t nameKey, uint32_t value);
// Profiles named by archive pseudo paths; an empty path marks the profile as absent.
void SndLoadCategoryProfile(const char16_t* path);
void SndLoadMixProfile(const char16_t* path);
// seed 0: take a random seed.
void SndStart(uint32_t seed);
// Whether the program has the keyboard focus.
void SndSetFocus(uint32_t focus);
void SndShutdown();

// Volumes 0..1 (the master volume is clamped there) per sound type 0..4; the quality preset
// 0..4; the four device options as the preferences keep them.
void SndSetVolume(uint32_t type, float volume);
void SndSetMasterVolume(float volume);
void SndSetQualityPreset(uint32_t preset);
void SndSetOptimizeStereo(uint32_t flag);
void SndSetHardware3d(uint32_t flag);
void SndSetEax(uint32_t flag);
void SndSetGlobalFocus(uint32_t flag);
// The window the sound device belongs to (0: none).
void SndSetWindow(uintptr_t window);
// Once a frame.
void SndUpdate();

using HSound = HHandle;   // released with HandleRelease

// Starts a sound (a file path or archive pseudo path); its handle (HandleRelease), or null.
HHandle SndPlay(const char16_t* path, uint32_t flags);
// Bits the caller may not pass to SndPlay3d: the sound system sets its 3D and position flags
// itself.
constexpr uint32_t SND_PLAY3D_NOT_ALLOWED = 0xf0000380;
// A positioned sound; a range scale of 0 keeps the sound's own range.
HSound SndPlay3d(const char16_t* path, uint32_t flags, const Vector3* position, float rangeScale);
// Moves a playing sound; false once the handle no longer has a sound.
bool SndSetSoundPosition(HSound sound, const Vector3* position);
// A local variable of the script a playing scripted sound runs.
void SndScriptSetVar(HSound sound, uint32_t key, int32_t value);
// Stops one sound, fading it out over fadeMs milliseconds; the caller still releases the handle.
void SndStop(HSound sound, uint32_t fadeMs);
// Stops every sound and the music, fading out over fadeMs milliseconds.
void SndStopAll(uint32_t fadeMs);
// The listener of 3D sounds: its position and unit looking direction.
void SndSetListener(const float position[3], const float direction[3]);

// The music of a map, and the music variables (mode and theme) that the game sets. A stand-in for
// now (SndStub.cpp).
void SndSetMusicMap(uint32_t mapId);
void SndSetMusicVars(uint32_t mode, uint32_t theme);

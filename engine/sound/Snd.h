// engine/sound/Snd.h: the sound system: start-up and device choice, sounds and positioned sounds,
// the listener, volumes, options, variables and callbacks. Main event context thread only. A
// sound's handle belongs to its caller (HandleRelease); releasing it ends a looping sound.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

using HSound = HHandle;

enum : uint32_t {
    SND_NUM_TYPES = 5,
    SND_TYPE_MUSIC = 3,
};

// Device preferences.
enum : uint32_t {
    SND_DEVICE_DEFAULT = 0,
    SND_DEVICE_FMOD = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NONE = 4,
};

// Sound variables the start-up switches set for the FMOD device.
enum : uint32_t {
    SND_VAR_OUTPUT_ASIO = 0x30027bea,
    SND_VAR_OUTPUT_WINMM = 0x30311cd0,
    SND_VAR_FAST_BUFFERS = 0x636fff0f,
    SND_VAR_MUSIC_MODE = 0x4dd95b92,
    SND_VAR_MUSIC_THEME = 0x9735747c,
    SND_VAR_MUSIC_CONTEXT = 0x9f0460ba,
};

enum : uint32_t {
    SND_FLAG_TYPE_MASK = 0x0000000f,
    SND_FLAG_LOOPING = 0x10,
    SND_FLAG_UNIQUE = 0x20,
    SND_FLAG_NO_HANDLE = 0x40,
    SND_FLAG_VOLUME = 0x80,
    SND_FLAG_PAN = 0x100,
    SND_FLAG_PITCH = 0x200,
    SND_FLAG_3D = 0x400,
    SND_FLAG_MOVING = 0x800,
    SND_FLAG_RANGE = 0x1000,
    SND_FLAG_PRIORITY = 0x2000,
    SND_FLAG_TIMED_LOOP = 0x4000,
    SND_FLAG_KEEP_MUSIC = 0x8000,
    SND_FLAG_AMPLITUDE = 0x10000,
    SND_FLAG_CATEGORY = 0x40000,
    SND_FLAG_VOLUME_ENV = 0x80000,
    SND_FLAG_PITCH_ENV = 0x100000,
    SND_FLAG_PAN_ENV = 0x200000,
    SND_FLAG_FILE_MUSIC = 0x10000000,
    SND_FLAG_COUNTED = 0x20000000,
    SND_FLAG_STREAMING = 0x40000000,
    SND_FLAG_DETACHED = 0x80000000,
};

// Bits the callers may not pass: the sound system sets them itself.
constexpr uint32_t SND_PLAY_NOT_ALLOWED = 0xf0001f80;
constexpr uint32_t SND_PLAY3D_NOT_ALLOWED = 0xf0000380;

constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;

// Life cycle. The preference and the window come before SndInitialize (seed 0: a random one).
void SndSetDevicePreference(uint32_t pref);
uint32_t SndGetDevicePreference();
void SndSetWindow(uintptr_t window);
uintptr_t SndGetWindow();
void SndInitialize(uint32_t seed);
void SndShutdown();
bool SndIsDisabled();
// Once a frame.
void SndUpdate();
void SndSetListener(const Vector3* position, const Vector3* forward);
void SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultScale);
// What SndSetRolloff last set (the start-up's model before any call).
void SndGetRolloff(float* rolloff, float* minFactor, float* maxFactor, float* defaultScale);

// Sounds: a file path or an archive pseudo path. The handle comes back even when nothing plays
// (null only with SND_FLAG_NO_HANDLE).
HSound SndPlay(const char16_t* file, uint32_t flags);
// A range scale of 0 keeps the sound's own range.
HSound SndPlay3d(const char16_t* file, uint32_t flags, const Vector3* position, float rangeScale);
// Stops the sound, fading its buffer out over fadeMs; the caller still releases the handle.
void SndStop(HSound sound, uint32_t fadeMs);
void SndStopAll(uint32_t fadeMs);
void SndDetach(HSound sound);
bool SndIsPlaying(HSound sound);
float SndGetAmplitude(HSound sound);
void SndSetSoundVolume(HSound sound, float volume);
// False once the handle no longer has a sound.
bool SndSetSoundPosition(HSound sound, const Vector3* position);
void SndScriptSetVar(HSound sound, uint32_t key, int32_t value);

// Volumes 0..1 per type 0..4 and the master volume.
void SndSetVolume(uint32_t type, float volume);
float SndGetVolume(uint32_t type);
void SndSetMasterVolume(float volume);
void SndFadeType(uint32_t type, float scale, uint32_t ms);
int32_t SndGetTypeVolumeMb(uint32_t type);
void SndSetAppActive(int32_t active);

// Options.
void SndSetQuality(int32_t level);
int32_t SndGetQuality();
void SndSetHardware3d(int32_t on);
int32_t SndGetHardware3d();
void SndSetStereo(int32_t on);
int32_t SndGetStereo();
void SndSetRoomEffects(int32_t on);
// The map's answers that occlusion needs (whether a map is up, and what blocks a line of sight),
// handed over at start-up: the map sits above the sound system. Without them nothing is occluded.
// An upcall, so a table: the sound system asks the map above it.
struct SndSightProcs {
    bool (*isCreated)();
    bool (*lineOfSight)(const Vector3& from, const Vector3& to, uint32_t flags, float* distance,
                        float extra);
};
void SndSetSightProcs(const SndSightProcs* procs);
int32_t SndGetRoomEffects();
void SndSetBackgroundSound(int32_t on);
int32_t SndGetBackgroundSound();
bool SndHasRoomEffects();
bool SndHasHardware3d();
int32_t SndGetSpeakerConfig();
int32_t SndGetMusicLibraryState();
void SndResetOptions();
// 0 voices in use, 1 streaming sounds, 2 scripted sounds, 3 cached bytes, 4 full decodes.
uint32_t SndGetStat(uint32_t index);

// Variables and callbacks.
void SndSetVariable(uint32_t key, int32_t value);
int32_t SndGetVariable(uint32_t key);
void SndSetMusicVars(int32_t mode, int32_t theme);
int32_t SndGetMusicMode();
int32_t SndGetMusicTheme();
void SndSetMusicContext(int32_t value);
using FSndCallback = void (*)(uint32_t user);
void SndRegisterCallback(FSndCallback fn, uint32_t id, uint32_t user);
void SndUnregisterCallback(uint32_t id);
void SndInvokeCallback(uint32_t id);

// Profiles named by paths or archive pseudo paths, read before SndInitialize.
void SndLoadCategories(const char16_t* path);
bool SndLoadRooms(const char16_t* path);   // false without a room

// The categories the profile named, in name order, for tuning them live: at most max of them go
// to out; returns how many there are. A category's volume (millibels) applies to the sounds that
// start after it changes.
struct SndCategoryInfo {
    uint32_t id;
    char name[8];
    int32_t volume;
};
uint32_t SndGetCategories(SndCategoryInfo* out, uint32_t max);
void SndSetCategoryVolume(uint32_t id, int32_t mb);

// Volume scale: millibels, 0 full, -10000 silent.
int32_t SndVolumeToMb(float volume);
float SndMbToVolume(int32_t mb);

// Tests of the sound's callers: observer sees every play that reaches the cache, with the play's
// flags and, for a 3D play, its position and range scale (null: none).
using FSndPlayObserver = void (*)(const char16_t* path, uint32_t flags, const float* position,
                                  float rangeScale);
void SndSetPlayObserver(FSndPlayObserver observer);

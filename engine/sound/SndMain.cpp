// The sound system: device choice, the per-frame update, the listener, volumes, options,
// variables and callbacks. Main event context thread only; the decode thread reads the device,
// the clock and the preset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Time.h"
#include "engine/sound/SndInt.h"

namespace {

// Keeps the sound settings and the current output device in one lazily built state object, and
// hands playback, music, cache and room work to the other sound modules. SndInitialize picks and
// opens a device, SndUpdate then runs once per tick, and SndShutdown puts the null device back.
// Because a device object is always set, calls made before start or after a failure still have a
// target. Options can change while sound runs; the stereo and 3D hardware switches close and
// re-open the device. Playback goes through handles whose sound pointer becomes null once the
// sound is gone or detached.
constexpr int32_t VOICE_LIMITS[5] = {28, 36, 44, 60, 92};
// Indexed by quality, 0 to 4. The last two values of a row are a squared distance and a cosine, so
// they compare directly with a squared length and a dot product. In row 2, 576 is 24 units squared
// and 0.9781476 is the cosine of 12 degrees.
constexpr SndPreset PRESETS[5] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.97029573f}, {8, 60, 150, 50, 6, 900.0f, 0.97437006f},
    {10, 40, 100, 0, 8, 576.0f, 0.97814760f},   {12, 30, 50, 0, 10, 324.0f, 0.98162718f},
    {14, 20, 25, 0, 12, 144.0f, 0.98480773f},
};
// Caps the step reported after a stall: a two-second hitch counts as 200 ms, so time-based changes
// do not jump.
constexpr uint32_t MAX_ELAPSED_MS = 200;
constexpr int32_t HARDWARE_2D_VOICES = 28;

struct CCallback {
    uint32_t id;
    FSndCallback fn;
    uint32_t user;
};

// All state shared by the functions here. The defaults have to agree with each other: the preset
// is row 2 because quality starts at 2, and maxDistanceSq is the square of maxFactor times
// defaultScale, 100 * 1080 = 108000.
struct CSound {
    SndDev* device = SndGetNullDev();
    int32_t volume[SND_NUM_TYPES] = {};
    uint32_t preference = SND_DEVICE_DEFAULT;
    uintptr_t window = 0;
    SndFader faders[SND_NUM_TYPES];
    int32_t quality = 2;
    uint32_t voiceCount = 32;
    // 2 means 3D hardware is switched off; 0 and 1 mean it is on, with enough or too few 2D
    // hardware voices. UpdateHardwareMode derives it.
    uint32_t hardwareMode = 2;
    SndPreset preset = PRESETS[2];
    Vector3 listener = {0, 0, 0};
    Vector3 forward = {0, 1, 0};
    // Set by each SndSetListener call and cleared on commit, so outside the FMOD device a commit
    // needs a fresh listener as well as the dirty mark.
    bool listenerSet = false;
    bool listenerDirty = false;
    int32_t roomEffects = 0;
    int32_t hardware3d = 0;
    int32_t background = 0;
    int32_t stereo = 0;
    int32_t appActive = 1;
    uint32_t now = 0;
    uint32_t elapsed = 0;
    uint32_t lastUpdate = 0;
    bool updated = false;
    uint32_t lastCommit = 0;
    uint32_t lastRefresh = 0;
    bool refreshed = false;
    float rolloff = 1.0f;
    float minFactor = 0.3f;
    float maxFactor = 100.0f;
    float defaultScale = 1080.0f;
    float maxDistanceSq = 108000.0f * 108000.0f;
    float loadFactor = 1.0f;
    std::unordered_map<uint32_t, int32_t> variables;
    std::vector<CCallback> callbacks;
    CRandom random;
    uint32_t (*clock)() = TimeGetMs;
};

// Built on first use, so the state exists even when another static initializer calls in early.
CSound& Snd() {
    static CSound snd;
    return snd;
}

// Derives the mode from the option and the current device. Turning 3D hardware off also clears the
// room effects option, not just the running effect. With it on, a device reporting 28 or more 2D
// voices gives mode 0, and one reporting 27 gives mode 1.
void UpdateHardwareMode() {
    CSound& snd = Snd();
    if (!snd.hardware3d) {
        snd.hardwareMode = 2;
        snd.roomEffects = 0;
        SndRoomOff();
    } else {
        snd.hardwareMode = snd.device->GetHw2dVoices() >= HARDWARE_2D_VOICES ? 0 : 1;
    }
}

// Must follow a change of mode, quality or device. At quality 2, mode 2 allows 44 voices and mode
// 1 allows 28 whatever the quality. Mode 0 takes the device's 3D count up to the quality limit: 32
// reported gives 32, 64 gives 44, and a negative count gives 0.
void UpdateVoiceCount() {
    CSound& snd = Snd();
    auto limit = uint32_t(VOICE_LIMITS[snd.quality]);
    if (snd.hardwareMode == 2)
        snd.voiceCount = limit;
    else if (snd.hardwareMode == 1)
        snd.voiceCount = uint32_t(VOICE_LIMITS[0]);
    else
        snd.voiceCount = std::min(uint32_t(std::max(0, snd.device->GetHw3dVoices())), limit);
}

// Sends the default rolloff to a newly opened device, which has not received any settings yet, and
// marks the listener set and dirty so that a coming SndUpdate commits it. Rolloff values chosen
// earlier by the caller are replaced.
void ResetListener() {
    const Vector3 origin = {0, 0, 0};
    const Vector3 ahead = {0, 1, 0};
    SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    SndSetListener(&origin, &ahead);
    SndMarkListenerDirty();
}

// Stores the device before opening it, and passes the stereo choice first so that it is in place
// when Initialize runs. On false, the full shutdown has already run and the null device is
// current, so callers just return.
bool OpenDevice(SndDev* device, const char* failText) {
    CSound& snd = Snd();
    snd.device = device;
    device->SetForceStereo(snd.stereo != 0);
    if (!device->Initialize()) {
        LogMsg(2, "%s", failText);
        // The device did not open: none of it is left to close.
        snd.device = SndGetNullDev();
        SndShutdown();
        return false;
    }
    return true;
}

// Re-opens the output after an option change while keeping callbacks, variables and volumes.
// Sounds and music go first, then the decode thread stops, then the cached audio is dropped. The
// thread reads the device, so it must have ended before the device shuts down.
void Reinitialize() {
    CSound& snd = Snd();
    SndResetAll();
    SndMusicDeleteAll();
    snd.device->ClearFailure();
    SndDecodeThreadStop();
    SndCacheDropAudio();
    ASSERT_TEXT(!SndCacheGetBytes(), "!s_cacheBytes");
    // Read before the device is replaced below, since the current device is the only record of
    // muting consulted here.
    bool mute = snd.device == SndGetMuteDev();
    snd.device->Shutdown();
    // A muted system stays muted: the options that re-open the device change real outputs only.
    SndDev* device = mute ? SndGetMuteDev()
                     : (snd.preference != SND_DEVICE_DSOUND && snd.hardwareMode == 2)
                         ? SndGetFmodDev()
                         : SndGetDsDev();
    if (!OpenDevice(device, "Sound failed to re-initialize"))
        return;
    if (!SndDecodeThreadStart()) {
        LogMsg(2, "Sound decode thread failed to re-initialize");
        SndShutdown();
        return;
    }
    // The voice count may depend on the 3D voices of the device just opened, so it is worked out
    // again only now.
    UpdateVoiceCount();
    ResetListener();
}

void ApplyTypeVolume(uint32_t type) {
    SndCacheUpdateTypeVolume(type);
    SndMusicUpdateTypeVolume(type);
}

// Clamps to 0..1 and compares in converted units, so a change too small to alter the stored
// integer does not touch the playing sounds.
void SetVolumeMb(uint32_t type, float volume) {
    CSound& snd = Snd();
    int32_t mb = SndVolumeToMb(std::clamp(volume, 0.0f, 1.0f));
    if (mb == snd.volume[type])
        return;
    snd.volume[type] = mb;
    ApplyTypeVolume(type);
}

}   // namespace

// Passing null restores the system millisecond clock.
void SndSetClock(uint32_t (*clock)()) {
    Snd().clock = clock ? clock : TimeGetMs;
}

SndDev* SndGetDevice() {
    return Snd().device;
}

uint32_t SndGetNow() {
    return Snd().now;
}

uint32_t SndGetElapsed() {
    return Snd().elapsed;
}

// Points into the live state: the address stays valid, but the contents change when SndSetListener
// accepts a new position.
const Vector3* SndGetListenerPosition() {
    return &Snd().listener;
}

float SndGetMaxDistanceSq() {
    return Snd().maxDistanceSq;
}

float SndGetMaxFactor() {
    return Snd().maxFactor;
}

const SndPreset* SndGetPreset() {
    return &Snd().preset;
}

uint32_t SndGetHardwareMode() {
    return Snd().hardwareMode;
}

float SndGetLoadFactor() {
    return Snd().loadFactor;
}

void SndSetLoadFactor(float factor) {
    Snd().loadFactor = factor;
}

int32_t SndGetAppActive() {
    return Snd().appActive;
}

uint32_t SndGetVoiceCount() {
    return Snd().voiceCount;
}

void SndMarkListenerDirty() {
    Snd().listenerDirty = true;
}

CRandom* SndGetRandom() {
    return &Snd().random;
}

void SndSetDevicePreference(uint32_t pref) {
    Snd().preference = pref;
}

uint32_t SndGetDevicePreference() {
    return Snd().preference;
}

void SndSetWindow(uintptr_t window) {
    Snd().window = window;
}

uintptr_t SndGetWindow() {
    return Snd().window;
}

// Only the null device counts as disabled; a muted device still runs the whole playback path.
bool SndIsDisabled() {
    return Snd().device == SndGetNullDev();
}

// Call after the preference, window and options are set. If opening the device or starting the
// decode thread fails, everything is shut down and sound stays disabled, with no error returned;
// SndIsDisabled tells the result.
void SndInitialize(uint32_t seed) {
    CSound& snd = Snd();
    // Read first because the faders below start from this time.
    snd.now = snd.clock();
    SndSetVariable(0x30001f5e, 0);
    // A zero seed asks for a random one, so a repeatable sequence needs a nonzero seed.
    snd.random.Seed(int32_t(seed ? seed : RandUnsigned()));
    SndCacheSetBudget();
    for (SndFader& fader : snd.faders)
        fader.StartFade(1.0f, 0, snd.now);
    SndDev* device;
    switch (snd.preference) {
        case SND_DEVICE_DEFAULT:
            device = snd.hardwareMode == 2 ? SndGetFmodDev() : SndGetDsDev();
            break;
        case SND_DEVICE_FMOD:
            device = SndGetFmodDev();
            break;
        case SND_DEVICE_DSOUND:
            device = SndGetDsDev();
            break;
        case SND_DEVICE_MUTE:
            device = SndGetMuteDev();
            break;
        // Leaves the null device current without starting the decode thread.
        case SND_DEVICE_NONE:
            snd.device = SndGetNullDev();
            return;
        default:
            device = snd.device;
            break;
    }
    if (!OpenDevice(device, "Sound failed to init"))
        return;
    if (!SndDecodeThreadStart()) {
        LogMsg(2, "Sound decode thread failed to init");
        SndShutdown();
        return;
    }
    // Needs the opened device, whose voice counts decide the mode; the voice count in turn depends
    // on that mode.
    UpdateHardwareMode();
    UpdateVoiceCount();
    ResetListener();
    OsSetSoundInfo(snd.device->GetDeviceName(), snd.device->GetVendorName(),
                   uint32_t(snd.device->GetHw2dVoices()), uint32_t(snd.device->GetHw3dVoices()),
                   uint32_t(snd.device->GetEaxLevel()));
    SndSetVariable(SND_VAR_MUSIC_MODE, 0);
    SndSetVariable(SND_VAR_MUSIC_THEME, 0);
    SndSetVariable(SND_VAR_MUSIC_CONTEXT, 0);
}

// Also empties callbacks and variables, so both must be registered or set again before a restart;
// volumes, quality and the device preference survive. The decode thread stops before the cache is
// freed and the device closed, and the null device is put in place last.
void SndShutdown() {
    CSound& snd = Snd();
    snd.callbacks.clear();
    snd.variables.clear();
    SndDeleteAll();
    SndMusicDeleteAll();
    snd.device->ClearFailure();
    SndDecodeThreadStop();
    SndCacheDeleteAll();
    ASSERT_TEXT(!SndCacheGetBytes(), "!s_cacheBytes");
    snd.device->Shutdown();
    SndRoomFree();
    SndCategoryDeleteAll();
    snd.device = SndGetNullDev();
}

void SndUpdate() {
    CSound& snd = Snd();
    snd.now = snd.clock();
    // The first tick has no earlier time to measure from, so it reports zero elapsed.
    if (!snd.updated) {
        snd.lastUpdate = snd.now;
        snd.updated = true;
    }
    // Unsigned subtraction carries across the clock's wrap: from 0xFFFFFFFB to 5 is 10 ms. A clock
    // that steps back gives a negative difference, which becomes 0.
    snd.elapsed = std::min(uint32_t(std::max(0, int32_t(snd.now - snd.lastUpdate))),
                           uint32_t(MAX_ELAPSED_MS));
    SndDecodeHousekeeping();
    SndCheckFinished();
    SndCacheStepPending();
    SndRunScripts();
    int32_t sinceCommit = int32_t(snd.now - snd.lastCommit);
    // In mode 2, qualities 0 and 1 drop an early dirty mark, so commits wait for the interval;
    // higher qualities let it through at once. In the hardware modes the interval only adds a mark
    // and never removes one.
    if (snd.hardwareMode == 2) {
        if (sinceCommit >= int32_t(snd.preset.listenerSoftwareMs))
            snd.listenerDirty = true;
        else if (snd.quality < 2)
            snd.listenerDirty = false;
    } else if (sinceCommit >= int32_t(snd.preset.listenerHardwareMs)) {
        snd.listenerDirty = true;
    }
    // The FMOD device gets the listener on every tick. For the others, a dirty mark without a new
    // SndSetListener call stays pending. Voices are allocated only as part of a commit, after the
    // listener has been updated.
    if (snd.device == SndGetFmodDev() || (snd.listenerDirty && snd.listenerSet)) {
        snd.device->UpdateListener(&snd.listener, &snd.forward);
        SndRoomBlend();
        SndAllocateVoices();
        snd.listenerDirty = false;
        snd.listenerSet = false;
        snd.lastCommit = snd.now;
    }
    SndStepEnvelopes();
    SndRoomStep();
    SndUpdateOcclusions();
    SndMusicUpdate();
    if (!snd.refreshed) {
        snd.lastRefresh = snd.now;
        snd.refreshed = true;
    }
    if (int32_t(snd.now - snd.lastRefresh) >= int32_t(snd.preset.stepMs)) {
        snd.lastRefresh = snd.now;
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
            // Type volumes are pushed to sounds and music only while a fade runs, and no more
            // often than the preset's step.
            if (!snd.faders[type].IsActive())
                continue;
            snd.faders[type].Advance(snd.now);
            ApplyTypeVolume(type);
        }
    }
    SndCacheTrim();
    uint32_t used = SndCountVoices();
    // With no voices available the ratio counts as full, which avoids dividing by zero and pulls
    // the load factor down.
    float ratio = snd.voiceCount ? float(used) / float(snd.voiceCount) : 1.0f;
    float free = 1.0f - std::clamp(ratio, 0.0f, 1.0f);
    float seconds = float(snd.elapsed) / 1000.0f;
    // Follows the free share of voices slowly upward and quickly downward, ignoring gaps up to
    // 0.1. Over a 100 ms tick from 0.5, a free share of 0.9 adds 0.1 * 0.03 = 0.003, while a free
    // share of 0.1 removes 0.1 * 0.4 = 0.04.
    if (free > snd.loadFactor + 0.1f)
        snd.loadFactor += seconds * std::min(free - snd.loadFactor, 0.03f);
    else if (free < snd.loadFactor - 0.1f)
        snd.loadFactor -= seconds * std::min(snd.loadFactor - free, 0.5f);
    snd.loadFactor = std::clamp(snd.loadFactor, 0.0f, 1.0f);
    SndCategoryUpdateLimits();
    snd.device->Update();
    // Checked after the device's own update, so a failure raised there turns sound off in the same
    // tick.
    if (snd.device->HasFailed()) {
        LogMsg(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    snd.lastUpdate = snd.now;
}

void SndSetListener(const Vector3* position, const Vector3* forward) {
    CSound& snd = Snd();
    // Set even when the move is too small to store, so that a commit can still go ahead with the
    // old position.
    snd.listenerSet = true;
    float dx = position->x - snd.listener.x;
    float dy = position->y - snd.listener.y;
    float dz = position->z - snd.listener.z;
    float dot =
        snd.forward.x * forward->x + snd.forward.y * forward->y + snd.forward.z * forward->z;
    // Compares squared lengths, which saves a square root. At quality 2 a move must exceed 24
    // units to count on distance alone; smaller moves are measured from the last stored position,
    // so slow drift still adds up.
    if (dx * dx + dy * dy + dz * dz > snd.preset.positionThresholdSq ||
        std::fabs(dot) < snd.preset.orientationCos) {
        snd.listener = *position;
        snd.forward = *forward;
    }
}

// Takes a rolloff from 0 to 10. The audible limit is cached as a square for distance tests, and
// the device is told at once rather than at the next commit.
void SndSetRolloff(float rolloff, float minFactor, float maxFactor, float defaultScale) {
    ASSERT_TEXT(rolloff >= 0, "rolloff >= 0");
    ASSERT_TEXT(rolloff <= 10, "rolloff <= 10");
    CSound& snd = Snd();
    snd.listenerDirty = true;
    snd.rolloff = rolloff;
    snd.minFactor = minFactor;
    snd.maxFactor = maxFactor;
    snd.defaultScale = defaultScale;
    float distance = maxFactor * defaultScale;
    snd.maxDistanceSq = distance * distance;
    snd.device->Set3dSettings(rolloff, minFactor, maxFactor, defaultScale);
}

void SndGetRolloff(float* rolloff, float* minFactor, float* maxFactor, float* defaultScale) {
    const CSound& snd = Snd();
    *rolloff = snd.rolloff;
    *minFactor = snd.minFactor;
    *maxFactor = snd.maxFactor;
    *defaultScale = snd.defaultScale;
}

// Handles.
namespace {

CSoundHandle* HandleObject(HSound sound) {
    return static_cast<CSoundHandle*>(HandleGet(sound, HandleKey("asnd")));
}

// Gives null once the handle no longer has a sound, which callers treat as a normal case and not
// an error.
CSoundImp* SoundOf(HSound sound) {
    ASSERT_TEXT(sound, "handle");
    return HandleObject(sound)->m_sound;
}

// Shared by all play calls. It edits the caller's info in place, so flags may differ afterwards.
// Without a handle the sound is marked detached and may not loop, as the caller would have nothing
// to stop it with.
HSound PlayEx(const char16_t* file, SndInfo* info) {
    ASSERT_TEXT(file, "filename");
    HSound handle = nullptr;
    CSoundHandle* object = nullptr;
    if (info->flags & SND_FLAG_NO_HANDLE) {
        ASSERT_TEXT((info->flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        info->flags |= SND_FLAG_DETACHED;
    } else {
        object = new CSoundHandle;
        handle = HandleCreate(object, "HSound", HandleKey("asnd"));
    }
    // Tested after the handle is made, so callers receive one even when sound is off and nothing
    // will play.
    if (SndIsDisabled())
        return handle;
    // A zero scale means no range of its own. Pan and 3D exclude each other, and pan wins.
    if (info->rangeScale == 0)
        info->flags &= ~SND_FLAG_RANGE;
    if ((info->flags & SND_FLAG_PAN) && (info->flags & SND_FLAG_3D))
        info->flags &= ~SND_FLAG_3D;
    SndCachePlay(file, object, info->flags, info);
    return handle;
}

}   // namespace

CSoundImp* SndSoundOf(HSound sound) {
    return SoundOf(sound);
}

HSound SndPlayEx(const char16_t* file, SndInfo* info) {
    return PlayEx(file, info);
}

HSound SndPlay(const char16_t* file, uint32_t flags) {
    ASSERT_TEXT(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndInfo info = {};
    info.flags = flags;
    return PlayEx(file, &info);
}

HSound SndPlay3d(const char16_t* file, uint32_t flags, const Vector3* position, float rangeScale) {
    ASSERT_TEXT(!(flags & SND_PLAY3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndInfo info = {};
    // The range flag is set here without looking at the scale; PlayEx takes it off again when
    // rangeScale is 0.
    info.flags = flags | SND_FLAG_3D | SND_FLAG_RANGE;
    info.position = *position;
    info.rangeScale = rangeScale;
    return PlayEx(file, &info);
}

// Does nothing for a sound that has already ended. The fade has to start before the delete,
// because the buffer and its current volume are reached through the sound.
void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundImp* imp = SoundOf(sound);
    if (!imp)
        return;
    SndScriptStop(imp, fadeMs);
    if (fadeMs && SndSoundGetBuffer(imp))
        SndStartFade(SndSoundGetBuffer(imp), fadeMs, SndSoundGetVolumeMb(imp));
    SndDeleteSound(imp);
}

// Fades are started first, while the sounds still exist to be found; the deletes come last.
void SndStopAll(uint32_t fadeMs) {
    SndFadeOutAll(fadeMs);
    SndMusicStopAll();
    SndDeleteAll();
    SndMusicDeleteAll();
}

// Cuts the link from both sides so that neither object keeps a pointer to the other. The sound
// itself is not stopped, but the handle reports it as not playing from then on.
void SndDetach(HSound sound) {
    CSoundHandle* object = HandleObject(sound);
    ASSERT_TEXT(object, "handle");
    if (CSoundImp* imp = object->m_sound) {
        object->m_sound = nullptr;
        SndSoundForgetHandle(imp);
    }
}

bool SndIsPlaying(HSound sound) {
    return SoundOf(sound) != nullptr;
}

float SndGetAmplitude(HSound sound) {
    CSoundImp* imp = SoundOf(sound);
    return imp ? SndSoundGetAmplitude(imp) : 0.0f;
}

void SndSetSoundVolume(HSound sound, float volume) {
    ASSERT_TEXT(volume >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    ASSERT_TEXT(volume <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    if (CSoundImp* imp = SoundOf(sound))
        SndSoundSetVolumeScale(imp, volume);
}

// False means that the sound is gone or that the move was refused.
bool SndSetSoundPosition(HSound sound, const Vector3* position) {
    CSoundImp* imp = SoundOf(sound);
    return imp && SndSoundMoveTo(imp, position);
}

void SndScriptSetVar(HSound sound, uint32_t key, int32_t value) {
    if (CSoundImp* imp = SoundOf(sound))
        SndScriptSetLocal(imp, key, value);
}

void SndSetVolume(uint32_t type, float volume) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    SetVolumeMb(type, volume);
}

// Converted back from the stored integer, so it can differ slightly from the value passed to
// SndSetVolume.
float SndGetVolume(uint32_t type) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    return std::clamp(SndMbToVolume(Snd().volume[type]), 0.0f, 1.0f);
}

void SndSetMasterVolume(float volume) {
    for (SndFader& fader : Snd().faders)
        fader.SetMaster(std::clamp(volume, 0.0f, 1.0f));
}

void SndFadeType(uint32_t type, float scale, uint32_t ms) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERT_TEXT(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    Snd().faders[type].StartFade(scale, ms, Snd().now);
}

// The user's setting and the fade offset are stored apart and only summed here, so a fade never
// overwrites the setting.
int32_t SndGetTypeVolumeMb(uint32_t type) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return Snd().faders[type].GetOffsetMb() + Snd().volume[type];
}

void SndSetAppActive(int32_t active) {
    Snd().appActive = active;
    SndApplyVolumeAll();
    SndMusicUpdateTypeVolume(SND_TYPE_MUSIC);
}

// Out-of-range levels are clamped, so 9 selects row 4. The device stays open; only the preset and
// the voice count change.
void SndSetQuality(int32_t level) {
    CSound& snd = Snd();
    if (level == snd.quality)
        return;
    snd.quality = std::clamp(level, 0, 4);
    snd.preset = PRESETS[snd.quality];
    UpdateVoiceCount();
}

int32_t SndGetQuality() {
    return Snd().quality;
}

void SndSetHardware3d(int32_t on) {
    CSound& snd = Snd();
    bool changed = snd.hardware3d != on;
    snd.hardware3d = on;
    // Must precede Reinitialize, which chooses the device from the mode. While sound is disabled
    // the option is only stored and takes effect at SndInitialize.
    UpdateHardwareMode();
    if (changed && !SndIsDisabled())
        Reinitialize();
}

int32_t SndGetHardware3d() {
    return Snd().hardware3d;
}

void SndSetStereo(int32_t on) {
    CSound& snd = Snd();
    bool changed = snd.stereo != on;
    snd.stereo = on;
    UpdateHardwareMode();
    if (changed && !SndIsDisabled())
        Reinitialize();
}

int32_t SndGetStereo() {
    return Snd().stereo;
}

void SndSetRoomEffects(int32_t on) {
    Snd().roomEffects = on;
    if (!on)
        SndRoomOff();
}

int32_t SndGetRoomEffects() {
    return Snd().roomEffects;
}

void SndSetBackgroundSound(int32_t on) {
    Snd().background = on;
}

int32_t SndGetBackgroundSound() {
    return Snd().background;
}

bool SndHasRoomEffects() {
    return Snd().device->GetEaxLevel() != 0;
}

// Requires at least 16 hardware 3D voices.
bool SndHasHardware3d() {
    return Snd().device->GetHw3dVoices() > 15;
}

int32_t SndGetSpeakerConfig() {
    return Snd().device->GetSpeakerConfig();
}

int32_t SndGetMusicLibraryState() {
    return SndMusicLibraryState();
}

// Goes through the public setters, so a running device may be re-opened here, which drops the
// sounds that are playing.
void SndResetOptions() {
    SndSetBackgroundSound(0);
    SndSetHardware3d(0);
    SndSetRoomEffects(0);
    SndSetQuality(2);
    SndSetStereo(0);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SetVolumeMb(type, 0.8f);
}

uint32_t SndGetStat(uint32_t index) {
    switch (index) {
        case 0:
            return SndCountVoices();
        case 1:
            return SndCountStreaming();
        case 2:
            return SndCountScripted();
        case 3:
            return SndCacheGetBytes();
        case 4:
            return SndCacheGetFullDecodes();
        default:
            return 0;
    }
}

// Stores the value first, then forwards mode and context to the music module; the theme is only
// stored.
void SndSetVariable(uint32_t key, int32_t value) {
    Snd().variables[key] = value;
    if (key == SND_VAR_MUSIC_MODE)
        SndMusicSetMode(value);
    else if (key == SND_VAR_MUSIC_CONTEXT)
        SndMusicSetContext(value);
}

// An unset key reads as 0, and looking it up does not add it.
int32_t SndGetVariable(uint32_t key) {
    auto found = Snd().variables.find(key);
    return found == Snd().variables.end() ? 0 : found->second;
}

void SndSetMusicVars(int32_t mode, int32_t theme) {
    SndSetVariable(SND_VAR_MUSIC_MODE, mode);
    SndSetVariable(SND_VAR_MUSIC_THEME, theme);
}

int32_t SndGetMusicMode() {
    return SndGetVariable(SND_VAR_MUSIC_MODE);
}

int32_t SndGetMusicTheme() {
    return SndGetVariable(SND_VAR_MUSIC_THEME);
}

void SndSetMusicContext(int32_t value) {
    SndSetVariable(SND_VAR_MUSIC_CONTEXT, value);
}

void SndRegisterCallback(FSndCallback fn, uint32_t id, uint32_t user) {
    ASSERT_TEXT(fn, "fn");
    Snd().callbacks.push_back({id, fn, user});
}

// Removes only the earliest entry with this id; a duplicate registered later remains and becomes
// the one that is called.
void SndUnregisterCallback(uint32_t id) {
    auto& callbacks = Snd().callbacks;
    auto found = std::find_if(callbacks.begin(), callbacks.end(),
                              [id](const CCallback& callback) { return callback.id == id; });
    if (found != callbacks.end())
        callbacks.erase(found);
}

// Calls the first match only. Returning straight after the call also means the loop does not go on
// over a list that the callback may have changed.
void SndInvokeCallback(uint32_t id) {
    for (const CCallback& callback : Snd().callbacks) {
        if (callback.id == id) {
            callback.fn(callback.user);
            return;
        }
    }
}

// engine/sound/SndInt.h: what the sound system's units share: the play information record, the
// device table and its four devices, faders, categories, the sound objects and the sound
// system's internal getters. Sound units only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Math.h"
#include "base/rtl/Rand.h"
#include "engine/sound/Snd.h"
#include "engine/sound/mp3/Mp3.h"

// Windows' WAVEFORMATEX: 18 bytes, 16-bit PCM for every sound the system makes; the decoder's own
// record.
using SndWaveFormat = Mp3Format;

template <typename T>
struct SndEnvelope {
    struct Key {
        T value;
        uint32_t time;
    };
    std::vector<Key> m_keys;
    uint32_t m_index = 0;
    uint32_t m_elapsed = 0;

    T Evaluate(uint32_t increment);
    bool IsFinished() const { return m_index + 1 >= m_keys.size(); }
};

// The record every play carries from the interface through the cache to the device; the devices
// read words 0, 3 to 6 and 8 to 10.
struct SndInfo {
    uint32_t flags;
    int32_t volumeOffset;
    int32_t soundVolume;
    int32_t totalVolume;
    float pan;
    float pitch;
    float rangeScale;
    uint32_t loopDuration;
    Vector3 position;
    uint32_t categoryId;
    SndEnvelope<int32_t> volumeEnvelope;
    SndEnvelope<float> pitchEnvelope;
    SndEnvelope<float> panEnvelope;
};

struct SndRoomProps {
    uint32_t values[23];
};
struct SndOcclusion {
    uint32_t values[12];
};

using SndDevSound = void*;

// The device table: 33 operations in slot order.
class SndDev {
public:
    virtual void AddRefSound(SndDevSound sound) = 0;
    virtual SndDevSound CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                    const void* data) = 0;
    virtual void Shutdown() = 0;
    virtual SndDevSound DuplicateSound(SndDevSound sound) = 0;
    virtual bool HasFailed() = 0;
    virtual int32_t GetHwBufferCount() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual int32_t GetEaxLevel() = 0;
    virtual int32_t GetHw2dVoices() = 0;
    virtual int32_t GetHw3dVoices() = 0;
    virtual bool GetPosition(SndDevSound sound, uint32_t* position) = 0;
    virtual int32_t GetSpeakerConfig() = 0;
    virtual const char* GetVendorName() = 0;
    virtual bool Initialize() = 0;
    virtual bool Lock(SndDevSound sound, uint32_t offset, uint32_t bytes, void** ptr1,
                      uint32_t* bytes1, void** ptr2, uint32_t* bytes2) = 0;
    virtual void Play(const SndInfo* info, const SndWaveFormat* format, SndDevSound sound) = 0;
    virtual bool IsPlaying(SndDevSound sound) = 0;
    virtual void ReleaseSound(SndDevSound sound) = 0;
    virtual void SetEaxLimit(int32_t level) = 0;
    virtual void SetHwBufferLimit(int32_t count) = 0;
    virtual void SetForceStereo(bool on) = 0;
    virtual void Set3dSettings(float rolloff, float minFactor, float maxFactor,
                               float defaultScale) = 0;
    virtual void ClearFailure() = 0;
    virtual void StopLooping(SndDevSound sound) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(SndDevSound sound, uint32_t samplesPerSec) = 0;
    virtual void UpdateListener(const Vector3* position, const Vector3* front) = 0;
    virtual void SetRoomProperties(const SndRoomProps* room) = 0;
    virtual void SetPan(SndDevSound sound, float pan) = 0;
    virtual void SetPosition(SndDevSound sound, const Vector3* position) = 0;
    virtual void SetSoundRoomProperties(SndDevSound sound, const SndOcclusion* occlusion) = 0;
    virtual void SetVolume(SndDevSound sound, int32_t mb) = 0;
    virtual void Unlock(SndDevSound sound, void* ptr1, uint32_t bytes1, void* ptr2,
                        uint32_t bytes2) = 0;

protected:
    ~SndDev() = default;
};

// The "none" device: every operation does nothing and answers 0, false or null.
class SndNullDev : public SndDev {
public:
    void AddRefSound(SndDevSound) override {}
    SndDevSound CreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) override {
        return nullptr;
    }
    void Shutdown() override {}
    SndDevSound DuplicateSound(SndDevSound) override { return nullptr; }
    bool HasFailed() override { return false; }
    int32_t GetHwBufferCount() override { return 0; }
    const char* GetDeviceName() override { return "Unknown Device"; }
    int32_t GetEaxLevel() override { return 0; }
    int32_t GetHw2dVoices() override { return 0; }
    int32_t GetHw3dVoices() override { return 0; }
    bool GetPosition(SndDevSound, uint32_t*) override { return false; }
    int32_t GetSpeakerConfig() override { return 0; }
    const char* GetVendorName() override { return "Unknown Vendor"; }
    bool Initialize() override { return false; }
    bool Lock(SndDevSound, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override {
        return false;
    }
    void Play(const SndInfo*, const SndWaveFormat*, SndDevSound) override {}
    bool IsPlaying(SndDevSound) override { return false; }
    void ReleaseSound(SndDevSound) override {}
    void SetEaxLimit(int32_t) override {}
    void SetHwBufferLimit(int32_t) override {}
    void SetForceStereo(bool) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearFailure() override {}
    void StopLooping(SndDevSound) override {}
    void Update() override {}
    void SetFrequency(SndDevSound, uint32_t) override {}
    void UpdateListener(const Vector3*, const Vector3*) override {}
    void SetRoomProperties(const SndRoomProps*) override {}
    void SetPan(SndDevSound, float) override {}
    void SetPosition(SndDevSound, const Vector3*) override {}
    void SetSoundRoomProperties(SndDevSound, const SndOcclusion*) override {}
    void SetVolume(SndDevSound, int32_t) override {}
    void Unlock(SndDevSound, void*, uint32_t, void*, uint32_t) override {}
};

SndDev* SndGetFmodDev();
SndDev* SndGetMuteDev();
SndDev* SndGetNullDev();
SndDev* SndGetDsDev();

// The quietest volume a device is given, in millibels: silence.
constexpr int32_t SND_VOLUME_SILENT = -10000;
// A buffer loops when any of these is set.
constexpr uint32_t SND_DEV_LOOPING_FLAGS =
    SND_FLAG_LOOPING | SND_FLAG_TIMED_LOOP | SND_FLAG_STREAMING;

// The distance settings every device keeps.
struct SndDev3dSettings {
    float minFactor = 0.15f;
    float maxFactor = 15.0f;
    float defaultScale = 600.0f;
    float rolloff = 1.0f;
};

// Sound system internals (SndMain.cpp).
SndDev* SndGetDevice();
uint32_t SndGetNow();
uint32_t SndGetElapsed();
const Vector3* SndGetListenerPosition();
float SndGetMaxDistanceSq();
float SndGetMaxFactor();
struct SndPreset {
    uint32_t maxFullDecodes;
    uint32_t stepMs;
    uint32_t listenerSoftwareMs;
    uint32_t listenerHardwareMs;
    uint32_t decodeSteps;
    float positionThresholdSq;
    float orientationCos;
};
const SndPreset* SndGetPreset();
uint32_t SndGetHardwareMode();
float SndGetLoadFactor();
void SndSetLoadFactor(float factor);   // tests: the smoothing starts from here
int32_t SndGetAppActive();
uint32_t SndGetVoiceCount();
void SndMarkListenerDirty();
CRandom* SndGetRandom();
// The millisecond clock the system reads at each update (null: the context's clock); tests step
// their own.
void SndSetClock(uint32_t (*clock)());
HSound SndPlayEx(const char16_t* file, SndInfo* info);

// Faders (SndUtility.cpp).
struct SndFader {
    float master = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t offset = 0;
    uint32_t active = 0;

    void Reset() { *this = SndFader(); }
    void StartFade(float target, uint32_t ms, uint32_t now);
    void SetMaster(float scale);
    void Advance(uint32_t now);
    int32_t GetOffsetMb() const { return offset; }
    bool IsActive() const { return active != 0; }
};

// Categories (SndUtility.cpp).
constexpr uint32_t SND_CATEGORY_DEFAULT = 0xd2fa8d3f;
constexpr uint32_t SND_CATEGORY_MUSIC = 0x300a2b5b;

class SndCategory {
public:
    virtual ~SndCategory() = default;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetEffects() = 0;
    virtual uint32_t GetLimit() = 0;
    virtual uint32_t GetNumPlaying() = 0;
    virtual void AddPlaying() = 0;
    virtual void RemovePlaying() = 0;
    virtual uint32_t GetSoundType() = 0;
    virtual uint32_t Get3DMode() = 0;
    virtual uint32_t GetSolo() = 0;
    virtual uint32_t GetMute() = 0;
    virtual const char* GetName() = 0;
};

uint32_t SndPackName(const char* name);   // up to seven characters
// The profile at path, or null, logged as the `kind` init file that failed to load.
using HProfile = HHandle;
HProfile SndProfileOpen(const char16_t* path, const char* kind);
SndCategory* SndCategoryFindOrCreate(uint32_t id);
SndCategory* SndCategoryLookup(uint32_t id);
void SndCategoryUpdateLimit(SndCategory* category);
void SndCategoryUpdateLimits();
void SndCategoryDeleteAll();

// Sound objects (SndSound.cpp).
class CSoundImp;
class CSndCacheEntry;   // the cache's entry (SndCache.cpp)

class CSoundHandle : public CRefObject {
public:
    ~CSoundHandle() override;
    CSoundImp* m_sound = nullptr;
};

CSoundImp* SndCreateSound(CSndCacheEntry* entry, CSoundHandle* handle, const SndInfo* info,
                          uint32_t flags);
int32_t SndComputeVolume(const SndInfo* info);
bool SndIsAudible(const SndInfo* info, float* outDistanceSq);
// Starts a sound whose entry's data is ready; false: the caller deletes it.
bool SndStartSound(CSoundImp* sound);
void SndDeleteSound(CSoundImp* sound);
bool SndSoundHasBuffer(const CSoundImp* sound);
bool SndSoundIsStarted(const CSoundImp* sound);   // a buffer, virtual, or running its script
void SndSoundApplyVolume(CSoundImp* sound);
void SndSoundForgetHandle(CSoundImp* sound);
CSoundImp* SndSoundOf(HSound sound);   // null once the handle has no sound
void SndSoundUpdateTypeVolume(CSoundImp* sound, uint32_t type);
void SndSoundSetVolumeScale(CSoundImp* sound, float volume);
bool SndSoundMoveTo(CSoundImp* sound, const Vector3* position);
float SndSoundGetAmplitude(const CSoundImp* sound);
SndDevSound SndSoundGetBuffer(const CSoundImp* sound);
int32_t SndSoundGetVolumeMb(const CSoundImp* sound);
void SndCheckFinished();
void SndAllocateVoices();
void SndStepEnvelopes();
void SndApplyVolumeAll();
void SndFadeOutAll(uint32_t ms);
void SndDeleteAll();
void SndResetAll();
uint32_t SndCountVoices();
uint32_t SndCountStreaming();
uint32_t SndCountScripted();

// Amplitude-envelope filter (SndFilter.cpp).
class SndFilter {
public:
    virtual ~SndFilter();
    virtual void SndFilterInit(const SndWaveFormat* wfx, uint32_t ringSize);
    virtual float SndFilterGetValue();
    virtual void SndFilterProcess(const void* samples, uint32_t bytes);
    virtual void SndFilterReset();

    std::atomic<int32_t> m_count{1};
    SndWaveFormat m_format = {};
    uint32_t m_ringSize = 0;
    std::atomic<uint32_t> m_step{0};
    SndFilter* m_next = nullptr;
    float* m_ring = nullptr;
    std::atomic<uint32_t> m_readIndex{200};
    std::atomic<uint32_t> m_writeIndex{0};
    uint32_t m_window = 0;
    uint32_t m_windowFill = 0;
    float m_peak = 0;
    std::atomic<float> m_level{0};
    float m_velocity = 0;
    std::atomic<int32_t> m_hasData{0};
};

SndFilter* SndFilterCreate(uint32_t type);
void SndFilterSetStep(SndFilter* filter, uint32_t step);
void SndFilterChainProcess(SndFilter* filter, const void* samples, uint32_t bytes);
void SndFilterChainReset(SndFilter* filter);
void SndFilterChainAddRef(SndFilter* filter);
void SndFilterChainRelease(SndFilter* filter);

// The sound cache (SndCache.cpp).
void SndCachePlay(const char16_t* path, CSoundHandle* handle, uint32_t flags, const SndInfo* info);
void SndCacheSetBudget();
void SndCacheStepPending();
void SndCacheTrim();
void SndCacheUpdateTypeVolume(uint32_t type);
void SndCacheDropAudio();
void SndCacheDeleteAll();
uint32_t SndCacheGetBytes();
uint32_t SndCacheGetFullDecodes();
void SndCacheAddSound(CSndCacheEntry* entry, CSoundImp* sound);
void SndCacheRemoveSound(CSndCacheEntry* entry, CSoundImp* sound);
const SndWaveFormat* SndCacheGetFormat(CSndCacheEntry* entry);
SndDevSound SndCacheDuplicateBuffer(CSndCacheEntry* entry);
float SndCacheGetAmplitude(CSndCacheEntry* entry);
void SndCacheStepAmplitude(CSndCacheEntry* entry, uint32_t ms);
struct CDecodeHandle;
using HDecodeTask = CDecodeHandle*;
HDecodeTask SndCacheStartDecodeTask(CSndCacheEntry* entry);
void SndCacheSetInvalid(CSndCacheEntry* entry);
// A sound's stream buffer is there: the cache counts its bytes and takes its format.
void SndCacheStreamReady(CSndCacheEntry* entry, uint32_t bytes, const SndWaveFormat* format);
void SndCacheSubStreamBytes(CSndCacheEntry* entry, uint32_t bytes);

// The decode thread and its tasks (SndDecode.cpp).
HDecodeTask SndDecodeStart(HFile file, const uint8_t* data, uint32_t bytes, uint32_t flags,
                           SndFilter* filter);
// True once the task has finished or streams: then *buffer (a reference of the caller's own, or
// null), *bytes and *wfx. The handle is released and cleared unless the task streams on.
bool SndDecodePoll(HDecodeTask* handle, SndDevSound* buffer, uint32_t* bytes, SndWaveFormat* wfx);
void SndDecodeRelease(HDecodeTask* handle);
void SndDecodeSetCallback(HDecodeTask handle, void (*fn)(uint32_t), uint32_t user);
void SndStartFade(SndDevSound buffer, uint32_t ms, int32_t volumeMb);
[[nodiscard]] bool SndDecodeThreadStart();
void SndDecodeThreadStop();
void SndDecodeHousekeeping();
uint32_t SndDecodeGetFullDecodes();
// Tests: without the thread, the test runs each pass of the decode thread itself.
void SndDecodeSetManual(bool manual);
uint32_t SndDecodeRunPass();
// Sounds of streaming entries (SndSound.cpp): true once the sound's stream buffer is there.
bool SndSoundPrepareStream(CSoundImp* sound);
uint32_t SndSoundGetFlags(const CSoundImp* sound);

// Scripted sounds (SndSound.cpp over SndScript.cpp).
void SndRunScripts();
void SndScriptStop(CSoundImp* sound, uint32_t fadeMs);
void SndScriptSetLocal(CSoundImp* sound, uint32_t key, int32_t value);
struct SndScriptCode;
std::shared_ptr<const SndScriptCode> SndCacheGetScript(CSndCacheEntry* entry);

// Music (SndMusic.cpp).
using HMusic = HHandle;
HMusic SndMusicPlay(const char16_t* file, const SndInfo* info);
bool SndMusicIsAlive(HMusic music);
void SndMusicSetVolume(HMusic music, float volume);
void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3);
void SndMusicStopAllFade(uint32_t ms);
void SndMusicUpdate();
void SndMusicUpdateTypeVolume(uint32_t type);
void SndMusicStopAll();
void SndMusicDeleteAll();
void SndMusicSetMode(int32_t mode);
void SndMusicSetContext(int32_t context);

// The outside music library (artistry/Artistry.cpp): loaded with the decode thread. Each call on a
// piece's instance does nothing, or answers 0, unless it is the running piece's.
bool SndArtistryLoad();
void SndArtistryUnload();
uint32_t SndArtistryStart(const uint32_t params[6]);   // the new piece's instance, or 0
void SndArtistryStop(uint32_t instance);
bool SndArtistryGetFormat(uint32_t instance, SndWaveFormat* format);
// Bytes written into dest, at most bytes: fewer when the library has no more now.
uint32_t SndArtistryGetData(uint32_t instance, uint8_t* dest, uint32_t bytes);
int32_t SndArtistryGetVolume(uint32_t instance);
int32_t SndMusicLibraryState();
// The stream of a piece the library plays, into a device buffer like a file's.
HDecodeTask SndDecodeStartMusic(uint32_t instance);

// Room effects and occlusion (SndRoom.cpp).
void SndRoomOff();
void SndRoomBlend();
void SndRoomStep();
void SndRoomFree();
void SndRoomFade(float level, uint32_t ms);
void SndRoomAddSound(CSoundImp* sound);
void SndRoomRemoveSound(CSoundImp* sound);
uint32_t SndRoomCount();
const SndRoomProps* SndRoomGetCurrent();
// A 3D sound's sends and its occlusion, which moves toward its target; the target follows a line
// of sight from below the listener, tested again at *nextTest (seconds, 0 before the first).
void SndComputeOcclusion(const Vector3* position, int32_t categoryEffects, SndOcclusion* record,
                         float* target, float* nextTest);
void SndRoomComputeOcclusion(CSoundImp* sound, SndOcclusion* occlusion);
void SndRoomInitOcclusion(SndOcclusion* occlusion);
int32_t SndSoundGetRoomIndex(const CSoundImp* sound);   // -1 without a script
int32_t SndSoundGetSoundVolumeMb(const CSoundImp* sound);
void SndUpdateOcclusions();

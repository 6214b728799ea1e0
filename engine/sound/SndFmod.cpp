// The FMOD device: every sound plays through the sound kit, which mixes and outputs by itself.
// The game thread and the decode thread both call it; every kit call outside Initialize is made
// under s_lock, and the sound wrappers count their references atomically.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/sound/SndInt.h"
#include "platform/sound/FmodKit.h"

// The back end's state and helpers, kept apart from the other back end's names.
namespace ISndFmod {

constexpr uint32_t FMOD_ZERO_BYTES = 1411200;   // 8 s of 16-bit stereo at 44,100 Hz
// Passed to the kit twice, as the hardware channels asked for and as the channel limit given to
// FkSystemInit.
constexpr int FMOD_CHANNELS = 128;
const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// Not recursive: a method that holds it must not call another method that takes it, nor delete a
// CFmodSound that has a channel.
std::mutex s_lock;
// Null before Initialize, after a failed one and after Shutdown; CheckSystem asserts on it in
// between uses.
FkSystem* s_system;
char s_deviceName[48];
char s_vendorName[48];
int s_driverCount;
int32_t s_eaxDetected;
// The detected level capped by s_eaxLimit: 4 detected under the default limit of 3 gives 3.
int32_t s_eaxLevel;
int32_t s_eaxLimit = 3;
int s_hw2d;
int s_hw3d;
int32_t s_speakerConfig;
bool s_forceStereo;
// Outlives a Shutdown, so opening the device again adds no second section to the error report.
bool s_reported;
bool s_failed;
SndDev3dSettings s_3d;
// Source data for sounds created without any; its size is therefore the longest such sound.
uint8_t s_zero[FMOD_ZERO_BYTES];

// Duplicates share one holder of the kit sound; each wrapper has its own channel.
struct CFmodHolder {
    // Counts wrappers, not references to them: one for the creating wrapper and one more for each
    // duplicate.
    std::atomic<int32_t> count{1};
    FkSound* sound = nullptr;
};

// What a SndDevSound points to here. Two counts work together: m_count holds the references to
// this wrapper, while the holder's count keeps the kit sound alive as long as some wrapper still
// shares it.
class CFmodSound {
public:
    ~CFmodSound() {
        ASSERT_TEXT(m_count.load() == 0, "!m_refCount");
        // The destructor takes s_lock itself, so whoever drops the last reference must not be
        // holding it.
        if (m_channel) {
            std::lock_guard guard(s_lock);
            FkChannelStop(m_channel);
        }
    }
    FkSound* GetSound() const { return m_holder ? m_holder->sound : nullptr; }
    FkChannel* GetChannel() const { return m_channel; }

    std::atomic<int32_t> m_count{1};
    CFmodHolder* m_holder = nullptr;
    // Null until Play succeeds once; a later refused Play leaves the earlier channel in place.
    FkChannel* m_channel = nullptr;
};

CFmodSound* AsSound(SndDevSound sound) {
    return static_cast<CFmodSound*>(sound);
}

// For operations on the sample data, which cannot do without a kit sound; those on a channel go
// through ChannelOf and accept that there is none.
CFmodSound* WithSound(SndDevSound sound) {
    CFmodSound* fmodsound = AsSound(sound);
    ASSERT_TEXT(fmodsound && fmodsound->GetSound(), "fmodsound && fmodsound->GetSound()");
    return fmodsound;
}

// The sound's channel, or null when the kit refused to play it: such a sound is silent and
// reads as finished, so that a refused play ends that sound rather than the program.
FkChannel* ChannelOf(SndDevSound sound) {
    CFmodSound* fmodsound = AsSound(sound);
    ASSERT_TEXT(fmodsound, "fmodsound");
    return fmodsound->GetChannel();
}

void CheckSystem() {
    ASSERT_TEXT(s_system, "s_system");
}

// Modes other than these three answer 0, among them the 2 that CDriverCaps starts with.
int32_t SpeakerConfig(int mode) {
    switch (mode) {
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 4;
        default:
            return 0;
    }
}

// Tested from the highest level down, so a driver with several of the bits set gets its best one.
// Level 1 has no bit here and is never returned.
int32_t EaxFromCaps(uint32_t caps) {
    if (caps & FK_CAPS_EAX4)
        return 4;
    if (caps & FK_CAPS_EAX3)
        return 3;
    if (caps & FK_CAPS_EAX2)
        return 2;
    return 0;
}

// The defaulted comparison covers all four fields, so two drivers match only when every one of
// them is equal.
struct CDriverCaps {
    uint32_t caps = 0;
    int minFrequency = 0;
    int maxFrequency = 0;
    int speakerMode = 2;
    bool operator==(const CDriverCaps&) const = default;
};

// Names the device after the first driver that looks exactly like the primary one.
void FindDevice() {
    std::snprintf(s_deviceName, sizeof(s_deviceName), "%s", "Unknown Device");
    std::snprintf(s_vendorName, sizeof(s_vendorName), "%s", "Unknown Vendor");
    s_driverCount = 0;
    // A failed count becomes zero, which makes both loops below do nothing and leaves the fallback
    // names.
    if (FkSystemGetNumDrivers(s_system, &s_driverCount) != FK_OK)
        s_driverCount = 0;
    // Keeps its defaults when no primary driver turns up, and the second loop then compares
    // against those.
    CDriverCaps primary;
    char name[128];
    for (int i = 0; i < s_driverCount; ++i) {
        if (FkSystemGetDriverInfo(s_system, i, name, sizeof(name)) == FK_OK &&
            !std::strcmp(name, "Primary Sound Driver")) {
            FkSystemGetDriverCaps(s_system, i, &primary.caps, &primary.minFrequency,
                                  &primary.maxFrequency, &primary.speakerMode);
            break;
        }
    }
    for (int i = 0; i < s_driverCount; ++i) {
        if (FkSystemGetDriverInfo(s_system, i, name, sizeof(name)) != FK_OK ||
            !std::strcmp(name, "Primary Sound Driver"))
            continue;
        CDriverCaps driver;
        if (FkSystemGetDriverCaps(s_system, i, &driver.caps, &driver.minFrequency,
                                  &driver.maxFrequency, &driver.speakerMode) != FK_OK ||
            !(driver == primary))
            continue;
        // The 47 characters and the terminator fill the 48-byte name exactly; a longer driver name
        // is cut.
        std::snprintf(s_deviceName, sizeof(s_deviceName), "%.47s", name);
        s_eaxDetected = EaxFromCaps(driver.caps);
        s_eaxLevel = std::min(s_eaxDetected, s_eaxLimit);
        break;
    }
}

// May return false with s_system already created; Initialize then releases it. The channel,
// speaker, output and buffer settings have to come before FkSystemInit, since the kit takes them
// at start-up.
bool OpenKit() {
    if (!SndGetWindow() || FkSystemCreate(&s_system) != FK_OK)
        return false;
    // FindDevice sets the levels only when a driver matches, so without this a reopened device
    // would keep those of the last one.
    s_eaxDetected = 0;
    s_eaxLevel = 0;
    FindDevice();
    CDriverCaps driver0;
    if (FkSystemSetHardwareChannels(s_system, FMOD_CHANNELS) != FK_OK ||
        FkSystemGetDriverCaps(s_system, 0, &driver0.caps, &driver0.minFrequency,
                              &driver0.maxFrequency, &driver0.speakerMode) != FK_OK)
        return false;
    // Records what the driver reports, even when the next line forces the kit to stereo.
    s_speakerConfig = SpeakerConfig(driver0.speakerMode);
    FkSystemSetSpeakerMode(s_system, s_forceStereo ? int(FK_SPEAKER_STEREO) : driver0.speakerMode);
    // How many 1024-sample blocks the mixer keeps ahead: more of them ride out stalls but add
    // delay. At 44,100 Hz, 4 blocks are about 93 ms and 10 about 232 ms. An emulated driver gets
    // 10 even if fast buffers are asked for.
    int buffers;
    if (driver0.caps & FK_CAPS_EMULATED)
        buffers = 10;
    else if (SndGetVariable(SND_VAR_FAST_BUFFERS))
        buffers = 4;
    else
        buffers = SndGetQuality() < 2 ? 8 : SndGetQuality() == 2 ? 6 : 4;
    // WinMM is tested first and so wins when both variables are set; it also overrides the buffer
    // count chosen above, which ASIO keeps.
    if (SndGetVariable(SND_VAR_OUTPUT_WINMM)) {
        FkSystemSetOutput(s_system, FK_OUTPUT_WINMM);
        buffers = 10;
    } else if (SndGetVariable(SND_VAR_OUTPUT_ASIO)) {
        FkSystemSetOutput(s_system, FK_OUTPUT_ASIO);
    }
    FkSystemSetDSPBufferSize(s_system, 1024, buffers);
    if (FkSystemInit(s_system, FMOD_CHANNELS, 0, nullptr) != FK_OK)
        return false;
    int total;
    if (FkSystemGetHardwareChannels(s_system, &s_hw2d, &s_hw3d, &total) != FK_OK)
        return false;
    if (!s_reported) {
        s_reported = true;
        char text[256];
        std::snprintf(text, sizeof(text),
                      "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\n"
                      "Device count = %i\r\n",
                      s_hw3d, s_hw2d, EAX_NAMES[std::clamp(s_eaxDetected, 0, 5)], s_driverCount);
        ErrReportAddSection("DirectSound Device Info", text);
    }
    return true;
}

// Holds no state of its own: everything lives in the namespace's variables and in the sound
// wrappers.
class CFmodDev final : public SndDev {
public:
    void AddRefSound(SndDevSound sound) override { AsSound(sound)->m_count.fetch_add(1); }

    // The returned wrapper carries one reference, which the caller gives back through
    // ReleaseSound. It has no channel until Play, and null means the kit refused the data.
    SndDevSound CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                            const void* data) override {
        // Raw memory has no header to read, so length, channels, rate and sample format must all
        // be given here. The format is fixed at 16-bit PCM whatever the wave format says.
        FkCreateSoundExInfo info = {};
        info.size = sizeof(info);
        info.length = bytes;
        info.numChannels = format->channels;
        info.defaultFrequency = int(format->samplesPerSec);
        info.format = FK_FORMAT_PCM16;
        uint32_t mode = FK_MODE_OPEN_MEMORY | FK_MODE_OPEN_RAW | FK_MODE_SOFTWARE;
        // Streaming counts as looping because a stream's buffer is a ring that must keep going
        // round while it is refilled.
        mode |= (flags & SND_DEV_LOOPING_FLAGS) ? FK_MODE_LOOP_NORMAL : FK_MODE_LOOP_OFF;
        mode |= (flags & SND_FLAG_3D) ? FK_MODE_3D | FK_MODE_3D_WORLD : FK_MODE_2D;
        FkSound* kitSound = nullptr;
        {
            std::lock_guard guard(s_lock);
            CheckSystem();
            if (!data) {
                ASSERT_TEXT(bytes <= sizeof(s_zero), "arrsize(buffer) >= bytes");
                std::memset(s_zero, 0, sizeof(s_zero));
                data = s_zero;
            }
            // The wrapper and holder are allocated after this succeeds, so a refusal has nothing
            // to undo.
            if (FkSystemCreateSound(s_system, data, mode, &info, &kitSound) != FK_OK)
                return nullptr;
        }
        auto* sound = new CFmodSound;
        sound->m_holder = new CFmodHolder;
        sound->m_holder->sound = kitSound;
        return sound;
    }

    // Clearing the pointer makes a second call harmless and lets Initialize open the kit again.
    void Shutdown() override {
        std::lock_guard guard(s_lock);
        if (s_system)
            FkSystemRelease(s_system);
        s_system = nullptr;
    }

    // The copy shares the sample data but starts with its own reference and no channel, so it
    // plays, pans and stops apart from its source. No kit call is made, hence no lock. The caller
    // must hold a reference to the source throughout.
    SndDevSound DuplicateSound(SndDevSound sound) override {
        CFmodSound* source = AsSound(sound);
        auto* copy = new CFmodSound;
        copy->m_holder = source->m_holder;
        copy->m_holder->count.fetch_add(1);
        return copy;
    }

    bool HasFailed() override { return false; }
    int32_t GetHwBufferCount() override { return 0; }
    const char* GetDeviceName() override { return s_deviceName; }
    int32_t GetEaxLevel() override { return s_eaxLevel; }
    int32_t GetHw2dVoices() override { return s_hw2d; }
    int32_t GetHw3dVoices() override { return s_hw3d; }

    // The position counts PCM bytes, not samples: frame 1000 of a 16-bit stereo sound reads as
    // 4000.
    bool GetPosition(SndDevSound sound, uint32_t* position) override {
        CFmodSound* fmodsound = AsSound(sound);
        if (!fmodsound || !fmodsound->GetChannel())
            return false;
        std::lock_guard guard(s_lock);
        return FkChannelGetPosition(fmodsound->GetChannel(), position, FK_TIMEUNIT_PCMBYTES) ==
               FK_OK;
    }

    int32_t GetSpeakerConfig() override { return s_speakerConfig; }
    const char* GetVendorName() override { return s_vendorName; }

    // A false return and a standard exception end alike: a half-opened system is released and the
    // pointer cleared. This runs without s_lock, so no other thread may use the device until it
    // returns.
    bool Initialize() override {
        bool opened = false;
        try {
            opened = OpenKit();
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened) {
            if (s_system)
                FkSystemRelease(s_system);
            s_system = nullptr;
            LogMsg(2, "Unable to initialize FMod.");
        }
        return opened;
    }

    // s_lock covers just the kit call, not the time until Unlock. A span that passes the buffer's
    // end comes back in two parts; a caller that knows its span cannot wrap may pass null for the
    // second.
    bool Lock(SndDevSound sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override {
        CFmodSound* fmodsound = WithSound(sound);
        std::lock_guard guard(s_lock);
        void* second = nullptr;
        uint32_t secondBytes = 0;
        if (FkSoundLock(fmodsound->GetSound(), offset, bytes, ptr1, &second, bytes1,
                        &secondBytes) != FK_OK)
            return false;
        if (ptr2)
            *ptr2 = second;
        if (bytes2)
            *bytes2 = secondBytes;
        return true;
    }

    void Play(const SndInfo* info, const SndWaveFormat* format, SndDevSound sound) override {
        CFmodSound* fmodsound = WithSound(sound);
        {
            std::lock_guard guard(s_lock);
            CheckSystem();
            FkChannel* channel = nullptr;
            // Starts paused, so that volume, pan, pitch and place are set before anything is
            // heard; the last line of the method lets it run.
            if (FkSystemPlaySound(s_system, FK_CHANNEL_FREE, fmodsound->GetSound(), true,
                                  &channel) != FK_OK)
                return;
            // The old channel is stopped only now that a new one exists, so a refused replay
            // leaves the earlier one playing.
            if (fmodsound->m_channel)
                FkChannelStop(fmodsound->m_channel);
            fmodsound->m_channel = channel;
        }
        // Called between the two locked parts because SetVolume takes s_lock itself; calling it
        // with the lock held would deadlock.
        SetVolume(sound, info->totalVolume);
        std::lock_guard guard(s_lock);
        FkChannel* channel = fmodsound->m_channel;
        if (info->flags & SND_DEV_LOOPING_FLAGS)
            FkChannelSetLoopCount(channel, -1);
        if (info->flags & SND_FLAG_PAN)
            FkChannelSetPan(channel, info->pan);
        // Pitch is a factor on the sound's own rate: 1.5 at 44,100 Hz plays at 66,150 Hz.
        if (info->flags & SND_FLAG_PITCH)
            FkChannelSetFrequency(channel, float(format->samplesPerSec) * info->pitch);
        if (info->flags & SND_FLAG_3D) {
            // A sound without its own range uses the default scale. With the initial settings, 600
            // gives a minimum distance of 90 and a maximum of 9000.
            float scale = (info->flags & SND_FLAG_RANGE) ? info->rangeScale : s_3d.defaultScale;
            FkChannelSet3DMinMaxDistance(channel, scale * s_3d.minFactor, scale * s_3d.maxFactor);
            const FkVector position = {info->position.x, info->position.y, info->position.z};
            // Sounds and listener are always given zero velocity, so movement causes no Doppler
            // shift.
            const FkVector still = {};
            FkChannelSet3DAttributes(channel, &position, &still);
        }
        FkChannelSetPaused(channel, false);
    }

    bool IsPlaying(SndDevSound sound) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return false;
        std::lock_guard guard(s_lock);
        // Stays false if the kit fails without setting it, so such a sound reads as finished.
        bool playing = false;
        FkChannelIsPlaying(channel, &playing);
        return playing;
    }

    void ReleaseSound(SndDevSound sound) override {
        CFmodSound* fmodsound = AsSound(sound);
        // The wrapper's last reference also gives up its share of the holder. With one duplicate
        // the holder counts 2: releasing the original leaves 1 and the kit sound lives on, and
        // releasing the duplicate frees it.
        if (fmodsound->m_count.load() == 1 && fmodsound->m_holder) {
            // The kit sound goes with the holder's last reference only: a duplicate that still
            // shares it keeps playing and locking it.
            CFmodHolder* holder = fmodsound->m_holder;
            if (holder->count.fetch_sub(1) == 1) {
                if (holder->sound) {
                    std::lock_guard guard(s_lock);
                    FkSoundRelease(holder->sound);
                }
                delete holder;
            }
            fmodsound->m_holder = nullptr;
        }
        int32_t prevCount = fmodsound->m_count.fetch_sub(1);
        ASSERT_TEXT(prevCount > 0, "prevCount");
        // s_lock is not held here, as the destructor may need it to stop the channel.
        if (prevCount == 1)
            delete fmodsound;
    }

    // Takes effect when Initialize next runs, since the level is worked out while the device
    // opens.
    void SetEaxLimit(int32_t level) override { s_eaxLimit = level; }
    void SetHwBufferLimit(int32_t count) override {}
    // Read while the kit opens, so it must be set before Initialize to matter.
    void SetForceStereo(bool on) override { s_forceStereo = on; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor,
                       float defaultScale) override {
        // The record's order differs from the parameters': rolloff comes last. Play reads the
        // factors and default scale, so sounds already playing keep their distances; the rolloff
        // goes to the kit at once.
        s_3d = {minFactor, maxFactor, defaultScale, rolloff};
        std::lock_guard guard(s_lock);
        CheckSystem();
        FkSystemSet3DSettings(s_system, 1.0f, 0.0254f, rolloff);
    }

    void ClearFailure() override { s_failed = false; }

    void StopLooping(SndDevSound sound) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return;
        std::lock_guard guard(s_lock);
        // A loop count of 0 lets the current pass play to its end instead of cutting the sound
        // off.
        FkChannelSetLoopCount(channel, 0);
    }

    void Update() override {
        std::lock_guard guard(s_lock);
        CheckSystem();
        FkSystemUpdate(s_system);
    }

    void SetFrequency(SndDevSound sound, uint32_t samplesPerSec) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return;
        std::lock_guard guard(s_lock);
        // An absolute rate that replaces the one Play set; the sound's pitch factor is not applied
        // again.
        FkChannelSetFrequency(channel, float(samplesPerSec));
    }

    void UpdateListener(const Vector3* position, const Vector3* front) override {
        const FkVector at = {position->x, position->y, position->z};
        const FkVector still = {};
        const FkVector forward = {front->x, front->y, front->z};
        const FkVector up = {0, 0, -1};
        std::lock_guard guard(s_lock);
        CheckSystem();
        FkSystemSet3DListenerAttributes(s_system, 0, &at, &still, &forward, &up);
    }

    void SetRoomProperties(const SndRoomProps* room) override {}

    void SetPan(SndDevSound sound, float pan) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return;
        std::lock_guard guard(s_lock);
        FkChannelSetPan(channel, pan);
    }

    void SetPosition(SndDevSound sound, const Vector3* position) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return;
        const FkVector at = {position->x, position->y, position->z};
        const FkVector still = {};
        std::lock_guard guard(s_lock);
        FkChannelSet3DAttributes(channel, &at, &still);
    }

    void SetSoundRoomProperties(SndDevSound sound, const SndOcclusion* occlusion) override {}

    void SetVolume(SndDevSound sound, int32_t mb) override {
        FkChannel* channel = ChannelOf(sound);
        if (!channel)
            return;
        // Limits the range to silence and full volume, so a positive value cannot amplify.
        mb = std::clamp(mb, -10000, 0);
        std::lock_guard guard(s_lock);
        // Millibels to a linear gain: 0 gives 1.0, -600 about 0.5, -2000 gives 0.1 and -10000
        // gives 0.00001.
        FkChannelSetVolume(channel, float(std::pow(10.0, double(mb) / 2000.0)));
    }

    void Unlock(SndDevSound sound, void* ptr1, uint32_t bytes1, void* ptr2,
                uint32_t bytes2) override {
        CFmodSound* fmodsound = WithSound(sound);
        std::lock_guard guard(s_lock);
        // The kit takes both pointers first and then both sizes, unlike the device table, which
        // pairs them.
        FkSoundUnlock(fmodsound->GetSound(), ptr1, ptr2, bytes1, bytes2);
    }
};

CFmodDev s_fmodDev;

}   // namespace ISndFmod

// The same object on every call, valid before Initialize, and not the caller's to delete.
SndDev* SndGetFmodDev() {
    return &ISndFmod::s_fmodDev;
}

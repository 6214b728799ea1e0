/*
 * Turns sound calls into work on the one process-wide mixer, behind a gate that tests can steer. A
 * call first passes Enter, which logs it and may make it fail or throw; then its arguments are
 * checked and the mixer is called. A system must be created and then initialised before it can
 * make sounds or play them. A sound holds the samples, and a play makes a channel with its own
 * mixer voice over those same samples. The system lists its channels, so releasing it frees those
 * not stopped before; sounds are released separately.
 */
#include "platform/sound/FmodKit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/sound/SoundKitCalls.h"
#include "platform/sound/SoundMix.h"

// Owns its mixer buffer until FkSoundRelease. Channels started from it keep playing after that, as
// their duplicates hold the samples too.
struct FkSound {
    MixBuffer* data = nullptr;   // never plays: channels play duplicates of it
    bool looping = false;
    bool is3d = false;
};

// One started play. It lives until FkChannelStop or FkSystemRelease, even after its voice has
// reached the end of the samples.
struct FkChannel {
    MixBuffer* voice = nullptr;
    FkSystem* system = nullptr;
    float volume = 1.0f;
};

struct FkSystem {
    // Set only once MixOpen has succeeded; sounds, plays and the closing of the mixer depend on
    // it.
    bool initialised = false;
    int speakerMode = FK_SPEAKER_STEREO;
    int output = 0;
    std::vector<FkChannel*> channels;
};

namespace {

struct CKit {
    std::mutex lock;   // guards the settings
    FkTestSettings settings = FkDefaultSettings();
    CSoundKitCalls calls;
};

CKit& Kit() {
    static CKit kit;
    return kit;
}

// FK_OK is 0 and FK_ERR_FAILED is not, so callers can leave early on any non-zero result. A call
// told to throw doesn't return from here.
template <typename... Args>
int Enter(const char* name, const char* format, Args... args) {
    return Kit().calls.Enter(name, format, args...) ? int(FK_ERR_FAILED) : int(FK_OK);
}

int Enter(const char* name) {
    return Enter(name, "%s", "");
}

// Returns a copy taken under the lock, so a caller reads one consistent set while FkTestSet may be
// replacing it.
FkTestSettings Settings() {
    std::lock_guard guard(Kit().lock);
    return Kit().settings;
}

// The mixer takes three floats in a row; FkVector declares x, y and z in that order.
const float* AsArray(const FkVector* vector) {
    return &vector->x;
}

}   // namespace

FkTestSettings FkDefaultSettings() {
    FkTestSettings settings;
    settings.drivers = {{"Primary Sound Driver"}, {"Quelvane software mixer"}};
    return settings;
}

void FkTestSet(const FkTestSettings& settings) {
    {
        std::lock_guard guard(Kit().lock);
        Kit().settings = settings;
    }
    // Outside the block above, as the call log has its own lock and the two are never held
    // together. Configure also empties the log, so a test starts without earlier calls.
    Kit().calls.Configure(settings.failing, settings.throwing, settings.logCalls);
}

std::vector<std::string> FkTestTakeCalls() {
    return Kit().calls.Take();
}

int FkSystemCreate(FkSystem** system) {
    *system = nullptr;
    // The pointer is already null here, so a failing or throwing call leaves no stale system
    // behind.
    if (int result = Enter("SystemCreate"))
        return result;
    *system = new FkSystem;
    return FK_OK;
}

int FkSystemGetNumDrivers(FkSystem* system, int* count) {
    if (int result = Enter("SystemGetNumDrivers"))
        return result;
    *count = int(Settings().drivers.size());
    return FK_OK;
}

int FkSystemGetDriverInfo(FkSystem* system, int index, char* name, int nameBytes) {
    if (int result = Enter("SystemGetDriverInfo", "%d, %d", index, nameBytes))
        return result;
    FkTestSettings settings = Settings();
    // A negative index is refused before the cast to size_t could make it huge. With the two
    // default drivers, 0 and 1 pass and 2 is refused.
    if (index < 0 || size_t(index) >= settings.drivers.size() || nameBytes <= 0)
        return FK_ERR_BAD_ARGUMENT;
    // Cuts a long name to nameBytes - 1 characters and still ends it with a zero: 8 bytes hold
    // "Primary" of "Primary Sound Driver".
    snprintf(name, size_t(nameBytes), "%s", settings.drivers[size_t(index)].name.c_str());
    return FK_OK;
}

int FkSystemGetDriverCaps(FkSystem* system, int index, uint32_t* caps, int* minFrequency,
                          int* maxFrequency, int* speakerMode) {
    if (int result = Enter("SystemGetDriverCaps", "%d", index))
        return result;
    FkTestSettings settings = Settings();
    if (index < 0 || size_t(index) >= settings.drivers.size())
        return FK_ERR_BAD_ARGUMENT;
    const FkTestDriver& driver = settings.drivers[size_t(index)];
    *caps = driver.caps;
    *minFrequency = driver.minFrequency;
    *maxFrequency = driver.maxFrequency;
    *speakerMode = driver.speakerMode;
    return FK_OK;
}

int FkSystemSetHardwareChannels(FkSystem* system, int count) {
    return Enter("SystemSetHardwareChannels", "%d", count);
}

int FkSystemSetSpeakerMode(FkSystem* system, int mode) {
    if (int result = Enter("SystemSetSpeakerMode", "%d", mode))
        return result;
    system->speakerMode = mode;
    return FK_OK;
}

int FkSystemSetDSPBufferSize(FkSystem* system, uint32_t samples, int count) {
    return Enter("SystemSetDSPBufferSize", "%u, %d", samples, count);
}

int FkSystemSetOutput(FkSystem* system, int type) {
    if (int result = Enter("SystemSetOutput", "%d", type))
        return result;
    system->output = type;
    return FK_OK;
}

int FkSystemInit(FkSystem* system, int channels, uint32_t flags, void* extra) {
    if (int result = Enter("SystemInit", "%d, %#x", channels, flags))
        return result;
    FkTestSettings settings = Settings();
    // noDriver wins over a bad channel count. Otherwise the count must be 1 to MIX_VOICES, as the
    // mixer plays no more voices than that.
    if (settings.noDriver || channels <= 0 || channels > int(MIX_VOICES))
        return settings.noDriver ? int(FK_ERR_NO_DRIVER) : int(FK_ERR_BAD_ARGUMENT);
    if (!MixOpen(settings.capture ? MIX_OUTPUT_CAPTURE : MIX_OUTPUT_SDL))
        return FK_ERR_NO_DRIVER;
    // Set last, so a failed open leaves the system uninitialised and FkSystemRelease won't close
    // the mixer for it.
    system->initialised = true;
    return FK_OK;
}

int FkSystemGetHardwareChannels(FkSystem* system, int* num2d, int* num3d, int* total) {
    if (int result = Enter("SystemGetHardwareChannels"))
        return result;
    FkTestSettings settings = Settings();
    *num2d = settings.hardware2d;
    *num3d = settings.hardware3d;
    *total = settings.hardwareTotal;
    return FK_OK;
}

int FkSystemCreateSound(FkSystem* system, const void* data, uint32_t mode,
                        const FkCreateSoundExInfo* info, FkSound** sound) {
    *sound = nullptr;
    if (int result = Enter("SystemCreateSound", "%#x, %u, %d, %d", mode, info ? info->length : 0,
                           info ? info->numChannels : 0, info ? info->defaultFrequency : 0))
        return result;
    if (!system->initialised || !data || !info || info->size != int(sizeof(*info)) ||
        info->format != FK_FORMAT_PCM16 || info->numChannels <= 0 || info->defaultFrequency <= 0)
        return FK_ERR_BAD_ARGUMENT;
    uint32_t flags = (mode & FK_MODE_3D) ? uint32_t(MIX_BUFFER_3D) : 0u;
    MixBuffer* buffer = MixCreateBuffer(uint32_t(info->numChannels),
                                        uint32_t(info->defaultFrequency), info->length, flags);
    if (!buffer)
        return FK_ERR_BAD_ARGUMENT;
    void* ptr1;
    uint32_t bytes1;
    // An empty sound skips the lock, which would refuse offset 0 in a buffer of size 0. Locking
    // the whole length from offset 0 never wraps, so no second piece is asked for.
    if (info->length && MixLock(buffer, 0, info->length, &ptr1, &bytes1, nullptr, nullptr))
        std::memcpy(ptr1, data, bytes1);
    *sound = new FkSound{buffer, (mode & FK_MODE_LOOP_NORMAL) != 0, (mode & FK_MODE_3D) != 0};
    return FK_OK;
}

int FkSystemPlaySound(FkSystem* system, int channelIndex, FkSound* sound, bool paused,
                      FkChannel** channel) {
    *channel = nullptr;
    if (int result = Enter("SystemPlaySound", "%d, %d", channelIndex, int(paused)))
        return result;
    if (!system->initialised || !sound || channelIndex != FK_CHANNEL_FREE)
        return FK_ERR_BAD_ARGUMENT;
    // The duplicate shares the samples but has its own cursor, so one sound can play on several
    // channels at once.
    MixBuffer* voice = MixDuplicateBuffer(sound->data);
    // Looping and pause are set before MixPlay, since the output thread may mix the voice as soon
    // as it plays; a paused start could otherwise let some samples out.
    MixSetLooping(voice, sound->looping);
    MixSetPaused(voice, paused);
    if (!MixPlay(voice)) {
        // No channel owns the voice yet, so it is freed here.
        MixReleaseBuffer(voice);
        return FK_ERR_NO_CHANNEL;
    }
    *channel = new FkChannel{voice, system};
    system->channels.push_back(*channel);
    return FK_OK;
}

int FkSystemSet3DSettings(FkSystem* system, float doppler, float distanceFactor, float rolloff) {
    if (int result = Enter("SystemSet3DSettings", "%g, %g, %g", double(doppler),
                           double(distanceFactor), double(rolloff)))
        return result;
    // Doppler and distance factor go no further than the log.
    MixSetRolloff(rolloff);
    return FK_OK;
}

int FkSystemSet3DListenerAttributes(FkSystem* system, int listener, const FkVector* position,
                                    const FkVector* velocity, const FkVector* forward,
                                    const FkVector* up) {
    if (int result = Enter("SystemSet3DListenerAttributes", "%d, %g %g %g, %g %g %g", listener,
                           double(position->x), double(position->y), double(position->z),
                           double(forward->x), double(forward->y), double(forward->z)))
        return result;
    MixSetListener(AsArray(position), AsArray(forward), AsArray(up));
    return FK_OK;
}

int FkSystemUpdate(FkSystem* system) {
    // Nothing to drive here: the SDL callback or MixCaptureAdvance does the mixing.
    return Enter("SystemUpdate");
}

int FkSystemRelease(FkSystem* system) {
    // A call told to fail still frees everything and reports the failure at the end.
    int result = Enter("SystemRelease");
    // The caller's channel pointers are dead after this. FkChannelStop can't be used in the loop,
    // as it erases from the list being walked.
    for (FkChannel* channel : system->channels) {
        MixReleaseBuffer(channel->voice);
        delete channel;
    }
    if (system->initialised)
        MixClose();
    delete system;
    return result;
}

int FkSoundRelease(FkSound* sound) {
    int result = Enter("SoundRelease");
    MixReleaseBuffer(sound->data);
    delete sound;
    return result;
}

int FkSoundLock(FkSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                uint32_t* len1, uint32_t* len2) {
    if (int result = Enter("SoundLock", "%u, %u", offset, length))
        return result;
    // The pieces point into the samples that the sound's channels share, so writes take effect in
    // place and FkSoundUnlock has nothing to copy back.
    return MixLock(sound->data, offset, length, ptr1, len1, ptr2, len2) ? FK_OK
                                                                        : FK_ERR_BAD_ARGUMENT;
}

int FkSoundUnlock(FkSound* sound, void* ptr1, void* ptr2, uint32_t len1, uint32_t len2) {
    return Enter("SoundUnlock", "%u, %u", len1, len2);
}

// The channel is gone after it: its record and its voice are freed.
int FkChannelStop(FkChannel* channel) {
    int result = Enter("ChannelStop");
    // Off the list first, or FkSystemRelease would free the channel again. The system must still
    // exist.
    std::erase(channel->system->channels, channel);
    MixReleaseBuffer(channel->voice);
    delete channel;
    return result;
}

int FkChannelSetPaused(FkChannel* channel, bool paused) {
    if (int result = Enter("ChannelSetPaused", "%d", int(paused)))
        return result;
    MixSetPaused(channel->voice, paused);
    return FK_OK;
}

int FkChannelSetVolume(FkChannel* channel, float volume) {
    if (int result = Enter("ChannelSetVolume", "%g", double(volume)))
        return result;
    channel->volume = std::clamp(volume, 0.0f, 1.0f);
    MixSetGain(channel->voice, channel->volume);
    return FK_OK;
}

int FkChannelSetFrequency(FkChannel* channel, float frequency) {
    if (int result = Enter("ChannelSetFrequency", "%g", double(frequency)))
        return result;
    MixSetFrequency(channel->voice, frequency);
    return FK_OK;
}

int FkChannelSetPan(FkChannel* channel, float pan) {
    if (int result = Enter("ChannelSetPan", "%g", double(pan)))
        return result;
    MixSetPan(channel->voice, pan);
    return FK_OK;
}

int FkChannelSetLoopCount(FkChannel* channel, int count) {
    if (int result = Enter("ChannelSetLoopCount", "%d", count))
        return result;
    // Only zero matters: any other count, -1 included, loops without end.
    MixSetLooping(channel->voice, count != 0);
    return FK_OK;
}

int FkChannelSet3DAttributes(FkChannel* channel, const FkVector* position,
                             const FkVector* velocity) {
    if (int result = Enter("ChannelSet3DAttributes", "%g %g %g", double(position->x),
                           double(position->y), double(position->z)))
        return result;
    MixSetPosition(channel->voice, AsArray(position));
    return FK_OK;
}

int FkChannelSet3DMinMaxDistance(FkChannel* channel, float minDistance, float maxDistance) {
    if (int result =
            Enter("ChannelSet3DMinMaxDistance", "%g, %g", double(minDistance), double(maxDistance)))
        return result;
    MixSetDistances(channel->voice, minDistance, maxDistance);
    return FK_OK;
}

int FkChannelGetPosition(FkChannel* channel, uint32_t* position, int timeUnit) {
    if (int result = Enter("ChannelGetPosition", "%d", timeUnit))
        return result;
    if (timeUnit != FK_TIMEUNIT_PCMBYTES)
        return FK_ERR_BAD_ARGUMENT;
    *position = MixGetCursor(channel->voice);
    return FK_OK;
}

int FkChannelIsPlaying(FkChannel* channel, bool* playing) {
    if (int result = Enter("ChannelIsPlaying"))
        return result;
    *playing = MixIsPlaying(channel->voice);
    return FK_OK;
}

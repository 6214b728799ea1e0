// platform/sound/FmodKit.h: the sound kit's C interface that the FMOD device calls, as a thin
// façade over the mixer (SoundMix.h). Any thread; the kit keeps its own lock. Results are 0 on
// success. Tests shape the kit through FkTestSettings: its drivers, voice counts, failing calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FkSystem;
struct FkSound;
struct FkChannel;

enum : int {
    FK_OK = 0,
    FK_ERR_FAILED = 1,      // an injected or otherwise failing call
    FK_ERR_NO_DRIVER = 2,   // no output could open
    FK_ERR_BAD_ARGUMENT = 3,
    FK_ERR_NO_CHANNEL = 4,   // every channel plays
};

// Driver capability bits.
enum : uint32_t {
    FK_CAPS_EMULATED = 0x2,
    FK_CAPS_EAX2 = 0x100,
    FK_CAPS_EAX3 = 0x200,
    FK_CAPS_EAX4 = 0x400,
};

// Speaker modes: 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1.
enum : int {
    FK_SPEAKER_STEREO = 2,
};

// Output types that force an outside driver; the mixer stands in for both.
enum : int {
    FK_OUTPUT_WINMM = 7,
    FK_OUTPUT_ASIO = 10,
};

// Sound open modes.
enum : uint32_t {
    FK_MODE_LOOP_OFF = 0x1,
    FK_MODE_LOOP_NORMAL = 0x2,
    FK_MODE_2D = 0x8,
    FK_MODE_3D = 0x10,
    FK_MODE_SOFTWARE = 0x40,
    FK_MODE_OPEN_MEMORY = 0x800,
    FK_MODE_OPEN_RAW = 0x1000,
    FK_MODE_3D_WORLD = 0x80000,
};

enum : int {
    FK_FORMAT_PCM16 = 2,
    FK_TIMEUNIT_PCMBYTES = 2,   // the only time unit the kit reads back
    FK_CHANNEL_FREE = -1,
};

struct FkCreateSoundExInfo {
    int size;   // sizeof(FkCreateSoundExInfo)
    uint32_t length;
    int numChannels;
    int defaultFrequency;
    int format;
};

struct FkVector {
    float x, y, z;
};

int FkSystemCreate(FkSystem** system);
int FkSystemGetNumDrivers(FkSystem* system, int* count);
int FkSystemGetDriverInfo(FkSystem* system, int index, char* name, int nameBytes);
int FkSystemGetDriverCaps(FkSystem* system, int index, uint32_t* caps, int* minFrequency,
                          int* maxFrequency, int* speakerMode);
int FkSystemSetHardwareChannels(FkSystem* system, int count);
int FkSystemSetSpeakerMode(FkSystem* system, int mode);
int FkSystemSetDSPBufferSize(FkSystem* system, uint32_t samples, int count);
int FkSystemSetOutput(FkSystem* system, int type);
int FkSystemInit(FkSystem* system, int channels, uint32_t flags, void* extra);
int FkSystemGetHardwareChannels(FkSystem* system, int* num2d, int* num3d, int* total);
int FkSystemCreateSound(FkSystem* system, const void* data, uint32_t mode,
                        const FkCreateSoundExInfo* info, FkSound** sound);
int FkSystemPlaySound(FkSystem* system, int channelIndex, FkSound* sound, bool paused,
                      FkChannel** channel);
int FkSystemSet3DSettings(FkSystem* system, float doppler, float distanceFactor, float rolloff);
int FkSystemSet3DListenerAttributes(FkSystem* system, int listener, const FkVector* position,
                                    const FkVector* velocity, const FkVector* forward,
                                    const FkVector* up);
int FkSystemUpdate(FkSystem* system);
int FkSystemRelease(FkSystem* system);

int FkSoundRelease(FkSound* sound);
// Pieces in the kit's order: first pointer, second pointer, first length, second length.
int FkSoundLock(FkSound* sound, uint32_t offset, uint32_t length, void** ptr1, void** ptr2,
                uint32_t* len1, uint32_t* len2);
int FkSoundUnlock(FkSound* sound, void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);

int FkChannelStop(FkChannel* channel);
int FkChannelSetPaused(FkChannel* channel, bool paused);
int FkChannelSetVolume(FkChannel* channel, float volume);
int FkChannelSetFrequency(FkChannel* channel, float frequency);
int FkChannelSetPan(FkChannel* channel, float pan);
int FkChannelSetLoopCount(FkChannel* channel, int count);   // -1 endless
int FkChannelSet3DAttributes(FkChannel* channel, const FkVector* position,
                             const FkVector* velocity);
int FkChannelSet3DMinMaxDistance(FkChannel* channel, float minDistance, float maxDistance);
int FkChannelGetPosition(FkChannel* channel, uint32_t* position, int timeUnit);
int FkChannelIsPlaying(FkChannel* channel, bool* playing);

// Test knobs. A call named in failing returns FK_ERR_FAILED (by its name without the "Fk"
// prefix, e.g. "SystemInit"); throwing names calls that throw std::runtime_error instead.
struct FkTestDriver {
    std::string name;
    uint32_t caps = 0;
    int minFrequency = 100;
    int maxFrequency = 200000;
    int speakerMode = FK_SPEAKER_STEREO;
};

struct FkTestSettings {
    std::vector<FkTestDriver> drivers;
    int hardware2d = 0;
    int hardware3d = 0;
    int hardwareTotal = 0;
    bool capture = false;    // the capture output instead of SDL audio
    bool noDriver = false;   // SystemInit finds no output
    std::vector<std::string> failing;
    std::vector<std::string> throwing;
    bool logCalls = false;   // FkTestTakeCalls returns each call with its arguments
};

// The program's kit: the primary driver and one software driver like it, SDL output.
FkTestSettings FkDefaultSettings();
void FkTestSet(const FkTestSettings& settings);
std::vector<std::string> FkTestTakeCalls();

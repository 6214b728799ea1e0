// platform/sound/DsKit.h: the DirectSound 8 interfaces the DirectSound device calls, as a thin
// façade over the mixer (SoundMix.h). "dsound.dll" loads as this façade through the library
// loader (Win32Library.h); its exports are "DirectSoundCreate8", "DirectSoundEnumerateA" and
// "GetDeviceID". Any thread. Results are 0 on success, else an error code; tests shape the kit
// through DsTestSettings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    DS_OK = 0,
    DS_ERR_GENERIC = 0x80004005,
    DS_ERR_NO_INTERFACE = 0x80004002,
    DS_ERR_INVALID = 0x80070057,
    DS_ERR_BUFFER_LOST = 0x88780096,
    DS_ERR_NO_DRIVER = 0x88780078,
    DS_ERR_ALLOCATED = 0x8878000a,   // no hardware voice left
};

// Buffer flags.
enum : uint32_t {
    DSBCAPS_PRIMARYBUFFER = 0x1,
    DSBCAPS_LOCHARDWARE = 0x4,
    DSBCAPS_LOCSOFTWARE = 0x8,
    DSBCAPS_CTRL3D = 0x10,
    DSBCAPS_CTRLFREQUENCY = 0x20,
    DSBCAPS_CTRLPAN = 0x40,
    DSBCAPS_CTRLVOLUME = 0x80,
    DSBCAPS_GLOBALFOCUS = 0x8000,
    DSBCAPS_GETCURRENTPOSITION2 = 0x10000,
    DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000,
    DSBPLAY_LOOPING = 0x1,
    DSBSTATUS_PLAYING = 0x1,
    DSSCL_NORMAL = 1,
    DSSCL_PRIORITY = 2,
    DSSPEAKER_STEREO = 4,
};

struct DsGuid {
    uint8_t bytes[16];
    bool operator==(const DsGuid&) const = default;
};

// The buffer descriptor; size is what the caller writes in it (36, or 20 for old drivers).
struct DsBufferDesc {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const void* format;   // 18-byte WAVEFORMATEX
    DsGuid algorithm;
};

struct DsBufferCaps {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
};

class IDs3dBuffer {
public:
    virtual uint32_t Release() = 0;
    virtual uint32_t SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual uint32_t SetMinDistance(float distance, uint32_t apply) = 0;
    virtual uint32_t SetMaxDistance(float distance, uint32_t apply) = 0;

protected:
    ~IDs3dBuffer() = default;
};

class IDsPropertySet {
public:
    virtual uint32_t Release() = 0;
    virtual uint32_t QuerySupport(const DsGuid& set, uint32_t id, uint32_t* support) = 0;
    virtual uint32_t Set(const DsGuid& set, uint32_t id, const void* instance,
                         uint32_t instanceBytes, const void* data, uint32_t bytes) = 0;

protected:
    ~IDsPropertySet() = default;
};

// Buffers: one interface serves DirectSound's first and its 8 interface.
class IDsBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The 8 interface, the 3D interface or the property set, each one more reference.
    virtual uint32_t QueryInterface(const DsGuid& iid, void** out) = 0;
    virtual uint32_t GetCaps(DsBufferCaps* caps) = 0;
    virtual uint32_t GetFormat(void* format, uint32_t bytes, uint32_t* written) = 0;
    virtual uint32_t GetStatus(uint32_t* status) = 0;
    virtual uint32_t GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual uint32_t Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
                          void** ptr2, uint32_t* bytes2, uint32_t flags) = 0;
    virtual uint32_t Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) = 0;
    virtual uint32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual uint32_t SetFormat(const void* format) = 0;
    virtual uint32_t SetVolume(int32_t volume) = 0;
    virtual uint32_t SetPan(int32_t pan) = 0;
    virtual uint32_t SetFrequency(uint32_t frequency) = 0;
    virtual uint32_t Restore() = 0;
    // The primary buffer's listener (as IDs3dListener) through QueryInterface.

protected:
    ~IDsBuffer() = default;
};

class IDs3dListener {
public:
    virtual uint32_t Release() = 0;
    virtual uint32_t SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual uint32_t SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                    uint32_t apply) = 0;
    virtual uint32_t SetDistanceFactor(float factor, uint32_t apply) = 0;
    virtual uint32_t SetRolloffFactor(float factor, uint32_t apply) = 0;
    virtual uint32_t CommitDeferredSettings() = 0;

protected:
    ~IDs3dListener() = default;
};

class IDs8 {
public:
    virtual uint32_t Release() = 0;
    virtual uint32_t GetCaps(void* caps96) = 0;
    virtual uint32_t GetSpeakerConfig(uint32_t* config) = 0;
    virtual uint32_t SetSpeakerConfig(uint32_t config) = 0;
    virtual uint32_t SetCooperativeLevel(uintptr_t window, uint32_t level) = 0;
    virtual uint32_t CreateSoundBuffer(const DsBufferDesc* desc, IDsBuffer** buffer,
                                       void* outer) = 0;
    virtual uint32_t DuplicateSoundBuffer(IDsBuffer* source, IDsBuffer** copy) = 0;

protected:
    ~IDs8() = default;
};

// Interface ids QueryInterface knows.
extern const DsGuid DS_IID_BUFFER8;
extern const DsGuid DS_IID_3DBUFFER;
extern const DsGuid DS_IID_3DLISTENER;
extern const DsGuid DS_IID_PROPERTYSET;
extern const DsGuid DS_DEVID_DEFAULT_PLAYBACK;

using FDirectSoundCreate8 = uint32_t (*)(const DsGuid* device, IDs8** ds, void* outer);
using FDsEnumCallback = int (*)(const DsGuid* guid, const char* description, const char* module,
                                void* context);
using FDirectSoundEnumerateA = uint32_t (*)(FDsEnumCallback callback, void* context);
using FGetDeviceID = uint32_t (*)(const DsGuid* in, DsGuid* out);

// Test knobs. A call named in failing returns DS_ERR_GENERIC, in throwing it throws
// std::runtime_error (names as "CreateSoundBuffer", "CommitDeferredSettings", ...).
struct DsTestSettings {
    std::vector<std::string> failing;
    std::vector<std::string> throwing;
    bool capture = false;          // the capture output instead of SDL audio
    bool reject36 = false;         // descriptors of 36 bytes are refused
    bool primary3dFails = false;   // the primary buffer takes no 3D control
    bool noDriver = false;         // buffer creation answers DS_ERR_NO_DRIVER
    uint32_t lostLocks = 0;        // this many locks answer DS_ERR_BUFFER_LOST first
    int32_t hardware3d = 0;        // hardware voices with 3D control
    int32_t hardware2d = 0;        // hardware voices without
    uint32_t speakerConfig = DSSPEAKER_STEREO;
    // (set, id) pairs whose property is supported for get and set.
    std::vector<std::pair<DsGuid, uint32_t>> properties;
    bool logCalls = false;
};

void DsTestSet(const DsTestSettings& settings);
std::vector<std::string> DsTestTakeCalls();
// Registers "dsound.dll" with the library loader; the mixer calls it once.
void DsKitRegister();

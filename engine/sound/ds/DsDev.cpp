// The DirectSound device: one secondary buffer per device sound, loaded from "dsound.dll". It
// takes no lock of its own: the game thread and the decode thread both call it, and the count
// of hardware buffers they both change is atomic.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/sound/SndInt.h"
#include "platform/sound/DsKit.h"
#include "platform/win32/Win32Library.h"

// The back end's state and helpers, kept apart from the other back end's names.
namespace ISndDs {

// Plays sounds through DirectSound, with the whole device state in the statics below and CDsDev as
// a thin object over them. Initialize runs Open, which needs a window and then makes the device,
// the primary buffer and the 3D listener, counts the hardware voices and looks for EAX. Sounds are
// then created or duplicated, filled through Lock and Unlock, played and released, each one a
// buffer pointer passed as SndDevSound. A missing driver raises a failure flag that stays up until
// ClearFailure. Listener and position changes are deferred and reach the device together in
// UpdateListener.
constexpr uint32_t DS_DESC_SIZE = 36;
// The older descriptor ends before the 16-byte 3D algorithm id, so a device on this size gets no
// choice of algorithm.
constexpr uint32_t DS_DESC_SIZE_OLD = 20;
// Bounds the probe in CountVoices for a driver that does not refuse buffers.
constexpr int32_t DS_VOICE_PROBE_MAX = 256;
constexpr uint32_t DS_HW_LIMIT = 256;
constexpr uint32_t DSBVOLUME_MAX = 0;
const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// {C0 at byte 11}: the full-virtualisation 3D algorithm; the other is no virtualisation.
constexpr DsGuid DS3DALG_HRTF = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xc0}};
constexpr DsGuid DS3DALG_NO_VIRTUALIZATION = {{0x3f, 0x33, 0x41, 0xc2, 0x1b, 0x1c, 0xd2, 0x11, 0x94,
                                               0xf5, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};

// Property-set ids, written in their text form's byte order for the kit's little-endian GUIDs.
constexpr DsGuid Guid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
    // The first three fields are stored low byte first and the last eight bytes as written:
    // 0x0306a6a8 becomes a8 a6 06 03, while 0x99e5... starts with 99 e5.
    return {{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24), uint8_t(b),
             uint8_t(b >> 8), uint8_t(c), uint8_t(c >> 8), uint8_t(d >> 56), uint8_t(d >> 48),
             uint8_t(d >> 40), uint8_t(d >> 32), uint8_t(d >> 24), uint8_t(d >> 16),
             uint8_t(d >> 8), uint8_t(d)}};
}

constexpr DsGuid EAX20_LISTENER = Guid(0x0306a6a8, 0xb224, 0x11d2, 0x99e50000e8d8c722ull);
constexpr DsGuid EAX20_BUFFER = Guid(0x0306a6a7, 0xb224, 0x11d2, 0x99e50000e8d8c722ull);
constexpr DsGuid EAX30_LISTENER = Guid(0xa8fa6882, 0xb476, 0x11d3, 0xbdb900c0f02ddf87ull);
constexpr DsGuid EAX30_BUFFER = Guid(0xa8fa6881, 0xb476, 0x11d3, 0xbdb900c0f02ddf87ull);

// One property to ask the driver about; an EAX level counts as present only when its whole list
// passes.
struct CEaxTest {
    DsGuid set;
    uint32_t id;
};

const CEaxTest EAX5_TESTS[] = {
    {Guid(0x57e13437, 0xb932, 0x4ab2, 0xb8bd5266c1a887eeull), 1},
    {Guid(0x91f9590f, 0xc388, 0x407a, 0x84b01bae0ef71abcull), 0x10001},
    {Guid(0x8f5f7aca, 0x9608, 0x4965, 0x81378213c7b9d9deull), 0x10001},
    {Guid(0x3c0f5252, 0x9834, 0x46f0, 0xa1d85b95c4a00a30ull), 0x10001},
    {Guid(0xe2eb0eaa, 0xe806, 0x45e7, 0x9f8606c1571a6fa3ull), 0x10001},
    {Guid(0x5edf82f0, 0x24a7, 0x4f38, 0x8e642f09ca05dee1ull), 1},
};
const CEaxTest EAX4_TESTS[] = {
    {Guid(0x1d4870ad, 0x0def, 0x43c0, 0xa40c523632296342ull), 1},
    {Guid(0xc4d79f1e, 0xf1ac, 0x436b, 0xa81da738e7045469ull), 0x10001},
    {Guid(0x08c00e96, 0x74be, 0x4491, 0x93aae8ad35a49117ull), 0x10001},
    {Guid(0x1d433b88, 0xf0f6, 0x4637, 0x919f60e7e06b5eddull), 0x10001},
    {Guid(0xefff08ea, 0xc7d8, 0x44ab, 0x93ad6dbd5f910064ull), 0x10001},
    {Guid(0x1b86b823, 0x22df, 0x4eae, 0x8b3c1278ce544227ull), 1},
};
const CEaxTest EAX3_TESTS[] = {{EAX30_LISTENER, 1}, {EAX30_BUFFER, 1}};
const CEaxTest EAX2_TESTS[] = {{EAX20_LISTENER, 1}, {EAX20_BUFFER, 1}};

Win32Library* s_library;
IDs8* s_ds;
uint32_t s_descSize = DS_DESC_SIZE;
IDsBuffer* s_primary;
IDs3dListener* s_listener;
IDsBuffer* s_eaxBuffer;
// Obtained from s_eaxBuffer and used for detection and for room settings; null means that EAX is
// not in use.
IDsPropertySet* s_propertySet;
std::atomic<bool> s_failed;
std::atomic<int32_t> s_hwBuffers;
uint32_t s_hwLimit = DS_HW_LIMIT;
int32_t s_eaxLimit = 5;
bool s_forceStereo;
int32_t s_speakerConfig;
// What the driver offers, up to 5; s_eaxLevel is what the record writers use and goes no higher
// than 3.
int32_t s_eaxDetected;
int32_t s_eaxLevel;
int32_t s_hw2d;
int32_t s_hw3d;
int32_t s_deviceCount;
char s_deviceName[48] = "Unknown Device";
char s_vendorName[48] = "Unknown Vendor";
SndDev3dSettings s_3d;
uint32_t s_exceptions;
// Keeps the device report to the first successful opening, however often the device is opened
// again.
bool s_reported;

IDsBuffer* AsBuffer(SndDevSound sound) {
    return static_cast<IDsBuffer*>(sound);
}

IDsBuffer* WithBuffer(SndDevSound sound) {
    ASSERT_TEXT(sound, "dsb");
    return AsBuffer(sound);
}

// Only the missing driver counts as a failure of the device; other errors are left to the caller.
void NoteResult(uint32_t result) {
    if (result == DS_ERR_NO_DRIVER)
        s_failed = true;
}

// Every buffer is made here: a driver that refuses 36-byte descriptors gets 20-byte ones from
// then on.
uint32_t CreateBuffer(DsBufferDesc* desc, IDsBuffer** buffer) {
    desc->size = s_descSize;
    uint32_t result = s_ds->CreateSoundBuffer(desc, buffer, nullptr);
    // Any failure leads to the second try, since the error is not examined. Only a success with
    // the short size changes s_descSize, so running out of voices does not switch it.
    if (result != DS_OK && desc->size == DS_DESC_SIZE) {
        desc->size = DS_DESC_SIZE_OLD;
        result = s_ds->CreateSoundBuffer(desc, buffer, nullptr);
        if (result == DS_OK)
            s_descSize = DS_DESC_SIZE_OLD;
    }
    return result;
}

// The buffer's 8 interface in place of the first one.
uint32_t CreateBuffer8(DsBufferDesc* desc, IDsBuffer** buffer) {
    IDsBuffer* first = nullptr;
    uint32_t result = CreateBuffer(desc, &first);
    if (result != DS_OK)
        return result;
    void* eight = nullptr;
    result = first->QueryInterface(DS_IID_BUFFER8, &eight);
    // The queried interface holds its own reference, so the buffer outlives this release; if the
    // query failed, this frees the buffer.
    first->Release();
    *buffer = static_cast<IDsBuffer*>(eight);
    return result;
}

const uint8_t MONO_44K[18] = {1, 0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 0, 0};

// Counts how many buffers with these flags can exist at once. They are all held until the end,
// because one released early would give its voice to the next attempt and the loop would run to
// its cap.
int32_t CountVoices(uint32_t flags) {
    std::vector<IDsBuffer*> buffers;
    while (buffers.size() < size_t(DS_VOICE_PROBE_MAX)) {
        DsBufferDesc desc = {0, flags, 16, 0, MONO_44K, {}};
        IDsBuffer* buffer = nullptr;
        if (CreateBuffer(&desc, &buffer) != DS_OK)
            break;
        buffers.push_back(buffer);
    }
    for (IDsBuffer* buffer : buffers)
        buffer->Release();
    return int32_t(buffers.size());
}

bool Supported(const CEaxTest* tests, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t support = 0;
        // The low two bits report that a property can be read and written, and both are required.
        if (s_propertySet->QuerySupport(tests[i].set, tests[i].id, &support) != DS_OK ||
            (support & 3) != 3)
            return false;
    }
    return true;
}

// Tries the highest level first, each allowed only up to s_eaxLimit: with a limit of 3, a driver
// that passes every list yields 3. Level 1 is not tested for, so the result goes from 2 straight
// to 0.
int32_t DetectEax() {
    if (!s_ds || !s_propertySet)
        return 0;
    if (Supported(EAX5_TESTS, std::size(EAX5_TESTS)) && s_eaxLimit > 4)
        return 5;
    if (Supported(EAX4_TESTS, std::size(EAX4_TESTS)) && s_eaxLimit > 3)
        return 4;
    if (Supported(EAX3_TESTS, std::size(EAX3_TESTS)) && s_eaxLimit > 2)
        return 3;
    if (Supported(EAX2_TESTS, std::size(EAX2_TESTS)) && s_eaxLimit > 1)
        return 2;
    return 0;
}

// Makes a small hardware 3D buffer only as the way to the property-set interface. Without hardware
// 3D the property set is not obtained, and DetectEax then answers 0.
void CreateEaxBuffer() {
    DsBufferDesc desc = {0, DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D, 16, 0, MONO_44K, {}};
    if (CreateBuffer(&desc, &s_eaxBuffer) != DS_OK) {
        s_eaxBuffer = nullptr;
        return;
    }
    void* properties = nullptr;
    if (s_eaxBuffer->QueryInterface(DS_IID_PROPERTYSET, &properties) != DS_OK || !properties) {
        s_eaxBuffer->Release();
        s_eaxBuffer = nullptr;
        return;
    }
    s_propertySet = static_cast<IDsPropertySet*>(properties);
}

struct CEnumState {
    std::string text;
    FGetDeviceID getDeviceId;
};

// The driver's version record is not read: the kit's driver has none, so only the count grows.
int EnumCallback(const DsGuid* guid, const char* description, const char* module, void* context) {
    auto* state = static_cast<CEnumState*>(context);
    // DirectSound lists the primary driver with a null id; returning 1 skips it and goes on.
    if (!guid || !description || !module)
        return 1;
    ++s_deviceCount;
    DsGuid defaultId = {};
    if (!state->getDeviceId || state->getDeviceId(&DS_DEVID_DEFAULT_PLAYBACK, &defaultId) != DS_OK)
        return 1;
    // Stops at the default playback device, so the count is its place in the list: 2 when it is
    // the second real device. Without GetDeviceID the count covers them all.
    return defaultId == *guid ? 0 : 1;
}

void Report() {
    std::snprintf(s_deviceName, sizeof(s_deviceName), "%s", "Unknown Device");
    std::snprintf(s_vendorName, sizeof(s_vendorName), "%s", "Unknown Vendor");
    auto enumerate = reinterpret_cast<FDirectSoundEnumerateA>(
        Win32GetProcAddress(s_library, "DirectSoundEnumerateA"));
    if (!enumerate)
        return;
    CEnumState state;
    state.getDeviceId =
        reinterpret_cast<FGetDeviceID>(Win32GetProcAddress(s_library, "GetDeviceID"));
    if (enumerate(EnumCallback, &state) != DS_OK)
        return;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\n"
                  "Device count = %i\r\n",
                  s_hw3d, s_hw2d, EAX_NAMES[std::clamp(s_eaxDetected, 0, 5)], s_deviceCount);
    state.text += text;
    ErrReportAddSection("DirectSound Device Info", state.text.c_str());
}

// The low byte holds the layout and higher bits the speaker geometry, so 0x00140006 is read as 6
// and gives 3.
int32_t SpeakerCode(uint32_t config) {
    switch (config & 0xff) {
        case 3:
            return 1;
        case 5:
            return 2;
        case 6:
            return 3;
        case 7:
            return 4;
        default:
            return 0;
    }
}

// Returning false part way leaves the objects made so far in the statics, where Shutdown finds and
// releases them.
bool Open() {
    s_deviceCount = 0;
    s_hwBuffers = 0;
    // SetCooperativeLevel needs a window, so SndGetWindow must have one before Initialize is
    // called.
    if (!SndGetWindow())
        return false;
    s_library = Win32LoadLibrary(u"dsound.dll");
    auto create =
        reinterpret_cast<FDirectSoundCreate8>(Win32GetProcAddress(s_library, "DirectSoundCreate8"));
    if (!create || create(nullptr, &s_ds, nullptr) != DS_OK || !s_ds)
        return false;
    s_descSize = DS_DESC_SIZE;
    uint8_t caps[96];
    s_ds->GetCaps(caps);
    uint32_t config = 0;
    // Read before stereo is forced below, so GetSpeakerConfig reports the user's own setting.
    if (s_ds->GetSpeakerConfig(&config) == DS_OK)
        s_speakerConfig = SpeakerCode(config);
    if (s_forceStereo)
        s_ds->SetSpeakerConfig(DSSPEAKER_STEREO);
    // DirectSound lets only the priority level change the primary buffer's format, so the result
    // is kept for the SetFormat step below.
    bool priority = s_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_PRIORITY) == DS_OK;
    if (!priority)
        s_ds->SetCooperativeLevel(SndGetWindow(), DSSCL_NORMAL);
    DsBufferDesc desc = {0, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, {}};
    // If 3D control is refused, a plain primary buffer is enough to go on; s_listener then stays
    // null and the 3D paths are skipped.
    if (CreateBuffer(&desc, &s_primary) != DS_OK) {
        desc = {0, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
        if (CreateBuffer(&desc, &s_primary) != DS_OK)
            return false;
    }
    s_listener = nullptr;
    if (desc.flags & DSBCAPS_CTRL3D) {
        void* listener = nullptr;
        if (s_primary->QueryInterface(DS_IID_3DLISTENER, &listener) == DS_OK)
            s_listener = static_cast<IDs3dListener*>(listener);
        if (s_listener) {
            // One world unit counts as 0.0254 metres, an inch. The final 1 defers the change until
            // UpdateListener commits it.
            s_listener->SetDistanceFactor(0.0254f, 1);
            s_listener->SetRolloffFactor(s_3d.rolloff, 1);
        }
    }
    if (priority) {
        const uint8_t stereo[18] = {1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16};
        s_primary->SetFormat(stereo);
    }
    // Keeps the primary buffer running, so that the mixer does not stop and start between sounds.
    s_primary->Play(0, 0, DSBPLAY_LOOPING);
    constexpr uint32_t probe = DSBCAPS_LOCHARDWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_GETCURRENTPOSITION2;
    // Both counts come before CreateEaxBuffer, which takes a hardware voice itself and would lower
    // them.
    s_hw3d = CountVoices(probe | DSBCAPS_CTRL3D);
    s_hw2d = CountVoices(probe | DSBCAPS_CTRLPAN);
    CreateEaxBuffer();
    s_eaxDetected = DetectEax();
    if (!s_reported) {
        s_reported = true;
        Report();
    }
    // The writers below know only the level 2 and level 3 records, so a detected 5 with a limit of
    // 5 works as 3.
    s_eaxLevel = std::min({s_eaxDetected, s_eaxLimit, 3});
    return true;
}

// Sets the pointer to null after the release, so a repeated Shutdown does not release twice.
template <typename T>
void ReleaseInto(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// Room and source records: the fields in their table order, at the records' sizes.
template <size_t N>
struct CEaxRecord {
    // Words not written stay zero, and a Put beyond the record's size is dropped.
    uint32_t words[N / 4] = {};
    size_t at = 0;
    void Put(uint32_t word) {
        if (at < N / 4)
            words[at++] = word;
    }
    void PutFloat(float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        Put(word);
    }
};

// Holds no fields of its own. A sound from CreateSound or DuplicateSound carries one reference,
// AddRefSound adds another, and each is given back through ReleaseSound.
class CDsDev final : public SndDev {
public:
    void AddRefSound(SndDevSound sound) override { WithBuffer(sound)->AddRef(); }

    SndDevSound CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                            const void* data) override {
        DsBufferDesc desc = {0, DSBCAPS_CTRLVOLUME, bytes, 0, format, {}};
        bool hardware = false;
        if (flags & SND_FLAG_STREAMING) {
            desc.flags |= DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
            // In mode 0 a stream must get a hardware buffer; there is no second try in software
            // here.
            if (SndGetHardwareMode() == 0) {
                desc.flags |= DSBCAPS_LOCHARDWARE;
                hardware = true;
                desc.algorithm = DS3DALG_HRTF;
            } else {
                desc.flags |= DSBCAPS_LOCSOFTWARE;
            }
        } else {
            // Loaded sounds start in software in each mode; DuplicateSound makes the hardware
            // copies that play.
            desc.flags |= DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
        }
        if (flags & SND_FLAG_PITCH)
            desc.flags |= DSBCAPS_CTRLFREQUENCY;
        // 3D control takes mono data only: a stereo buffer asking for it is never made.
        if ((flags & SND_FLAG_3D) && s_listener && format->channels == 1) {
            desc.flags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
            // Software mixing pays for the full algorithm in processor time, so quality 2 and
            // below goes without it. A hardware buffer keeps the algorithm chosen above.
            if (!hardware)
                desc.algorithm = SndGetQuality() <= 2 ? DS3DALG_NO_VIRTUALIZATION : DS3DALG_HRTF;
        } else if (flags & SND_FLAG_PAN) {
            // DirectSound does not allow pan and 3D control on one buffer. A stereo sound flagged
            // for both ends up here.
            desc.flags |= DSBCAPS_CTRLPAN;
        }
        IDsBuffer* buffer = nullptr;
        uint32_t result = CreateBuffer8(&desc, &buffer);
        if (result != DS_OK || !buffer) {
            NoteResult(result);
            LogMsg(2, "DsDevice::CreateSound() failed %#x", result);
            return nullptr;
        }
        if (data) {
            void* ptr1 = nullptr;
            void* ptr2 = nullptr;
            uint32_t bytes1 = 0, bytes2 = 0;
            // A lock of the whole buffer from offset 0 does not wrap, so the second part is empty
            // and one copy fills it. The caller's data must be at least this long.
            result = buffer->Lock(0, bytes, &ptr1, &bytes1, &ptr2, &bytes2, 0);
            if (result != DS_OK) {
                LogMsg(2, "DsDev::CreateSound() lock failed %#x", result);
                buffer->Release();
                return nullptr;
            }
            std::memcpy(ptr1, data, bytes1);
            result = buffer->Unlock(ptr1, bytes1, ptr2, bytes2);
            if (result != DS_OK)
                LogMsg(0, "DsDev::CreateSound() unlock failed %#x", result);
        }
        // Counted only after the last failing exit; ReleaseSound takes it back when the final
        // reference goes.
        if (hardware)
            ++s_hwBuffers;
        return buffer;
    }

    // The library goes last, because each Release before it runs code inside that module.
    void Shutdown() override {
        ReleaseInto(s_eaxBuffer);
        ReleaseInto(s_propertySet);
        ReleaseInto(s_listener);
        ReleaseInto(s_primary);
        ReleaseInto(s_ds);
        if (s_library)
            Win32FreeLibrary(s_library);
        s_library = nullptr;
    }

    SndDevSound DuplicateSound(SndDevSound sound) override {
        ASSERT_TEXT(sound, "old_dsb");
        IDsBuffer* source = AsBuffer(sound);
        DsBufferCaps caps = {sizeof(caps), 0, 0};
        source->GetCaps(&caps);
        uint32_t mode = SndGetHardwareMode();
        // Mode 0 tries hardware for any sound, mode 1 only for 3D sounds and mode 2 for none. At
        // the limit no try is made, so mode 0 then returns null and mode 1 falls back to a plain
        // duplicate.
        bool tryHardware = mode != 2 && !(mode == 1 && !(caps.flags & DSBCAPS_CTRL3D)) &&
                           uint32_t(s_hwBuffers.load()) < s_hwLimit;
        if (tryHardware)
            if (IDsBuffer* copy = HardwareCopy(source, caps))
                return copy;
        if (mode == 0)
            return nullptr;
        IDsBuffer* copy = nullptr;
        // A DirectSound duplicate shares the source's sample memory, while HardwareCopy gives its
        // buffer memory of its own.
        uint32_t result = s_ds->DuplicateSoundBuffer(source, &copy);
        if (result != DS_OK || !copy) {
            NoteResult(result);
            return nullptr;
        }
        void* eight = nullptr;
        result = copy->QueryInterface(DS_IID_BUFFER8, &eight);
        copy->Release();
        return result == DS_OK ? eight : nullptr;
    }

    bool HasFailed() override { return s_failed; }
    int32_t GetHwBufferCount() override { return s_hwBuffers; }
    const char* GetDeviceName() override { return s_deviceName; }
    int32_t GetEaxLevel() override { return s_eaxDetected; }
    int32_t GetHw2dVoices() override { return s_hw2d; }
    int32_t GetHw3dVoices() override { return s_hw3d; }

    bool GetPosition(SndDevSound sound, uint32_t* position) override {
        uint32_t write = 0;
        return sound && AsBuffer(sound)->GetCurrentPosition(position, &write) == DS_OK;
    }

    int32_t GetSpeakerConfig() override { return s_speakerConfig; }
    const char* GetVendorName() override { return s_vendorName; }

    bool Initialize() override {
        try {
            return Open();
        } catch (const std::exception&) {
            LogMsg(2, "DirectSound initialization exception caught");
            // The pointers are dropped without a release, so a later Shutdown makes no call on
            // objects from the interrupted opening.
            s_primary = nullptr;
            s_listener = nullptr;
            s_eaxBuffer = nullptr;
            s_propertySet = nullptr;
            s_ds = nullptr;
            s_library = nullptr;
            return false;
        }
    }

    bool Lock(SndDevSound sound, uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1,
              void** ptr2, uint32_t* bytes2) override {
        IDsBuffer* buffer = AsBuffer(sound);
        uint32_t result = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        // Another program can take the buffer's memory. Restore brings back the memory but not the
        // samples, so the one retry only lets the caller write anew.
        if (result == DS_ERR_BUFFER_LOST) {
            buffer->Restore();
            result = buffer->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, 0);
        }
        return result == DS_OK;
    }

    // Volume, pan, pitch and place are set before the buffer starts, so that it is not first heard
    // with the settings of an earlier use. The format is read only for sounds with the pitch flag.
    void Play(const SndInfo* info, const SndWaveFormat* format, SndDevSound sound) override {
        IDsBuffer* buffer = WithBuffer(sound);
        SetVolume(sound, info->totalVolume);
        // Pan runs from -1 to 1 and becomes hundredths of a decibel, so 0.25 gives 2500.
        if (info->flags & SND_FLAG_PAN)
            buffer->SetPan(int32_t(info->pan * 10000.0f));
        if (info->flags & SND_FLAG_PITCH)
            buffer->SetFrequency(uint32_t(float(format->samplesPerSec) * info->pitch));
        if (!s_failed && (info->flags & SND_FLAG_3D) && s_listener) {
            void* three = nullptr;
            if (buffer->QueryInterface(DS_IID_3DBUFFER, &three) == DS_OK && three) {
                auto* buffer3d = static_cast<IDs3dBuffer*>(three);
                // A sound with its own range scales both distances by it; others use the default
                // from Set3dSettings.
                float scale = (info->flags & SND_FLAG_RANGE) ? info->rangeScale : s_3d.defaultScale;
                buffer3d->SetMinDistance(scale * s_3d.minFactor, 1);
                buffer3d->SetMaxDistance(scale * s_3d.maxFactor, 1);
                buffer3d->SetPosition(info->position.x, info->position.y, info->position.z, 1);
                buffer3d->Release();
            }
        }
        NoteResult(buffer->Play(
            0, 0, (info->flags & SND_DEV_LOOPING_FLAGS) ? uint32_t(DSBPLAY_LOOPING) : 0u));
    }

    // If the status call fails, status is still 0 and the sound counts as stopped.
    bool IsPlaying(SndDevSound sound) override {
        uint32_t status = 0;
        uint32_t result = WithBuffer(sound)->GetStatus(&status);
        NoteResult(result);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    void ReleaseSound(SndDevSound sound) override {
        IDsBuffer* buffer = WithBuffer(sound);
        DsBufferCaps caps = {sizeof(caps), 0, 0};
        // The flags are read first, because after the last Release there is no buffer to ask. Only
        // that last reference lowers the hardware count, so a sound shared through AddRefSound is
        // counted once.
        buffer->GetCaps(&caps);
        if (buffer->Release() == 0 && (caps.flags & DSBCAPS_LOCHARDWARE))
            --s_hwBuffers;
    }

    // Read while the device opens, so a change takes effect at the next Initialize.
    void SetEaxLimit(int32_t level) override { s_eaxLimit = level; }
    // Takes effect at the next DuplicateSound; a negative count becomes 0 and stops further
    // hardware copies.
    void SetHwBufferLimit(int32_t count) override { s_hwLimit = uint32_t(std::max(0, count)); }
    void SetForceStereo(bool on) override { s_forceStereo = on; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor,
                       float defaultScale) override {
        // The fields stand in the struct's order, with the rolloff last, not in the order of the
        // parameters. Sounds already playing keep their distances, since only Play reads these
        // factors.
        s_3d = {minFactor, maxFactor, defaultScale, rolloff};
        if (s_listener)
            s_listener->SetRolloffFactor(rolloff, 0);
    }

    void ClearFailure() override { s_failed = false; }
    // Playing a running buffer again without the loop flag lets it run to its end and stop there.
    void StopLooping(SndDevSound sound) override { WithBuffer(sound)->Play(0, 0, 0); }
    void Update() override {}

    void SetFrequency(SndDevSound sound, uint32_t samplesPerSec) override {
        WithBuffer(sound)->SetFrequency(samplesPerSec);
    }

    // The second exception while committing turns sound off; the first only counts.
    void UpdateListener(const Vector3* position, const Vector3* front) override {
        if (!s_listener)
            return;
        s_listener->SetPosition(position->x, position->y, position->z, 1);
        // The up vector is (0, 0, -1), so height grows toward negative z.
        s_listener->SetOrientation(front->x, front->y, front->z, 0, 0, -1, 1);
        try {
            // Also applies the sound positions that Play and SetPosition have deferred, so they
            // wait for this call.
            s_listener->CommitDeferredSettings();
        } catch (const std::exception&) {
            LogMsg(2, "DirectSound initialization exception caught");
            // The count is not reset by a good commit or by ClearFailure, so the two exceptions
            // need not follow each other.
            if (++s_exceptions >= 2) {
                s_failed = true;
                LogMsg(2,
                       "DsDevice::UpdateListener(): Unhandled exception in "
                       "CommitDeferredSettings().");
            }
        }
    }

    void SetRoomProperties(const SndRoomProps* room) override {
        if (!s_listener || !s_propertySet || !s_eaxLevel)
            return;
        uint32_t result;
        if (s_eaxLevel == 2) {
            CEaxRecord<56> record;
            // Picks the level 2 fields out of the level 3 values. Eleven of them and the two
            // constants fill 13 of the 14 words, and the last stays zero.
            for (int i : {0, 1, 3, 4, 5, 7, 8, 16, 17, 21, 22})
                record.Put(room->values[i]);
            record.PutFloat(7.5f);
            record.Put(0x20);
            result = s_propertySet->Set(EAX20_LISTENER, 1, nullptr, 0, record.words, 56);
        } else {
            CEaxRecord<112> record;
            // All 23 values go over in order; with the four constants that makes 27 of the 28
            // words.
            for (int i = 0; i < 23; ++i)
                record.Put(room->values[i]);
            record.PutFloat(7.5f);
            record.PutFloat(5000.0f);
            record.PutFloat(250.0f);
            record.Put(0x20);
            result = s_propertySet->Set(EAX30_LISTENER, 1, nullptr, 0, record.words, 112);
        }
        if (result != DS_OK) {
            // One refusal ends EAX until the device is opened again: with level 0, this method and
            // SetSoundRoomProperties return at once.
            ReleaseInto(s_propertySet);
            ReleaseInto(s_eaxBuffer);
            s_eaxLevel = 0;
        }
    }

    void SetPan(SndDevSound sound, float pan) override {
        WithBuffer(sound)->SetPan(int32_t(pan * 10000.0f));
    }

    void SetPosition(SndDevSound sound, const Vector3* position) override {
        IDsBuffer* buffer = WithBuffer(sound);
        void* three = nullptr;
        // The listener is tested first, so that no interface is fetched and then left unreleased
        // on the early return.
        if (!s_listener || buffer->QueryInterface(DS_IID_3DBUFFER, &three) != DS_OK || !three)
            return;
        auto* buffer3d = static_cast<IDs3dBuffer*>(three);
        buffer3d->SetPosition(position->x, position->y, position->z, 1);
        buffer3d->Release();
    }

    void SetSoundRoomProperties(SndDevSound sound, const SndOcclusion* occlusion) override {
        if (!sound || !s_eaxLevel)
            return;
        IDsBuffer* buffer = AsBuffer(sound);
        DsBufferCaps caps = {sizeof(caps), 0, 0};
        buffer->GetCaps(&caps);
        void* properties = nullptr;
        // The properties belong to hardware 3D buffers, so both flags must be set; software sounds
        // pass without effect.
        if ((caps.flags & (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE)) !=
                (DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE) ||
            buffer->QueryInterface(DS_IID_PROPERTYSET, &properties) != DS_OK || !properties)
            return;
        auto* set = static_cast<IDsPropertySet*>(properties);
        if (s_eaxLevel == 2) {
            CEaxRecord<52> record;
            // Level 2 takes nine values, and the remaining four of the record's 13 words stay
            // zero.
            for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9})
                record.Put(occlusion->values[i]);
            set->Set(EAX20_BUFFER, 1, nullptr, 0, record.words, 52);
        } else {
            CEaxRecord<72> record;
            for (int i : {0, 1, 2, 3, 5, 7, 8, 9, 10, 11})
                record.Put(occlusion->values[i]);
            set->Set(EAX30_BUFFER, 1, nullptr, 0, record.words, 72);
        }
        set->Release();
    }

    void SetVolume(SndDevSound sound, int32_t mb) override {
        IDsBuffer* buffer = WithBuffer(sound);
        // Zero is full volume and DirectSound cannot amplify, so a positive value is a caller's
        // error. Values below the floor are raised to it: -12000 becomes -10000.
        ASSERT_TEXT(mb <= int32_t(DSBVOLUME_MAX), "volume <= DSBVOLUME_MAX");
        buffer->SetVolume(std::max(mb, -10000));
    }

    void Unlock(SndDevSound sound, void* ptr1, uint32_t bytes1, void* ptr2,
                uint32_t bytes2) override {
        WithBuffer(sound)->Unlock(ptr1, bytes1, ptr2, bytes2);
    }

private:
    // Makes a hardware buffer with the source's format, size and other flags, and copies the
    // samples across. On failure it returns null and leaves no new buffer behind, so
    // DuplicateSound can go on to its fallback.
    static IDsBuffer* HardwareCopy(IDsBuffer* source, const DsBufferCaps& caps) {
        uint8_t format[18] = {};
        source->GetFormat(format, sizeof(format), nullptr);
        DsBufferDesc desc = {0,
                             (caps.flags & ~uint32_t(DSBCAPS_LOCSOFTWARE)) | DSBCAPS_LOCHARDWARE,
                             caps.bufferBytes,
                             0,
                             format,
                             {}};
        IDsBuffer* copy = nullptr;
        if (CreateBuffer8(&desc, &copy) != DS_OK || !copy)
            return nullptr;
        void *to1, *to2, *from1, *from2;
        uint32_t toBytes1, toBytes2, fromBytes1, fromBytes2;
        uint32_t result = copy->Lock(0, caps.bufferBytes, &to1, &toBytes1, &to2, &toBytes2, 0);
        if (result == DS_OK) {
            // The copy is already locked at this point, so a failure here has to unlock it before
            // it is released.
            result = source->Lock(0, caps.bufferBytes, &from1, &fromBytes1, &from2, &fromBytes2, 0);
            if (result != DS_OK)
                copy->Unlock(to1, toBytes1, to2, toBytes2);
        }
        if (result != DS_OK) {
            LogMsg(0, "DsDev::DsLock() failed %#x", result);
            copy->Release();
            return nullptr;
        }
        // Takes the smaller of the two lengths, so that neither locked range is overrun.
        std::memcpy(to1, from1, std::min(toBytes1, fromBytes1));
        if ((result = source->Unlock(from1, fromBytes1, from2, fromBytes2)) != DS_OK)
            LogMsg(0, "DsUnlock failed %#x", result);
        if ((result = copy->Unlock(to1, toBytes1, to2, toBytes2)) != DS_OK)
            LogMsg(0, "DsUnlock failed %#x", result);
        // Balanced by ReleaseSound, which recognises the copy by its hardware flag.
        ++s_hwBuffers;
        return copy;
    }
};

CDsDev s_dsDev;

}   // namespace ISndDs

// The device is one static object for the whole program, so the caller must not delete it.
SndDev* SndGetDsDev() {
    return &ISndDs::s_dsDev;
}

/*
 * Turns DirectSound-style calls into mixer calls and lets tests force their failures.
 * DsKitRegister gives the loader DsKitLookup, through which a caller reaches DirectSoundCreate8;
 * that opens the mixer and returns the device object, which in turn creates buffers. A secondary
 * buffer wraps one mixer buffer, while the primary has none and mostly just accepts calls.
 * QueryInterface hands out the 3D, property and listener objects; the first two keep their buffer
 * alive, the listener does not. Calls that can be made to fail pass through Fails before they
 * reach the mixer. The settings and hardware voice counts are shared by the whole process under
 * one lock.
 */
#include "platform/sound/DsKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/sound/SoundKitCalls.h"
#include "platform/sound/SoundMix.h"
#include "platform/win32/Win32Library.h"

const DsGuid DS_IID_BUFFER8 = {{0x49, 0xa4, 0x25, 0x68, 0x24, 0x75, 0x82, 0x4d, 0x92, 0x0f, 0x50,
                                0xe3, 0x6a, 0xb3, 0xab, 0x1e}};
// The bytes not listed are zero. QueryInterface compares all 16, so these ids only have to differ
// from one another and be taken from here by callers.
const DsGuid DS_IID_3DBUFFER = {{0x3d, 0xb0, 1}};
const DsGuid DS_IID_3DLISTENER = {{0x3d, 0x1e, 2}};
const DsGuid DS_IID_PROPERTYSET = {{0x9b, 0x5e, 3}};
const DsGuid DS_DEVID_DEFAULT_PLAYBACK = {{0x00, 0x00, 0xf0, 0xde, 0x6d, 0x9c, 0xed, 0x47, 0xaa,
                                           0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};

namespace {

// The façade's one device: its id and its driver's names.
const DsGuid DS_KIT_DEVICE = {{0x51, 0x76, 0x65, 0x6c}};

struct CDsKit {
    std::mutex lock;   // guards the settings and the counts
    DsTestSettings settings;
    CSoundKitCalls calls;
    // Hardware voices in use, with and without 3D control. CreateSoundBuffer holds them against
    // the limits in the settings.
    int32_t hardware3dLive = 0;
    int32_t hardware2dLive = 0;
};

// Built on first use, so it is ready even for a call made during static initialisation, and the
// language makes that first use thread-safe.
CDsKit& DsKitState() {
    static CDsKit kit;
    return kit;
}

// True tells the caller to answer an error. A call listed as throwing leaves by exception instead,
// so callers ask before they change the mixer or their own members.
template <typename... Args>
bool Fails(const char* name, const char* format, Args... args) {
    return DsKitState().calls.Enter(name, format, args...);
}

// Returns a copy, so callers can read it at leisure without holding the lock. The mutex is not
// recursive: calling this with the lock held would deadlock.
DsTestSettings DsSettings() {
    std::lock_guard guard(DsKitState().lock);
    return DsKitState().settings;
}

// Volume is in hundredths of a decibel, so the amplitude is 10^(volume / 2000): 0 gives 1, -2000
// gives 0.1. The clamp turns positive volumes into 1, and the floor of -10000 gives 0.00001 rather
// than silence.
float GainOf(int32_t volume) {
    return float(std::pow(10.0, double(std::clamp(volume, -10000, 0)) / 2000.0));
}

// Position and orientation are only stored here until CommitDeferredSettings sends them, whatever
// apply says. There is no reference count: one Release deletes the object.
class CDsListener final : public IDs3dListener {
public:
    uint32_t Release() override {
        delete this;
        return 0;
    }
    uint32_t SetPosition(float x, float y, float z, uint32_t apply) override {
        if (Fails("ListenerSetPosition", "%g %g %g, %u", double(x), double(y), double(z), apply))
            return DS_ERR_GENERIC;
        m_position[0] = x, m_position[1] = y, m_position[2] = z;
        return DS_OK;
    }
    uint32_t SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                            uint32_t apply) override {
        if (Fails("ListenerSetOrientation", "%g %g %g, %g %g %g, %u", double(fx), double(fy),
                  double(fz), double(tx), double(ty), double(tz), apply))
            return DS_ERR_GENERIC;
        m_front[0] = fx, m_front[1] = fy, m_front[2] = fz;
        m_top[0] = tx, m_top[1] = ty, m_top[2] = tz;
        return DS_OK;
    }
    uint32_t SetDistanceFactor(float factor, uint32_t apply) override {
        // Accepted but not passed on, so the factor does not change the mix.
        return Fails("SetDistanceFactor", "%g, %u", double(factor), apply) ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t SetRolloffFactor(float factor, uint32_t apply) override {
        if (Fails("SetRolloffFactor", "%g, %u", double(factor), apply))
            return DS_ERR_GENERIC;
        // Takes effect at once, unlike position and orientation, which wait for the commit.
        MixSetRolloff(factor);
        return DS_OK;
    }
    uint32_t CommitDeferredSettings() override {
        if (Fails("CommitDeferredSettings", "%s", ""))
            return DS_ERR_GENERIC;
        // Sends all three vectors each time, so a commit after SetPosition alone also sends the
        // stored front and top, at first (0, 1, 0) and (0, 0, -1).
        MixSetListener(m_position, m_front, m_top);
        return DS_OK;
    }

private:
    float m_position[3] = {};
    float m_front[3] = {0, 1, 0};
    float m_top[3] = {0, 0, -1};
};

class CDsBuffer;

// A 3D view of a secondary buffer. Its reference on the buffer keeps m_mix valid for as long as
// the view lives.
class CDs3dBuffer final : public IDs3dBuffer {
public:
    explicit CDs3dBuffer(CDsBuffer* buffer);
    uint32_t Release() override;
    uint32_t SetPosition(float x, float y, float z, uint32_t apply) override;
    uint32_t SetMinDistance(float distance, uint32_t apply) override;
    uint32_t SetMaxDistance(float distance, uint32_t apply) override;

private:
    CDsBuffer* m_buffer;
    // Both limits are kept because MixSetDistances takes them together. On a new view
    // SetMinDistance(2) sends 2 and 1e9, and SetMaxDistance(50) then sends 2 and 50.
    float m_min = 1.0f;
    float m_max = 1e9f;
};

// Answers support queries from the test settings. Set changes nothing: it only passes its ids and
// size to Fails.
class CDsProperties final : public IDsPropertySet {
public:
    explicit CDsProperties(CDsBuffer* buffer);
    uint32_t Release() override;
    uint32_t QuerySupport(const DsGuid& set, uint32_t id, uint32_t* support) override {
        *support = 0;
        if (Fails("QuerySupport", "%02x%02x%02x%02x, %#x", set.bytes[3], set.bytes[2], set.bytes[1],
                  set.bytes[0], id))
            return DS_ERR_GENERIC;
        // The loop's reference extends the life of the whole returned copy, so the list stays
        // valid without the lock. A match reports 3, support for both get and set.
        for (const auto& property : DsSettings().properties)
            if (property.first == set && property.second == id)
                *support = 3;
        return DS_OK;
    }
    uint32_t Set(const DsGuid& set, uint32_t id, const void* instance, uint32_t instanceBytes,
                 const void* data, uint32_t bytes) override {
        return Fails("PropertySet", "%02x%02x%02x%02x, %#x, %u", set.bytes[3], set.bytes[2],
                     set.bytes[1], set.bytes[0], id, bytes)
                   ? DS_ERR_GENERIC
                   : DS_OK;
    }

private:
    CDsBuffer* m_buffer;
};

// One reference belongs to the creator from the start. m_mix is null for the primary buffer, so
// the methods test it before they use the mixer for playback or settings.
class CDsBuffer final : public IDsBuffer {
public:
    CDsBuffer(uint32_t flags, MixBuffer* mix, const uint8_t* format) : m_flags(flags), m_mix(mix) {
        std::memcpy(m_format, format, sizeof(m_format));
    }
    uint32_t AddRef() override { return uint32_t(++m_count); }
    uint32_t Release() override {
        // The result of the atomic decrement is kept and tested, not read again, so with several
        // threads releasing just one of them sees 0 and deletes.
        int32_t count = --m_count;
        if (count == 0) {
            if (m_flags & DSBCAPS_LOCHARDWARE) {
                std::lock_guard guard(DsKitState().lock);
                --((m_flags & DSBCAPS_CTRL3D) ? DsKitState().hardware3dLive
                                              : DsKitState().hardware2dLive);
            }
            MixReleaseBuffer(m_mix);
            delete this;
        }
        return uint32_t(count);
    }
    // The 8 interface is this same object with one more reference. The 3D and property objects add
    // theirs in their constructors, so there is no AddRef in those branches. An id that does not
    // fit the buffer's flags or kind leaves out null.
    uint32_t QueryInterface(const DsGuid& iid, void** out) override {
        *out = nullptr;
        if (iid == DS_IID_BUFFER8) {
            AddRef();
            *out = static_cast<IDsBuffer*>(this);
        } else if (iid == DS_IID_3DBUFFER && (m_flags & DSBCAPS_CTRL3D) && m_mix) {
            *out = static_cast<IDs3dBuffer*>(new CDs3dBuffer(this));
        } else if (iid == DS_IID_3DLISTENER && (m_flags & DSBCAPS_PRIMARYBUFFER) &&
                   (m_flags & DSBCAPS_CTRL3D)) {
            *out = static_cast<IDs3dListener*>(new CDsListener);
        } else if (iid == DS_IID_PROPERTYSET && m_mix) {
            *out = static_cast<IDsPropertySet*>(new CDsProperties(this));
        } else {
            return DS_ERR_NO_INTERFACE;
        }
        return DS_OK;
    }
    uint32_t GetCaps(DsBufferCaps* caps) override {
        caps->flags = m_flags;
        // The primary buffer has no storage of its own and reports 0 bytes.
        caps->bufferBytes = m_mix ? MixGetBufferBytes(m_mix) : 0;
        return DS_OK;
    }
    uint32_t GetFormat(void* format, uint32_t bytes, uint32_t* written) override {
        // Copies at most 18 bytes: a caller asking for 16 gets 16, one asking for 40 gets 18, and
        // written tells which. SetFormat does not alter what is returned.
        std::memcpy(format, m_format, std::min<size_t>(bytes, sizeof(m_format)));
        if (written)
            *written = uint32_t(std::min<size_t>(bytes, sizeof(m_format)));
        return DS_OK;
    }
    uint32_t GetStatus(uint32_t* status) override {
        *status = 0;
        if (Fails("GetStatus", "%s", ""))
            return DsSettings().noDriver ? uint32_t(DS_ERR_NO_DRIVER) : uint32_t(DS_ERR_GENERIC);
        if (m_mix && MixIsPlaying(m_mix))
            *status = DSBSTATUS_PLAYING;
        return DS_OK;
    }
    uint32_t GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        if (Fails("GetCurrentPosition", "%s", "") || !m_mix)
            return DS_ERR_GENERIC;
        *play = MixGetCursor(m_mix);
        // The mixer gives a single cursor, so play and write positions are equal. The write
        // pointer may be null.
        if (write)
            *write = *play;
        return DS_OK;
    }
    uint32_t Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* bytes1, void** ptr2,
                  uint32_t* bytes2, uint32_t flags) override {
        if (Fails("Lock", "%u, %u", offset, bytes) || !m_mix)
            return DS_ERR_GENERIC;
        {
            // Counts down in the shared settings, since a change to a DsSettings copy would be
            // lost. With lostLocks at 2 the first two calls to get here fail and the third reaches
            // the mixer. The block ends the lock before MixLock is called.
            std::lock_guard guard(DsKitState().lock);
            if (DsKitState().settings.lostLocks) {
                --DsKitState().settings.lostLocks;
                return DS_ERR_BUFFER_LOST;
            }
        }
        return MixLock(m_mix, offset, bytes, ptr1, bytes1, ptr2, bytes2) ? DS_OK : DS_ERR_INVALID;
    }
    uint32_t Unlock(void* ptr1, uint32_t bytes1, void* ptr2, uint32_t bytes2) override {
        // The mixer is not told that the lock has ended.
        return Fails("Unlock", "%u, %u", bytes1, bytes2) ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
        if (Fails("Play", "%#x", flags))
            return DsSettings().noDriver ? uint32_t(DS_ERR_NO_DRIVER) : uint32_t(DS_ERR_GENERIC);
        if (!m_mix)
            return DS_OK;   // the primary buffer mixes by itself
        // Set before the start so that the buffer begins with the right mode. Each Play replaces
        // the mode of the one before.
        MixSetLooping(m_mix, (flags & DSBPLAY_LOOPING) != 0);
        return MixPlay(m_mix) ? DS_OK : DS_ERR_ALLOCATED;
    }
    uint32_t SetFormat(const void* format) override {
        return Fails("SetFormat", "%s", "") ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t SetVolume(int32_t volume) override {
        if (Fails("SetVolume", "%d", volume))
            return DS_ERR_GENERIC;
        if (m_mix)
            MixSetGain(m_mix, GainOf(volume));
        return DS_OK;
    }
    uint32_t SetPan(int32_t pan) override {
        if (Fails("SetPan", "%d", pan))
            return DS_ERR_GENERIC;
        // Scales to -1 to 1 for pans within 10000 either way: -5000 becomes -0.5. Unlike the
        // volume, the pan is not clamped here.
        if (m_mix)
            MixSetPan(m_mix, float(pan) / 10000.0f);
        return DS_OK;
    }
    uint32_t SetFrequency(uint32_t frequency) override {
        if (Fails("SetFrequency", "%u", frequency))
            return DS_ERR_GENERIC;
        if (m_mix)
            MixSetFrequency(m_mix, float(frequency));
        return DS_OK;
    }
    uint32_t Restore() override { return Fails("Restore", "%s", "") ? DS_ERR_GENERIC : DS_OK; }

    // Public because CDs3dBuffer and DuplicateSoundBuffer read these directly.
    uint32_t m_flags;
    MixBuffer* m_mix;
    uint8_t m_format[18];

private:
    std::atomic<int32_t> m_count{1};
};

// Defined down here because CDsBuffer is only declared, not complete, where the view's class
// stands.
CDs3dBuffer::CDs3dBuffer(CDsBuffer* buffer) : m_buffer(buffer) {
    buffer->AddRef();
}

uint32_t CDs3dBuffer::Release() {
    // May delete the buffer if the caller has already released it, so the view must not touch
    // m_buffer afterwards.
    m_buffer->Release();
    delete this;
    return 0;
}

uint32_t CDs3dBuffer::SetPosition(float x, float y, float z, uint32_t apply) {
    if (Fails("BufferSetPosition", "%g %g %g, %u", double(x), double(y), double(z), apply))
        return DS_ERR_GENERIC;
    const float position[3] = {x, y, z};
    // m_mix needs no test: QueryInterface makes this view only for buffers that have one. The
    // position goes out at once, whatever apply says.
    MixSetPosition(m_buffer->m_mix, position);
    return DS_OK;
}

uint32_t CDs3dBuffer::SetMinDistance(float distance, uint32_t apply) {
    if (Fails("SetMinDistance", "%g, %u", double(distance), apply))
        return DS_ERR_GENERIC;
    MixSetDistances(m_buffer->m_mix, distance, m_max);
    m_min = distance;
    return DS_OK;
}

uint32_t CDs3dBuffer::SetMaxDistance(float distance, uint32_t apply) {
    if (Fails("SetMaxDistance", "%g, %u", double(distance), apply))
        return DS_ERR_GENERIC;
    m_max = distance;
    MixSetDistances(m_buffer->m_mix, m_min, distance);
    return DS_OK;
}

CDsProperties::CDsProperties(CDsBuffer* buffer) : m_buffer(buffer) {
    buffer->AddRef();
}

uint32_t CDsProperties::Release() {
    m_buffer->Release();
    delete this;
    return 0;
}

// Reads byte by byte, so neither alignment nor the host's byte order matters: 0x34, 0x12 gives
// 0x1234.
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
    // Each byte is widened to unsigned first; a top byte of 0x80 or more would otherwise be
    // shifted into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Not reference counted: one Release closes the mixer and deletes the object.
class CDs8 final : public IDs8 {
public:
    uint32_t Release() override {
        MixClose();
        delete this;
        return 0;
    }
    uint32_t GetCaps(void* caps96) override {
        // The caller must supply 96 bytes. They are cleared even when the call then fails.
        std::memset(caps96, 0, 96);
        return Fails("GetCaps", "%s", "") ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t GetSpeakerConfig(uint32_t* config) override {
        if (Fails("GetSpeakerConfig", "%s", ""))
            return DS_ERR_GENERIC;
        *config = DsSettings().speakerConfig;
        return DS_OK;
    }
    uint32_t SetSpeakerConfig(uint32_t config) override {
        return Fails("SetSpeakerConfig", "%u", config) ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t SetCooperativeLevel(uintptr_t window, uint32_t level) override {
        return Fails("SetCooperativeLevel", "%u", level) ? DS_ERR_GENERIC : DS_OK;
    }
    uint32_t CreateSoundBuffer(const DsBufferDesc* desc, IDsBuffer** buffer, void* outer) override {
        *buffer = nullptr;
        if (Fails("CreateSoundBuffer", "%u, %#x, %u", desc->size, desc->flags, desc->bufferBytes))
            return DS_ERR_GENERIC;
        // One copy serves the whole call, so its checks agree even if a test changes the settings
        // meanwhile.
        DsTestSettings settings = DsSettings();
        if (settings.noDriver)
            return DS_ERR_NO_DRIVER;
        // The size is compared with fixed numbers, not sizeof, because with 8-byte pointers the
        // struct itself is 40 bytes. With reject36 set, a caller can still succeed by trying again
        // with 20.
        if ((desc->size != 36 && desc->size != 20) || (desc->size == 36 && settings.reject36))
            return DS_ERR_INVALID;
        // The primary buffer reports this default because its path ignores desc->format. A
        // secondary buffer overwrites all 18 bytes with the caller's.
        uint8_t format[18] = {1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0, 0, 0};
        if (desc->flags & DSBCAPS_PRIMARYBUFFER) {
            if ((desc->flags & DSBCAPS_CTRL3D) && settings.primary3dFails)
                return DS_ERR_INVALID;
            *buffer = new CDsBuffer(desc->flags, nullptr, format);
            return DS_OK;
        }
        if (!desc->format)
            return DS_ERR_INVALID;
        std::memcpy(format, desc->format, sizeof(format));
        uint16_t channels = Le16(format + 2);
        if (Le16(format) != 1 || Le16(format + 14) != 16 ||
            ((desc->flags & DSBCAPS_CTRL3D) && channels != 1))
            return DS_ERR_INVALID;   // 3D control takes mono data only
        if (desc->flags & DSBCAPS_LOCHARDWARE) {
            // Test and increment share one hold of the lock, so two threads cannot both take the
            // last voice. With hardware3d at 1, a second live 3D buffer gets DS_ERR_ALLOCATED.
            std::lock_guard guard(DsKitState().lock);
            bool is3d = desc->flags & DSBCAPS_CTRL3D;
            int32_t& live = is3d ? DsKitState().hardware3dLive : DsKitState().hardware2dLive;
            if (live >= (is3d ? settings.hardware3d : settings.hardware2d))
                return DS_ERR_ALLOCATED;
            ++live;
        }
        MixBuffer* mix =
            MixCreateBuffer(channels, Le32(format + 4), desc->bufferBytes,
                            (desc->flags & DSBCAPS_CTRL3D) ? uint32_t(MIX_BUFFER_3D) : 0u);
        if (!mix) {
            // Gives back the voice reserved above, as no buffer exists whose Release would do it.
            if (desc->flags & DSBCAPS_LOCHARDWARE) {
                std::lock_guard guard(DsKitState().lock);
                --((desc->flags & DSBCAPS_CTRL3D) ? DsKitState().hardware3dLive
                                                  : DsKitState().hardware2dLive);
            }
            return DS_ERR_INVALID;
        }
        *buffer = new CDsBuffer(desc->flags, mix, format);
        return DS_OK;
    }
    uint32_t DuplicateSoundBuffer(IDsBuffer* source, IDsBuffer** copy) override {
        *copy = nullptr;
        if (Fails("DuplicateSoundBuffer", "%s", ""))
            return DsSettings().noDriver ? uint32_t(DS_ERR_NO_DRIVER) : uint32_t(DS_ERR_GENERIC);
        // The cast is unchecked: source must be a buffer created by this kit.
        auto* from = static_cast<CDsBuffer*>(source);
        // Hardware buffers are refused, so a duplicate needs no voice count. The primary has
        // nothing to duplicate.
        if (!from->m_mix || (from->m_flags & DSBCAPS_LOCHARDWARE))
            return DS_ERR_INVALID;
        *copy = new CDsBuffer(from->m_flags, MixDuplicateBuffer(from->m_mix), from->m_format);
        return DS_OK;
    }
};

uint32_t DirectSoundCreate8(const DsGuid* device, IDs8** ds, void* outer) {
    *ds = nullptr;
    if (Fails("DirectSoundCreate8", "%s", ""))
        return DS_ERR_GENERIC;
    if (DsSettings().noDriver)
        return DS_ERR_NO_DRIVER;
    if (!MixOpen(DsSettings().capture ? MIX_OUTPUT_CAPTURE : MIX_OUTPUT_SDL))
        return DS_ERR_NO_DRIVER;
    *ds = new CDs8;
    return DS_OK;
}

uint32_t DirectSoundEnumerateA(FDsEnumCallback callback, void* context) {
    if (Fails("DirectSoundEnumerateA", "%s", ""))
        return DS_ERR_GENERIC;
    // A callback that returns 0 stops the enumeration after the first entry. That entry has a null
    // id, the usual sign of the default device.
    if (callback(nullptr, "Primary Sound Driver", "", context))
        callback(&DS_KIT_DEVICE, "Quelvane software mixer", "qvmix.sys", context);
    return DS_OK;
}

// Translates only the default playback id. The result equals the id that DirectSoundEnumerateA
// reports, so a caller can match the two.
uint32_t GetDeviceID(const DsGuid* in, DsGuid* out) {
    if (Fails("GetDeviceID", "%s", "") || !in || !(*in == DS_DEVID_DEFAULT_PLAYBACK))
        return DS_ERR_INVALID;
    *out = DS_KIT_DEVICE;
    return DS_OK;
}

// The caller casts the pointer back to the matching F type in the header, so the signatures must
// stay in step. An unknown name gives null.
void* DsKitLookup(const char* name) {
    if (!std::strcmp(name, "DirectSoundCreate8"))
        return reinterpret_cast<void*>(&DirectSoundCreate8);
    if (!std::strcmp(name, "DirectSoundEnumerateA"))
        return reinterpret_cast<void*>(&DirectSoundEnumerateA);
    if (!std::strcmp(name, "GetDeviceID"))
        return reinterpret_cast<void*>(&GetDeviceID);
    return nullptr;
}

}   // namespace

void DsTestSet(const DsTestSettings& settings) {
    {
        // Replaces the settings as a whole, including what is left of lostLocks, but not the live
        // voice counts. The failing and throwing lists follow after the lock is released, so set
        // everything before the calls it is meant to shape.
        std::lock_guard guard(DsKitState().lock);
        DsKitState().settings = settings;
    }
    DsKitState().calls.Configure(settings.failing, settings.throwing, settings.logCalls);
}

std::vector<std::string> DsTestTakeCalls() {
    return DsKitState().calls.Take();
}

void DsKitRegister() {
    // Repeated or simultaneous calls register the library once.
    static std::once_flag once;
    std::call_once(once, [] { Win32RegisterBuiltinLibrary("dsound.dll", DsKitLookup); });
}

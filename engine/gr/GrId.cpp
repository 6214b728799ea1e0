// DDI ids and the per-device used-object tables.
//
// Invariants:
//   1. Entry 0 of every manager stays null, so id 0 is never handed out and no device has DDI id
//      0; the notifications below never visit device index 0.
//   2. A device holds (type, id) from the back end's report (slot 18) until the object dies
//      (destroy record queued) or the device does (its bit sets freed).
//   3. A freed id reaches a new object of its type only after GrIdObjectDestroyed cleared it on
//      every device, so a new object starts held by none.
#include "engine/gr/GrId.h"

#include <mutex>

#include "base/os/win32/OsCritSect.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrInt.h"

namespace {

// Shared by every thread that creates or destroys renderer objects; m_lock guards both arrays.
class CGrIdManager {
public:
    CGrIdManager() { m_refArray.Add(nullptr); }

    uint32_t Add(CGrIdObject* object) {
        ASSERT(object);
        std::lock_guard<CCritSect> guard(m_lock);
        if (m_free.Count()) {
            uint32_t id = m_free.Pop();
            m_refArray[id] = object;
            return id;
        }
        return m_refArray.Add(object);
    }

    void Remove(uint32_t index) {
        std::lock_guard<CCritSect> guard(m_lock);
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index]);
        m_refArray[index] = nullptr;
        m_free.Add(index);
    }

    CGrIdObject* Get(uint32_t index) {
        std::lock_guard<CCritSect> guard(m_lock);
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        return m_refArray[index];
    }

    bool IsValid(uint32_t index) {
        std::lock_guard<CCritSect> guard(m_lock);
        return index < m_refArray.Count() && m_refArray[index];
    }

private:
    CCritSect m_lock;
    TArray<CGrIdObject*> m_refArray{64};
    TArray<uint32_t> m_free{64};
};

// One device's view of the ids: what the back end built, and what this execution uses.
struct CGrIdDeviceEntry {
    TArray<uint32_t> m_held[DDI_IDS];   // bit n of type t: the back end built id n
    TArray<uint32_t> m_used;            // bit n: texture id n is used by this execution
    uint32_t m_usedCount = 0;
};

// Rendering thread only.
struct CGrIdTables {
    TArray<CGrIdDeviceEntry> m_devices;
    bool m_typeHeld[DDI_IDS] = {};   // some device has ever held an id of the type
};

}   // namespace

static CGrIdManager& GrIdManager(uint32_t type) {
    ASSERT(type < DDI_IDS);
    static CGrIdManager* s_managers = new CGrIdManager[DDI_IDS];   // never freed: used until exit
    return s_managers[type];
}

static CGrIdTables& GrIdTables() {
    static CGrIdTables* s_tables = new CGrIdTables;   // never freed: objects die until exit
    return *s_tables;
}

static CGrIdDeviceEntry& GrIdDeviceEntry(uint32_t deviceId) {
    TArray<CGrIdDeviceEntry>& devices = GrIdTables().m_devices;
    if (devices.Count() <= deviceId)
        devices.SetCount(deviceId + 1);
    return devices[deviceId];
}

// Grows the bit set to hold `bit` (new words zero) and sets it; returns whether it was clear.
static bool GrIdBitSet(TArray<uint32_t>* bits, uint32_t bit) {
    uint32_t word = bit / 32;
    if (bits->Count() <= word) {
        uint32_t old = bits->Count();
        bits->SetCount(word + 1);
        bits->Zero(old, word + 1 - old);
    }
    uint32_t mask = 1u << (bit % 32);
    bool wasClear = !((*bits)[word] & mask);
    (*bits)[word] |= mask;
    return wasClear;
}

// Clears the bit; returns whether it was set.
static bool GrIdBitClear(TArray<uint32_t>* bits, uint32_t bit) {
    uint32_t word = bit / 32;
    uint32_t mask = 1u << (bit % 32);
    if (word >= bits->Count() || !((*bits)[word] & mask))
        return false;
    (*bits)[word] &= ~mask;
    return true;
}

static bool GrIdBitTest(const TArray<uint32_t>& bits, uint32_t bit) {
    uint32_t word = bit / 32;
    return word < bits.Count() && (bits[word] & (1u << (bit % 32)));
}

void CGrIdObject::Assign(uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    m_id = GrIdManager(type).Add(this);
    m_type = type;
}

void CGrIdObject::ReleaseId() {
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_id == DDI_INVALID_ID)
        return;
    ASSERT(m_type < DDI_IDS);
    GrIdObjectDestroyed(m_type, m_id);
    GrIdManager(m_type).Remove(m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

uint32_t GrIdManagerAdd(uint32_t type, CGrIdObject* object) {
    return GrIdManager(type).Add(object);
}

void GrIdManagerRemove(uint32_t type, uint32_t id) {
    GrIdManager(type).Remove(id);
}

CGrIdObject* GrIdManagerGet(uint32_t type, uint32_t id) {
    return GrIdManager(type).Get(id);
}

bool GrIdManagerIsValid(uint32_t type, uint32_t id) {
    return GrIdManager(type).IsValid(id);
}

CGrIdObject* GrIdResolve(uint32_t type, uint32_t id) {
    CGrIdObject* ptr = GrIdManager(type).IsValid(id) ? GrIdManager(type).Get(id) : nullptr;
    if (!ptr)
        LogMsg(2, "Dereferenced id object of type %u is null.\n", type);
    ASSERT(ptr);
    ASSERT(ptr->m_type == type);
    return ptr;
}

CGrIdObject* GrIdResolveHandle(HHandle handle, uint32_t accessKey, uint32_t type) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGet(handle, accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type)
        LogMsg(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
    ASSERT(ptr->m_type == type);
    return ptr;
}

void GrIdMarkHeld(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    GrIdBitSet(&GrIdDeviceEntry(deviceId).m_held[type], id);
    GrIdTables().m_typeHeld[type] = true;
}

void GrIdObjectDestroyed(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    CGrIdTables& tables = GrIdTables();
    if (!tables.m_typeHeld[type])
        return;
    for (uint32_t device = tables.m_devices.Count(); device-- > 1;) {
        if (!GrIdBitClear(&tables.m_devices[device].m_held[type], id))
            continue;
        DdiCmdDestroyObject record = {};
        record.idType = type;
        record.id = id;
        IGrDeviceAppendRecord(device, 0, DDI_CMD_DESTROY_OBJECT, record);
    }
}

void GrIdTextureChanged(uint32_t id, const uint32_t rect[4]) {
    CGrIdTables& tables = GrIdTables();
    if (!tables.m_typeHeld[DDI_ID_TEXTURE])
        return;
    for (uint32_t device = tables.m_devices.Count(); device-- > 1;) {
        if (!GrIdBitTest(tables.m_devices[device].m_held[DDI_ID_TEXTURE], id))
            continue;
        DdiCmdTextureDirty record = {};
        record.textureId = id;
        record.x0 = rect[0];
        record.y0 = rect[1];
        record.x1 = rect[2];
        record.y1 = rect[3];
        IGrDeviceAppendRecord(device, 1, DDI_CMD_TEXTURE_DIRTY, record);
    }
}

uint32_t GrIdMarkUsed(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask,
                      int32_t depth) {
    ASSERT(depth >= 0);
    CGrIdDeviceEntry& entry = GrIdDeviceEntry(deviceId);
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] == DDI_INVALID_ID)
            continue;
        if (count < 32 && !(mask & (1u << i)))
            continue;
        if (GrIdBitSet(&entry.m_used, ids[i]))
            ++entry.m_usedCount;
    }
    return count;
}

uint32_t GrIdUsedCount(uint32_t deviceId) {
    TArray<CGrIdDeviceEntry>& devices = GrIdTables().m_devices;
    return deviceId < devices.Count() ? devices[deviceId].m_usedCount : 0;
}

void GrIdQueueUsed(uint32_t deviceId) {
    TArray<CGrIdDeviceEntry>& devices = GrIdTables().m_devices;
    if (deviceId >= devices.Count())
        return;
    const TArray<uint32_t>& used = devices[deviceId].m_used;
    uint32_t words = used.Count();
    if (!words)
        return;
    DdiCmdTexturesUsed header = {};
    header.size = uint32_t(sizeof(header) + words * sizeof(uint32_t));
    header.type = DDI_CMD_TEXTURES_USED;
    header.wordCount = words;
    auto* record = static_cast<uint8_t*>(GrDeviceAppendById(deviceId, 1, header.size));
    memcpy(record, &header, sizeof(header));
    memcpy(record + sizeof(header), used.Ptr(), words * sizeof(uint32_t));
}

void GrIdClearUsed(uint32_t deviceId) {
    TArray<CGrIdDeviceEntry>& devices = GrIdTables().m_devices;
    if (deviceId >= devices.Count())
        return;
    CGrIdDeviceEntry& entry = devices[deviceId];
    if (entry.m_used.Count())
        entry.m_used.Zero(0, entry.m_used.Count());
    entry.m_usedCount = 0;
}

void GrIdReleaseDevice(uint32_t deviceId) {
    TArray<CGrIdDeviceEntry>& devices = GrIdTables().m_devices;
    if (deviceId >= devices.Count())
        return;
    CGrIdDeviceEntry& entry = devices[deviceId];
    for (TArray<uint32_t>& held : entry.m_held)
        held.Release();
    entry.m_used.Release();
    entry.m_usedCount = 0;
}

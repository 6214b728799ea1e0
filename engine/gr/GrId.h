// engine/gr/GrId.h: DDI ids, the small per-type numbers by which command records and the back
// end's callbacks name renderer objects, and the per-device record of the ids the back end has
// built objects for. Renderer-internal: only engine/gr and its tests include it.
// The id managers lock (any thread); the used-object tables belong to the rendering thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/dx9/Ddi.h"

// Base of every renderer object the back end knows. Invariant: an id is held exactly when the
// type is below DDI_IDS. Destroying the object gives the id back and tells every device holding
// it to destroy its copy.
class CGrIdObject : public CRefObject {
public:
    CGrIdObject() = default;
    explicit CGrIdObject(uint32_t type) { Assign(type); }
    CGrIdObject(const CGrIdObject&) = delete;
    CGrIdObject& operator=(const CGrIdObject&) = delete;
    ~CGrIdObject() override { ReleaseId(); }

    // Takes a new id of `type`; the object must hold none.
    void Assign(uint32_t type);
    // Gives the id back, if one is held, and returns to the no-id state.
    void ReleaseId();
    uint32_t GetId() const { return m_id; }
    uint32_t GetType() const { return m_type; }

    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// ---- Id managers, one per type: id 0 is never handed out ----
// Reuses the most recently freed id first.
uint32_t GrIdManagerAdd(uint32_t type, CGrIdObject* object);
void GrIdManagerRemove(uint32_t type, uint32_t id);
CGrIdObject* GrIdManagerGet(uint32_t type, uint32_t id);
bool GrIdManagerIsValid(uint32_t type, uint32_t id);

// The live object of that type and id; a dead id is logged and asserted.
CGrIdObject* GrIdResolve(uint32_t type, uint32_t id);
// The object behind a handle, which must be of `type`.
CGrIdObject* GrIdResolveHandle(HHandle handle, uint32_t accessKey, uint32_t type);

// ---- Used-object tables, indexed by device DDI id ----
// Callback slot 18: the back end built an object for (type, id) on the device.
void GrIdMarkHeld(uint32_t deviceId, uint32_t type, uint32_t id);
// Every device holding (type, id) forgets it and gets a destroy record in its queue 0.
void GrIdObjectDestroyed(uint32_t type, uint32_t id);
// rect: x0, y0, x1, y1 in level-0 texels. Every device holding the texture gets an update record
// in its queue 1 and keeps holding it.
void GrIdTextureChanged(uint32_t id, const uint32_t rect[4]);
// Marks ids as used in the device's next execution: all of them when count >= 32, otherwise those
// whose bit in mask is set; DDI_INVALID_ID entries are skipped. Returns count.
uint32_t GrIdMarkUsed(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask,
                      int32_t depth);
// Ids marked used since the last clear, each counted once.
uint32_t GrIdUsedCount(uint32_t deviceId);
// Start of an execution: the used set goes to queue 1 (when it has words).
void GrIdQueueUsed(uint32_t deviceId);
// End of an execution: the used bits clear, their words stay.
void GrIdClearUsed(uint32_t deviceId);
// Device destruction: frees the device's bit sets.
void GrIdReleaseDevice(uint32_t deviceId);

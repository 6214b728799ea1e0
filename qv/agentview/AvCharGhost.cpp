// The character views' pending ghosts: effect models asked for while their files still download
// wait in one list and are made on the first frame their file is ready.
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "qv/agentview/AvInt.h"

using IAgentView::PendingGhost;

namespace {
// Turns requests for effect models into ghosts or linked models once their files are ready. A
// request from AvCharNewPendingGhost is completed by its caller and given to
// AvCharQueuePendingGhost, which makes the model at once or parks the request in s_pending.
// AvCharUpdatePendingGhosts retries the parked ones, and both ways end in AvCharCreateGhost
// followed by PendingFree. Requests hold a plain pointer to their owner, so
// AvCharForgetPendingGhosts has to run before an owner goes away.
constexpr uint32_t GHOST_FILE_BEAM = 0x200;          // model file flag: a beam or free-standing
constexpr uint32_t GHOST_MODEL_FOLLOW = 0x10;        // model flag: follows its owner
constexpr uint32_t GHOST_MODEL_FACE = 0x20;          // model flag: faces the target agent
constexpr uint32_t GHOST_OWNER_FOLLOW = 0x8;         // pending ghost flag: follows its owner
constexpr uint32_t LINK_POINT_DOUBLE = 0x1d0cf4fe;   // linked at both hands

struct PendingState {
    TList<PendingGhost> list{LIST_LINK_OFFSET(PendingGhost, link)};
    CBlockPool pool;
};
PendingState s_pending;   // main context thread only

// Nothing here unlinks the request by hand: the shutdown loop ends only because the destructor
// takes it out of the list.
void PendingFree(PendingGhost* pending) {
    pending->~PendingGhost();
    s_pending.pool.Free(pending, sizeof(PendingGhost));
}
}   // namespace

// The request is returned unlinked; position, target, flags and colour are left for the caller to
// set before queueing.
PendingGhost* AvCharNewPendingGhost(CharView* owner, const char16_t* fileName, uint32_t animId,
                                    float duration, uint32_t mode) {
    auto* pending =
        new (s_pending.pool.Alloc(sizeof(PendingGhost), "IAgentView::PendingGhost")) PendingGhost;
    pending->owner = owner;
    StrCopy(pending->fileName, fileName, std::size(pending->fileName));
    pending->animId = animId;
    pending->duration = duration;
    pending->mode = mode;
    return pending;
}

// Takes over the request, which may already be freed on return, so the caller must not touch it
// again.
void AvCharQueuePendingGhost(PendingGhost* pending) {
    pending->fileId = ExtractArchiveFileId(pending->fileName, nullptr);
    // A name without a file id has nothing to wait for and is created directly. Parked requests
    // therefore have a nonzero id, from which the path is rebuilt later.
    if (pending->fileId && !ModelPreload(pending->fileName)) {
        pending->fileName[0] = 0;
        s_pending.list.LinkTail(pending);
        return;
    }
    AvCharCreateGhost(pending);
    PendingFree(pending);
}

void AvCharCreateGhost(PendingGhost* pending) {
    ASSERT_TEXT(pending->fileName[0], "pending.filename");
    CharView* owner = pending->owner;
    // 0xa includes the 2 that is set anyway, so the option adds just 8: model flags of 0x10 give
    // 0x12 without it and 0x1a with it.
    const uint32_t options =
        pending->modelFlags | 2 | ((pending->ghostFlags & GHOST_FLAG_MODEL_OPTION) ? 0xa : 0);
    HModel model = ModelCreate(pending->fileName, pending->position, options, nullptr);
    ModelSetRenderGroup(model, 2);
    const uint32_t linkPoint = ModelGetLinkPoint(model);
    const uint32_t fileFlags = ModelGetFileFlags(model);
    // Linking to the body needs the mode bit, a link point in the model and a file that is no
    // beam. If one fails, a separate ghost is made instead.
    if (!(pending->mode & PENDING_GHOST_LINK) || !linkPoint || (fileFlags & GHOST_FILE_BEAM)) {
        const uint32_t flags = pending->ghostFlags | GHOST_FLAG_NO_PRELOAD;
        AvGhost* ghost = (pending->mode & PENDING_GHOST_AT_POINT)
                             ? AvGhostCreateAtPoint(model, pending->animId, pending->duration,
                                                    pending->position, flags)
                             : AvGhostCreateAtAgent(model, pending->animId, pending->duration,
                                                    owner->m_agentId, flags);
        ASSERT_TEXT(ghost, "ghost");
        // A beam follows its owner even when no flag asks for it, but a ghost placed at a point
        // never does.
        if (!(pending->mode & PENDING_GHOST_AT_POINT) &&
            ((pending->mode & PENDING_GHOST_FOLLOW) || (pending->modelFlags & GHOST_MODEL_FOLLOW) ||
             (pending->ghostFlags & GHOST_OWNER_FOLLOW) || (fileFlags & GHOST_FILE_BEAM)))
            AvGhostFollowAgent(ghost, owner->m_agentId);
        if (AgentIsValid(pending->target)) {
            if (fileFlags & GHOST_FILE_BEAM)
                AvGhostSetBeamTarget(ghost, pending->target);
            else if (pending->modelFlags & GHOST_MODEL_FACE)
                AvGhostFaceAgent(ghost, pending->target);
        }
        if (pending->teamColor)
            AvGhostSetTeamColor(ghost, pending->teamColor);
        // Reads the owner, so a request with this bit needs one even when placed at a point. A
        // radius of 7 gives a scale of 0.5.
        if (pending->mode & PENDING_GHOST_SCALE)
            AvGhostSetScale(ghost, owner->Radius() / 14.0f);
    } else if (linkPoint == LINK_POINT_DOUBLE) {
        // Each hand needs a model of its own, so a second one is created and its handle released
        // separately.
        HModel copy = ModelCreate(pending->fileName, pending->position, options, nullptr);
        ModelSetRenderGroup(copy, 2);
        ModelLink(owner->m_model, CHAR_LINK_OFF_HAND, copy, 3);
        HandleRelease(copy);
        ModelLink(owner->m_model, CHAR_LINK_HAND, model, 3);
    } else {
        ModelLink(owner->m_model, linkPoint, model, 3);
    }
    // Drops the reference from ModelCreate on both paths.
    HandleRelease(model);
}

void AvCharUpdatePendingGhosts() {
    for (PendingGhost* pending = s_pending.list.Head(); pending;) {
        // Read first, because the request may be freed below.
        PendingGhost* next = s_pending.list.Next(pending);
        ASSERT_TEXT(pending->fileId, "curr->fileId");
        char16_t path[3];
        BuildArchiveFilePath(pending->fileId, path);
        if (ModelPreload(path)) {
            // The name was emptied when the request was parked, and AvCharCreateGhost asserts that
            // it is set.
            StrCopy(pending->fileName, path, std::size(pending->fileName));
            AvCharCreateGhost(pending);
            PendingFree(pending);
        }
        pending = next;
    }
}

// Drops the owner's waiting requests without making them; AvCharCreateGhost would otherwise read
// the owner later.
void AvCharForgetPendingGhosts(CharView* owner) {
    for (PendingGhost* pending = s_pending.list.Head(); pending;) {
        PendingGhost* next = s_pending.list.Next(pending);
        if (pending->owner == owner)
            PendingFree(pending);
        pending = next;
    }
}

uint32_t AvCharPendingGhostCount() {
    uint32_t count = 0;
    for (PendingGhost* pending = s_pending.list.Head(); pending;
         pending = s_pending.list.Next(pending))
        ++count;
    return count;
}

// Requests are freed one by one so that their destructors run before the pool gives up its memory.
void AvCharPendingGhostsShutdown() {
    while (PendingGhost* pending = s_pending.list.Head())
        PendingFree(pending);
    s_pending.pool.FreeAll("IAgentView::PendingGhost");
}

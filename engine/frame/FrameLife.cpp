// engine/frame/FrameLife.cpp: the frame context, the id manager, and the creation and
// destruction of frames.
//
// Life of a frame (the functions that perform each transition):
//   1. FrameCreate: record set up and id taken (FrameRecordCreate), class chain built
//      (FrameClassesBuild), sub-records created, FRAME_MSG_CREATE base first (FrameClassesCreate),
//      FRAME_STATE_CREATED, FRAME_NOTIFY_CREATED, FRAME_MSG_CREATED.
//   2. FrameDestroyRec: state 0x8 and FRAME_NOTIFY_DESTROYING once, children last first, tables
//      left, FRAME_MSG_DESTROY top first (FrameClassesDestroy), sub-records torn down, id
//      released, freed.
//   3. FrameIdsRecycle (the tick): released ids become free; so an id never comes back within the
//      tick in which its frame died.
// Procs may destroy any frame while they handle a message, so after every delivery the code
// below looks the frame up again by id before it goes on.
#include "engine/frame/FrameInt.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"

CFrameRel::CFrameRel() {
    m_childList.SetLinkOffset(LIST_LINK_OFFSET(CFrameRel, m_childLink));
    m_depthList.SetLinkOffset(LIST_LINK_OFFSET(CFrameRel, m_depthLink));
}

Frame::Frame() {
    m_regs.SetLinkOffset(LIST_LINK_OFFSET(CFrameReg, m_frameLink));
    m_rel.m_frame = this;
}

CFrameMsgEntry::CFrameMsgEntry() {
    m_regs.SetLinkOffset(LIST_LINK_OFFSET(CFrameReg, m_msgLink));
}

CFrameContext::CFrameContext() {
    m_codeTable.Init(HASH_LINK_OFFSET(CFrameRel, m_codeLink), 256);
    m_nameTable.Init(HASH_LINK_OFFSET(CFrameRel, m_nameLink), 64);
    m_popups.SetLinkOffset(LIST_LINK_OFFSET(CFrameRel, m_popupLink));
    m_overlays.SetLinkOffset(LIST_LINK_OFFSET(CFrameRel, m_overlayLink));
}

CFrameContext::~CFrameContext() {
    ASSERT(!m_liveCount);   // the root went first, and with it every frame
    for (CFrameMsgEntry* entry : m_msgEntries)
        delete entry;
    for (CFrameTimerNode* node : m_spareTimers)
        delete node;
}

CFrameContext* FrameCtxFind() {
    return static_cast<CFrameContext*>(PropGet(FRAME_PROP_SLOT));
}

CFrameContext& FrameCtx() {
    CFrameContext* ctx = FrameCtxFind();
    ASSERT(ctx);   // made by FrameInitialize before any frame exists
    return *ctx;
}

// Id manager

Frame* FrameFind(FrameId frameId) {
    CFrameContext& ctx = FrameCtx();
    if (frameId >= ctx.m_refs.size())
        return nullptr;
    Frame* frame = ctx.m_refs[frameId];
    return frame == FRAME_REF_PENDING ? nullptr : frame;
}

Frame* FrameGet(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameFind(frameId);
    ASSERT(frame);   // Validate(id): a live frame
    return frame;
}

FrameId FrameIdAlloc(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    FrameId id;
    if (!ctx.m_freeIds.empty()) {
        id = ctx.m_freeIds.back();
        ctx.m_freeIds.pop_back();
        ASSERT(!ctx.m_refs[id]);
        ctx.m_refs[id] = frame;
    } else {
        ASSERT(ctx.m_refs.size() < 0xFFFFFFFFu);
        id = FrameId(ctx.m_refs.size());
        ctx.m_refs.push_back(frame);
    }
    ++ctx.m_liveCount;
    return id;
}

void FrameIdRelease(FrameId frameId) {
    CFrameContext& ctx = FrameCtx();
    ASSERT(frameId && frameId < ctx.m_refs.size());
    ctx.m_refs[frameId] = FRAME_REF_PENDING;
    ctx.m_pendingIds.push_back(frameId);
}

void FrameIdsRecycle() {
    CFrameContext& ctx = FrameCtx();
    for (FrameId id : ctx.m_pendingIds) {
        ctx.m_refs[id] = nullptr;
        ctx.m_freeIds.push_back(id);
    }
    ctx.m_pendingIds.clear();
}

bool FrameIsValid(FrameId frameId) {
    CFrameContext* ctx = FrameCtxFind();
    return ctx && frameId && FrameFind(frameId);
}

void FrameAssertValid(FrameId frameId) {
    FrameGet(frameId);
}

Frame* FrameRoot() {
    CFrameRel* root = FrameCtx().m_codeTable.Head();
    ASSERT(root);   // s_codeTable.Head(): the root is the first frame ever entered
    return root->m_frame;
}

FrameId FrameGetParent(FrameId frameId) {
    CFrameRel* parent = const_cast<CFrameRel*>(FrameGet(frameId)->m_rel.m_keyParent);
    return parent ? parent->m_frame->m_id : 0;
}

// State

void FrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    uint32_t old = frame->m_state;
    uint32_t state = toggle ^ (set | (old & ~clear));
    uint32_t changed = old ^ state;
    frame->m_state = state;
    FrameCacheOnState(frame, state, changed);
    FrameContentOnState(frame, state, changed);
    FrameKeyOnState(frame, state, changed);
    FrameMouseOnState(frame, state, changed);
    FrameTextOnState(frame, state, changed);
}

// Creation

// Sub-records in record order; the relation joins the parent's lists and the tables.
Frame* FrameRecordCreate(Frame* parent, uint32_t styles, uint32_t childCode, const char16_t* name) {
    Frame* frame = new Frame;
    FrameCacheOnNewFrame(frame);
    frame->m_childCode = childCode;
    frame->m_id = FrameIdAlloc(frame);
    frame->m_styles = styles;
    FrameRelJoin(frame, parent, childCode, name);
    frame->m_textStyle = parent ? parent->m_textStyle : 0;
    return frame;
}

FrameId FrameCreate(FrameId parentId, uint32_t styles, uint32_t childCode, FFrameProc proc,
                    void* createParam, const char16_t* name) {
    Frame* parent = parentId ? FrameGet(parentId) : FrameRoot();
    Frame* frame = FrameRecordCreate(parent, styles, childCode, name);
    FrameId id = frame->m_id;

    std::vector<void*> createParams;
    FrameClassesBuild(frame, parent->m_id, proc, createParam, &createParams);
    FrameContentOnCreate(frame);
    FrameKeyOnCreate(frame);
    FrameMouseOnCreate(frame);
    FrameRectOnCreate(frame);
    FrameRelCreate(frame);
    // Written directly: the procs must see these bits from their first FRAME_MSG_CREATE on.
    if (frame->m_styles & FRAME_STYLE_HIDDEN)
        frame->m_state |= FRAME_STATE_HIDDEN;
    if (frame->m_styles & FRAME_STYLE_DISABLED)
        frame->m_state |= FRAME_STATE_DISABLED;
    FrameClassesCreate(frame, &createParams);

    // Nothing can destroy the frame before this point (FrameDestroy refuses it).
    FrameSetState(frame, FRAME_STATE_CREATED, 0, 0);
    FrameNotifySend(frame, FRAME_NOTIFY_CREATED, 0, 0);
    if (Frame* live = FrameFind(id))
        FrameSend(live, FRAME_MSG_CREATED, nullptr, nullptr);
    return id;
}

// Destruction

static void FrameDestroyRec(Frame* frame) {
    if (frame->m_tearingDown)
        return;   // asked again from its own destroy messages: the teardown is under way
    ASSERT(frame->m_state & FRAME_STATE_CREATED);   // frame->state.Test(FRAME_STATE_CREATED)
    FrameId id = frame->m_id;
    bool wasDestroying = frame->m_state & FRAME_STATE_DESTROYING;
    FrameSetState(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying)
        FrameNotifySend(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (!FrameFind(id))
        return;
    while (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_LAST, nullptr)) {
        // A child in its teardown cannot go again, and this frame cannot go before it.
        ASSERT(!child->m_tearingDown);
        FrameDestroyRec(child);
        if (!FrameFind(id))
            return;
    }

    frame->m_tearingDown = true;
    FrameRelLeaveTables(frame);
    FrameClassesDestroy(frame);

    FrameKeyOnDestroyBegin(frame);
    FrameMouseOnDestroyBegin(frame);
    FrameTextOnDestroy(frame);
    FrameTipOnDestroy(frame);
    FrameTimerOnDestroy(frame);
    FrameRelLeave(frame);
    FrameRectOnDestroy(frame);
    FrameNcOnDestroy(frame);

    CFrameContext& ctx = FrameCtx();
    FrameIdRelease(id);
    FrameRegsRemoveAll(frame);
    ASSERT(ctx.m_liveCount);
    if (!--ctx.m_liveCount)
        FrameProcsRelease();

    FrameMouseOnDestroyEnd(frame);
    FrameLayoutOnDestroy(frame);
    FrameKeyOnDestroyEnd(frame);
    FrameCursorOnDestroy(frame);
    FrameContentOnDestroy(frame);
    FrameCacheOnDestroy(frame);
    delete frame;
}

void FrameDestroy(FrameId frameId) {
    ASSERT(frameId);
    if (Frame* frame = FrameFind(frameId))
        FrameDestroyRec(frame);
}

void FrameDestroyChildren(FrameId frameId) {
    Frame* frame = FrameGet(frameId);
    while (Frame* child = FrameRelGet(frame, FRAME_REL_CHILD_LAST, nullptr)) {
        ASSERT(!child->m_tearingDown);
        FrameDestroyRec(child);
        frame = FrameFind(frameId);
        if (!frame)
            return;
    }
}

// Start-up and shut-down

// A property block that ends while its frames live (nobody called FrameShutdown) takes the tree
// down with it, with the usual destroy messages.
static void FrameCtxSlotDestroy(void* object) {
    if (object && object == FrameCtxFind())
        FrameCtxEnd();
}

void FrameCtxBegin() {
    static const bool s_slotRegistered = [] {
        PropRegisterDestroyProc(FRAME_PROP_SLOT, FrameCtxSlotDestroy);
        return true;
    }();
    (void)s_slotRegistered;
    ASSERT(!FrameCtxFind());
    CFrameContext* ctx = new CFrameContext;
    PropSet(FRAME_PROP_SLOT, ctx);
    // The root: no parent, no classes, no create messages and no notifications.
    Frame* root = FrameRecordCreate(nullptr, 0, 0, nullptr);
    ASSERT(root->m_id == FRAME_ID_ROOT);
    FrameSetState(root, FRAME_STATE_CREATED, 0, 0);
    ctx->m_initialized = true;
}

void FrameCtxEnd() {
    CFrameContext* ctx = FrameCtxFind();
    if (!ctx || !ctx->m_initialized)
        return;
    FrameDestroy(FRAME_ID_ROOT);
    FrameDrawShutdown();
    ctx->m_initialized = false;
    PropSet(FRAME_PROP_SLOT, nullptr);
    delete ctx;
}

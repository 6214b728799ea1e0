// engine/frame/FrameMsg.cpp: message classes, sending, notifications and broadcasts.
//
// Invariants:
//   1. m_classes[0] is the base class and the last index the top class; a message reaches the top
//      class that is dispatchable, lower classes only through FrameMsgCallBase.
//   2. A class becomes dispatchable just before its FRAME_MSG_CREATE, so while class k creates
//      itself, sends to its frame reach class k at most.
//   3. Every proc in a chain has had FRAME_MSG_PROC_FIRST_USE since the last
//      FRAME_MSG_PROC_RELEASE; FRAME_MSG_PROC_RELEASE goes to each known proc once, when the last
//      frame dies.
//   4. Frames receive a broadcast in the order in which they registered. A broadcast walks its
//      message's list between two markers, so a receiver may unregister or destroy any frame, and
//      registrations made meanwhile (appended after the end marker) wait for the next broadcast.
#include <algorithm>
#include <functional>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Known procs

static bool FrameProcLess(FFrameProc a, FFrameProc b) {
    return std::less<FFrameProc>()(a, b);
}

static void FrameProcKnow(FFrameProc proc) {
    std::vector<FFrameProc>& procs = FrameCtx().m_knownProcs;
    auto it = std::lower_bound(procs.begin(), procs.end(), proc, FrameProcLess);
    if (it != procs.end() && *it == proc)
        return;
    procs.insert(it, proc);
    FrameMsgHdr hdr = {0, FRAME_MSG_PROC_FIRST_USE, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

void FrameProcsRelease() {
    // Taken out first: a proc that creates a frame during FRAME_MSG_PROC_RELEASE starts a fresh
    // table.
    std::vector<FFrameProc> procs;
    procs.swap(FrameCtx().m_knownProcs);
    for (size_t i = procs.size(); i-- > 0;) {
        FrameMsgHdr hdr = {0, FRAME_MSG_PROC_RELEASE, nullptr, 0, 0, 0};
        procs[i](&hdr, nullptr, nullptr);
    }
}

// Delivery

uint32_t FrameDeliver(Frame* frame, uint32_t index, uint32_t msgId, void* payload, void* out) {
    FrameClass& cls = frame->m_classes[index];
    ASSERT(cls.proc);   // curr->proc
    FrameMsgHdr hdr = {frame->m_id, msgId, &cls.param, frame->m_styles, cls.flags, index};
    return cls.proc(&hdr, payload, out);
}

uint32_t FrameSend(Frame* frame, uint32_t msgId, void* payload, void* out) {
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    for (size_t i = frame->m_classes.size(); i-- > 0;) {
        const FrameClass& cls = frame->m_classes[i];
        if (cls.proc && (cls.flags & CLASS_FLAG_DISPATCHABLE))
            return FrameDeliver(frame, uint32_t(i), msgId, payload, out);
    }
    return 0;
}

uint32_t FrameMsgSend(FrameId frameId, uint32_t msgId, void* payload, void* out) {
    ASSERT(msgId >= FRAME_MSG_EX);
    return FrameSend(FrameGet(frameId), msgId, payload, out);
}

uint32_t FrameMsgCallBase(const FrameMsgHdr* hdr, void* payload, void* out) {
    ASSERT(hdr);
    Frame* frame = hdr->frameId ? FrameFind(hdr->frameId) : nullptr;
    if (!frame)
        return 0;
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;   // every class gets these from the frame system itself
    ASSERT(hdr->reserved < frame->m_classes.size());   // hdr.reserved < m_classes.Count()
    for (uint32_t i = hdr->reserved; i-- > 0;) {
        FrameClass& cls = frame->m_classes[i];
        if (!cls.proc)
            continue;
        FrameMsgHdr base = {hdr->frameId, hdr->msgId, &cls.param, hdr->styles, cls.flags, i};
        return cls.proc(&base, payload, out);
    }
    return 0;
}

// Class chain

void FrameClassesBuild(Frame* frame, FrameId parentId, FFrameProc proc, void* createParam,
                       std::vector<void*>* createParams) {
    std::vector<void*>& params = *createParams;
    params.clear();
    uint32_t flags = 0;
    while (proc) {
        FrameProcKnow(proc);
        frame->m_classes.push_back(FrameClass{proc, nullptr, flags});
        params.push_back(createParam);
        FrameMsgClassQuery query = {parentId, &frame->m_styles, createParam, nullptr,
                                    0,        createParam};
        FrameMsgHdr hdr = {0, FRAME_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
        proc(&hdr, &query, nullptr);
        ASSERT(!(query.baseFlags & CLASS_FLAG_DISPATCHABLE));
        ASSERT(query.baseProc != proc);
        proc = query.baseProc;
        flags = query.baseFlags;
        createParam = query.baseCreateParam;
    }
    std::reverse(frame->m_classes.begin(), frame->m_classes.end());
    std::reverse(params.begin(), params.end());
}

void FrameClassesCreate(Frame* frame, std::vector<void*>* createParams) {
    // A class may pop the classes above it while it creates itself: those are never created.
    for (size_t i = 0; i < createParams->size() && i < frame->m_classes.size(); ++i) {
        FrameClass& cls = frame->m_classes[i];
        cls.flags |= CLASS_FLAG_DISPATCHABLE;
        FrameDeliver(frame, uint32_t(i), FRAME_MSG_CREATE, &(*createParams)[i], nullptr);
    }
}

void FrameClassesDestroy(Frame* frame) {
    for (size_t i = frame->m_classes.size(); i-- > 0;) {
        if (i >= frame->m_classes.size())
            continue;   // popped by a class above while it was destroyed
        if (frame->m_classes[i].proc)
            FrameDeliver(frame, uint32_t(i), FRAME_MSG_DESTROY, nullptr, nullptr);
        if (i < frame->m_classes.size())
            frame->m_classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    frame->m_classes.clear();
}

uint32_t FramePushClass(FrameId frameId, FFrameProc proc, uint32_t flags) {
    Frame* frame = FrameGet(frameId);
    frame->m_classes.push_back(FrameClass{});
    uint32_t index = uint32_t(frame->m_classes.size() - 1);
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FramePopClass(FrameId frameId, uint32_t index) {
    Frame* frame = FrameGet(frameId);
    ASSERT(index == frame->m_classes.size() - 1);   // only the top class comes off
    frame->m_classes.pop_back();
}

uint32_t FrameSetClass(FrameId frameId, uint32_t index, FFrameProc proc, uint32_t flags) {
    Frame* frame = FrameGet(frameId);
    ASSERT(index < frame->m_classes.size());
    ASSERT(!frame->m_classes[index].param);   // the old class released its instance
    if (frame->m_classes[index].proc) {
        FrameDeliver(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr);
        frame = FrameFind(frameId);
        if (!frame || index >= frame->m_classes.size())
            return 0;
    }
    frame->m_classes[index].proc = proc;
    frame->m_classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    if (!proc)
        return 0;
    FrameProcKnow(proc);
    frame = FrameFind(frameId);
    if (!frame || index >= frame->m_classes.size() || frame->m_classes[index].proc != proc)
        return 0;
    void* createParam = nullptr;
    uint32_t result = FrameDeliver(frame, index, FRAME_MSG_CREATE, &createParam, nullptr);
    frame = FrameFind(frameId);
    if (frame && index < frame->m_classes.size() && frame->m_classes[index].proc == proc)
        frame->m_classes[index].flags |= CLASS_FLAG_DISPATCHABLE;
    return result;
}

void FrameSetClassFlags(FrameId frameId, FFrameProc proc, uint32_t set, uint32_t clear) {
    ASSERT(proc);   // subclassFrameProc
    ASSERT(!(set & CLASS_FLAG_DISPATCHABLE));
    ASSERT(!(clear & CLASS_FLAG_DISPATCHABLE));
    for (FrameClass& cls : FrameGet(frameId)->m_classes) {
        if (cls.proc == proc)
            cls.flags = set | (cls.flags & ~clear);
    }
}

bool FrameHasClass(FrameId frameId, FFrameProc proc) {
    for (const FrameClass& cls : FrameGet(frameId)->m_classes) {
        if (cls.proc == proc)
            return true;
    }
    return false;
}

// Notifications

uint32_t FrameNotifySend(Frame* child, uint32_t notifyId, uintptr_t p1, uintptr_t p2) {
    if (!child->m_rel.m_keyParent)
        return 0;   // the root notifies nobody
    FrameId childId = child->m_id;
    FrameNotify notify = {childId, child->m_childCode, notifyId, p1, p2};
    uint32_t handled = 0;
    FrameSend(child, FRAME_MSG_NOTIFY, &notify, &handled);
    child = FrameFind(childId);
    if (!child || handled)
        return 0;
    // A live child still has its parent: a parent goes only after all its children.
    Frame* parent = child->m_rel.m_keyParent->m_frame;
    return FrameSend(parent, FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
}

uint32_t FrameMsgNotify(FrameId childId, uint32_t notifyId, uintptr_t p1, uintptr_t p2) {
    ASSERT(childId);
    ASSERT(notifyId >= FRAME_NOTIFY_EX);
    return FrameNotifySend(FrameGet(childId), notifyId, p1, p2);
}

// Broadcast registrations

static CFrameMsgEntry* FrameMsgEntryFind(uint32_t msgId, bool create) {
    std::vector<CFrameMsgEntry*>& entries = FrameCtx().m_msgEntries;
    auto less = [](const CFrameMsgEntry* entry, uint32_t id) { return entry->m_msgId < id; };
    auto it = std::lower_bound(entries.begin(), entries.end(), msgId, less);
    if (it != entries.end() && (*it)->m_msgId == msgId)
        return *it;
    if (!create)
        return nullptr;
    CFrameMsgEntry* entry = new CFrameMsgEntry;
    entry->m_msgId = msgId;
    entries.insert(it, entry);
    return entry;
}

static CFrameReg* FrameRegFind(Frame* frame, uint32_t msgId) {
    for (CFrameReg* reg = frame->m_regs.Head(); reg; reg = frame->m_regs.Next(reg)) {
        if (reg->m_msgId == msgId)
            return reg;
    }
    return nullptr;
}

void FrameMsgRegister(FrameId frameId, uint32_t msgId) {
    Frame* frame = FrameGet(frameId);
    if (FrameRegFind(frame, msgId))
        return;
    CFrameMsgEntry* entry = FrameMsgEntryFind(msgId, true);
    CFrameReg* reg = new CFrameReg;
    reg->m_frame = frame;
    reg->m_msgId = msgId;
    entry->m_regs.LinkTail(reg);
    frame->m_regs.LinkTail(reg);
}

void FrameMsgUnregister(FrameId frameId, uint32_t msgId) {
    delete FrameRegFind(FrameGet(frameId), msgId);   // its links take it out of both lists
}

void FrameRegsRemoveAll(Frame* frame) {
    while (CFrameReg* reg = frame->m_regs.Head())
        delete reg;
}

void FrameBroadcastInt(uint32_t msgId, void* payload, void* out) {
    CFrameMsgEntry* entry = FrameMsgEntryFind(msgId, false);
    if (!entry)
        return;
    // Two markers (registrations without a frame) bound the walk: `cursor` moves past each
    // receiver, `end` stops it before registrations made during the broadcast. A receiver may
    // free any registration; its link takes it out of the list, and the markers stay.
    CFrameReg cursor;
    CFrameReg end;
    TList<CFrameReg>& regs = entry->m_regs;
    regs.LinkHead(&cursor);
    regs.LinkTail(&end);
    for (;;) {
        CFrameReg* reg = regs.Next(&cursor);
        while (reg && reg != &end && !reg->m_frame)
            reg = regs.Next(reg);   // a marker of a broadcast that runs inside this one
        if (!reg || reg == &end)
            break;
        regs.Link(&cursor, LIST_LINK_AFTER, reg);
        ASSERT(reg->m_msgId == msgId);   // node->id == GetValue()
        FrameSend(reg->m_frame, msgId, payload, out);
    }
}

void FrameMsgBroadcast(uint32_t msgId, void* payload, void* out) {
    ASSERT(msgId >= FRAME_MSG_EX);
    FrameBroadcastInt(msgId, payload, out);
}

// The default procedure: a plain background for content builds, everything else to the base.
uint32_t FrameDefProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD)
        return FrameContentDefBuild(hdr->frameId, static_cast<FrameContentBuildParams*>(payload));
    return FrameMsgCallBase(hdr, payload, out);
}

// engine/frame/FrameRel.cpp: the frame tree: child and depth lists, the code and name tables,
// and the popup and overlay tables.
//
// Orders that callers rely on:
//   1. The child list is creation order unless FrameMoveInChildList changes it.
//   2. The depth list is sorted by depth key; among equal keys the most recently placed is last
//      (drawn on top).
//   3. FrameGetChild answers the first-created live child with the code.
//   4. The popup list runs from the back (head) to the front (tail); an ordinary popup activates
//      to the front of the ordinary popups, behind the tip frame and the dragged frame.
// Markers (relation records without a parent) may sit in the child and depth lists; every read
// skips them.
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameInt.h"

// The tip frame is the root's child with this code.
constexpr uint32_t FRAME_CODE_TIP = 0xFFFFFFFFu;

static CFrameRel* FrameRelSkipForward(const TList<CFrameRel>& list, CFrameRel* rel) {
    while (rel && rel->IsMarker())
        rel = list.Next(rel);
    return rel;
}

static CFrameRel* FrameRelSkipBack(const TList<CFrameRel>& list, CFrameRel* rel) {
    while (rel && rel->IsMarker())
        rel = list.Prev(rel);
    return rel;
}

static CFrameRel* FrameRelRelative(CFrameRel* parent, uint32_t kind, CFrameRel* sibling) {
    const TList<CFrameRel>& child = parent->m_childList;
    const TList<CFrameRel>& depth = parent->m_depthList;
    switch (kind) {
        case FRAME_REL_DEPTH_FIRST:
            return FrameRelSkipForward(depth, depth.Head());
        case FRAME_REL_CHILD_FIRST:
            return FrameRelSkipForward(child, child.Head());
        case FRAME_REL_DEPTH_NEXT:
            return sibling ? FrameRelSkipForward(depth, depth.Next(sibling)) : nullptr;
        case FRAME_REL_CHILD_LAST:
            return FrameRelSkipBack(child, child.Tail());
        case FRAME_REL_DEPTH_PREV:
            return sibling ? FrameRelSkipBack(depth, depth.Prev(sibling)) : nullptr;
        case FRAME_REL_CHILD_NEXT:
            return sibling ? FrameRelSkipForward(child, child.Next(sibling)) : nullptr;
        case FRAME_REL_CHILD_PREV:
            return sibling ? FrameRelSkipBack(child, child.Prev(sibling)) : nullptr;
        case FRAME_REL_DEPTH_LAST:
            return FrameRelSkipBack(depth, depth.Tail());
        default:
            ASSERT_NO_CASE(relation);
    }
}

Frame* FrameRelGet(Frame* parent, uint32_t kind, Frame* sibling) {
    CFrameRel* rel = FrameRelRelative(&parent->m_rel, kind, sibling ? &sibling->m_rel : nullptr);
    return rel ? rel->m_frame : nullptr;
}

CFrameRel* FrameRelStep(CFrameRel* parent, uint32_t kind, CFrameRel* marker) {
    CFrameRel* rel = FrameRelRelative(parent, kind, marker);
    if (!rel)
        return nullptr;
    bool depthKind = kind == FRAME_REL_DEPTH_FIRST || kind == FRAME_REL_DEPTH_NEXT ||
                     kind == FRAME_REL_DEPTH_PREV || kind == FRAME_REL_DEPTH_LAST;
    TList<CFrameRel>& list = depthKind ? parent->m_depthList : parent->m_childList;
    bool forward = kind == FRAME_REL_DEPTH_FIRST || kind == FRAME_REL_CHILD_FIRST ||
                   kind == FRAME_REL_DEPTH_NEXT || kind == FRAME_REL_CHILD_NEXT;
    list.Link(marker, forward ? LIST_LINK_AFTER : LIST_LINK_BEFORE, rel);
    return rel;
}

static void FrameRelDepthInsert(CFrameRel* parent, CFrameRel* rel) {
    TList<CFrameRel>& list = parent->m_depthList;
    list.Unlink(rel);
    CFrameRel* at = list.Head();
    while (at && (at->IsMarker() || at->m_depth <= rel->m_depth))
        at = list.Next(at);
    list.Link(rel, LIST_LINK_BEFORE, at);
}

void FrameRelJoin(Frame* frame, Frame* parent, uint32_t childCode, const char16_t* name) {
    CFrameContext& ctx = FrameCtx();
    CFrameRel& rel = frame->m_rel;
    ASSERT(parent || !ctx.m_codeTable.Head());   // m_keyCode.m_parent || !s_codeTable.Head()
    rel.m_keyParent = parent ? &parent->m_rel : nullptr;
    rel.m_keyCode = childCode;
    if (parent) {
        parent->m_rel.m_childList.LinkTail(&rel);
        FrameRelDepthInsert(&parent->m_rel, &rel);
    }
    ctx.m_codeTable.Add(&rel);
    if (name) {
        CFrameNameKey key;
        key.m_nameParent = rel.m_keyParent;
        key.m_nameHash = StrHashI(name);
        if (!ctx.m_nameTable.Find(key)) {
            static_cast<CFrameNameKey&>(rel) = key;
            ctx.m_nameTable.Add(&rel);
        }
    }
}

Frame* FrameRelFindByName(Frame* parent, uint32_t nameHash) {
    CFrameNameKey key;
    key.m_nameParent = &parent->m_rel;
    key.m_nameHash = nameHash;
    CFrameRel* rel = FrameCtx().m_nameTable.Find(key);
    return rel ? rel->m_frame : nullptr;
}

// Popups

static FrameId FrameRelTipFrame() {
    CFrameCodeKey key;
    key.m_keyParent = &FrameRoot()->m_rel;
    key.m_keyCode = FRAME_CODE_TIP;
    CFrameRel* rel = FrameCtx().m_codeTable.Find(key);
    return rel ? rel->m_frame->m_id : 0;
}

// join: the entry is a new popup that enters the table here. The front popup is told before the
// new one is appended, so the popup that loses the front hears of it.
static void FramePopupActivate(CFrameRel* entry, bool join = false) {
    CFrameContext& ctx = FrameCtx();
    FrameId entryId = entry ? entry->m_frame->m_id : 0;
    if (CFrameRel* front = ctx.m_popups.Tail())
        FrameSend(front->m_frame, FRAME_MSG_POPUP_ACTIVATE, FrameMsgWord(0), nullptr);
    if (!entry)
        return;
    if (join)
        ctx.m_popups.LinkTail(entry);   // a frame in creation cannot have been destroyed meanwhile
    Frame* frame = FrameFind(entryId);
    if (!frame || !ctx.m_popups.IsLinked(&frame->m_rel))
        return;   // the old front popup's proc took it away
    entry = &frame->m_rel;

    CFrameRel* before = join ? nullptr : ctx.m_popups.Prev(entry);
    CFrameRel* after = join ? nullptr : ctx.m_popups.Next(entry);
    FrameId tipId = FrameRelTipFrame();
    FrameId dragId = FrameCursorGetDragFrame();
    auto isSpecial = [&](const CFrameRel* rel) {
        FrameId id = rel->m_frame->m_id;
        return id == tipId || id == dragId;
    };
    if (entryId == tipId) {
        ctx.m_popups.LinkTail(entry);
    } else if (entryId == dragId) {
        CFrameRel* front = ctx.m_popups.Tail();
        CFrameRel* second = ctx.m_popups.Prev(front);
        if (second && second->m_frame->m_id != dragId)
            ctx.m_popups.Link(second, LIST_LINK_AFTER, front);
    } else {
        ASSERT(ctx.m_popups.Head());   // testNode
        CFrameRel* at = ctx.m_popups.Tail();
        while (at && (at == entry || isSpecial(at)))
            at = ctx.m_popups.Prev(at);
        // With only special popups beside it, the popup goes to the back of them all.
        if (at)
            ctx.m_popups.Link(entry, LIST_LINK_AFTER, at);
        else
            ctx.m_popups.LinkHead(entry);
    }
    bool changed = ctx.m_popups.Prev(entry) != before || ctx.m_popups.Next(entry) != after;

    FrameSend(entry->m_frame, FRAME_MSG_POPUP_ACTIVATE, FrameMsgWord(1), nullptr);
    if (changed)
        FrameCacheDrawOrderChanged();
}

void FrameRelCreate(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    uint32_t styles = frame->m_styles;
    // A frame cannot be both a popup and an overlay.
    ASSERT((styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) !=
           (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
    if (styles & FRAME_STYLE_POPUP) {
        FramePopupActivate(&frame->m_rel, true);
    } else if (styles & FRAME_STYLE_OVERLAY) {
        ctx.m_overlays.LinkTail(&frame->m_rel);
    }
}

void FrameRelLeaveTables(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    CFrameRel* rel = &frame->m_rel;
    if (frame->m_styles & FRAME_STYLE_POPUP) {
        ASSERT(ctx.m_popups.IsLinked(rel));   // thisNode
        if (ctx.m_popups.Tail() == rel)
            FramePopupActivate(ctx.m_popups.Prev(rel));
        ctx.m_popups.Unlink(rel);
    } else if (frame->m_styles & FRAME_STYLE_OVERLAY) {
        ASSERT(ctx.m_overlays.IsLinked(rel));   // thisNode
        ctx.m_overlays.Unlink(rel);
    }
}

void FrameRelLeave(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    CFrameRel* rel = &frame->m_rel;
    ASSERT(!ctx.m_overlays.IsLinked(rel));                            // !s_overlayTable.Find(this)
    ASSERT(!ctx.m_popups.IsLinked(rel));                              // !s_popupTable.Find(this)
    ASSERT(!FrameRelRelative(rel, FRAME_REL_CHILD_FIRST, nullptr));   // children went first
    if (CFrameRel* parent = const_cast<CFrameRel*>(rel->m_keyParent)) {
        ASSERT(parent->m_childList.IsLinked(rel));
        ASSERT(parent->m_depthList.IsLinked(rel));
        parent->m_childList.Unlink(rel);
        parent->m_depthList.Unlink(rel);
    }
    ctx.m_codeTable.Unlink(rel);
    ctx.m_nameTable.Unlink(rel);
}

void FrameRelCollectPopups(std::vector<Frame*>* out) {
    const TList<CFrameRel>& popups = FrameCtx().m_popups;
    for (CFrameRel* rel = popups.Head(); rel; rel = popups.Next(rel))
        out->push_back(rel->m_frame);
}

void FrameRelCollectOverlays(std::vector<Frame*>* out) {
    const TList<CFrameRel>& overlays = FrameCtx().m_overlays;
    for (CFrameRel* rel = overlays.Head(); rel; rel = overlays.Next(rel))
        out->push_back(rel->m_frame);
}

// Public operations

FrameId FrameGetChild(FrameId parentId, uint32_t childCode) {
    Frame* parent = parentId ? FrameGet(parentId) : FrameRoot();
    CFrameCodeKey key;
    key.m_keyParent = &parent->m_rel;
    key.m_keyCode = childCode;
    CFrameRel* rel = FrameCtx().m_codeTable.Find(key);
    return rel ? rel->m_frame->m_id : 0;
}

uint32_t FrameGetChildCode(FrameId frameId) {
    return FrameGet(frameId)->m_childCode;
}

FrameId FrameGetRelative(FrameId parentId, uint32_t kind, FrameId siblingId) {
    Frame* parent = FrameGet(parentId);
    Frame* sibling = siblingId ? FrameGet(siblingId) : nullptr;
    // A sibling of another parent has no place in these lists.
    ASSERT(!sibling || sibling->m_rel.m_keyParent == &parent->m_rel);
    Frame* frame = FrameRelGet(parent, kind, sibling);
    return frame ? frame->m_id : 0;
}

bool FrameIsAncestor(FrameId frameId, FrameId otherId) {
    Frame* frame = FrameGet(frameId);
    if (!otherId)
        return false;
    for (const CFrameRel* rel = &FrameGet(otherId)->m_rel; rel; rel = rel->m_keyParent) {
        if (rel == &frame->m_rel)
            return true;
    }
    return false;
}

void FrameSetDepth(FrameId frameId, int32_t depth) {
    Frame* frame = FrameGet(frameId);
    if (frame->m_rel.m_depth == depth)
        return;
    frame->m_rel.m_depth = depth;
    if (CFrameRel* parent = const_cast<CFrameRel*>(frame->m_rel.m_keyParent))
        FrameRelDepthInsert(parent, &frame->m_rel);
    FrameCacheDrawOrderChanged();
}

void FrameMoveInChildList(FrameId frameId, uint32_t where, FrameId siblingId) {
    Frame* frame = FrameGet(frameId);
    CFrameRel* parent = const_cast<CFrameRel*>(frame->m_rel.m_keyParent);
    ASSERT(parent);
    Frame* sibling = siblingId ? FrameGet(siblingId) : nullptr;
    ASSERT(!sibling || sibling->m_rel.m_keyParent == parent);
    if (sibling == frame || where > FRAME_MOVE_BEFORE)
        return;   // beside itself it already stands
    parent->m_childList.Link(&frame->m_rel,
                             where == FRAME_MOVE_AFTER ? LIST_LINK_AFTER : LIST_LINK_BEFORE,
                             sibling ? &sibling->m_rel : nullptr);
}

void FrameActivate(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameGet(frameId);
    CFrameContext& ctx = FrameCtx();
    for (CFrameRel* rel = &frame->m_rel; rel; rel = const_cast<CFrameRel*>(rel->m_keyParent)) {
        if (rel->m_frame->m_styles & FRAME_STYLE_POPUP) {
            FramePopupActivate(ctx.m_popups.IsLinked(rel) ? rel : nullptr);
            return;
        }
    }
    FramePopupActivate(nullptr);
}

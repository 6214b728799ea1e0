// The placement container and the frame queue.
//
// Queue invariants:
//  1. s_queues holds every live queue, sorted by inverted priority; a new queue goes before the
//     queues of its priority (UiFrameQueueRegister).
//  2. At most one item of all queues is active (s_active); it stays queued until it leaves.
//  3. An item's user value is its sequence number while it is queued, else
//     UI_FRAME_QUEUE_NOT_QUEUED; queued items keep the child order they were queued in, because
//     an item that leaves or joins again moves to the end (UiFrameQueueDequeue, Requeue).
//  4. Whenever the active item leaves, UiFrameQueuePickNext activates the queued item with the
//     smallest sequence number among the queues of the highest priority that has one.
#include "qv/ui/controls/UiFrameQueue.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Placement container

class CUiPlacementContainer : public UiCtlInstance {
public:
    // Clears all mouse flags of the container itself.
    void OnCreate(void*) override { FrameMouseSetFlags(ThisFrame(), 0, 0xffffffffu); }

    void OnMove(const FrameMsgMoved* moved) override {
        const float pos[2] = {moved->x, moved->y};
        const float size[2] = {moved->w, moved->h};
        const float parent[2] = {moved->parentW, moved->parentH};
        // The flags name the parent's edges nearest to the container; OnResize reads them to
        // decide where the items go. A layout is asked for only when they change, so a move that
        // keeps the same nearest edges costs no new layout.
        const uint32_t flags = UiEdgeFlagsNearest(pos, size, parent, 0);
        if (flags != m_flags) {
            m_flags = flags;
            FrameInvalidateLayout(ThisFrame());
        }
    }

    // Gives each child its ideal size and places it by the edge flags, each axis on its own. With
    // a client width of 800 and an item 200 wide, bit 2 gives x 0, bit 8 gives x 600 and neither
    // gives 300. If both bits of an axis were set, the one for position 0 would win. Items do not
    // avoid each other and may overlap.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId frameId = ThisFrame();
        const Vector2 max = {layout->clientW, layout->clientH};
        for (FrameId item = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, item)) {
            const Vector2 size = FrameGetIdealSize(item, &max);
            Vector2 pos;
            pos.x = (m_flags & 2)   ? 0
                    : (m_flags & 8) ? layout->clientW - size.x
                                    : (layout->clientW - size.x) / 2;
            pos.y = (m_flags & 4)    ? 0
                    : (m_flags & 16) ? layout->clientH - size.y
                                     : (layout->clientH - size.y) / 2;
            FrameSetRect(item, &pos, &size);
        }
    }

    // Claims all the room offered, whatever the items need, so that there is space to align them
    // in.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, query->availH};
    }

    uint32_t Flags() const { return m_flags; }

private:
    // Zero until the first move sets it, which centers the items on both axes.
    uint32_t m_flags = 0;
};

// Shared by the container and the queue; the queue passes FRAME_STYLE_HIDDEN as moreStyles so that
// a new item stays unseen until its turn. The entry is only read during the call, but entry->param
// is handed to the new frame as a pointer.
FrameId UiPlacementContainerAddItem(FrameId container, const UiFrameQueueEntry* entry,
                                    uint32_t moreStyles) {
    ASSERT_TEXT(entry && entry->proc, "entry.proc");
    return FrameCreate(container, entry->styles | 0x300 | moreStyles, entry->childCode, entry->proc,
                       const_cast<void*>(entry->param), nullptr);
}

// Frame queues

struct CQueueEntry {
    // The queue's frame id is a plain value that does not keep the frame alive, which is why
    // UiFrameQueuePrune tests it.
    FrameId queue;
    int32_t invertedPriority;
};

// Shared by every queue of the interface (the frame system's thread only).
std::vector<CQueueEntry> s_queues;
// Zero when no item is active. While it is set, newly added items wait, whatever their queue's
// priority: an active item is not displaced by a more important one.
FrameId s_active;
// One counter for all queues, so that items of different queues with the same priority can be
// compared by age.
uint32_t s_sequence;

bool UiFrameQueueIsQueued(FrameId item) {
    return FrameGetUserData(item) != UI_FRAME_QUEUE_NOT_QUEUED;
}

void UiFrameQueueBroadcastShown(uint32_t shown) {
    FrameBroadcastSend<UI_MSG_FRAME_QUEUE_SHOWN>({shown});
}

// Forgets queues that went without their destruction (a frame system shut down under them).
void UiFrameQueuePrune() {
    // Validity alone is not enough: the id must also still belong to a frame of the queue class,
    // or later code would walk the children of some other frame.
    std::erase_if(s_queues, [](const CQueueEntry& entry) {
        return !FrameIsValid(entry.queue) || !FrameHasClass(entry.queue, UiFrameQueueProc);
    });
    if (s_active && !FrameIsValid(s_active))
        s_active = 0;
}

// Negating the priority makes an ascending list start with the most important queue: priorities 5
// and 1 are stored as -5 and -1. Another queue of priority 1 goes in between them, before the
// older -1.
void UiFrameQueueRegister(FrameId queue, uint32_t priority) {
    UiFrameQueuePrune();
    // Numbering restarts only when no queue is left, as no queued item then remains to compare
    // with. Pruning first keeps dead entries from blocking the restart.
    if (s_queues.empty())
        s_sequence = 0;
    const int32_t inverted = -int32_t(priority);
    auto at = std::find_if(s_queues.begin(), s_queues.end(), [&](const CQueueEntry& entry) {
        return entry.invertedPriority >= inverted;
    });
    s_queues.insert(at, {queue, inverted});
}

void UiFrameQueueUnregister(FrameId queue) {
    std::erase_if(s_queues, [&](const CQueueEntry& entry) { return entry.queue == queue; });
}

// Returns the current number and advances. After 0xfffffffe the counter goes back to 0, so
// 0xffffffff is never handed out as a sequence number.
uint32_t UiFrameQueueNextSequence() {
    const uint32_t sequence = s_sequence;
    s_sequence = sequence >= 0xfffffffeu ? 0 : sequence + 1;
    return sequence;
}

// The order matters: s_active is set before the item is shown and told, so an item that asks from
// its handler whether it is active gets the right answer.
void UiFrameQueueActivate(FrameId item) {
    s_active = item;
    FrameShow(item, 1);
    FrameMsgSend(item, UI_FRAME_QUEUE_ITEM_ACTIVATED, nullptr, nullptr);
    UiFrameQueueBroadcastShown(1);
    // The item's handler or the broadcast may have destroyed the item, so it is tested again
    // before its parent is looked up.
    if (FrameIsValid(item)) {
        const FrameId queue = FrameGetParent(item);
        FrameInvalidateSize(queue);
        FrameInvalidateLayout(queue);
    }
}

// Walks the queues from the highest priority down and activates the oldest waiting item, or does
// nothing if none waits. It does not look at s_active, so callers must make sure that the place is
// free.
void UiFrameQueuePickNext() {
    UiFrameQueuePrune();
    FrameId chosen = 0;
    uintptr_t chosenSequence = 0;
    bool havePriority = false;
    int32_t previousPriority = 0;
    for (const CQueueEntry& entry : s_queues) {
        // Stops at the first change of priority after a candidate was found. With queues at -5, -5
        // and -1, both -5 queues are compared, and the -1 queue is reached only if neither had an
        // item.
        if (chosen && havePriority && entry.invertedPriority != previousPriority)
            break;
        havePriority = true;
        previousPriority = entry.invertedPriority;
        if (FrameIsDestroying(entry.queue))
            continue;
        for (FrameId item = FrameGetRelative(entry.queue, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(entry.queue, FRAME_REL_CHILD_NEXT, item)) {
            // Items that have left stay as children of the queue, and dying ones may still be in
            // the list; both are passed over.
            if (!UiFrameQueueIsQueued(item) || FrameIsDestroying(item))
                continue;
            const uintptr_t sequence = FrameGetUserData(item);
            if (!chosen || sequence < chosenSequence) {
                chosen = item;
                chosenSequence = sequence;
            }
            // The first queued child is the oldest of its queue, because children are kept in
            // queuing order, so the rest need not be looked at.
            break;
        }
    }
    if (chosen)
        UiFrameQueueActivate(chosen);
}

// Takes the item out of the queue (and out of the active place), hiding it when asked.
void UiFrameQueueDequeue(FrameId item, bool hide) {
    // Marked first, so that the UiFrameQueuePickNext call below cannot choose the same item again.
    FrameSetUserData(item, UI_FRAME_QUEUE_NOT_QUEUED);
    const bool destroying = FrameIsDestroying(item);
    // Moves the item to the end of the child list, behind those still waiting. A frame being
    // destroyed is neither moved nor hidden, but the broadcast below is still sent for it.
    if (!destroying)
        FrameMoveInChildList(item, FRAME_MOVE_BEFORE, 0);
    if (hide) {
        if (!destroying)
            FrameShow(item, 0);
        UiFrameQueueBroadcastShown(0);
    }
    // Only the departure of the active item opens the place; an item that was merely waiting
    // leaves without a change of turn. s_active is cleared first because UiFrameQueuePickNext may
    // set it to the successor.
    if (item == s_active) {
        s_active = 0;
        UiFrameQueuePickNext();
    }
}

// Does nothing for an item that is active or already waiting, so repeated requests do not cost it
// its turn. Otherwise it gets a fresh number and the last position together; UiFrameQueuePickNext
// relies on these two agreeing.
void UiFrameQueueEnqueueAgain(FrameId item) {
    if (item == s_active || UiFrameQueueIsQueued(item))
        return;
    FrameSetUserData(item, UiFrameQueueNextSequence());
    FrameMoveInChildList(item, FRAME_MOVE_BEFORE, 0);
    if (!s_active)
        UiFrameQueuePickNext();
}

// Looks only at siblings after the item in the same queue; items waiting in other queues do not
// count.
bool UiFrameQueueHasLaterQueued(FrameId queue, FrameId item) {
    for (FrameId later = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, item); later;
         later = FrameGetRelative(queue, FRAME_REL_CHILD_NEXT, later)) {
        if (UiFrameQueueIsQueued(later))
            return true;
    }
    return false;
}

// One queue of the interface. It holds no list of its own: the items are its child frames, their
// user values tell which are queued, and the turn is shared through s_active. Placement comes from
// the container class, its base.
class CUiFrameQueue : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is the queue's priority; a larger one is served first.
        UiFrameQueueRegister(ThisFrame(), FrameMsgValue(createParam));
    }

    void OnDestroy() override {
        const FrameId queue = ThisFrame();
        // The queue is taken off the list before a successor is picked, so that none of its own
        // items can be chosen while it goes.
        UiFrameQueueUnregister(queue);
        if (s_active && (!FrameIsValid(s_active) || FrameGetParent(s_active) == queue)) {
            s_active = 0;
            UiFrameQueuePickNext();
        }
    }

    FrameId Enqueue(const UiFrameQueueEntry* entry) {
        const FrameId queue = ThisFrame();
        const FrameId item = UiPlacementContainerAddItem(queue, entry, FRAME_STYLE_HIDDEN);
        if (!item)
            return 0;
        // The number must be set before UiFrameQueuePickNext runs, since that is what marks the
        // item as queued.
        FrameSetUserData(item, UiFrameQueueNextSequence());
        // The active item hears of the newcomer only if it is in this same queue. If another
        // queue's item is active, the new one waits silently.
        if (s_active && FrameGetParent(s_active) == queue)
            FrameMsgSend(s_active, UI_FRAME_QUEUE_ITEM_WAITING, nullptr, nullptr);
        else if (!s_active)
            UiFrameQueuePickNext();
        return item;
    }

    void Dismiss(uint32_t childCode) {
        const FrameId item = FrameGetChild(ThisFrame(), childCode);
        if (!item)
            return;
        // A shown, queued item is asked first and may set hide to 0 to stay visible while it gives
        // up its turn. It is not destroyed here. An item that is hidden or not queued is simply
        // destroyed.
        if (FrameIsShown(item) && UiFrameQueueIsQueued(item)) {
            uint32_t hide = 1;
            FrameMsgSend(item, UI_FRAME_QUEUE_ITEM_DISMISSED, nullptr, &hide);
            // The item may have destroyed itself in answer to the message.
            if (FrameIsValid(item))
                UiFrameQueueDequeue(item, hide != 0);
            return;
        }
        FrameDestroy(item);
    }

    // The flag is up while the children go, so that the queue does not destroy itself with the
    // last of them, even with style 0x1000.
    void Clear() {
        m_clearing = true;
        FrameDestroyChildren(ThisFrame());
        m_clearing = false;
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId item = notify->childId;
        switch (notify->notifyId) {
            case FRAME_NOTIFY_DESTROYING:
                UiFrameQueueDequeue(item, true);
                // With style 0x1000 the queue destroys itself once its last child goes. The dying
                // item may still be listed, so HasOtherChild leaves it out of the search, while
                // children that are no longer queued do count.
                if (!m_clearing && FrameTestStyles(ThisFrame(), 0x1000) &&
                    !FrameIsDestroying(ThisFrame()) && !HasOtherChild(item))
                    FrameDestroy(ThisFrame());
                break;
            case UI_FRAME_QUEUE_NOTIFY_DONE:
                UiFrameQueueDequeue(item, true);
                break;
            case UI_FRAME_QUEUE_NOTIFY_LEAVE:
                UiFrameQueueDequeue(item, false);
                break;
            // Hides the item without taking its turn away: it stays queued and, if active, still
            // blocks the others. LEAVE is the opposite, giving up the turn but staying visible.
            case UI_FRAME_QUEUE_NOTIFY_HIDE:
                FrameShow(item, 0);
                UiFrameQueueBroadcastShown(0);
                break;
            case UI_FRAME_QUEUE_NOTIFY_REQUEUE:
                UiFrameQueueEnqueueAgain(item);
                break;
            case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE:
                ASSERT_TEXT(notify->p1, "isActive");
                *reinterpret_cast<uint32_t*>(notify->p1) = item == s_active;
                break;
            case UI_FRAME_QUEUE_NOTIFY_HAS_LATER:
                ASSERT_TEXT(notify->p1, "isSiblingEnqueued");
                *reinterpret_cast<uint32_t*>(notify->p1) =
                    UiFrameQueueHasLaterQueued(ThisFrame(), item);
                break;
            default:
                break;
        }
    }

private:
    // Counts all children, queued or not.
    bool HasOtherChild(FrameId item) const {
        for (FrameId child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_NEXT, child)) {
            if (child != item)
                return true;
        }
        return false;
    }

    bool m_clearing = false;
};

}   // namespace

uint32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_PLACEMENT_MSG_ADD: {
            const FrameId item = UiPlacementContainerAddItem(
                hdr->frameId, static_cast<const UiFrameQueueEntry*>(payload), 0);
            // The result is optional; a caller that does not need the new item's id passes no out.
            if (out)
                *static_cast<FrameId*>(out) = item;
            return 0;
        }
        case UI_PLACEMENT_MSG_DESTROY: {
            const FrameId itemFrame = FrameGetChild(hdr->frameId, FrameMsgValue(payload));
            ASSERT_TEXT(itemFrame, "itemFrame");
            FrameDestroy(itemFrame);
            return 0;
        }
        case UI_PLACEMENT_MSG_GET_ITEM:
            ASSERT_TEXT(out, "out");
            *static_cast<FrameId*>(out) = FrameGetChild(hdr->frameId, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiPlacementContainer>(hdr, payload, out);
}

uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // Naming the container as base class gives the queue its layout: the edge placement of
            // items is not repeated here.
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiPlacementContainerProc;
            break;
        case UI_FRAME_QUEUE_MSG_CLEAR:
            UiCtlInstanceGet<CUiFrameQueue>(hdr)->Clear();
            return 0;
        case UI_FRAME_QUEUE_MSG_DISMISS:
            UiCtlInstanceGet<CUiFrameQueue>(hdr)->Dismiss(FrameMsgValue(payload));
            return 0;
        case UI_FRAME_QUEUE_MSG_ADD: {
            const FrameId item = UiCtlInstanceGet<CUiFrameQueue>(hdr)->Enqueue(
                static_cast<const UiFrameQueueEntry*>(payload));
            if (out)
                *static_cast<FrameId*>(out) = item;
            return 0;
        }
        case UI_FRAME_QUEUE_MSG_GET_ITEM:
            ASSERT_TEXT(out, "childFrame");
            *static_cast<FrameId*>(out) = FrameGetChild(hdr->frameId, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiFrameQueue>(hdr, payload, out);
}

// Adds an item with child code 0 and no styles or parameter of its own. The entry can live on the
// stack because it is used only during the send. contentProc must not be null, as the container
// asserts on it.
FrameId UiPlacementContainerAdd(FrameId container, FFrameProc contentProc) {
    UiFrameQueueEntry entry = {0, 0, contentProc, nullptr};
    FrameId item = 0;
    FrameMsgSend(container, UI_PLACEMENT_MSG_ADD, &entry, &item);
    return item;
}

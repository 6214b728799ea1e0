// qv/ui/controls/UiFrameQueue.h: the placement container, which keeps its items against the
// screen edge it is nearest to, and the frame queue on top of it, which shows one queued frame at
// a time across every queue of the interface: the highest priority first, then the earliest
// queued. Call on the frame system's thread; the queues' shared order lives as long as a queue.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"

// Creating an item: the container message 70 and the queue message 75 take this record and
// write the item's frame id to out (FrameId*, optional).
struct UiFrameQueueEntry {
    uint32_t styles;
    uint32_t childCode;
    FFrameProc proc;
    const void* param;
};

// Placement container messages.
enum : uint32_t {
    UI_PLACEMENT_MSG_ADD = 70,        // UiFrameQueueEntry; out FrameId*
    UI_PLACEMENT_MSG_DESTROY = 71,    // child code in the payload word
    UI_PLACEMENT_MSG_GET_ITEM = 72,   // child code in the payload word; out FrameId*
};

// Frame queue: the create parameter is the priority in the parameter word (higher first).
enum : uint32_t {
    UI_FRAME_QUEUE_MSG_CLEAR = 73,      // destroys every item
    UI_FRAME_QUEUE_MSG_DISMISS = 74,    // child code in the payload word
    UI_FRAME_QUEUE_MSG_ADD = 75,        // UiFrameQueueEntry; out FrameId*: queued hidden
    UI_FRAME_QUEUE_MSG_GET_ITEM = 77,   // child code in the payload word; out FrameId*
};

// Notifications an item sends its queue.
enum : uint32_t {
    UI_FRAME_QUEUE_NOTIFY_DONE = 6,         // leave the queue and hide
    UI_FRAME_QUEUE_NOTIFY_LEAVE = 7,        // leave the queue, stay visible
    UI_FRAME_QUEUE_NOTIFY_HIDE = 8,         // hide, stay queued
    UI_FRAME_QUEUE_NOTIFY_REQUEUE = 9,      // queue again at the end
    UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 10,   // p1: u32* out
    UI_FRAME_QUEUE_NOTIFY_HAS_LATER = 11,   // p1: u32* out, whether a later sibling is queued
};

// Messages a queue sends its items.
enum : uint32_t {
    UI_FRAME_QUEUE_ITEM_ACTIVATED = 70,
    UI_FRAME_QUEUE_ITEM_DISMISSED = 71,   // out u32*, preset 1; the item clears it to stay shown
    UI_FRAME_QUEUE_ITEM_WAITING = 72,     // to the active item: another one joined its queue
};

// Broadcast when a queued item is shown (1) or hidden (0).
constexpr uint32_t UI_MSG_FRAME_QUEUE_SHOWN = 0x1000009a;
struct UiMsgFrameQueueShown {
    uint32_t shown;
};
static_assert(sizeof(UiMsgFrameQueueShown) == 4);
FRAME_BROADCAST_PAYLOAD(UI_MSG_FRAME_QUEUE_SHOWN, UiMsgFrameQueueShown);

// The user value of an item that is not queued; a queued one holds its sequence number.
constexpr uintptr_t UI_FRAME_QUEUE_NOT_QUEUED = 0xffffffffu;

uint32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, void* payload, void* out);

// A container's item of the class, child code 0, no styles of its own.
FrameId UiPlacementContainerAdd(FrameId container, FFrameProc contentProc);

// engine/controls/CtlFrameList.cpp: the frame list and the selection list built on it.
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlInstance.h"

#include <algorithm>

#include "base/rtl/Assert.h"

namespace {

// Every item gets these on top of the caller's styles: its size lays out and sizes the list.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
constexpr uint32_t ITEMS_RESERVE = 50;

// State of the plain list. The items themselves are not stored: the frame's child list is the
// list, and its order is the item order.
struct CtlFrameList {
    void Create(const FrameMsgHdr* hdr) { m_frame = hdr->frameId; }

    FrameId m_frame = 0;
    // Null makes the list stack its items from the top down; a handler takes over the whole
    // layout.
    FCtlFrameListLayout m_layoutHandler = nullptr;
    // Null makes the list add up its items' ideal heights; a handler answers the size query
    // itself.
    FCtlFrameListMeasure m_measureHandler = nullptr;
    // True when its first item belongs after its second. It must be false for equal items, or
    // sorting would swap them. Null leaves the items unsorted.
    FCtlFrameListSort m_sortHandler = nullptr;
};

// State of the selection list, kept apart from that of the plain list, which is its base class and
// still does the item work.
struct CtlFrameListSelect {
    static constexpr FFrameProc kBaseProc = CtlFrameListProc;
    void Create(const FrameMsgHdr* hdr) { m_frame = hdr->frameId; }

    FrameId m_frame = 0;
    uint32_t m_hasSelection = 0;
    // Means something only while m_hasSelection is set; clearing the selection leaves the old code
    // here.
    uint32_t m_selectedCode = 0;
};

// Payload of message 71, as the wrapper's words.
struct MsgAddItem {
    // The order of the words must match the array that CtlFrameListAddItem builds, because the
    // message carries nothing but a pointer to them. The same goes for the other payloads and
    // their wrappers.
    uintptr_t styles;
    uintptr_t code;
    uintptr_t proc;
    uintptr_t createParam;
};
// Payload of messages 73 and 74.
struct MsgFindItem {
    uintptr_t relation;
    // Used only for the relations before and after.
    uintptr_t siblingCode;
    // This pointer and the next may each be null when the caller does not want that answer.
    uintptr_t outFrame;   // FrameId*
    uintptr_t outCode;    // uint32_t*
};
// Payload of message 79.
struct MsgMoveItem {
    uintptr_t code;
    uintptr_t relation;
    uintptr_t siblingCode;
};
// Payload of message 85.
struct MsgShowItem {
    uintptr_t code;
    uintptr_t show;
};
// Out record of message 87.
struct MsgSelection {
    uint32_t hasSelection;
    uint32_t code;
};

template <typename T>
T* StateGet(const FrameMsgHdr* hdr) {
    T* ptr = static_cast<T*>(CtlInstanceGet(hdr));
    ASSERT(ptr);
    return ptr;
}

// For codes that must exist: a missing item is an assertion failure here. Message 75 looks an item
// up without that demand.
FrameId ItemGet(FrameId listId, uint32_t code) {
    FrameId itemId = FrameGetChild(listId, code);
    ASSERT_TEXT(itemId, "itemFrameId");
    return itemId;
}

FrameId Next(FrameId listId, FrameId itemId) {
    return FrameGetRelative(listId, FRAME_REL_CHILD_NEXT, itemId);
}
FrameId Prev(FrameId listId, FrameId itemId) {
    return FrameGetRelative(listId, FRAME_REL_CHILD_PREV, itemId);
}
FrameId First(FrameId listId) {
    return FrameGetRelative(listId, FRAME_REL_CHILD_FIRST, 0);
}
FrameId Last(FrameId listId) {
    return FrameGetRelative(listId, FRAME_REL_CHILD_LAST, 0);
}

// Sorting

// Puts one item back in sorted place; true when it moved.
bool PlaceItem(CtlFrameList* list, FrameId itemId) {
    // Expects the other items to be in order already, so at most one direction applies: the item
    // passes its later neighbours or its earlier ones.
    FCtlFrameListSort after = list->m_sortHandler;
    FrameId listId = list->m_frame;
    FrameId next = Next(listId, itemId);
    // Finds the last neighbour the item belongs after and moves once: in 2, 9, 4, 7 the item 9
    // goes directly behind 7. The walk stops at an equal item, so the item does not pass its
    // equals.
    if (next && after(itemId, next)) {
        FrameId last = next;
        for (FrameId at = Next(listId, last); at && after(itemId, at); at = Next(listId, at))
            last = at;
        FrameMoveInChildList(itemId, FRAME_MOVE_AFTER, last);
        return true;
    }
    // The same towards the front: the walk ends at the earliest item that belongs after this one,
    // and the item goes before it.
    FrameId prev = Prev(listId, itemId);
    if (prev && after(prev, itemId)) {
        FrameId first = prev;
        for (FrameId at = Prev(listId, first); at && after(at, itemId); at = Prev(listId, at))
            first = at;
        FrameMoveInChildList(itemId, FRAME_MOVE_BEFORE, first);
        return true;
    }
    return false;
}

FrameId Skip(FrameId listId, FrameId itemId, uint32_t count) {
    // Gives 0 when the list ends before count steps, which tells SortItems that a run is the last
    // one.
    for (; itemId && count; --count)
        itemId = Next(listId, itemId);
    return itemId;
}

// Bottom-up merge sort on the child list itself; equal items keep their order. True when anything
// moved.
bool SortItems(CtlFrameList* list) {
    // Sorts by relinking the children in passes over runs of 1, 2, 4 and so on, without an array
    // of items. After the pass with run length r, each stretch of 2r items is in order.
    FCtlFrameListSort after = list->m_sortHandler;
    FrameId listId = list->m_frame;
    bool moved = false;
    for (uint32_t run = 1;; run *= 2) {
        uint32_t pairs = 0;
        FrameId start = First(listId);
        // A merge never moves the frame that ends the second run, so it marks the next pair.
        while (start) {
            FrameId head = Skip(listId, start, run);
            // Only one run is left, so it has no partner in this pass. Leaving with start not 0
            // records that for the check after the loop.
            if (!head)
                break;
            // This is 0 when the second run reaches the end of the list; the merge then runs to
            // that end, and start becomes 0.
            FrameId end = Skip(listId, head, run);
            ++pairs;
            FrameId cursor = start;
            // cursor walks the first run and head the second. For 1 4 | 2 3 the cursor passes 1,
            // then 2 and 3 are each moved before 4. The merge ends when cursor meets head, with
            // the first run used up, or when the second run is empty.
            while (cursor != head && head != end) {
                if (after(cursor, head)) {
                    // The successor has to be read before the move, because afterwards head's next
                    // item is cursor.
                    FrameId nextHead = Next(listId, head);
                    FrameMoveInChildList(head, FRAME_MOVE_BEFORE, cursor);
                    head = nextHead;
                    moved = true;
                } else {
                    cursor = Next(listId, cursor);
                }
            }
            start = end;
        }
        // Done when one pair spanned the whole list: a run left over without a partner (9 items
        // in runs of 4) still has to be merged in by a longer pass.
        if (pairs == 0 || (pairs == 1 && !start))
            break;
    }
    return moved;
}

// Items

void CollectItems(const FrameMsgHdr* hdr, TArray<FrameId>* items) {
    items->SetCount(ITEMS_RESERVE, 0);
    // Under this style hidden items are collected too, so in the default layout they keep their
    // place and count towards the size.
    bool all = hdr->styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN;
    // The frames are copied out first because measuring them can make items go, and a walk along
    // the live child list could lose its place.
    for (FrameId at = First(hdr->frameId); at; at = Next(hdr->frameId, at)) {
        if (all || FrameIsShown(at))
            items->Add(at);
    }
}

// Answers 0 when there is no such item. Before and after need an existing sibling; first and last
// ignore the sibling code.
FrameId FindItem(FrameId listId, const MsgFindItem* msg, bool shownOnly) {
    uint32_t kind = 0;
    FrameId from = 0;
    switch (msg->relation) {
        case CTL_FRAMELIST_REL_AFTER:
        case CTL_FRAMELIST_REL_BEFORE:
            from = FrameGetChild(listId, uint32_t(msg->siblingCode));
            ASSERT_TEXT(from, "siblingFrameId");
            kind = msg->relation == CTL_FRAMELIST_REL_AFTER ? FRAME_REL_CHILD_NEXT
                                                            : FRAME_REL_CHILD_PREV;
            break;
        case CTL_FRAMELIST_REL_FIRST:
            kind = FRAME_REL_CHILD_FIRST;
            break;
        case CTL_FRAMELIST_REL_LAST:
            kind = FRAME_REL_CHILD_LAST;
            break;
        default:
            ASSERT_NO_CASE(msg.relation);
            return 0;
    }
    // Walking on from the first or last item goes the same way as from a sibling.
    uint32_t step = kind == FRAME_REL_CHILD_FIRST || kind == FRAME_REL_CHILD_NEXT
                        ? FRAME_REL_CHILD_NEXT
                        : FRAME_REL_CHILD_PREV;
    FrameId at = FrameGetRelative(listId, kind, from);
    // Hidden items are stepped over in the direction of the search: the last shown item is found
    // by walking back from the last one.
    while (at && shownOnly && !FrameIsShown(at))
        at = FrameGetRelative(listId, step, at);
    return at;
}

void MoveItem(CtlFrameList* list, const MsgMoveItem* msg) {
    FrameId listId = list->m_frame;
    FrameId itemId = ItemGet(listId, uint32_t(msg->code));
    switch (msg->relation) {
        case CTL_FRAMELIST_REL_AFTER:
        case CTL_FRAMELIST_REL_BEFORE: {
            FrameId sibling = FrameGetChild(listId, uint32_t(msg->siblingCode));
            ASSERT_TEXT(sibling, "siblingFrameId");
            FrameMoveInChildList(
                itemId,
                msg->relation == CTL_FRAMELIST_REL_AFTER ? FRAME_MOVE_AFTER : FRAME_MOVE_BEFORE,
                sibling);
            break;
        }
        case CTL_FRAMELIST_REL_FIRST:
            // Without a sibling, "after" means the front of the child list and "before" means its
            // end, which is why the two look reversed here.
            FrameMoveInChildList(itemId, FRAME_MOVE_AFTER, 0);
            break;
        case CTL_FRAMELIST_REL_LAST:
            FrameMoveInChildList(itemId, FRAME_MOVE_BEFORE, 0);
            break;
        default:
            ASSERT_NO_CASE(msg.relation);
            return;
    }
    // Only the places change with the order, not the total size, so the size is left alone.
    FrameInvalidateLayout(listId);
}

FrameId AddItem(CtlFrameList* list, const MsgAddItem* msg) {
    FrameId listId = list->m_frame;
    FrameId itemId = FrameCreate(listId, uint32_t(msg->styles) + ITEM_STYLES, uint32_t(msg->code),
                                 reinterpret_cast<FFrameProc>(msg->proc),
                                 reinterpret_cast<void*>(msg->createParam), nullptr);
    // Without a sort order the item stays where FrameCreate put it, and a failed creation is
    // passed on as 0.
    if (!list->m_sortHandler)
        return itemId;
    ASSERT_TEXT(itemId, "itemFrameId");
    ASSERT_TEXT(list->m_sortHandler, "m_sortHandler");
    FrameId first = First(listId);
    bool moved = false;
    // Tests the front before PlaceItem, which would leave an item behind its equals. An item that
    // is alone in the list skips this, and PlaceItem then finds no neighbours and moves nothing.
    if (first != itemId && !list->m_sortHandler(itemId, first)) {
        // An item equal to the first one goes first.
        FrameMoveInChildList(itemId, FRAME_MOVE_BEFORE, first);
        moved = true;
    } else {
        moved = PlaceItem(list, itemId);
    }
    if (moved)
        FrameInvalidateLayout(listId);
    return itemId;
}

void ShowItem(const FrameMsgHdr* hdr, const MsgShowItem* msg) {
    FrameId itemId = ItemGet(hdr->frameId, uint32_t(msg->code));
    // The state is compared before and after, so showing a shown item costs no new layout. Under
    // the style that keeps hidden items, visibility changes neither the default size nor the
    // places, so nothing is invalidated then.
    bool was = FrameIsShown(itemId);
    FrameShow(itemId, uint32_t(msg->show));
    if (!(hdr->styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN) && was != FrameIsShown(itemId)) {
        FrameInvalidateSize(hdr->frameId);
        FrameInvalidateLayout(hdr->frameId);
    }
}

// Layout and size

void Layout(const FrameMsgHdr* hdr, CtlFrameList* list, FrameMsgLayout* layout) {
    TArray<FrameId> items;
    CollectItems(hdr, &items);
    if (list->m_layoutHandler) {
        list->m_layoutHandler(&items, layout);
        return;
    }
    // y points up, so the stack starts at the client height and works down: in a height of 100,
    // items 20 and 30 high are placed at y 80 and 50.
    float y = layout->clientH;
    for (uint32_t i = 0; i < items.Count(); ++i) {
        if (!FrameIsValid(items[i]))
            continue;   // an item may go while its neighbours are measured
        Vector2 max = {layout->clientW, 0.0f};
        Vector2 ideal = FrameGetIdealSize(items[i], &max);
        // Asking for the ideal size can itself make the item go; in that case it takes no room in
        // the stack.
        if (!FrameIsValid(items[i]))
            continue;
        y -= ideal.y;
        Vector2 pos = {0.0f, y};
        Vector2 size = {layout->clientW, ideal.y};
        FrameSetRect(items[i], &pos, &size);
    }
}

void Measure(const FrameMsgHdr* hdr, CtlFrameList* list, FrameMsgIdealSize* query) {
    TArray<FrameId> items;
    CollectItems(hdr, &items);
    if (list->m_measureHandler) {
        list->m_measureHandler(&items, query);
        return;
    }
    Vector2 total = {0.0f, 0.0f};
    // The width is that of the widest item and the height is the sum: items of 40 by 20 and 60 by
    // 30 give 60 by 50.
    for (uint32_t i = 0; i < items.Count(); ++i) {
        if (!FrameIsValid(items[i]))
            continue;
        Vector2 max = {query->availW, 0.0f};
        Vector2 ideal = FrameGetIdealSize(items[i], &max);
        total.x = std::max(total.x, ideal.x);
        total.y += ideal.y;
    }
    // Unless the list is to fit its items, it takes the whole width on offer and the widest item
    // does not matter.
    if (!(hdr->styles & CTL_FRAMELIST_STYLE_FIT_WIDTH))
        total.x = query->availW;
    *query->size = total;
}

void ItemRect(FrameId listId, uint32_t code, RectF* itemRect) {
    FrameId itemId = ItemGet(listId, code);
    ASSERT(itemRect);
    // The frame rectangle is already in root coordinates.
    *itemRect = FrameGetFrameRect(itemId);
}

uint32_t ChildNotify(FrameId listId, const FrameNotify* notify) {
    // Notifications below this bound are answered here and do not reach the list's owner.
    if (notify->notifyId < FRAME_NOTIFY_EX)
        return 0;
    // The item's notification is passed on whole, as a pointer inside one of the list's own. The
    // copy lives on this stack frame, so the receiver may use it only during the call. Its answer
    // goes back to the item.
    FrameNotify copy = *notify;
    return FrameMsgNotify(listId, CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
}

// Selection

void SelectionClear(CtlFrameListSelect* sel) {
    if (!sel->m_hasSelection)
        return;
    // Dropped before the messages go out, so a handler that asks finds no selection, and a nested
    // clear returns at once.
    sel->m_hasSelection = 0;
    // The item must still exist at this point, so callers that are about to destroy it clear the
    // selection first.
    FrameId itemId = ItemGet(sel->m_frame, sel->m_selectedCode);
    FrameMsgSend(itemId, CTL_FRAMELIST_ITEM_MSG_DESELECTED, nullptr, nullptr);
    if (FrameIsValid(sel->m_frame))
        FrameMsgNotify(sel->m_frame, CTL_FRAMELIST_NOTIFY_DESELECTED, sel->m_selectedCode, 0);
}

void SelectionSet(CtlFrameListSelect* sel, uint32_t code) {
    // Selecting the selected item again sends no messages.
    if (sel->m_hasSelection && sel->m_selectedCode == code)
        return;
    // The old item is deselected first, so the owner hears of the loss before the gain. The new
    // item is looked up only afterwards, because those handlers may have changed the list.
    SelectionClear(sel);
    FrameId itemId = FrameGetChild(sel->m_frame, code);
    ASSERT_TEXT(itemId, "itemFrameId");
    ASSERT_TEXT(FrameIsShown(itemId), "FrameIsShown(itemFrameId)");
    // Stored before the messages go out, so handlers that ask for the selection already get the
    // new one.
    sel->m_hasSelection = 1;
    sel->m_selectedCode = code;
    FrameMsgSend(itemId, CTL_FRAMELIST_ITEM_MSG_SELECTED, nullptr, nullptr);
    if (FrameIsValid(sel->m_frame))
        FrameMsgNotify(sel->m_frame, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
}

// Runs before the selected item is removed or hidden, so it never stays selected.
void SelectionRelease(const FrameMsgHdr* hdr, CtlFrameListSelect* sel, uint32_t code) {
    if (!sel->m_hasSelection || sel->m_selectedCode != code)
        return;
    FrameId listId = sel->m_frame;
    // With this style the selection passes to the nearest shown item after this one, or failing
    // that, before it. In A, B, C, D with B selected and C hidden it goes to D; without a shown
    // item after B it goes to A.
    if (hdr->styles & CTL_FRAMELIST_STYLE_KEEP_SELECTION) {
        FrameId itemId = ItemGet(listId, code);
        FrameId at = Next(listId, itemId);
        while (at && !FrameIsShown(at))
            at = Next(listId, at);
        if (!at) {
            at = Prev(listId, itemId);
            while (at && !FrameIsShown(at))
                at = Prev(listId, at);
        }
        if (at) {
            // SelectionSet also deselects the old item, which works because that item is still in
            // the list.
            SelectionSet(sel, FrameGetChildCode(at));
            return;
        }
    }
    SelectionClear(sel);
}

// An item may also go without the list's word (destroyed directly, or closing itself); the
// selection must not outlive it. While the list itself goes, nobody is told.
void ItemDestroying(const FrameMsgHdr* hdr, CtlFrameListSelect* sel, uint32_t code) {
    // After message 72 the selection has usually moved on before the item goes, and this returns
    // here.
    if (!sel->m_hasSelection || sel->m_selectedCode != code)
        return;
    // Passing the selection on would be wasted while all items are going, so only the flag is
    // dropped.
    if (FrameIsDestroying(hdr->frameId))
        sel->m_hasSelection = 0;
    else
        SelectionRelease(hdr, sel, code);
}

}   // namespace

uint32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CtlFrameList>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(hdr->frameId, static_cast<const FrameNotify*>(payload));
        case FRAME_MSG_LAYOUT:
            Layout(hdr, StateGet<CtlFrameList>(hdr), static_cast<FrameMsgLayout*>(payload));
            return 0;
        case FRAME_MSG_IDEAL_SIZE:
            Measure(hdr, StateGet<CtlFrameList>(hdr), static_cast<FrameMsgIdealSize*>(payload));
            return 0;
        default:
            break;
    }
    // Engine messages not handled above are answered with 0 before StateGet, which asserts that
    // the list's state exists.
    if (hdr->msgId < FRAME_MSG_EX)
        return 0;

    CtlFrameList* list = StateGet<CtlFrameList>(hdr);
    FrameId listId = hdr->frameId;
    switch (hdr->msgId) {
        case CTL_FRAMELIST_MSG_DESTROY_ALL:
            FrameDestroyChildren(listId);
            break;
        case 71: {
            FrameId itemId = AddItem(list, static_cast<const MsgAddItem*>(payload));
            if (out)
                *static_cast<FrameId*>(out) = itemId;
            break;
        }
        case 72:
            FrameDestroy(ItemGet(listId, FrameMsgValue(payload)));
            break;
        case 73:
        case 74: {
            const MsgFindItem* msg = static_cast<const MsgFindItem*>(payload);
            // The two messages share the search; 74 skips hidden items and 73 does not.
            FrameId itemId = FindItem(listId, msg, hdr->msgId == 74);
            if (FrameId* outFrame = reinterpret_cast<FrameId*>(msg->outFrame))
                *outFrame = itemId;
            // The code is 0 when nothing was found. Since 0 can also be an item's code, a caller
            // that must tell them apart looks at outFrame.
            if (uint32_t* outCode = reinterpret_cast<uint32_t*>(msg->outCode))
                *outCode = itemId ? FrameGetChildCode(itemId) : 0;
            break;
        }
        case 75:
            *static_cast<FrameId*>(out) = FrameGetChild(listId, FrameMsgValue(payload));
            break;
        case 76:
            ItemRect(listId, FrameMsgValue(payload), static_cast<RectF*>(out));
            break;
        case 77:
            ASSERT_TEXT(out, "isEmpty");
            *static_cast<uint32_t*>(out) = First(listId) == 0;
            break;
        case 78: {
            FrameId itemId = ItemGet(listId, FrameMsgValue(payload));
            ASSERT_TEXT(out, "isShown");
            *static_cast<uint32_t*>(out) = FrameIsShown(itemId);
            break;
        }
        case 79:
            MoveItem(list, static_cast<const MsgMoveItem*>(payload));
            break;
        case 80:
            // Does nothing without a sort order, and asks for a new layout only if an item really
            // moved.
            if (list->m_sortHandler && SortItems(list))
                FrameInvalidateLayout(listId);
            break;
        case 81: {
            FrameId itemId = ItemGet(listId, FrameMsgValue(payload));
            // Cheaper than a full sort after one item has changed, but it relies on the others
            // being in order.
            if (list->m_sortHandler && PlaceItem(list, itemId))
                FrameInvalidateLayout(listId);
            break;
        }
        case CTL_FRAMELIST_MSG_SET_LAYOUT:
            // The payload is the handler itself and not a pointer to it; null brings back the
            // default stacking.
            list->m_layoutHandler = reinterpret_cast<FCtlFrameListLayout>(payload);
            FrameInvalidateLayout(listId);
            break;
        case CTL_FRAMELIST_MSG_SET_MEASURE:
            list->m_measureHandler = reinterpret_cast<FCtlFrameListMeasure>(payload);
            FrameInvalidateSize(listId);
            break;
        case 84:
            // A new order takes effect at once on the items already there. Null ends the sorting
            // and leaves them as they stand.
            list->m_sortHandler = reinterpret_cast<FCtlFrameListSort>(payload);
            if (list->m_sortHandler && SortItems(list))
                FrameInvalidateLayout(listId);
            break;
        case 85:
            ShowItem(hdr, static_cast<const MsgShowItem*>(payload));
            break;
        default:
            break;
    }
    return 0;
}

uint32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CtlFrameListSelect>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotify* notify = static_cast<const FrameNotify*>(payload);
            // Select and release requests from items end here; the owner hears of the resulting
            // change in selection instead. Other notifications go on to the base list.
            if (notify->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_SELECT) {
                SelectionSet(StateGet<CtlFrameListSelect>(hdr), notify->childCode);
                return 0;
            }
            if (notify->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_RELEASE) {
                SelectionRelease(hdr, StateGet<CtlFrameListSelect>(hdr), notify->childCode);
                return 0;
            }
            if (notify->notifyId == FRAME_NOTIFY_DESTROYING)
                ItemDestroying(hdr, StateGet<CtlFrameListSelect>(hdr), notify->childCode);
            return FrameMsgCallBase(hdr, payload, out);
        }
        default:
            break;
    }
    if (hdr->msgId < FRAME_MSG_EX)
        return FrameMsgCallBase(hdr, payload, out);

    CtlFrameListSelect* sel = StateGet<CtlFrameListSelect>(hdr);
    switch (hdr->msgId) {
        case CTL_FRAMELIST_MSG_DESTROY_ALL:
            // Cleared while the selected item still exists, before the base destroys the items.
            // Otherwise, under the style that keeps a selection, it could pass from item to item
            // as they go.
            SelectionClear(sel);
            break;
        case 71: {
            FrameId itemId = 0;
            // The base has to create the item before it can be selected. A local takes the result
            // because the caller may pass no out pointer.
            uint32_t result = FrameMsgCallBase(hdr, payload, &itemId);
            if (out)
                *static_cast<FrameId*>(out) = itemId;
            FrameId listId = hdr->frameId;
            // First and last being the same item means that it is alone; hidden items count as
            // well. Adding to a list that already has items leaves the selection alone.
            if ((hdr->styles & CTL_FRAMELIST_STYLE_AUTO_SELECT) && itemId && FrameIsValid(itemId) &&
                First(listId) == itemId && Last(listId) == itemId)
                SelectionSet(sel, FrameGetChildCode(itemId));
            return result;
        }
        case 72:
            // Runs before the base destroys the item, because both its successor and its deselect
            // message depend on it still being in the list.
            SelectionRelease(hdr, sel, FrameMsgValue(payload));
            break;
        case 85: {
            const MsgShowItem* msg = static_cast<const MsgShowItem*>(payload);
            // Only hiding touches the selection, and it does so before the base hides the item, so
            // a selected item is deselected while still shown.
            if (!msg->show)
                SelectionRelease(hdr, sel, uint32_t(msg->code));
            break;
        }
        case 86:
            SelectionClear(sel);
            return 0;
        case 87: {
            ASSERT_TEXT(out, "selection");
            MsgSelection* selection = static_cast<MsgSelection*>(out);
            // The code is given even without a selection and is then the last one selected, so the
            // flag has to be looked at first.
            selection->hasSelection = sel->m_hasSelection;
            selection->code = sel->m_selectedCode;
            return 0;
        }
        case 88:
            SelectionSet(sel, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Wrappers

FrameId CtlFrameListAddItem(FrameId frameId, uint32_t styles, uint32_t code, FFrameProc proc,
                            void* createParam) {
    uintptr_t words[] = {styles, code, reinterpret_cast<uintptr_t>(proc),
                         reinterpret_cast<uintptr_t>(createParam)};
    // Stays 0 if the frame does not answer the message.
    FrameId itemId = 0;
    FrameMsgSend(frameId, 71, words, &itemId);
    return itemId;
}

void CtlFrameListFindItem(FrameId frameId, uint32_t relation, uint32_t siblingCode,
                          FrameId* outFrame, uint32_t* outCode) {
    CtlMsgSendPtr(frameId, 73, relation, siblingCode, outFrame, outCode);
}

void CtlFrameListFindShownItem(FrameId frameId, uint32_t relation, uint32_t siblingCode,
                               FrameId* outFrame, uint32_t* outCode) {
    CtlMsgSendPtr(frameId, 74, relation, siblingCode, outFrame, outCode);
}

FrameId CtlFrameListGetItemFrameId(FrameId frameId, uint32_t code) {
    FrameId itemId = 0;
    FrameMsgSend(frameId, 75, FrameMsgWord(code), &itemId);
    return itemId;
}

void CtlFrameListGetItemRect(FrameId frameId, uint32_t code, RectF* itemRect) {
    ASSERT(itemRect);
    *itemRect = {};
    FrameMsgSend(frameId, 76, FrameMsgWord(code), itemRect);
}

uint32_t CtlFrameListIsItemShown(FrameId frameId, uint32_t code) {
    uint32_t shown = 0;
    FrameMsgSend(frameId, 78, FrameMsgWord(code), &shown);
    return shown;
}

void CtlFrameListMoveItem(FrameId frameId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    // siblingCode matters only for the relations before and after.
    CtlMsgSendPtr(frameId, 79, code, relation, siblingCode);
}

void CtlFrameListResort(FrameId frameId) {
    CtlMsgSend(frameId, 80);
}

void CtlFrameListShowItem(FrameId frameId, uint32_t code, uint32_t show) {
    CtlMsgSendPtr(frameId, 85, code, show);
}

uint32_t CtlFrameListGetSelection(FrameId frameId, uint32_t* selectedCode) {
    ASSERT(selectedCode);
    // A plain frame list ignores message 87, so the zeroed record makes it answer "no selection"
    // with code 0.
    MsgSelection selection = {};
    FrameMsgSend(frameId, 87, nullptr, &selection);
    *selectedCode = selection.code;
    return selection.hasSelection;
}

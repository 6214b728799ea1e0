// engine/controls/CtlFrameList.h: a list whose items are its own child frames, named by their
// child codes. The child list is the item order: items are kept sorted by an optional handler,
// stacked from the top (or placed by a layout handler) and measured together; the items'
// notifications reach the list's parent wrapped in notification 6. CtlFrameListSelectProc adds a
// single selection on top. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/controls/Ctl.h"

// Hidden items are laid out and measured like shown ones; showing or hiding one does not re-lay
// the list.
constexpr uint32_t CTL_FRAMELIST_STYLE_KEEP_HIDDEN = 0x2000;
// The ideal width is the widest item's; without it the list wants all the width it is offered.
constexpr uint32_t CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000;
// Selection list: when the selected item leaves, the next shown item takes the selection, else the
// previous shown one.
constexpr uint32_t CTL_FRAMELIST_STYLE_KEEP_SELECTION = 0x8000;
// Selection list: the first item added to an empty list is selected.
constexpr uint32_t CTL_FRAMELIST_STYLE_AUTO_SELECT = 0x10000;

// Messages of the frame list without a wrapper of their own (CtlMsg70, CtlMsgSet82, CtlMsgSet83).
enum : uint32_t {
    CTL_FRAMELIST_MSG_DESTROY_ALL = 70,   // destroys every item; a selection list clears first
    CTL_FRAMELIST_MSG_SET_LAYOUT = 82,    // FCtlFrameListLayout in the payload word, null for none
    CTL_FRAMELIST_MSG_SET_MEASURE = 83,   // FCtlFrameListMeasure in the payload word, null for none
};

// Relations of messages 73, 74 and 79.
enum : uint32_t {
    CTL_FRAMELIST_REL_AFTER = 0,    // find: the item after the sibling
    CTL_FRAMELIST_REL_BEFORE = 1,   // find: the item before the sibling
    CTL_FRAMELIST_REL_FIRST = 2,
    CTL_FRAMELIST_REL_LAST = 3,
};

// Notifications of the list to its parent. 6 wraps an item's own notification: p1 points to a copy
// of its FrameNotify record. The selection list adds 7 and 8, p1 = the item's code.
enum : uint32_t {
    CTL_FRAMELIST_NOTIFY_ITEM = 6,
    CTL_FRAMELIST_NOTIFY_DESELECTED = 7,
    CTL_FRAMELIST_NOTIFY_SELECTED = 8,
};

// Messages a selection list sends its items, and notifications items send it: 7 selects the
// sending item, 6 from the selected item moves the selection off it.
enum : uint32_t {
    CTL_FRAMELIST_ITEM_MSG_DESELECTED = 70,
    CTL_FRAMELIST_ITEM_MSG_SELECTED = 71,
    CTL_FRAMELIST_ITEM_NOTIFY_RELEASE = 6,
    CTL_FRAMELIST_ITEM_NOTIFY_SELECT = 7,
};

// items: the item frames in child-list order (only the shown ones unless
// CTL_FRAMELIST_STYLE_KEEP_HIDDEN).
using FCtlFrameListLayout = void (*)(const TArray<FrameId>* items, FrameMsgLayout* layout);
using FCtlFrameListMeasure = void (*)(const TArray<FrameId>* items, FrameMsgIdealSize* query);
// Non-zero when item frame a belongs after item frame b.
using FCtlFrameListSort = uint32_t (*)(FrameId a, FrameId b);

uint32_t CtlFrameListProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Message 71: creates an item last (or in sorted place) with styles + 0x300. Returns its frame.
FrameId CtlFrameListAddItem(FrameId frameId, uint32_t styles, uint32_t code, FFrameProc proc,
                            void* createParam);
// Messages 73 and 74: either output may be null; *outCode is 0 and *outFrame 0 when there is none.
void CtlFrameListFindItem(FrameId frameId, uint32_t relation, uint32_t siblingCode,
                          FrameId* outFrame, uint32_t* outCode);
void CtlFrameListFindShownItem(FrameId frameId, uint32_t relation, uint32_t siblingCode,
                               FrameId* outFrame, uint32_t* outCode);
// Message 75: 0 when no item has the code.
FrameId CtlFrameListGetItemFrameId(FrameId frameId, uint32_t code);
// Message 76: the item's rectangle in root coordinates.
void CtlFrameListGetItemRect(FrameId frameId, uint32_t code, RectF* itemRect);
// Message 78.
uint32_t CtlFrameListIsItemShown(FrameId frameId, uint32_t code);
// Message 79: moves without sorting again.
void CtlFrameListMoveItem(FrameId frameId, uint32_t code, uint32_t relation, uint32_t siblingCode);
// Message 80.
void CtlFrameListResort(FrameId frameId);
// Message 85.
void CtlFrameListShowItem(FrameId frameId, uint32_t code, uint32_t show);
// Message 87: whether there is a selection; its code goes to *selectedCode.
uint32_t CtlFrameListGetSelection(FrameId frameId, uint32_t* selectedCode);

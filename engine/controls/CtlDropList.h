// engine/controls/CtlDropList.h: the drop-down list. A closed field shows the selected item of a
// list of texts, coded (decoded through the frame, again on a font set change) or literal; items
// carry a caller's value and can be kept sorted by a caller's function. Call on the frame system's
// thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Styles.
constexpr uint32_t CTL_DROPLIST_STYLE_KEYBOARD = 0x1000;   // focus on click, type-ahead
constexpr uint32_t CTL_DROPLIST_STYLE_ROW_FLAG = 0x2000;   // the open list's rows get format 2

// The child code of the open list.
constexpr uint32_t CTL_LIST = 0;

enum : uint32_t {
    CTL_DROPLIST_MSG_ADD_ITEM = 70,           // const CtlDropListAdd*
    CTL_DROPLIST_MSG_ADD_LITERAL_ITEM = 71,   // const CtlDropListAdd*
    CTL_DROPLIST_MSG_CLEAR = 72,
    CTL_DROPLIST_MSG_CLOSE = 73,
    CTL_DROPLIST_MSG_GET_COUNT = 74,       // payload: u32* out
    CTL_DROPLIST_MSG_PLACEMENT = 75,       // out CtlDropListPlacement, zero-filled; sent to itself
    CTL_DROPLIST_MSG_GET_SELECTION = 76,   // payload: i32* out
    CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77,   // CtlDropListText*
    CTL_DROPLIST_MSG_GET_ITEM_DATA = 78,   // CtlDropListData*
    CTL_DROPLIST_MSG_OPEN = 79,
    // payload: const float*, the most height the open list takes; through CtlMsgSetPtr80 pass
    // the height's bits (std::bit_cast<uint32_t>).
    CTL_DROPLIST_MSG_SET_DROP_HEIGHT = 80,
    CTL_DROPLIST_MSG_SET_SELECTION = 81,   // i32 in the payload word, -1 = the last item
    CTL_DROPLIST_MSG_SET_SORT = 82,        // FCtlDropListSort in the payload word
    CTL_DROPLIST_MSG_SET_ITEM_DATA = 83,   // const CtlDropListData*, index -1 = the last item
    CTL_DROPLIST_MSG_DRAW_TEXT = 84,   // FrameContentTextDesc*, sent to itself; drawn in layer 6
};

// Notifications to the parent.
enum : uint32_t {
    CTL_DROPLIST_NOTIFY_SELECT = 6,   // p1: the new index
    CTL_DROPLIST_NOTIFY_CLOSE = 7,
    CTL_DROPLIST_NOTIFY_OPEN = 8,
};

struct CtlDropListAdd {
    const char16_t* text;
    uint32_t data;
};

struct CtlDropListText {
    uint32_t index;
    uint32_t maxChars;
    char16_t* buffer;
};

struct CtlDropListData {
    uint32_t index;   // -1 = the last item, where setting
    uint32_t data;
};

// Where the open list goes and which proc makes it, asked of the control's own class chain each
// time the list opens or is laid out: a deriving class answers to fit its art. A zero proc is
// CtlDropListDefListProc; the list stands leftInset in from the control's left edge, extraWidth
// wider than what is left of the control, and belowOffset up (below) or aboveOffset up (above).
struct CtlDropListPlacement {
    FFrameProc proc;
    float leftInset;
    float extraWidth;
    float belowOffset;
    float aboveOffset;
};

// Non-zero when item A belongs after item B; the texts are the display texts.
using FCtlDropListSort = uint32_t (*)(const char16_t* textA, uint32_t dataA, const char16_t* textB,
                                      uint32_t dataB);

uint32_t CtlDropListProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The open list's default class: the multi-column list on a black background.
uint32_t CtlDropListDefListProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on every open list: the row under a pointer with no button held is highlighted.
uint32_t CtlDropListHoverProc(const FrameMsgHdr* hdr, void* payload, void* out);

uint32_t CtlDropListAddItem(FrameId frameId, const char16_t* text, uint32_t data);
uint32_t CtlDropListAddLiteralItem(FrameId frameId, const char16_t* text, uint32_t data);
uint32_t CtlDropListClose(FrameId frameId);
uint32_t CtlDropListOpen(FrameId frameId);
uint32_t CtlDropListGetCount(FrameId frameId);
int32_t CtlDropListGetSelection(FrameId frameId);
// Copies the display text, cut to maxChars with its terminator; empty while not decoded.
void CtlDropListGetItemText(FrameId frameId, uint32_t index, char16_t* buffer, uint32_t maxChars);
uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index);
void CtlDropListSetItemData(FrameId frameId, int32_t index, uint32_t data);
bool CtlDropListIsOpen(FrameId frameId);

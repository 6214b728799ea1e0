// engine/controls/CtlList.h: the multi-column list. Rows of items in fixed columns whose widths are
// fractions of the list's width, an optional header row, a vertical scroll bar child (code 0), a
// single selection, hover and click notifications, and item texts decoded through the frame.
// Call on the frame system's thread; the list owns its rows from frame message 9 to 11.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/controls/Ctl.h"
#include "engine/gr/GrModel.h"

// Styles.
constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ON_LEFT = 0x4000;
constexpr uint32_t CTL_LIST_STYLE_NO_SELECTION = 0x8000;
// Rows stack upward from the bottom and scrolling runs the other way; not with a header.
constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
constexpr uint32_t CTL_LIST_STYLE_OWNER_DRAW = 0x20000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000;

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;

// Control messages.
enum : uint32_t {
    CTL_LIST_MSG_INSERT = 70,           // CtlListItem[columns]
    CTL_LIST_MSG_CLEAR = 71,            // a header row stays
    CTL_LIST_MSG_REMOVE = 72,           // i32 row, -1 = the selection
    CTL_LIST_MSG_REMEASURE = 73,        // CtlListCell*, -1 = every row / column
    CTL_LIST_MSG_FIND = 74,             // CtlListItem*: index out
    CTL_LIST_MSG_HIT_TEST = 75,         // CtlListHit*
    CTL_LIST_MSG_GET_ITEM = 76,         // CtlListItem*
    CTL_LIST_MSG_GET_COUNT = 77,        // out u32
    CTL_LIST_MSG_METRICS = 78,          // out CtlListMetrics, zero-filled; a deriving class answers
    CTL_LIST_MSG_GET_FIRST = 79,        // out u32
    CTL_LIST_MSG_GET_SELECTION = 80,    // out i32
    CTL_LIST_MSG_ACTIVATE = 81,         // CtlListActivate*
    CTL_LIST_MSG_MOVE = 82,             // CtlListMove*
    CTL_LIST_MSG_CONTEXT = 83,          // CtlListActivate*
    CTL_LIST_MSG_SET_IMAGE_LIST = 84,   // image list handle, null = none
    CTL_LIST_MSG_SET_ITEM = 85,         // CtlListItem*
    CTL_LIST_MSG_SCROLL_TO = 86,        // u32 row
    CTL_LIST_MSG_SCROLL_CLASS = 87,     // frame proc pushed on the scroll bar
    CTL_LIST_MSG_SELECT = 88,           // i32 row, -1 = none; no notification
    CTL_LIST_MSG_DRAW_TEXT = 89,        // FrameContentTextDesc*
    CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90,
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91,
};

// Notifications to the parent.
enum : uint32_t {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,    // p1: CtlListNotifyPoint*
    CTL_LIST_NOTIFY_DELETE = 7,          // p1: row
    CTL_LIST_NOTIFY_PRESS = 8,           // p1: CtlListNotifyPress*
    CTL_LIST_NOTIFY_DRAW_ITEM = 9,       // p1: CtlListNotifyDraw*
    CTL_LIST_NOTIFY_ACTIVATE = 10,       // p1: CtlListNotifyActivate*
    CTL_LIST_NOTIFY_MEASURE_ITEM = 11,   // p1: CtlListNotifyMeasure*
    CTL_LIST_NOTIFY_DRAG_END = 12,       // p1: CtlListNotifyDrag*
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_OVER = 15,
    CTL_LIST_NOTIFY_CONTEXT = 16,   // p1: CtlListNotifyActivate*
    CTL_LIST_NOTIFY_SELECT = 17,    // p1: the new selection
    CTL_LIST_NOTIFY_ENTER = 18,     // p1: CtlListNotifyHover*
    CTL_LIST_NOTIFY_LEAVE = 19,
};

// The record by which callers pass, fetch, find and change items.
struct CtlListItem {
    enum : uint32_t {
        FIELD_DATA = 0x1,
        FIELD_FORMAT = 0x2,
        FIELD_IMAGES = 0x4,
        FIELD_INDEX = 0x8,
        FIELD_VALUE = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_COLOR = 0x40,
    };
    // Format flags.
    enum : uint32_t {
        FORMAT_UNSELECTABLE = 0x1,   // also drawn through message 90
        FORMAT_TEXT_FLAG = 0x2,      // laid out with text flag 0x10
    };
    uint32_t fieldMask;
    uint32_t dataBytes;
    const void* data;   // fetching: written to
    uint32_t format;
    uint32_t imageCount;
    const uint32_t* images;   // fetching: written to
    int32_t index;
    uint32_t column;
    uint32_t value;
    uint32_t textChars;     // buffer size when fetching
    const char16_t* text;   // fetching: written to
    uint32_t color;
    uint32_t fontFlags;
};

struct CtlListCreate {
    uint32_t columns;
    const float* widths;              // columns - 1 fractions; the last column takes the rest
    const CtlListItem* headerItems;   // one per column, required with CTL_LIST_STYLE_HEADER
};

struct CtlListMetrics {
    FFrameProc scrollProc;
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowGap;
    float columnGap;
};

struct CtlListCell {
    int32_t row;
    int32_t column;
};

struct CtlListHit {
    float x, y;
    int32_t row;
    int32_t column;
};

struct CtlListActivate {
    int32_t row;
    uint32_t zero;
    float x, y;
};

struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

struct CtlListNotifyPoint {
    int32_t row;
    int32_t column;
    Vector2 point;   // the parent's coordinates
};

struct CtlListNotifyPress {
    int32_t row;
    int32_t column;
    uint32_t value;
    Vector2 point;       // the parent's coordinates
    Vector2 itemPoint;   // from the item's bottom-left
    Vector2 itemSize;
    uint32_t buttonState;
    uint32_t modifiers;
};

struct CtlListNotifyActivate {
    int32_t row;
    uint32_t zero;
    Vector2 point;
};

struct CtlListNotifyMeasure {
    uint32_t row;
    uint32_t column;
    Vector2 max;
    Vector2 size;   // zeroed; the parent writes it
};

struct CtlListNotifyDraw {
    uint32_t row;
    uint32_t column;
    RectF cell;                 // {0, 0, width, height}
    Vector2 position;           // the cell's bottom-left corner in the list's client
    TArray<HGrModel>* models;   // the parent appends; the list keeps them and places them
};

struct CtlListNotifyHover {
    int32_t row;
    int32_t column;
    uint32_t value;
    Vector2 point;
    Vector2 itemPoint;
};

struct CtlListNotifyDrag {
    int32_t row;
    uint32_t value;
    Vector2 point;
    Vector2 itemPoint;
    const void* drag;   // the drag message's payload
};

uint32_t CtlListProc(const FrameMsgHdr* hdr, void* payload, void* out);

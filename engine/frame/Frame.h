// engine/frame/Frame.h: the UI frame tree: frame ids, creation and destruction, message classes,
// sending, notifications, broadcasts, relations and state. Call only on the thread of the main
// event context; the frame system takes no locks. Frames are owned by the frame system and named
// by FrameId; a proc may create, send to and destroy frames while it handles a message.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModel.h"

// 0 is never a live frame (as an argument it means the root where an operation says so); the root
// is 1. A freed id is reused, last freed first, from the tick after its frame died.
using FrameId = uint32_t;

constexpr FrameId FRAME_ID_ROOT = 1;

// Header of every delivery to a frame procedure.
struct FrameMsgHdr {
    FrameId frameId;   // the receiving frame, 0 for the class messages (query, first use, release)
    uint32_t msgId;
    void** param;          // the receiving class's instance slot (null for the class messages)
    uint32_t styles;       // the frame's styles
    uint32_t classFlags;   // the receiving class's flags
    uint32_t reserved;     // the receiving class's index in the chain (for FrameMsgCallBase)
};

// payload: the message's input (a record, a small value packed with FrameMsgWord, or null);
// out: the message's output record or null. Shapes are fixed per message id.
using FFrameProc = uint32_t (*)(const FrameMsgHdr* hdr, void* payload, void* out);

// Small-value payloads (FRAME_MSG_POPUP_ACTIVATE, FRAME_MSG_ENABLE, FRAME_MSG_FOCUS,
// FRAME_MSG_MOUSE_OVER, FRAME_MSG_DRAG_HOVER, FRAME_MSG_SHOW...) travel in the payload pointer
// itself.
inline void* FrameMsgWord(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
inline uint32_t FrameMsgValue(const void* payload) {
    return uint32_t(reinterpret_cast<uintptr_t>(payload));
}

// Message ids of the frame system; controls number theirs from FRAME_MSG_EX, the interface's
// broadcasts from FRAME_MSG_BROADCAST_FIRST (each declared once, in its sender's header).
enum : uint32_t {
    FRAME_MSG_BROADCAST_FIRST = 0x10000000,
    FRAME_MSG_CONTENT_BUILD = 1,
    FRAME_MSG_POPUP_ACTIVATE = 2,   // 0 no longer the front popup, 1 became the front popup
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_QUERY = 4,   // FrameMsgClassQuery
    FRAME_MSG_PROC_FIRST_USE = 5,
    FRAME_MSG_PROC_RELEASE = 6,
    FRAME_MSG_CLOSE_QUERY = 7,   // out: u32* non-zero refuses
    FRAME_MSG_CONTENT_REBUILD = 8,
    FRAME_MSG_CREATE = 9,   // payload: pointer to the class's create param (void**)
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,   // 1 enabled, 0 disabled (as passed to FrameEnable)
    FRAME_MSG_INSETS = 19,
    FRAME_MSG_CLIENT_HIT = 20,
    FRAME_MSG_FRAME_HIT = 21,
    FRAME_MSG_IME_CAND_CHANGED = 22,
    FRAME_MSG_IME_CAND_CLOSED = 23,
    FRAME_MSG_IME_CAND_OPENED = 24,
    FRAME_MSG_IME_STATUS = 25,
    FRAME_MSG_IME_READING_CLOSED = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_COMP_CURSOR = 28,
    FRAME_MSG_IME_COMP_STRING = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_OVER = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG_HOVER = 39,
    FRAME_MSG_DRAG_OVER = 40,
    FRAME_MSG_NC_STATE = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_MOVE_LOCKED = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_CHILD_NOTIFY = 46,   // FrameNotify, to the parent
    FRAME_MSG_NOTIFY = 47,         // FrameNotify / u32* handled, to the child
    FRAME_MSG_MOVED = 48,
    FRAME_MSG_CACHE_VIEWPORT = 49,
    FRAME_MSG_SHOW = 50,   // 1 shown, 0 hidden (as passed to FrameShow)
    FRAME_MSG_LAYOUT = 51,
    FRAME_MSG_IDEAL_SIZE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT_DECODED = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_RESIZE_BEGIN = 58,
    FRAME_MSG_RESIZE_END = 59,
    FRAME_MSG_RENDER_BEGIN = 60,   // 60..69 reach only frames registered with FrameMsgRegister
    FRAME_MSG_TICK = 61,
    FRAME_MSG_INPUT_MODE = 62,
    FRAME_MSG_KEY_REMAP = 63,
    FRAME_MSG_FONT_SET = 64,
    FRAME_MSG_HOVER_FRAME = 65,
    FRAME_MSG_APP_EVENT = 66,
    FRAME_MSG_RENDER_UPDATE = 67,
    FRAME_MSG_RENDER_END = 68,
    FRAME_MSG_SCREEN_SIZE = 69,
    FRAME_MSG_EX = 70,
};

// Notification ids of the frame system; controls number theirs from FRAME_NOTIFY_EX.
enum : uint32_t {
    FRAME_NOTIFY_CLOSE_QUERY = 1,   // p2: u32* refuse
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE_CHANGED = 4,
    FRAME_NOTIFY_CLICKED = 5,
    FRAME_NOTIFY_EX = 6,
};

// Style bits, fixed at creation; controls define theirs from 0x1000 up.
enum : uint32_t {
    FRAME_STYLE_HIDDEN = 0x1,
    FRAME_STYLE_DISABLED = 0x2,
    FRAME_STYLE_EPHEMERAL = 0x8,
    FRAME_STYLE_MODAL = 0x10,
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_CLIP = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_SIZE_LAYOUTS_PARENT = 0x100,
    FRAME_STYLE_SIZE_SIZES_PARENT = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
};

// State bits of a frame.
enum : uint32_t {
    FRAME_STATE_SCROLLED = 0x1,
    FRAME_STATE_CLIPPED_OUT = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_FOCUSED = 0x20,
    FRAME_STATE_MOUSE_OVER = 0x40,
    FRAME_STATE_DROP_TARGET = 0x80,
    FRAME_STATE_BORN = 0x100,
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_CUSTOM_OPACITY = 0x400,
    FRAME_STATE_LAID_OUT = 0x800,
    FRAME_STATE_NO_DRAW_NOTIFY = 0x1000,
    FRAME_STATE_LAYOUT_INVALID = 0x2000,
    FRAME_STATE_UI_ELEMENT = 0x4000,
    FRAME_STATE_MOVING = 0x8000,
    FRAME_STATE_RESIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,
    FRAME_STATE_INVISIBLE_MASK = 0x20202,
};

// Class flags: bit 31 belongs to the frame system, the others to the class.
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000u;

// Payload of FRAME_MSG_CLASS_QUERY. A proc names the class below it by filling the out fields.
struct FrameMsgClassQuery {
    FrameId parentId;
    uint32_t* styles;        // the frame's styles word; the proc may change it
    void* createParam;       // the create param passed to this class
    FFrameProc baseProc;     // out: the class below, default none
    uint32_t baseFlags;      // out: flags of the class below, default 0
    void* baseCreateParam;   // out: create param of the class below, default createParam
};

// Payload of FRAME_MSG_CHILD_NOTIFY and FRAME_MSG_NOTIFY. p1 and p2 are words: some notifications
// pass pointers.
struct FrameNotify {
    FrameId childId;
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t p1;
    uintptr_t p2;
};

// Relation kinds of FrameGetRelative.
enum : uint32_t {
    FRAME_REL_DEPTH_FIRST = 0,
    FRAME_REL_CHILD_FIRST = 1,
    FRAME_REL_DEPTH_NEXT = 2,
    FRAME_REL_CHILD_LAST = 3,
    FRAME_REL_DEPTH_PREV = 4,
    FRAME_REL_CHILD_NEXT = 5,
    FRAME_REL_CHILD_PREV = 6,
    FRAME_REL_DEPTH_LAST = 7,
};

enum : uint32_t {
    FRAME_MOVE_AFTER = 0,    // after the sibling, or first without one
    FRAME_MOVE_BEFORE = 1,   // before the sibling, or last without one
};

// Life
void FrameInitialize(HGrDevice device);
void FrameShutdown();
FrameId FrameCreate(FrameId parentId, uint32_t styles, uint32_t childCode, FFrameProc proc,
                    void* createParam, const char16_t* name);
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
bool FrameIsValid(FrameId frameId);
void FrameAssertValid(FrameId frameId);
FrameId FrameGetParent(FrameId frameId);

// Timers and tooltips. A timer fires once, as FRAME_MSG_TIMER, at the first render at which its
// elapsed time reaches the delay. A tooltip is a frame the frame system creates as a popup next
// to its owner while the mouse is over the owner.
struct FrameMsgTimer {
    uint32_t code;
    float elapsed;   // seconds, at least the requested delay
};
void FrameSetTimer(FrameId frameId, uint32_t code, float seconds);
void FrameKillTimer(FrameId frameId, uint32_t code);
// createBytes 0 keeps the caller's createParam pointer; otherwise that many bytes are copied.
void FrameSetTip(FrameId frameId, uint32_t tipStyles, FFrameProc frameProc, void* createParam,
                 uint32_t createBytes);
// placement: the owner's point (0x2 left, 0x4 right, 0x1 bottom, 0x8 top, else centre);
// alignment: the tip's point put there, same bits. Defaults 12 and 3, no offset.
void FrameSetTipPlacement(FrameId frameId, uint32_t placement, uint32_t alignment,
                          const Vector2* offset);
void FrameClearTip(FrameId frameId);
bool FrameHasTip(FrameId frameId);

// Non-client area. FRAME_MSG_NC_STATE tells a frame the state of its non-client elements;
// elements are the answers to FRAME_MSG_FRAME_HIT above 1 (2 close, 4..11 corners and edges, 12
// title).
struct FrameMsgNcState {
    uint32_t value;     // 1 when a double-click press caused it
    uint32_t changed;   // bit (1 << element) of every element whose state changed
    uint32_t clickElement;
    uint32_t trackElement;
};
RectF FrameGetInsets(FrameId frameId);
void FrameNcGetElements(FrameId frameId, uint32_t* clickElement, uint32_t* trackElement);
// Title and hotkey texts are coded strings decoded in the background; a font-set change decodes
// the titles again. The getters answer the decoded text, or "" while it is pending or never set;
// the result stays valid until the frame's text changes or the frame goes.
void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle);
void FrameSetHotkeyText(FrameId frameId, const char16_t* encodedHotkey);
const char16_t* FrameGetTitle(FrameId frameId);
const char16_t* FrameGetHotkeyText(FrameId frameId);

// Message classes and messages
uint32_t FramePushClass(FrameId frameId, FFrameProc proc, uint32_t flags);
void FramePopClass(FrameId frameId, uint32_t index);
uint32_t FrameSetClass(FrameId frameId, uint32_t index, FFrameProc proc, uint32_t flags);
void FrameSetClassFlags(FrameId frameId, FFrameProc proc, uint32_t set, uint32_t clear);
bool FrameHasClass(FrameId frameId, FFrameProc proc);
uint32_t FrameMsgSend(FrameId frameId, uint32_t msgId, void* payload, void* out);
uint32_t FrameMsgCallBase(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FrameMsgNotify(FrameId childId, uint32_t notifyId, uintptr_t p1, uintptr_t p2);
void FrameMsgRegister(FrameId frameId, uint32_t msgId);
void FrameMsgUnregister(FrameId frameId, uint32_t msgId);
void FrameMsgBroadcast(uint32_t msgId, void* payload, void* out);
uint32_t FrameDefProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Relations
FrameId FrameGetChild(FrameId parentId, uint32_t childCode);
uint32_t FrameGetChildCode(FrameId frameId);
FrameId FrameGetRelative(FrameId parentId, uint32_t kind, FrameId siblingId);
bool FrameIsAncestor(FrameId frameId, FrameId otherId);
void FrameSetDepth(FrameId frameId, int32_t depth);
void FrameMoveInChildList(FrameId frameId, uint32_t where, FrameId siblingId);
void FrameActivate(FrameId frameId);

// State
uint32_t FrameShow(FrameId frameId, uint32_t show);
uint32_t FrameEnable(FrameId frameId, uint32_t enable);
bool FrameIsShown(FrameId frameId);
bool FrameIsVisible(FrameId frameId);
bool FrameIsEnabled(FrameId frameId);
bool FrameIsEnabledWithParents(FrameId frameId);
bool FrameIsFocused(FrameId frameId);
bool FrameIsMouseOver(FrameId frameId);
bool FrameIsDestroying(FrameId frameId);
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask);
void FrameClose(FrameId frameId);
void FrameSetUiElement(FrameId frameId, uint32_t flag);
bool FrameShowUi(uint32_t show);
bool FrameIsUiShown();
void FrameSetUserData(FrameId frameId, uintptr_t value);
uintptr_t FrameGetUserData(FrameId frameId);
void FrameSetDrawNotify(FrameId frameId, uint32_t flag);
void FrameSetCustomOpacity(FrameId frameId, uint32_t flag);

// Keyboard: focus, key registrations (hotkeys), character captures and the remap table. A press
// goes to one frame, its release to the same frame with the same token.
enum : uint32_t {
    FRAME_KEY_PRECEDENCE = 0x1,      // wins over the focus and over registrations without it
    FRAME_KEY_ALT = 0x2,             // requires Alt
    FRAME_KEY_ANY_MODIFIERS = 0x4,   // no modifier test; loses ties against the others
    FRAME_KEY_CTRL = 0x8,            // requires Ctrl
    FRAME_KEY_REPEAT = 0x10,         // also auto-repeats (repeated characters for a capture)
    FRAME_KEY_SHIFT = 0x20,          // requires Shift
    FRAME_KEY_REGISTERED = 0x40,     // added to every key registration: F1..F12 beat the focus
};
// Payload of FRAME_MSG_KEY_DOWN and FRAME_MSG_KEY_UP.
struct FrameMsgKey {
    uint32_t token;
    uint32_t repeat;
    uint32_t modifiers;
};
// Payload of FRAME_MSG_CHAR.
struct FrameMsgChar {
    char16_t ch;
    uint16_t zero;
    uint32_t repeat;
    uint32_t modifiers;
};
static_assert(sizeof(FrameMsgChar) == 12);
// Payloads of the input-method messages: FRAME_MSG_IME_CAND_CHANGED and FRAME_MSG_IME_CAND_OPENED,
// FRAME_MSG_IME_READING, FRAME_MSG_IME_COMP_STRING.
struct FrameMsgImeCandidates {
    uint32_t header[8];
    const void* list;
};
struct FrameMsgImeReading {
    uint32_t words[4];
    const void* string;
};
struct FrameMsgImeComposition {
    uint32_t words[5];
    const char16_t* string;
    uint32_t length;             // characters
    const uint8_t* attributes;   // runs of three words {start, end, attribute}; null without any
    uint32_t attributeCount;     // runs
};
// 0 when refused (hidden frame) or already focused; the focus the old focus's FRAME_MSG_FOCUS
// chose when it chose one (also when clearing); else the FRAME_MSG_FOCUS answer.
uint32_t FrameKeySetFocus(FrameId frameId);
FrameId FrameKeyGetFocus();
void FrameKeyRegister(FrameId frameId, uint32_t key, uint32_t flags);
void FrameKeyUnregister(FrameId frameId, uint32_t key, uint32_t flags);
void FrameKeyUnregisterAll(FrameId frameId);
void FrameKeyRegisterCapture(FrameId frameId, uint32_t flags);
void FrameKeyUnregisterCapture(FrameId frameId);
// count must be KEYS.
void FrameKeyGetRemapTable(uint32_t count, uint32_t* table);
void FrameKeySetRemapTable(uint32_t count, const uint32_t* table);
// The next key at or after *enumIndex whose remap entry is token; 0 when there is none.
uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey);
uint32_t FrameKeyGetInputMode();
// True while the key (an OS key token, below KEYS) is held down, whichever frame took its press.
bool FrameKeyIsDown(uint32_t key);

// Mouse: hover, implicit capture of pressed buttons, drag-and-drop and the ephemeral frame.
// Mouse flags: which hit tests a frame takes part in (all bits of a test's mask must be set).
enum : uint32_t {
    FRAME_MOUSE_LEFT = 0x1,
    FRAME_MOUSE_MIDDLE = 0x2,
    FRAME_MOUSE_RIGHT = 0x4,
    FRAME_MOUSE_DROP = 0x8,
    FRAME_MOUSE_OVER = 0x10,
    FRAME_MOUSE_WHEEL = 0x20,
};
// Payload of the mouse messages (FRAME_MSG_MOUSE_DOWN, _MOVE, _MOVE_LOCKED, _UP and _WHEEL). x, y:
// the cursor in the frame's client coordinates (-1..1 across the client with FRAME_STYLE_CLIP);
// the motion in frame units for FRAME_MSG_MOUSE_MOVE_LOCKED.
struct FrameMouseMsg {
    uint32_t button;   // BUTTONS for a move without a button; the wheel delta for the wheel
    uint32_t doubleClick;
    float x, y;
    uint32_t value;
    uint32_t buttonState;   // the receiving frame's held buttons after this event
    uint32_t modifiers;
};
// Payload of FRAME_MSG_DRAG_END, _DRAG_MOVE, _DROP and _DRAG_OVER. result: the final answer for
// the source (end, move); for the target (drop, over) the address of a u32 it sets nonzero to
// accept the drop.
struct FrameDragMsg {
    float x, y;
    uint32_t type;
    const void* data;
    uintptr_t result;
    uint32_t modifiers;
    uint32_t doubleClick;
};
enum : uint32_t {
    FRAME_DRAG_DROP_ON_PRESS = 0x1,
};
// Payload of broadcast 65.
struct FrameMsgHover {
    FrameId newFocus;
    FrameId oldFocus;   // 0 when it no longer exists
};
void FrameMouseSetFlags(FrameId frameId, uint32_t set, uint32_t clear);
FrameId FrameMouseGetHover();
// bytes nonzero: data is copied for the drag's length; else the pointer is kept.
void FrameMouseDragStart(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t type,
                         const void* data, uint32_t bytes);
void FrameMouseDragCancel();
void FrameMouseLockCursor(uint32_t button);
// Re-evaluates the hover once per render when marked; FrameMouseInvalidate marks it.
void FrameMouseUpdate();
void FrameMouseInvalidate();
// 0 suspends hover updates, 1 resumes them.
void FrameMouseSuspend(uint32_t flag);

// Cursors and the drag frame: a popup of the root that follows the cursor, grabbed at `grab`.
FrameId FrameDragBegin(uint32_t styles, FFrameProc frameProc, void* createParam,
                       const Vector2* size, const Vector2* grab);
void FrameDragEnd();
uint32_t FrameCursorIsDragFrame(FrameId frameId);
// Cursor pictures are 32 x 32 with a hotspot in pixels from the top left. A frame's own cursor
// shows while the mouse is over it; the chosen system cursor shows over no frame.
constexpr uint32_t FRAME_CURSORS = 6;
void FrameSetSysCursorArt(uint32_t cursor, const char16_t* filename, int32_t hotX, int32_t hotY);
void FrameSetSysCursor(FrameId frameId, uint32_t cursor);
void FrameSetCursor(FrameId frameId, const char16_t* filename, int32_t hotX, int32_t hotY);
void FrameSetCursorFile(FrameId frameId, const char16_t* filename);
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
void FrameClearCursor(FrameId frameId);
void FrameSetSysCursorIndex(uint32_t cursor);
// Calls nest: the cursor shows while there were at least as many shows as hides.
void FrameShowCursor(uint32_t show);

// Placement, sizes and layout. Geometry is in frame units, y upward; positions are relative to
// the bottom-left corner of the parent's client rectangle. Changes only queue the frame: the
// layout pass once per render computes the rectangles and sends FRAME_MSG_MOVED and
// FRAME_MSG_LAYOUT.
enum : uint32_t {
    FRAME_PLACE_FORM = 0x1,     // position (and a zero size) from the frame's form control entry
    FRAME_PLACE_LEFT = 0x2,     // x kept from the parent's left edge
    FRAME_PLACE_BOTTOM = 0x4,   // y kept from the parent's bottom edge
    FRAME_PLACE_RIGHT = 0x8,    // x kept from the right edge (with LEFT the width stretches)
    FRAME_PLACE_TOP = 0x10,     // y kept from the top edge (with BOTTOM the height stretches)
};

// The saved form of a frame's placement (preferences keep it).
struct FramePosition {
    uint32_t flags;
    float place[4];
};
static_assert(sizeof(FramePosition) == 20);

// FRAME_MSG_LAYOUT payload. margins starts equal to frameRect: a proc may consume it as its
// margins.
struct FrameMsgLayout {
    float clientW;
    float clientH;
    RectF frameRect;   // relative to the client rectangle's bottom-left corner
    RectF margins;
};
// FRAME_MSG_MOVED payload.
struct FrameMsgMoved {
    float x, y;   // frame rectangle's bottom-left corner from the parent client's
    float w, h;
    float parentW, parentH;
};
// FRAME_MSG_IDEAL_SIZE payload: procs write the content size into *size.
struct FrameMsgIdealSize {
    float availW;
    float availH;
    Vector2* size;
};
// FRAME_MSG_CLIENT_HIT and FRAME_MSG_FRAME_HIT payload: the point relative to the rectangle's
// bottom-left corner.
struct FrameMsgHitTest {
    float x, y;
    float w, h;
    uint32_t* result;   // 0 outside, 1 client, other values a non-client element
};

void FrameSetRect(FrameId frameId, const Vector2* pos, const Vector2* size);
void FrameSetRectAnchored(FrameId frameId, const Vector2* pos, const Vector2* size, uint32_t flags);
void FrameSetPos(FrameId frameId, const Vector2* pos);
void FrameSetSize(FrameId frameId, const Vector2* size);
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameGetPosition(FrameId frameId, FramePosition* position);
void FrameSetPosition(FrameId frameId, const FramePosition* position);
// Each output optional. frameId 0 is the root.
void FrameGetPosSize(FrameId frameId, Vector2* pos, Vector2* size, Vector2* parentSize,
                     uint32_t* flags);
void FrameSetMaxSize(FrameId frameId, const int32_t size[2]);
void FrameGetMaxSize(FrameId frameId, int32_t size[2]);
void FrameSetDefaultSize(FrameId frameId, const int32_t size[2]);
void FrameGetDefaultSize(FrameId frameId, int32_t size[2]);
// A component of max <= 0 means unbounded.
Vector2 FrameGetIdealSize(FrameId frameId, const Vector2* max);
Vector2 FrameGetIdealSizeUnbounded(FrameId frameId);
void FrameInvalidateSize(FrameId frameId);
void FrameInvalidateLayout(FrameId frameId);
void FrameSetViewOffset(FrameId frameId, const Vector2* offset);
Vector2 FrameGetViewOffset(FrameId frameId);
RectF FrameGetFrameRect(FrameId frameId);    // screen coordinates
RectF FrameGetClientRect(FrameId frameId);   // screen coordinates
RectF FrameGetClipRect(FrameId frameId);     // screen coordinates
// 0 for either id is the root; the two must differ.
Vector2 FrameConvertPoint(FrameId srcId, const Vector2* point, FrameId dstId);
Vector2 FrameConvertFromNdc(FrameId frameId, const Vector2* ndc);
float FrameGetUnitsPerPixel();
Vector2 FrameGetScreenSize();
float FramePixelCeil(float length);
Vector2 FramePixelRound(const Vector2* v);
RectF FramePixelSnapOut(const RectF& rect);
// Each edge raised to a whole pixel (within a hundredth of one it stays).
RectF FramePixelSnapRect(const RectF& rect);
// The layout pass; the render cycle runs it once per render, before the content update.
void FrameLayoutUpdate();
// Clears every frame's geometry and queues the whole tree (window size or font set changed).
void FrameLayoutInvalidateAll();

// Margins placement: helpers for a proc's FRAME_MSG_LAYOUT (placing) and FRAME_MSG_IDEAL_SIZE
// (measuring).
enum : uint32_t {
    FRAME_MARGINS_BOTTOM = 0x1,
    FRAME_MARGINS_CENTER = 0x2,   // on every axis without another position bit
    FRAME_MARGINS_LEFT = 0x4,
    FRAME_MARGINS_RIGHT = 0x8,
    FRAME_MARGINS_TOP = 0x10,
    FRAME_MARGINS_FILL_X = 0x20,
    FRAME_MARGINS_FILL_Y = 0x40,
    FRAME_MARGINS_CONSUME_X = 0x80,   // take the width out of the margins after placing
    FRAME_MARGINS_CONSUME_Y = 0x100,
    FRAME_MARGINS_EDGE_FLAGS = 0x1d,
};

struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH = 0x1,
        INPUT_WIDTH_MAX = 0x2,   // min(inputW, ideal width)
        INPUT_WIDTH_MIN = 0x4,   // max(inputW, ideal width)
        INPUT_HEIGHT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float inputW;
    float inputH;
    float x, y, w, h;   // out: the placed rectangle
};
static_assert(sizeof(FrameMarginsParams) == 28);

void FrameMarginsPlace(FrameId childId, uint32_t flags, RectF* margins, FrameMarginsParams* params);
void FrameMarginsMeasure(FrameId childId, uint32_t flags, RectF* margins, Vector2* occupiedDims,
                         FrameMarginsParams* params);
void FrameMarginsShrink(float amount, uint32_t marginsFlags, RectF* margins);
void FrameMarginsMeasureInset(float amount, uint32_t marginsFlags, RectF* margins,
                              Vector2* occupiedDims);

// Anchor rules: children placed by child code on a 3 by 3 grid of regions, run by the layout pass.
enum : uint32_t {
    ANCHOR_ABOVE = 0x1,
    ANCHOR_RIGHT_OF = 0x2,
    ANCHOR_LEFT_OF = 0x4,
    ANCHOR_BELOW = 0x8,
    ANCHOR_BAND = 0x10,
    ANCHOR_GAP = 0x20,
    ANCHOR_BOTTOM = 0x40,
    ANCHOR_CENTER = 0x80,
    ANCHOR_LEFT = 0x100,
    ANCHOR_RIGHT = 0x200,
    ANCHOR_TOP = 0x400,
    ANCHOR_PARENT = 0x800,
    ANCHOR_FILL_WIDTH = 0x10000,
    ANCHOR_FILL_HEIGHT = 0x20000,
    ANCHOR_MEASURE_NO_HEIGHT = 0x40000,
    ANCHOR_MEASURE_NO_WIDTH = 0x80000,
    ANCHOR_MATCH_REF = 0x100000,
    ANCHOR_LIMIT_TO_REF = 0x200000,
    ANCHOR_AT_LEAST_REF = 0x400000,
    ANCHOR_MAX_SIZE = 0x800000,
    ANCHOR_MIN_SIZE = 0x1000000,
    ANCHOR_OFFSET = 0x2000000,
    ANCHOR_SKIP_HIDDEN = 0x4000000,
};
constexpr uint32_t ANCHOR_SIBLING_PREV = 0xffffffffu;   // the rule placed just before

void FrameLayoutAddAnchor(FrameId frameId, uint32_t code, uint32_t flags, uint32_t sibling);
void FrameLayoutAddRule(FrameId frameId, uint32_t code, uint32_t flags, const Vector2* v1,
                        const Vector2* v2, uint32_t sibling);

// Render cycle. The window size decides the root's size in frame units: at least 792 by 536 units
// of room, and a tenth smaller pixels on small screens.
bool FrameIsInterfaceScaleAuto();
enum : uint32_t {
    FRAME_FONT_SET_KEEP = 0x1,   // only broadcast FRAME_MSG_FONT_SET again
    FRAME_FONT_SET_FLAG = 0x2,   // passed on in FRAME_MSG_FONT_SET
};
void FrameSetFontSet(uint32_t fontSet, uint32_t flags);
// Payloads of the render cycle's broadcasts.
struct FrameMsgTick {   // FRAME_MSG_TICK
    float dt;           // smoothed seconds
    float rawDt;
};
struct FrameMsgRenderBegin {   // FRAME_MSG_RENDER_BEGIN
    float dt;
    float rawDt;
    uint32_t* result;   // the render event's two result words
};
struct FrameMsgRenderUpdate {   // 67
    float elapsed;
};
struct FrameMsgInputMode {   // 62
    uint32_t oldMode;
    uint32_t newMode;
};
struct FrameMsgFontSet {   // 64
    uint32_t fontSet;
    uint32_t flag;
};
struct FrameMsgAppEvent {   // 66
    uint32_t code;
    uint32_t source;
    uint32_t bytes;
    const void* data;
};

// Content layers. Procs build models into a frame's layers only while the layer is rebuilt (in
// FRAME_MSG_CONTENT_BUILD and FRAME_MSG_CONTENT_REBUILD); rectangles are relative to the client's
// bottom-left corner. Layers 0-3 and 9 are clipped by the parent's clip, 4-8 by the frame's own;
// layer 7 blinks with the focus.
constexpr uint32_t FRAME_CONTENT_LAYERS = 10;
enum : uint32_t {
    FRAME_FADE_DESTROY_AT_END = 0x1,
    FRAME_FADE_FOCUS_AT_END = 0x2,
    FRAME_FADE_FROM_SOURCE = 0x4,
};
// FRAME_MSG_CONTENT_REBUILD payload.
struct FrameContentLayersParams {
    uint32_t layers;
    Vector2 clientSize;
    RectF clientRect;   // (0, 0, clientW, clientH)
    RectF frameRect;    // relative to the client's bottom-left corner
};
static_assert(sizeof(FrameContentLayersParams) == 44);
// FRAME_MSG_CONTENT_BUILD payload.
struct FrameContentBuildParams {
    uint32_t kind;
    uint32_t flags;
    RectF rect;
    uint32_t layer;
    HGrModel* out;
};
// FRAME_MSG_OPACITY passes a pointer to the effective opacity (float).

// out: optional; with it the caller receives the model (and releases it) while the layer keeps its
// own handle.
void FrameContentAddMaterial(FrameId frameId, const RectF* rect, HGrMaterial material,
                             const Vector2* texDims, const Vector2* texPos, uint32_t layer,
                             HGrModel* out);
void FrameContentAddArt(FrameId frameId, const RectF* rect, const char16_t* artFilename,
                        const uint32_t artDims[2], const uint32_t texPos[2],
                        const uint32_t texDims[2], uint32_t texOp, uint32_t texArgs, uint32_t layer,
                        HGrModel* out);
void FrameContentAddArtGrid(FrameId frameId, const RectF* rect, const RectF* slices,
                            const char16_t* artFilename, const uint32_t artDims[2], uint32_t texOp,
                            uint32_t texArgs, uint32_t layer, HGrModel* out);
void FrameContentAddArtFrame(FrameId frameId, const RectF* rect, const char16_t* artFilename,
                             const uint32_t artDims[2], uint32_t texOp, uint32_t texArgs,
                             uint32_t layer, HGrModel* out);
void FrameContentAddOutline(FrameId frameId, const RectF* rect, uint32_t color, uint32_t pattern,
                            uint32_t layer, HGrModel* out);
void FrameContentAddModels(FrameId frameId, uint32_t modelCount, const HGrModel* models,
                           uint32_t layer);
void FrameContentBuild(FrameId frameId, uint32_t kind, uint32_t flags, const RectF* rect,
                       uint32_t layer, HGrModel* out);
void FrameContentInvalidate(FrameId frameId);
void FrameContentInvalidateLayers(FrameId frameId, uint32_t layers);
void FrameContentFlushArt();
void FrameSetOpacity(FrameId frameId, float opacity);
float FrameGetOpacity(FrameId frameId);
void FrameFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds,
               uint32_t flags);

// Render cache and frame models.
// FRAME_MSG_CACHE_VIEWPORT payload.
struct FrameCacheDrawParams {
    float elapsed;
    RectF viewport;   // fractions of the screen, y up
};
void FrameCacheDraw(float elapsed);
void FrameSetView3d(FrameId frameId, float fov, float zFar, uint32_t perspectiveType);
// Frame models: one geoset and one material, owner 'frme', render group 6.
HGrModel FrameModelQuad(const RectF* rect, const Vector2* texA, const Vector2* texB,
                        HGrMaterial material);
HGrModel FrameModelArtQuad(const RectF* rect, const char16_t* artFilename,
                           const uint32_t artDims[2], const uint32_t texPos[2],
                           const uint32_t texDims[2], uint32_t texOp, uint32_t texArgs);
HGrModel FrameModelArtGrid(const RectF* rect, const RectF* slices, const char16_t* artFilename,
                           const uint32_t artDims[2], uint32_t texOp, uint32_t texArgs);
HGrModel FrameModelOutline(const RectF* rect, const uint32_t* color, uint32_t pattern);
// A new material over the art file's texture, which stays cached by name.
HGrMaterial FrameArtMaterial(const char16_t* artFilename, uint32_t texOp, uint32_t texArgs);

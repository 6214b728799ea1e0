// engine/frame/Frame.h: the UI frame tree: frame ids, creation and destruction, message classes,
// sending, notifications, broadcasts, relations and state. Call only on the thread of the main
// event context; the frame system takes no locks. Frames are owned by the frame system and named
// by FrameId; a proc may create, send to and destroy frames while it handles a message.
#pragma once
#include <cstdint>

struct CGrDevice;

// 0 is never a live frame (as an argument it means the root where an operation says so); the root
// is 1. A freed id is reused, last freed first, from the tick after its frame died.
using FrameId = uint32_t;

constexpr FrameId FRAME_ID_ROOT = 1;

// Header of every delivery to a frame procedure.
struct FrameMsgHdr {
    FrameId frameId;      // the receiving frame, 0 for messages 4, 5 and 6
    uint32_t msgId;
    void** param;         // the receiving class's instance slot (null for 4, 5 and 6)
    uint32_t styles;      // the frame's styles
    uint32_t classFlags;  // the receiving class's flags
    uint32_t reserved;    // the receiving class's index in the chain (for FrameMsgCallBase)
};

// payload: the message's input (a record, a small value packed with FrameMsgWord, or null);
// out: the message's output record or null. Shapes are fixed per message id.
using FFrameProc = uint32_t (*)(const FrameMsgHdr* hdr, void* payload, void* out);

// Small-value payloads (messages 2, 12, 31, 35, 39, 50...) travel in the payload pointer itself.
inline void* FrameMsgWord(uintptr_t value) { return reinterpret_cast<void*>(value); }
inline uint32_t FrameMsgValue(const void* payload) { return uint32_t(reinterpret_cast<uintptr_t>(payload)); }

// Message ids of the frame system; controls number theirs from FRAME_MSG_EX, the interface's
// broadcasts from 0x10000000.
enum : uint32_t {
    FRAME_MSG_CONTENT_BUILD = 1,
    FRAME_MSG_POPUP_ACTIVATE = 2,   // 0 no longer the front popup, 1 became the front popup
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_QUERY = 4,      // FrameMsgClassQuery
    FRAME_MSG_PROC_FIRST_USE = 5,
    FRAME_MSG_PROC_RELEASE = 6,
    FRAME_MSG_CLOSE_QUERY = 7,      // out: u32* non-zero refuses
    FRAME_MSG_CONTENT_REBUILD = 8,
    FRAME_MSG_CREATE = 9,           // payload: pointer to the class's create param (void**)
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,          // 1 enabled, 0 disabled (as passed to FrameEnable)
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
    FRAME_MSG_CHILD_NOTIFY = 46,    // FrameNotify, to the parent
    FRAME_MSG_NOTIFY = 47,          // FrameNotify / u32* handled, to the child
    FRAME_MSG_MOVED = 48,
    FRAME_MSG_CACHE_VIEWPORT = 49,
    FRAME_MSG_SHOW = 50,            // 1 shown, 0 hidden (as passed to FrameShow)
    FRAME_MSG_LAYOUT = 51,
    FRAME_MSG_IDEAL_SIZE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT_DECODED = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_RESIZE_BEGIN = 58,
    FRAME_MSG_RESIZE_END = 59,
    FRAME_MSG_RENDER_BEGIN = 60,    // 60..69 reach only frames registered with FrameMsgRegister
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

// Payload of message 4. A proc names the class below it by filling the out fields.
struct FrameMsgClassQuery {
    FrameId parentId;
    uint32_t* styles;        // the frame's styles word; the proc may change it
    void* createParam;       // the create param passed to this class
    FFrameProc baseProc;     // out: the class below, default none
    uint32_t baseFlags;      // out: flags of the class below, default 0
    void* baseCreateParam;   // out: create param of the class below, default createParam
};

// Payload of messages 46 and 47. p1 and p2 are words: some notifications pass pointers.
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
void FrameInitialize(CGrDevice* device);
void FrameShutdown();
FrameId FrameCreate(FrameId parentId, uint32_t styles, uint32_t childCode, FFrameProc proc,
                    void* createParam, const char16_t* name);
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
bool FrameIsValid(FrameId frameId);
void FrameAssertValid(FrameId frameId);
FrameId FrameGetParent(FrameId frameId);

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

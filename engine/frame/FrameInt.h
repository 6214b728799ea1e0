// engine/frame/FrameInt.h: the frame record, the frame context and the hooks between the frame
// units. Private to engine/frame. The context lives in the frame slot of the event context's
// property block, so it belongs to the main event context's thread.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameDrawInt.h"
#include "engine/frame/FrameInputInt.h"
#include "engine/frame/FrameTextInt.h"

// The property-block slot of the frame context (free in base/rtl/Prop.h's numbering).
constexpr uint32_t FRAME_PROP_SLOT = PROP_SLOT_FRAME;

struct Frame;
struct CFrameRel;

// Keys of the two relation tables. A relation record is the node of both.
struct CFrameCodeKey {
    const CFrameRel* m_keyParent = nullptr;
    uint32_t m_keyCode = 0;
    uint32_t Hash() const {
        return HashQword(uint64_t(uintptr_t(m_keyParent))) ^ HashDword(m_keyCode);
    }
    bool operator==(const CFrameCodeKey& other) const {
        return m_keyParent == other.m_keyParent && m_keyCode == other.m_keyCode;
    }
};
struct CFrameNameKey {
    const CFrameRel* m_nameParent = nullptr;
    uint32_t m_nameHash = 0;
    uint32_t Hash() const { return HashQword(uint64_t(uintptr_t(m_nameParent))) ^ m_nameHash; }
    bool operator==(const CFrameNameKey& other) const {
        return m_nameParent == other.m_nameParent && m_nameHash == other.m_nameHash;
    }
};

// A frame's place in the tree. A record whose m_keyParent is null and that sits in a child or
// depth list is a marker: iterations that call out park one so frames may come and go meanwhile.
struct CFrameRel : CFrameCodeKey, CFrameNameKey {
    Frame* m_frame = nullptr;   // null for a marker
    TList<CFrameRel> m_childList;
    TList<CFrameRel> m_depthList;
    int32_t m_depth = 0;
    TLink m_childLink;
    TLink m_depthLink;
    THashLink m_codeLink;
    THashLink m_nameLink;
    TLink m_popupLink;     // in the context's popup list while the frame is a popup
    TLink m_overlayLink;   // in the context's overlay list while the frame is an overlay

    CFrameRel();
    bool IsMarker() const { return !m_keyParent && !m_frame; }
};

struct FrameClass {
    FFrameProc proc = nullptr;
    void* param = nullptr;
    uint32_t flags = 0;
};

// One broadcast registration, linked both into its message's list and into its frame's list.
struct CFrameReg {
    Frame* m_frame = nullptr;
    uint32_t m_msgId = 0;
    TLink m_msgLink;
    TLink m_frameLink;
};

// Sub-records that later units fill; each keeps its place in the record's order. The cache and
// content parts are in FrameDrawInt.h.
struct FrameFormPart {
    int32_t m_form = -1;
    int32_t m_entry = -1;
};
struct FrameAnchorRule;
// The frame's anchor rules in the order they were added; owned, destroyed last first.
struct FrameLayoutPart {
    std::vector<FrameAnchorRule*> m_rules;
};
// Placement and computed geometry. The rectangles are in screen coordinates.
struct FrameRectPart {
    TLink m_layoutLink;   // in the context's layout queue while the frame waits for layout
    uint32_t m_placeFlags = FRAME_PLACE_FORM;
    float m_place[4] = {};   // px0, py0, px1, py1: meaning by m_placeFlags
    RectF m_clientRect = {};
    RectF m_clipRect = {};
    RectF m_frameRect = {};
    int16_t m_maxSize[2] = {};       // 0: no bound
    int16_t m_defaultSize[2] = {};   // 0: from the form control entry
    int16_t m_viewOffset[2] = {};
};
// One-shot timer of a frame. seconds = +infinity marks an iteration marker, never a timer.
struct CFrameTimerNode {
    uint32_t m_code = 0;
    float m_seconds = 0.0f;
    float m_elapsed = 0.0f;
    TLink m_link;
};
// A frame's timers, newest first, and its place in the context's list of frames with timers.
// A part whose m_frame is null is a marker of the timer pass.
struct CFrameTimerPart {
    Frame* m_frame = nullptr;
    TLink m_frameLink;
    TList<CFrameTimerNode> m_nodes{LIST_LINK_OFFSET(CFrameTimerNode, m_link)};
};
struct CFrameTip;

struct Frame {
    FrameCachePart m_cache;
    FrameContentPart m_content;
    void* m_cursor = nullptr;
    FrameFormPart m_form;
    CFrameKeyPart m_keyboard;
    FrameLayoutPart m_layout;
    CFrameMousePart m_mouse;
    // A deque keeps each class's param slot in place while procs push classes during a delivery.
    std::deque<FrameClass> m_classes;
    uint32_t m_childCode = 0;
    FrameId m_id = 0;
    TList<CFrameReg> m_regs;
    uint8_t m_ncKey = 0;   // its address keys the frame's non-client entry
    FrameRectPart m_rect;
    CFrameRel m_rel;
    uint32_t m_state = FRAME_STATE_UI_ELEMENT | FRAME_STATE_BORN;
    uint32_t m_styles = 0;
    int32_t m_textStyle = 0;
    CFrameTimerPart m_timers;
    CFrameTip* m_tip = nullptr;   // owned; null until the first tooltip call
    uintptr_t m_userData = 0;
    // Set once destruction has reached the class teardown: a destroy request from a destroy
    // message must not run the teardown a second time.
    bool m_tearingDown = false;

    Frame();
};

struct CFrameMsgEntry {
    uint32_t m_msgId = 0;
    TList<CFrameReg> m_regs;
    CFrameMsgEntry();
};

// A frame's title and hotkey text: each the coded string and its NUL, then the decoded text and
// its NUL once it arrived; empty while never set.
struct CFrameNcEntry {
    uintptr_t m_key = 0;   // the address of the frame's m_ncKey
    FrameId m_frameId = 0;
    std::u16string hotkey;
    std::u16string title;
};
// The decode params under which titles and hotkey texts come back; never a control's
// FRAME_MSG_TEXT_DECODED.
enum : uint32_t {
    FRAME_NC_DECODE_TITLE = 0xfffffff0u,
    FRAME_NC_DECODE_HOTKEY = 0xfffffff1u,
};

// The non-client element the mouse uses (title, border, close element) on the non-client focus.
struct CFrameNcState {
    // Sorted by m_key; owned one by one, so a text handed out stays where it is while others come.
    std::vector<std::unique_ptr<CFrameNcEntry>> m_entries;
    uint32_t m_click = 0;      // held since a press
    uint32_t m_track = 0;      // under the mouse
    Vector2 m_press = {};      // normalised screen point of the press
    Vector2 m_startPos = {};   // from the parent's top-left
    Vector2 m_startSize = {};
    bool m_dragging = false;   // the movement passed the threshold
    uint32_t m_cursor = 0;     // system cursor index for the element hovered or held
};

struct CFrameContext {
    // Id manager: an entry holds the record, FRAME_REF_PENDING while its id waits for the next
    // tick, or null while the id is free. Entry 0 is never used.
    std::vector<Frame*> m_refs{nullptr};
    std::vector<FrameId> m_freeIds;      // a stack: the last freed id is reused first
    std::vector<FrameId> m_pendingIds;   // released since the last tick
    uint32_t m_liveCount = 0;

    THashTable<CFrameRel, CFrameCodeKey> m_codeTable;
    THashTable<CFrameRel, CFrameNameKey> m_nameTable;
    TList<CFrameRel> m_popups;     // back (head) to front (tail)
    TList<CFrameRel> m_overlays;   // creation order

    std::vector<FFrameProc> m_knownProcs;        // sorted by address
    std::vector<CFrameMsgEntry*> m_msgEntries;   // owned; an entry stays once created

    bool m_initialized = false;
    HGrDevice m_device = nullptr;
    int32_t m_uiShowCount = 0;

    // Layout: frames waiting for the layout pass, first in first out; the screen in frame units.
    TList<Frame> m_layoutQueue{LIST_LINK_OFFSET(Frame, m_rect.m_layoutLink)};
    float m_screenW = 0.0f;
    float m_screenH = 0.0f;
    float m_unitsPerPixel = 1.0f;

    // Drawing: the render cycle, the content layers and the render cache.
    CFrameTickState m_tick;
    CFrameContentState m_content;
    CFrameCacheState m_cache;
    CFrameTextState m_text;       // fonts, text styles and pending text decodes
    CFrameKeyState m_key;         // focus, key registrations, held keys, remapping
    CFrameMouseState m_mouse;     // hover, held buttons, drag-and-drop, the ephemeral frame
    CFrameCursorState m_cursor;   // cursor position and the drag frame
    // Frames with timers, the one that most recently got a timer first.
    TList<CFrameTimerPart> m_timerFrames{LIST_LINK_OFFSET(CFrameTimerPart, m_frameLink)};
    // Timer nodes that fired or were killed, for the next timers (owned).
    std::vector<CFrameTimerNode*> m_spareTimers;
    CFrameTip* m_tipActive = nullptr;   // the tooltip the mouse is over, shown or not
    CFrameNcState m_nc;

    CFrameContext();
    ~CFrameContext();
};

inline Frame* const FRAME_REF_PENDING = reinterpret_cast<Frame*>(~uintptr_t(0));

// Context: the calling thread's frame context. FrameCtx asserts it exists.
CFrameContext& FrameCtx();
CFrameContext* FrameCtxFind();
// Makes a context in the current property block and creates the root (FrameInitialize minus
// the event and device steps); FrameCtxEnd destroys the root and frees the context. Tests drive
// the tree through these two.
void FrameCtxBegin();
void FrameCtxEnd();

// Ids
Frame* FrameGet(FrameId frameId);    // asserts a live id
Frame* FrameFind(FrameId frameId);   // null unless live
Frame* FrameRoot();
FrameId FrameIdAlloc(Frame* frame);
void FrameIdRelease(FrameId frameId);
void FrameIdsRecycle();   // the tick: ids released before it become free

// Life
Frame* FrameRecordCreate(Frame* parent, uint32_t styles, uint32_t childCode, const char16_t* name);
void FrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);

// Messages
uint32_t FrameSend(Frame* frame, uint32_t msgId, void* payload, void* out);
uint32_t FrameDeliver(Frame* frame, uint32_t index, uint32_t msgId, void* payload, void* out);
uint32_t FrameNotifySend(Frame* child, uint32_t notifyId, uintptr_t p1, uintptr_t p2);
// Fills createParams with each class's create param, base first, for FrameClassesCreate.
void FrameClassesBuild(Frame* frame, FrameId parentId, FFrameProc proc, void* createParam,
                       std::vector<void*>* createParams);
// FRAME_MSG_CREATE to each class, base first.
void FrameClassesCreate(Frame* frame, std::vector<void*>* createParams);
void FrameClassesDestroy(Frame* frame);   // FRAME_MSG_DESTROY to each class, top first
void FrameRegsRemoveAll(Frame* frame);
void FrameProcsRelease();
void FrameBroadcastInt(uint32_t msgId, void* payload, void* out);

// Relations
void FrameRelJoin(Frame* frame, Frame* parent, uint32_t childCode, const char16_t* name);
void FrameRelCreate(Frame* frame);   // popup or overlay registration
void FrameRelLeaveTables(Frame* frame);
void FrameRelLeave(Frame* frame);
Frame* FrameRelGet(Frame* parent, uint32_t kind, Frame* sibling);
Frame* FrameRelFindByName(Frame* parent, uint32_t nameHash);
CFrameRel* FrameRelStep(CFrameRel* parent, uint32_t kind, CFrameRel* marker);
void FrameRelCollectPopups(std::vector<Frame*>* out);
void FrameRelCollectOverlays(std::vector<Frame*>* out);

// Hooks of the later units, in the order the life cycle calls them. Until those units exist
// they do nothing.
void FrameCacheOnNewFrame(Frame* frame);   // a new frame empties the draw list
void FrameCacheDrawOrderChanged();
void FrameContentOnCreate(Frame* frame);
void FrameKeyOnCreate(Frame* frame);
void FrameMouseOnCreate(Frame* frame);
void FrameRectOnCreate(Frame* frame);
void FrameKeyOnDestroyBegin(Frame* frame);
void FrameMouseOnDestroyBegin(Frame* frame);
void FrameTextOnDestroy(Frame* frame);
void FrameTipOnDestroy(Frame* frame);
void FrameTimerOnDestroy(Frame* frame);
void FrameRectOnDestroy(Frame* frame);
void FrameNcOnDestroy(Frame* frame);
void FrameMouseOnDestroyEnd(Frame* frame);
void FrameLayoutOnDestroy(Frame* frame);
void FrameKeyOnDestroyEnd(Frame* frame);
void FrameCursorOnDestroy(Frame* frame);
void FrameContentOnDestroy(Frame* frame);
void FrameCacheOnDestroy(Frame* frame);
// State changes, told in this order: cache, content, keyboard, mouse, text.
void FrameCacheOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameContentOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameKeyOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameMouseOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameTextOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameCacheDrawListRebuild();
// The frame being dragged (0 for none).
FrameId FrameCursorGetDragFrame();

// Drawing (FrameTick.cpp, FrameContent.cpp, FrameCache.cpp, FrameModel.cpp).
// Sets the screen in frame units and the size of one pixel, then lays out everything again. The
// render cycle derives both from the window size; tests set them directly.
void FrameRectSetScreen(float width, float height, float unitsPerPixel);
// Applies a window size in pixels: the root's size in frame units, units per pixel,
// FRAME_MSG_SCREEN_SIZE.
void FrameScreenApply(uint32_t width, uint32_t height);
// The event handlers FrameInitialize registers.
void FrameOnTick(const EvtHandlerHdr* hdr, const void* payload);
void FrameOnRender(const EvtHandlerHdr* hdr, const void* payload);
void FrameOnCursorLock(const EvtHandlerHdr* hdr, const void* payload);
void FrameOnInputMode(const EvtHandlerHdr* hdr, const void* payload);
void FrameOnAppEvent(const EvtHandlerHdr* hdr, const void* payload);
void FrameOnWindowSize(const EvtHandlerHdr* hdr, const void* payload);
// Screen capture into "%08u.bmp" files of the folder from now to the shutdown.
void FrameCaptureArm(HGrDevice device, const char16_t* folder);
void FrameDrawShutdown();   // capture buffers, art textures and layer colours go
void FrameContentUpdate(float elapsed);
// change: FRAME_CONTENT_* below.
void FrameContentRectChanged(Frame* frame, uint32_t change, uint32_t layers);
void FrameContentStartFade(Frame* frame, float sourceOpacity, float targetOpacity, float seconds,
                           uint32_t flags);
bool FrameContentGather(Frame* frame, uint32_t layer, std::vector<HGrModel>* models);
void FrameContentStateChanged(Frame* frame, uint32_t newState, uint32_t changedBits);
// The common step of every adding operation; out as the content operations take it.
void FrameContentAddInt(Frame* frame, uint32_t layer, HGrModel model, HGrModel* out);
// FrameDefProc's answer to FRAME_MSG_CONTENT_BUILD.
uint32_t FrameContentDefBuild(FrameId frameId, const FrameContentBuildParams* params);
void FrameCacheInvalidateOrder();
void FrameCacheInvalidateCommands();
int32_t FrameCacheGetDrawLevel(Frame* frame);
Frame* const* FrameCacheGetDrawList(uint32_t* count);
// The commands as built, for tests, after bringing them up to date like a draw does.
const std::vector<FrameCacheCommand>& FrameCacheTestCommands();
const std::vector<HGrModel>& FrameCacheTestModels();
// The frame's drawing clip (frame viewport) and its own clip (client viewport), on whole pixels.
RectF FrameCacheFrameViewport(const Frame* frame);
RectF FrameCacheClientViewport(const Frame* frame);
// Projection and view for the frame's outer or inner layers.
void FrameLayerBindOuter(const Frame* frame);
void FrameLayerBindInner(const Frame* frame);
enum : uint32_t {
    FRAME_CONTENT_CLIENT_SIZE = 0,
    FRAME_CONTENT_CLIENT_MOVED = 1,
    FRAME_CONTENT_FRAME_SIZE = 2,
    FRAME_CONTENT_FRAME_MOVED = 3,
    FRAME_CONTENT_INVALIDATE = 4,
};
// Hooks of the units still to come, called by the render cycle and the content layers.
void FrameTimersAdvance(float seconds);
// The cursor's hardware step runs after the device's frame has ended, its software step after the
// cache draw.
void FrameCursorUpdate();
void FrameCursorDraw(float elapsed);
void FrameCursorShow(bool show);
void FrameCursorReset();
void FrameKeyOnInputMode(uint32_t state, uint32_t mode);
void FrameKeyTakeFocus(Frame* frame);
void FrameInputRegisterHandlers();
void FrameNcDecodeTitles();
// A decoded text for the frame: true when it was a title or hotkey text, which the non-client unit
// keeps instead of the frame hearing FRAME_MSG_TEXT_DECODED.
bool FrameNcTakeText(Frame* frame, uint32_t param, const char16_t* text);
// The mouse tells the non-client unit about its non-client focus: a press on an element, a move
// and a release with the element under the mouse (0 when the focus is not the hit frame), and the
// end of the focus.
void FrameNcPress(Frame* frame, const EventMouse& evt, uint32_t element);
void FrameNcMove(Frame* frame, const EventMouse& evt, uint32_t element);
void FrameNcRelease(Frame* frame, const EventMouse& evt, uint32_t element);
void FrameNcLeave(Frame* frame);
// The mouse tells the tooltip unit the frame under it (null for none).
void FrameTipSetOwnerFrame(Frame* frame);

// Geometry, for the units that read or change it (mouse, non-client, content, render cycle).
void FrameRectQueue(Frame* frame, bool invalidateLayout);
void FrameRectSetPos(Frame* frame, const Vector2& pos);   // keeps the placement size; flags 6
void FrameRectSetWidth(Frame* frame, float width);
void FrameRectSetHeight(Frame* frame, float height);
void FrameRectSetPosFromTop(Frame* frame, float x, float y);
Vector2 FrameRectGetPosFromTop(const Frame* frame);
uint32_t FrameRectHitTest(Frame* frame, const Vector2* screenPoint);
RectF FrameRectPixelOrigin(const Frame* frame);
Vector2 FrameRectToDevice(const Frame* frame, const Vector2* point);
RectF FrameRectGetInsets(Frame* frame);   // FRAME_MSG_INSETS
// What an apply step of the layout pass changed, told to the content unit.
enum : uint32_t {
    FRAME_RECT_FRAME_SIZE = 0,
    FRAME_RECT_FRAME_MOVED = 1,
    FRAME_RECT_CLIENT_SIZE = 2,
    FRAME_RECT_CLIENT_MOVED = 3,
};
void FrameContentOnRect(Frame* frame, uint32_t change);
// Anchor rules of a frame: run after its rectangle is applied, and measured by the ideal size.
void FrameLayoutApply(Frame* frame, Vector2 clientSize);
Vector2 FrameLayoutMeasure(Frame* frame, Vector2 available);
void FrameLayoutDestroy(Frame* frame);
// Height of the font of text style 0: the gap of anchor rules.
float FrameLayoutGapHeight();
// Applies the screen size again from the window's size in pixels and the interface scale (a new
// scale step changes the units per pixel).
void FrameScreenReapply();

// What the form unit tells layout about a frame's form part; each answers zeros while the frame
// has no form or no control entry. Sizes and positions are whole units, positions top-down.
bool FrameFormHasEntry(const Frame* frame);
void FrameFormGetDesignSize(const Frame* frame, int32_t size[2]);
void FrameFormGetDefaultSize(const Frame* frame, int32_t size[2]);
void FrameFormGetSize(const Frame* frame, const int32_t parentSize[2], int32_t size[2]);
void FrameFormGetPos(const Frame* frame, const int32_t parentOrigin[2], const int32_t parentSize[2],
                     const uint32_t frameSize[2], int32_t pos[2]);

// The material flags of the frames' drawn quads.
constexpr uint32_t FRAME_MATERIAL_FLAGS = 992;

// The frame context's render cache (FrameCache.cpp).
CFrameCacheState& FrameCache();

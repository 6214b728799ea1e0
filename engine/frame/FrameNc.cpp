// engine/frame/FrameNc.cpp: the frames' title and hotkey texts, and the mouse on a frame's
// non-client elements: moving it by its title, resizing it by its border and corners, closing it
// with its close element, and FRAME_MSG_NC_STATE when the held or hovered element changes. Main
// event context thread.
//
// Transitions: idle -> pressed (FrameNcPress) -> dragging (FrameNcMove, past 4 frame units) ->
// released (FrameNcRelease); FrameNcLeave ends all of it when the focus moves on.
#include <algorithm>
#include <memory>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Element 0 stands for no element. The eight sizing ids must stay consecutive, because one range
// test recognises them and a subtraction turns them into a table index. FrameNcSetElements shifts
// 1u by an id, so new ids have to stay below 32.
enum : uint32_t {
    NC_CLOSE = 2,
    NC_SIZE_FIRST = 4,
    NC_SIZE_LAST = 11,
    NC_TITLE = 12,
};

// Kept squared so that the distance test needs no square root.
constexpr float NC_DRAG_THRESHOLD_SQ = 16.0f;
constexpr float NC_MIN_EXTENT = 10.0f;

// How one border or corner turns a drag into a new size. The signs fit a delta whose y grows
// upward, so dragging the top edge up by 5 with m_height 1 adds 5 to the height.
struct CNcSizeRule {
    int8_t m_width;    // -1: width - dx, 1: width + dx, 0: kept
    int8_t m_height;   // 1: height + dy, -1: height - dy, 0: kept
    uint32_t m_cursor;
};
// Indexed by element - NC_SIZE_FIRST, so the rows must follow the order of the ids: element 8
// reads row 4, the top edge.
static const CNcSizeRule s_sizeRules[NC_SIZE_LAST - NC_SIZE_FIRST + 1] = {
    {-1, 1, 5},    // top-left
    {1, 1, 4},     // top-right
    {1, -1, 5},    // bottom-right
    {-1, -1, 4},   // bottom-left
    {0, 1, 3},     // top
    {1, 0, 2},     // right
    {0, -1, 3},    // bottom
    {-1, 0, 2},    // left
};

static bool FrameNcIsSize(uint32_t element) {
    return element >= NC_SIZE_FIRST && element <= NC_SIZE_LAST;
}

static uint32_t FrameNcCursor(uint32_t element) {
    return FrameNcIsSize(element) ? s_sizeRules[element - NC_SIZE_FIRST].m_cursor : 0;
}

// Over the non-client area the mouse focus is none, so the chosen system cursor is what shows.
static void FrameNcSelectCursor(uint32_t element) {
    CFrameNcState& nc = FrameCtx().m_nc;
    uint32_t cursor = FrameNcCursor(element);
    // The last index set is remembered, so mouse moves over the same kind of element make no
    // further cursor calls.
    if (cursor == nc.m_cursor)
        return;
    nc.m_cursor = cursor;
    FrameSetSysCursorIndex(cursor);
}

// Stores the held (click) and hovered (track) elements and tells the frame when either differs
// from before. The message may run code that destroys the frame, so callers must not use their
// pointer afterwards without a fresh lookup.
static void FrameNcSetElements(Frame* frame, uint32_t value, uint32_t click, uint32_t track) {
    CFrameNcState& nc = FrameCtx().m_nc;
    uint32_t changed = 0;
    // Both the element left and the one entered are marked, with bit 0 for none: pressing the
    // title from idle gives (1 << 0) | (1 << 12) = 0x1001.
    if (click != nc.m_click)
        changed |= (1u << nc.m_click) | (1u << click);
    if (track != nc.m_track)
        changed |= (1u << nc.m_track) | (1u << track);
    if (!changed)
        return;
    // Stored before the send, so a receiver that calls FrameNcGetElements already reads the new
    // pair.
    nc.m_click = click;
    nc.m_track = track;
    FrameMsgNcState msg = {value, changed, click, track};
    FrameSend(frame, FRAME_MSG_NC_STATE, &msg, nullptr);
}

static Vector2 FrameNcClamp(const EventMouse& evt) {
    return {std::clamp(evt.x, 0.0f, 1.0f), std::clamp(evt.y, 0.0f, 1.0f)};
}

void FrameNcPress(Frame* frame, const EventMouse& evt, uint32_t element) {
    if (evt.buttons != 1)
        return;
    CFrameNcState& nc = FrameCtx().m_nc;
    // Later movement is measured from this point and from the position and size saved below, not
    // from the previous event, so rounding or clamping in one step does not build up over a drag.
    nc.m_press = {evt.x, evt.y};
    nc.m_dragging = false;
    if (FrameNcIsSize(element)) {
        nc.m_startPos = FrameRectGetPosFromTop(frame);
        const RectF& rect = frame->m_rect.m_frameRect;
        nc.m_startSize = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        const float* place = frame->m_rect.m_place;
        // The top and bottom edges have a width factor of 0, so a start width of 0 makes
        // FrameNcResize come out at its lower limit, NC_MIN_EXTENT or a larger m_defaultSize,
        // still capped by m_maxSize. The side edges do the same with the height below.
        if ((element == 8 || element == 10) && place[0] == place[2])
            nc.m_startSize.x = 0;
        if ((element == 9 || element == 11) && place[1] == place[3])
            nc.m_startSize.y = 0;
    } else if (element == NC_TITLE) {
        nc.m_startPos = FrameRectGetPosFromTop(frame);
    } else if (element != NC_CLOSE) {
        return;
    }
    FrameNcSelectCursor(element);
    FrameNcSetElements(frame, evt.flag, element, element);
}

// The movement since the press in frame units, y upward; false until it passed the threshold.
static bool FrameNcDrag(Frame* frame, const EventMouse& evt, uint32_t state, uint32_t beginMsg,
                        Vector2* delta) {
    CFrameNcState& nc = FrameCtx().m_nc;
    // Event coordinates are fractions of the screen. Clamping holds the drag at the screen edge
    // when the pointer goes beyond it.
    Vector2 point = FrameNcClamp(evt);
    Vector2 screen = FrameGetScreenSize();
    *delta = {(point.x - nc.m_press.x) * screen.x, (point.y - nc.m_press.y) * screen.y};
    if (!nc.m_dragging) {
        // On a screen 1000 units wide, moving from x 0.500 to 0.503 is 3 units, 9 squared, and
        // stays a press; 0.505 is 5 units, 25 squared, and starts the drag. Once m_dragging is set
        // the test is skipped, so moving back near the press point does not stop it.
        if (delta->x * delta->x + delta->y * delta->y <= NC_DRAG_THRESHOLD_SQ)
            return false;
        nc.m_dragging = true;
        // The begin message runs the frame's procedures, which may destroy it. The id is kept to
        // check that, and false tells the caller to leave the pointer alone.
        FrameId id = frame->m_id;
        FrameSetState(frame, state, 0, 0);
        FrameSend(frame, beginMsg, nullptr, nullptr);
        if (!FrameFind(id))
            return false;
    }
    return true;
}

static void FrameNcResize(Frame* frame, const EventMouse& evt, uint32_t element) {
    Vector2 delta;
    if (!FrameNcDrag(frame, evt, FRAME_STATE_RESIZING, FRAME_MSG_RESIZE_BEGIN, &delta))
        return;
    const CFrameNcState& nc = FrameCtx().m_nc;
    const CNcSizeRule& rule = s_sizeRules[element - NC_SIZE_FIRST];
    float width = nc.m_startSize.x + rule.m_width * delta.x;
    float height = nc.m_startSize.y + rule.m_height * delta.y;
    // The limits apply in order and the last one wins: first the general minimum, then the default
    // size as a lower bound, then the maximum. With a default of 300 and a maximum of 200 the
    // result is 200. A zero entry sets no limit.
    width = std::max(width, NC_MIN_EXTENT);
    height = std::max(height, NC_MIN_EXTENT);
    const int16_t* low = frame->m_rect.m_defaultSize;
    const int16_t* high = frame->m_rect.m_maxSize;
    if (low[0])
        width = std::max(width, float(low[0]));
    if (low[1])
        height = std::max(height, float(low[1]));
    if (high[0])
        width = std::min(width, float(high[0]));
    if (high[1])
        height = std::min(height, float(high[1]));
    Vector2 pos = nc.m_startPos;
    // The position follows from the limited size, not from the raw delta, so the opposite edge
    // stays put. Dragging the left edge right by 250 from x 100, width 200 gives -50, raised to
    // 10; x becomes 100 - (10 - 200) = 290 and the right edge stays at 300.
    if (rule.m_width < 0)
        pos.x = nc.m_startPos.x - (width - nc.m_startSize.x);
    if (rule.m_height > 0)
        pos.y = nc.m_startPos.y - (height - nc.m_startSize.y);
    FrameRectSetPosFromTop(frame, pos.x, pos.y);
    FrameRectSetWidth(frame, width);
    FrameRectSetHeight(frame, height);
}

static void FrameNcMoveByTitle(Frame* frame, const EventMouse& evt) {
    Vector2 delta;
    if (!FrameNcDrag(frame, evt, FRAME_STATE_MOVING, FRAME_MSG_MOVE_BEGIN, &delta))
        return;
    const CFrameNcState& nc = FrameCtx().m_nc;
    // The delta's y grows upward while the position counts down from the top, hence the minus.
    FrameRectSetPosFromTop(frame, nc.m_startPos.x + delta.x, nc.m_startPos.y - delta.y);
}

void FrameNcMove(Frame* frame, const EventMouse& evt, uint32_t element) {
    CFrameNcState& nc = FrameCtx().m_nc;
    FrameId id = frame->m_id;
    // Copied because the drag below can run frame code that changes m_click; the choice of branch
    // and of the tracked element keeps to the value at entry.
    uint32_t held = nc.m_click;
    if (FrameNcIsSize(held))
        FrameNcResize(frame, evt, held);
    else if (held == NC_TITLE)
        FrameNcMoveByTitle(frame, evt);
    else if (!held)
        FrameNcSelectCursor(element);
    frame = FrameFind(id);
    if (!frame)
        return;
    // While a border or the title is held, it stays the tracked element wherever the pointer goes.
    // A held close element follows the pointer instead, so the frame can show whether a release
    // now would close it.
    uint32_t track = (held == NC_CLOSE || !held) ? element : held;
    FrameNcSetElements(frame, evt.flag, nc.m_click, track);
}

void FrameNcRelease(Frame* frame, const EventMouse& evt, uint32_t element) {
    CFrameNcState& nc = FrameCtx().m_nc;
    FrameId id = frame->m_id;
    uint32_t held = nc.m_click;
    // A press that never passed the threshold sent no begin message, so it gets no end message
    // either; the title branch below works the same way.
    if (FrameNcIsSize(held) && nc.m_dragging) {
        FrameSetState(frame, 0, FRAME_STATE_RESIZING, 0);
        FrameSend(frame, FRAME_MSG_RESIZE_END, nullptr, nullptr);
    } else if (held == NC_CLOSE) {
        // Releasing elsewhere cancels the close.
        if (element == NC_CLOSE) {
            FrameClose(id);
            Frame* live = FrameFind(id);
            // Closed, or gone while it was asked: nothing of it is left to update.
            if (!live || live->m_state & FRAME_STATE_DESTROYING)
                return;
        }
    } else if (held == NC_TITLE && nc.m_dragging) {
        FrameSetState(frame, 0, FRAME_STATE_MOVING, 0);
        FrameSend(frame, FRAME_MSG_MOVE_END, nullptr, nullptr);
    }
    // Cleared before the lookup, so the drag ends even if the end message destroyed the frame.
    nc.m_dragging = false;
    frame = FrameFind(id);
    if (!frame)
        return;
    FrameNcSelectCursor(element);
    FrameNcSetElements(frame, evt.flag, 0, element);
}

void FrameNcLeave(Frame* frame) {
    CFrameNcState& nc = FrameCtx().m_nc;
    // The frame is not touched after this send, only the shared context, so its receiver may
    // destroy it.
    FrameNcSetElements(frame, 0, 0, 0);
    nc.m_dragging = false;
    FrameNcSelectCursor(0);
}

void FrameNcGetElements(FrameId frameId, uint32_t* clickElement, uint32_t* trackElement) {
    ASSERT(clickElement);
    ASSERT(trackElement);
    CFrameContext& ctx = FrameCtx();
    // The context holds one pair of elements for all frames; it belongs to the frame with the
    // non-client focus, and other frames read as 0.
    bool focus = ctx.m_mouse.m_nonclientFocus == FrameGet(frameId);
    *clickElement = focus ? ctx.m_nc.m_click : 0;
    *trackElement = focus ? ctx.m_nc.m_track : 0;
}

RectF FrameGetInsets(FrameId frameId) {
    return FrameRectGetInsets(FrameGet(frameId));
}

// ---- Title and hotkey texts ----

static uintptr_t FrameNcKey(const Frame* frame) {
    // The address of a member serves as the key: unique among live frames, but a later frame may
    // reuse it, which is why FrameNcOnDestroy must erase the entry.
    return reinterpret_cast<uintptr_t>(&frame->m_ncKey);
}

using CFrameNcEntries = std::vector<std::unique_ptr<CFrameNcEntry>>;

// Entries are sorted by key. The result is either the match or the place to insert, so callers
// must compare the key, and any insert or erase makes the iterator stale.
static CFrameNcEntries::iterator FrameNcLowerBound(uintptr_t key) {
    CFrameNcEntries& entries = FrameCtx().m_nc.m_entries;
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const std::unique_ptr<CFrameNcEntry>& entry, uintptr_t value) {
                                return entry->m_key < value;
                            });
}

static CFrameNcEntry* FrameNcFind(const Frame* frame) {
    uintptr_t key = FrameNcKey(frame);
    auto found = FrameNcLowerBound(key);
    return found != FrameCtx().m_nc.m_entries.end() && (*found)->m_key == key ? found->get()
                                                                              : nullptr;
}

static std::u16string& FrameNcText(CFrameNcEntry& entry, uint32_t param) {
    return param == FRAME_NC_DECODE_TITLE ? entry.title : entry.hotkey;
}

// The decode reads its own copy: the text may arrive, and grow the array, before it returns.
static void FrameNcDecode(FrameId frameId, const std::u16string& array, uint32_t param) {
    std::u16string coded(array.c_str());
    FrameDecodeText(frameId, coded.c_str(), param);
}

// Stores the coded string with its own NUL and starts the decode; FrameNcTakeText later appends
// the result. Coded "ab" is 3 units, and with decoded "Hi" the array becomes "ab", NUL, "Hi", NUL:
// 6 units, with the decoded text at offset 3.
static void FrameNcSetText(FrameId frameId, const char16_t* text, uint32_t param) {
    ASSERT(text);
    Frame* frame = FrameGet(frameId);
    uintptr_t key = FrameNcKey(frame);
    auto at = FrameNcLowerBound(key);
    if (at == FrameCtx().m_nc.m_entries.end() || (*at)->m_key != key) {
        auto entry = std::make_unique<CFrameNcEntry>();
        entry->m_key = key;
        entry->m_frameId = frameId;
        at = FrameCtx().m_nc.m_entries.insert(at, std::move(entry));
    }
    std::u16string& array = FrameNcText(**at, param);
    // Assigning also drops the earlier decoded text, so the getters return "" until the new one
    // arrives.
    array.assign(text);
    array.push_back(u'\0');
    FrameNcDecode(frameId, array, param);
}

void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle) {
    ASSERT(frameId);
    ASSERT(encodedTitle);
    FrameNcSetText(frameId, encodedTitle, FRAME_NC_DECODE_TITLE);
}

void FrameSetHotkeyText(FrameId frameId, const char16_t* encodedHotkey) {
    ASSERT(frameId);
    ASSERT(encodedHotkey);
    FrameNcSetText(frameId, encodedHotkey, FRAME_NC_DECODE_HOTKEY);
}

// Returns false for a decode that is not a title or hotkey text, and true once the result is dealt
// with, even if it was dropped.
bool FrameNcTakeText(Frame* frame, uint32_t param, const char16_t* text) {
    if (param != FRAME_NC_DECODE_TITLE && param != FRAME_NC_DECODE_HOTKEY)
        return false;
    CFrameNcEntry* entry = FrameNcFind(frame);
    if (!entry)
        return true;   // the decode outlived its entry: nothing waits for it
    std::u16string& array = FrameNcText(*entry, param);
    // Cut back to the coded part first, so a repeated decode replaces the old result instead of
    // adding to it.
    array.resize(std::char_traits<char16_t>::length(array.c_str()) + 1);
    array.append(text ? text : u"");
    array.push_back(u'\0');
    FrameContentInvalidate(frame->m_id);
    return true;
}

// The text after the coded string's NUL, or "" while its decode is pending.
static const char16_t* FrameNcDecoded(const std::u16string& array) {
    size_t coded = std::char_traits<char16_t>::length(array.c_str()) + 1;
    // A hotkey text that was never set is an empty array: coded is 1, size is 0, and the result is
    // "". Otherwise the pointer leads into the entry's own storage and lasts only until that text
    // changes or the entry goes.
    return array.size() > coded ? array.c_str() + coded : u"";
}

const char16_t* FrameGetTitle(FrameId frameId) {
    const CFrameNcEntry* entry = FrameNcFind(FrameGet(frameId));
    if (!entry)
        return u"";
    // An entry may exist for the hotkey text alone, so a title must have been set before it is
    // read from a frame that has an entry.
    ASSERT_TEXT(!entry->title.empty(), "ptr->title.Count()");
    return FrameNcDecoded(entry->title);
}

const char16_t* FrameGetHotkeyText(FrameId frameId) {
    const CFrameNcEntry* entry = FrameNcFind(FrameGet(frameId));
    return entry ? FrameNcDecoded(entry->hotkey) : u"";
}

// The font set changed: titles are decoded again from their coded strings; hotkey texts keep
// what they have.
void FrameNcDecodeTitles() {
    std::vector<FrameId> frames;
    for (std::unique_ptr<CFrameNcEntry>& entry : FrameCtx().m_nc.m_entries) {
        if (entry->title.empty())
            continue;
        // Drops the old decoded title at once, so FrameGetTitle gives "" until the new decode
        // arrives.
        entry->title.resize(std::char_traits<char16_t>::length(entry->title.c_str()) + 1);
        frames.push_back(entry->m_frameId);
    }
    // A text that arrives at once may run a procedure that changes the entries: look each up
    // again.
    for (FrameId frameId : frames) {
        Frame* frame = FrameFind(frameId);
        CFrameNcEntry* entry = frame ? FrameNcFind(frame) : nullptr;
        if (entry && !entry->title.empty())
            FrameNcDecode(frameId, entry->title, FRAME_NC_DECODE_TITLE);
    }
}

// Pending decodes went with the frame's other decodes before this.
void FrameNcOnDestroy(Frame* frame) {
    CFrameContext& ctx = FrameCtx();
    // The focus must have moved on before this, since the held and hovered elements in the context
    // belong to the focused frame.
    ASSERT_TEXT(frame != ctx.m_mouse.m_nonclientFocus, "this != s_focus");
    uintptr_t key = FrameNcKey(frame);
    auto found = FrameNcLowerBound(key);
    if (found != ctx.m_nc.m_entries.end() && (*found)->m_key == key)
        ctx.m_nc.m_entries.erase(found);
}

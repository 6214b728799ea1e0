// engine/frame/FrameMouse.cpp: turns the mouse events into frame messages: the hit test in drawing
// order, the hover (mouse focus), the implicit capture of pressed buttons, drag-and-drop, the
// ephemeral frame and the locked cursor.
//
// Invariants:
// 1. A button node exists from the press that a frame received to the matching release (or the
//    frame's release when it is disabled or goes); its bit is set in the holder's m_buttonState
//    exactly that long, so every FRAME_MSG_MOUSE_DOWN is followed by one FRAME_MSG_MOUSE_UP.
// 2. The focus slots (mouse focus, drop target) are cleared before the old frame is told, and a
//    handler that sets the slot meanwhile wins.
// 3. A frame that goes leaves no slot and no node naming it (checked by its teardown).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// The mouse state lives in the frame context, so everything below needs a context to be set;
// FrameCtx asserts this.
static CFrameMouseState& FrameMouseCtx() {
    return FrameCtx().m_mouse;
}

// The pointer may be stale, so it is compared with what the id resolves to before it is read. A
// frame in teardown still has its id at first, hence the extra test of m_tearingDown.
static bool FrameMouseAlive(FrameId id, const Frame* frame) {
    return frame && FrameFind(id) == frame && !frame->m_tearingDown;
}

Frame* FrameMouseHitTest(const EventMouse& evt, uint32_t mask, uint32_t* element) {
    *element = 0;
    // An infinite coordinate would also spoil the scaling to screen units below, so the test comes
    // first.
    if (std::isinf(evt.x) || std::isinf(evt.y))
        return nullptr;   // the cursor is locked
    Vector2 screen = FrameGetScreenSize();
    Vector2 point = {evt.x * screen.x, evt.y * screen.y};
    uint32_t count = 0;
    Frame* const* list = FrameCacheGetDrawList(&count);
    // By id: a hit-test handler may change the tree and with it the list.
    std::vector<FrameId> ids;
    ids.reserve(count);
    // The draw list is walked from its end, so the frame drawn last, on top, is asked first.
    for (uint32_t index = count; index--;)
        ids.push_back(list[index]->m_id);
    for (FrameId id : ids) {
        Frame* frame = FrameFind(id);
        // A frame must have all bits of the mask; one that lacks a bit is passed over without
        // being asked.
        if (!frame || (frame->m_mouse.m_flags & mask) != mask)
            continue;
        uint32_t hit = FrameRectHitTest(frame, &point);
        // The hit test runs frame code that may destroy this frame, so the pointer is fetched
        // again before its styles are read or it is returned.
        frame = FrameFind(id);
        if (!frame)
            continue;
        if (hit) {
            *element = hit;
            return frame;
        }
        if (frame->m_styles & FRAME_STYLE_MODAL)
            break;   // nothing drawn below a modal frame takes the mouse
    }
    return nullptr;
}

// The event's position in the frame's client coordinates.
static Vector2 FrameMousePoint(const Frame* frame, float x, float y) {
    Vector2 screen = FrameGetScreenSize();
    const RectF& client = frame->m_rect.m_clientRect;
    // Event coordinates are fractions of the screen: x 0.5 on a screen 800 wide is 400, and with a
    // client edge at 100 the frame gets 300.
    Vector2 point = {x * screen.x - client.x0, y * screen.y - client.y0};
    // With this style the client area runs from -1 to 1 on both axes: 300 in a client 400 wide
    // becomes 2 * 300 / 400 - 1 = 0.5. An empty client area yields 0 instead of a division by
    // zero.
    if (frame->m_styles & FRAME_STYLE_CLIP) {
        float w = client.x1 - client.x0, h = client.y1 - client.y0;
        point.x = w > 0.0f ? 2.0f * point.x / w - 1.0f : 0.0f;
        point.y = h > 0.0f ? 2.0f * point.y / h - 1.0f : 0.0f;
    }
    return point;
}

static uint32_t FrameMouseSend(Frame* frame, uint32_t msgId, const EventMouse& evt, uint32_t button,
                               uint32_t value) {
    // The button state is read at the time of sending. A release clears its bit before it calls
    // this, so FRAME_MSG_MOUSE_UP shows just the buttons that remain held.
    Vector2 point = FrameMousePoint(frame, evt.x, evt.y);
    FrameMouseMsg msg = {
        button, evt.flag, point.x, point.y, value, frame->m_mouse.m_buttonState, evt.modifiers};
    return FrameSend(frame, msgId, &msg, nullptr);
}

// Moves a focus slot (mouse focus with FRAME_MSG_MOUSE_OVER, drop target with
// FRAME_MSG_DRAG_HOVER) to next.
static void FrameMouseChangeFocus(Frame** slot, Frame* next, uint32_t bit, uint32_t msgId) {
    ASSERT_TEXT(slot, "currFocus");
    // Callers must filter out an unchanged frame, as FrameMouseSetFocus and FrameMouseSetTarget
    // do; otherwise a frame would be told that it lost and regained the same focus.
    ASSERT_TEXT(*slot != next, "currFocus[0] != nextFocus");
    Frame* old = *slot;
    // Both ids are taken before the first message, because its handler may destroy either frame
    // and the pointers could then no longer be read.
    FrameId oldId = old ? old->m_id : 0, nextId = next ? next->m_id : 0;
    *slot = nullptr;
    if (old) {
        FrameSetState(old, 0, bit, 0);
        FrameSend(old, msgId, FrameMsgWord(0), nullptr);
    }
    // Two things end the change here: the old frame's handler has filled the slot itself, or the
    // next frame has died or begun its teardown. In the second case the slot stays empty.
    bool done = *slot || (next && !FrameMouseAlive(nextId, next));
    if (!done) {
        *slot = next;
        if (next) {
            FrameSetState(next, bit, 0, 0);
            FrameSend(next, msgId, FrameMsgWord(1), nullptr);
        }
    }
    CFrameMouseState& mouse = FrameMouseCtx();
    // The drop target stops here; the hover broadcast and the cursor follow the mouse focus alone.
    if (slot != &mouse.m_focus)
        return;
    // The slot is read again instead of using next, so after a nested change the broadcast names
    // the frame that really has the focus. An old frame that has gone is reported as 0.
    FrameMsgHover hover = {mouse.m_focus ? mouse.m_focus->m_id : 0,
                           FrameMouseAlive(oldId, old) ? oldId : 0};
    FrameBroadcastInt(FRAME_MSG_HOVER_FRAME, &hover, nullptr);
    FrameCursorActivate(mouse.m_focus);
}

static void FrameMouseSetFocus(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    // Setting the same frame again sends nothing, which lets the hover pass call this on every
    // move.
    if (mouse.m_focus != frame)
        FrameMouseChangeFocus(&mouse.m_focus, frame, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER);
}

static void FrameMouseSetTarget(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (mouse.m_dragTarget != frame)
        FrameMouseChangeFocus(&mouse.m_dragTarget, frame, FRAME_STATE_DROP_TARGET,
                              FRAME_MSG_DRAG_HOVER);
}

// The frame itself or one of its descendants.
static bool FrameMouseIsInside(const Frame* frame, const Frame* ancestor) {
    for (const CFrameRel* rel = &frame->m_rel; rel; rel = rel->m_keyParent) {
        if (rel->m_frame == ancestor)
            return true;
    }
    return false;
}

// Null counts as disabled, so callers can pass a hit that was not found or has just been
// destroyed.
static bool FrameMouseEnabled(const Frame* frame) {
    return frame && FrameIsEnabledWithParents(frame->m_id);
}

// Drag-and-drop

static FrameDragMsg FrameMouseDragMsg(const Frame* frame, uintptr_t result) {
    // The result field has two uses: FRAME_MSG_DRAG_OVER and FRAME_MSG_DROP carry the address of
    // m_dragResult, for the target to write its answer, while FRAME_MSG_DRAG_MOVE and
    // FRAME_MSG_DRAG_END carry the value.
    CFrameMouseState& mouse = FrameMouseCtx();
    const EventMouse& evt = mouse.m_lastEvent;
    Vector2 point = FrameMousePoint(frame, evt.x, evt.y);
    return FrameDragMsg{point.x, point.y,       mouse.m_dragType, mouse.m_dragData,
                        result,  evt.modifiers, evt.flag};
}

static void FrameMouseDragEnd() {
    CFrameMouseState& mouse = FrameMouseCtx();
    Frame* source = mouse.m_dragSource;
    if (!source)
        return;
    // Cleared before the source is told, so a handler that cancels the drag or destroys the source
    // finds no drag to end a second time.
    mouse.m_dragSource = nullptr;
    FrameDragMsg msg = FrameMouseDragMsg(source, mouse.m_dragResult);
    FrameSend(source, FRAME_MSG_DRAG_END, &msg, nullptr);
    // The copy is freed after FRAME_MSG_DRAG_END because that message still carries the pointer.
    // Data that was not copied stays the caller's.
    if (mouse.m_dragDataOwned)
        delete[] static_cast<const uint8_t*>(mouse.m_dragData);
    mouse.m_dragData = nullptr;
    mouse.m_dragBytes = 0;
    mouse.m_dragDataOwned = false;
    FrameDragEnd();
    FrameMouseSetTarget(nullptr);
    // The hover was frozen for the length of the drag, so the next FrameMouseUpdate has to find
    // the frame under the mouse again.
    mouse.m_hoverFlags |= FRAME_HOVER_INVALID;
}

static void FrameMouseDragStop(uint32_t result) {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (!mouse.m_dragSource)
        return;
    mouse.m_dragResult = result;
    FrameMouseDragEnd();
}

// True when this press or release drops.
static bool FrameMouseDragEndTest(const EventMouse& evt) {
    CFrameMouseState& mouse = FrameMouseCtx();
    bool held = evt.buttons & (1u << mouse.m_dragButton);
    // The flag must agree with the button: without FRAME_DRAG_DROP_ON_PRESS the drop comes once
    // the drag button is up, with it once the button is down. With drag button 0 and buttons equal
    // to 1, a drag without the flag goes on.
    if (bool(mouse.m_dragFlags & FRAME_DRAG_DROP_ON_PRESS) != held)
        return false;
    // Zero means refused. It stays so when there is no target or the target does not answer, and
    // the source then gets 0 with FRAME_MSG_DRAG_END.
    mouse.m_dragResult = 0;
    if (Frame* target = mouse.m_dragTarget) {
        FrameDragMsg msg = FrameMouseDragMsg(target, uintptr_t(&mouse.m_dragResult));
        FrameSend(target, FRAME_MSG_DRAG_OVER, &msg, nullptr);
        // The target is asked once more just before the drop. Its handler may end the drag, change
        // the target or destroy the frame, so the slot is compared again before FRAME_MSG_DROP is
        // sent.
        if (mouse.m_dragResult && mouse.m_dragTarget == target) {
            msg = FrameMouseDragMsg(target, uintptr_t(&mouse.m_dragResult));
            FrameSend(target, FRAME_MSG_DROP, &msg, nullptr);
        }
    }
    FrameMouseDragEnd();
    return true;
}

void FrameMouseDragStart(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t type,
                         const void* data, uint32_t bytes) {
    ASSERT(sourceFrameId);
    Frame* source = FrameGet(sourceFrameId);
    // A drag already under way ends with result 0 first, so its source is told and its data freed
    // before the fields are overwritten.
    FrameMouseDragStop(0);
    CFrameMouseState& mouse = FrameMouseCtx();
    mouse.m_dragSource = source;
    mouse.m_dragButton = button;
    mouse.m_dragFlags = flags;
    mouse.m_dragType = type;
    mouse.m_dragResult = 0xffffffffu;
    mouse.m_dragBytes = bytes;
    mouse.m_dragDataOwned = bytes != 0;
    // With a size the data is copied and belongs to the drag. With size 0 the pointer is kept as
    // it is, so whatever it refers to must stay valid until the drag has ended.
    if (bytes) {
        auto* copy = new uint8_t[bytes];
        memcpy(copy, data, bytes);
        mouse.m_dragData = copy;
    } else {
        mouse.m_dragData = data;
    }
    // The source takes the mouse focus and keeps it, since the hover pass returns before its focus
    // code while a drag is on.
    FrameMouseSetFocus(source);
    // Marking the hover invalid makes the update run at once from the last known position, so a
    // drop target is found without waiting for a move.
    FrameMouseInvalidate();
    FrameMouseUpdate();
}

void FrameMouseDragCancel() {
    FrameMouseDragStop(0);
}

// One call undoes one thing, the drag before the ephemeral frame. True means that something was
// undone.
bool FrameMouseEscape() {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (mouse.m_dragSource) {
        FrameMouseDragStop(0);
        return true;
    }
    if (mouse.m_ephemeral) {
        FrameDestroy(mouse.m_ephemeral->m_id);
        return true;
    }
    return false;
}

// The old non-client focus is told first, so its elements read 0 before another frame's count.
static void FrameMouseSetNcFocus(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (frame == mouse.m_nonclientFocus)
        return;
    if (Frame* old = mouse.m_nonclientFocus) {
        // The id is taken first because leaving the old frame may destroy the new one; the slot
        // then becomes empty.
        FrameId id = frame ? frame->m_id : 0;
        FrameNcLeave(old);
        if (id && !FrameFind(id))
            frame = nullptr;
    }
    mouse.m_nonclientFocus = frame;
}

// Hover

static void FrameMouseHover(const EventMouse& evt) {
    CFrameMouseState& mouse = FrameMouseCtx();
    // Cleared before any message goes out, so a handler that changes the tree sets it again and
    // the next update repeats the pass.
    mouse.m_hoverFlags &= ~FRAME_HOVER_INVALID;
    uint32_t element = 0;
    if (mouse.m_dragSource) {
        Frame* hit = FrameMouseHitTest(evt, FRAME_MOUSE_DROP, &element);
        FrameId hitId = hit ? hit->m_id : 0;
        // The tip may destroy the hit frame, so the frame is looked up again by the id saved
        // above.
        FrameTipSetOwnerFrame(hit);
        hit = FrameFind(hitId);
        if (!FrameMouseEnabled(hit))
            hit = nullptr;
        FrameMouseSetTarget(hit);
        // Reset on each pass, so the source reads 0 in FRAME_MSG_DRAG_MOVE when no target accepts
        // at the present position.
        mouse.m_dragResult = 0;
        if (Frame* target = mouse.m_dragTarget) {
            FrameDragMsg msg = FrameMouseDragMsg(target, uintptr_t(&mouse.m_dragResult));
            FrameSend(target, FRAME_MSG_DRAG_OVER, &msg, nullptr);
        }
        // The slot is read again because the FRAME_MSG_DRAG_OVER handler may have ended the drag.
        if (Frame* source = mouse.m_dragSource) {
            FrameDragMsg msg = FrameMouseDragMsg(source, mouse.m_dragResult);
            FrameSend(source, FRAME_MSG_DRAG_MOVE, &msg, nullptr);
        }
        return;
    }
    // The test stands after the drag branch, so a suspended hover does not stop a drag.
    if (mouse.m_hoverFlags & FRAME_HOVER_SUSPENDED)
        return;
    Frame* hit = FrameMouseHitTest(evt, FRAME_MOUSE_OVER, &element);
    // Showing a tip runs its procs, which may destroy the hit frame.
    FrameId shownOver = hit ? hit->m_id : 0;
    FrameTipSetOwnerFrame(hit);
    hit = FrameFind(shownOver);
    if (!FrameMouseEnabled(hit))
        hit = nullptr;
    FrameId hitId = hit ? hit->m_id : 0;
    // While a button is held the focus stays put and the moves go to the holders, wherever the
    // mouse is. The value is 1 for the holder under the mouse and 0 for the others.
    if (mouse.m_held.Head()) {
        // A frame holding two buttons has two nodes but must get one move, so ids are gathered
        // without duplicates. Ids also survive a handler that destroys another holder.
        std::vector<FrameId> holders;
        for (CFrameButtonNode* node = mouse.m_held.Head(); node; node = mouse.m_held.Next(node)) {
            if (std::find(holders.begin(), holders.end(), node->m_frame->m_id) == holders.end())
                holders.push_back(node->m_frame->m_id);
        }
        for (FrameId id : holders) {
            if (Frame* frame = FrameFind(id))
                FrameMouseSend(frame, FRAME_MSG_MOUSE_MOVE, evt, BUTTONS, id == hitId ? 1 : 0);
        }
        return;
    }
    // A held title or border keeps its frame while the mouse outruns it, so the drag ends with
    // its release and not with a stray state bit.
    if (!FrameCtx().m_nc.m_click)
        FrameMouseSetNcFocus(hit);
    // Also within one frame: from its title or border into its client area and back.
    FrameMouseSetFocus(element == 1 ? hit : nullptr);
    // Both slots are read afresh, as the focus messages above may have changed them. Over element
    // 2, say, the mouse focus is empty and just the non-client side hears of the move.
    if (Frame* focus = mouse.m_focus)
        FrameMouseSend(focus, FRAME_MSG_MOUSE_MOVE, evt, BUTTONS, 1);
    if (Frame* nc = mouse.m_nonclientFocus)
        FrameNcMove(nc, evt, nc->m_id == hitId ? element : 0);
}

// Repeats the hover at the last position, so a frame that appears, hides or goes under a resting
// mouse changes the focus without a move.
void FrameMouseUpdate() {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (mouse.m_hoverFlags & FRAME_HOVER_INVALID)
        FrameMouseHover(mouse.m_lastEvent);
}

void FrameMouseInvalidate() {
    FrameMouseCtx().m_hoverFlags |= FRAME_HOVER_INVALID;
}

// A nonzero flag lets the hover run and zero suspends it. Neither marks the hover invalid, so the
// focus stays as it is until the next pass.
void FrameMouseSuspend(uint32_t flag) {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (flag)
        mouse.m_hoverFlags &= ~FRAME_HOVER_SUSPENDED;
    else
        mouse.m_hoverFlags |= FRAME_HOVER_SUSPENDED;
}

// Events

static const uint32_t s_buttonMasks[3] = {FRAME_MOUSE_LEFT, FRAME_MOUSE_MIDDLE, FRAME_MOUSE_RIGHT};

void FrameMouseDown(const EventMouse& evt) {
    // These two buttons are handled as keys and never reach the hit test or the button nodes;
    // FrameMouseUp mirrors this.
    if (evt.button == 3 || evt.button == 4) {
        FrameKeyDown(KEY_MOUSE_BUTTON0 + evt.button, 0, evt.modifiers);
        return;
    }
    if (evt.button >= std::size(s_buttonMasks))
        return;   // not a button (a damaged record file)
    CFrameMouseState& mouse = FrameMouseCtx();
    // A press that drops is used up here: it activates no frame and creates no button node.
    if (mouse.m_dragSource && FrameMouseDragEndTest(evt))
        return;
    uint32_t element = 0;
    Frame* hit = FrameMouseHitTest(evt, s_buttonMasks[evt.button], &element);
    FrameId hitId = hit ? hit->m_id : 0;
    if (hit) {
        FrameActivate(hitId);
        // Activation may destroy the frame that was hit, so it is looked up again.
        hit = FrameFind(hitId);
    }
    if (Frame* ephemeral = mouse.m_ephemeral) {
        const CFrameRel* parent = ephemeral->m_rel.m_keyParent;
        // The ephemeral frame survives a press on itself, on a descendant or on its direct parent.
        // A press elsewhere, or on no frame, destroys it.
        bool keep =
            hit && (FrameMouseIsInside(hit, ephemeral) || (parent && hit == parent->m_frame));
        if (!keep) {
            FrameDestroy(ephemeral->m_id);
            hit = FrameFind(hitId);
        }
    }
    uint32_t bit = 1u << evt.button;
    // Only the first button down chooses the frame. With button 0 held, pressing button 2 gives
    // buttons 5 and bit 4, so this is skipped and the press goes to the frame that already has the
    // focus.
    if (evt.buttons == bit) {
        Frame* taker = FrameMouseEnabled(hit) ? hit : nullptr;
        FrameMouseSetNcFocus(taker);
        FrameMouseSetFocus(element == 1 ? taker : nullptr);
        if (taker && element > 1)
            FrameNcPress(taker, evt, element);
    }
    Frame* focus = mouse.m_focus;
    // A second press without a release between them would add a second node for one state bit, so
    // it is dropped.
    if (!focus || (focus->m_mouse.m_buttonState & bit))
        return;
    auto* node = new CFrameButtonNode;
    node->m_button = evt.button;
    node->m_frame = focus;
    // The node sits in two lists: the frame's own, emptied when the frame is disabled or
    // destroyed, and the shared one, searched on release and on moves.
    focus->m_mouse.m_dispatchList.LinkTail(node);
    mouse.m_held.LinkTail(node);
    focus->m_mouse.m_buttonState |= bit;
    FrameId focusId = focus->m_id;
    Vector2 point = FrameMousePoint(focus, evt.x, evt.y);
    FrameMouseMsg msg = {evt.button, evt.flag, point.x, point.y, 1, bit, evt.modifiers};
    // Replaces the single bit with all buttons the frame holds: 5 when button 2 joins button 0.
    msg.buttonState = focus->m_mouse.m_buttonState;
    FrameSend(focus, FRAME_MSG_MOUSE_DOWN, &msg, nullptr);
    // The notification is skipped if the handler destroyed the frame. It passes the address of a
    // local message, which is valid only during the call.
    if (Frame* live = FrameFind(focusId))
        FrameNotifySend(live, FRAME_NOTIFY_CLICKED, uintptr_t(&msg), 0);
}

// Frees the frame's first node of `button` (any button for BUTTONS) and tells it with
// FRAME_MSG_MOUSE_UP.
// False when it holds no such button.
static bool FrameMouseReleaseOne(Frame* frame, uint32_t button, const EventMouse& evt,
                                 uint32_t value) {
    TList<CFrameButtonNode>& own = frame->m_mouse.m_dispatchList;
    CFrameButtonNode* node = own.Head();
    while (node && button != BUTTONS && node->m_button != button)
        node = own.Next(node);
    if (!node)
        return false;
    ASSERT_TEXT(node->m_frame == frame, "node->frame == Frame::FromMouse(this)");
    uint32_t pressed = node->m_button;
    ASSERT_TEXT(frame->m_mouse.m_buttonState & (1u << pressed),
                "m_buttonState & (1 << evt.button)");
    // The node and its bit go before the message is sent, so a handler that disables or destroys
    // the frame cannot release the same button twice.
    node->m_frameLink.Unlink();
    node->m_heldLink.Unlink();
    delete node;
    frame->m_mouse.m_buttonState &= ~(1u << pressed);
    FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, evt, pressed, value);
    return true;
}

void FrameMouseUp(const EventMouse& evt) {
    CFrameMouseState& mouse = FrameMouseCtx();
    mouse.m_dragResult = 0;
    if (evt.button == 3 || evt.button == 4) {
        FrameKeyUp(KEY_MOUSE_BUTTON0 + evt.button, 0, evt.modifiers);
        return;
    }
    if (evt.button >= std::size(s_buttonMasks))
        return;
    // Unlike a press, a release goes on after a drop, because the holder of the button still needs
    // its FRAME_MSG_MOUSE_UP.
    if (mouse.m_dragSource)
        FrameMouseDragEndTest(evt);
    uint32_t element = 0;
    Frame* hit = FrameMouseHitTest(evt, s_buttonMasks[evt.button], &element);
    FrameId hitId = hit ? hit->m_id : 0;
    if (Frame* nc = mouse.m_nonclientFocus)
        FrameNcRelease(nc, evt, nc->m_id == hitId ? element : 0);
    // One node at a time from the head: a handler may destroy holders, which frees their nodes.
    for (;;) {
        CFrameButtonNode* node = mouse.m_held.Head();
        // The search restarts at the head after each release and ends because every round removes
        // one node. The value 1 tells a holder that the mouse was still over it, 0 that it had
        // left.
        while (node && node->m_button != evt.button)
            node = mouse.m_held.Next(node);
        if (!node)
            break;
        Frame* frame = node->m_frame;
        FrameMouseReleaseOne(frame, evt.button, evt, frame->m_id == hitId ? 1 : 0);
    }
}

void FrameMouseMove(const EventMouse& evt) {
    FrameCursorMove(evt.x, evt.y);
    // A move runs the hover pass whether or not the hover is marked invalid.
    FrameMouseHover(evt);
    FrameMouseCtx().m_lastEvent = evt;
}

void FrameMouseLockedMove(const EventMouse& evt) {
    if (!evt.buttons)
        return;   // a locked move holds a button; a damaged record file may say otherwise
    CFrameMouseState& mouse = FrameMouseCtx();
    Vector2 screen = FrameGetScreenSize();
    std::vector<FrameId> holders;
    for (CFrameButtonNode* node = mouse.m_held.Head(); node; node = mouse.m_held.Next(node)) {
        if (std::find(holders.begin(), holders.end(), node->m_frame->m_id) == holders.end())
            holders.push_back(node->m_frame->m_id);
    }
    for (FrameId id : holders) {
        Frame* frame = FrameFind(id);
        if (!frame)
            continue;
        // The coordinates are only scaled to screen units: no client origin is subtracted and the
        // -1 to 1 range is not applied, unlike in FrameMousePoint.
        FrameMouseMsg msg = {evt.button,       evt.flag, evt.x * screen.x,
                             evt.y * screen.y, 0,        frame->m_mouse.m_buttonState,
                             evt.modifiers};
        FrameSend(frame, FRAME_MSG_MOUSE_MOVE_LOCKED, &msg, nullptr);
    }
}

void FrameMouseWheel(const EventMouse& evt) {
    uint32_t element = 0;
    Frame* hit = FrameMouseHitTest(evt, FRAME_MOUSE_WHEEL, &element);
    // The wheel goes to the frame under the mouse, not to the focus. If that frame is disabled the
    // event is dropped and not offered to a frame below.
    if (FrameMouseEnabled(hit))
        FrameMouseSend(hit, FRAME_MSG_MOUSE_WHEEL, evt, evt.button, 1);
}

// Held buttons keep their nodes, so a release that comes later still reaches its holder.
void FrameMouseLeave() {
    FrameMouseSetFocus(nullptr);
}

// Handlers: payloads come from the platform or a record file and are size-checked.
template <void (*HANDLE)(const EventMouse&)>
static void FrameMouseOnEvent(const EvtHandlerHdr* hdr, const void* payload) {
    if (hdr->bytes < sizeof(EventMouse))
        return;
    // Copied into a local because the payload is a bare pointer with no promise of alignment.
    EventMouse evt;
    memcpy(&evt, payload, sizeof(evt));
    HANDLE(evt);
}

static void FrameMouseOnLeave(const EvtHandlerHdr*, const void*) {
    FrameMouseLeave();
}

// The template makes one size-checked handler for each event function; the leave event reads no
// payload and has its own.
void FrameMouseRegisterHandlers() {
    EventRegisterHandler(EVENT_MOUSE_DOWN, FrameMouseOnEvent<FrameMouseDown>, 0);
    EventRegisterHandler(EVENT_MOUSE_UP, FrameMouseOnEvent<FrameMouseUp>, 0);
    EventRegisterHandler(EVENT_MOUSE_MOVE, FrameMouseOnEvent<FrameMouseMove>, 0);
    EventRegisterHandler(EVENT_MOUSE_LOCKED_MOVE, FrameMouseOnEvent<FrameMouseLockedMove>, 0);
    EventRegisterHandler(EVENT_MOUSE_WHEEL, FrameMouseOnEvent<FrameMouseWheel>, 0);
    EventRegisterHandler(EVENT_MOUSE_LEAVE, FrameMouseOnLeave, 0);
}

// API

void FrameMouseSetFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    ASSERT(frameId);
    uint32_t& flags = FrameGet(frameId)->m_mouse.m_flags;
    // Set wins over clear: flags 6 with clear 2 and set 8 become 12, and a bit named in both ends
    // up set.
    flags = set | (flags & ~clear);
}

FrameId FrameMouseGetHover() {
    Frame* focus = FrameMouseCtx().m_focus;
    return focus ? focus->m_id : 0;
}

void FrameMouseLockCursor(uint32_t button) {
    // In playback the real cursor is left alone.
    if (!EventContextIsPlayback())
        EventLockCursor(button);
}

// Life cycle

// Gives up everything the frame holds: its buttons (FRAME_MSG_MOUSE_UP, value 0), the drag, the
// slots.
static void FrameMouseRelease(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    FrameId id = frame->m_id;
    while (frame->m_mouse.m_dispatchList.Head()) {
        // No mouse event is at hand here, so the messages use the last known one. BUTTONS takes
        // the first node whatever its button.
        FrameMouseReleaseOne(frame, BUTTONS, mouse.m_lastEvent, 0);
        // If the handler destroyed the frame, its own teardown has already given up the rest and
        // the pointer must not be used.
        if (FrameFind(id) != frame)
            return;
    }
    if (frame == mouse.m_dragSource)
        FrameMouseDragStop(0);
    if (frame == mouse.m_dragTarget)
        FrameMouseSetTarget(nullptr);
    if (frame == mouse.m_focus)
        FrameMouseSetFocus(nullptr);
    if (frame == mouse.m_nonclientFocus) {
        FrameNcLeave(frame);
        mouse.m_nonclientFocus = nullptr;
    }
}

void FrameMouseOnCreate(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    mouse.m_hoverFlags |= FRAME_HOVER_INVALID;
    if (!(frame->m_styles & FRAME_STYLE_EPHEMERAL))
        return;
    Frame* previous = mouse.m_ephemeral;
    // The slot is taken before the previous frame is destroyed; otherwise that teardown would find
    // itself in the slot and put an ancestor there. An ephemeral frame created inside the previous
    // one leaves it open.
    mouse.m_ephemeral = frame;
    if (previous && !FrameMouseIsInside(frame, previous))
        FrameDestroy(previous->m_id);
}

void FrameMouseOnState(Frame* frame, uint32_t state, uint32_t changed) {
    if (changed & FRAME_STATE_INVISIBLE_MASK)
        FrameMouseInvalidate();
    // True only at the moment the frame becomes disabled, not on later state changes while it
    // stays so.
    if (state & changed & FRAME_STATE_DISABLED)
        FrameMouseRelease(frame);
}

void FrameMouseOnDestroyBegin(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    if (frame == mouse.m_ephemeral) {
        mouse.m_ephemeral = nullptr;
        // The slot passes to the nearest ephemeral ancestor: when B, opened inside A, goes, A is
        // again the one that an outside press closes. Children are destroyed before their parent,
        // so A still exists.
        for (const CFrameRel* rel = frame->m_rel.m_keyParent; rel; rel = rel->m_keyParent) {
            if (rel->m_frame->m_styles & FRAME_STYLE_EPHEMERAL) {
                mouse.m_ephemeral = rel->m_frame;
                break;
            }
        }
    }
    // FrameDestroyRec calls this before the id is released, so the frame can still receive its
    // last mouse messages.
    FrameMouseRelease(frame);
}

// Runs after the id is released and just before the frame is freed, so a slot that still named it
// would be left dangling.
void FrameMouseOnDestroyEnd(Frame* frame) {
    CFrameMouseState& mouse = FrameMouseCtx();
    ASSERT_TEXT(!frame->m_mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(frame != mouse.m_dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERT_TEXT(frame != mouse.m_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERT_TEXT(frame != mouse.m_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
    ASSERT_TEXT(frame != mouse.m_focus, "Frame::FromMouse(this) != s_focus");
    ASSERT_TEXT(frame != mouse.m_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
    ASSERT_TEXT(!frame->m_mouse.m_buttonState, "!m_buttonState");
    // Another frame may now lie under the mouse, so the next update must look again.
    mouse.m_hoverFlags |= FRAME_HOVER_INVALID;
}

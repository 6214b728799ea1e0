// engine/frame/FrameState.cpp: showing, enabling, the state queries, the polite close, hiding the
// interface and the small per-frame switches. Show and enable send their message only when the
// state really changes.
#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Toggles `bit` when the request differs from the state and tells the frame with `msgId`.
static uint32_t FrameStateSwitch(FrameId frameId, uint32_t bit, uint32_t msgId, uint32_t request) {
    // The bits passed in mean "off" (hidden, disabled) while request means "on", so a change is
    // due when the two are equal. Showing a hidden frame: request 1, off true, so it toggles.
    // Showing a shown one: off false, so it returns 1 and sends nothing. After a real change the
    // result is the message's answer, not the new state.
    Frame* frame = FrameGet(frameId);
    bool off = frame->m_state & bit;
    if (bool(request) != off)
        return off ? 0 : 1;   // already as asked
    // The bit flips before the send, so the frame's handler already sees the new state.
    FrameSetState(frame, 0, 0, bit);
    return FrameSend(frame, msgId, FrameMsgWord(request), nullptr);
}

uint32_t FrameShow(FrameId frameId, uint32_t show) {
    return FrameStateSwitch(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOW, show);
}

uint32_t FrameEnable(FrameId frameId, uint32_t enable) {
    return FrameStateSwitch(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLE, enable);
}

bool FrameIsShown(FrameId frameId) {
    return !(FrameGet(frameId)->m_state & FRAME_STATE_HIDDEN);
}

// Unlike FrameIsShown, which reads the frame's own hidden bit, this needs the frame and its whole
// parent chain to be clear of the mask.
bool FrameIsVisible(FrameId frameId) {
    for (const CFrameRel* rel = &FrameGet(frameId)->m_rel; rel; rel = rel->m_keyParent) {
        if (rel->m_frame->m_state & FRAME_STATE_INVISIBLE_MASK)
            return false;
    }
    return true;
}

bool FrameIsEnabled(FrameId frameId) {
    return !(FrameGet(frameId)->m_state & FRAME_STATE_DISABLED);
}

bool FrameIsEnabledWithParents(FrameId frameId) {
    for (const CFrameRel* rel = &FrameGet(frameId)->m_rel; rel; rel = rel->m_keyParent) {
        const Frame* frame = rel->m_frame;
        // Tested before the popup stop below, so a popup that is itself disabled still answers
        // false.
        if (frame->m_state & FRAME_STATE_DISABLED)
            return false;
        if (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return true;   // a popup or overlay does not inherit its parent's disabling
    }
    return true;
}

bool FrameIsFocused(FrameId frameId) {
    return FrameGet(frameId)->m_state & FRAME_STATE_FOCUSED;
}
bool FrameIsMouseOver(FrameId frameId) {
    return FrameGet(frameId)->m_state & FRAME_STATE_MOUSE_OVER;
}
bool FrameIsDestroying(FrameId frameId) {
    return FrameGet(frameId)->m_state & FRAME_STATE_DESTROYING;
}
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask) {
    return FrameGet(frameId)->m_styles & mask;
}

void FrameClose(FrameId frameId) {
    uint32_t refuse = 0;
    FrameSend(FrameGet(frameId), FRAME_MSG_CLOSE_QUERY, nullptr, &refuse);
    // Looked up again by id, since the handler may have destroyed the frame during the query.
    Frame* frame = FrameFind(frameId);
    if (!frame || refuse)
        return;
    // The listener gets the address of refuse and can still veto the close by writing nonzero
    // there.
    FrameNotifySend(frame, FRAME_NOTIFY_CLOSE_QUERY, 0, uintptr_t(&refuse));
    if (FrameFind(frameId) && !refuse)
        FrameDestroy(frameId);
}

void FrameSetUiElement(FrameId frameId, uint32_t flag) {
    Frame* frame = FrameGet(frameId);
    if (flag)
        FrameSetState(frame, FRAME_STATE_UI_ELEMENT, 0, 0);
    else
        FrameSetState(frame, 0, FRAME_STATE_UI_ELEMENT, 0);
}

bool FrameShowUi(uint32_t show) {
    CFrameContext& ctx = FrameCtx();
    int32_t old = ctx.m_uiShowCount;
    ctx.m_uiShowCount += show ? 1 : -1;
    // Shows and hides nest, and work is done when the count crosses between -1 and 0. From 0, two
    // hides give -2; one show gives -1 and the interface stays hidden, the next gives 0 and it
    // returns.
    if ((old < 0) != (ctx.m_uiShowCount < 0)) {
        FrameCacheDrawListRebuild();
        FrameMouseInvalidate();
    }
    return ctx.m_uiShowCount >= 0;
}

bool FrameIsUiShown() {
    return FrameCtx().m_uiShowCount >= 0;
}

void FrameSetUserData(FrameId frameId, uintptr_t value) {
    FrameGet(frameId)->m_userData = value;
}
uintptr_t FrameGetUserData(FrameId frameId) {
    return FrameGet(frameId)->m_userData;
}

void FrameSetDrawNotify(FrameId frameId, uint32_t flag) {
    Frame* frame = FrameGet(frameId);
    // The stored bit is the negative, so turning notifications on clears it.
    if (flag)
        FrameSetState(frame, 0, FRAME_STATE_NO_DRAW_NOTIFY, 0);
    else
        FrameSetState(frame, FRAME_STATE_NO_DRAW_NOTIFY, 0, 0);
}

void FrameSetCustomOpacity(FrameId frameId, uint32_t flag) {
    Frame* frame = FrameGet(frameId);
    if (flag)
        FrameSetState(frame, FRAME_STATE_CUSTOM_OPACITY, 0, 0);
    else
        FrameSetState(frame, 0, FRAME_STATE_CUSTOM_OPACITY, 0);
}

// engine/frame/FrameCursor.cpp: the cursor position as the mouse reports it and the drag frame,
// a popup of the root that follows the cursor while the player drags something.
#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Child code of the drag frame under the root.
static constexpr uint32_t FRAME_CODE_DRAG = uint32_t(-2);

static CFrameCursorState& FrameCursorCtx() {
    return FrameCtx().m_cursor;
}

// The drag frame's bottom-left corner for the cursor: the cursor minus where it grabs the frame.
static Vector2 FrameCursorDragPos() {
    CFrameCursorState& cursor = FrameCursorCtx();
    Vector2 screen = FrameGetScreenSize();
    return Vector2{cursor.m_pos.x * screen.x - cursor.m_dragOffset.x,
                   cursor.m_pos.y * screen.y - cursor.m_dragOffset.y};
}

void FrameCursorMove(float x, float y) {
    CFrameCursorState& cursor = FrameCursorCtx();
    cursor.m_pos = Vector2{x, y};
    if (cursor.m_dragFrame) {
        Vector2 pos = FrameCursorDragPos();
        FrameSetPos(cursor.m_dragFrame, &pos);
    }
}

void FrameCursorActivate(Frame*) {}

FrameId FrameDragBegin(uint32_t styles, FFrameProc frameProc, void* createParam,
                       const Vector2* size, const Vector2* grab) {
    CFrameCursorState& cursor = FrameCursorCtx();
    ASSERT_TEXT(frameProc && !cursor.m_dragFrame, "frameProc && !s_dragFrame");
    ASSERT(size && grab);
    FrameId id = FrameCreate(FRAME_ID_ROOT, styles | FRAME_STYLE_POPUP, FRAME_CODE_DRAG, frameProc,
                             createParam, nullptr);
    if (!FrameIsValid(id))
        return 0;   // its own creation messages destroyed it
    cursor.m_dragFrame = id;
    cursor.m_dragOffset = *grab;
    FrameMouseSetFlags(id, 0, 0xffffffffu);   // it never takes the mouse
    Vector2 pos = FrameCursorDragPos();
    FrameSetRectAnchored(id, &pos, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    return id;
}

void FrameDragEnd() {
    CFrameCursorState& cursor = FrameCursorCtx();
    FrameId id = cursor.m_dragFrame;
    if (!id)
        return;
    cursor.m_dragFrame = 0;
    FrameDestroy(id);
}

uint32_t FrameCursorIsDragFrame(FrameId frameId) {
    return frameId && frameId == FrameCursorCtx().m_dragFrame ? 1 : 0;
}

FrameId FrameCursorGetDragFrame() {
    return FrameCursorCtx().m_dragFrame;
}

void FrameCursorOnDestroy(Frame* frame) {
    CFrameCursorState& cursor = FrameCursorCtx();
    if (frame->m_id == cursor.m_dragFrame)
        cursor.m_dragFrame = 0;   // destroyed by someone else: forget it
}

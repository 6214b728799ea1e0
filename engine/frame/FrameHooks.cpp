// engine/frame/FrameHooks.cpp: the points where the frame life cycle tells the keyboard, mouse,
// cursor, content, render cache, text, timer, tip, rect, layout and non-client units. Each does
// nothing until its unit takes it over; the call order lives in FrameLife.cpp and FrameSetState.
#include "engine/frame/FrameInt.h"

void FrameCacheOnNewFrame(Frame*) {}
void FrameCacheDrawOrderChanged() {}
void FrameContentOnCreate(Frame*) {}
void FrameKeyOnCreate(Frame*) {}
void FrameMouseOnCreate(Frame*) {}
void FrameKeyOnDestroyBegin(Frame*) {}
void FrameMouseOnDestroyBegin(Frame*) {}
void FrameTipOnDestroy(Frame*) {}
void FrameTimerOnDestroy(Frame*) {}
void FrameNcOnDestroy(Frame*) {}
void FrameMouseOnDestroyEnd(Frame*) {}
void FrameKeyOnDestroyEnd(Frame*) {}
void FrameCursorOnDestroy(Frame*) {}
void FrameContentOnDestroy(Frame*) {}
void FrameCacheOnDestroy(Frame*) {}
void FrameCacheOnState(Frame*, uint32_t, uint32_t) {}
void FrameContentOnState(Frame*, uint32_t, uint32_t) {}
void FrameKeyOnState(Frame*, uint32_t, uint32_t) {}
void FrameMouseOnState(Frame*, uint32_t, uint32_t) {}
void FrameMouseHoverInvalidate() {}
void FrameCacheDrawListRebuild() {}
FrameId FrameCursorGetDragFrame() {
    return 0;
}
void FrameContentOnRect(Frame*, uint32_t) {}
void FrameScreenReapply() {}

// engine/frame/FrameHooks.cpp: the points where the frame life cycle tells the keyboard, mouse,
// cursor, content, render cache, text, timer, tip, rect, layout and non-client units. Each does
// nothing until its unit takes it over; the call order lives in FrameLife.cpp and FrameSetState.
#include "engine/frame/FrameInt.h"

void FrameCacheOnNewFrame(CFrame*) {}
void FrameCacheDrawOrderChanged() {}
void FrameContentOnCreate(CFrame*) {}
void FrameKeyOnCreate(CFrame*) {}
void FrameMouseOnCreate(CFrame*) {}
void FrameKeyOnDestroyBegin(CFrame*) {}
void FrameMouseOnDestroyBegin(CFrame*) {}
void FrameTextOnDestroy(CFrame*) {}
void FrameTipOnDestroy(CFrame*) {}
void FrameTimerOnDestroy(CFrame*) {}
void FrameNcOnDestroy(CFrame*) {}
void FrameMouseOnDestroyEnd(CFrame*) {}
void FrameKeyOnDestroyEnd(CFrame*) {}
void FrameCursorOnDestroy(CFrame*) {}
void FrameContentOnDestroy(CFrame*) {}
void FrameCacheOnDestroy(CFrame*) {}
void FrameCacheOnState(CFrame*, uint32_t, uint32_t) {}
void FrameContentOnState(CFrame*, uint32_t, uint32_t) {}
void FrameKeyOnState(CFrame*, uint32_t, uint32_t) {}
void FrameMouseOnState(CFrame*, uint32_t, uint32_t) {}
void FrameTextOnState(CFrame*, uint32_t, uint32_t) {}
void FrameMouseHoverInvalidate() {}
void FrameCacheDrawListRebuild() {}
FrameId FrameCursorGetDragFrame() {
    return 0;
}
void FrameContentOnRect(CFrame*, uint32_t) {}
float FrameLayoutGapHeight() {
    return 0.0f;
}

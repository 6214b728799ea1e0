// Stand-ins for the compass's parts that are not built yet: the mini-map, the markers, the
// targets and the canvas. Each records its call (platform/stub/Stub.h); the creators make
// nothing, so the compass runs with its face and its hero-flag ring alone.
#include "platform/stub/Stub.h"
#include "qv/ui/game/compass/CompassInt.h"

// Lets callers of the compass part operations in CompassInt.h link and run without those parts.
// Each function leaves its parameters unnamed and unread, so the null pointers its creators return
// can be passed back into the other calls. The queries give fixed empty answers: 0 for an id,
// false for a test. No state is held between calls, so nothing here depends on call order, and an
// earlier set never changes a later answer.
CompassMap* CompassMapCreate(const RectF&) {
    StubRecord("CompassMapCreate");
    return nullptr;
}

void CompassMapSetRect(CompassMap*, const RectF&) {
    StubRecord("CompassMapSetRect");
}

void CompassMapAddContent(CompassMap*, FrameId) {
    StubRecord("CompassMapAddContent");
}

void CompassMapUpdate(CompassMap*, const Vector2&, const Vector2&) {
    StubRecord("CompassMapUpdate");
}

// Frees nothing, matching a creator that allocates nothing.
void CompassMapDestroy(CompassMap*) {
    StubRecord("CompassMapDestroy");
}

CompassMarkers* CompassMarkersCreate(const RectF&) {
    StubRecord("CompassMarkersCreate");
    return nullptr;
}

void CompassMarkersSetRect(CompassMarkers*, const RectF&) {
    StubRecord("CompassMarkersSetRect");
}

void CompassMarkersAddContent(CompassMarkers*, FrameId) {
    StubRecord("CompassMarkersAddContent");
}

void CompassMarkersUpdate(CompassMarkers*, const Vector2&, const Vector2&) {
    StubRecord("CompassMarkersUpdate");
}

void CompassMarkersRefresh(CompassMarkers*) {
    StubRecord("CompassMarkersRefresh");
}

void CompassMarkersOnChanged(CompassMarkers*, uint32_t) {
    StubRecord("CompassMarkersOnChanged");
}

// Answers 0, the header's value for no marker, and leaves the marker point unwritten, so a caller
// may read that point only after a nonzero answer.
uint32_t CompassMarkersPick(CompassMarkers*, const Vector2&, Vector2*) {
    StubRecord("CompassMarkersPick");
    return 0;
}

// False for every world point, as if no marker were near.
bool CompassMarkersNear(CompassMarkers*, const Vector2&) {
    StubRecord("CompassMarkersNear");
    return false;
}

void CompassMarkersSetHovered(CompassMarkers*, uint32_t) {
    StubRecord("CompassMarkersSetHovered");
}

void CompassMarkersDestroy(CompassMarkers*) {
    StubRecord("CompassMarkersDestroy");
}

CompassTargets* CompassTargetsCreate(FrameId, const RectF&) {
    StubRecord("CompassTargetsCreate");
    return nullptr;
}

void CompassTargetsSetRect(CompassTargets*, const RectF&) {
    StubRecord("CompassTargetsSetRect");
}

void CompassTargetsAddContent(CompassTargets*, FrameId) {
    StubRecord("CompassTargetsAddContent");
}

void CompassTargetsUpdate(CompassTargets*, const Vector2&, const Vector2&, const Vector2&, float) {
    StubRecord("CompassTargetsUpdate");
}

// The quest id, position and effect are dropped, so CompassTargetsGetQuest still answers 0 after
// this call.
void CompassTargetsSetQuest(CompassTargets*, uint32_t, const Vector2&, uint32_t) {
    StubRecord("CompassTargetsSetQuest");
}

void CompassTargetsClearQuest(CompassTargets*) {
    StubRecord("CompassTargetsClearQuest");
}

uint32_t CompassTargetsGetQuest(const CompassTargets*) {
    StubRecord("CompassTargetsGetQuest");
    return 0;
}

void CompassTargetsDestroy(CompassTargets*) {
    StubRecord("CompassTargetsDestroy");
}

// The flag image list is neither kept nor released here, so it stays entirely the caller's to
// manage.
CompassCanvas* CompassCanvasCreate(FrameId, const RectF&, HFrameImageList) {
    StubRecord("CompassCanvasCreate");
    return nullptr;
}

void CompassCanvasSetRect(CompassCanvas*, const RectF&) {
    StubRecord("CompassCanvasSetRect");
}

void CompassCanvasAddContent(CompassCanvas*, FrameId) {
    StubRecord("CompassCanvasAddContent");
}

void CompassCanvasTick(CompassCanvas*, const Vector2&, const Vector2&) {
    StubRecord("CompassCanvasTick");
}

// With false for every point, a caller that asks here first finds no point on the canvas.
bool CompassCanvasHitTest(CompassCanvas*, const Vector2&) {
    StubRecord("CompassCanvasHitTest");
    return false;
}

// Begins neither a stroke nor a placement, whatever `placing` says, so the continue and end calls
// have nothing to finish.
void CompassCanvasBeginStrokeOrPlace(CompassCanvas*, const Vector2&, bool, uint32_t) {
    StubRecord("CompassCanvasBeginStrokeOrPlace");
}

void CompassCanvasContinueStroke(CompassCanvas*, const Vector2&) {
    StubRecord("CompassCanvasContinueStroke");
}

void CompassCanvasEndStroke(CompassCanvas*, const Vector2&) {
    StubRecord("CompassCanvasEndStroke");
}

// Flag 8, which the header gives as clearing all flags, is treated like any other value here.
void CompassCanvasClearFlags(CompassCanvas*, uint32_t) {
    StubRecord("CompassCanvasClearFlags");
}

void CompassCanvasDropFlagInWorld(CompassCanvas*, const Vector2&, uint32_t) {
    StubRecord("CompassCanvasDropFlagInWorld");
}

void CompassCanvasPlaceFlagAt(CompassCanvas*, const Vector2&, uint32_t) {
    StubRecord("CompassCanvasPlaceFlagAt");
}

// The points are not read, so neither the count nor the array's lifetime matters.
void CompassCanvasSetPath(CompassCanvas*, uint32_t, const Vector2*) {
    StubRecord("CompassCanvasSetPath");
}

// The payload is never dereferenced, and the same holds for the ping and flag-moved handlers
// below.
void CompassCanvasOnStroke(CompassCanvas*, const void*) {
    StubRecord("CompassCanvasOnStroke");
}

void CompassCanvasOnPing(CompassCanvas*, const void*) {
    StubRecord("CompassCanvasOnPing");
}

void CompassCanvasOnFlagMoved(CompassCanvas*, uint32_t, const void*, bool) {
    StubRecord("CompassCanvasOnFlagMoved");
}

void CompassCanvasOnCalledTarget(CompassCanvas*, uint32_t) {
    StubRecord("CompassCanvasOnCalledTarget");
}

void CompassCanvasDestroy(CompassCanvas*) {
    StubRecord("CompassCanvasDestroy");
}

// qv/ui/game/compass/CompassInt.h: the compass's own record, its geometry and the operations of
// the objects it owns (face, mini-map, markers, targets, canvas, hero-flag ring). Private to
// qv/ui/game/compass; game view thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrModel.h"
#include "qv/ui/game/compass/CompassWnd.h"

// The AI command flags: 0 the party flag, 1..7 the heroes' in the character client's order.
constexpr uint32_t AI_COMMAND_FLAGS = 8;
constexpr uint32_t COMPASS_NO_FLAG = AI_COMMAND_FLAGS;

// The range circle: its radius as a share of the compass side, and the world units it stands for.
constexpr float COMPASS_RANGE_RADIUS = 0.40625f;
constexpr float COMPASS_RANGE_UNITS = 4500.0f;
constexpr float COMPASS_SIDE_UNITS = COMPASS_RANGE_UNITS / COMPASS_RANGE_RADIUS;
// The frame is 1.1 times as high as wide: the hero-flag buttons take the bottom tenth.
constexpr float COMPASS_ASPECT = 1.1f;

struct CompassAiControl;
struct CompassCanvas;
struct CompassMap;
struct CompassMarkers;
struct CompassModel;
struct CompassTargets;

struct CompassState {
    uint32_t armedFlag = COMPASS_NO_FLAG;
    float width = 0, height = 0;
    Vector2 direction = {0, 1};
    uint32_t startDrag = 0;
    uint32_t pendingKeyFlag = COMPASS_NO_FLAG;
    FrameId frameId = 0;
    uint32_t hoveredMarker = 0;
    SpringState2 centre = {0.5f, {0, 0}, {0, 0}, {0, 0}};
    CompassAiControl* aiControl = nullptr;
    CompassCanvas* canvas = nullptr;
    CompassModel* face = nullptr;
    CompassMap* map = nullptr;
    CompassMarkers* markers = nullptr;
    CompassTargets* targets = nullptr;
    HFrameImageList buttonImages = nullptr;
    HFrameImageList flagImages = nullptr;
};

// Geometry. The square compass rectangle at the top of a frame of size w x h; the size the frame
// takes for a proposed one; a world point's frame point and back, around centre C turned by D.
RectF CompassRectFromSize(float w, float h);
Vector2 CompassProposeSize(float w, float h);
Vector2 CompassWorldToFrame(const RectF& rect, const Vector2& centre, const Vector2& direction,
                            const Vector2& world);
Vector2 CompassFrameToWorld(const RectF& rect, const Vector2& centre, const Vector2& direction,
                            const Vector2& point);

// The face: one quad over the compass rectangle, its dial turned by the drawing direction.
CompassModel* CompassModelCreate(const RectF& rect);
void CompassModelSetRect(CompassModel* face, const RectF& rect);
void CompassModelAddContent(CompassModel* face, FrameId frame);
void CompassModelSetDirection(CompassModel* face, const Vector2& direction);
void CompassModelDestroy(CompassModel* face);
// The face's model, for tests.
HGrModel CompassModelGetModel(const CompassModel* face);

// The mini-map.
CompassMap* CompassMapCreate(const RectF& rect);
void CompassMapSetRect(CompassMap* map, const RectF& rect);
void CompassMapAddContent(CompassMap* map, FrameId frame);
void CompassMapUpdate(CompassMap* map, const Vector2& centre, const Vector2& direction);
void CompassMapDestroy(CompassMap* map);

// The map markers: pick answers the marker under a frame point (0 for none) and its frame point.
CompassMarkers* CompassMarkersCreate(const RectF& rect);
void CompassMarkersSetRect(CompassMarkers* markers, const RectF& rect);
void CompassMarkersAddContent(CompassMarkers* markers, FrameId frame);
void CompassMarkersUpdate(CompassMarkers* markers, const Vector2& centre, const Vector2& direction);
void CompassMarkersRefresh(CompassMarkers* markers);
void CompassMarkersOnChanged(CompassMarkers* markers, uint32_t markerId);
uint32_t CompassMarkersPick(CompassMarkers* markers, const Vector2& point, Vector2* markerPoint);
bool CompassMarkersNear(CompassMarkers* markers, const Vector2& world);
void CompassMarkersSetHovered(CompassMarkers* markers, uint32_t markerId);
void CompassMarkersDestroy(CompassMarkers* markers);

// The agents' dots, the current target, the player's arrow and the active quest's marker.
CompassTargets* CompassTargetsCreate(FrameId frame, const RectF& rect);
void CompassTargetsSetRect(CompassTargets* targets, const RectF& rect);
void CompassTargetsAddContent(CompassTargets* targets, FrameId frame);
void CompassTargetsUpdate(CompassTargets* targets, const Vector2& centre, const Vector2& direction,
                          const Vector2& storedDirection, float dt);
void CompassTargetsSetQuest(CompassTargets* targets, uint32_t questId, const Vector2& position,
                            uint32_t effect);
void CompassTargetsClearQuest(CompassTargets* targets);
uint32_t CompassTargetsGetQuest(const CompassTargets* targets);
void CompassTargetsDestroy(CompassTargets* targets);

// The strokes, pings and flags: `placing` begins a flag placement instead of a stroke.
CompassCanvas* CompassCanvasCreate(FrameId frame, const RectF& rect, HFrameImageList flagImages);
void CompassCanvasSetRect(CompassCanvas* canvas, const RectF& rect);
void CompassCanvasAddContent(CompassCanvas* canvas, FrameId frame);
void CompassCanvasTick(CompassCanvas* canvas, const Vector2& centre, const Vector2& direction);
bool CompassCanvasHitTest(CompassCanvas* canvas, const Vector2& point);
void CompassCanvasBeginStrokeOrPlace(CompassCanvas* canvas, const Vector2& point, bool placing,
                                     uint32_t flag);
void CompassCanvasContinueStroke(CompassCanvas* canvas, const Vector2& point);
void CompassCanvasEndStroke(CompassCanvas* canvas, const Vector2& point);
// flag 8 clears every placed flag.
void CompassCanvasClearFlags(CompassCanvas* canvas, uint32_t flag);
void CompassCanvasDropFlagInWorld(CompassCanvas* canvas, const Vector2& screenPoint, uint32_t flag);
void CompassCanvasPlaceFlagAt(CompassCanvas* canvas, const Vector2& world, uint32_t flag);
void CompassCanvasSetPath(CompassCanvas* canvas, uint32_t count, const Vector2* points);
void CompassCanvasOnStroke(CompassCanvas* canvas, const void* payload);
void CompassCanvasOnPing(CompassCanvas* canvas, const void* payload);
void CompassCanvasOnFlagMoved(CompassCanvas* canvas, uint32_t heroAgent, const void* point,
                              bool onMarker);
void CompassCanvasOnCalledTarget(CompassCanvas* canvas, uint32_t target);
void CompassCanvasDestroy(CompassCanvas* canvas);

// The hero-flag ring: Pick answers the button 0..3 under a frame point, or 8 (then `clear` tells
// the clear button), and whether the pick is refused.
CompassAiControl* CompassAiControlCreate(const Vector2& size, HFrameImageList images);
void CompassAiControlSetSize(CompassAiControl* control, const Vector2& size);
void CompassAiControlAddContent(CompassAiControl* control, FrameId frame);
bool CompassAiControlHitTest(CompassAiControl* control, const Vector2& point);
void CompassAiControlOnHover(CompassAiControl* control, FrameId frame, const Vector2& point);
void CompassAiControlOnLeave(CompassAiControl* control, FrameId frame, uint32_t entering);
uint32_t CompassAiControlPick(CompassAiControl* control, FrameId frame, const Vector2& point,
                              uint32_t* clear, uint32_t* refused);
bool CompassAiControlIsAvailable(CompassAiControl* control, uint32_t flag);
// The images the ring shows: buttons 0..3, then the clear button (of the compass's button list).
constexpr uint32_t COMPASS_RING_IMAGES = 5;
void CompassAiControlImages(CompassAiControl* control, FrameId frame,
                            uint32_t images[COMPASS_RING_IMAGES]);
uint32_t CompassAiControlButtonImage(uint32_t button, bool hovered, bool armed, bool placed,
                                     bool available);
uint32_t CompassAiControlClearImage(bool anyPlaced, bool hovered);
void CompassAiControlDestroy(CompassAiControl* control);
// The agent of the hero whose flag is flag (1..7); 0 when there is no such hero.
uint32_t CompassFlagHeroAgent(uint32_t flag);

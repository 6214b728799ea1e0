// qv/ui/game/map/MapWindowInt.h: the world map window's camera and its layers, for the window,
// its layers and their tests. Private to qv/ui/game/map.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "qv/ui/game/map/MapHelpers.h"

// The view of the window, in map pixels (y down). The follow camera belongs to a floating window
// and zooms with the player; the fixed one shows the current map at scale 1 beside its place on
// the world map.
class MapCamera {
public:
    virtual ~MapCamera() = default;
    // The visible size and centre cut to the part of the frame on the screen.
    virtual void Fit(Vector2* size, Vector2* centre) {}
    virtual float GetZoom() = 0;
    virtual uint32_t IsFloating() = 0;
    virtual void SetCenter(const Vector2& point, bool jump) = 0;

    Vector2 followPoint = {0, 0};
    FrameId frameId = 0;
    float width = 0, height = 0;
    SpringState2 damp = {1.0f, {}, {}, {}};   // value: the visible centre
    MapRect clampRect = {};
    uint32_t world = 0;
    MapRect mapRect = {};
};

// fixed: the world map control's child (MAP_WINDOW_STYLE_FIXED).
MapCamera* MapCameraCreate(FrameId frame, bool fixed);
Vector2 MapCameraCenter(const MapCamera& camera);
Vector2 MapCameraVisibleSize(MapCamera& camera);
// The visible rectangle, cut by Fit to the part of the frame on the screen.
RectF MapCameraVisibleRect(MapCamera& camera);
Vector2 MapCameraClampCenter(MapCamera& camera, const Vector2& point);
// A mouse position (-1..1 across the frame, y up) in map pixels.
Vector2 MapCameraFrameToMap(MapCamera& camera, const Vector2& normalized);
Vector2 MapCameraMapToWorld(const MapCamera& camera, const Vector2& map);
// The view and projection that put map pixels (built at (x, -y)) on the window.
void MapCameraApplyTransforms(MapCamera& camera);
// The focus agent's (or focused marker's) place in map pixels; kept when there is neither.
Vector2 MapCameraUpdateFollowPoint(MapCamera& camera);
// Stores the zoom (kept within [1, 3.5]) and recentres on the target.
void MapCameraSetZoom(MapCamera& camera, float zoom);

// What the window draws over its background; every operation's default does nothing.
class MapLayer {
public:
    explicit MapLayer(MapCamera* camera) : m_camera(camera) {}
    virtual ~MapLayer() = default;
    MapLayer(const MapLayer&) = delete;
    MapLayer& operator=(const MapLayer&) = delete;

    virtual void Tick(float elapsed) {}
    // Nonzero when the layer took the press.
    virtual uint32_t OnPress(const FrameMouseMsg& mouse) { return 0; }
    virtual void OnHover(const FrameMouseMsg& mouse) {}
    virtual void OnUiMessage(uint32_t msgId, const void* payload) {}
    virtual void OnZoomChanged() {}
    virtual void Draw() {}
    virtual void DrawOver() {}

protected:
    MapCamera* m_camera;
};

// The window's instance record.
struct MapWindowState {
    uint32_t dragging = 0;
    Vector2 dragLast = {0, 0};   // normalized window coordinates
    FrameId frameId = 0;
    Vector2 lastFollow = {0, 0};
    std::vector<MapLayer*> layers;   // drawing order
    float arrowAlpha = 1.0f;
    HGrModel arrow = nullptr;
    float followHold = 0;   // seconds before the view may follow the player again
    MapCamera* camera = nullptr;
    Vector2 anchor = {0, 0};   // the callout's, in the parent's coordinates
};

// The layers, in the window's order. Each may come back null (not built, or nothing to show).
MapLayer* MapWindowViewLayerCreate(MapCamera* camera);
MapLayer* MapWindowLocalImageLayerCreate(MapCamera* camera);
MapLayer* MapWindowHeroFlagLayerCreate(MapCamera* camera);
MapLayer* MapWindowMarkerLayerCreate(MapCamera* camera, FrameId frame);
MapLayer* MapWindowAgentLayerCreate(MapCamera* camera, FrameId frame);

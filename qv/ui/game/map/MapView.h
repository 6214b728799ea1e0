// qv/ui/game/map/MapView.h: the drawing engine of one world of the world map. Its host (the map
// window's view layer, the world map control) embeds one view, ticks it, moves it and asks it to
// draw; the view owns every renderer object of the world: parchment, satellite tiles whose alpha
// shows the explored area, the detailed chunk images that stream in around the visible rectangle,
// the frontier, paper and drifting overlays, the walked trail, the edge shade and two markers.
// Rectangles are in map pixels (y down) unless said otherwise. Game view thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "qv/ui/game/map/MapHelpers.h"

struct MapView;

// Art of the view, by archive file id: the trail's dot, the markers (left half the quest's sign,
// right half the arrow toward it), the paper over the world.
enum : uint32_t {
    MAP_VIEW_ART_TRAIL = 66630,
    MAP_VIEW_ART_MARKERS = 111829,
    MAP_VIEW_ART_PAPER = 72168,
};

// MapViewCreate's flags.
enum : uint32_t {
    MAP_VIEW_ANIMATED = 0x1,   // the two drifting overlays (the world map control)
};

MapView* MapViewCreate(uint32_t world, uint32_t flags);
void MapViewDestroy(MapView* view);
// The clock, chunk loading (one a tick), fading and eviction, the overlays' drift, the turning
// marker.
void MapViewTick(MapView* view, float elapsed);
// Queues the world's layers with the view transform of the view rectangle; then the marker.
void MapViewDraw(MapView* view);
void MapViewDrawMarker(MapView* view);
// The area whose chunks must be loaded; the visible chunk set is brought up to date at once.
void MapViewSetChunkRect(MapView* view, const RectF& rect);
// The area the draw maps onto the viewport; the edge shade grows to cover it.
void MapViewSetViewRect(MapView* view, const RectF& rect);
// The scroll bounds; the edge shade is rebuilt when they change.
void MapViewSetBounds(MapView* view, const RectF& rect);
// The current game map's rectangle on the world map (the trail, marker 0's direction).
void MapViewSetMapRect(MapView* view, const MapRect& rect);
// Both in [0, 1].
void MapViewSetTransparency(MapView* view, float transparency);
void MapViewSetDetail(MapView* view, float amount);
void MapViewSetMarkerScale(MapView* view, float scale);
void MapViewShowTrail(MapView* view, uint32_t show);
void MapViewSetPlayerPos(MapView* view, const Vector2& pos);
// Marker 0 points away from the map (or the player); marker 1 turns. (+inf, +inf): absent.
void MapViewSetMarkers(MapView* view, int32_t owner, const Vector2& pos0, const Vector2& pos1);
void MapViewClearMarkers(MapView* view);
void MapViewRebuildFrontier(MapView* view);
// The explored bitmap read again around the rectangle: loaded chunks' geometry and the satellite
// tiles' alpha there.
void MapViewUpdateExplored(MapView* view, const RectF& rect);

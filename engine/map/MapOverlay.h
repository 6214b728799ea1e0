// engine/map/MapOverlay.h: the overlays a map lays on its ground (the HMapOverlay functions are in
// engine/map/Map.h): the object behind a handle and the map's list of them. The thread of the
// event context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"
#include "engine/map/Map.h"

struct Map;

enum : uint32_t {
    MAP_OVERLAY_PARAMS = 7,
    // Layer flags.
    MAP_OVERLAY_LAYER_PULSE = 0x1,
    MAP_OVERLAY_LAYER_TINT = 0x2,   // the texture modulated by the overlay's colour and alpha
    MAP_OVERLAY_LAYER_SCALE = 0x4,
    MAP_OVERLAY_LAYER_STAGE = 0x8,
    MAP_OVERLAY_LAYER_SPIN = 0x10,
    // Overlay flags.
    MAP_OVERLAY_DISC = 0x1,
    MAP_OVERLAY_REBUILD = 0x2,
    MAP_OVERLAY_HIDDEN = 0x4,
};

// Layer parameters, by index.
enum : uint32_t {
    MAP_OVERLAY_PULSE_DEPTH,
    MAP_OVERLAY_PULSE_PHASE,
    MAP_OVERLAY_PULSE_RATE,
    MAP_OVERLAY_SCALE_DEPTH,
    MAP_OVERLAY_SCALE_PHASE,
    MAP_OVERLAY_SCALE_RATE,
    MAP_OVERLAY_SPIN_RATE,
};

struct MapOverlayLayer {
    HHandle texture = nullptr;   // a duplicate the layer owns
    uint32_t flags = 0;
    float params[MAP_OVERLAY_PARAMS] = {};
};

struct MapOverlay : CRefObject {
    ~MapOverlay() override;

    uint32_t hash = 0;                         // of the ground patch's vertices
    uint8_t color[4] = {255, 255, 255, 255};   // red, green, blue, alpha (0 hides it)
    float sin = 0, cos = 1;
    uint32_t flags = 0;
    HHandle geoset = nullptr;   // the current ground patch
    TArray<MapOverlayLayer> layers;
    HHandle material = nullptr;
    HHandle model = nullptr;   // null while there is no patch
    PathPoint position = {};
    float radius = 0;   // half the rectangle's diagonal, or the disc's radius
    RectF rect = {};    // around the position
    float scaleU = 0, scaleV = 0;
    float userScale = 1;
    bool placed = false;   // a position was given
    TLink link;
};

struct MapOverlayList {
    MapOverlayList();
    ~MapOverlayList();
    MapOverlayList(const MapOverlayList&) = delete;
    MapOverlayList& operator=(const MapOverlayList&) = delete;

    double time = 0;   // seconds since the list was last empty
    TList<MapOverlay> list;
    uint32_t refreshAll = 0;
};

// The object behind a handle (asserts on a handle of another kind).
MapOverlay* MapOverlayFromHandle(HMapOverlay overlay);

// Stand-in for the parts of the map module still to come: records its calls, draws no overlays
// and keeps only the textures of those the callers make.
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Overlays on the ground are still to come: nothing is drawn.
void MapOverlaysRefreshAll() {
    StubRecord("MapOverlaysRefreshAll");
}

// The list is only read: the record holds how many models it already had on entry, and none is
// added. The map and the seconds go unused.
void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models) {
    StubRecordf("MapOverlaysCollect", "%u", models->Count());
}

// The overlay keeps its layers' textures for the callers that draw into them.
namespace {
// Holds one handle of its own for each non-null texture and gives them back when the object is
// destroyed. An empty layer keeps a null slot, so a layer's number is its index in the array.
struct MapOverlayStandIn : CRefObject {
    TArray<HHandle> textures;
    ~MapOverlayStandIn() override {
        for (HHandle texture : textures)
            HandleReleaseSafe(texture);
    }
};
// Creation and lookup must pass the same key, since OverlayGet casts the result to
// MapOverlayStandIn unchecked.
constexpr uint32_t OVERLAY_KEY = HandleKey("ovrl");

// Fixes the number of layers for the overlay's life, as no later call adds a slot. Textures {A,
// null, B} with a count of 3 give slots 0 to 2 and two duplicated handles.
HMapOverlay OverlayCreate(uint32_t layerCount, const HHandle* textures) {
    auto* overlay = new MapOverlayStandIn;
    for (uint32_t i = 0; i < layerCount; ++i)
        overlay->textures.Add(textures[i] ? HandleDuplicate(textures[i]) : nullptr);
    return HandleCreate(overlay, "HMapOverlay", OVERLAY_KEY);
}

MapOverlayStandIn* OverlayGet(HMapOverlay overlay) {
    return static_cast<MapOverlayStandIn*>(HandleGet(overlay, OVERLAY_KEY));
}
}   // namespace

// The rectangle is recorded but not kept, and the last array is ignored.
HMapOverlay MapOverlayCreateRect(const RectF& rect, uint32_t layerCount, const HHandle* textures,
                                 const uint32_t*) {
    StubRecordf("MapOverlayCreateRect", "%g,%g,%g,%g", double(rect.x0), double(rect.y0),
                double(rect.x1), double(rect.y1));
    return OverlayCreate(layerCount, textures);
}

HMapOverlay MapOverlayCreateCircle(float radius, uint32_t layerCount, const HHandle* textures,
                                   const uint32_t*) {
    StubRecordf("MapOverlayCreateCircle", "%g", double(radius));
    return OverlayCreate(layerCount, textures);
}

// A non-null result is a fresh duplicate that the caller must release; an empty layer gives null.
HHandle MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer) {
    MapOverlayStandIn* object = OverlayGet(overlay);
    ASSERT_TEXT(layer < object->textures.Count(), "index < m_count");
    HHandle texture = object->textures[layer];
    return texture ? HandleDuplicate(texture) : nullptr;
}

// The overlay takes its own duplicate, so the caller still owns the handle it passed. Null empties
// the layer but leaves its slot.
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layer, HHandle texture) {
    MapOverlayStandIn* object = OverlayGet(overlay);
    ASSERT_TEXT(layer < object->textures.Count(), "layerIndex < m_layerArray.Count()");
    HandleReleaseSafe(object->textures[layer]);
    object->textures[layer] = texture ? HandleDuplicate(texture) : nullptr;
    StubRecordf("MapOverlaySetLayerTexture", "%u", layer);
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t color[4]) {
    // Only the lookup itself matters here; nothing in the overlay changes.
    OverlayGet(overlay);
    StubRecordf("MapOverlaySetColor", "%u,%u,%u,%u", color[0], color[1], color[2], color[3]);
}

void MapOverlaySetPosition(HMapOverlay overlay, const PathPoint& position, const float[2]) {
    OverlayGet(overlay);
    StubRecordf("MapOverlaySetPosition", "%g,%g,%u", double(position.x), double(position.y),
                position.plane);
}

void MapOverlaySetRect(HMapOverlay overlay, const RectF& rect) {
    OverlayGet(overlay);
    StubRecordf("MapOverlaySetRect", "%g,%g,%g,%g", double(rect.x0), double(rect.y0),
                double(rect.x1), double(rect.y1));
}

void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count,
                              const MapOverlayLayerParam* params) {
    MapOverlayStandIn* object = OverlayGet(overlay);
    // One record per entry, so a count of 0 leaves none. Values are not stored.
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(params[i].layer < object->textures.Count(),
                    "ptr->layerIndex < m_layerArray.Count()");
        StubRecordf("MapOverlaySetLayerParams", "%u,%u,%g", params[i].layer, params[i].param,
                    double(params[i].value));
    }
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    OverlayGet(overlay);
    StubRecordf("MapOverlaySetRadius", "%g", double(radius));
}

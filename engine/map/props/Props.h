// engine/map/props/Props.h: the placed models of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Props;

Props* PropsCreate(const RectF& rect);
Props* PropsLoad(uint32_t bytes, const void* body, const char16_t* names);
bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest);
void PropsDestroy(Props* props);
void PropsSetFadeEnabled(Props* props, uint32_t enabled);
void PropsSetDetailLevel(uint32_t level);

// The index of the prop with an id, -1 when none has it.
int32_t PropsFindById(Props* props, uint32_t id);
// The model of a prop by index, null when it has none.
HHandle PropsGetModel(Props* props, uint32_t index);
// The nearest collision layer that start + t direction, t < *distance, hits: the prop's index
// and 1-based layer, *distance lowered to the hit.
bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                           float* distance, uint32_t* propIndex, uint32_t* layer);
// The height of a prop's walkable layer (numbered from 0, as the path map numbers them) under a
// disc at the point.
bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer, const Vector3& point,
                           float radius, float* height);

// Tests: a test double's answers in the stand-in's place (engine/map/props/tests/PropsDouble.h).
// Null: the stand-in's own, which has no props.
struct PropsOverride {
    bool (*intersect)(const Vector3& start, const Vector3& direction, float* distance,
                      uint32_t* propIndex, uint32_t* layer);
    bool (*layerHeight)(uint32_t propIndex, uint32_t layer, const Vector3& point, float* height);
    int32_t (*findById)(uint32_t id);
};
void PropsSetOverride(const PropsOverride* override);

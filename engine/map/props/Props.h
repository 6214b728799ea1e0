// engine/map/props/Props.h: the placed models of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Props;
struct PathCollisionPoint;
struct CubeMap;

Props* PropsCreate(const RectF& rect);
// The props of a Bloated Props chunk over the map rectangle; null when the chunk is damaged.
// keepPathData keeps the outlines the path build reads (the second half of a conversion).
Props* PropsImport(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names,
                   uint32_t keepPathData);
// Appends the Bloated chunk of a Stripped one, deriving the props' collision outlines from their
// models' collision files; false when the Stripped chunk is damaged.
bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest);
void PropsDestroy(Props* props);
// Disabled (during a cinematic) no prop fades, and faded props return.
void PropsSetFadeEnabled(Props* props, uint32_t enabled);
// Process-wide: 1 by default, 2 for high detail; the view distance of props created after it.
void PropsSetDetailLevel(uint32_t level);
// The map's cube maps, of which props flagged for one take the nearest when their model is made.
void PropsSetCubeMap(Props* props, CubeMap* cubeMap);

// The index of the prop with an id, -1 when none has it.
int32_t PropsFindById(Props* props, uint32_t id);
uint32_t PropsGetCount(Props* props);
// A new handle of a prop's model (the caller releases it), null when it has none; and the
// model's file name.
HHandle PropsGetModel(Props* props, uint32_t index);
const char16_t* PropsGetModelName(Props* props, uint32_t index);
// A cheap test against a prop's bounding cylinder, then one against the render models it gave
// the current frame; each lowers *distance to its hit.
bool PropsIntersectBounds(Props* props, uint32_t index, const Vector3& start,
                          const Vector3& direction, float* distance);
bool PropsIntersectRenderModels(Props* props, uint32_t index, const Vector3& start,
                                const Vector3& direction, float* distance);
// A prop's look and animation: a texture slot restored from its source, a sequence played, a
// colour adjustment {brightness, contrast, hue, saturation, lightness}; and the props' next
// diagnostic display mode.
void PropsBlitTexture(Props* props, uint32_t index, uint32_t slot);
void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequence, uint32_t flags);
void PropsSetColorAdjust(Props* props, uint32_t index, const float adjust[5]);
void PropsCycleVisMode(Props* props);
// A callback that dresses a prop's texture (slot 2, else slot 1) with a value; value 0 removes
// it. Props with the same value share the first callback given for it.
using FPropsTextureCallback = void (*)(HHandle texture, uint32_t value, uint32_t fromSlot2);
void PropsSetTextureCallback(Props* props, uint32_t index, uint32_t value,
                             FPropsTextureCallback callback);
// The nearest collision layer that start + t direction, t < *distance, hits: the prop's index
// and 1-based layer, *distance lowered to the hit.
bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                           float* distance, uint32_t* propIndex, uint32_t* layer);
// The height of a prop's walkable layer (numbered from 0, as the path map numbers them) under a
// disc at the point.
bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer, const Vector3& point,
                           float radius, float* height);

// What the line-of-sight build reads of every placed prop, in prop order: its model file's name,
// its placement (ModelBuildRows' inputs), its id (-1 for none), its flags (bit 7 keeps it out of
// the sight data) and its index. Appended to the array; names live as long as the props.
struct PropSightRecord {
    const char16_t* modelName;
    Vector3 position;
    Vector3 forward, up;
    float scale;
    uint32_t id;
    uint32_t flags;
    uint32_t propIndex;
};
void PropsGetSightRecords(Props* props, TArray<PropSightRecord>* records);

// The frame: the camera that culls and fades the props, and their models (mode 0 the view, 1 the
// water reflection) appended to models, the props' own until their next pass; extra, when given,
// gets a new handle (the caller releases it) of each model of props drawn with post-processing.
// The number of props the view pass processed.
void PropsUpdateCamera(Props* props, const Vector3& eye, const Vector3& target, float viewDistance);
uint32_t PropsRenderFrame(Props* props, uint32_t mode, float seconds, uint32_t frameCount,
                          TArray<HHandle>* models, TArray<HHandle>* extra);

// The path build's input: every prop's pathing outlines and portal point pairs appended after the
// map's own, and one prop index per path map (entry 0 present, not used for the ground).
void PropsGetPathPoints(Props* props, TArray<PathCollisionPoint>* points,
                        TArray<Vector2>* portalPoints);
void PropsGetPathPolygonProps(Props* props, TArray<uint16_t>* propList);

// The props as the map's queries reach them. One interface: its program implementation forwards
// to the functions above, the double of engine/map/props/tests (PropsDouble.h) scripts the
// answers. Main context thread; the installed interface is not owned.
class PropsQueries {
public:
    virtual int32_t PropsFindById(Props* props, uint32_t id) = 0;
    virtual uint32_t PropsGetCount(Props* props) = 0;
    virtual bool PropsIntersectBounds(Props* props, uint32_t index, const Vector3& start,
                                      const Vector3& direction, float* distance) = 0;
    virtual bool PropsIntersectRenderModels(Props* props, uint32_t index, const Vector3& start,
                                            const Vector3& direction, float* distance) = 0;
    virtual bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                                       float* distance, uint32_t* propIndex, uint32_t* layer) = 0;
    virtual bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer,
                                       const Vector3& point, float radius, float* height) = 0;

protected:
    ~PropsQueries() = default;
};

PropsQueries& PropsGetQueries();
// Tests install their double; null puts the props back.
void PropsSetQueries(PropsQueries* queries);

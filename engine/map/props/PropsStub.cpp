// Stand-in for the placed models of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands. It has no props, unless a test double answers
// in its place.
#include "engine/map/props/Props.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Answers the props calls without reading any map data. Many calls are only recorded with some of
// their arguments, while the id, count, intersection and height queries go to the installed
// override, or report nothing found when there is none. PropsCreate and PropsLoad allocate an
// object that PropsDestroy frees. The override is shared by all Props objects, and the handle is
// not passed on to it.
struct Props {
    uint32_t unused = 0;
};

namespace {

const PropsOverride* s_override = nullptr;   // main context thread only

}   // namespace

Props* PropsCreate(const RectF& rect) {
    StubRecord("PropsCreate");
    return new Props;
}

// Neither body nor names is read; the caller owns the result and releases it through PropsDestroy.
Props* PropsLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("PropsLoad", "%u", bytes);
    return new Props;
}

bool PropsBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest) {
    StubRecordf("PropsBloat", "%u", bytes);
    return true;
}

void PropsDestroy(Props* props) {
    ASSERT(props);
    StubRecord("PropsDestroy");
    delete props;
}

void PropsSetFadeEnabled(Props* props, uint32_t enabled) {
    StubRecordf("PropsSetFadeEnabled", "%u", enabled);
}

void PropsSetDetailLevel(uint32_t level) {
    StubRecordf("PropsSetDetailLevel", "%u", level);
}

void PropsGetSightRecords(Props* props, TArray<PropSightRecord>* records) {
    StubRecordf("PropsGetSightRecords", "%u", records->Count());
}

int32_t PropsFindById(Props* props, uint32_t id) {
    return s_override ? s_override->findById(id) : -1;
}

uint32_t PropsGetCount(Props* props) {
    return s_override ? s_override->count() : 0;
}

// Null even for an index below the count an override reports, so a loop over PropsGetCount must
// cope with props that have no model.
HHandle PropsGetModel(Props* props, uint32_t index) {
    return nullptr;
}

const char16_t* PropsGetModelName(Props* props, uint32_t index) {
    return nullptr;
}

bool PropsIntersectBounds(Props* props, uint32_t index, const Vector3& start,
                          const Vector3& direction, float* distance) {
    // A hit at 0 counts. Unlike PropsIntersectRenderModels, this neither compares the hit with
    // *distance nor writes it there.
    return s_override && s_override->renderHit(index) >= 0;
}

bool PropsIntersectRenderModels(Props* props, uint32_t index, const Vector3& start,
                                const Vector3& direction, float* distance) {
    float hit = s_override ? s_override->renderHit(index) : -1;
    // *distance is both limit and result, so it must be set before the call. With a limit of 10, a
    // hit at 4 returns true and lowers it to 4, while a hit at 10 returns false. Passing the same
    // variable for one prop after another therefore keeps the nearest hit.
    if (hit < 0 || hit >= *distance)
        return false;
    *distance = hit;
    return true;
}

void PropsBlitTexture(Props* props, uint32_t index, uint32_t slot) {
    StubRecordf("PropsBlitTexture", "%u, %u", index, slot);
}

void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequence, uint32_t flags) {
    StubRecordf("PropsPlaySequence", "%u, %u, %u", index, sequence, flags);
}

void PropsSetColorAdjust(Props* props, uint32_t index, const float adjust[5]) {
    StubRecordf("PropsSetColorAdjust", "%u, %g", index, double(adjust[0]));
}

void PropsCycleVisMode(Props* props) {
    StubRecord("PropsCycleVisMode");
}

bool PropsIntersectSegment(Props* props, const Vector3& start, const Vector3& direction,
                           float* distance, uint32_t* propIndex, uint32_t* layer) {
    // Without an override the outputs keep the values they came with.
    return s_override && s_override->intersect(start, direction, distance, propIndex, layer);
}

bool PropsQueryLayerHeight(Props* props, uint32_t propIndex, uint32_t layer, const Vector3& point,
                           float radius, float* height) {
    return s_override && s_override->layerHeight(propIndex, layer, point, height);
}

// Keeps the pointer, not a copy, so the object must outlive its use here; null brings back the
// empty answers.
void PropsSetOverride(const PropsOverride* override) {
    s_override = override;
}

void PropsUpdateCamera(Props* props, const Vector3& eye, const Vector3& target,
                       float viewDistance) {
    StubRecordf("PropsUpdateCamera", "%g", double(viewDistance));
}

void PropsRenderFrame(Props* props, uint32_t mode, float seconds, uint32_t frameCount,
                      TArray<HHandle>* models, TArray<HHandle>* extra) {
    StubRecordf("PropsRenderFrame", "%u %u", mode, models->Count());
}

void PropsGetPathPoints(Props* props, TArray<PathCollisionPoint>* points,
                        TArray<Vector2>* portalPoints) {
    StubRecord("PropsGetPathPoints");
}

void PropsGetPathPolygonProps(Props* props, TArray<uint16_t>* propList) {
    StubRecord("PropsGetPathPolygonProps");
}

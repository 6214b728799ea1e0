// Prop answers that a test scripts, answered in place of the stand-in's.
#include "engine/map/props/tests/PropsDouble.h"

#include <vector>

#include "engine/map/props/Props.h"

namespace {

struct CPropsDouble {
    uint32_t id = 0;
    int32_t idIndex = -1;
    bool hits = false;
    uint32_t hitIndex = 0, hitLayer = 0;
    float hitDistance = 0;
    bool hasHeight = false;
    float height = 0;
    std::vector<float> renderHits;
};

CPropsDouble& PropsDouble() {
    static CPropsDouble s_double;
    return s_double;
}

bool PropsDoubleIntersect(const Vector3&, const Vector3&, float* distance, uint32_t* propIndex,
                          uint32_t* layer) {
    const CPropsDouble& d = PropsDouble();
    if (!d.hits || d.hitDistance >= *distance)
        return false;
    *distance = d.hitDistance;
    *propIndex = d.hitIndex;
    *layer = d.hitLayer;
    return true;
}

bool PropsDoubleLayerHeight(uint32_t, uint32_t, const Vector3&, float* height) {
    *height = PropsDouble().height;
    return PropsDouble().hasHeight;
}

int32_t PropsDoubleFindById(uint32_t id) {
    return id == PropsDouble().id ? PropsDouble().idIndex : -1;
}

uint32_t PropsDoubleCount() {
    return uint32_t(PropsDouble().renderHits.size());
}

float PropsDoubleRenderHit(uint32_t index) {
    const std::vector<float>& hits = PropsDouble().renderHits;
    return index < hits.size() ? hits[index] : -1;
}

CPropsDouble& PropsDoubleInstalled() {
    static const PropsOverride s_override = {PropsDoubleIntersect, PropsDoubleLayerHeight,
                                             PropsDoubleFindById, PropsDoubleCount,
                                             PropsDoubleRenderHit};
    PropsSetOverride(&s_override);
    return PropsDouble();
}

}   // namespace

void PropsDoubleReset() {
    PropsDoubleInstalled() = CPropsDouble{};
}

void PropsDoubleSetId(uint32_t id, int32_t propIndex) {
    PropsDoubleInstalled().id = id;
    PropsDouble().idIndex = propIndex;
}

void PropsDoubleSetHit(uint32_t propIndex, uint32_t layer, float distance) {
    CPropsDouble& d = PropsDoubleInstalled();
    d.hits = true;
    d.hitIndex = propIndex;
    d.hitLayer = layer;
    d.hitDistance = distance;
}

void PropsDoubleSetLayerHeight(bool found, float height) {
    PropsDoubleInstalled().hasHeight = found;
    PropsDouble().height = height;
}

void PropsDoubleSetRenderHits(const float* distances, uint32_t count) {
    PropsDoubleInstalled().renderHits.assign(distances, distances + count);
}

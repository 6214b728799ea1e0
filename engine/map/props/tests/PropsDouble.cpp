// Prop answers that a test scripts, answered in place of the stand-in's.
#include "engine/map/props/tests/PropsDouble.h"

#include <vector>

#include "engine/map/props/Props.h"

namespace {

// Keeps one set of scripted answers for the whole process and serves it through the PropsQueries
// interface. Each setter goes through PropsDoubleInstalled, which registers the query object and
// hands back the shared state to change. The queries read that state when they are called and
// ignore the Props they are given. Scripted values last until they are overwritten, so a test that
// needs a known start calls PropsDoubleReset first.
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

class CPropsDoubleQueries final : public PropsQueries {
public:
    int32_t PropsFindById(Props*, uint32_t id) override {
        // One id is known at a time. Since idIndex starts at -1, id 0 is unknown too until it is
        // scripted.
        return id == PropsDouble().id ? PropsDouble().idIndex : -1;
    }
    uint32_t PropsGetCount(Props*) override { return uint32_t(PropsDouble().renderHits.size()); }
    bool PropsIntersectBounds(Props*, uint32_t index, const Vector3&, const Vector3&,
                              float*) override {
        return RenderHit(index) >= 0;
    }
    bool PropsIntersectRenderModels(Props*, uint32_t index, const Vector3&, const Vector3&,
                                    float* distance) override {
        float hit = RenderHit(index);
        if (hit < 0 || hit >= *distance)
            return false;
        *distance = hit;
        return true;
    }
    bool PropsIntersectSegment(Props*, const Vector3&, const Vector3&, float* distance,
                               uint32_t* propIndex, uint32_t* layer) override {
        const CPropsDouble& d = PropsDouble();
        // The limit is exclusive: with *distance at 5, a hit at 5 is a miss and the outputs stay
        // untouched.
        if (!d.hits || d.hitDistance >= *distance)
            return false;
        *distance = d.hitDistance;
        *propIndex = d.hitIndex;
        *layer = d.hitLayer;
        return true;
    }
    // Writes *height even when the answer is false.
    bool PropsQueryLayerHeight(Props*, uint32_t, uint32_t, const Vector3&, float,
                               float* height) override {
        *height = PropsDouble().height;
        return PropsDouble().hasHeight;
    }

private:
    // The prop's render models hit at this distance (in direction units), or not at all (< 0).
    static float RenderHit(uint32_t index) {
        const std::vector<float>& hits = PropsDouble().renderHits;
        return index < hits.size() ? hits[index] : -1;
    }
};

CPropsDouble& PropsDoubleInstalled() {
    // Static, so the registered pointer stays valid after the setter returns.
    static CPropsDoubleQueries s_queries;
    PropsSetQueries(&s_queries);
    return PropsDouble();
}

}   // namespace

void PropsDoubleReset() {
    // Assigning a fresh value clears every field, but the double stays installed and goes on
    // answering.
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
    // Replaces the earlier list with a copy, so the caller's array need not live on; its length
    // becomes the answer of PropsGetCount.
    PropsDoubleInstalled().renderHits.assign(distances, distances + count);
}

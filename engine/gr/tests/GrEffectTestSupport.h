// engine/gr/tests/GrEffectTestSupport.h: what the effect tests share: a model double behind the
// effects' model queries, translation matrices, a fresh thread (the effects' generator starts at
// 1 there) and a draw that proves the geometry writes exactly the counts it reported.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/rtl/Log.h"
#include "engine/gr/GrEffect.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeoInt.h"

inline GrMatrix GrTestTranslation(float x, float y, float z) {
    GrMatrix m;
    GrMatrixIdentity(&m);
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// A model as the effects see it: combined transforms of its only submodel, world slots, a render
// group and the references the effects hold on it.
struct CGrFakeEffectModel {
    std::vector<GrMatrix> combined = {GrTestTranslation(0, 0, 0)};
    std::vector<GrMatrix> world = {GrTestTranslation(0, 0, 0)};
    uint32_t renderGroup = 3;
    CGrIdObject* geometry = nullptr;
    int references = 0;

    HGrModel Handle() { return reinterpret_cast<HGrModel>(this); }
};

class GrEffectModelDouble final : public GrEffectModels {
public:
    GrEffectModelDouble() { GrEffectSetModels(this); }
    ~GrEffectModelDouble() { GrEffectSetModels(nullptr); }
    GrEffectModelDouble(const GrEffectModelDouble&) = delete;
    GrEffectModelDouble& operator=(const GrEffectModelDouble&) = delete;

    uint32_t RenderGroup(HGrModel model) override { return Fake(model).renderGroup; }
    const GrMatrix* CombinedTransforms(HGrModel model, uint32_t, uint32_t* count) override {
        *count = uint32_t(Fake(model).combined.size());
        return Fake(model).combined.data();
    }
    const GrMatrix* WorldTransform(HGrModel model, uint32_t index) override {
        return index < Fake(model).world.size() ? &Fake(model).world[index] : nullptr;
    }
    CGrIdObject* SubmodelGeometry(HGrModel model, uint32_t) override {
        return Fake(model).geometry;
    }
    HGrModel Duplicate(HGrModel model) override {
        ++Fake(model).references;
        return model;
    }
    void Release(HGrModel model) override { --Fake(model).references; }

private:
    static CGrFakeEffectModel& Fake(HGrModel model) {
        return *reinterpret_cast<CGrFakeEffectModel*>(model);
    }
};

// Runs the body on a thread of its own: the effects' generator starts at 1 there.
template <typename F>
void GrRunOnFreshThread(F&& body) {
    std::thread thread(std::forward<F>(body));
    thread.join();
}

// One draw of a dynamic geometry into buffers of exactly its reported counts, followed by guard
// bytes. Every word inside must be written and every guard byte must stay.
struct GrEffectDraw {
    static constexpr uint8_t FILL = 0xCD;
    static constexpr size_t GUARD = 64;

    std::vector<uint8_t> vertexBytes;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    uint32_t outFlag = 7;

    template <typename T>
    const T* Vertices() const {
        return reinterpret_cast<const T*>(vertexBytes.data());
    }
};

inline GrEffectDraw GrDrawEffect(CIGrGeometry* geometry, const GrMatrix* transforms,
                                 const GrMatrix& view, uint32_t flags = 0) {
    GrEffectDraw draw;
    const uint32_t fvf = geometry->GetVertexFvf();
    draw.vertexCount = geometry->GetVertexCount();
    const uint32_t indexCount = geometry->GetIndexCount();
    const size_t bytes = size_t(draw.vertexCount) * GrFvfVertexSize(fvf);
    draw.vertexBytes.assign(bytes + GrEffectDraw::GUARD, GrEffectDraw::FILL);
    std::vector<uint16_t> indices(indexCount + GrEffectDraw::GUARD, 0xCDCD);
    geometry->OutputVertices(draw.vertexCount, draw.vertexBytes.data(), fvf, indexCount,
                             indices.data(), transforms, &view, &draw.outFlag, flags);
    for (size_t i = bytes; i < draw.vertexBytes.size(); ++i)
        EXPECT_EQ(draw.vertexBytes[i], GrEffectDraw::FILL) << "vertex guard byte " << i - bytes;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, &draw.vertexBytes[i], 4);
        EXPECT_NE(word, 0xCDCDCDCDu) << "vertex word " << i / 4 << " not written";
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i < indexCount)
            EXPECT_NE(indices[i], 0xCDCD) << "index " << i << " not written";
        else
            EXPECT_EQ(indices[i], 0xCDCD) << "index guard " << i - indexCount;
    }
    indices.resize(indexCount);
    draw.indices = indices;
    draw.vertexBytes.resize(bytes);
    return draw;
}

inline CIGrGeometry* GrEffectGeometry(HHandle handle) {
    return static_cast<CIGrGeometry*>(GrIdResolveHandle(handle, GR_GEOMETRY_KEY, DDI_ID_DYNASET));
}

// The renderer warnings (severity 2) the body logs.
template <typename F>
uint32_t GrCountWarnings(F&& body) {
    LogQueueReader* reader = LogQueueCreate(0);
    body();
    uint32_t warnings = 0, severity = 0;
    while (LogQueueRead(reader, &severity))
        warnings += severity == 2 ? 1 : 0;
    LogQueueDestroy(reader);
    return warnings;
}

// engine/gr/GrEffect.h: what the renderer's effects (cloth, clouds, lightning, streaks) share
// with their callers: parameter ranges and the model queries the effects read. The model unit
// installs its queries at start-up, before any effect is updated. Interactive context's thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrMatrix.h"
#include "engine/gr/GrRender.h"

// A parameter range as callers give it; max must not be below min.
struct GrRange {
    float min;
    float max;
};

// What the effects read of a model. Every entry must be set.
struct GrEffectModelProcs {
    // The render group the model draws in (0 to 31).
    uint32_t (*renderGroup)(HGrModel model);
    // The submodel's combined transforms, one per geometry group: *count of them.
    const GrMatrix* (*combinedTransforms)(HGrModel model, uint32_t submodel, uint32_t* count);
    // The matrix of world-transform slot index, or null when the model has no such slot.
    const GrMatrix* (*worldTransform)(HGrModel model, uint32_t index);
    // The id object of the submodel's geometry, or null when the model has no such submodel.
    class CGrIdObject* (*submodelGeometry)(HGrModel model, uint32_t submodel);
    // A reference of the effect's own on the model, and its release.
    HGrModel (*duplicate)(HGrModel model);
    void (*release)(HGrModel model);
};

// Installs the model queries; returns the previous table (null at first).
const GrEffectModelProcs* GrEffectSetModelProcs(const GrEffectModelProcs* procs);

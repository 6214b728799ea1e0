// engine/gr/GrEffect.h: what the renderer's effects (cloth, clouds, lightning, streaks) share
// with their callers: parameter ranges and the model queries the effects read. Interactive
// context's thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrMatrix.h"
#include "engine/gr/GrRender.h"

// A parameter range as callers give it; max must not be below min.
struct GrRange {
    float min;
    float max;
};

// What the effects read of a model: the model unit answers, a test's fake models stand in.
class GrEffectModels {
public:
    // The render group the model draws in (0 to 31).
    virtual uint32_t RenderGroup(HGrModel model) = 0;
    // The submodel's combined transforms, one per geometry group: *count of them.
    virtual const GrMatrix* CombinedTransforms(HGrModel model, uint32_t submodel,
                                               uint32_t* count) = 0;
    // The matrix of world-transform slot index, or null when the model has no such slot.
    virtual const GrMatrix* WorldTransform(HGrModel model, uint32_t index) = 0;
    // The id object of the submodel's geometry, or null when the model has no such submodel.
    virtual class CGrIdObject* SubmodelGeometry(HGrModel model, uint32_t submodel) = 0;
    // A reference of the effect's own on the model, and its release.
    virtual HGrModel Duplicate(HGrModel model) = 0;
    virtual void Release(HGrModel model) = 0;

protected:
    ~GrEffectModels() = default;
};

// Tests install their fake models; null puts the model unit's back. Not owned.
void GrEffectSetModels(GrEffectModels* models);

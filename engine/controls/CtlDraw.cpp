// engine/controls/CtlDraw.cpp: the controls' plain drawing.
#include "engine/controls/CtlInt.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrShape.h"

// Fills rectangles of a frame's content with one colour. Both public helpers make a material and
// hand it to the shared one, which uses it and releases it. The solid helper puts the colour into
// the material, the tinted one sets it on the model afterwards.
static void CtlContentAddMaterial(FrameId frameId, const RectF& rect, HGrMaterial material,
                                  uint32_t layer, HGrModel* out) {
    ASSERT(material);
    const Vector2 texDims = {1, 1}, texPos = {0, 0};
    FrameContentAddMaterial(frameId, &rect, material, &texDims, &texPos, layer, out);
    HandleRelease(material);   // the model holds its own reference
}

void CtlContentAddSolid(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer,
                        HGrModel* out) {
    CtlContentAddMaterial(frameId, rect, GrMaterialCreateSolidEx(&color, CTL_MATERIAL_FLAGS, 0),
                          layer, out);
}

void CtlContentAddTinted(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer,
                         HGrModel* out) {
    // The model is fetched even when the caller wants none, since the colour is set on it.
    HGrModel model = nullptr;
    CtlContentAddMaterial(frameId, rect, GrMaterialCreateTinted(CTL_MATERIAL_FLAGS), layer, &model);
    GrModelSetColor(model, color);
    if (out)
        *out = model;
    else
        HandleRelease(model);
}

// engine/model/mdlcomposite/MdlCombine.h: merges the geometries of several model files that share
// one skeleton into one geometry, and cuts the model's own composited copy of that skeleton down to
// the nodes the merged geometry uses. Main context thread; the sources stay the caller's.
#pragma once
#include <cstdint>

#include "engine/model/MdlLoad.h"
#include "engine/model/MdlTex.h"

// Writes count source geometries (in the caller's order) into dest, new and empty but for its
// flags, and compacts skeleton (flagged MODEL_SKELETON_FLAG_COMPOSITED, fresh from its parent)
// and its lineage. blitTextures holds one entry per blit slot (null: not provided); output gets
// each source's file flags, 0 for a source whose skeleton words do not match. False when the
// files break a rule of the combine (lights or trails in a part, an unknown visibility kind, a
// vertex format the combine cannot weld, a skeleton past its limits): dest and skeleton are then
// half written and the caller resets both.
[[nodiscard]] bool MdlCombineGeometries(ModelGeometry* dest, uint32_t count,
                                        ModelGeometry* const* geomPtrs, ModelSkeleton* skeleton,
                                        const HGrTexture* blitTextures, uint32_t* output);

// engine/model/mdlcomposite/MdlComposite.h: composited models, one skeleton dressed in the
// geometry of several files. Not built yet: the stand-in (CompositeStub.cpp) makes a plain model
// of the skeleton's file and records the geometry lists it is given. Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/model/Model.h"

// A model over the skeleton of that file, never drawn as an impostor.
HModel ModelCreateComposite(const char16_t* skeletonFileName, const Vector3& position,
                            uint32_t options, const HGrTexture* blitTextures);
// Rebuilds the model from count geometry files (names, or archive file ids); classFlags, when
// given, receives each file's class flags.
void ModelSetGeometryFiles(HModel model, uint32_t count, const char16_t* const* fileNames,
                           uint32_t* classFlags);
void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds,
                             uint32_t* classFlags);

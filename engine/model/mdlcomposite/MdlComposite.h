// engine/model/mdlcomposite/MdlComposite.h: composited models, one skeleton dressed in the
// geometry of several files, rebuilt in place whenever the list of files changes. The model owns
// its copies of the skeleton and the combined geometry. Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/model/Model.h"

// A model over a private copy of that file's skeleton, with no geometry yet (drawn as the
// placeholder), never drawn as an impostor.
HModel ModelCreateComposite(const char16_t* skeletonFileName, const Vector3& position,
                            uint32_t options, const HGrTexture* blitTextures);
// Rebuilds the model from count geometry files (names, or archive file ids); classFlags, when
// given, receives each file's class flags (0 for a file of another skeleton, and for every file
// when they cannot be combined and the model stays the placeholder).
void ModelSetGeometryFiles(HModel model, uint32_t count, const char16_t* const* fileNames,
                           uint32_t* classFlags);
void ModelSetGeometryFileIds(HModel model, uint32_t count, const uint32_t* fileIds,
                             uint32_t* classFlags);

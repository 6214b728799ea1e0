// engine/gr/tests/support/GrFakeMaterial.h: materials for tests of models and the render queue:
// handles ("grmt") on records whose draw information the test chooses, registered as the models'
// material operations while installed. Test thread only.
#pragma once
#include <cstdint>

#include "engine/gr/GrModel.h"

struct GrFakeMaterialDesc {
    uint32_t definitionId;
    uint32_t definitionFlags;
    uint32_t collageId;
    uint32_t materialFlags;
    uint32_t sortOrder;   // 1..16
    uint32_t texTransforms = 0;
    uint32_t texCoords = 1;
    bool ready = true;
};

// Registers the fake's operations; Remove puts back what was registered before.
void GrFakeMaterialInstall();
void GrFakeMaterialRemove();
// A new handle on a new record (released with HandleRelease).
HGrMaterial GrFakeMaterialCreate(const GrFakeMaterialDesc& desc);
// The record behind a handle; edits show in the next draw.
GrFakeMaterialDesc& GrFakeMaterialDescOf(HGrMaterial material);
// Texture-use marks since install: (usage, depth) of the last and how many.
uint32_t GrFakeMaterialMarkCount();
uint32_t GrFakeMaterialLastUsage();

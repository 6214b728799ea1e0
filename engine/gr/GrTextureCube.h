// engine/gr/GrTextureCube.h: cube textures, six square faces for environment reflections. They
// are read-only: made from bits or from DDS cube files shared by name and loaded over the coming
// frames. Interactive context's thread only; handles are released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrTexture.h"

using HGrTextureCube = HHandle;   // key "grtx", as 2D textures

struct GrTextureCubeCreateParams {
    uint8_t*** bits;   // six faces of level pointers, in the cube image layout
    uint32_t format;
    Coord2u dims;      // of level 0 of every face: at least 4 and a power of two
    uint32_t levels;   // levels given
    uint32_t flags;    // GR_TEXTURE_*; never GR_TEXTURE_ENABLE_MODIFICATION
};

HGrTextureCube GrTextureCubeCreate(const GrTextureCubeCreateParams& params);
// Shows a transparent 4 x 4 placeholder until the file is decoded, and for good when it cannot be.
HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* name, uint32_t flags);

// Live cube texture data objects (tests).
uint32_t GrTestTextureCubeCount();

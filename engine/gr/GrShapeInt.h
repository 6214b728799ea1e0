// engine/gr/GrShapeInt.h: the shape builders' vertex record and the geoset behind the disc
// model. Renderer-internal. Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrGeo.h"

// One vertex of GR_SHAPE_FVF.
struct GrShapeVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// segments + 1 vertices at the centre's z; null below 3 segments.
HGrGeoset IGrGeosetCreateDisc(const float centre[3], float radius, uint32_t segments,
                              uint32_t uvMode);

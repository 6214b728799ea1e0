// engine/gr/GrShape.h: ready-made shapes and solid colours: geosets of a box, a rectangle and a
// closed cylinder, one-submodel models of a rectangle, a disc and a closed cylinder, textures
// of one colour (2D and cube) and one-layer materials of one colour.
// Every shape's vertices are position, normal and one texture coordinate (GR_SHAPE_FVF, 32 bytes)
// with u16 indices. Interactive context's thread only; handles are released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTextureCube.h"

constexpr uint32_t GR_SHAPE_FVF = 0x105;   // GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1)

// Quad texture layouts: GR_QUAD_UV_UNIT maps (x0, y0) to (0, 1) and (x1, y1) to (1, 0); any
// other layout spans -1 to 1 with (x0, y0) at (-1, -1).
constexpr uint32_t GR_QUAD_UV_UNIT = 1;
// Disc texture mode: GR_DISC_UV_UNIT fits the disc into 0..1 around (0.5, 0.5); any other mode
// gives (cos, sin) of the rim angle.
constexpr uint32_t GR_DISC_UV_UNIT = 1;

// 26 vertices, 48 indices; null when max is below min on any axis.
HGrGeoset GrGeosetCreateBox(const float minPoint[3], const float maxPoint[3]);
HGrGeoset GrGeosetCreateQuad(const RectF* rect, float z, uint32_t uvLayout);
// A closed cylinder around the z axis through centre (x, y) from z[0] to z[1]: 4 * rings + 6
// vertices, 12 * rings indices. Null below 3 rings or when the vertices overflow u16 indices.
HGrGeoset GrGeosetCreateCylinder(const float centre[2], float radius, const float z[2],
                                 uint32_t rings);

// The format of a 4 x 4 texture of one ARGB colour and its one DXT block (block[0..1] for DXT1,
// block[0..3] for DXT5): DXT1 when alpha is 0 (transparent black) or 255, else DXT5.
uint32_t GrTextureSolidBlock(uint32_t argb, uint32_t block[4]);
// 4 x 4 textures of three levels, all of one colour.
HGrTexture GrTextureCreateSolid(const uint32_t* argb);
HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t textureFlags);
HGrTextureCube GrTextureCubeCreateSolid(const uint32_t* argb, uint32_t textureFlags);

// One layer over the solid texture: op 0 (opaque) when alpha is 255, else op 7 (translucent).
HGrMaterial GrMaterialCreateSolid(const uint32_t* argb);
HGrMaterial GrMaterialCreateSolidEx(const uint32_t* argb, uint32_t materialFlags,
                                    uint32_t textureFlags);
// Neither takes the model's colour: a quad of a colour that changes after it is built wants a
// white layer modulated by the model's colour and alpha (GrModelSetColor) instead.
HGrMaterial GrMaterialCreateTinted(uint32_t materialFlags);

// One-submodel models on these shapes; the model holds the geoset. Null when the shape is refused
// or (disc) the material does not resolve.
HGrModel GrModelCreateQuad(const RectF* rect, float z, uint32_t uvLayout, HGrMaterial material);
// A disc of segments + 1 vertices at centre's z, facing -z; at least 3 segments.
HGrModel GrModelCreateDisc(const float centre[3], float radius, uint32_t segments, uint32_t uvMode,
                           HGrMaterial material);
HGrModel GrModelCreateCylinder(const float centre[2], float radius, const float z[2],
                               uint32_t rings, HGrMaterial material);

// engine/gr/GrFvf.h: vertex formats (the GR_FVF_* flag word of the back end's protocol) and the
// one conversion between them, optionally skinning through per-vertex matrix groups. Any thread:
// conversions touch only their arguments and the fast-path registry, which is read-only.
#pragma once
#include <cstdint>

#include "engine/gr/GrMatrix.h"
#include "engine/gr/dx9/Ddi.h"

// Components of GR_FVF_TANGENT_FRAME: normal, tangent and bitangent, each GrFvfPackVector'd.
// The first n texture coordinate sets, and how many sets a format has (sets are contiguous).
#define GR_FVF_TEXCOORDS(n) ((((1u << (n)) - 1u) << 8) & 0xFF00u)
#define GR_FVF_TEXCOORD_COUNT(fvf) GrFvfTexCoordCount(fvf)
constexpr uint32_t GR_FVF_NONE_0080 = 0x0080;   // a bit that carries no data
constexpr uint32_t GR_FVF_MAX_VERTEX_BYTES = 96;

uint32_t GrFvfTexCoordCount(uint32_t fvf);
uint32_t GrFvfVertexSize(uint32_t fvf);
void GrFvfBuild(bool hasNormal, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
                uint32_t* size);
// Each of x, y, z in -1..1 to a byte; x << 16 | y << 8 | z.
uint32_t GrFvfPackVector(const Vector3& vector);

// Writes count vertices of destFvf from dest + destStart vertices. Grouped vertices leaving
// their groups always go through their matrices; without groups the first matrix serves.
void ConvertFvf(void* dest, uint32_t destStart, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices, uint32_t transform);
// The same conversion without the fast paths (tests and benchmarks compare the two).
void GrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                         uint32_t count, const GrMatrix* matrices, uint32_t transform);
// True when (destFvf, sourceFvf, transform) has a registered fast path.
bool GrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
// One texture coordinate set of count vertices, in place.
void GrFvfTransformTexCoords(void* vertices, uint32_t start, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix& matrix);

// Callback slots 14 and 15. planeRows: one 4-float row per group (or the single row).
void GrFvfPlaneDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                         const float* planeRows);
void GrFvfConvertCallback(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const void* matrices);

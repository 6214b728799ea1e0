// engine/map/cubemap/CubeMap.h: the cube maps of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct CubeMap;

CubeMap* CubeMapCreate();
CubeMap* CubeMapLoad(uint32_t bytes, const void* body, const char16_t* names);
void CubeMapDestroy(CubeMap* cubeMap);
// The cube texture of the sample nearest a point (borrowed), and a new handle of the texture the
// map hands out for a kind, or null.
HHandle CubeMapGetNearest(CubeMap* cubeMap, const Vector3& point);
HHandle CubeMapGetTexture(CubeMap* cubeMap, uint32_t kind);

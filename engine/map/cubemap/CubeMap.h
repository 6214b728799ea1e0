// engine/map/cubemap/CubeMap.h: the cube maps of a map. The thread of the event context that owns
// the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct CubeMap;

CubeMap* CubeMapCreate();
CubeMap* CubeMapLoad(uint32_t bytes, const void* body, const char16_t* names);
void CubeMapDestroy(CubeMap* cubeMap);

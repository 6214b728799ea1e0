// engine/map/occluders/Occluders.h: the occluders of a map. The thread of the event context that
// owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Occluders;

Occluders* OccludersCreate();
Occluders* OccludersLoad(uint32_t bytes, const void* body, const char16_t* names);
void OccludersDestroy(Occluders* occluders);

// The frame: appends the quads (four points each) that hide what lies behind them from the eye,
// count getting the number of quads; and the occluders' display models.
void OccludersQuery(Occluders* occluders, const Vector3& eye, TArray<Vector3>* points,
                    uint32_t* count);
// The same quads in the occluders' own room, valid until the next query: a frame's query takes
// nothing from the heap once the room has grown.
const Vector3* OccludersQueryQuads(Occluders* occluders, const Vector3& eye, uint32_t* count);
void OccludersCollectModels(Occluders* occluders, TArray<HHandle>* models);

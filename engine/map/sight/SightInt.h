// engine/map/sight/SightInt.h: the sight data's build step, and what the sight data tells its own
// tests beyond the map's interface. Same thread as the Sight.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct Props;
struct Zones;
struct Sight;

// The node, placement and model blobs of the props' and zones' solids over the map rectangle.
void SightBuild(Props* props, Zones* zones, const RectF& rect, TArray<uint8_t>* nodes,
                TArray<uint8_t>* placements, TArray<uint8_t>* models);

// One placed model the build considers: a prop (its id, and its flag byte, whose bit 7 keeps it
// out) or a zone object (id SIGHT_NO_ID, flags 0). The two directions and the scale place the
// model as ModelBuildRows does.
struct SightSource {
    const char16_t* modelName;
    Vector3 position;
    Vector3 first, second;
    float scale;
    uint32_t id;
    uint32_t flags;
};
constexpr uint32_t SIGHT_SOURCE_LEFT_OUT = 0x80;

// Appends a model's collision solids: a flag word and a plane count a solid, then all planes in
// order. False when the model has no collision data.
using SightSolidReader = bool (*)(void* context, const char16_t* modelName, TArray<uint32_t>* flags,
                                  TArray<uint32_t>* planeCounts, TArray<Plane>* planes);
// The collision streams of the archive's model files.
bool SightReadModelSolids(void* context, const char16_t* modelName, TArray<uint32_t>* flags,
                          TArray<uint32_t>* planeCounts, TArray<Plane>* planes);

// Appends the corners of a convex solid, where three of its planes meet inside it (within 0.01);
// their count.
uint32_t SightSolidCorners(const Plane* planes, uint32_t count, TArray<Vector3>* corners);

// The build from the placed models, in order, with each distinct model's solids read once.
void SightBuildFrom(const SightSource* sources, uint32_t count, const RectF& rect,
                    SightSolidReader reader, void* context, TArray<uint8_t>* nodes,
                    TArray<uint8_t>* placements, TArray<uint8_t>* models);

// Placements whose solids the last query tested (each at most once however many nodes file it).
uint32_t SightLastQueryTests(const Sight* sight);

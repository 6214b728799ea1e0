// qv/ui/game/map/MapFrontierInt.h: the frontier's influence field, its sampling and its line
// geometry, for the frontier itself and its tests. Private to qv/ui/game/map.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"

// A geoset's vertices are counted by 16-bit indices: a line longer than this goes on in another.
constexpr uint32_t FRONTIER_GEOSET_VERTICES = 65536;
// The band is this many map pixels wide, on the faction's own side of the line.
constexpr float FRONTIER_BAND = 32;
// Texture coordinates along a line restart past this.
constexpr float FRONTIER_U_LIMIT = 1000;

struct FrontierControlPoint {
    int32_t faction;
    Vector2 position;   // map pixels, y negated
};

struct FrontierFaction {
    HGrMaterial material = nullptr;
    float uScale = 1.0f;
    HGrModel model = nullptr;
    uint32_t dirty = 1;
};

struct FrontierField {
    std::map<uint32_t, FrontierControlPoint> controlPoints;   // by map id
    std::map<uint32_t, FrontierFaction> factions;             // by faction number
    float falloffK = 0;
    float falloffStartDistance = 0;
    float falloffEndDistance = 0;
    float bias = 0;
    float endSquared = 0;
    float linearSlope = 0;
    float linearOffset = 0;
    float startValue = 0;
    float gridSpacing = 100;
    float alphaLow = 0, alphaHigh = 0;
};

struct FrontierSampleResult {
    float value;         // positive where the faction dominates
    Vector2 direction;   // down the value's slope, toward the other faction
    float strength;      // the other factions' influence
};

struct FrontierRaster {
    RectF rect;
    uint32_t columns, rows;
};

// One vertex of a line: position, ARGB colour, texture coordinates.
struct FrontierVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FrontierVertex) == 24);

// One geoset's worth of a faction's line.
struct FrontierGeometry {
    std::vector<FrontierVertex> vertices;
    std::vector<uint16_t> indices;
};

void FrontierSetFalloff(FrontierField* field, float nearScale, float start, float end, float bias);
void FrontierSetControlPoint(FrontierField* field, uint32_t mapId, int32_t faction,
                             const Vector2& position);
FrontierSampleResult FrontierSample(const FrontierField& field, int32_t faction,
                                    const Vector2& point);
// The sampling rectangle and grid; false when its extent is no number (then nothing is drawn).
bool CalculateRasterBounds(FrontierField* field, FrontierRaster* out);
// The faction's line: its chains found on the grid, turned into strips of at most maxVertices
// vertices a geoset. Empty when nothing shows.
std::vector<FrontierGeometry> FrontierBuildLine(FrontierField* field, int32_t faction, float uScale,
                                                uint32_t maxVertices = FRONTIER_GEOSET_VERTICES);

// engine/map/shore/Shore.h: the shores of a map: chains of foam and surf along the coasts, built
// into strips for a window of cells of one terrain chunk each around the camera, and played as
// waves that roll in and fade. The thread of the event context that owns the map.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct Shore;

constexpr uint32_t SHORE_SIGNATURE = 0x53484F52;   // "ROHS"
constexpr uint32_t SHORE_VERSION = 3;
constexpr float SHORE_CELL = 3072.0f;
constexpr uint32_t SHORE_GRID = 11;
constexpr uint32_t SHORE_DEFAULT_TEXTURE = 128;
constexpr uint32_t SHORE_MAX_VERTICES = 65536;   // a strip's u16 indices reach no further

Shore* ShoreCreate(const RectF& rect);
// names: the chunk's texture names, each NUL-terminated, ended by an empty one. Null when the
// body is refused (truncated, another signature or version, an alpha outside 0..1, a texture
// index past the names).
Shore* ShoreLoad(const RectF& rect, uint32_t bytes, const void* body, const char16_t* names);
void ShoreDestroy(Shore* shore);

// The frame: the window follows the camera, the waves move; the models of the visible cells.
void ShoreUpdate(Shore* shore, float seconds, float waterZ, const Vector3& eye);
// Colours as words 0x00RRGGBB.
void ShoreSetLighting(Shore* shore, const Vector3& direction, uint32_t sunColor, float sunIntensity,
                      uint32_t ambientColor, float ambientIntensity);
void ShoreCollectModels(Shore* shore, TArray<HHandle>* models);

// ---- What tests look at ----
uint32_t ShoreGetChainCount(const Shore* shore);
// The active cell rectangle {x0, y0, x1, y1}, x1 and y1 exclusive.
void ShoreGetActive(const Shore* shore, int32_t active[4]);
// The strip count of an active cell (0 for one outside the window) and its two models.
uint32_t ShoreGetCellLayers(const Shore* shore, int32_t i, int32_t j, HHandle models[2]);
// Alpha (0..1) and the texture's v shift of a wave at phase g (0..1).
void ShoreWave(float g, float* alpha, float* shift);

// ---- Strip geometry ----
struct ShoreVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24);

struct ShoreStripInput {
    RectF cell;   // half-open
    uint32_t count;
    const Vector2* points;
    float depth;
    bool loop;
    uint32_t textureWidth, textureHeight;
    float alpha;
};

// The smoothed outward (left) normal at point `index`.
Vector2 ShoreChainNormal(const Vector2* points, uint32_t count, bool loop, uint32_t index);
// The band of the segments that start inside the cell; false when there is none.
bool ShoreBuildStrip(const ShoreStripInput& input, std::vector<ShoreVertex>* vertices,
                     std::vector<uint16_t>* indices);

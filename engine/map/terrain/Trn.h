// engine/map/terrain/Trn.h: the terrain of a map: its constant tessellation tables, the calls the
// map's Terrain chunk makes, and the terrain's preferences and switches. Tables: entry thread,
// before the entry point and before any terrain chunk exists; the rest: the thread of the event
// context that owns the map.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Terrain;

// The three builders, called once each and in this order: each reads what the one before built.
void TrnTablesBuild1();
void TrnTablesBuild2();
void TrnTablesBuild3();

// A flat terrain over a map rectangle (a map without terrain data).
Terrain* TerrainCreateFlat(const RectF& mapRect, uint32_t createFlags);
// A terrain from a Bloated Terrain chunk; deps is the chunk's dependency list (names ended by an
// empty string), never null. Null when the data are refused.
Terrain* TerrainCreateFromData(const RectF& mapRect, uint32_t createFlags, uint32_t bloatDataLength,
                               const void* bloatData, const char16_t* deps, MsProgress* progress);
// Appends the Bloated form of a Stripped Terrain chunk; false when the data are refused.
bool TerrainBloat(const RectF& mapRect, uint32_t stripDataLength, const void* stripData,
                  MsProgress* progress, TArray<uint8_t>* buffer);
void TerrainDestroy(Terrain* terrain);

// Preferences (1 reflections, 2 texture quality), process-wide; TrnPrefsApply hands them to a
// terrain.
uint32_t TrnGetPref(uint32_t type);
void TrnSetPref(uint32_t type, uint32_t value);
void TrnPrefsApply(Terrain* terrain);
// Once a frame: follows the eye (the chunks kept around it, their detail) and, when runWork is
// non-zero, works queued terrain tasks within the frame's budget.
void TrnUpdate(Terrain* terrain, const Vector3& eye, const Vector3& target, uint32_t runWork);
// The visibility the render collection reads, handed over by the map at start-up: the bit rows of
// a level of a visibility kind. Without one every chunk counts as visible.
using FTrnVisLevelData = const uint32_t* (*)(uint32_t visType, uint32_t level,
                                             const uint32_t** term);
void TrnSetVisSource(FTrnVisLevelData proc);
// The cube maps the terrain's shining chunks reflect, handed over by the map: the cube texture
// of the sample nearest a point (borrowed; null when there is none). Without a source the
// chunks draw plain.
using FTrnNearestCube = HHandle (*)(void* context, const Vector3& point);
void TerrainSetCubeSource(Terrain* terrain, FTrnNearestCube proc, void* context);
// Appends the models of the built chunks that the visibility kind marks visible, each followed by
// its border display model while the borders are shown.
void TrnCollectModels(Terrain* terrain, uint32_t visType, TArray<HHandle>* models);
// Work budget level (0..2), suspension (flag 0 suspends, non-zero resumes), the process-wide
// active-radius factor, and the level-of-detail scale (terrain or null).
void TrnSetBudget(Terrain* terrain, uint32_t budget);
void TrnSuspend(Terrain* terrain, uint32_t flag);
void TrnSetRadiusFactor(uint32_t factor);
void TrnSetLodScale(Terrain* terrain, float scale);
// The active radius in chunks from a view distance in world units (at least 3).
void TrnSetViewRadius(Terrain* terrain, float distance);

// Intensities of a whole terrain: heights of dims.x x dims.y samples in block-major order, light
// direction (cos elevation, 0, sin elevation); appends dims.x x dims.y bytes, block-major.
void TrnComputeIntensity(uint32_t dimsX, uint32_t dimsY, const Vector3& lightDir,
                         const void* heights, TArray<uint8_t>* out);
// Recomputes the intensity grid over the vertices [x0, x1) x [y0, y1).
void TrnUpdateIntensityRect(Terrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// The map's data as its other layers read it. Dims in cells; vertices are dims + 1 each way.
void TrnGetDims(const Terrain* terrain, uint32_t* dimsX, uint32_t* dimsY);
float TrnMapGetHeight(const Terrain* terrain, uint32_t x, uint32_t y);
uint8_t TrnMapGetTile(const Terrain* terrain, uint32_t x, uint32_t y);
uint8_t TrnMapGetIntensity(const Terrain* terrain, uint32_t x, uint32_t y);
// The tile value of the vertex's tile id; an id past the tile table reads tile 0's value.
uint32_t TrnMapGetTileValue(const Terrain* terrain, uint32_t x, uint32_t y);
const uint32_t* TrnMapGetTileTable(const Terrain* terrain, uint32_t* count);
// dims.x x dims.y heights, row by row, without the extra vertex row and column.
void TrnMapCopyHeights(const Terrain* terrain, uint32_t* dimsX, uint32_t* dimsY,
                       TArray<float>* out);

// A new handle of the light-map texture of the chunk that holds sample (x, y), and the chunk's
// light-map level (level or null); null when the chunk has none.
HHandle TerrainGetLightMap(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t* level);
// Tile texture files: the bloated form of a plain 256 x 256 DXT3 tile file (it begins with the
// file's own bytes when they hold the whole mip chain); false when the file is no such tile.
bool TrnBloatTileFile(uint32_t bytes, const void* data, TArray<uint8_t>* out);
bool TrnTileFileIsBloated(uint32_t bytes, const void* data);
// Display modes: 0 normal, 1 the overlay texture over the ground, 2 shining areas shown, 3 clear
// overlay everywhere, 4 fixed materials. A new mode re-textures the active chunks.
void TerrainSetDisplayMode(Terrain* terrain, uint32_t mode);
// The texture of display mode 1 (the terrain keeps its own handle; null: none).
void TerrainSetOverlayTexture(Terrain* terrain, HHandle texture);
// The terrain programs' light: "lightAmbient" = ambient x its scale, "lightDiffusePlusAmbient"
// = ambient plus sunDir.z x the diffuse colour x its scale (at most 1); colours as B, G, R bytes.
// The map update calls it every frame with the environment's light.
void TerrainSetLightConstants(Terrain* terrain, const uint8_t diffuse[3], float diffuseScale,
                              const uint8_t ambient[3], float ambientScale, const Vector3& sunDir);
// The average colour (RGB 5:6:5) of each texture slot, as many as the texture list has loaded;
// a tile id indexes it.
const uint16_t* TerrainGetTileColours(const Terrain* terrain, uint32_t* count);

// qv/ui/game/map/MapViewInt.h: the world map view's state and its chunk cache, for the view
// itself and its tests. Private to qv/ui/game/map.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/File.h"
#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "qv/ui/game/map/MapFrontier.h"
#include "qv/ui/game/map/MapView.h"

// A chunk fades in over this many seconds and is dropped this long after it left the chunk
// rectangle.
constexpr float MAP_VIEW_CHUNK_FADE = 0.25f;
constexpr float MAP_VIEW_CHUNK_KEEP = 10.0f;

// m_materialFlags: whether the device can draw the chunks' two-stage material.
enum : uint32_t {
    MAP_VIEW_CHUNKS_REFUSED = 0,
    MAP_VIEW_CHUNKS_UNTRIED = 1,
    MAP_VIEW_CHUNKS_DRAWN = 2,
};

struct MapViewChunk : THashKeyVal<uint64_t> {
    MapViewChunk(uint32_t cx, uint32_t cy)
        : THashKeyVal<uint64_t>(uint64_t(cy) << 32 | cx), x(cx), y(cy) {}
    ~MapViewChunk() {
        HandleReleaseSafe(file);
        HandleReleaseSafe(model);
    }
    MapViewChunk(const MapViewChunk&) = delete;
    MapViewChunk& operator=(const MapViewChunk&) = delete;

    uint32_t x, y;
    THashLink hashLink;
    float fade = MAP_VIEW_CHUNK_FADE;
    HFile file = nullptr;
    float lastUsed = 0;
    TLink workLink;   // the pending list or the fade list, never both
    HGrModel model = nullptr;
};

struct MapViewChunkCache {
    HGrTexture lookupTexture = nullptr;
    THashTable<MapViewChunk, THashKeyVal<uint64_t>> table{HASH_LINK_OFFSET(MapViewChunk, hashLink),
                                                          8};
    TList<MapViewChunk> pending{LIST_LINK_OFFSET(MapViewChunk, workLink)};
    TList<MapViewChunk> fading{LIST_LINK_OFFSET(MapViewChunk, workLink)};
    uint32_t m_materialFlags = MAP_VIEW_CHUNKS_UNTRIED;
    uint32_t world = 0;
};

struct MapViewMarker {
    Vector2 pos;
    float angle;
    HGrModel model;
};

struct MapView {
    uint32_t parchmentCX = 0, parchmentCY = 0;
    uint32_t satelliteCX = 0, satelliteCY = 0;
    uint32_t satelliteTileSize = 0;
    uint32_t chunkCX = 0, chunkCY = 0;
    MapViewChunkCache chunks;
    HGrModel driftOverlayA = nullptr, driftOverlayB = nullptr;
    HGrModel paperOverlay = nullptr;
    uint32_t flags = 0;
    uint32_t firstPass = 1;
    HGrModel edgeShade = nullptr;
    RectF shadeOuter = {};
    MapFrontier frontier = {};
    TArray<HGrModel> frontierModels;
    uint32_t visibleCols = 0, visibleRows = 0;
    HGrDynaset trailDots = nullptr;
    uint32_t showTrail = 0;
    HGrModel trailModel = nullptr;
    uint32_t trailDotCount = 0;
    int32_t trailCellX = 0, trailCellY = 0;
    HGrModel parchment = nullptr;
    Vector2 playerPos = {0, 0};
    TArray<HGrTexture> satelliteTiles;
    HGrModel satellite = nullptr;
    RectF bounds = {};
    RectF viewRect = {};
    MapRect mapRect = {};
    Vector2 chunkRectSize = {0, 0};
    Vector2 chunkRectCorner = {0, 0};
    int32_t firstCol = 0, firstRow = 0;
    float clock = 0;
    float transparency = 0;
    float detail = 1.0f;
    float markerScale = 1.0f;
    int32_t markerOwner = -1;
    MapViewMarker marker[2] = {};
    uint32_t drawnMarker = 2;
    uint32_t markerAlpha = 0;
    TArray<HGrModel> drawList;
    TArray<uint32_t> groupEnds;
};

// The corner values (top-left, top-right, bottom-left, bottom-right) of an explored cell from its
// 3 by 3 neighbourhood; a cell outside the bitmap reads unexplored. False when no bit is set.
bool MapViewCellCorners(int32_t cellX, int32_t cellY, float corners[4]);
// One DXT3 block's 64 alpha bits for those corners.
uint64_t MapViewAlphaBlock(const float corners[4]);

// A piece of the satellite image whose explored alpha is written: its tile, where it starts in
// satellite pixels, its size.
struct MapViewAlphaPiece {
    uint32_t tile;
    int32_t x0, y0;
    uint32_t w, h;
};
std::vector<MapViewAlphaPiece> MapViewAlphaPieces(const MapView& view, int32_t x0, int32_t y0,
                                                  int32_t x1, int32_t y1);

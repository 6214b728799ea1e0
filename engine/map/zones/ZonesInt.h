// engine/map/zones/ZonesInt.h: the zones object's records, shared by the zones' sources and their
// tests only. The map's thread.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/img/Img.h"
#include "engine/map/zones/Zones.h"
#include "engine/services/Partition.h"

constexpr uint32_t ZONES_SIGNATURE = 0x59220320;
constexpr uint32_t ZONES_VERSION = 10;
constexpr uint32_t ZONES_MAX_VERTICES = 100;
constexpr uint32_t ZONES_MAX_DEF_ID = 0xFFFF;
constexpr uint32_t ZONES_MAX_LAYER_MODELS = 256;
constexpr uint32_t ZONES_PATTERNS = 5;
constexpr float ZONES_MASK_CELL = 192.0f;
constexpr uint32_t SLOTS_PER_CHUNK = 5;

namespace IZones {

struct Layer {
    int32_t level;
    int32_t fadeClass;
    float fadeDistance;
    float radius, exclusion, density, scale;
    int32_t pattern;
    uint32_t modelCount;
    uint32_t firstModel;   // into the definition's per-model arrays
};

// A model's sizes from its collision data, shared by every layer that grows it.
struct ModelEntry {
    const char16_t* name;
    float collisionRadius;
    float size;
    float fadeDistance;
    int32_t noSeeThrough;
};

struct Def {
    int32_t id;
    int32_t refCount;
    TArray<Layer> layers;
    TArray<float> probability;   // cumulative, per model, layer after layer
    TArray<uint32_t> flags;
    TArray<const char16_t*> names;   // into the zones object's copy of the chunk's names
    TArray<float> modelFade;         // 0 until the model is first grown
    TArray<ModelEntry*> entries;     // null until the model is first grown
};

struct MaskRect {
    int32_t x0, y0, x1, y1;
};

struct Zone {
    int32_t maskOffset;
    MaskRect maskRect;
    int32_t bspRoot;
    Def* def;
    PartitionEntry entry;
    int32_t queryStamp;
    int32_t seed;
    float height;
    uint32_t vertexCount;
    uint32_t firstVertex;
};

struct BspNode {
    Vector2 origin, direction;
    int32_t front, back;
};
static_assert(sizeof(BspNode) == 24);

// A piece of a segment still to be walked down from a node.
struct BspWork {
    int32_t node;
    Vector2 origin, direction;
};

struct TextureEntry {
    const char16_t* name;
    int32_t index;
    int32_t width, height;
};

// An item grown in a cell.
struct Prop {
    HHandle model;      // levels 1 to 4
    uint32_t texture;   // level 0: the ground-cover texture entry's index
    uint8_t level, modelIndex;
    Vector3 position, forward, up;
    float seeThroughDelay, opacity;
    const Layer* layer;
    const ModelEntry* entry;   // levels 1 to 4
    int32_t lastFrame;
};

struct CellRect {
    int32_t x0, y0, x1, y1;
};

struct Level {
    CellRect window;
    CellRect mapCells;
    TArray<uint32_t> cells;
    int32_t width, height;
    int32_t originX, originY;
    int32_t ringX, ringY;
    int32_t halfWindow;
    float viewRadius;
};

// A ground-cover model's place in the atlas: its mesh, the rows that take its texture coordinates
// into its rectangle of the atlas, and its cluster flags (bit 0: it wants the light map).
struct AtlasEntry {
    HHandle mesh;
    float u[3], v[3];
    uint32_t flags;
};

constexpr uint8_t CLUSTER_FLAG_LIGHT = 0x1;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x2;   // the program path, with the light map

// The ground cover of a block of 4 x 4 level-0 cells (block coordinates bx, by: cells 4 bx and
// 4 by on), as one merged model.
struct Cluster {
    float x, y;             // the block's centre
    float height;           // the mean z of its items
    float lightX, lightY;   // minus the lower-left corner of the terrain chunk holding it
    HHandle model;
    uint8_t opacity, flags;
    int32_t bx, by;
};

struct PropPool {
    TArray<Prop> slots{8192};
    int32_t freeHead = -1;
};

struct ZoneMap {
    RectF bounds;
    uint32_t paramFlags;
    Level levels[ZONE_LEVEL_COUNT];
    Vector3 eye, target, direction;
    float distance;
    PropPool pools[SLOTS_PER_CHUNK];
    int32_t propsInvalid;
    int32_t seeThroughOff;
    uint32_t detail;
    float windPhase;
    TArray<Prop*> normalProps{64}, reflectedProps{64};
    // The renderer models the items' models gave for the last collect of each pass: new handles
    // (ModelUpdate), held here until the pass's next collect or the map's end, so that the
    // callers' lists borrow them as they borrow every other model of the frame.
    TArray<HHandle> normalModels{64}, reflectedModels{64};
    // The ground cover: the atlas (entry k + 1 for the k-th ground-cover name), the atlas entry
    // of each texture entry index, the clusters of level 0's window in a ring of blocks, and the
    // visible ones per pass.
    TArray<AtlasEntry> atlas;
    TArray<uint32_t> textureAtlas;
    HHandle atlasTexture;
    TArray<Cluster> clusters;
    int32_t clusterCols, clusterRows;
    TArray<Cluster*> normalClusters{64}, reflectedClusters{64};
    int32_t shaderFlags;
    int32_t afsId;
    // Scratch of one cluster's build, kept so that a steady frame allocates nothing.
    TArray<const Prop*> clusterItems;
    TArray<HHandle> clusterMeshes;
    TArray<float> worldRows, textureRows, splitRows;
};

// A layer of a zone that grows in the cell being filled.
struct LayerUse {
    Zone* zone;
    const Layer* layer;
    uint32_t coverage;
};

// Cell words: the first slot's index, the slots used, the prop count.
constexpr uint32_t CELL_INDEX_MASK = 0xFFFFFF;
constexpr uint32_t CELL_FLAGS_SHIFT = 24;
constexpr uint32_t CELL_COUNT_SHIFT = 29;

}   // namespace IZones

struct Zones {
    RectF bounds;
    uint32_t paramFlags;
    uint32_t detail;
    bool hasLevels;
    // Definitions by id; slot 0 stays empty.
    TArray<IZones::Def*> defs;
    TArray<int32_t> releasedIds;
    TArray<IZones::TextureEntry> textures;
    TArray<char16_t> nameStore;           // the chunk's names, kept for the zones' life
    TArray<const char16_t*> modelNames;   // into nameStore, in order
    IZones::ZoneMap map;
    // The zone list.
    TArray<uint8_t> masks{16384};
    TArray<IZones::BspNode> nodes{16384};
    // The tests' work stacks, kept between calls so that a query allocates nothing.
    mutable TArray<IZones::BspWork> bspWork;
    mutable TArray<int32_t> bspDiscStack;
    TArray<Vector2> vertices{16384};
    TArray<IZones::Zone*> zones;
    Partition partition;
    int32_t queryStamp;
    Terrain* terrain;
    Environment* environment;
    TArray<IZones::ModelEntry*> modelEntries;
    // Gathering placements: the target and the cells already reported.
    TArray<ZonePlacement>* gathering;
    uint32_t skipZeroRadius;
    std::unordered_set<uint64_t> gatheredCells;
    TArray<IZones::LayerUse> layerUses;   // scratch of one cell's fill
};

// Zones.cpp
Zones* ZonesCreateObject(const RectF& rect, uint32_t paramFlags, bool withLevels);
// False when the id is taken or the layers are not sound data.
[[nodiscard]] bool ZonesCreateDef(Zones* zones, int32_t id, IZones::Def* def);
// Without a mask rectangle the zone's coverage mask is computed and appended; null when the masks
// would grow past their limit.
IZones::Zone* ZonesCreateZone(Zones* zones, IZones::Def* def, const Vector2* vertices,
                              uint32_t vertexCount, int32_t seed, float height,
                              const IZones::MaskRect* maskRect, int32_t maskOffset);
// 0 outside, 1 partly, 3 wholly inside.
uint32_t ZonesCellCoverage(const Zones* zones, const IZones::Zone& zone, uint32_t level, int32_t x,
                           int32_t y);
int32_t ZonesLayerLevel(float radius);

// ZonesBsp.cpp
void ZonesBspBuild(Zones* zones, IZones::Zone* zone);
bool ZonesBspPointInside(const Zones* zones, const IZones::Zone& zone, const Vector2& point);
void ZonesBspSegmentClass(const Zones* zones, const IZones::Zone& zone, const Vector2& origin,
                          const Vector2& direction, bool* someInside, bool* allInside);
bool ZonesBspDiscInside(const Zones* zones, const IZones::Zone& zone, const Vector2& centre,
                        float radius);

// ZoneMap.cpp
void ZoneMapCreate(IZones::ZoneMap* map, const RectF& bounds, uint32_t paramFlags, uint32_t detail);
void ZoneMapDestroy(Zones* zones);
// Releases the renderer models the last collects held.
void ZoneMapReleaseModels(IZones::ZoneMap* map);
void ZoneMapUpdate(Zones* zones, const Vector3& eye, const Vector3& target);
void ZoneMapCollect(Zones* zones, uint32_t pass, float seconds, float wind, uint32_t frameCount,
                    TArray<HHandle>* models);
// A cell's items, 1 to 5, with the placement slots they took (bit i for slot i).
void ZoneMapWriteCell(Zones* zones, uint32_t level, int32_t x, int32_t y, uint32_t count,
                      uint32_t slotFlags, const IZones::Prop* props);
const IZones::Prop* ZoneMapReadCell(const Zones* zones, uint32_t level, int32_t x, int32_t y,
                                    uint32_t* count, uint32_t* slotFlags);
void ZoneMapGetPlacements(Zones* zones, uint32_t minLevel, uint32_t skipZeroRadius,
                          TArray<ZonePlacement>* placements);

// The visibility masks of a level of the map and the bits of one cell:
// bit 0 seen, bit 1 seen in the reflection. False when the map has none.
struct ZoneVisMasks {
    const uint32_t *normal, *normalTerm, *reflect, *reflectTerm;
};
bool ZoneMapGetVisMasks(uint32_t visLevel, ZoneVisMasks* masks);
uint32_t ZoneMapVisBits(const ZoneVisMasks& masks, int64_t row, int64_t column, uint32_t rowWords);

// One frame of the see-through fade of an item that hides the camera's target: held for
// *delay (1.5 s at first), then down at 2 a second to 0.2; once clear, 0.5 s later back up at 4 a
// second to 1, which holds for 1.5 s again.
void ZonesSeeThroughStep(bool blocked, float dt, float* delay, float* opacity);
// The distance fade of a new item of levels 1 to 4.
float ZoneMapInitialOpacity(const Zones* zones, const IZones::Prop& prop);

// ZonesPopulate.cpp: growing the items of a cell.
void ZonesPopulateCell(Zones* zones, uint32_t level, int32_t x, int32_t y);
void ZonesBeginGathering(Zones* zones, TArray<ZonePlacement>* placements, uint32_t skipZeroRadius);
void ZonesEndGathering(Zones* zones);
// An item's forward and up for its yaw (radians), model flags and ground normal.
void ZonesOrientation(float yaw, uint32_t flags, const Vector3& normal, Vector3* forward,
                      Vector3* up);
IZones::ModelEntry* ZonesFindModelEntry(Zones* zones, const char16_t* name);
void ZonesDestroyModelEntries(Zones* zones);

// The ground cover: its texture atlas (from load to destruction), the clusters of the level-0
// cells of a rectangle (built as they are filled, released as they are cleared), the visible
// clusters' lists for the camera's chunk, and their models for a pass.
void ZonesBuildAtlas(Zones* zones);
void ZonesReleaseAtlas(Zones* zones);
void ZonesBuildClusters(Zones* zones, const IZones::CellRect& rect);
void ZonesReleaseClusters(Zones* zones, const IZones::CellRect& rect);
void ZonesGatherClusters(Zones* zones, int32_t chunkX, int32_t chunkY);
// The pass's clusters, faded by distance, then the wind step.
void ZonesCollectClusters(Zones* zones, uint32_t pass, float seconds, float wind,
                          TArray<HHandle>* models);
// The world rows that place an item in its cluster: x, y and z, each (3 factors, translation).
void ZonesClusterItemRows(const IZones::Prop& prop, float rows[3][4]);
// The empty cluster ring of level 0's window, at the zone map's creation.
void ZonesCreateClusters(IZones::ZoneMap* map);
// Packs textures of the given sizes into one power-of-two atlas: their positions and the atlas's
// size. False (every position (0, 0), the largest atlas) when they do not fit.
bool ZonesPackAtlas(uint32_t count, const Coord2u* sizes, Coord2u* positions, Coord2u* atlasSize);

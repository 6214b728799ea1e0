// engine/model/MdlLoad.h: the shared data of model files: the geometry and skeleton records, the
// readers of the expanded chunks (stream 2) and of the collision chunks (stream 11), and the
// cache that shares one record of each kind per file name. Every byte comes from a file, so the
// readers check it and fail with a section code instead of asserting. Called on the thread that
// owns the models; no locks. Records belong to the cache: holders count themselves in with
// MdlRetain and out with MdlRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"

using HGrGeoset = HHandle;
using HGrTexture = HHandle;
struct ModelMtlSet;

// Chunk ids of the expanded streams.
enum : uint32_t {
    MDL_CHUNK_GEOMETRY = 4000,
    MDL_CHUNK_SKELETON = 4001,
    MDL_CHUNK_PATH_POINTS = 4004,
    MDL_CHUNK_TEXTURE_NAMES = 4005,
    MDL_CHUNK_SOUND_NAMES = 4006,
    MDL_CHUNK_CYLINDERS = 4007,
    MDL_CHUNK_LINEAGE = 4008,
    MDL_CHUNK_HULLS = 4011,
    MDL_CHUNK_CLASS_FLAGS = 4012,
    MDL_CHUNK_MATERIAL_NAMES = 4013,
    MDL_CHUNK_SECOND_NAMES = 4014,
};
constexpr uint32_t MDL_FILE_VERSION = 38;
constexpr uint8_t MDL_STREAM_COMPRESSED = 0;
constexpr uint8_t MDL_STREAM_EXPANDED = 2;
constexpr uint8_t MDL_STREAM_COLLISION = 11;

// Load codes: 0 success, else the section that failed.
enum : uint32_t {
    MDL_LOAD_OK = 0,
    MDL_LOAD_LINEAGE_INVALID = 2,   // reported for a lineage file without sequences
    MDL_LOAD_SHORT = 3,
    MDL_LOAD_SPARE_BYTES = 4,   // geometry: bytes after the last section
    MDL_LOAD_LINEAGE = 4,       // skeleton: a lineage skeleton that cannot be used
    MDL_LOAD_VERSION = 6,
    MDL_LOAD_SEQUENCES = 8,
    MDL_LOAD_LINK_POINTS = 9,
    MDL_LOAD_MATERIALS = 11,
    MDL_LOAD_NODES = 12,
    MDL_LOAD_TEXTURE_ANIMATIONS = 13,
    MDL_LOAD_GEOSETS = 14,   // also the collision layers
    MDL_LOAD_CLOUDS = 15,
    MDL_LOAD_SCALE_TABLES = 15,
    MDL_LOAD_CLOTHS = 16,
    MDL_LOAD_VISIBILITY_TRACKS = 17,
    MDL_LOAD_COLOR_TABLES = 18,
    MDL_LOAD_CYLINDERS = 19,
    MDL_LOAD_LIGHTS = 20,
    MDL_LOAD_SEQUENCE_EVENTS = 23,
    MDL_LOAD_SOUND_EVENTS = 25,
    MDL_LOAD_LIGHTNINGS = 27,
    MDL_LOAD_VISIBILITY_LISTS = 28,
    MDL_LOAD_STREAKS = 29,
    MDL_LOAD_SCALAR_TABLES = 30,
    MDL_LOAD_BYTE_TABLES = 31,
    MDL_LOAD_VECTOR_TABLES = 32,
    MDL_LOAD_DEFORMER_SETS = 33,
    MDL_LOAD_MODEL_EVENTS = 34,
};

enum : uint32_t {
    MODEL_GEOMETRY_FLAG_ROOT_BOUND = 0x1,
    MODEL_GEOMETRY_FLAG_EFFECTS = 0x2,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8,
    MODEL_GEOMETRY_FLAG_NO_LINK_POINTS = 0x10,
    MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20,
    MODEL_GEOMETRY_FLAG_LOOSE_FILE = 0x40,
};
enum : uint32_t {
    MODEL_SKELETON_FLAG_IMPOSTOR = 0x1,
    MODEL_SKELETON_FLAG_ANIMATED = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};
constexpr uint32_t MODEL_TEX_SLOT_NONE = 6;
constexpr uint32_t MDL_UNUSED_LINGER_MS = 1000;

// A section of variable records: one block holding a table of count record pointers followed by
// a copy of the records, each starting 8-aligned. Fields inside a record keep the file's layout
// and are read with the Bytes.h accessors.
struct MdlRecords {
    uint32_t count = 0;
    uint8_t** records = nullptr;
    void Free();
};

// A name list: one block holding a table of count string pointers followed by the characters.
struct MdlNameList {
    uint32_t count = 0;
    char16_t** names = nullptr;
    void Free();
};

struct MdlBounds {
    float radius, top, bottom;
};

struct MdlLight {
    uint8_t kind, red, green, blue;
    float intensity;
    float nearDistance, farDistance;   // far 0: no range
    Vector3 vector;
};

struct MdlLayeredMtl {
    uint32_t renderFlags, stageFlags, layerCount, sortOrder;
    uint32_t colorTableId, colorTableIndex;   // the index is bound by the build; 0 none
    uint32_t pixelShaderId;
    uint32_t firstLayer;   // into m_layers
};
struct MdlLayer {
    uint32_t slot;            // blit slot 0..5, 6 none; bit 0x20 kept from the file
    uint32_t flags;           // runtime layer flags
    int32_t texArray;         // a vertex texture set, or -1..-3 for generated coordinates
    uint32_t transformHash;   // texture animation id, 0 none
    uint32_t matrixIndex;     // bound by the build
    uint32_t op;
    uint32_t pathWord;   // low 7 bits a texture name, bit 7 a cube texture
};

struct MdlBinaryMtl {
    uint32_t renderFlags, stageFlags, fileIndex, texRefCount, colorTableId, colorTableIndex;
    uint32_t firstConst, endConst, texTransformCount;
    uint32_t firstTexRef, firstTexTransform;
};
struct MdlBinaryTexRef {
    uint32_t layerFlags, pathWord, slot;
};
struct MdlBinaryConst {
    uint32_t flags, tableId, tableIndex, shaderConstantId;
    const char* name;
};
struct MdlBinaryTexTransform {
    uint32_t firstWord, matrixIndex, animationId;
};

struct MdlLinkPoint {
    uint32_t id;
    Vector3 position;
    uint32_t node;
    uint32_t visibility;
};

// Node tracks point at {u16 P, u16 R, u16 S}, then the position track (P i32 times, P vectors),
// the rotation track (R times, R quaternions x, y, z, w) and the scale track (S times, S
// vectors), in the file's layout.
struct MdlNode {
    Vector3 pivot;
    uint32_t flags;
    const uint8_t* tracks;
};

struct MdlSeqEvent {
    uint32_t value;
    float seconds;
};
struct MdlSequence {
    uint32_t id;
    uint32_t skeletonIndex;   // 0 this skeleton, k the k-th of the lineage
    int32_t start, end;       // ticks
    float speed;
    int32_t loopStart;   // ticks after start
    uint32_t eventCount;
    const MdlSeqEvent* firstEvent;
};

// Key blocks point at {u16 P, u16 S}, then the position and the scale track (times, vectors).
struct MdlTexAnim {
    Vector3 baseOffset;
    uint32_t flags, id;
    const uint8_t* keys;
};

// Header of a geoset record as the reader leaves it; the arrays follow in the record.
struct MdlGeoset {
    uint32_t materialIndex;
    uint32_t indexCounts[3];
    uint32_t vertexCount;
    uint32_t grFvf;   // the renderer format, converted from the file's
    uint32_t groupCount, nodeCount, seamCount;
    const uint8_t* indices[3];   // u16 each; a level with the previous level's count shares it
    const uint8_t* vertices;
    const uint8_t* groups;   // u32 node counts
    const uint8_t* nodes;    // u32 node indices
    const uint8_t* seams;    // 12-byte seam records
};

class ModelFileData {
public:
    ModelFileData(uint32_t kind, const char16_t* name);
    ModelFileData(const ModelFileData&) = delete;
    ModelFileData& operator=(const ModelFileData&) = delete;
    virtual ~ModelFileData();
    // Drops every section read from the file; the record stays, empty.
    virtual void FreeData() = 0;

    uint32_t Hash() const;
    bool operator==(const ModelFileData& other) const;

    uint32_t m_kind;
    char16_t* m_name;
    uint32_t m_instanceCount = 0;
    uint32_t m_expiry = 0;
    TLink m_unusedLink;
    THashLink m_hashLink;
};

class ModelGeometry : public ModelFileData {
public:
    explicit ModelGeometry(const char16_t* name);
    ~ModelGeometry() override;
    void FreeData() override;
    // Whether the geometry has anything to draw.
    bool HasParts() const;

    uint32_t m_geometryFlags = 0;
    uint32_t m_wordA = 0, m_wordB = 0, m_classFlags = 0;
    uint32_t m_lightCount = 0;
    TArray<MdlLight> m_lights;
    // Header {u32 light id, u32 kept, u32 key counts n1..n4}; tail n1 times and n1 RGB colours,
    // then times and f32 values of the other three. Times are ticks (i32) once read.
    MdlRecords m_lightAnims;
    uint32_t m_nodeRefCount = 0;   // 1 + the largest transform slot used; the root slot

    // The cloud section as the file gives it (clouds, emitters, planes, drags, types), with the
    // obstacle types cut to the known ones; the emitters again, in link point order.
    uint32_t m_cloudCount = 0, m_emitterCount = 0, m_obstacleCount = 0;
    TArray<uint8_t> m_cloudSection;
    const uint8_t* m_clouds = nullptr;   // 88 bytes each
    const uint8_t* m_obPlanes = nullptr;
    const uint8_t* m_obDrags = nullptr;
    const uint8_t* m_obTypes = nullptr;
    TArray<uint8_t> m_emitters;   // 80 bytes each, sorted
    TArray<uint8_t> m_emitterClouds, m_emitterOrdinals;

    MdlRecords m_cloths;   // expanded cloth records

    uint32_t m_lightningCount = 0, m_lightningSourceCount = 0, m_lightningTargetCount = 0;
    TArray<uint8_t> m_lightningBlock;
    const uint8_t* m_lightnings = nullptr;         // 48 bytes each
    const uint8_t* m_lightningSources = nullptr;   // 24 bytes each
    const uint8_t* m_lightningTargets = nullptr;   // 16 bytes each

    uint32_t m_streakRecordCount = 0;
    uint32_t m_streakCount = 0;   // streak emitters
    TArray<uint8_t> m_streakBlock;
    const uint8_t* m_streaks = nullptr;          // 16 bytes each
    const uint8_t* m_streakEmitters = nullptr;   // 84 bytes each

    MdlRecords m_geosets;   // the file's records with the renderer format in place

    uint32_t m_collisionCount = 0;
    TArray<HGrGeoset> m_collisionGeosets;
    MdlRecords m_collisionLayers;

    MdlRecords m_visLists;   // header {u32 n}; tail n {u32 kind 0..5, u32 index}

    MdlNameList m_textureNames;
    MdlNameList m_materialNames;

    uint32_t m_layeredMtlCount = 0, m_layerCount = 0, m_slotColumnFlag = 0;
    TArray<MdlLayeredMtl> m_layeredMtls;
    TArray<MdlLayer> m_layers;

    struct {
        uint32_t mtlCount = 0, texRefCount = 0, constCount = 0, texTransformCount = 0;
        uint32_t slotColumnFlag = 0;
        TArray<MdlBinaryMtl> mtls;
        TArray<MdlBinaryTexRef> texRefs;
        TArray<MdlBinaryConst> consts;
        TArray<MdlBinaryTexTransform> texTransforms;
        TArray<char> names;
    } m_binaryMtls;

    // Textures and material sets of the file (MdlTex.h), released with its data.
    TArray<HGrTexture> m_baseTexs;   // per texture name, loaded on demand
    HGrTexture m_slotTexs[6] = {};   // per blit slot, the file's default texture
    HGrTexture m_slotTexs2[6] = {};
    TArray<HGrTexture> m_viewTexs;   // per texture name, made for the basic textures view
    TList<ModelMtlSet> m_lMtls{0};   // linked by their first member

    // Made by the first model built from the file and shared by the later ones: the renderer
    // geosets (three levels per geoset, one after the other) and the binding to the skeleton.
    TArray<HGrGeoset> m_grGeosets;
    bool m_skeletonBound = false;
};

class ModelSkeleton : public ModelFileData {
public:
    explicit ModelSkeleton(const char16_t* name);
    ~ModelSkeleton() override;
    void FreeData() override;
    bool IsValid() const { return m_seqCount != 0; }

    uint32_t m_skeletonFlags = 0;
    uint32_t m_wordA = 0, m_wordB = 0, m_wordC = 0;
    MdlBounds m_bounds[3];

    uint32_t m_seqCount = 0;
    TArray<MdlSequence> m_sequences;
    uint32_t m_seqEventCount = 0;
    TArray<MdlSeqEvent> m_seqEvents;

    // Sound events: a column of u32 sequence indices, then 18-byte bodies {i32 time, u32 name,
    // f32 range, 3 x i16 position}; then the 12-byte sound file events {u32 name, u32, u32 key}.
    uint32_t m_soundEventCount = 0, m_soundFileEventCount = 0;
    TArray<uint8_t> m_soundBlock;
    MdlNameList m_soundNames;
    uint32_t SoundPathCount() const { return m_soundNames.count; }

    // Model events: u32 key times, then 8-byte records.
    uint32_t m_modelEventCount = 0;
    TArray<uint8_t> m_modelEventBlock;

    MdlNameList m_secondNames;
    MdlRecords m_deformerSets;

    uint32_t m_nodeCount = 0;
    int32_t m_nodeWord = 0;
    TArray<MdlNode> m_nodes;
    TArray<uint8_t> m_nodeTracks;

    MdlRecords m_visTracks;   // header {u32 bit, u32 n, u32 initial}; tail n i32 times

    uint32_t m_texAnimCount = 0;
    TArray<MdlTexAnim> m_texAnims;
    TArray<uint8_t> m_texAnimKeys;

    // Header {u32 id, u32 n}; tail n i32 times then n values (colours BGRA, f32, f32, u8, 4 x f32).
    MdlRecords m_colorTables, m_scaleTables, m_scalarTables, m_byteTables, m_vectorTables;

    TArray<MdlLinkPoint> m_actionPoints;
    uint32_t m_attachLinkPoint = 0;
    float m_linkScale = 1.0f;
    float m_impostorDistance = 0.0f;

    MdlNameList m_lineageNames;
    TArray<ModelSkeleton*> m_lineage;
    ModelSkeleton* m_parent = nullptr;
};

// Readers. data .. end is the chunk; the caller has checked the version word.
[[nodiscard]] uint32_t MdlReadGeometry(ModelGeometry* geometry, const uint8_t* data,
                                       const uint8_t* end);
[[nodiscard]] uint32_t MdlReadSkeleton(ModelSkeleton* skeleton, const uint8_t* data,
                                       const uint8_t* end);
// An absent or damaged list reads as count 0.
using HRiff = HHandle;
void MdlReadNameList(HRiff riff, uint32_t chunkId, MdlNameList* out);
// The skeleton's name lists, its chunk and the skeletons of its lineage (loaded through the
// cache); 0, or the code of the section that failed (reported), or 4 for a lineage skeleton
// without sequences (reported as 2).
[[nodiscard]] uint32_t MdlReadSkeletonChunks(HRiff riff, ModelSkeleton* skeleton);
// The geometry's view of geoset i.
MdlGeoset MdlGetGeoset(const ModelGeometry* geometry, uint32_t index);

// The slot of a material layer (its flags and op convert as the material-effect tables' do).
uint32_t MdlConvertTextureSlot(uint32_t code, uint32_t pathWord);
// False for a generated-coordinate code that does not exist (below -3).
[[nodiscard]] bool MdlConvertTexArray(int32_t code, int32_t* texArray);

// Files.
HFile MdlOpenExpandedFile(const char16_t* fileName, uint32_t openFlags);
constexpr uint32_t MDL_OPEN_QUIET = 2;   // do not expand, fail without a message
HFile ModelOpenCollisionFile(const char16_t* fileName, uint32_t* error);

// The cache. MdlLoad returns the cached records of a file (a null out pointer: that kind is not
// wanted), loading those it has not cached yet, and takes no reference: what nobody retains
// expires like a released record. The open stream-2 file goes to *file when it is given.
void MdlLoad(const char16_t* fileName, ModelGeometry** geometry, ModelSkeleton** skeleton,
             HFile* file);
ModelFileData* MdlFindLoaded(uint32_t kind, const char16_t* fileName);
bool MdlIsLoaded(uint32_t kind, const char16_t* fileName);
void MdlRetain(ModelFileData* record);
void MdlRelease(ModelFileData* record, bool deleteNow);
void MdlPurgeExpired();
void MdlSetKeepUnused(uint32_t flag);
bool MdlGetKeepUnused();
// Deletes every record that waits in s_unused.
void MdlDeleteUnused();
uint32_t MdlGetUnusedCount();
// Shut-down: preloads, unused records, shared textures.
void ModelFlushUnused();

// Collision stream (11) readers; arrays are appended to.
// byte 0 (id) is read by the prop outline builder only.
struct MdlPathPoint {
    uint8_t flags, kind, spare;
    Vector3 position;
    uint8_t id = 0;
};
struct MdlCylinder {
    uint32_t set;
    float radius, top, bottom;
};
void ModelReadCollision(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                        TArray<MdlPathPoint>* pathPoints, TArray<MdlCylinder>* cylinders);
// Hull kinds 0..4 become the flags 12, 13, 14, 4, 8.
void ModelReadCollisionHulls(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<Plane>* planes);

// The shared model textures, dropped at shut-down.
void MdlTexShutdown();
// The geometry's textures and material sets (none may be referenced any more).
void MdlTexFreeFileData(ModelGeometry* geometry);

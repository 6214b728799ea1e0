// tools/model/ModelWriter.h: writes expanded model files: the geometry (4000) and skeleton (4001)
// chunks, the name lists and the collision chunks, from descriptions made in code. The output is
// a function of the description alone. Tests damage what it writes by editing the descriptions'
// counts or the bytes; the realm's content (ModelRealm.h) is made with it too. Any thread; no
// state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MdwLight {
    uint8_t kind = 0, red = 255, green = 255, blue = 255;
    float intensity = 1.0f, nearDistance = 0.0f, farDistance = 0.0f;
    float vector[3] = {0, 0, 0};
};

// Key times in seconds; colours three bytes each.
struct MdwLightAnim {
    uint32_t lightId = 1;
    uint32_t kept = 0;
    std::vector<float> colorTimes;
    std::vector<uint8_t> colors;
    std::vector<float> times[3];   // intensity, near, far
    std::vector<float> values[3];
};

// File codes of one layer.
struct MdwLayer {
    uint16_t flags = 0x1;   // file layer flags
    int8_t texArray = 0;
    uint32_t transformHash = 0;
    uint8_t op = 0;
    uint8_t pathWord = 0;
    uint8_t slot = 0;   // written when the geometry has the slot column
};

struct MdwLayeredMtl {
    uint8_t flags = 0;
    uint8_t shader = 0;
    uint32_t colorTableId = 0;
    uint8_t pixelShader = 0;
    std::vector<MdwLayer> layers;
};

struct MdwBinaryMtl {
    struct TexRef {
        uint16_t flags = 0x1;
        uint8_t pathWord = 0;
        uint8_t slot = 0;
    };
    struct Constant {
        uint32_t flags = 0;
        uint32_t tableId = 0;
        std::string name;
    };
    struct Transform {
        uint32_t first = 0, second = 0;
    };
    uint8_t flags = 0;
    uint8_t fileIndex = 0;
    uint32_t colorTableId = 0;
    std::vector<TexRef> texRefs;
    std::vector<Constant> constants;
    std::vector<Transform> transforms;
};

// A mesh in separate streams; the writer interleaves it in the renderer's layout. Groups are
// runs of vertices, each moved by its list of nodes.
struct MdwGeoset {
    uint32_t materialIndex = 0;
    std::vector<float> positions;                // 3 per vertex
    std::vector<float> normals;                  // 3 per vertex, or empty
    std::vector<std::vector<float>> texCoords;   // per set 2 per vertex
    std::vector<uint16_t> indices[3];            // levels 1 and 2 empty: the previous level again
    std::vector<uint32_t> groupVertexCounts = {0xFFFFFFFFu};   // one group of every vertex
    std::vector<std::vector<uint32_t>> groupNodes = {{0}};
    bool forceGroup = false;
    struct Seam {
        uint32_t vertex, keyA, keyB;
    };
    std::vector<Seam> seams;
};

struct MdwCollisionLayer {
    std::vector<uint16_t> indices;
    std::vector<float> positions;
};

struct MdwEmitter {
    uint8_t linkPoint = 0;
    uint32_t kind = 0;
    float period = 0.1f;
    float range[2] = {1, 1};
    float vector[3] = {0, 0, 1};
    float ranges[3][2] = {{1, 1}, {1, 1}, {1, 1}};
    float mass[2] = {1, 1};
};
struct MdwObstacle {
    float plane[4] = {0, 0, 1, 0};
    float drag = 0.5f;
    uint32_t type = 0;
};
struct MdwCloud {
    uint32_t flags = 0;
    int32_t slot = -1;
    uint32_t materialIndex = 0;
    uint32_t scaleTableId = 0;
    float scale = 1.0f;
    float value = 1.0f;
    float vectorA[3] = {0, 0, 0}, vectorB[3] = {0, 0, 0};
    float lifetime[2] = {1, 2};
    uint32_t flipbook[4] = {0, 0, 0, 0};   // cells x, cells y, first, count
    float flipbookFps = 0.0f;
    std::vector<MdwEmitter> emitters;
    std::vector<MdwObstacle> obstacles;
};

struct MdwStreak {
    uint32_t kept = 0, materialIndex = 0;
    int32_t slot = -1;
    uint32_t kept2 = 0;
};

// The flags hold the mode in their low 3 bits; the emitter runs from its start link point to its
// end link point, with a position and direction local to the start's node.
struct MdwStreakEmitter {
    uint32_t mode = 0, streak = 0;
    float lifeTime = 1.0f, period = 0.1f, value = 1.0f;
    uint32_t colorTableId = 0;
    uint32_t startLink = 0, endLink = 0;
    float position[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
};

// A source or target of a lightning; targets have no period and no target mask.
struct MdwLightningEnd {
    uint32_t kind = 0;
    float period = 0.0f;
    float range[2] = {0, 0};
    uint32_t targetMask = 0;
    uint32_t linkPoint = 0;
};
// The counts are written as given; the sources and targets fill the first records of them, the
// rest are zeros.
struct MdwLightning {
    uint32_t flags = 0, materialIndex = 0;
    uint32_t sourceCount = 1, targetCount = 1;
    float lifetime[2] = {0, 0};
    float flickerRate = 0.0f;
    uint32_t segments = 0;
    float values[4] = {0, 0, 0, 0};
    std::vector<MdwLightningEnd> sources = {}, targets = {};
};

struct MdwClothCollider {
    uint32_t transform = 0, shape = 0;
    float point[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    float radius = 1.0f;
};
// An expanded cloth record: its vertices are positions and texCoordCount texture pairs; the
// first lockCount follow node 0. Flag 0x02 (the default) leaves out the second level of detail;
// without it the level-1 arrays follow. Vertex groups left empty are zeros.
struct MdwCloth {
    uint32_t materialIndex = 0;
    uint8_t texCoordCount = 1;
    uint8_t rigidness = 8;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    uint16_t lockCount = 0;
    uint8_t flags = 0x02;
    std::vector<uint32_t> groupTable = {1};
    std::vector<uint32_t> transforms = {0};
    std::vector<uint32_t> vertexGroups = {};
    std::vector<MdwClothCollider> colliders = {};
    std::vector<float> softLocks = {};
    std::vector<uint16_t> pairs[2] = {};   // two vertex indices per constraint
    std::vector<float> lengths[2] = {};
    uint16_t lodVertexCount = 0;
    std::vector<uint16_t> lodIndices = {};
    std::vector<float> barycentric = {};   // 3 per dropped vertex
    std::vector<uint16_t> transitionVertices = {};
    float mass = 1.0f;
};

struct MdwGeometry {
    uint32_t version = 38;
    uint32_t wordA = 0, wordB = 0;
    uint32_t classFlags = 0;
    uint32_t slotColumnFlag = 0;
    std::vector<MdwLight> lights;
    std::vector<MdwLightAnim> lightAnims;
    std::vector<MdwLayeredMtl> layeredMtls;
    std::vector<MdwBinaryMtl> binaryMtls;
    std::vector<MdwCloth> cloths;
    std::vector<MdwLightning> lightnings;
    std::vector<MdwGeoset> geosets;
    std::vector<MdwCollisionLayer> collisionLayers;
    std::vector<MdwCollisionLayer> extraEntries;   // the expansion's flag-0x400 section
    std::vector<MdwStreak> streaks;
    std::vector<MdwStreakEmitter> streakEmitters;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> visLists;   // {kind, index}
    std::vector<MdwCloud> clouds;
};

struct MdwCylinder {
    uint32_t set = 0;
    float radius = 36.0f, top = 72.0f, bottom = 0.0f;
};
struct MdwLinkPoint {
    uint32_t id = 0;
    float position[3] = {0, 0, 0};
    uint32_t node = 0;
    uint32_t visibility = 0;
};
// Keys of a track, written as the track's times (i32 ticks) followed by its values: positions
// and scales 3 x f32, rotations x, y, z, w.
struct MdwPositionKey {
    int32_t time;
    float value[3];
};
struct MdwRotationKey {
    int32_t time;
    float value[4];
};
struct MdwNode {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::vector<MdwPositionKey> positions;
    std::vector<MdwRotationKey> rotations;
    std::vector<MdwPositionKey> scales;
};
struct MdwVisTrack {
    uint32_t bit = 0, initial = 1;
    std::vector<int32_t> times;
};
struct MdwSequence {
    uint8_t skeletonIndex = 0;
    uint32_t id = 0;
    int32_t start = 0, end = 100000;
    uint8_t firstEvent = 0, endEvent = 0;
    int32_t loopStart = 0;
    float speed = 1.0f;
};
struct MdwSoundEvent {
    uint32_t sequence = 0;
    int32_t time = 0;
    uint32_t name = 0;
    float range = 1000.0f;
    int16_t position[3] = {0, 0, 0};
};
struct MdwSoundFileEvent {
    uint32_t name = 0, kept = 0, key = 0;
};
struct MdwTexAnim {
    float baseOffset[3] = {0, 0, 0};
    uint32_t flags = 0, id = 0;
    std::vector<MdwPositionKey> positions, scales;
};
// A keyed table: times and raw values of the table's value size.
struct MdwTable {
    uint32_t id = 0;
    std::vector<int32_t> times;
    std::vector<uint8_t> values;
};
struct MdwDeformerSet {
    uint32_t words[3] = {0, 0, 0};
    std::vector<uint32_t> nodes;
};

struct MdwSkeleton {
    uint32_t version = 38;
    uint32_t bits = 0;
    uint32_t wordA = 0, wordB = 0, wordC = 0;
    float impostorDistance = 0.0f;
    uint32_t attachLinkPoint = 0;
    float linkScale = 0.0f;
    int32_t nodeWord = 0;
    std::vector<MdwCylinder> cylinders;
    std::vector<MdwLinkPoint> linkPoints;
    std::vector<MdwNode> nodes = {MdwNode{}};
    std::vector<MdwVisTrack> visTracks;
    std::vector<std::pair<int32_t, uint8_t>> seqEvents;   // {ticks, value}
    std::vector<MdwSequence> sequences = {MdwSequence{}};
    std::vector<MdwDeformerSet> deformerSets;
    std::vector<MdwSoundEvent> soundEvents;
    std::vector<MdwSoundFileEvent> soundFileEvents;
    std::vector<MdwTexAnim> texAnims;
    std::vector<MdwTable> colorTables, scaleTables, scalarTables, byteTables, vectorTables;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> modelEvents;   // {time, 8 bytes}
};

// Stream 11's chunks.
// A prop's outline run point: its polygon id, flags (2 ends a loop), portal number (kind) and
// the polygon id beyond the portal.
struct MdwPathPoint {
    uint8_t flags = 0, kind = 0;
    float position[3] = {0, 0, 0};
    uint8_t id = 0, linkId = 0;
};
struct MdwHull {
    uint32_t kind = 0;
    std::vector<float> planes;   // 4 per plane
};
struct MdwCollision {
    bool hasClassFlags = true;
    uint32_t geometryClassFlags = 0, skeletonClassFlags = 0;
    std::vector<MdwPathPoint> pathPoints;
    std::vector<MdwCylinder> cylinders;
    std::vector<MdwHull> hulls;
};

// The chunks' data.
std::vector<uint8_t> MdwWriteGeometry(const MdwGeometry& geometry);
std::vector<uint8_t> MdwWriteSkeleton(const MdwSkeleton& skeleton);
// One node's track block, as the skeleton chunk lays it out.
std::vector<uint8_t> MdwNodeTracks(const MdwNode& node);
std::vector<uint8_t> MdwWriteNameList(const std::vector<std::u16string>& names);

// A model file: a chunk file of the given type with chunks {id, data} in order; chunks with no
// data are left out, as the container does.
using MdwChunks = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
std::vector<uint8_t> MdwWriteFile(const MdwChunks& chunks, uint8_t type = 2);

struct MdwModel {
    bool hasGeometry = true;
    MdwGeometry geometry;
    bool hasSkeleton = true;
    MdwSkeleton skeleton;
    std::vector<std::u16string> textureNames, materialNames, soundNames, lineage, secondNames;
    MdwCollision collision;
};
// The chunks of stream 2, of stream 11, and of both (a stream-0 file of expanded chunks).
MdwChunks MdwExpandedChunks(const MdwModel& model);
MdwChunks MdwCollisionChunks(const MdwCollision& collision);
std::vector<uint8_t> MdwWriteExpanded(const MdwModel& model);
std::vector<uint8_t> MdwWriteCollision(const MdwCollision& collision);
std::vector<uint8_t> MdwWriteCombined(const MdwModel& model);

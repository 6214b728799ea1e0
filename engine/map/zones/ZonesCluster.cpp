// engine/map/zones/ZonesCluster.cpp: the ground cover. Level 0's items are drawn in clusters: each
// block of 4 x 4 level-0 cells becomes one merged model of its items' meshes, all textured from
// one atlas into which the map's ground-cover textures are packed when the map loads. A material
// program sways the items in the wind (znAfs, znConst1 to znConst3) and darkens them by the light
// map of their terrain chunk; a device without programs gets one plain layer of the atlas.
// Clusters fade out with distance as a whole. The map's thread.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/MapVis.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/zones/ZonesInt.h"
#include "engine/model/Model.h"
#include "engine/gr/builtin/AmatBuiltin.h"

using namespace IZones;

namespace {

constexpr uint32_t CLASS_COUNT = 17;
constexpr uint32_t BLOCK_CELLS = 4;
constexpr float CLUSTER_TILE = 96.0f;
// A terrain chunk is 32 cells of 96 units, 32 * 96 = 3072; the three constants have to change
// together.
constexpr float CHUNK_UNITS = 3072.0f;
constexpr int32_t CHUNK_CELLS = 32;
constexpr uint32_t RENDER_GROUP = 8;
constexpr uint32_t ATLAS_TEXTURE_FLAGS = 64;
constexpr uint32_t MERGE_LIGHT_MAP_SETS = 288;   // the light map's coordinate sets generated
constexpr uint32_t MERGE_MAX_VERTICES = 0x10000;
// The visibility grid is 200 blocks a side, which is 25 chunks of 8 blocks: 12 on each side of the
// middle one.
constexpr uint32_t CLUSTER_VIS_CENTRE = 12;
constexpr uint32_t CAPS_PROGRAMS = 0x8000 | 0x800000;   // pixel and vertex programs 1.1
constexpr uint32_t PARAM_FLAG_SECOND_VARIANT = 0x20;
constexpr uint32_t FALLBACK_OP = 7, FALLBACK_ARG = 18, FALLBACK_FLAGS = 65664, FALLBACK_SORT = 10;

// Shader flags: bit 0 not yet validated, bit 1 the program material validated.
constexpr int32_t SHADER_UNVALIDATED = 1, SHADER_VALID = 2;

// Each class has twice the area of the one before, doubling the width first and then the height: 8
// x 8, 16 x 8, 16 x 16, up to 2048 x 2048 for class 16. Odd classes are therefore twice as wide as
// high.
Coord2u ClassSize(uint32_t c) {
    return {8u << ((c + 1) / 2), 8u << (c / 2)};
}

// The size a texture counts as: square or twice as wide, 8 to 512 texels a side; else 8 x 8.
uint32_t TextureClass(Coord2u size) {
    if (size.x < 8 || size.y < 8 || size.x > 512 || size.y > 512 || size.x < size.y ||
        size.x > 2 * size.y)
        return 0;
    uint32_t c = 0;
    // Counts the halvings down to 64 texels: 32 x 16 is 512, then 256, 128, 64, which makes class
    // 3.
    for (uint32_t area = size.x * size.y; area > 64; area >>= 1)
        ++c;
    return c;
}

// A white opaque DXT3 image of every level.
HGrTexture WhiteTexture(Coord2u size) {
    uint32_t levels = 1;
    // Goes on until both sides have shrunk to nothing: 8 x 8 has the four levels 8, 4, 2 and 1.
    while ((size.x >> levels) || (size.y >> levels))
        ++levels;
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, size, levels, nullptr);
    if (!bits)
        return nullptr;
    uint8_t block[16];
    // In a DXT3 block the first 8 bytes are four-bit alphas, here opaque, the next 4 the two end
    // colours, here white, and the last 4 the texel indices, where 0 picks the first colour.
    memset(block, 0xFF, 12);
    memset(block + 12, 0, 4);
    for (uint32_t l = 0; l < levels; ++l) {
        // A level smaller than 4 texels still takes up one whole block.
        const uint32_t blocks = std::max(1u, (size.x >> l) / 4) * std::max(1u, (size.y >> l) / 4);
        for (uint32_t b = 0; b < blocks; ++b)
            memcpy(bits[l] + 16 * b, block, 16);
    }
    // The image passes to the texture with this call, so it is not freed here.
    return GrTextureCreate({bits, GR_FORMAT_DXT3, size, levels,
                            GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_BLIT_SOURCE});
}

// An upright 32 x 32 quad standing on its origin, for a model whose mesh did not load.
HGrGeoset SubstituteQuad() {
    struct CVertex {
        float position[3], normal[3], uv[2];
    };
    // The mesh rises toward negative z, with v = 0 at its top; the rows of ZonesClusterItemRows
    // turn this upward in the world.
    CVertex vertices[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                           {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                           {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                           {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), vertices, 6,
                          indices, 0);
}

// The ground-cover model names: every model of a level-0 layer of a definition that some zone
// uses, each name once, in order of first use.
void ClusterCollectNames(const Zones* zones, TArray<const char16_t*>* names) {
    for (const Def* def : zones->defs) {
        // A definition no zone refers to would only take room in the atlas.
        if (!def || !def->refCount)
            continue;
        for (const Layer& layer : def->layers) {
            if (layer.level != 0)
                continue;
            for (uint32_t m = 0; m < layer.modelCount; ++m) {
                const char16_t* name = def->names[layer.firstModel + m];
                bool known = false;
                // The comparison ignores case, and the spelling met first is the one kept.
                for (const char16_t* other : *names)
                    known |= !StrCmpI(other, name);
                if (!known)
                    names->Add(name);
            }
        }
    }
}

// The slots wrap round, so a moving window reuses them without shifting clusters. With 9 columns
// block 10 gets column 1 and block -1 column 8; the second modulo is there because % keeps the
// sign of a negative number. Blocks a whole number of slot widths apart share a slot, so the
// cluster's bx and by tell whose it is.
uint32_t ClusterSlot(const ZoneMap& map, int32_t bx, int32_t by) {
    auto wrap = [](int32_t v, int32_t size) { return uint32_t(((v % size) + size) % size); };
    return wrap(bx, map.clusterCols) + uint32_t(map.clusterCols) * wrap(by, map.clusterRows);
}

bool Programs() {
    // Both capability bits are required, hence the comparison with the whole mask and not just
    // with zero.
    return GrDeviceIsCreated() &&
           (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_PROGRAMS) == CAPS_PROGRAMS;
}

void ClusterSetConstant(const char* name, const float value[4]) {
    if (GrDeviceIsCreated())
        GrDeviceSetShaderConstant(nullptr, GrMaterialConstantRegister(name, 1), value);
}

// The cluster's material: the atlas with the terrain's light map through the material files'
// program where the device runs it, else the atlas alone in one plain layer.
HGrMaterial ClusterMaterial(Zones* zones, Cluster* cluster, HGrTexture atlas, HGrTexture light,
                            bool lightWanted) {
    ZoneMap& map = zones->map;
    // The shader flags start as unvalidated, become valid after the first program material passes,
    // and are 0 once it fails, which sends later clusters straight to the plain layer.
    if (light && map.shaderFlags && Programs()) {
        const uint32_t which = (lightWanted ? AMAT_GROUND_LIT : AMAT_GROUND_PLAIN) +
                               ((map.paramFlags & PARAM_FLAG_SECOND_VARIANT) ? 1 : 0);
        const AmatBuiltinData& data = g_amatGroundMaterials[which];
        // The light map's coordinates come through the model's texture transform 0.
        const HGrTexture textures[2] = {atlas, light};
        const uint32_t transform = 0;
        HGrMaterial material =
            GrMaterialCreateBinary(data.size, data.bytes, 2, textures, 1, &transform, 0);
        if (material && (map.shaderFlags & SHADER_UNVALIDATED)) {
            // Once per map: a device that cannot draw the program gets the plain layer from then
            // on.
            map.shaderFlags &= ~SHADER_UNVALIDATED;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                map.shaderFlags |= SHADER_VALID;
                static constexpr float CONST1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
                static constexpr float CONST2[4] = {-2.523985e-7f, 2.47609e-5f, -0.0013888397f,
                                                    0.041666642f};
                static constexpr float CONST3[4] = {0.15915494f, 0.25f, 0.001f, 0.0f};
                static constexpr float AFS[4] = {0, 0, 0, 0};
                // These constants stay as set here; znAfs is a zero start value that
                // ZonesCollectClusters replaces.
                ClusterSetConstant("znConst1", CONST1);
                ClusterSetConstant("znConst2", CONST2);
                ClusterSetConstant("znConst3", CONST3);
                ClusterSetConstant("znAfs", AFS);
            } else {
                // The handle is cleared as well as released, so the test below fails and this
                // cluster falls through to the plain layer.
                HandleReleaseAndClear(&material);
                map.shaderFlags = 0;
            }
        }
        if (material) {
            // BuildCluster reads the light flag to choose the generated coordinate sets, and
            // ZonesCollectClusters reads the multitextured flag to set the texture transform.
            cluster->flags |= CLUSTER_FLAG_MULTITEXTURED | (lightWanted ? CLUSTER_FLAG_LIGHT : 0);
            return material;
        }
    }
    cluster->flags &= ~CLUSTER_FLAG_MULTITEXTURED;
    const uint32_t op = FALLBACK_OP, arg = FALLBACK_ARG;
    return GrMaterialCreate(1, &atlas, &op, &arg, nullptr, nullptr, FALLBACK_FLAGS, FALLBACK_SORT);
}

// Gathers the items of one block, merges their meshes into one model and readies it for drawing.
// The slot must hold no model, so the caller releases it first. A block with nothing to draw still
// takes the slot, but with a null model, which ZonesGatherClusters skips.
void BuildCluster(Zones* zones, int32_t bx, int32_t by) {
    ZoneMap& map = zones->map;
    const Level& level = map.levels[0];
    Cluster& cluster = map.clusters[ClusterSlot(map, bx, by)];
    ASSERT_TEXT(!cluster.model, "!cluster->model");
    const int32_t x0 = bx * int32_t(BLOCK_CELLS), y0 = by * int32_t(BLOCK_CELLS);
    cluster = {};
    cluster.bx = bx;
    cluster.by = by;
    if (!map.atlasTexture)
        return;
    // The item, mesh and row arrays belong to the map and are reused from block to block; the item
    // pointers refer to the cells' own props and are used during this call.
    TArray<const Prop*>& items = map.clusterItems;
    items.SetCount(0);
    float heights = 0.0f;
    uint32_t vertices = 0;
    const CellRect& w = level.window;
    // The block is cut to the window, since an unaligned window covers its border blocks only in
    // part.
    for (int32_t y = std::max(y0, w.y0); y < std::min(y0 + 4, w.y1); ++y) {
        for (int32_t x = std::max(x0, w.x0); x < std::min(x0 + 4, w.x1); ++x) {
            uint32_t count;
            const Prop* props = ZoneMapReadCell(zones, 0, x, y, &count, nullptr);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t entry = props[i].texture;
                // Two lookups may find nothing: a prop without a texture has number 0, and a
                // texture that no ground-cover name matched has atlas entry 0.
                if (!entry || entry >= map.textureAtlas.Count() || !map.textureAtlas[entry])
                    continue;
                const AtlasEntry& atlas = map.atlas[map.textureAtlas[entry]];
                if (!atlas.mesh)
                    continue;
                // One merged model addresses its vertices with 16-bit indices.
                const uint32_t meshVertices = GrGeosetGetVertexCount(atlas.mesh);
                // An item that does not fit is passed over while the search goes on. With 65500
                // vertices used, a mesh of 40 is left out but a later one of 24 still goes in.
                if (vertices + meshVertices > MERGE_MAX_VERTICES)
                    continue;
                vertices += meshVertices;
                items.Add(&props[i]);
                heights += props[i].position.z;
            }
        }
    }
    const uint32_t count = items.Count();
    if (!count)
        return;
    const int32_t mapX0 = level.mapCells.x0, mapY1 = level.mapCells.y1;
    // Terrain rows count downward from the map's top edge while cells count upward, so this
    // measures from the block's upper side. With mapY1 = 64 and y0 = 24 it is 64 - 28 = 36.
    const int32_t fromLeft = x0 - mapX0, fromTop = mapY1 - (y0 + 4);
    // Two tiles in from the corner of a four-tile block: its middle, from which FadeCluster
    // measures.
    cluster.x = CLUSTER_TILE * float(x0) + 2 * CLUSTER_TILE;
    cluster.y = CLUSTER_TILE * float(y0) + 2 * CLUSTER_TILE;
    cluster.height = heights / float(count);
    const int32_t chunkX = mapX0 + fromLeft / CHUNK_CELLS * CHUNK_CELLS;
    // Finds the lower edge of the terrain chunk around the block. For fromTop = 36 and mapY1 = 64
    // the chunk row is 1 and the edge 64 - 2 * 32 = 0, so cells 24 to 27 lie in the chunk of cells
    // 0 to 31.
    const int32_t chunkBottom = mapY1 - (fromTop / CHUNK_CELLS + 1) * CHUNK_CELLS;
    // Kept negated, as the shift that brings the chunk's lower left corner to the origin for
    // ClusterTextureTransform.
    cluster.lightX = -CLUSTER_TILE * float(chunkX);
    cluster.lightY = -CLUSTER_TILE * float(chunkBottom);

    TArray<HGrGeoset>& meshes = map.clusterMeshes;
    TArray<float>& rows = map.worldRows;
    TArray<float>& texRows = map.textureRows;
    meshes.SetCount(count);
    rows.SetCount(12 * count);
    texRows.SetCount(6 * count);
    uint32_t flags = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Prop& prop = *items[i];
        const AtlasEntry& atlas = map.atlas[map.textureAtlas[prop.texture]];
        float world[3][4];
        ZonesClusterItemRows(prop, world);
        memcpy(&rows[12 * i], world, sizeof(world));
        memcpy(&texRows[6 * i], atlas.u, sizeof(atlas.u));
        memcpy(&texRows[6 * i + 3], atlas.v, sizeof(atlas.v));
        meshes[i] = atlas.mesh;
        // The flags are merged because the cluster has one material: a single item that wants
        // light makes the whole cluster use the lit program.
        flags |= atlas.flags;
    }
    const bool lightWanted = flags & CLUSTER_FLAG_LIGHT;
    HGrTexture light = nullptr;
    // A block left of or above the map has no light map and gets the plain layer. Negative
    // distances would also round the wrong way in the chunk divisions above.
    if (zones->terrain && fromLeft >= 0 && fromTop >= 0)
        light = TerrainGetLightMap(zones->terrain, uint32_t(fromLeft), uint32_t(fromTop), nullptr);
    HGrMaterial material = ClusterMaterial(zones, &cluster, map.atlasTexture, light, lightWanted);
    if (material) {
        // Rows of four (world) and three (texture) floats, item after item, regrouped per row.
        TArray<float>& split = map.splitRows;
        // Eighteen floats an item, twelve for the world and six for the texture. With two items
        // the x, y and z rows start at 0, 8 and 16 and the texture rows at 24 and 30, ending at
        // 36.
        split.SetCount(18 * count);
        float(*xw)[4] = reinterpret_cast<float(*)[4]>(&split[0]);
        float(*yw)[4] = reinterpret_cast<float(*)[4]>(&split[4 * count]);
        float(*zw)[4] = reinterpret_cast<float(*)[4]>(&split[8 * count]);
        float(*xt)[3] = reinterpret_cast<float(*)[3]>(&split[12 * count]);
        float(*yt)[3] = reinterpret_cast<float(*)[3]>(&split[15 * count]);
        for (uint32_t i = 0; i < count; ++i) {
            memcpy(xw[i], &rows[12 * i], 16);
            memcpy(yw[i], &rows[12 * i + 4], 16);
            memcpy(zw[i], &rows[12 * i + 8], 16);
            memcpy(xt[i], &texRows[6 * i], 12);
            memcpy(yt[i], &texRows[6 * i + 3], 12);
        }
        cluster.model =
            GrModelCreateMerged(count, meshes.Ptr(), material, xw, yw, zw, xt, yt,
                                (cluster.flags & CLUSTER_FLAG_LIGHT) ? MERGE_LIGHT_MAP_SETS : 0);
        // The material and the light map were needed to build the model; this function's handles
        // to both are given up even when the merge failed.
        HandleRelease(material);
    }
    HandleReleaseSafe(light);
    if (!cluster.model)
        return;
    GrModelSetSubmodelColor(cluster.model, 0, 0xFFFFFFFF);
    // The items' rows already place the vertices in the world, so the model itself must add no
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster.model, 0);
    GrModelSetRenderGroup(cluster.model, RENDER_GROUP);
    // Has to agree with the opaque colour set above, because FadeCluster sends a colour only when
    // the value differs.
    cluster.opacity = 255;
}

// Leaves bx and by as they are, so a released slot still names its last block.
void ReleaseCluster(Cluster* cluster) {
    HandleReleaseAndClear(&cluster->model);
    cluster->flags = 0;
}

// Distance fade of a whole cluster; false when it is not drawn.
bool FadeCluster(const ZoneMap& map, Cluster* cluster) {
    const float f = float(map.detail);
    // The view distance is rounded down to whole tiles after adding three. Detail 1 gives 1920 /
    // 96 + 3 = 23 tiles, or 2208 units, with fading from 1440; detail 2 gives 83 tiles, or 7968
    // units.
    const float view = CLUSTER_TILE * std::floor((f < 2 ? 1920 * f : 3840 * f) / CLUSTER_TILE + 3);
    const float full = view - 768.0f;
    const float dx = cluster->x - map.eye.x, dy = cluster->y - map.eye.y;
    // Height is left out: only the distance along the ground counts.
    const float d2 = dx * dx + dy * dy;
    float opacity = 1.0f;
    if (d2 > view * view)
        opacity = 0.0f;
    else if (d2 > full * full)
        opacity = std::fmax(1.0f - (std::sqrt(d2) - full) / (view - full), 0.0f);
    // At detail 1 a cluster 1824 units away is halfway through the fade, 1 - 384 / 768 = 0.5, and
    // gets alpha 128. A value that rounds to 0 means the cluster is not drawn.
    const uint8_t alpha = uint8_t(std::lround(255.0f * opacity));
    if (alpha != cluster->opacity) {
        cluster->opacity = alpha;
        GrModelSetSubmodelColor(cluster->model, 0, uint32_t(alpha) << 24 | 0xFFFFFF);
    }
    return alpha != 0;
}

// The light map's coordinates come from view-space positions: back to the world, then over the
// block's 3072-unit terrain chunk with v running downward.
void ClusterTextureTransform(const Cluster& cluster) {
    ASSERT_TEXT(cluster.flags & CLUSTER_FLAG_MULTITEXTURED,
                "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    // Together with the shift below, u is (x + lightX) / 3072 and v is 1 - (y + lightY) / 3072. In
    // a chunk whose left edge is at 3072, x = 3840 gives u = 768 / 3072 = 0.25.
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0,
                              {1.0f / CHUNK_UNITS, -1.0f / CHUNK_UNITS, 1.0f}, {0, 1, 0});
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {cluster.lightX, cluster.lightY, 0});
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(cluster.model, 0);
}

}   // namespace

// Builds the three rows of a prop's world matrix from its forward and up vectors and their cross
// product, with the position in the last column. Forward (0, 1, 0) and up (0, 0, 1) give the rows
// (-1, 0, 0), (0, 1, 0) and (0, 0, -1), so a mesh point at z = -32 ends up 32 units above the
// prop.
void ZonesClusterItemRows(const Prop& prop, float rows[3][4]) {
    const Vector3& f = prop.forward;
    const Vector3& u = prop.up;
    const Vector3& p = prop.position;
    const Vector3 s = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float values[3][4] = {
        {-s.x, s.y, -s.z, p.x}, {-f.x, f.y, -f.z, p.y}, {-u.x, u.y, -u.z, p.z}};
    memcpy(rows, values, sizeof(values));
}

// Packs textures of power-of-two classes by halving the atlas over and over. It first counts how
// many nodes each class needs, then picks the smallest class that needs one node, and last walks
// down from there handing out positions. It returns false when even 2048 x 2048 texels are too
// few.
bool ZonesPackAtlas(uint32_t count, const Coord2u* sizes, Coord2u* positions, Coord2u* atlasSize) {
    uint32_t counters[CLASS_COUNT] = {};
    for (uint32_t i = 0; i < count; ++i)
        ++counters[TextureClass(sizes[i])];
    // Two nodes of a class fill one of the next, rounded up. Three 8 x 8 textures and one 16 x 16
    // give 3 for class 0, 2 for class 1, 1 + 1 = 2 for class 2, and 1 from class 3 on.
    for (uint32_t c = 0; c + 1 < CLASS_COUNT; ++c)
        counters[c + 1] += (counters[c] + 1) / 2;
    if (counters[CLASS_COUNT - 1] >= 2) {
        LogMsg(2, "Maximum groundcover texture budget exceeded");
        // The outputs are still filled in on failure, with each texture in the corner of the
        // largest atlas.
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = {0, 0};
        *atlasSize = ClassSize(CLASS_COUNT - 1);
        return false;
    }
    uint32_t top = CLASS_COUNT - 1;
    // Steps down while the next smaller class would also do with one node. In the example it stops
    // at class 3, because class 2 needs two, and the atlas is 32 x 16.
    while (top > 0 && counters[top - 1] == 1)
        --top;
    *atlasSize = ClassSize(top);
    if (!count)
        return true;

    // Largest class first; within a class, by texture number, the later first.
    TArray<uint32_t> order;
    order.SetCount(count);
    // The class in the high half sorts first and the number in the low half breaks ties. Sixteen
    // bits are enough for the number: more than 65536 textures would not fit the largest atlas and
    // were refused above.
    for (uint32_t i = 0; i < count; ++i)
        order[i] = TextureClass(sizes[i]) << 16 | i;
    std::sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) { return a > b; });

    // The tree, level by level from the atlas's class down: node j of class k parents nodes 2j
    // and 2j + 1 of class k - 1; a node without children is a leaf and takes the next texture.
    TArray<Coord2u> nodes, children;
    nodes.Add({0, 0});
    uint32_t next = 0;
    for (uint32_t k = top + 1; k-- > 0;) {
        const uint32_t below = k ? counters[k - 1] : 0;
        children.SetCount(0);
        const Coord2u half = {ClassSize(k).x / 2, ClassSize(k).y / 2};
        for (uint32_t j = 0; j < nodes.Count(); ++j) {
            const Coord2u at = nodes[j];
            // Nodes with children come first in a level, and the rest are exactly as many as there
            // are textures of that class, so the next in order has the right size. In the example
            // the 16 x 16 texture lands at (16, 0), and the small ones, last first, at (0, 0), (8,
            // 0) and (0, 8).
            if (2 * j >= below) {
                ASSERT_TEXT(next < count, "next < count");
                positions[order[next++] & 0xFFFF] = at;
                continue;
            }
            children.Add(at);
            // The last parent may have one child, leaving the other half empty. An odd class is
            // wide and is cut into left and right, an even one is square and is cut into upper and
            // lower.
            if (2 * j + 1 < below)
                children.Add((k & 1) ? Coord2u{at.x + half.x, at.y} : Coord2u{at.x, at.y + half.y});
        }
        nodes.SetCount(0);
        nodes.Append(children.Ptr(), children.Count());
    }
    ASSERT_TEXT(next == count, "next == count");
    return true;
}

// Collects the models in use, packs their textures, copies them into one atlas and records for
// each name its mesh and its place there. With no names the atlas stays unset and BuildCluster
// makes no models.
void ZonesBuildAtlas(Zones* zones) {
    ZoneMap& map = zones->map;
    TArray<const char16_t*> names;
    ClusterCollectNames(zones, &names);
    const uint32_t count = names.Count();
    if (!count)
        return;
    TArray<Coord2u> sizes;
    sizes.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A model without an entry in the texture record counts as the smallest size.
        sizes[i] = {8, 8};
        for (const TextureEntry& entry : zones->textures)
            if (!StrCmpI(entry.name, names[i]))
                sizes[i] = {uint32_t(entry.width), uint32_t(entry.height)};
    }
    TArray<HGrGeoset> meshes;
    TArray<uint32_t> textureIndex, flags;
    TArray<HGrTexture> textures;
    meshes.SetCount(count);
    textureIndex.SetCount(count);
    flags.SetCount(count);
    textures.SetCount(count);
    uint32_t textureCount = 0;
    ModelGetClusterInfo(count, names.Ptr(), meshes.Ptr(), textureIndex.Ptr(), textures.Ptr(),
                        flags.Ptr(), &textureCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (meshes[i])
            continue;
        meshes[i] = SubstituteQuad();
        // A substitute needs a texture slot of its own; there are as many slots as names, so one
        // must still be free here.
        ASSERT_TEXT(textureCount < count, "texCount < nameCount");
        textures[textureCount] = WhiteTexture(sizes[i]);
        textureIndex[i] = textureCount++;
        flags[i] = 0;
    }
    // A texture's size is that of the models that sample it.
    TArray<Coord2u> textureSizes, positions;
    textureSizes.SetCount(textureCount);
    positions.SetCount(textureCount);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(textureIndex[i] < textureCount, "texIndex[index] < texCount");
        // Models may share a texture; the size of the last one that samples it is the one packed.
        textureSizes[textureIndex[i]] = sizes[i];
    }
    Coord2u atlasSize;
    ZonesPackAtlas(textureCount, textureSizes.Ptr(), positions.Ptr(), &atlasSize);
    map.atlasTexture = GrTextureCreateBlank(GR_FORMAT_DXT3, atlasSize, 0, ATLAS_TEXTURE_FLAGS);
    for (uint32_t t = 0; t < textureCount; ++t)
        if (map.atlasTexture && textures[t])
            GrTextureBltWhole(map.atlasTexture, positions[t], textures[t], 0);

    // Entry k + 1 for name k; the texture entries find theirs by name.
    const float w = float(atlasSize.x), h = float(atlasSize.y);
    map.atlas.SetCount(count + 1);
    map.atlas[0] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // Each row is a scale, a zero and an offset. A 16 x 16 texture at (16, 0) in a 32 x 16
        // atlas turns u = 0.5 into 0.5 * 0.5 + 0.5 = 0.75.
        const Coord2u size = sizes[i], at = positions[textureIndex[i]];
        map.atlas[i + 1] = {meshes[i],
                            {float(size.x) / w, 0, float(at.x) / w},
                            {0, float(size.y) / h, float(at.y) / h},
                            flags[i]};
    }
    // One slot more than there are textures, because texture numbers start at 1. A slot left at 0
    // means that no model in use has the texture's name.
    map.textureAtlas.SetCount(zones->textures.Count() + 1);
    for (uint32_t& slot : map.textureAtlas)
        slot = 0;
    for (const TextureEntry& entry : zones->textures) {
        if (entry.index <= 0 || uint32_t(entry.index) >= map.textureAtlas.Count())
            continue;
        for (uint32_t i = 0; i < count; ++i)
            if (!StrCmpI(entry.name, names[i]))
                map.textureAtlas[uint32_t(entry.index)] = i + 1;
    }
    // Their texels have been copied into the atlas; the meshes are kept, for building clusters,
    // until ZonesReleaseAtlas.
    for (uint32_t t = 0; t < textureCount; ++t)
        HandleReleaseSafe(textures[t]);
}

void ZonesReleaseAtlas(Zones* zones) {
    ZoneMap& map = zones->map;
    for (Cluster& cluster : map.clusters)
        ReleaseCluster(&cluster);
    for (AtlasEntry& entry : map.atlas)
        HandleReleaseSafe(entry.mesh);
    map.atlas.SetCount(0);
    map.textureAtlas.SetCount(0);
    HandleReleaseAndClear(&map.atlasTexture);
    // These lists point at clusters whose models were just released, so they must not be drawn
    // from again.
    map.normalClusters.SetCount(0);
    map.reflectedClusters.SetCount(0);
    map.propsInvalid = 1;
    map.clusterItems.SetCount(0);
}

void ZonesBuildClusters(Zones* zones, const CellRect& rect) {
    // Gathering placements grows level 0 for nothing the builders read: no clusters then.
    if (zones->gathering || !zones->map.clusters.Count())
        return;
    // The rectangle excludes its far edges, so the last cell is one before them; cells 3 to 8
    // touch blocks 0 to 2. The shift rounds down for negative cells too, where a division would
    // round toward zero. A block touched in part is rebuilt whole.
    for (int32_t by = rect.y0 >> 2; by <= (rect.y1 - 1) >> 2; ++by)
        for (int32_t bx = rect.x0 >> 2; bx <= (rect.x1 - 1) >> 2; ++bx) {
            // The slot may hold this block's old model or that of another block which wrapped onto
            // it; BuildCluster accepts neither.
            ReleaseCluster(&zones->map.clusters[ClusterSlot(zones->map, bx, by)]);
            BuildCluster(zones, bx, by);
        }
    zones->map.propsInvalid = 1;
}

void ZonesReleaseClusters(Zones* zones, const CellRect& rect) {
    ZoneMap& map = zones->map;
    if (!map.clusters.Count())
        return;
    for (int32_t by = rect.y0 >> 2; by <= (rect.y1 - 1) >> 2; ++by)
        for (int32_t bx = rect.x0 >> 2; bx <= (rect.x1 - 1) >> 2; ++bx) {
            Cluster& cluster = map.clusters[ClusterSlot(map, bx, by)];
            // Another block may have taken the slot since, and its cluster must stay.
            if (cluster.bx == bx && cluster.by == by)
                ReleaseCluster(&cluster);
        }
    map.propsInvalid = 1;
}

// Sorts the clusters that have a model into those seen directly and those seen in reflection, with
// the chunk given at the middle of the visibility grid. The lists keep pointers into the cluster
// array, so they are good only until it is resized. When there are no masks both stay empty.
void ZonesGatherClusters(Zones* zones, int32_t chunkX, int32_t chunkY) {
    ZoneMap& map = zones->map;
    map.normalClusters.SetCount(0);
    map.reflectedClusters.SetCount(0);
    ZoneVisMasks masks;
    if (!ZoneMapGetVisMasks(1, &masks))
        return;
    const uint32_t bits = 400 >> 1;
    const uint32_t rowWords = (bits + 31) / 32;
    const Level& level = map.levels[0];
    for (Cluster& cluster : map.clusters) {
        if (!cluster.model)
            continue;
        const int32_t bx = cluster.bx - (level.mapCells.x0 >> 2);
        // Block rows are counted down from the map's top, as the visibility rows are: with y1 = 64
        // the topmost block, 15, becomes row 0.
        const int32_t by = ((level.mapCells.y1 + 3) >> 2) - 1 - cluster.by;
        // The place within the chunk plus eight blocks for each chunk from the grid's edge: bx =
        // 42 and chunkX = 5 give 2 + 12 * 8 = 98.
        const int64_t column = (bx & 7) + (int64_t(bx >> 3) - chunkX + CLUSTER_VIS_CENTRE) * 8;
        const int64_t row = (by & 7) + (int64_t(by >> 3) - chunkY + CLUSTER_VIS_CENTRE) * 8;
        if (column < 0 || column >= int64_t(bits) || row < 0 || row >= int64_t(bits))
            continue;
        const uint32_t vis = ZoneMapVisBits(masks, row, column, rowWords);
        if (vis & 1)
            map.normalClusters.Add(&cluster);
        if (vis & 2)
            map.reflectedClusters.Add(&cluster);
    }
}

// Adds the models of one pass to the caller's list, pass 0 being the direct view and any other the
// reflected one, and moves the wind on. ZonesGatherClusters must have filled the lists.
void ZonesCollectClusters(Zones* zones, uint32_t pass, float seconds, float wind,
                          TArray<HHandle>* models) {
    ZoneMap& map = zones->map;
    for (Cluster* cluster : pass ? map.reflectedClusters : map.normalClusters) {
        if (!FadeCluster(map, cluster))
            continue;
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            ClusterTextureTransform(*cluster);
        models->Add(cluster->model);
    }
    // The phase is accumulated, so a change of wind alters the speed of the sway without a jump.
    // The remainder by a full turn keeps it small enough to stay precise.
    map.windPhase = std::fmod(seconds * wind + map.windPhase, 6.2831855f);
    if ((map.shaderFlags & SHADER_VALID) && GrDeviceIsCreated()) {
        // A negative id means the register has not been looked up yet; it is asked for once by
        // name and then kept.
        if (map.afsId < 0)
            map.afsId = int32_t(GrMaterialConstantRegister("znAfs", 1));
        const float afs[4] = {16.0f, 0.2f, 0.0f, map.windPhase};
        GrDeviceSetShaderConstant(nullptr, uint32_t(map.afsId), afs);
    }
}

void ZonesCreateClusters(ZoneMap* map) {
    // With a width of 32 cells there are 9 columns: a window starting at cell 3 reaches cell 34
    // and touches blocks 0 to 8, each with a slot of its own.
    const Level& level = map->levels[0];
    // A window spans at most one block more than its width in blocks when it is not aligned.
    map->clusterCols = level.width / int32_t(BLOCK_CELLS) + 1;
    map->clusterRows = level.height / int32_t(BLOCK_CELLS) + 1;
    map->clusters.SetCount(uint32_t(map->clusterCols * map->clusterRows));
    // No block has the slots yet.
    for (Cluster& cluster : map->clusters)
        cluster = {0, 0, 0, 0, 0, nullptr, 0, 0, INT32_MIN, INT32_MIN};
    // The program is tried again for each new set of slots, at the first cluster that has a light
    // map.
    map->shaderFlags = SHADER_UNVALIDATED;
}

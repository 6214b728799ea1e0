// Tile blending: each tile is its lowest-type texture, opaque, with up to two further textures
// drawn through the alpha of a shape chosen by the corners that carry them. Detailed chunks read
// the shapes from the tile atlas through three coordinate sets; the others get one DXT1 texture
// composed from the tiles' compressed mask atlases (texture task phases 0, 3 and 4).
#include <cstring>

#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnDxt.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
constexpr uint32_t ROTATED = 0x8000;
// No real layer code can equal this: the high half holds a variant of 0 to 3, a corner mask of at
// most 14 or a shape of at most 0x8003.
constexpr uint32_t EMPTY_LAYER = 0xFFFF0000;

// Shapes of each corner mask: quadrant | ROTATED, 0xFFFF for none.
const uint16_t s_shapes[16][2] = {{ROTATED | 0, 0},
                                  {ROTATED | 3, 0xFFFF},
                                  {1, 0xFFFF},
                                  {ROTATED | 0, 0xFFFF},
                                  {ROTATED | 1, 0xFFFF},
                                  {2, 0xFFFF},
                                  {ROTATED | 1, 1},
                                  {2, 1},
                                  {3, 0xFFFF},
                                  {ROTATED | 3, 3},
                                  {ROTATED | 2, 0xFFFF},
                                  {ROTATED | 0, 3},
                                  {0, 0xFFFF},
                                  {0, ROTATED | 3},
                                  {0, 1},
                                  {ROTATED | 2, 2}};
// The mask cell whose single shape is the unrotated quadrant of a base variant.
const uint32_t s_variantCell[4] = {12, 2, 5, 8};

// Stands in for the mask data of an empty layer. Its 16 bytes are one block, so the source pointer
// must stay on it instead of stepping on from block to block.
const uint8_t s_zeroBlock[16] = {};

// Works on corner indices and compares the types behind them. The strict comparison leaves equal
// types in the order given.
void CompareExchange(const uint32_t* types, uint32_t a, uint32_t b, uint32_t* low, uint32_t* high) {
    if (types[a] > types[b]) {
        *low = b;
        *high = a;
    } else {
        *low = a;
        *high = b;
    }
}

// The tile id of a sample as the list knows it: an id past the texture slots or the type table
// paints as slot 0.
uint32_t TileIdAt(const Terrain* terrain, uint32_t x, uint32_t y) {
    uint32_t id = TrnMapGetTile(terrain, x, y);
    uint32_t limit = std::min(terrain->textures.slots.Count(), terrain->mapMgr.GetTileCount());
    return id < limit ? id : 0;
}

// The type table must hold at least one entry, because an id past its end falls back to entry 0.
uint32_t TileType(const Terrain* terrain, uint32_t id) {
    const MapMgr& mgr = terrain->mapMgr;
    ASSERT_TEXT(mgr.GetTileCount(), "tileTypes");
    return mgr.tileBytes[id < mgr.GetTileCount() ? id : 0];
}

// Two bits a sample, four samples a byte, lowest bits first: x = 5, y = 0 reads byte 1 and shifts
// it by 2. A position outside the map, or a map with no bytes, gives 0, which TrnTileVariant takes
// as "not set".
uint32_t VariantBits(const Terrain* terrain, uint32_t x, uint32_t y) {
    const QuarterMap& q = terrain->mapMgr.quarter;
    if (x >= q.dims.x || y >= q.dims.y || !q.bytes.Count())
        return 0;
    return q.bytes[y * (q.dims.x / 4) + x / 4] >> (2 * (x & 3)) & 3;
}
}   // namespace

// Sorts the four corner indices by type with six fixed comparisons. The first three carry the
// lowest to the front, the next two find the second, the last orders the remaining pair. The
// result packs two bits an index, lowest type first: types {5, 2, 5, 2} give the order 1, 3, 2, 0
// and the code 0x2D.
uint8_t TrnCornerOrderCode(const uint32_t types[4]) {
    uint32_t l1, h1, l2, m2, lowest, m3, a, b, second, c, third, fourth;
    CompareExchange(types, 0, 1, &l1, &h1);
    CompareExchange(types, l1, 2, &l2, &m2);
    CompareExchange(types, l2, 3, &lowest, &m3);
    CompareExchange(types, h1, m2, &a, &b);
    CompareExchange(types, a, m3, &second, &c);
    CompareExchange(types, b, c, &third, &fourth);
    return uint8_t(lowest | second << 2 | third << 4 | fourth << 6);
}

// Keeps the codes of one chunk at a time. A hit is judged by the chunk coordinates alone, so tiles
// or types changed since the codes were computed are not noticed here.
void TexMgrComputeCornerOrder(Terrain* terrain, ChunkCoord coord) {
    TexMgr& tex = terrain->textures;
    if (tex.cornerX == int32_t(coord.x) && tex.cornerY == int32_t(coord.y))
        return;
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
            uint32_t x = coord.x * CHUNK_SIZE + c, y = coord.y * CHUNK_SIZE + r;
            // A tile's corners are four neighbouring samples, so the last row and column of the
            // chunk read one sample into the next chunk.
            uint32_t types[4] = {TileType(terrain, TileIdAt(terrain, x, y)),
                                 TileType(terrain, TileIdAt(terrain, x + 1, y)),
                                 TileType(terrain, TileIdAt(terrain, x, y + 1)),
                                 TileType(terrain, TileIdAt(terrain, x + 1, y + 1))};
            tex.cornerCodes[r * CHUNK_SIZE + c] = TrnCornerOrderCode(types);
        }
    tex.cornerX = int32_t(coord.x);
    tex.cornerY = int32_t(coord.y);
}

// Turns sorted corners into layer codes: texture id in the low half, and in the high half the
// variant (base), a shape (detailed) or a corner mask (not detailed). With types {5, 2, 5, 2} and
// code 0x2D the base is ids[1] and corners 2 and 0 form one further layer, mask 5, which is shape
// 2 when detailed. The code must come from the same types, since runs are found by comparing
// neighbours in that order.
uint32_t TrnChooseLayers(const uint32_t ids[4], const uint32_t types[4], uint32_t code,
                         uint32_t variant, bool detailed, uint32_t layers[3]) {
    uint32_t order[4];
    for (uint32_t k = 0; k < 4; ++k)
        order[k] = code >> (2 * k) & 3;
    // At most the base and three runs of two shapes, seven entries, so the array cannot overflow.
    uint32_t out[8];
    uint32_t count = 0;
    out[count++] = ids[order[0]] | variant << 16;
    // Corners that share the base type are covered by the base layer, even if their texture ids
    // differ.
    uint32_t baseType = types[order[0]];
    uint32_t i = 1;
    while (i < 4 && types[order[i]] == baseType)
        ++i;
    while (i < 4) {
        // A run of equal types becomes one layer, painted with the texture of its first corner in
        // sorted order. The mask is never 0 or 15, because the run has at least one corner and the
        // base has taken at least one.
        uint32_t runType = types[order[i]], mask = 0, texture = ids[order[i]];
        for (; i < 4 && types[order[i]] == runType; ++i)
            mask |= 1u << order[i];
        if (detailed) {
            for (uint16_t shape : s_shapes[mask])
                if (shape != 0xFFFF)
                    out[count++] = texture | uint32_t(shape) << 16;
        } else {
            out[count++] = texture | mask << 16;
        }
    }
    // Three layers fit: a tile that needs more keeps its base and the highest-type layers.
    layers[0] = out[0];
    // With three extras, k = 0 and 1 pick out[2] and out[3], so out[1], the lowest type above the
    // base, is dropped.
    uint32_t extra = count - 1, keep = extra < 2 ? extra : 2;
    for (uint32_t k = 0; k < 2; ++k)
        layers[1 + k] = k < keep ? out[1 + extra - keep + k] : EMPTY_LAYER;
    return 1 + keep;
}

// Writes one layer's coordinates into the four vertices of a tile, which are in the same order as
// the corners: index bit 0 is a step in x, bit 1 a step in y.
static void SetQuad(const TileAtlas& atlas, const TexMgr& tex, uint32_t layer, uint32_t code,
                    bool isBase, TrnDetailedVertex* quad) {
    float(*uv[4])[2] = {&quad[0].uv[layer], &quad[1].uv[layer], &quad[2].uv[layer],
                        &quad[3].uv[layer]};
    auto set = [&](uint32_t k, float u, float v) {
        (*uv[k])[0] = u;
        (*uv[k])[1] = v;
    };
    // An empty layer still needs coordinates, since the vertices carry three sets whatever the
    // tile uses. It gets a square one texel wide at the atlas's blank spot.
    if (code == EMPTY_LAYER) {
        float bu = atlas.blankU, bv = atlas.blankV;
        set(0, bu, bv);
        set(1, bu + atlas.texelU, bv);
        set(2, bu, bv + atlas.texelV);
        set(3, bu + atlas.texelU, bv + atlas.texelV);
        return;
    }
    const TerrainTexture* texture = tex.slots[code & 0xFFFF];
    uint32_t shape = code >> 16;
    uint32_t q = isBase ? shape & 3 : shape & 3;
    bool rotated = !isBase && (shape & ROTATED);
    // The texture's place in the atlas plus the offset of the chosen quadrant gives the first
    // corner; the quadrant size gives the opposite one.
    float u0 = texture->atlasU + atlas.offU[q], v0 = texture->atlasV + atlas.offV[q];
    float u1 = u0 + atlas.quadU, v1 = v0 + atlas.quadV;
    // Swapping both axes is a half turn: vertex 0 takes the far corner and vertex 3 the near one.
    if (rotated) {
        set(0, u1, v1);
        set(1, u0, v1);
        set(2, u1, v0);
        set(3, u0, v0);
    } else {
        set(0, u0, v0);
        set(1, u1, v0);
        set(2, u0, v1);
        set(3, u1, v1);
    }
}

// The code must be the corner order of these same ids. All three layers are written, the empty
// ones too, so no vertex keeps coordinates from an earlier use.
void TileLayerCodes(Terrain* terrain, const uint32_t ids[4], uint32_t code, uint32_t variant,
                    TrnDetailedVertex* quad) {
    TexMgr& tex = terrain->textures;
    uint32_t types[4];
    for (uint32_t k = 0; k < 4; ++k)
        types[k] = TileType(terrain, ids[k]);
    uint32_t layers[3];
    TrnChooseLayers(ids, types, code, variant, true, layers);
    for (uint32_t l = 0; l < 3; ++l)
        SetQuad(tex.atlas, tex, l, layers[l], l == 0, quad);
}

// This corner order is shared by the sorted codes, the mask bits and the quad vertices; changing
// it in one place would break the others.
void TrnTileCorners(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t ids[4]) {
    ids[0] = TileIdAt(terrain, x, y);
    ids[1] = TileIdAt(terrain, x + 1, y);
    ids[2] = TileIdAt(terrain, x, y + 1);
    ids[3] = TileIdAt(terrain, x + 1, y + 1);
}

// The random draw comes before the map lookup so that each tile uses up one number whether or not
// it has a stored variant. Setting a variant on one tile therefore leaves the draws of the tiles
// after it unchanged. Stored values 1 to 3 win; 0 means take the draw.
uint32_t TrnTileVariant(Terrain* terrain, uint32_t x, uint32_t y) {
    uint32_t draw = uint32_t(terrain->textures.random.Next());
    uint32_t bits = VariantBits(terrain, x, y);
    return bits ? bits : draw & 3;
}

// The seed depends on the chunk's place alone, so a rebuilt chunk draws the same sequence again:
// chunk (3, 5) seeds with 0x30005.
void TrnSeedChunkRandom(Terrain* terrain, ChunkCoord coord) {
    terrain->textures.random.Seed(int32_t(coord.x << 16 ^ coord.y));
}

// Without enough units it returns before touching the task, so the same step can be tried again
// later.
bool TexMgrCornerStep(Terrain* terrain, TextureTask* task, int64_t* units) {
    if (!TrnPay(units, 100))
        return false;
    TexMgrComputeCornerOrder(terrain, {task->x, task->y});
    task->phase = 1;
    task->step = 0;
    return true;
}

bool TexMgrBlendLoStep(Terrain* terrain, TextureTask* task, int64_t* units) {
    // The tables are indexed by mip level, 0 to 3. A tile row has 8 >> level block rows of 256 >>
    // level blocks: 8 * 256 = 2048 at level 0, 1 * 32 = 32 at level 3.
    static const uint32_t rowsPerStep[4] = {1, 4, 16, 32};
    static const uint32_t blocksPerRow[4] = {2048, 512, 128, 32};
    static const uint32_t unitCost[4] = {700, 748, 983, 1147};
    TexMgr& tex = terrain->textures;
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    const uint32_t l0 = chunk->buildLevel;
    // The step packs two counters: the next tile row in the low half and the number of levels
    // finished in the high half. The chunk's buildLevel must be 0 to 3 by now, since the level
    // indexes the tables.
    const uint32_t row = task->step & 0xFFFF, level = l0 + (task->step >> 16);
    const uint32_t rows = rowsPerStep[level];
    // The uncapped costs are 1400, 1496, 1966 and 1147 for levels 0 to 3, so the cap of 1000
    // applies at every level.
    uint64_t cost = uint64_t(blocksPerRow[level]) * unitCost[level] * rows / 1024;
    if (!TrnPay(units, uint32_t(cost < 1000 ? cost : 1000)))
        return false;
    // The first step of the task makes the image, after payment, so a refused step allocates
    // nothing.
    if (!row && level == l0) {
        ASSERT_TEXT(!tex.m_loResBuffer, "!m_loResBuffer");
        tex.m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {1024u >> l0, 1024u >> l0}, 0, nullptr);
    }
    // The corner codes are held for one chunk at a time, and another chunk may have replaced them
    // since the last step.
    TexMgrComputeCornerOrder(terrain, {task->x, task->y});
    // Each level starts the draws over. If they ran on from the level before, a tile's variant
    // could change from one mip to the next.
    if (!row)
        TrnSeedChunkRandom(terrain, {task->x, task->y});
    const uint32_t n = 8u >> level, imageBlocks = 256u >> level;
    uint8_t* image = tex.m_loResBuffer[level - l0];
    for (uint32_t r = row; r < row + rows; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
            uint32_t x = task->x * CHUNK_SIZE + c, y = task->y * CHUNK_SIZE + r;
            uint32_t ids[4], types[4];
            TrnTileCorners(terrain, x, y, ids);
            for (uint32_t k = 0; k < 4; ++k)
                types[k] = TileType(terrain, ids[k]);
            uint32_t variant = TrnTileVariant(terrain, x, y);
            uint32_t layers[3];
            TrnChooseLayers(ids, types, tex.cornerCodes[r * CHUNK_SIZE + c], variant, false,
                            layers);
            const uint8_t* source[3];
            bool advances[3];
            for (uint32_t l = 0; l < 3; ++l) {
                advances[l] = layers[l] != EMPTY_LAYER;
                if (!advances[l]) {
                    source[l] = s_zeroBlock;
                    continue;
                }
                // The base has no mask of its own, so its variant is mapped to the cell that holds
                // the plain quadrant; the other layers use their corner mask as the cell number.
                uint32_t cell = l ? layers[l] >> 16 : s_variantCell[layers[l] >> 16 & 3];
                const TerrainTexture* t = tex.slots[layers[l] & 0xFFFF];
                // A cell is n * n blocks of 16 bytes: at level 1, where n is 4, cell 5 starts at
                // byte 16 * 16 * 5 = 1280.
                source[l] = t->loRes[level] + 16 * n * n * cell;
            }
            for (uint32_t br = 0; br < n; ++br)
                for (uint32_t bc = 0; bc < n; ++bc) {
                    // Output blocks take 8 bytes and run row by row over the whole image, so the
                    // tile's own block position is added to its place in the chunk.
                    TrnDxtMergeLayers(source,
                                      image + 8 * ((r * n + br) * imageBlocks + c * n + bc));
                    for (uint32_t l = 0; l < 3; ++l)
                        source[l] += advances[l] ? 16 : 0;
                }
        }
    if (row + rows < CHUNK_SIZE) {
        task->step += rows;
    } else if (level == 3) {
        task->phase = 4;
        task->step = 0;
    } else {
        // Moves to row 0 of the next level: starting from level 1, finishing it stores 1 << 16,
        // which reads back as level 2.
        task->step = (level + 1 - l0) << 16;
    }
    return true;
}

// Fills the mips from 64 texels down, each from the one above it. It relies on TexMgrBlendLoStep
// having composed the image down to 128 texels.
bool TexMgrBlendLoMips(Terrain* terrain, TextureTask* task, int64_t* units) {
    if (!TrnPay(units, 265))
        return false;
    TexMgr& tex = terrain->textures;
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    const uint32_t side = 1024u >> chunk->buildLevel;
    const uint32_t levels = GrImageCalcLevelCount({side, side});
    for (uint32_t l = 1, s = side / 2; l<levels; ++l, s = s> 1 ? s / 2 : 1) {
        // Larger levels were composed from the tiles already and must not be overwritten.
        if (s > 64)
            continue;
        uint32_t prevSide = s * 2, prevRow = prevSide >= 4 ? prevSide / 4 : 1;
        uint32_t blocks = s >= 4 ? s / 4 : 1;
        const uint8_t* prev = tex.m_loResBuffer[l - 1];
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint8_t* out = tex.m_loResBuffer[l] + 8 * (by * blocks + bx);
                // From 4 texels up, each output block covers two by two blocks of the level above,
                // starting at block (2 * bx, 2 * by). Sides 2 and 1 take the other branch.
                if (prevRow >= 2) {
                    TrnDxtDownsample(prev + 8 * (2 * by * prevRow + 2 * bx), prevRow, out);
                } else {
                    // Under 8 texels the level above is one block: it stands for all four.
                    uint8_t four[32];
                    for (uint32_t k = 0; k < 4; ++k)
                        memcpy(four + 8 * k, prev, 8);
                    TrnDxtDownsample(four, 2, out);
                }
            }
    }
    task->phase = 5;
    task->step = 0;
    return true;
}

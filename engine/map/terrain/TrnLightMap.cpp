// A chunk's light map: the corner intensities of each cell spread over its texels, darkened by
// the chunk's shadow image, and packed into DXT5 blocks whose alpha is the darkness. Texture task
// phases 1 (shadow image) and 2 (cell lighting, then encoding).
#include <cstring>

#include "base/rtl/Log.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/map/terrain/TrnDxt.h"
#include "engine/map/terrain/TrnInt.h"

namespace {
// One byte per texel at the largest size, 256 x 256 at level 0; coarser levels use the start of
// the same buffer.
constexpr uint32_t LIGHT_BUFFER_BYTES = 65536;
// Lies far above the row steps 0 and 1, so a single step counter can hold both the lighting
// progress and the encode stage.
constexpr uint32_t STEP_ENCODE = 0x10000;

// The leftmost bit is the highest of its byte: x = 10 reads byte 1 of the row, shifted right by 5.
uint32_t ShadowBitAt(const uint8_t* image, uint32_t x, uint32_t y) {
    return image[y * SHADOW_IMAGE_STRIDE + (x >> 3)] >> (7 - (x & 7)) & 1;
}

uint32_t ShadowCount(const uint8_t* image, uint32_t x0, uint32_t y0, uint32_t side) {
    uint32_t count = 0;
    for (uint32_t y = y0; y < y0 + side; ++y)
        for (uint32_t x = x0; x < x0 + side; ++x)
            count += ShadowBitAt(image, x, y);
    return count;
}

// Weighted count s of the shadow bits around a texel at level `level` and its maximum S (a
// power of two): [1 2 1] x [1 2 1] filters over bits (level 0) or 2 x 2 groups (level 1), plain
// counts of the texel's bits at levels 2 and 3.
uint32_t ShadowWeight(const uint8_t* image, uint32_t level, uint32_t bitX, uint32_t bitY,
                      uint32_t* log2Max) {
    // The weights sum to 16 over the 3 x 3 pattern. At level 0 a group is one bit, so the maximum
    // is 16 (log2 4); at level 1 it has four bits, giving 64 (log2 6). Subtracting `side` relies
    // on the caller's eight-bit border, without which the unsigned coordinate would wrap at the
    // image's left or top edge.
    static const uint32_t weights[3] = {1, 2, 1};
    switch (level) {
        case 0:
        case 1: {
            uint32_t side = 1u << level, sum = 0;
            for (uint32_t j = 0; j < 3; ++j)
                for (uint32_t i = 0; i < 3; ++i)
                    sum += weights[i] * weights[j] *
                           ShadowCount(image, bitX + i * side - side, bitY + j * side - side, side);
            *log2Max = level ? 6 : 4;
            return sum;
        }
        case 2:
            *log2Max = 4;
            return ShadowCount(image, bitX, bitY, 4);
        default:
            *log2Max = 6;
            return ShadowCount(image, bitX, bitY, 8);
    }
}

// The mask has four bytes per row of 32 cells, leftmost cell in the highest bit. A record without
// a mask has no dark cells, so its cells go through the full lighting.
bool CellIsDark(const ShadowRecord& record, uint32_t c, uint32_t r) {
    return record.buffer && (record.buffer[r * 4 + c / 8] >> (7 - c % 8) & 1);
}

Chunk* TextureChunk(Terrain* terrain, const TextureTask* task) {
    Chunk* chunk = terrain->chunks.Get({task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    return chunk;
}
}   // namespace

// Lights one cell as n x n texels, n = 8 >> level. The cell is cut into two flat triangles along x
// + y = n, as a bilinear blend is not used. Corners come in the order top left, top right, bottom
// left, bottom right.
void TrnLightCell(uint8_t* out, uint32_t pitch, uint32_t level, const uint8_t corners[4],
                  const uint8_t* shadowImage, uint32_t c, uint32_t r) {
    ASSERT_TEXT(level < 4, "context.level < arrsize(s_tileShader)");
    const uint32_t n = 8u >> level, log2n = 3 - level;
    const int32_t c00 = corners[0], c10 = corners[1], c01 = corners[2], c11 = corners[3];
    const uint32_t bitsPerTexel = 1u << level;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            int32_t ni = int32_t(n), xi = int32_t(x), yi = int32_t(y);
            // Both formulas give x * c10 + y * c01 on the diagonal, so the triangles meet without
            // a seam. The corner weights are never negative, which makes the later unsigned cast
            // valid. With n = 8, left corners 100 and right corners 180, x = 4 and y = 0 give (800
            // + 320 + 4) >> 3 = 140.
            int32_t v =
                x + y <= n
                    ? (ni * c00 + xi * (c10 - c00) + yi * (c01 - c00) + ni / 2) >> log2n
                    : (ni * c11 - (ni - xi) * (c11 - c01) - (ni - yi) * (c11 - c10) + ni / 2) >>
                          log2n;
            uint32_t log2Max = 0;
            // A cell covers 8 x 8 shadow bits at every level, so a texel stands for 1, 2, 4 or 8
            // bits a side. The leading 8 skips the image's border.
            uint32_t s = ShadowWeight(shadowImage, level, 8 + 8 * c + bitsPerTexel * x,
                                      8 + 8 * r + bitsPerTexel * y, &log2Max);
            // Full shadow (s equal to the maximum) gives 0 and no shadow keeps v. At level 0, v =
            // 140 with s = 4 gives 140 * 12 >> 4 = 105.
            uint32_t value = (uint32_t(v) * ((1u << log2Max) - s)) >> log2Max;
            out[(r * n + y) * pitch + c * n + x] = uint8_t(value);
        }
}

// Encodes the whole mip chain and overwrites `buffer` on the way, so the lighting must be redone
// before another encode. The returned image belongs to the caller.
uint8_t** TrnEncodeLightMap(uint8_t* buffer, uint32_t side, uint16_t colour565) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT5, {side, side}, 0, nullptr);
    uint32_t levels = GrImageCalcLevelCount({side, side});
    // The pitch stays that of the top level, because the smaller levels are built in the top left
    // corner of the same buffer.
    const uint32_t pitch = side;
    for (uint32_t level = 0, s = side; level<levels; ++level, s = s> 1 ? s / 2 : 1) {
        uint8_t* out = bits[level];
        uint32_t blocks = s >= 4 ? s / 4 : 1;
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx, out += 16) {
                uint8_t values[16];
                // Levels under 4 texels repeat their last texel into the block.
                for (uint32_t i = 0; i < 16; ++i) {
                    // A 2-texel level reads columns 0, 1, 1, 1 for its single block.
                    uint32_t x = std::min(4 * bx + (i & 3), s - 1);
                    uint32_t y = std::min(4 * by + (i >> 2), s - 1);
                    values[i] = buffer[y * pitch + x];
                }
                TrnDxtEncodeLightBlock(values, colour565, out);
            }
        // The next level's input, in place: (x, y) reads only texels at or after itself.
        for (uint32_t y = 0; y < s / 2; ++y)
            for (uint32_t x = 0; x < s / 2; ++x) {
                const uint8_t* p = buffer + 2 * y * pitch + 2 * x;
                // The average of four texels is rounded down: 10, 10, 10 and 13 give 43 >> 2 = 10.
                // At s = 1 the loops do not run.
                buffer[y * pitch + x] = uint8_t((p[0] + p[1] + p[pitch] + p[pitch + 1]) >> 2);
            }
    }
    return bits;
}

// Phase 1. When the units do not cover the cost it returns before touching the task, so the same
// step can be tried again.
bool TexMgrShadowStep(Terrain* terrain, TextureTask* task, int64_t* units) {
    if (!TrnPay(units, 300))
        return false;
    TexMgr& tex = terrain->textures;
    Chunk* chunk = TextureChunk(terrain, task);
    if (!terrain->mapMgr.shadows.DecodeBlock(chunk->x, chunk->y, tex.shadowImage)) {
        // A failed decode may leave part of an image behind; zeros mean no shadow, so the chunk is
        // lit plainly and the task goes on.
        memset(tex.shadowImage, 0, sizeof(tex.shadowImage));
        LogMsg(2, "Shadow decompression failure");
    }
    task->phase = 2;
    task->step = 0;
    return true;
}

// Phase 2, one step a call. It needs the shadow image left by phase 1, and keeps its partial
// result in the terrain's shared light buffer, so another chunk's lighting must not come between
// this chunk's steps.
bool TexMgrLightStep(Terrain* terrain, TextureTask* task, int64_t* units) {
    TexMgr& tex = terrain->textures;
    Chunk* chunk = TextureChunk(terrain, task);
    const uint32_t level = chunk->buildLevel;
    ASSERT_TEXT(level < 4, "level < 4");
    const uint32_t side = 256u >> level;
    if (task->step < STEP_ENCODE) {
        static const uint32_t costs[4] = {1000, 1000, 210, 125};
        if (!TrnPay(units, costs[level]))
            return false;
        if (!tex.lightBuffer)
            tex.lightBuffer =
                static_cast<uint8_t*>(MemAlloc(LIGHT_BUFFER_BYTES, 0, __FILE__, __LINE__));
        // Level 0 is split into two steps of 16 rows; the coarser levels light all their rows in
        // one.
        const uint32_t rows = level ? CHUNK_SIZE : 16, n = 8u >> level;
        const ShadowRecord& record =
            terrain->mapMgr.shadows.records[chunk->y * terrain->mapMgr.shadows.blocksX + chunk->x];
        const uint32_t sx = chunk->x * CHUNK_SIZE, sy = chunk->y * CHUNK_SIZE;
        for (uint32_t r = task->step * rows; r < (task->step + 1) * rows; ++r)
            for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
                if (CellIsDark(record, c, r)) {
                    // The buffer still holds an earlier map's texels, so a dark cell has to be
                    // cleared, not merely skipped.
                    for (uint32_t y = 0; y < n; ++y)
                        memset(tex.lightBuffer + (r * n + y) * side + c * n, 0, n);
                    continue;
                }
                // Cells share their corner vertices; at the last column or row the far corners lie
                // on the next chunk's first vertices.
                const uint8_t corners[4] = {TrnMapGetIntensity(terrain, sx + c, sy + r),
                                            TrnMapGetIntensity(terrain, sx + c + 1, sy + r),
                                            TrnMapGetIntensity(terrain, sx + c, sy + r + 1),
                                            TrnMapGetIntensity(terrain, sx + c + 1, sy + r + 1)};
                TrnLightCell(tex.lightBuffer, side, level, corners, tex.shadowImage, c, r);
            }
        ++task->step;
        if (task->step * rows >= CHUNK_SIZE)
            task->step = STEP_ENCODE;
        return true;
    }
    ASSERT_TEXT(task->step == STEP_ENCODE, "No valid case for switch variable 'task->step'");
    static const uint32_t encodeCosts[4] = {1000, 601, 151, 38};
    if (!TrnPay(units, encodeCosts[level]))
        return false;
    // The previous map must have been taken by a material step or freed by TexMgrAbort, or its
    // image would be lost here.
    ASSERT_TEXT(!tex.m_lightMap, "!m_lightMap");
    tex.m_lightMap = TrnEncodeLightMap(tex.lightBuffer, side, uint16_t(tex.lightColour));
    // Detailed chunks go straight to the material in phase 5; the others pass through phase 3
    // first.
    task->phase = chunk->FlagTest(CHUNK_FLAG_DETAILED) ? 5 : 3;
    task->step = 0;
    return true;
}

// Takes cell coordinates and gives a duplicate of the chunk's texture handle, or null when the
// chunk or its texture is absent. `level` may be null; it is set to 0 also when there is no
// texture, so test the handle and not the level.
HHandle TerrainGetLightMap(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t* level) {
    ASSERT_TEXT(x < terrain->dims.x && y < terrain->dims.y,
                "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    const Chunk* chunk = terrain->chunks.Get({x / CHUNK_SIZE, y / CHUNK_SIZE});
    if (level)
        *level = chunk && chunk->texture ? chunk->buildLevel : 0;
    return chunk && chunk->texture ? GrTextureDuplicate(chunk->texture) : nullptr;
}

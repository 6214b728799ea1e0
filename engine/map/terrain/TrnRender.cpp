// The terrain's part of the frame's model list: the models of the built chunks that the map's
// visibility sees, and the chunk border display that traces chunk sides as thin ridges.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/map/terrain/TrnInt.h"

namespace {

// While this is null, TrnCollectModels has no rows to test against and ChunkVisible lets every
// chunk through.
FTrnVisLevelData s_visSource = nullptr;   // set at start-up

// Level 4 of the visibility window: one row of 25 bits per chunk row, centred on the eye's chunk.
constexpr uint32_t VIS_CHUNK_LEVEL = 4;
constexpr int32_t VIS_CHUNK_ROWS = 25;
constexpr int32_t VIS_EYE_OFFSET = 12;

constexpr uint32_t BORDER_SIDE_COLOUR = 0x6000FF00;
constexpr uint32_t BORDER_MIDDLE_COLOUR = 0x600F0FFF;
constexpr uint32_t BORDER_MATERIAL_FLAGS = 0xC0;
constexpr float BORDER_HALF_WIDTH = 12;
constexpr float BORDER_RISE = 50;   // z points down: the ridge stands above the ground

// Null rows mean that there is no visibility data, so the chunk counts as visible. With rows, a
// chunk outside the 25 x 25 window counts as hidden.
bool ChunkVisible(const uint32_t* rows, const int32_t eyeChunk[2], uint32_t x, uint32_t y) {
    if (!rows)
        return true;
    // The 64-bit sums keep a chunk left of or above the window negative instead of wrapping. With
    // the eye in chunk row 40, y = 35 gives r = 7, y = 52 gives the last row 24, and y = 53 gives
    // 25 and is rejected.
    int64_t r = int64_t(y) - eyeChunk[1] + VIS_EYE_OFFSET;
    int64_t c = int64_t(x) - eyeChunk[0] + VIS_EYE_OFFSET;
    if (r < 0 || r >= VIS_CHUNK_ROWS || c < 0 || c >= VIS_CHUNK_ROWS)
        return false;
    // Bit 0 is the column 12 chunks below the eye's x and bit 12 the eye's own column; the range
    // test above also keeps the shift below 32.
    return (rows[r] >> c & 1) != 0;
}

struct BorderVertex {
    Vector3 position;
};

// A ridge along 33 samples from (x, y), stepping one cell along x (horizontal) or y; its
// 12-unit half width lies across the walk.
HGrGeoset BuildRidge(const Terrain* terrain, uint32_t x, uint32_t y, bool horizontal) {
    TArray<BorderVertex> vertices(21);
    TArray<uint16_t> indices(128);
    const Vector3 across =
        horizontal ? Vector3{0, BORDER_HALF_WIDTH, 0} : Vector3{BORDER_HALF_WIDTH, 0, 0};
    auto sample = [&](uint32_t i) {
        uint32_t sx = horizontal ? x + i : x, sy = horizontal ? y : y + i;
        // Sample rows count down from rect.y1, so a growing sy means a falling world y, while sx
        // counts up from rect.x0.
        return Vector3{terrain->rect.x0 + float(XY_DIST * sx),
                       terrain->rect.y1 - float(XY_DIST * sy), TrnMapGetHeight(terrain, sx, sy)};
    };
    Vector3 a = sample(0);
    for (uint32_t i = 1; i <= CHUNK_SIZE; ++i) {
        Vector3 b = sample(i);
        // Steps share no vertices: each adds six, so 32 steps make 192 vertices and 384 indices,
        // well within 16 bits.
        auto base = uint16_t(vertices.Count());
        BorderVertex* v = vertices.Grow(6);
        // Vertices 0 to 3 are the outer edges, lifted by BORDER_RISE; 4 and 5 keep the sampled
        // ground height on the centre line. The cross-section is therefore a V with its foot on
        // the ground.
        v[0].position = {a.x + across.x, a.y + across.y, a.z - BORDER_RISE};
        v[1].position = {a.x - across.x, a.y - across.y, a.z - BORDER_RISE};
        v[2].position = {b.x - across.x, b.y - across.y, b.z - BORDER_RISE};
        v[3].position = {b.x + across.x, b.y + across.y, b.z - BORDER_RISE};
        v[4].position = a;
        v[5].position = b;
        // The first two triangles span the strip on the minus side of the walk, the last two the
        // plus side. In the second step base is 6, so 4, 2, 1 becomes 10, 8, 7.
        static const uint16_t TRIANGLES[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};
        uint16_t* index = indices.Grow(12);
        for (uint32_t k = 0; k < 12; ++k)
            index[k] = uint16_t(base + TRIANGLES[k]);
        a = b;
    }
    // The counts are read before the call because Detach gives the buffers away and the order in
    // which arguments are evaluated is not fixed.
    uint32_t vertexCount = vertices.Count(), indexCount = indices.Count();
    return GrGeosetCreate(vertexCount, GR_FVF_POSITION, vertices.Detach(), indexCount,
                          indices.Detach(), GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
}

// Brings one chunk's border model in line with showBorders. An existing model is kept as it is, so
// it shows the heights sampled when it was made.
void UpdateBorderModel(Terrain* terrain, Chunk* chunk) {
    if (!terrain->showBorders) {
        HandleReleaseSafe(chunk->borderModel);
        // The null stops TrnCollectModels from listing the released model and lets a later call
        // build a new one.
        chunk->borderModel = nullptr;
        return;
    }
    if (chunk->borderModel)
        return;
    const uint32_t sideColour = BORDER_SIDE_COLOUR, middleColour = BORDER_MIDDLE_COLOUR;
    HGrMaterial side = GrMaterialCreateSolidEx(&sideColour, BORDER_MATERIAL_FLAGS, 0);
    HGrMaterial middle = GrMaterialCreateSolidEx(&middleColour, BORDER_MATERIAL_FLAGS, 0);
    const TrnDims grid = terrain->gridDims;
    const uint32_t x = chunk->x, y = chunk->y;
    const uint32_t cx = x * CHUNK_SIZE, cy = y * CHUNK_SIZE, mid = CHUNK_SIZE / 2;
    // Four slots are enough: two sides for each chunk and at most two middle lines.
    HGrGeometry geosets[4];
    HGrMaterial materials[4];
    uint32_t count = 0;
    auto add = [&](HGrGeoset geoset, HGrMaterial material) {
        geosets[count] = geoset;
        materials[count++] = material;
    };
    // Only the sides at the chunk's lower x and lower y are traced here; the opposite ones are the
    // first sides of the next chunks.
    add(BuildRidge(terrain, cx, cy, true), side);
    add(BuildRidge(terrain, cx, cy, false), side);
    // One chunk inside the terrain's border a middle line marks where the map's edge zone ends.
    bool innerColumn = x != 0 && x + 1 != grid.x, innerRow = y != 0 && y + 1 != grid.y;
    // In a grid of 10 x 10 chunks this picks rows 1 and 8 for columns 1 to 8. Chunk (1, 1) passes
    // this test and the next one, and so fills all four slots.
    if ((y == 1 || y + 2 == grid.y) && innerColumn)
        add(BuildRidge(terrain, cx, cy + mid, true), middle);
    if ((x == 1 || x + 2 == grid.x) && innerRow)
        add(BuildRidge(terrain, cx + mid, cy, false), middle);
    chunk->borderModel = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    if (chunk->borderModel)
        GrModelResetTransform(chunk->borderModel, 0);
    // The local references are released whether or not the model was created. After a failure
    // borderModel is null, so the next call tries again.
    for (uint32_t i = 0; i < count; ++i)
        HandleReleaseSafe(geosets[i]);
    HandleReleaseSafe(side);
    HandleReleaseSafe(middle);
}

}   // namespace

void TrnSetVisSource(FTrnVisLevelData proc) {
    s_visSource = proc;
}

// Walks the active rectangle and appends up to two models for each chunk that is both visible and
// built. No handle is duplicated here.
void TrnCollectModels(Terrain* terrain, uint32_t visType, TArray<HHandle>* models) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrain->type == TERRAIN_TYPE_CLIENT");
    ASSERT_TEXT(models, "models");
    const TrnRect& rect = terrain->update.m_activeRect;
    ASSERT_TEXT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "MathRectIsValid(rect)");
    // The upper bounds are exclusive, so equal bounds mean an empty rectangle.
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1)
        return;
    models->Reserve(2 * (rect.x1 - rect.x0) * (rect.y1 - rect.y0));
    // The source is asked once for the whole walk, so its rows have to stay valid until the loop
    // ends.
    const uint32_t* rows = s_visSource ? s_visSource(visType, VIS_CHUNK_LEVEL, nullptr) : nullptr;
    for (ChunkIter it(&terrain->chunks, rect); !it.Done(); it.Advance()) {
        ChunkCoord coord = it.Coord();
        if (!ChunkVisible(rows, terrain->update.m_eyeChunk, coord.x, coord.y))
            continue;
        Chunk* chunk = it.Get();
        if (!ChunkIsBuilt(chunk))
            continue;
        // Hidden and unbuilt chunks do not get this far, so after a switch of showBorders they
        // keep their old border state until a later walk reaches them.
        UpdateBorderModel(terrain, chunk);
        if (chunk->model)
            models->Add(chunk->model);
        if (chunk->borderModel)
            models->Add(chunk->borderModel);
    }
}

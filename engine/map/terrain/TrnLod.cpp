// A chunk's level of detail from the eye's distance: its texture level (and, at level 0, the
// detailed geometry) and which boxes of its quadtree are split.
#include <cstring>

#include "engine/map/terrain/TrnInt.h"

float g_trnLodScaleRecip = 1.0f;

namespace {
// Copying the bytes gives the exact float for a bit pattern without breaking the aliasing rules.
float FloatOfBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
}   // namespace

// Sets the chunk's wanted level and geometry flags and tells what changed. 1 means that full
// splitting was switched on or off at quality 2 or above, 2 that just the level differs, and 0
// that neither applies. Below quality 2 a level change gives 2, even when the full split flag
// changes with it.
uint32_t ChunkDetailLevel(Chunk* chunk, const Terrain* terrain, const Vector3& eye) {
    float x0 = chunk->worldX, x1 = chunk->worldX + CHUNK_DIMS;
    float y0 = chunk->worldY - CHUNK_DIMS, y1 = chunk->worldY;
    // The distance is to the chunk's rectangle, 0 when the eye is over it, and takes the larger
    // axis gap; the eye's height plays no part. World y falls as rows advance, so worldY is the
    // upper edge.
    float dx = eye.x < x0 ? x0 - eye.x : eye.x > x1 ? eye.x - x1 : 0;
    float dy = eye.y < y0 ? y0 - eye.y : eye.y > y1 ? eye.y - y1 : 0;
    float distance = (dx > dy ? dx : dy) * g_trnLodScaleRecip;
    chunk->distance = distance;
    uint32_t quality = terrain->textures.texQuality;
    float threshold = FloatOfBits(quality < 2 ? 0x44BFF62C : 0x453FFB16);
    uint32_t level = 0;
    if (distance != 0) {
        float steps = (distance - threshold) / CHUNK_DIMS;
        // Each started chunk width beyond the threshold adds one level: 1.2 widths past it give
        // level 2. Clamping before the conversion keeps a huge distance out of the integer cast.
        level = steps <= 0 ? 0 : steps > 3 ? 3 : uint32_t(MathCeilToUnsigned(steps));
        level = level > 3 ? 3 : level;
    }
    uint32_t oldLevel = chunk->wantedLevel;
    chunk->wantedLevel = level;
    bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_SPLIT);
    if (quality >= 2) {
        if (!level) {
            // Pending is set just on the change to detailed, so repeated calls at level 0 do not
            // raise it again.
            if (!chunk->FlagTest(CHUNK_FLAG_DETAILED))
                chunk->FlagSet(CHUNK_FLAG_DETAIL_PENDING);
            chunk->FlagSet(CHUNK_FLAG_FULL_SPLIT | CHUNK_FLAG_DETAILED);
            return wasFull ? 0 : 1;
        }
        chunk->FlagClear(CHUNK_FLAG_FULL_SPLIT | CHUNK_FLAG_DETAILED | CHUNK_FLAG_DETAIL_PENDING);
        return wasFull ? 1 : level != oldLevel ? 2 : 0;
    }
    chunk->FlagClear(CHUNK_FLAG_FULL_SPLIT | CHUNK_FLAG_DETAILED | CHUNK_FLAG_DETAIL_PENDING);
    if (!level)
        chunk->FlagSet(CHUNK_FLAG_FULL_SPLIT);
    return level != oldLevel ? 2 : 0;
}

// Grows linearly near the eye and with the fourth power far away. At scale 1 a distance of 10000
// gives (1000 + 10000) / 5000 = 2.2.
float TrnLodMetric(const Vector3& point, const Vector3& eye) {
    float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    float d = d2;
    MathFastSqrt(&d);
    float k = g_trnLodScaleRecip * 5000.0f;
    MathFastRecip(&k);
    return (d2 * d2 * 1e-13f + d) * k;
}

static void ChunkListForTriangulation(Chunk* chunk, TArray<ChunkCoord>* list) {
    // The flag keeps a chunk from being listed twice, for instance once for itself and again as a
    // neighbour.
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    list->Add({chunk->x, chunk->y});
}

// Splits the boxes whose interpolated corner metric asks for a smaller size; returns the edges
// (bit per side) on which the split state changed.
static uint32_t ChunkChooseBoxes(Chunk* chunk, const Vector3& eye) {
    BoxState& fresh = chunk->newBoxes;
    const BoxState& old = chunk->oldBoxes;
    fresh.Reset();
    float x0 = chunk->worldX, x1 = chunk->worldX + CHUNK_DIMS;
    float y0 = chunk->worldY, y1 = chunk->worldY - CHUNK_DIMS;
    float m00 = TrnLodMetric({x0, y0, chunk->h00}, eye);
    float m10 = TrnLodMetric({x1, y0, chunk->h10}, eye);
    float m11 = TrnLodMetric({x1, y1, chunk->h11}, eye);
    float m01 = TrnLodMetric({x0, y1, chunk->h01}, eye);
    const uint8_t* errors = chunk->m_errorField;
    auto errorOf = [errors](uint32_t box) -> uint32_t {
        return box < TRN_SPLIT_BOXES ? errors[box] : 0;
    };
    uint32_t mask = 0;
    // Taking one box and adding its four children grows the stack by three per tree level, which
    // this size covers.
    uint16_t stack[4 * CHUNK_SIZE_LOG2 + 1];
    uint32_t top = 0;
    stack[top++] = 0;
    while (top) {
        uint32_t box = stack[--top];
        uint32_t size = g_trn.boxSize[box];
        ASSERT_TEXT(size >= 2, "boxSize >= 2");
        // Box positions are in cells, so dividing by 32 gives the fraction across the chunk; v
        // runs downwards from the worldY edge.
        float u = float(g_trn.boxPos[box].x) / 32, v = float(g_trn.boxPos[box].y) / 32;
        float upper = m00 + (m10 - m00) * u, lower = m01 + (m11 - m01) * u;
        float value = (upper + (lower - upper) * v) * 0.6666667f;
        // Past 2^21 the target is far above any box size.
        uint32_t n = value >= float(1 << 21) ? 1u << 21
                     : value <= 0            ? 0
                                             : MathFloorToUnsigned(value);
        // Rounds up to a power of two above n: n = 0 gives 1, n = 1 gives 2, n = 5 gives 8.
        uint32_t target = 1u << MathHighBitPos(2 * n + 1);
        if (target > size)
            target = size;
        if (target < size) {
            // Walks down the first children to a box of the target size, then climbs back while
            // splitting gains little. From box 0 of size 32 with target 4 it reaches box 21; if
            // box 5's error exceeds those of 21 to 24 by at most 6, the target becomes 8. The
            // subtraction is unsigned, so a child with a larger error than its parent also stops
            // the climb.
            uint32_t first = box;
            while (g_trn.boxSize[first] > target)
                first = 4 * first + 1;
            while (target < size) {
                uint32_t parent = (first - 1) / 4;
                bool flat = true;
                for (uint32_t k = 0; k < 4; ++k)
                    flat = flat && errorOf(parent) - errorOf(first + k) <= 6;
                if (!flat)
                    break;
                target *= 2;
                first = parent;
            }
        }
        // A large error forces one split even where the distance asks for none.
        if (target == size && errors[box] > 40)
            target = size / 2;
        if (target >= size) {
            // A box that loses its split changes the outline on the chunk edges it touches, just
            // as a newly split one does.
            if (old.IsSplit(box))
                mask |= g_trn.boxEdgeMask[box];
            continue;
        }
        if (fresh.IsSplit(box))
            continue;
        fresh.Split(box);
        if (!old.IsSplit(box))
            mask |= g_trn.boxEdgeMask[box];
        // Splitting a box of size 2 leaves single cells, so it has no children to visit. Pushing
        // in reverse makes the first child come off the stack first.
        if (size > 2)
            for (uint32_t k = 4; k; --k)
                stack[top++] = uint16_t(4 * box + k);
    }
    return mask;
}

void ChunkSelectBoxes(Chunk* chunk, const Vector3& eye, TArray<ChunkCoord>* triangulateList) {
    // The last choice must be saved before newBoxes is rebuilt, since both the edge mask and the
    // change test compare against it.
    chunk->oldBoxes.Copy(&chunk->newBoxes);
    bool changed;
    uint32_t mask;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_SPLIT)) {
        // This checksum value stands for a fully split tree, so a chunk that already is one
        // reports no change.
        changed = chunk->newBoxes.Checksum() != 0xFFFFFFFF;
        chunk->newBoxes.SetFullySplit();
        mask = changed ? 15 : 0;
    } else {
        mask = ChunkChooseBoxes(chunk, eye);
        changed = chunk->newBoxes.LeafCount() != chunk->oldBoxes.LeafCount() ||
                  chunk->newBoxes.Checksum() != chunk->oldBoxes.Checksum();
    }
    ASSERT_TEXT(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    if (chunk->FlagTest(CHUNK_FLAG_NEW_GEOMETRY)) {
        chunk->FlagClear(CHUNK_FLAG_NEW_GEOMETRY);
        changed = true;
    }
    if (chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED))
        mask = 15;
    if (changed) {
        // The chunk points at its previous boxes while it waits for its new triangles.
        chunk->boxes = &chunk->oldBoxes;
        ChunkListForTriangulation(chunk, triangulateList);
    } else {
        chunk->newBoxes.TakeBack(&chunk->oldBoxes);
    }
    // Neighbours along a changed edge are listed too, as their triangles meet this chunk's there.
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        if (mask & (1 << d))
            if (Chunk* neighbour = chunk->Neighbour(d); ChunkIsBuilt(neighbour))
                ChunkListForTriangulation(neighbour, triangulateList);
}

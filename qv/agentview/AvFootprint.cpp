// Footprints: a small textured quad under each planted foot, cut along the terrain's triangles so
// that it lies on the ground, kept in the vertex ring of the 3072-unit cell it falls in. The same
// unit records the places the local player has passed through for the map window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Math.h"
#include "base/rtl/Rand.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "qv/agentview/AvInt.h"

namespace {
// One cell spans 32 terrain squares of 96 units on each side.
constexpr float FOOTPRINT_CELL_SIZE = 3072.0f;
// WriteToCell appends while the total stays within this number; a print that would pass it
// overwrites the oldest prints instead.
constexpr uint32_t CELL_VERTICES = 512;
constexpr uint32_t MAX_CELLS = 256;
constexpr float SQUARE = 96.0f;
// Points within this band of a cutting line count as lying on it and go to both pieces.
constexpr double CUT_EPSILON = 1e-8;
// This is both the pitch of the visited grid and the smallest distance allowed between two marks.
constexpr float VISIT_SQUARE = 1152.0f;
constexpr uint32_t FVF_PLAIN = 257;
constexpr uint32_t FVF_SHADER = 309;
constexpr uint32_t TEXTURE_PLAIN = 87548;
constexpr uint32_t TEXTURE_SHADER = 191423;
constexpr uint32_t TEXTURE_FLAGS = 16;

// The field order is the layout written to the vertex buffer for FVF_SHADER, so it and the FVF
// value have to change together.
struct ShaderVertex {
    float x, y, z, nx, ny, nz, ax, ay, az, bx, by, bz, u, v;
};
// Vertices are copied byte for byte at these strides, so padding or an added field would shift
// every vertex after the first.
static_assert(sizeof(ShaderVertex) == 56);
static_assert(sizeof(AvPrintVertex) == 20);

// What one print used. Entries stand in the same order as the prints' blocks in Cell::indices,
// which lets WriteToCell drop a print by cutting its count off the front.
struct HistoryEntry {
    uint32_t indexCount, vertexCount;
};

struct Cell {
    int32_t x = 0, y = 0;
    HGrDynaset dynaset = nullptr;
    std::vector<HistoryEntry> history;   // oldest first
    uint32_t historyFirst = 0;
    // Vertices of prints already taken off the history but not yet overwritten. Together with the
    // vertices of the remaining history they add up to vertexCount.
    uint32_t freeVertices = 0;
    // Starting inverted makes the first print's min and max take effect. The range only widens,
    // even when the print that stretched it is overwritten.
    float zLow = INFINITY, zHigh = -INFINITY;
    uint32_t indexCount = 0;
    HGrModel model = nullptr;
    uint32_t vertexCount = 0;
    // Next slot to overwrite; it stays 0 as long as the cell has only been appended to.
    uint32_t writePosition = 0;
    std::vector<uint16_t> indices;   // the index buffer as written
    uint32_t seen = 0;               // place in the cell list: larger is more recent
};

struct FootprintUnit {
    HGrMaterial material = nullptr;
    bool materialTried = false;
    bool shader = false;
    std::unordered_map<uint64_t, Cell*> cells;
    uint32_t seenCounter = 0;
    // Shared by all walkers, not kept per agent. The infinite start makes the first distance
    // infinite, so the first print passes the spacing test.
    Vector3 lastPrint = {INFINITY, INFINITY, INFINITY};
    TArray<AvPrintVertex> vertices;
    TArray<uint16_t> indices;
    AvMapGrid grid;
};
FootprintUnit s_print;   // main context thread only

// The art loads with the first footprint of the map: maps without walkers never read it.
HGrMaterial Material() {
    // The flag is set before the load, so a failed load is remembered as null and not tried again
    // until AvFootprintInit clears it.
    if (s_print.materialTried)
        return s_print.material;
    s_print.materialTried = true;
    char16_t path[3];
    BuildArchiveFilePath(s_print.shader ? TEXTURE_SHADER : TEXTURE_PLAIN, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    // Both modes lay one texture layer of 4 x 2 prints; shader mode adds the ground frame and
    // the strength of the ground kind in its vertices' tangents.
    const uint32_t texOp = 14, layerFlags = 384;
    s_print.material =
        texture ? GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 64, 4)
                : nullptr;
    HandleReleaseSafe(texture);
    return s_print.material;
}

// Both halves go through uint32_t so that a negative y doesn't spread its sign bits over x: cell
// (-1, 2) gives 0xFFFFFFFF00000002.
uint64_t CellKey(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

void DestroyCell(Cell* cell) {
    HandleReleaseSafe(cell->model);
    HandleReleaseSafe(cell->dynaset);
    delete cell;
}

// The least recently seen cell goes to make room.
void DropOldestCell() {
    // The list must not be empty, since the iterator is dereferenced after the scan. A plain scan
    // is enough for at most MAX_CELLS entries.
    auto oldest = s_print.cells.end();
    for (auto it = s_print.cells.begin(); it != s_print.cells.end(); ++it)
        if (oldest == s_print.cells.end() || it->second->seen < oldest->second->seen)
            oldest = it;
    DestroyCell(oldest->second);
    s_print.cells.erase(oldest);
}

// Uses s_print.material as it stands, so Material() has to have succeeded first, as AvFootprintAdd
// makes sure. Finding an existing cell doesn't renew its age; only creation and AvFootprintCollect
// do that.
Cell* FindOrCreateCell(int32_t x, int32_t y) {
    const uint64_t key = CellKey(x, y);
    if (auto found = s_print.cells.find(key); found != s_print.cells.end())
        return found->second;
    auto* cell = new Cell;
    cell->x = x;
    cell->y = y;
    cell->dynaset = GrDynasetCreate(s_print.shader ? FVF_SHADER : FVF_PLAIN, 0);
    HGrGeometry geometry = cell->dynaset;
    cell->model = GrModelCreate(1, &geometry, &s_print.material, nullptr, nullptr);
    if (cell->model) {
        GrModelSetRenderGroup(cell->model, 2);
        GrModelResetTransform(cell->model, 0);
    }
    // Room is made before the new cell enters the map, so the new cell, whose seen is still 0,
    // can't be picked as the oldest.
    if (s_print.cells.size() + 1 > MAX_CELLS)
        DropOldestCell();
    cell->seen = ++s_print.seenCounter;
    s_print.cells.emplace(key, cell);
    return cell;
}

// Ground kind / 4 in shader mode: how strongly the print shows, and its texture row.
constexpr float SHADER_STRENGTH[13] = {0, 1, 1, 4, 4, 1, 0.1f, 4, 1, 1, 2, 0.15f, 4};

// Plain mode only picks a texture row. In shader mode kind 48 gives 48 / 4 = 12, so strength 4 and
// row 1, while kinds from 52 up fall outside the table and keep strength 1 and row 0.
void ChooseRow(uint32_t groundKind, uint32_t* row, float* strength) {
    *strength = 1.0f;
    if (!s_print.shader) {
        *row = groundKind == 24 || groundKind == 44 || groundKind == 48 ? 0 : 1;
        return;
    }
    *row = 0;
    if (groundKind / 4 < 13) {
        *strength = SHADER_STRENGTH[groundKind / 4];
        *row = groundKind / 4 == 12 ? 1 : 0;
    }
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float GroundZ(float x, float y) {
    Vector3 point;
    AvGroundPoint2d(&point, {x, y});
    return point.z;
}

// Writes the new vertices (the scratch arrays) into the cell: appended while the buffer has room,
// else over its oldest footprints.
void WriteToCell(Cell* cell, const Vector3& normal, const Vector3& tangentA,
                 const Vector3& tangentB) {
    const uint32_t newVertices = s_print.vertices.Count();
    const uint32_t newIndices = s_print.indices.Count();
    const uint32_t stride = s_print.shader ? sizeof(ShaderVertex) : sizeof(AvPrintVertex);
    auto write = [&](uint8_t* base, uint32_t slot, const AvPrintVertex& v) {
        if (!s_print.shader) {
            memcpy(base + size_t(slot) * stride, &v, sizeof v);
            return;
        }
        const ShaderVertex out = {v.x,        v.y,        v.z,        normal.x,   normal.y,
                                  normal.z,   tangentA.x, tangentA.y, tangentA.z, tangentB.x,
                                  tangentB.y, tangentB.z, v.u,        v.v};
        memcpy(base + size_t(slot) * stride, &out, sizeof out);
    };
    // The box covers the cell's whole square in x and y; only its height follows the prints.
    const Vector3 low = {float(cell->x) * FOOTPRINT_CELL_SIZE, float(cell->y) * FOOTPRINT_CELL_SIZE,
                         cell->zLow};
    const Vector3 high = {low.x + FOOTPRINT_CELL_SIZE, low.y + FOOTPRINT_CELL_SIZE, cell->zHigh};

    if (cell->vertexCount + newVertices <= CELL_VERTICES) {
        const uint32_t first = cell->vertexCount;
        cell->vertexCount += newVertices;
        // The lock covers the whole buffer but only the new slots are written, so the earlier
        // vertices have to survive it.
        uint8_t* vertices = GrDynasetLockVertices(cell->dynaset, cell->vertexCount);
        for (uint32_t i = 0; i < newVertices; ++i)
            write(vertices, first + i, s_print.vertices[i]);
        GrDynasetUnlockVertices(cell->dynaset, &low, &high);
        // The new indices were numbered from the old vertexCount, which is where the vertices have
        // just gone, so they can be used unchanged.
        cell->indices.insert(cell->indices.end(), s_print.indices.begin(), s_print.indices.end());
    } else {
        ASSERT_TEXT(cell->writePosition < cell->vertexCount,
                    "chunk->vertexIndex < chunk->vertexCount");
        // With fewer new vertices than the buffer holds, the loop below finds enough to free
        // before the history runs out.
        ASSERT_TEXT(newVertices < cell->vertexCount, "s_bufferVertex.Count() < chunk->vertexCount");
        uint32_t removedIndices = 0;
        // Whole prints are retired until the new one fits, and the surplus is kept for the next.
        // If 6 vertices are needed and the oldest prints had 4 and 8, both go, freeVertices
        // reaches 12, and 6 remain after the write.
        while (cell->freeVertices < newVertices) {
            const HistoryEntry oldest = cell->history[cell->historyFirst++];
            cell->freeVertices += oldest.vertexCount;
            removedIndices += oldest.indexCount;
        }
        // A print may wrap round the end of the buffer, so each vertex's slot is recorded. With
        // vertexCount 510 and writePosition 508, four vertices land in 508, 509, 0 and 1, and
        // index 512 (base + 2) becomes slot 0.
        std::vector<uint16_t> slots(newVertices);
        uint8_t* vertices = GrDynasetLockVertices(cell->dynaset, cell->vertexCount);
        for (uint32_t i = 0; i < newVertices; ++i) {
            slots[i] = uint16_t(cell->writePosition);
            write(vertices, cell->writePosition, s_print.vertices[i]);
            if (++cell->writePosition == cell->vertexCount)
                cell->writePosition = 0;
        }
        GrDynasetUnlockVertices(cell->dynaset, &low, &high);
        // The retired prints' triangles leave the list in the same step; left in, they would be
        // drawn with the new print's vertices.
        cell->indices.erase(cell->indices.begin(), cell->indices.begin() + removedIndices);
        const uint32_t base = cell->vertexCount;   // the new indices were numbered from here
        for (uint16_t index : s_print.indices)
            cell->indices.push_back(slots[index - base]);
        cell->freeVertices -= newVertices;
    }
    cell->indexCount = uint32_t(cell->indices.size());
    // The index buffer is written whole each time, because dropping the oldest prints shifts all
    // the indices behind them.
    uint16_t* indices = GrDynasetLockIndices(cell->dynaset, cell->indexCount);
    memcpy(indices, cell->indices.data(), cell->indices.size() * sizeof(uint16_t));
    GrDynasetUnlockIndices(cell->dynaset);
    cell->history.push_back({newIndices, newVertices});
    // The consumed history is dropped once it is as long as what remains.
    if (cell->historyFirst > 64 && cell->historyFirst * 2 > cell->history.size()) {
        cell->history.erase(cell->history.begin(), cell->history.begin() + cell->historyFirst);
        cell->historyFirst = 0;
    }
}

// ---- Cutting along the terrain's triangles ----
constexpr uint32_t POLY_MAX = 32;
// A convex polygon as positions in the shared vertex array, in order around its edge.
struct Poly {
    uint16_t count = 0;
    uint16_t v[POLY_MAX];
};

// The diagonals' (a, b) isn't of unit length, so the value is a scaled distance. CutAll needs only
// its sign and the ratio of two values on the same line.
struct Line {
    double a, b, d;   // a x + b y + d
};

// Splits each polygon that the endless line crosses: the front piece replaces it and the back
// piece is appended. Polygons that the line misses or only touches stay as they are, so callers
// may pass lines that cross nothing.
void CutAll(const Line& line, std::vector<Poly>* polys, TArray<AvPrintVertex>* vertices,
            float (*groundZ)(float, float)) {
    // Taken before the loop so that the back pieces appended here aren't tested again; they
    // already lie on one side of this line.
    const size_t present = polys->size();
    for (size_t p = 0; p < present; ++p) {
        Poly& poly = (*polys)[p];
        double dist[POLY_MAX];
        bool front = false, back = false;
        for (uint32_t i = 0; i < poly.count; ++i) {
            const AvPrintVertex& v = (*vertices)[poly.v[i]];
            dist[i] = line.a * v.x + line.b * v.y + line.d;
            front |= dist[i] > CUT_EPSILON;
            back |= dist[i] < -CUT_EPSILON;
        }
        if (!front || !back)
            continue;
        Poly ahead, behind;
        bool overflow = false;
        auto add = [&](Poly& to, uint16_t index) {
            if (to.count == POLY_MAX)
                overflow = true;
            else
                to.v[to.count++] = index;
        };
        for (uint32_t i = 0; i < poly.count; ++i) {
            const uint32_t j = (i + 1) % poly.count;
            if (dist[i] >= -CUT_EPSILON)
                add(ahead, poly.v[i]);
            if (dist[i] <= CUT_EPSILON)
                add(behind, poly.v[i]);
            if ((dist[i] > CUT_EPSILON && dist[j] < -CUT_EPSILON) ||
                (dist[i] < -CUT_EPSILON && dist[j] > CUT_EPSILON)) {
                // Copied rather than referenced, because the Add below may move the vertex array.
                const AvPrintVertex a = (*vertices)[poly.v[i]];
                const AvPrintVertex b = (*vertices)[poly.v[j]];
                // The two distances have opposite signs, so the divisor can't be zero and t lies
                // between 0 and 1. Distances of 30 and -10 give t = 0.75.
                const float t = float(dist[i] / (dist[i] - dist[j]));
                AvPrintVertex crossing = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0f,
                                          a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
                // Height is asked of the ground instead of interpolated, which is what makes the
                // print bend with the terrain.
                crossing.z = groundZ(crossing.x, crossing.y);
                const uint16_t index = uint16_t(vertices->Add(crossing));
                add(ahead, index);
                add(behind, index);
            }
        }
        // A piece too ragged to keep (never from a convex print) is left uncut.
        if (overflow)
            continue;
        (*polys)[p] = ahead;
        polys->push_back(behind);
    }
}
}   // namespace

// Appends the corners and the crossing points to vertices, and a triangle list to indices. Corners
// keep the z they came with; groundZ is called only for crossings. The corners must form a convex
// quad, given in order around its edge.
void AvFootprintCut(const AvPrintVertex corners[4], float (*groundZ)(float x, float y),
                    uint16_t baseVertex, TArray<AvPrintVertex>* vertices,
                    TArray<uint16_t>* indices) {
    const uint32_t first = vertices->Count();
    std::vector<Poly> polys(1);
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (uint32_t i = 0; i < 4; ++i) {
        polys[0].v[polys[0].count++] = uint16_t(vertices->Add(corners[i]));
        minX = std::min(minX, corners[i].x), maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y), maxY = std::max(maxY, corners[i].y);
    }
    // First and last grid lines around the print: x from 100 to 150 gives i0 = 1 and i1 = 2, a
    // single square.
    const int32_t i0 = int32_t(std::floor(minX / SQUARE)), i1 = int32_t(std::ceil(maxX / SQUARE));
    const int32_t j0 = int32_t(std::floor(minY / SQUARE)), j1 = int32_t(std::ceil(maxY / SQUARE));
    // The line y = x + 96k. It runs through the lower corner of each square (i, j) with j - i = k,
    // and so along the diagonal that splits those squares into triangles.
    auto diagonal = [](int32_t k) { return Line{-1.0, 1.0, -double(SQUARE) * k}; };
    // A print inside one square can only meet that square's own diagonal.
    if (i1 - i0 < 2 && j1 - j0 < 2) {
        CutAll(diagonal(j0 - i0), &polys, vertices, groundZ);
    } else {
        for (int32_t i = i0; i <= i1; ++i)
            CutAll({1.0, 0.0, -double(SQUARE) * i}, &polys, vertices, groundZ);
        for (int32_t j = j0; j <= j1; ++j)
            CutAll({0.0, 1.0, -double(SQUARE) * j}, &polys, vertices, groundZ);
        // Runs through the diagonals of all squares in the range. With i0 = 0, i1 = 2, j0 = 0 and
        // j1 = 1 it tries k = 1, 0 and -1; the first merely misses the print.
        for (int32_t i = i0 - (j1 - j0); i <= i1 - 1; ++i)
            CutAll(diagonal(j0 - i), &polys, vertices, groundZ);
    }
    for (const Poly& poly : polys) {
        ASSERT_TEXT(poly.count, "poly.Count()");
        // A fan from the first vertex, which is valid because the pieces are convex: n vertices
        // give n - 2 triangles. Subtracting first and adding baseVertex turns array positions into
        // buffer positions.
        for (uint32_t k = 1; k + 1 < poly.count; ++k)
            for (uint32_t corner : {0u, k, k + 1})
                indices->Add(uint16_t(baseVertex + poly.v[corner] - first));
    }
}

// Cells are built in the vertex format of the current mode, so AvFootprintShutdown must have
// emptied the list before the mode is chosen anew here.
void AvFootprintInit() {
    s_print.shader =
        GrDeviceIsCreated() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x808200) == 0x808000;
    s_print.materialTried = false;
    s_print.vertices.Reserve(64);
    s_print.indices.Reserve(96);
    s_print.lastPrint = {INFINITY, INFINITY, INFINITY};

    const RectF rect = MapIsCreated() ? MapGetRect() : RectF{};
    AvMapGrid& grid = s_print.grid;
    grid.rect = rect;
    // The added 1 covers the partly filled last column: a width of 3072 gives floor(2.67) + 1 = 3.
    // An empty rectangle still gets one cell.
    grid.width = uint32_t(std::max(0.0f, std::floor((rect.x1 - rect.x0) / VISIT_SQUARE))) + 1;
    grid.height = uint32_t(std::max(0.0f, std::floor((rect.y1 - rect.y0) / VISIT_SQUARE))) + 1;
    grid.cells.assign(size_t(grid.width) * grid.height, 0);
}

// materialTried stays set, so after a load attempt Material() returns null from here until the
// next AvFootprintInit.
void AvFootprintShutdown() {
    s_print.grid = AvMapGrid{};
    s_print.vertices.Release();
    s_print.indices.Release();
    for (auto& [key, cell] : s_print.cells)
        DestroyCell(cell);
    s_print.cells.clear();
    HandleReleaseSafe(s_print.material);
    s_print.material = nullptr;
}

// Cheap tests come first, and the art is loaded only once a foot lies inside the map. The cut
// print is built in the scratch arrays of s_print, which have to be empty on entry and are emptied
// again at the end.
void AvFootprintAdd(const AgentPoint& mapPosition, const Vector3& foot, const Vector2& facing,
                    float scale, uint32_t kind) {
    const RectF rect = MapGetRect();
    const float margin = 7.0f * scale;
    // Written as a negated "inside" test so that a NaN coordinate is turned away too.
    if (!(foot.x - margin > rect.x0 && foot.x + margin < rect.x1 && foot.y - margin > rect.y0 &&
          foot.y + margin < rect.y1) ||
        !Material())
        return;
    const Vector3 step = {foot.x - s_print.lastPrint.x, foot.y - s_print.lastPrint.y,
                          foot.z - s_print.lastPrint.z};
    // A foot less than 3 units from the last accepted position, whoever made it, adds nothing.
    if (AvVecLengthSquared(step) < 9.0f)
        return;
    // Stored before the plane and ground tests, so a step that leaves no print because of them
    // still counts for the spacing.
    s_print.lastPrint = foot;
    const PathPoint at = {mapPosition.x, mapPosition.y, uint32_t(mapPosition.plane), 0};
    if (mapPosition.plane != 0)
        return;
    const uint32_t groundKind = MapGetSurfaceType(at);
    if (groundKind == 8 || groundKind == 12 || groundKind == 28 || groundKind == 40)
        return;
    uint32_t row = 0;
    float strength = 1.0f;
    ChooseRow(groundKind, &row, &strength);

    Cell* cell = FindOrCreateCell(MathFloorToInt(foot.x / FOOTPRINT_CELL_SIZE),
                                  MathFloorToInt(foot.y / FOOTPRINT_CELL_SIZE));

    Vector3 n = {0.0f, 0.0f, -1.0f};
    MapQueryTerrainNormal(at, 0.0f, &n);
    const Vector3 d = {facing.x, facing.y, 0.0f};
    // n x (d x n) is the facing with its part along the normal removed. On flat ground, with n =
    // (0, 0, -1) and d = (1, 0, 0), the result is (1, 0, 0) again.
    Vector3 f = Cross(n, Cross(d, n));
    float length2 = f.x * f.x + f.y * f.y + f.z * f.z;
    if (!(length2 > 0.0f))
        return;   // a facing straight along the normal has no forward on the ground
    // Replaces the squared length in place with its reciprocal root, so the next line normalises
    // f.
    MathFastRecipSqrt(&length2);
    f = {f.x * length2, f.y * length2, f.z * length2};

    // The quad: 7 s wide, 14 s long; kinds 1 and 3 are mirrored.
    const Vector3 side = Cross(n, f);
    const Vector3 w = {side.x * 3.5f * scale, side.y * 3.5f * scale, side.z * 3.5f * scale};
    const Vector3 l = {f.x * 7.0f * scale, f.y * 7.0f * scale, f.z * 7.0f * scale};
    // Kinds 0 and 1 use the right half of the texture, the others the left, and the random bit
    // picks one of two prints there. Kind 3 with the bit set has u0 = 0.25 and, being mirrored,
    // runs from 0.5 on the left to 0.25 on the right.
    const float u0 = (kind < 2 ? 0.5f : 0.0f) + 0.25f * float(RandUnsigned() & 1);
    const bool mirrored = kind == 1 || kind == 3;
    const float uLeft = mirrored ? u0 + 0.25f : u0, uRight = mirrored ? u0 : u0 + 0.25f;
    const float vFront = row ? 0.5f : 0.0f, vBack = row ? 1.0f : 0.5f;
    const float sign[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};   // (w, l) of each corner
    const float us[4] = {uLeft, uRight, uRight, uLeft};
    AvPrintVertex corners[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = foot.x + sign[i][0] * w.x + sign[i][1] * l.x;
        const float y = foot.y + sign[i][0] * w.y + sign[i][1] * l.y;
        corners[i] = {x, y, GroundZ(x, y), us[i], sign[i][1] > 0 ? vFront : vBack};
    }
    ASSERT_TEXT(!s_print.vertices.Count(), "!s_bufferVertex.Count()");
    // The indices are numbered as if the print were appended at vertexCount. WriteToCell renumbers
    // them when it overwrites old prints instead.
    AvFootprintCut(corners, GroundZ, uint16_t(cell->vertexCount), &s_print.vertices,
                   &s_print.indices);
    if (s_print.vertices.Count()) {
        // The tangents point the way u and v grow across the quad: u falls along w on a mirrored
        // print, and v grows from front to back, against l.
        Vector3 tangentA = mirrored ? Vector3{-w.x, -w.y, -w.z} : w;
        Vector3 tangentB = {-l.x, -l.y, -l.z};
        // The vectors aren't normalised: their length carries the print's size times the ground's
        // strength to the shader.
        if (s_print.shader)
            for (Vector3* t : {&tangentA, &tangentB})
                *t = {t->x * strength, t->y * strength, t->z * strength};
        cell->zLow = std::min(cell->zLow, foot.z - 7.0f);
        cell->zHigh = std::max(cell->zHigh, foot.z + 7.0f);
        WriteToCell(cell, n, tangentA, tangentB);
    }
    // AvFootprintAdd asserts that the vertex array is empty before the next cut, and leftover
    // indices would be written again with the next print.
    s_print.vertices.SetCountLower(0);
    s_print.indices.SetCountLower(0);
}

// Gathers the models of the up to nine existing cells around the camera. The caller gets duplicate
// handles, separate from the one DestroyCell releases.
void AvFootprintCollect(TArray<HGrModel>* out) {
    const Vector3* eye = AvGetCameraEye();
    const int32_t cx = MathFloorToInt(eye->x / FOOTPRINT_CELL_SIZE);
    const int32_t cy = MathFloorToInt(eye->y / FOOTPRINT_CELL_SIZE);
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const auto found = s_print.cells.find(CellKey(cx + dx, cy + dy));
            if (found == s_print.cells.end())
                continue;
            Cell* cell = found->second;
            if (cell->model)
                out->Add(HandleDuplicate(cell->model));
            // Being near the camera is what keeps a cell from being dropped; adding prints to an
            // existing cell doesn't.
            cell->seen = ++s_print.seenCounter;
        }
}

uint32_t AvFootprintCellCount() {
    return uint32_t(s_print.cells.size());
}

// A cell that doesn't exist reports zeros. Prints already overwritten may still sit at the front
// of the history, so they are subtracted.
void AvFootprintCellState(int32_t x, int32_t y, uint32_t* vertexCount, uint32_t* indexCount,
                          uint32_t* prints) {
    const auto found = s_print.cells.find(CellKey(x, y));
    const Cell* cell = found == s_print.cells.end() ? nullptr : found->second;
    *vertexCount = cell ? cell->vertexCount : 0;
    *indexCount = cell ? cell->indexCount : 0;
    *prints = cell ? uint32_t(cell->history.size() - cell->historyFirst) : 0;
}

// Each grid cell holds at most one mark, the first one made there, and a new mark is refused when
// another lies within 1152 units. This thins the trail to spaced points.
void AvMarkVisited(float x, float y) {
    AvMapGrid& grid = s_print.grid;
    const RectF& rect = grid.rect;
    // The far edges are excluded and nothing is negative past this test, which the unsigned
    // conversions below rely on. The grid is empty after AvFootprintShutdown.
    if (!(x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1) || grid.cells.empty())
        return;
    const float fx = (x - rect.x0) / VISIT_SQUARE, fy = (y - rect.y0) / VISIT_SQUARE;
    const uint32_t column = MathFloorToUnsigned(fx), row = MathFloorToUnsigned(fy);
    if (column >= grid.width || row >= grid.height || grid.cells[row * grid.width + column])
        return;
    // The place inside the cell is kept in steps of 1/63, about 18 units, rounded down. A point
    // 1440 units right of x0 has fx = 1.25, so column 1 and sx = floor(15.75) = 15.
    const uint32_t sx = MathFloorToUnsigned((fx - float(column)) * 63.0f);
    const uint32_t sy = MathFloorToUnsigned((fy - float(row)) * 63.0f);
    // One cell to each side is enough, since a mark closer than one cell width can't lie further
    // off.
    for (uint32_t r = row ? row - 1 : 0; r <= std::min(row + 1, grid.height - 1); ++r)
        for (uint32_t c = column ? column - 1 : 0; c <= std::min(column + 1, grid.width - 1); ++c) {
            const uint16_t mark = grid.cells[r * grid.width + c];
            if (!mark)
                continue;
            const float px = rect.x0 + (float(c) + float(mark & 63) / 63.0f) * VISIT_SQUARE;
            const float py = rect.y0 + (float(r) + float((mark >> 6) & 63) / 63.0f) * VISIT_SQUARE;
            if ((x - px) * (x - px) + (y - py) * (y - py) < VISIT_SQUARE * VISIT_SQUARE)
                return;
        }
    // The top bit keeps a mark at the cell's very corner, where sx and sy are both 0, from reading
    // as unvisited. With sx = sy = 15 the value is 0x83CF.
    grid.cells[row * grid.width + column] = uint16_t(0x8000 | (sy << 6) | sx);
}

// Points at the live grid: later marks show through it, and AvFootprintInit and
// AvFootprintShutdown replace its contents.
const AvMapGrid* AvGetMapGrid() {
    return &s_print.grid;
}

// engine/map/zones/ZonesPopulate.cpp: growing the items of one cell of a zone-map level from the
// zones that cover it. Every draw comes from a generator seeded by the level, the cell and the
// zone's seed, so a cell grows the same items each time it is filled again. Candidates must lie
// in the zone, keep away from the larger items of coarser levels and suit the ground; survivors
// become props of the cell, or, while gathering, placements for the path and sight builders.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "base/rtl/Str.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/TrnQuery.h"
#include "engine/map/zones/ZonesInt.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"

using namespace IZones;

namespace {

// World units along one side of a terrain tile, as TerrainTest uses it. A level-0 cell, 96 << 0 in
// ZonesPopulateCell, has the same side.
constexpr float POPULATE_TILE = 96.0f;
constexpr float POPULATE_TWO_PI = 6.2831855f;
constexpr uint32_t POPULATE_RENDER_GROUP = 8;
constexpr uint32_t CREATE_LIT = 64;
constexpr float SLOTS[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

// Per-model bits from the definition's flags. Where several are set, the code gives some
// precedence: FLAG_ABOVE_REFERENCE_120 over the other two reference flags, FLAG_FLAT over
// FLAG_STEEP in the slope test, and FLAG_TILT over FLAG_LEAN in the orientation.
enum : uint32_t {
    FLAG_NO_HEIGHT_TEST = 0x001,
    FLAG_NOT_GATHERED = 0x002,
    FLAG_TILT = 0x004,
    FLAG_STEEP = 0x008,
    FLAG_FLAT = 0x010,
    FLAG_LEAN = 0x020,
    FLAG_AT_REFERENCE = 0x040,
    FLAG_ABOVE_REFERENCE = 0x080,
    FLAG_ABOVE_REFERENCE_120 = 0x100,
    FLAG_ON_TILE_2 = 0x200,
    FLAG_ONLY_TILE_40 = 0x400,
    FLAG_SCALE_DOWN = 0x800,
};
constexpr uint32_t TILE_FLAG_BARRED = 2, TILE_FLAG_ALLOWED = 0x40;
constexpr uint32_t TERRAIN_REJECT = 2, TERRAIN_LIT = 1;

// The noise table: fixed values in [0, 1) that must never change, or cells would regrow
// differently. The first row's leading values are set; the rest come from a fixed integer hash.
struct CNoise {
    float values[16][16];
    constexpr CNoise() : values() {
        const float first[8] = {0.061f, 0.504f, 0.029f, 0.645f, 0.937f, 0.645f, 0.623f, 0.255f};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t h = i * 2654435761u;
            h ^= h >> 15;
            h *= 2246822519u;
            h ^= h >> 13;
            // The shift binds before the mask, so 16 bits of the hash are divided by 65536 and the
            // result stays below 1.
            values[i / 16][i % 16] = i < 8 ? first[i] : float(h >> 8 & 0xFFFF) / 65536.0f;
        }
    }
};
constexpr CNoise NOISE;

// Bilinear sample of the table at (k x, k y), repeating every 16 entries. With k = 0.5, x = 3, y =
// 0 the sample lies halfway between columns 1 and 2 of row 0: 0.504 and 0.029 give 0.2665.
float Noise(float k, int32_t x, int32_t y) {
    const float fx = k * float(x), fy = k * float(y);
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    // Masking after the floor wraps negative coordinates as well: -1 becomes 15, so the lattice
    // continues across zero without a mirror or an index out of range.
    const int32_t ix = int32_t(int64_t(x0) & 15), iy = int32_t(int64_t(y0) & 15);
    const int32_t jx = (ix + 1) & 15, jy = (iy + 1) & 15;
    const float top = NOISE.values[iy][ix] + (NOISE.values[iy][jx] - NOISE.values[iy][ix]) * tx;
    const float bottom = NOISE.values[jy][ix] + (NOISE.values[jy][jx] - NOISE.values[jy][ix]) * tx;
    return top + (bottom - top) * ty;
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Normalise(Vector3* v) {
    const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // Written as a negated comparison so that a NaN length fails too. On failure the vector is
    // left as it was.
    if (!(length > 0.0f))
        return false;
    *v = {v->x / length, v->y / length, v->z / length};
    return true;
}

// The cell while it is being filled, shared by all the layers that grow in it. Each accepted item
// adds one to count and sets one bit of slots, so count equals the number of set bits and cannot
// pass SLOTS_PER_CHUNK.
struct CCell {
    uint32_t level;
    int32_t x, y;
    float size, x0, y0;
    Prop props[SLOTS_PER_CHUNK];
    uint32_t count;
    uint32_t slots;
};

// Packs the level into the top 8 bits and the low 28 bits of x and y below it. The masks keep a
// negative coordinate from spilling into its neighbour: level 2, x 3, y -1 gives
// 0x020000003FFFFFFF.
uint64_t CellKey(uint32_t level, int32_t x, int32_t y) {
    return uint64_t(level) << 56 | uint64_t(uint32_t(x) & 0xFFFFFFF) << 28 |
           (uint32_t(y) & 0xFFFFFFF);
}

// Compares squared distances on the ground plane; height plays no part. With radius 10 and an
// exclusion of 50 an item 59 units away is too close, while one at exactly 60 passes.
bool TooClose(const Prop& prop, const Vector2& p, float radius) {
    const float reach = radius + prop.layer->exclusion;
    const float dx = prop.position.x - p.x, dy = prop.position.y - p.y;
    return reach * reach > dx * dx + dy * dy;
}

// Whether a candidate keeps clear of the items of the coarser levels' cells around it.
bool ExclusionPasses(const Zones* zones, const Vector2& p, float radius, uint32_t level, int32_t x,
                     int32_t y) {
    for (uint32_t k = level + 1; k < ZONE_LEVEL_COUNT; ++k) {
        // Taken before the halving, since it tells which quarter of the coarser cell the finer one
        // fills: bit 0 the right half, bit 1 the upper half. x and y then carry on halved into the
        // next level.
        const uint32_t q = uint32_t((y & 1) << 1 | (x & 1));
        x /= 2;
        y /= 2;
        const Level& coarse = zones->map.levels[k];
        auto cellProps = [&](int32_t cx, int32_t cy, uint32_t* count, uint32_t* slots) {
            const CellRect& w = coarse.window;
            // Cells outside the level's window count as empty. Items of coarser levels are seen
            // here only if those levels were filled before the finer one.
            if (cx < w.x0 || cx >= w.x1 || cy < w.y0 || cy >= w.y1) {
                *count = 0;
                return static_cast<const Prop*>(nullptr);
            }
            return ZoneMapReadCell(zones, k, cx, cy, count, slots);
        };
        uint32_t count, slots;
        const Prop* props = cellProps(x, y, &count, &slots);
        for (uint32_t i = 0; i < count; ++i)
            if (TooClose(props[i], p, radius))
                return false;
        // The first two slots reach into the next cell up and to the right.
        if (q == 1 && y > coarse.mapCells.y0) {
            props = cellProps(x, y - 1, &count, &slots);
            // count must be tested first: for a cell outside the window the lambda returns null
            // and does not set slots.
            if (count && (slots & 1) && TooClose(props[0], p, radius))
                return false;
        }
        if (q == 0 && x > coarse.mapCells.x0) {
            props = cellProps(x - 1, y, &count, &slots);
            if (count && (slots & 2) && TooClose(props[(slots & 1) ? 1 : 0], p, radius))
                return false;
        }
    }
    return true;
}

// 2 rejects, 1 accepts on fully lit ground, 0 accepts; the normal when it was asked for.
uint32_t TerrainTest(const Zones* zones, const Vector2& p, float radius, float height,
                     uint32_t flags, Vector3* normal) {
    const RectF& map = zones->bounds;
    // The upper edges are outside, and the negated form rejects a NaN coordinate as well.
    if (!(p.x >= map.x0 && p.x < map.x1 && p.y >= map.y0 && p.y < map.y1))
        return TERRAIN_REJECT;
    const Terrain* terrain = zones->terrain;
    // Without terrain every candidate within the bounds is accepted as unlit, and the normal stays
    // as the caller set it.
    if (!terrain)
        return 0;
    uint32_t dimsX, dimsY;
    TrnGetDims(terrain, &dimsX, &dimsY);
    // Vertex columns from the left edge, rows from the top edge.
    const float left = std::fmax(p.x - radius, map.x0),
                right = std::fmin(p.x + radius + POPULATE_TILE, map.x1);
    const float low = std::fmax(p.y - radius - POPULATE_TILE, map.y0),
                high = std::fmin(p.y + radius, map.y1);
    const int64_t c0 = int64_t(std::floor((left - map.x0) / POPULATE_TILE));
    const int64_t c1 =
        std::min<int64_t>(int64_t(std::ceil((right - map.x0) / POPULATE_TILE)), dimsX + 1);
    const int64_t r0 = int64_t(std::floor((map.y1 - high) / POPULATE_TILE));
    const int64_t r1 =
        std::min<int64_t>(int64_t(std::ceil((map.y1 - low) / POPULATE_TILE)), dimsY + 1);
    if (c0 >= c1 || r0 >= r1)
        return 0;
    uint32_t flagCount;
    const uint32_t* tileFlags = TrnMapGetTileTable(terrain, &flagCount);
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            // A tile id past the table has no flags.
            const uint32_t id = TrnMapGetTile(terrain, uint32_t(c), uint32_t(r));
            const uint32_t tile = id < flagCount ? tileFlags[id] : 0;
            if ((tile & TILE_FLAG_BARRED) && !(flags & FLAG_ON_TILE_2))
                return TERRAIN_REJECT;
            if ((flags & FLAG_ONLY_TILE_40) && !(tile & TILE_FLAG_ALLOWED))
                return TERRAIN_REJECT;
            if (flags & FLAG_NO_HEIGHT_TEST)
                continue;
            const float v = TrnMapGetHeight(terrain, uint32_t(c), uint32_t(r));
            // Every vertex in the span must pass, so one bad corner rejects the candidate. For a
            // reference height of 0 the first branch needs values of at least 120, the second at
            // least 0, and a model with none of these flags at most -16.
            if (flags & FLAG_ABOVE_REFERENCE_120) {
                if (v < height + 120.0f)
                    return TERRAIN_REJECT;
            } else if (flags & (FLAG_AT_REFERENCE | FLAG_ABOVE_REFERENCE)) {
                if (v < height)
                    return TERRAIN_REJECT;
            } else if (v > height - 16.0f) {
                return TERRAIN_REJECT;
            }
        }
    }
    if (flags & (FLAG_FLAT | FLAG_STEEP)) {
        TrnQueryPointNormal(terrain, p, normal);
        const float flat = normal->x * normal->x + normal->y * normal->y;
        const float z2 = normal->z * normal->z;
        // The factors are 1.73 and 0.577 squared, comparing the normal's vertical part with its
        // horizontal one. FLAG_FLAT thus rejects slopes steeper than about 30 degrees, and
        // FLAG_STEEP alone rejects those gentler than about 60.
        if ((flags & FLAG_FLAT) ? z2 < flat * 2.9929f : flat * 0.332929f < z2)
            return TERRAIN_REJECT;
    }
    // Light is looked up at the centre alone; an item with a radius above 76.8 is reported as
    // unlit whatever the ground says.
    return radius <= 76.8f && TrnIsLitAt(terrain, p) ? TERRAIN_LIT : 0;
}

const TextureEntry* FindTexture(const Zones* zones, const char16_t* name) {
    for (const TextureEntry& entry : zones->textures)
        if (!StrCmpI(entry.name, name))
            return &entry;
    return nullptr;
}

// Fills the cell's free slots layer by layer. Layers earlier in entries take slots first and later
// ones get what is left. The order and number of random draws are part of the result: moving,
// adding or dropping one changes the items that follow it in the layer.
void PopulatePlace(Zones* zones, CCell* cell, const LayerUse* entries, uint32_t entryCount) {
    const bool gathering = zones->gathering != nullptr;
    bool recorded = false;
    // Looked up once, before the layers run, so that a cell filled again during the same gathering
    // still grows its props but does not report its placements twice.
    if (gathering)
        recorded = zones->gatheredCells.count(CellKey(cell->level, cell->x, cell->y)) != 0;
    const uint32_t level = cell->level;
    for (uint32_t e = 0; e < entryCount; ++e) {
        const LayerUse& entry = entries[e];
        const Layer& layer = *entry.layer;
        Def& def = *entry.zone->def;
        const uint32_t zoneSeed = uint32_t(entry.zone->seed);
        CRandom random;
        // The generator restarts for each layer, so one layer's draws do not shift another's. For
        // level 1, cell (2, 3) and seed 0: 2 << 4 ^ 3 is 35, shifted by 8 and combined with the
        // level gives 8961, and shifted by 12 gives 36704256.
        random.Seed(int32_t(
            ((level ^ (((uint32_t(cell->x) << 4) ^ uint32_t(cell->y)) << 8)) << 12) ^ zoneSeed));
        const int32_t nx = cell->x ^ int32_t(zoneSeed), ny = cell->y ^ int32_t(zoneSeed);
        // The room left in a slot's square once the item's radius is kept free on both sides. The
        // radius added to p below then keeps the whole disc inside the square, as long as the
        // radius is at most 0.2 of the cell's side.
        const float jitter = 0.4f * cell->size - 2.0f * layer.radius;
        for (uint32_t slot = 0; slot < SLOTS_PER_CHUNK; ++slot) {
            if (cell->slots & (1u << slot))
                continue;
            float u;
            // Pattern 0 draws u anew for each slot; 1 to 3 take it from the noise, so all slots of
            // the cell share one value and items gather in patches; 4 is a regular grid, thinned
            // by density alone.
            switch (layer.pattern) {
                case 0:
                    u = random.Float();
                    break;
                case 1:
                    u = Noise(0.5f, nx, ny) + Noise(0.125f, nx, ny);
                    break;
                case 2:
                    u = 2.0f * Noise(0.5f, nx, ny);
                    break;
                case 3:
                    u = 2.5f * Noise(0.5f, nx, ny);
                    break;
                case 4:
                    u = 1.0f;
                    break;
                default:
                    ASSERT_NO_CASE(pattern);
                    return;
            }
            // A value above 1 empties the slot instead of being clamped. Under pattern 2, noise of
            // 0.6 gives u = 1.2 and nothing grows, while noise of 0.3 gives 0.6 and, at density
            // 0.5, a chance of 0.3.
            if (layer.pattern != 4 && u > 1.0f)
                continue;
            if (random.Float() > layer.density * u)
                continue;
            float jx = jitter, jy = jitter;
            if (layer.pattern != 4) {
                jx = random.Float() * jitter;
                jy = random.Float() * jitter;
            }
            const Vector2 p = {cell->x0 + SLOTS[slot][0] * cell->size + jx + layer.radius,
                               cell->y0 + SLOTS[slot][1] * cell->size + jy + layer.radius};
            // A cell wholly inside the zone (coverage 3) skips the walk down the zone's tree.
            if (entry.coverage != 3 && !ZonesBspDiscInside(zones, *entry.zone, p, layer.radius))
                continue;
            if (level < ZONE_LEVEL_COUNT - 1 &&
                !ExclusionPasses(zones, p, layer.radius, level, cell->x, cell->y))
                continue;
            const float choice = random.Float();
            // The first cumulative value that reaches the draw wins: with 0.2, 0.7, 1.0 a draw of
            // 0.5 picks model 1. The last model is the fallback in case the sums end slightly
            // short of the draw.
            uint32_t model = layer.modelCount - 1;
            for (uint32_t m = 0; m < layer.modelCount; ++m) {
                if (def.probability[layer.firstModel + m] >= choice) {
                    model = m;
                    break;
                }
            }
            const uint32_t index = layer.firstModel + model;
            const uint32_t flags = def.flags[index];
            Vector3 normal = {0, 0, 0};
            const uint32_t terrain =
                TerrainTest(zones, p, layer.radius, entry.zone->height, flags, &normal);
            if (terrain == TERRAIN_REJECT)
                continue;
            const char16_t* name = def.names[index];
            const TextureEntry* texture = nullptr;
            if (level == 0) {
                texture = FindTexture(zones, name);
            } else if (!def.entries[index]) {
                def.entries[index] = ZonesFindModelEntry(zones, name);
                def.modelFade[index] =
                    std::fmin(def.entries[index]->fadeDistance, layer.fadeDistance);
            }

            // The item.
            ASSERT_TEXT(model < 256, "modelIndex < 256");
            // Nothing rejects the candidate from here on, so the item written at index count is
            // always claimed by the increment at the end of the loop.
            Prop& prop = cell->props[cell->count];
            prop = {};
            prop.level = uint8_t(level);
            prop.modelIndex = uint8_t(model);
            prop.layer = &layer;
            prop.lastFrame = -1;
            prop.seeThroughDelay = 1.5f;
            prop.opacity = 1.0f;
            float altitude = entry.zone->height;
            if (!(flags & FLAG_AT_REFERENCE)) {
                altitude = 0.0f;
                if (zones->terrain)
                    TrnQueryAltitude(zones->terrain, {p.x, p.y, 0.0f}, &altitude, nullptr);
            }
            prop.position = {p.x, p.y, altitude};
            // A zero z means TerrainTest did not fetch a normal, which it does only for FLAG_FLAT
            // and FLAG_STEEP. Tilting and leaning items need one, and without terrain they get
            // straight up, which is negative z here.
            if (normal.z == 0.0f && (flags & (FLAG_TILT | FLAG_LEAN | FLAG_STEEP))) {
                normal = {0, 0, -1};
                if (zones->terrain)
                    TrnQueryPointNormal(zones->terrain, p, &normal);
            }
            const float yaw = random.Float() * POPULATE_TWO_PI;
            ZonesOrientation(yaw, flags, normal, &prop.forward, &prop.up);
            float scale = 1.0f;
            if (level == 0) {
                prop.texture = texture ? uint32_t(texture->index) : 0;
            } else {
                if (layer.scale != 0.0f) {
                    const float c = random.Float();
                    // The spread runs from -1 to 1, or from -1 to 0 with FLAG_SCALE_DOWN. The
                    // scale is then rounded to steps of 0.004: a layer scale of 0.1 and a draw of
                    // 0.805 give 1.061, times 250 is 265.25, rounded to 265, which is 1.06.
                    const float spread = (flags & FLAG_SCALE_DOWN) ? c - 1.0f : 2.0f * c - 1.0f;
                    scale = std::nearbyint((layer.scale * spread + 1.0f) * 250.0f) * 0.004f;
                }
                prop.entry = def.entries[index];
                // Called once the position, layer and entry are filled in, because it works from
                // the prop itself.
                prop.opacity = ZoneMapInitialOpacity(zones, prop);
                // While gathering no renderer model is created; the prop still enters the cell,
                // with an empty handle.
                if (!gathering) {
                    prop.model = ModelCreate(name, prop.position,
                                             terrain == TERRAIN_LIT ? CREATE_LIT : 0, nullptr);
                    if (prop.model) {
                        ModelSetRenderGroup(prop.model, POPULATE_RENDER_GROUP);
                        ModelSetPositionUp(prop.model, prop.position, prop.forward, prop.up);
                        ModelSetScale(prop.model, scale);
                        ModelSetDetailDistance(prop.model, def.modelFade[index]);
                        ModelSetOpacity(prop.model, uint32_t(std::lround(prop.opacity * 255.0f)));
                    }
                }
            }
            if (gathering && !recorded && level > 0 && !(flags & FLAG_NOT_GATHERED)) {
                // The path and sight builders get the radius at the item's own scale, so the zero
                // test also drops models without a collision radius when skipZeroRadius is set.
                const float radius = scale * def.entries[index]->collisionRadius;
                if (!(zones->skipZeroRadius && radius == 0.0f))
                    zones->gathering->Add(
                        {name, prop.position, prop.forward, prop.up, radius, scale});
            }
            ++cell->count;
            cell->slots |= 1u << slot;
        }
    }
    // Marked only after all layers have run, and even when the cell gave nothing, so a repeat fill
    // reports nothing either.
    if (gathering && !recorded)
        zones->gatheredCells.insert(CellKey(cell->level, cell->x, cell->y));
}

// A model's sizes from its collision data: the bounds records (kind 0) give its size and fade
// distance, the collision cylinder (kind 1) its radius and size; without the data the entry
// keeps fade 3000 and no radius or size.
void ReadModelBounds(const char16_t* name, ModelEntry* entry) {
    uint32_t error = 0;
    HFile file = ModelOpenCollisionFile(name, &error);
    if (!file)
        return;
    uint32_t flags = 0;
    TArray<MdlCylinder> bounds;
    ModelReadCollision(file, nullptr, &flags, nullptr, &bounds);
    HandleRelease(file);
    for (const MdlCylinder& bound : bounds) {
        if (bound.set == 0) {
            // The first non-zero size among the kind 0 records is kept, but a kind 1 record
            // overwrites it whatever the order.
            if (entry->size == 0.0f)
                entry->size = bound.top;
            // The larger of width and top is multiplied by about 6.79: a radius of 200 and a top
            // of 500 give roughly 3394. Sizes below about 442 end at the lower limit, those above
            // about 2357 at the upper one. With several kind 0 records the last one sets the fade.
            const float fade = std::fmax(2.0f * bound.radius, bound.top) * 5.2083335f / 0.767327f;
            entry->fadeDistance = std::clamp(fade, 3000.0f, 16000.0f);
        } else if (bound.set == 1) {
            entry->collisionRadius = bound.radius;
            entry->size = bound.top;
        }
    }
    entry->noSeeThrough = (flags >> 6) & 1;
}

}   // namespace

void ZonesOrientation(float yaw, uint32_t flags, const Vector3& normal, Vector3* forward,
                      Vector3* up) {
    // Faces the item along the slope's horizontal direction and keeps it upright; yaw is ignored.
    // The horizontal part must not be zero, or there would be no direction to normalise, so level
    // ground falls through to the cases below.
    if ((flags & FLAG_STEEP) && (normal.x != 0.0f || normal.y != 0.0f)) {
        Vector3 f = {normal.x, normal.y, 0.0f};
        Normalise(&f);
        *forward = f;
        *up = {0, 0, -1};
        return;
    }
    if (flags & (FLAG_TILT | FLAG_LEAN)) {
        Vector3 n = normal;
        if (!(flags & FLAG_TILT)) {
            // Blends 35 percent of the ground normal with 65 percent of straight up, (0, 0, -1). A
            // normal of (0.6, 0, -0.8) becomes (0.21, 0, -0.93), about (0.22, 0, -0.975) once
            // normalised.
            n = {0.35f * normal.x, 0.35f * normal.y, 0.35f * normal.z - 0.65f};
            Normalise(&n);
        }
        Vector3 s = Cross(n, {std::cos(yaw), std::sin(yaw), 0.0f});
        // The cross product vanishes when the normal is zero or parallel to the yaw direction; the
        // item then stands upright as if it had neither flag.
        if (Normalise(&s)) {
            Vector3 g = Cross(s, n);
            Normalise(&g);
            *forward = {g.y, s.y, n.y};
            *up = {g.z, s.z, n.z};
            return;
        }
    }
    *up = {0, 0, -1};
    *forward = {std::cos(yaw), std::sin(yaw), 0.0f};
}

// Returns the shared entry for a name, creating it on first use, so the collision data is read
// once per model and not once per layer. The entry keeps the caller's name pointer, which must
// outlive it; the zones object owns the entry.
ModelEntry* ZonesFindModelEntry(Zones* zones, const char16_t* name) {
    for (ModelEntry* entry : zones->modelEntries)
        if (!StrCmpI(entry->name, name))
            return entry;
    ModelEntry* entry = new ModelEntry{name, 0.0f, 0.0f, 3000.0f, 0};
    ReadModelBounds(name, entry);
    zones->modelEntries.Add(entry);
    return entry;
}

// Definitions and props hold plain pointers to these entries, so neither may be used to grow or
// read items after this call.
void ZonesDestroyModelEntries(Zones* zones) {
    for (ModelEntry* entry : zones->modelEntries)
        delete entry;
    zones->modelEntries.SetCount(0);
}

void ZonesPopulateCell(Zones* zones, uint32_t level, int32_t x, int32_t y) {
    // The side doubles with each level: 96 at level 0, 1536 at level 4.
    const float size = float(96 << level);
    CCell cell = {level, x, y, size, float(x) * size, float(y) * size, {}, 0, 0};
    if (!zones->partition.IsCreated())
        return;
    const RectF world = {cell.x0, cell.y0, cell.x0 + size, cell.y0 + size};
    zones->partition.CollectCells(zones->partition.GetCellRange(world));
    // A zone can be tagged in several partition cells. The new stamp marks those already met, so
    // that its layers are added once and do not get a second try at the slots.
    ++zones->queryStamp;
    // Scratch kept by the zones object to save allocations. It must be empty on entry and is
    // emptied again below, so a fill must not start another one. The layer pointers in it are
    // borrowed from the definitions for the length of this call.
    TArray<LayerUse>& uses = zones->layerUses;
    ASSERT_TEXT(!uses.Count(), "!m_reusableLayerArray.Count()");
    for (uint32_t c = 0; c < zones->partition.ResultCount(); ++c) {
        for (IPartition::Tag* tag = zones->partition.Result(c)->tags.Head(); tag;
             tag = zones->partition.Result(c)->tags.Next(tag)) {
            Zone* zone = static_cast<Zone*>(tag->object);
            if (zone->queryStamp == zones->queryStamp)
                continue;
            zone->queryStamp = zones->queryStamp;
            if (!zone->def)
                continue;
            const uint32_t coverage = ZonesCellCoverage(zones, *zone, level, x, y);
            if (!coverage)
                continue;
            for (const Layer& layer : zone->def->layers) {
                if (uint32_t(layer.level) != level || !layer.modelCount)
                    continue;
                uses.Add({zone, &layer, coverage});
            }
        }
    }
    if (uses.Count())
        PopulatePlace(zones, &cell, uses.Ptr(), uses.Count());
    uses.SetCount(0);
    // A cell that grew nothing is not written, since ZoneMapWriteCell takes 1 to 5 items.
    if (cell.count)
        ZoneMapWriteCell(zones, level, x, y, cell.count, cell.slots, cell.props);
}

// Until ZonesEndGathering, cells that are filled append their placements to the caller's list,
// which is borrowed and not cleared here. The set of reported cells is not reset here either, so
// each begin needs its matching end.
void ZonesBeginGathering(Zones* zones, TArray<ZonePlacement>* placements, uint32_t skipZeroRadius) {
    zones->gathering = placements;
    zones->skipZeroRadius = skipZeroRadius;
}

// Forgetting the reported cells lets the next gathering report them afresh.
void ZonesEndGathering(Zones* zones) {
    zones->gathering = nullptr;
    zones->gatheredCells.clear();
}

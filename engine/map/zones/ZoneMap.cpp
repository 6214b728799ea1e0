// engine/map/zones/ZoneMap.cpp: the zone map: five levels of cells of 96 << L units, each with a
// window of cells centred on the camera in a ring-buffered grid. Items are grown when a cell
// enters its window and dropped when it leaves; each frame the items of visible cells are faded
// by distance and handed to the frame. A cell is a word addressing a block of its items in the
// pool of its item count, so a window move touches only the cells that enter or leave.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/gr/GrModel.h"
#include "engine/map/MapVis.h"
#include "engine/model/Model.h"
#include "engine/map/zones/ZonesInt.h"

using namespace IZones;

namespace {

// View distance per step of detail, in world units. At detail 1 level 1 gets 4416 / 192 + 1 = 24
// cells to each side of the centre.
constexpr int32_t VIEW_MULTIPLIER[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Cells added beyond the view distance. One covers the camera's place inside its own cell; level 0
// needs four because its centre moves in steps of four cells and can lag the camera by three.
constexpr int32_t ADDEND[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Camera moves of more than this many tiles on either axis count as a jump.
constexpr int32_t JUMP_TILES = 32;
constexpr float TILE = 96.0f;
constexpr uint32_t VIS_CENTRE = 12;   // the camera's chunk in the masks' 25 x 25

// Rectangles are half open, so equal edges already mean no cells; inverted ones from clipping
// count as empty too.
bool IsEmpty(const CellRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// Finds a cell's place in the ring. The cell must lie in the window: then offset and ring start
// are both below the width and one subtraction wraps the sum. With width 48, origin 10 and ring
// start 5, x = 55 gives 50 and wraps to 2.
uint32_t CellIndex(const Level& level, int32_t x, int32_t y) {
    int32_t cx = x - level.originX + level.ringX;
    int32_t cy = y - level.originY + level.ringY;
    if (cx >= level.width)
        cx -= level.width;
    if (cy >= level.height)
        cy -= level.height;
    return uint32_t(cx + level.width * cy);
}

void ReleaseModels(TArray<HHandle>* models) {
    for (HHandle model : *models)
        HandleRelease(model);
    models->SetCount(0);
}

// Releases a cell's models and returns its block to the free list of its pool. An empty cell is
// word 0, which no filled cell can have, since its count is at least 1.
void ClearCell(ZoneMap* map, uint32_t levelIndex, int32_t x, int32_t y) {
    Level& level = map->levels[levelIndex];
    uint32_t& word = level.cells[CellIndex(level, x, y)];
    if (!word)
        return;
    // The count selects the pool as well as the length, so blocks within a pool all have the same
    // size and any free one fits.
    const uint32_t count = word >> CELL_COUNT_SHIFT;
    const uint32_t first = word & CELL_INDEX_MASK;
    PropPool& pool = map->pools[count - 1];
    for (uint32_t i = 0; i < count; ++i) {
        Prop& prop = pool.slots[first + i];
        if (prop.model)
            HandleRelease(prop.model);
        prop.model = nullptr;
    }
    // A free block's first slot holds the next free block.
    pool.slots[first].texture = uint32_t(pool.freeHead);
    pool.freeHead = int32_t(first);
    word = 0;
}

// Must run while origin and ring start still describe the old window, because the cells are found
// through them. Level 0 also gives up the clusters of the area.
void ClearRect(Zones* zones, uint32_t level, const CellRect& r) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            ClearCell(&zones->map, level, x, y);
    if (level == 0)
        ZonesReleaseClusters(zones, r);
}

// Must run after origin and ring start describe the new window. On level 0 the clusters are built
// once every cell of the rectangle has been populated.
void FillRect(Zones* zones, uint32_t level, const CellRect& r) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            ZonesPopulateCell(zones, level, x, y);
    if (level == 0)
        ZonesBuildClusters(zones, r);
}

// The parts of a outside b: strips above and below b, and left and right of it between them.
uint32_t Subtract(const CellRect& a, const CellRect& b, CellRect out[4]) {
    uint32_t count = 0;
    auto add = [&](const CellRect& r) {
        if (!IsEmpty(r))
            out[count++] = r;
    };
    // Both edges are clamped into a, so the strips never overlap and no cell is cleared or filled
    // twice. For a = {0, 0, 48, 48} and b = {4, 2, 52, 50}, top is 2 and bottom 48, which leaves
    // {0, 0, 48, 2} and {0, 2, 4, 48}.
    const int32_t top = std::max(a.y0, std::min(b.y0, a.y1));
    const int32_t bottom = std::min(a.y1, std::max(b.y1, top));
    add({a.x0, a.y0, a.x1, top});
    add({a.x0, bottom, a.x1, a.y1});
    add({a.x0, top, std::min(a.x1, b.x0), bottom});
    add({std::max(a.x0, b.x1), top, a.x1, bottom});
    return count;
}

// The window becomes `rect` (already clipped): the cells that leave it are cleared, those that
// enter it filled, the rest stay in place in the ring.
void SetWindow(Zones* zones, uint32_t levelIndex, CellRect rect) {
    Level& level = zones->map.levels[levelIndex];
    // Clipping can leave an inverted rectangle; one form for every empty window lets the
    // comparison below recognise it.
    if (IsEmpty(rect))
        rect = {0, 0, 0, 0};
    const CellRect old = level.window;
    if (rect.x0 == old.x0 && rect.y0 == old.y0 && rect.x1 == old.x1 && rect.y1 == old.y1)
        return;
    const CellRect both = {std::max(rect.x0, old.x0), std::max(rect.y0, old.y0),
                           std::min(rect.x1, old.x1), std::min(rect.y1, old.y1)};
    CellRect strips[4];
    if (!IsEmpty(old) && !IsEmpty(rect) && !IsEmpty(both)) {
        // Leaving cells go first, while the old origin still finds them and before the entering
        // cells take over their places in the ring.
        for (uint32_t i = 0, n = Subtract(old, rect, strips); i < n; ++i)
            ClearRect(zones, levelIndex, strips[i]);
        auto wrap = [](int32_t v, int32_t size) { return ((v % size) + size) % size; };
        // Moving ring start and origin by the same amount keeps each remaining cell at its index:
        // after a step of 4 from zero, cell 10 is still at 10 - 4 + 4. The wrap handles steps to
        // the left, where -1 becomes 47 in a ring of 48.
        level.ringX = wrap(level.ringX + rect.x0 - old.x0, level.width);
        level.ringY = wrap(level.ringY + rect.y0 - old.y0, level.height);
        level.originX = rect.x0;
        level.originY = rect.y0;
        level.window = rect;
        for (uint32_t i = 0, n = Subtract(rect, old, strips); i < n; ++i)
            FillRect(zones, levelIndex, strips[i]);
        return;
    }
    // Nothing is shared between the windows, so the old one is cleared whole and the ring starts
    // again at zero.
    if (!IsEmpty(old))
        ClearRect(zones, levelIndex, old);
    level.originX = rect.x0;
    level.originY = rect.y0;
    level.ringX = level.ringY = 0;
    level.window = rect;
    if (!IsEmpty(rect))
        FillRect(zones, levelIndex, rect);
}

// Centres a level's window on cell (cx, cy) and clips it to the map. A centre far outside yields
// an inverted rectangle, which SetWindow treats as empty.
void MoveLevel(Zones* zones, uint32_t levelIndex, int32_t cx, int32_t cy) {
    const Level& level = zones->map.levels[levelIndex];
    const int32_t r = level.halfWindow;
    const CellRect& m = level.mapCells;
    SetWindow(zones, levelIndex,
              {std::max(cx - r, m.x0), std::max(cy - r, m.y0), std::min(cx + r, m.x1),
               std::min(cy + r, m.y1)});
}

// Floors instead of truncating, so -10 falls in tile -1 and tile 0 is no wider than the others.
int32_t Tile(float v) {
    return int32_t(std::floor(v / TILE));
}

void MoveWindows(Zones* zones, const Vector3& from, const Vector3& to) {
    const int32_t ox = Tile(from.x), oy = Tile(from.y), tx = Tile(to.x), ty = Tile(to.y);
    if (ox == tx && oy == ty)
        return;
    // A jump recentres everything; a step moves only the levels whose centre changed.
    const bool jump =
        std::abs(int64_t(tx) - ox) > JUMP_TILES || std::abs(int64_t(ty) - oy) > JUMP_TILES;
    // Coarse levels move before finer ones. A shift by l turns a tile into a cell of level l:
    // going from tile 7 to 8 changes the centre on levels 1 to 3 (3 to 4, 1 to 2, 0 to 1) but not
    // on level 4.
    for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
        if (jump || (ox >> l) != (tx >> l) || (oy >> l) != (ty >> l))
            MoveLevel(zones, l, tx >> l, ty >> l);
    // Level 0 is centred on multiples of four tiles, tile 13 on 12 for instance, so small steps
    // leave it alone.
    if (jump)
        MoveLevel(zones, 0, tx & ~3, ty & ~3);
    else if (ox / 4 != tx / 4 || oy / 4 != ty / 4)
        MoveLevel(zones, 0, 4 * (tx / 4), 4 * (ty / 4));
}

// Collects the items of a level's visible cells into the normal and the reflected list. The masks
// cover 25 x 25 chunks around the camera's chunk, and chunkY counts down from the map's top edge.
void GatherLevel(Zones* zones, uint32_t levelIndex, int32_t chunkX, int32_t chunkY) {
    ZoneMap& map = zones->map;
    const Level& level = map.levels[levelIndex];
    if (IsEmpty(level.window))
        return;
    // Level 0 has no mask of its own here; its clusters are gathered separately.
    const uint32_t visLevel = levelIndex - 1;
    ASSERT_TEXT(visLevel < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    ZoneVisMasks masks;
    if (!ZoneMapGetVisMasks(visLevel, &masks))
        return;
    // A chunk is 32 tiles wide, so it has 16 cells across on level 1 and 2 on level 4. The masks
    // shrink alike, from 25 x 16 = 400 bits a row to 50.
    const uint32_t shift = 5 - levelIndex;
    const int32_t perChunk = 1 << shift;
    const uint32_t bits = 400 >> visLevel;
    const uint32_t rowWords = (bits + 31) / 32;
    for (int32_t y = level.window.y0; y < level.window.y1; ++y) {
        // Mask rows run from the top of the map down, against the cells' y.
        const int32_t fromTop = level.mapCells.y1 - 1 - y;
        // The cell's place within its chunk plus the chunk's place in the mask. On level 1,
        // fromTop 35 with chunkY 2 gives 3 + (2 - 2 + 12) x 16 = 195.
        const int64_t row = (fromTop & (perChunk - 1)) +
                            (int64_t(fromTop >> shift) - chunkY + VIS_CENTRE) * perChunk;
        if (row < 0 || row >= int64_t(bits))
            continue;
        for (int32_t x = level.window.x0; x < level.window.x1; ++x) {
            const int32_t fromLeft = x - level.mapCells.x0;
            const int64_t column = (fromLeft & (perChunk - 1)) +
                                   (int64_t(fromLeft >> shift) - chunkX + VIS_CENTRE) * perChunk;
            if (column < 0 || column >= int64_t(bits))
                continue;
            const uint32_t word = level.cells[CellIndex(level, x, y)];
            if (!word)
                continue;
            const uint32_t vis = ZoneMapVisBits(masks, row, column, rowWords);
            const bool seen = vis & 1, mirrored = vis & 2;
            if (!seen && !mirrored)
                continue;
            const uint32_t count = word >> CELL_COUNT_SHIFT;
            Prop* props = &map.pools[count - 1].slots[word & CELL_INDEX_MASK];
            for (uint32_t i = 0; i < count; ++i) {
                // The lists point straight into the pool, so they hold only until cells are next
                // written or cleared; propsInvalid then forces a new gathering.
                if (seen)
                    map.normalProps.Add(&props[i]);
                if (mirrored)
                    map.reflectedProps.Add(&props[i]);
            }
        }
    }
}

// Opacity by horizontal distance: 1 up to the layer's fade distance, then linear down to 0 at the
// level's view radius. With 4000 and 4416, an item at 4208 gets 0.5. Without a layer there is no
// fade, only the cut at the view radius.
float DistanceOpacity(const ZoneMap& map, const Prop& prop) {
    ASSERT_TEXT(prop.level > 0, "level > 0");
    const float dx = prop.position.x - map.eye.x, dy = prop.position.y - map.eye.y;
    const float d2 = dx * dx + dy * dy;
    const float view = map.levels[prop.level].viewRadius;
    const float full = prop.layer ? prop.layer->fadeDistance : view;
    // Tested first: past this point, being beyond the fade distance implies that it is smaller
    // than the view radius, so the division below cannot be by zero.
    if (d2 >= view * view)
        return 0.0f;
    if (d2 > full * full)
        return std::clamp((view - std::sqrt(d2)) / (view - full), 0.0f, 1.0f);
    return 1.0f;
}

// Whether the item stands between the eye and the target: the eye-to-target segment passes within
// the layer's radius of it, and the ray toward the target meets one of its render models.
bool ZoneBlocks(const ZoneMap& map, const Prop& prop, const HHandle* renders, uint32_t count) {
    const float sx = map.target.x - map.eye.x, sy = map.target.y - map.eye.y;
    const float px = prop.position.x - map.eye.x, py = prop.position.y - map.eye.y;
    const float length2 = sx * sx + sy * sy;
    // t is the item's projection on the segment, 0 at the eye and 1 at the target. Clamping it
    // measures items behind the eye or past the target to the nearer end.
    float t = length2 > 0.0f ? (px * sx + py * sy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = px - t * sx, dy = py - t * sy;
    const float radius = prop.layer->radius;
    if (dx * dx + dy * dy > radius * radius)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Set again for each model, since the call receives its address.
        float distance = map.distance;
        if (GrModelIntersectRay(renders[i], &map.eye, &map.direction, 0.0f, &distance, 0))
            return true;
    }
    return false;
}

// The distance fade, and within full opacity the see-through fade of items of levels 2 to 4 that
// hide the target: held for a moment, then down to 0.2, and back once they no longer hide it.
void ZoneUpdateOpacity(const ZoneMap& map, Prop* prop, float dt, const HHandle* renders,
                       uint32_t count) {
    float opacity = DistanceOpacity(map, *prop);
    const float full = prop->layer->fadeDistance;
    const float dx = prop->position.x - map.eye.x, dy = prop->position.y - map.eye.y;
    const bool within = dx * dx + dy * dy <= full * full;
    // An eye on its target looks nowhere: no item hides it.
    if (within && prop->level >= 2 && !map.seeThroughOff && count && map.distance > 0.0f &&
        prop->entry && !prop->entry->noSeeThrough && prop->entry->size > 36.0f) {
        // Starts from the present opacity, not the distance value, so the fade carries on from
        // frame to frame.
        opacity = prop->opacity;
        ZonesSeeThroughStep(ZoneBlocks(map, *prop, renders, count), dt, &prop->seeThroughDelay,
                            &opacity);
    }
    ASSERT_TEXT(opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_TEXT(opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only about changes, as 0 to 255: 0.2 becomes 51.
    if (opacity != prop->opacity) {
        prop->opacity = opacity;
        ModelSetOpacity(prop->model, uint32_t(std::lround(opacity * 255.0f)));
    }
}

}   // namespace

// Fetches both masks of a level with their end pointers, which ZoneMapVisBits asserts against. It
// succeeds only if both exist.
bool ZoneMapGetVisMasks(uint32_t visLevel, ZoneVisMasks* masks) {
    masks->normal = MapVisGetLevelData(0, visLevel, &masks->normalTerm);
    masks->reflect = MapVisGetLevelData(1, visLevel, &masks->reflectTerm);
    return masks->normal && masks->reflect;
}

// Returns bit 0 for a cell seen directly and bit 1 for one seen in the reflection. Row 195, column
// 195 with 13 words a row reads word 195 x 13 + 6, bit 3.
uint32_t ZoneMapVisBits(const ZoneVisMasks& masks, int64_t row, int64_t column, uint32_t rowWords) {
    const size_t at = size_t(row) * rowWords + size_t(column) / 32;
    const uint32_t* normalPtr = masks.normal + at;
    const uint32_t* reflectPtr = masks.reflect + at;
    ASSERT_TEXT(normalPtr >= masks.normal && normalPtr < masks.normalTerm,
                "visNrmPtr >= visMapNormal && visNrmPtr < visMapNormalTerm");
    ASSERT_TEXT(reflectPtr >= masks.reflect && reflectPtr < masks.reflectTerm,
                "visRefPtr >= visMapReflect && visRefPtr < visMapReflectTerm");
    const uint32_t bit = 1u << (column & 31);
    return ((*normalPtr & bit) ? 1u : 0u) | ((*reflectPtr & bit) ? 2u : 0u);
}

// One step of the see-through fade; delay holds back both directions. While blocked it runs down
// to 0, then opacity drops by 2 a second, from 1 to 0.2 in 0.4 seconds. Once clear, the delay
// first climbs back to 0.5, then opacity rises by 4 a second. On reaching 1 the delay becomes 1.5,
// so a fully opaque item waits longest before fading.
void ZonesSeeThroughStep(bool blocked, float dt, float* delay, float* opacity) {
    if (blocked) {
        // The exact comparison works because the countdown below is clamped to 0.
        if (*delay == 0.0f)
            *opacity = *opacity <= 0.2f ? 0.2f : std::fmax(*opacity - 2.0f * dt, 0.2f);
        else
            *delay = std::fmax(*delay - dt, 0.0f);
    } else if (*delay < 0.5f) {
        *delay = std::fmin(*delay + dt, 0.5f);
    } else {
        *opacity += 4.0f * dt;
        if (*opacity >= 1.0f) {
            *opacity = 1.0f;
            *delay = 1.5f;
        }
    }
}

// The opacity by distance alone, without the see-through fade; the item must be of level 1 or
// above.
float ZoneMapInitialOpacity(const Zones* zones, const Prop& prop) {
    return DistanceOpacity(zones->map, prop);
}

// Sizes the levels for a map and leaves every window empty; cells are first filled by
// ZoneMapUpdate.
void ZoneMapCreate(ZoneMap* map, const RectF& bounds, uint32_t paramFlags, uint32_t detail) {
    map->bounds = bounds;
    map->paramFlags = paramFlags;
    map->detail = detail;
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        Level& level = map->levels[l];
        const int32_t size = 96 << l;
        // From detail 2 on, level 0 reaches twice as far per step: 2 x 3840 / 96 + 4 = 84 cells to
        // a side.
        const int32_t multiplier = l == 0 && detail >= 2 ? 3840 : VIEW_MULTIPLIER[l];
        level.halfWindow = int32_t(detail) * multiplier / size + ADDEND[l];
        level.width = level.height = 2 * level.halfWindow;
        // One cell less than the half window, so items fade out before their cell leaves the
        // window, wherever the camera stands in its own cell.
        level.viewRadius = float(size * (level.halfWindow - 1));
        level.mapCells = {int32_t(std::nearbyint(bounds.x0 / float(size))),
                          int32_t(std::nearbyint(bounds.y0 / float(size))),
                          int32_t(std::nearbyint(bounds.x1 / float(size))),
                          int32_t(std::nearbyint(bounds.y1 / float(size)))};
        level.window = {0, 0, 0, 0};
        level.cells.SetCount(uint32_t(level.width * level.height));
        for (uint32_t& word : level.cells)
            word = 0;
        level.originX = level.originY = level.ringX = level.ringY = 0;
    }
    // Outside the map, so that the first update moves every window.
    map->eye = {2 * bounds.x0 - bounds.x1, 2 * bounds.y1 - bounds.y0, 0};
    map->target = {0, 0, 0};
    map->direction = {0, 1, 0};
    map->distance = 0;
    map->propsInvalid = 1;
    map->windPhase = 0;
    map->afsId = -1;
    ZonesCreateClusters(map);
}

void ZoneMapDestroy(Zones* zones) {
    // Emptying the windows sends every cell through ClearCell, which releases the item models, and
    // on level 0 the clusters as well.
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
        SetWindow(zones, l, {0, 0, 0, 0});
    ZonesReleaseAtlas(zones);
}

// Drops the models both passes still hold from their last collection.
void ZoneMapReleaseModels(ZoneMap* map) {
    ReleaseModels(&map->normalModels);
    ReleaseModels(&map->reflectedModels);
}

// Writes a cell's props into a block of the pool of their count.
void ZoneMapWriteCell(Zones* zones, uint32_t levelIndex, int32_t x, int32_t y, uint32_t count,
                      uint32_t slotFlags, const Prop* props) {
    // The cell must be empty and inside the window: its word is overwritten, and a block it still
    // named would never return to the free list.
    ASSERT_TEXT(count, "propCount");
    ASSERT_TEXT(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    ZoneMap& map = zones->map;
    PropPool& pool = map.pools[count - 1];
    uint32_t first;
    if (pool.freeHead >= 0) {
        first = uint32_t(pool.freeHead);
        // The link has to be read before the props are copied over the slot that holds it.
        pool.freeHead = int32_t(pool.slots[first].texture);
    } else {
        first = pool.slots.Count();
        pool.slots.Grow(count);
    }
    for (uint32_t i = 0; i < count; ++i)
        pool.slots[first + i] = props[i];
    Level& level = map.levels[levelIndex];
    // Index in the low bits, five bits of flags above it and the count on top; slotFlags must stay
    // below 32 or it would spill into the count.
    level.cells[CellIndex(level, x, y)] = first | (slotFlags | count << 5) << CELL_FLAGS_SHIFT;
}

// Gives the cell's items as a pointer into the pool, or null with a count of 0 for an empty cell.
// The pointer should not be kept across a later ZoneMapWriteCell, which may grow the pool.
const Prop* ZoneMapReadCell(const Zones* zones, uint32_t levelIndex, int32_t x, int32_t y,
                            uint32_t* count, uint32_t* slotFlags) {
    const Level& level = zones->map.levels[levelIndex];
    const uint32_t word = level.cells[CellIndex(level, x, y)];
    *count = word >> CELL_COUNT_SHIFT;
    ASSERT_TEXT(*count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    if (slotFlags)
        *slotFlags = (word >> CELL_FLAGS_SHIFT) & 31;
    return *count ? &zones->map.pools[*count - 1].slots[word & CELL_INDEX_MASK] : nullptr;
}

// Per-frame entry: moves the windows, then gathers the visible items again if eye or target
// changed or something else set propsInvalid. It has to run before ZoneMapCollect, which asserts
// that the lists are current.
void ZoneMapUpdate(Zones* zones, const Vector3& eye, const Vector3& target) {
    ZoneMap& map = zones->map;
    if (eye.x != map.eye.x || eye.y != map.eye.y) {
        // MoveWindows compares old and new tiles, so the old eye is kept before it is replaced.
        const Vector3 from = map.eye;
        map.eye = eye;
        map.propsInvalid = 1;
        MoveWindows(zones, from, eye);
    }
    // The target is kept on every update, so the see-through rule looks toward the target of
    // this frame even while the eye moves.
    if (target.x != map.target.x || target.y != map.target.y || target.z != map.target.z) {
        map.target = target;
        map.propsInvalid = 1;
    }
    if (!map.propsInvalid)
        return;
    const Vector3 d = {target.x - map.eye.x, target.y - map.eye.y, target.z - map.eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // An eye on its target has no direction: the last one stays.
    if (length > 0.0f) {
        map.direction = {d.x / length, d.y / length, d.z / length};
        map.distance = length;
    } else {
        map.distance = 0.0f;
    }
    const RectF& b = map.bounds;
    // Clamped to the map, so an eye outside it uses the masks from the nearest edge.
    const float x = std::clamp(map.eye.x, b.x0, b.x1), y = std::clamp(map.eye.y, b.y0, b.y1);
    const int32_t chunkX = int32_t(std::floor((x - b.x0) / TILE)) / 32;
    const int32_t chunkY = int32_t(std::floor((b.y1 - y) / TILE)) / 32;
    map.normalProps.SetCount(0);
    map.reflectedProps.SetCount(0);
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
        GatherLevel(zones, l, chunkX, chunkY);
    ZonesGatherClusters(zones, chunkX, chunkY);
    map.propsInvalid = 0;
}

// Advances the gathered items of one pass (0 normal, otherwise reflected) and appends their render
// models. The references stay in the held list until the next collection of that pass, so the
// appended handles remain usable meanwhile.
void ZoneMapCollect(Zones* zones, uint32_t pass, float seconds, float wind, uint32_t frameCount,
                    TArray<HHandle>* models) {
    ZoneMap& map = zones->map;
    ASSERT_TEXT(!map.propsInvalid, "!m_propsInvalid");
    static constexpr float VARIATION[4] = {1.0f, 1.01f, 0.99f, 1.005f};
    TArray<HHandle>& held = pass ? map.reflectedModels : map.normalModels;
    ReleaseModels(&held);
    uint32_t e = frameCount;
    for (Prop* prop : pass ? map.reflectedProps : map.normalProps) {
        if (!pass) {
            ASSERT_TEXT(prop->level > 0, "prop->mipLevel > 0");
            const float dx = prop->position.x - map.eye.x, dy = prop->position.y - map.eye.y;
            const float view = map.levels[prop->level].viewRadius;
            // Moving inside a cell can take an item out of range although its cell is still in the
            // window.
            if (dx * dx + dy * dy >= view * view)
                continue;
        }
        float step = 0.0f;
        // An item in both lists is animated by whichever pass reaches it first and gets a step of
        // 0 in the other. The four factors make neighbouring items advance at slightly different
        // rates.
        if (prop->lastFrame != int32_t(frameCount))
            step = seconds * VARIATION[(++e) & 3];
        if (prop->model) {
            const uint32_t before = held.Count();
            ModelUpdate(prop->model, step, &held, pass ? 2 : 0);
            // Passes only the models this item has just added; the pointer is taken after the
            // update because the list may have grown.
            if (!pass)
                ZoneUpdateOpacity(map, prop, seconds, held.Ptr() + before, held.Count() - before);
        }
        prop->lastFrame = int32_t(frameCount);
    }
    models->Append(held);
    ZonesCollectClusters(zones, pass, seconds, wind, models);
}

// Gathers placements over the whole map, from minLevel up, by sweeping the windows across it tile
// by tile so that every cell is populated once or more. The camera's windows are emptied first and
// restored at the end.
void ZoneMapGetPlacements(Zones* zones, uint32_t minLevel, uint32_t skipZeroRadius,
                          TArray<ZonePlacement>* placements) {
    ZoneMap& map = zones->map;
    ZonesBeginGathering(zones, placements, skipZeroRadius);
    CellRect kept[ZONE_LEVEL_COUNT];
    // l is unsigned: with minLevel 0 it wraps past zero, and the second test ends the loop.
    for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= minLevel && l < ZONE_LEVEL_COUNT; --l) {
        kept[l] = map.levels[l].window;
        SetWindow(zones, l, {0, 0, 0, 0});
    }
    const Level& base = map.levels[minLevel];
    for (int32_t ty = base.mapCells.y0; ty < base.mapCells.y1; ty += base.height) {
        for (int32_t tx = base.mapCells.x0; tx < base.mapCells.x1; tx += base.width) {
            CellRect windows[ZONE_LEVEL_COUNT];
            windows[minLevel] = {tx, ty, std::min(tx + base.width, base.mapCells.x1),
                                 std::min(ty + base.height, base.mapCells.y1)};
            for (uint32_t l = minLevel + 1; l < ZONE_LEVEL_COUNT; ++l) {
                const CellRect& f = windows[l - 1];
                const CellRect& m = map.levels[l].mapCells;
                // The coarser window covers the finer one with one cell more on the low side: 48
                // to 96 becomes 23 to 48. Neighbouring tiles can therefore share a coarse cell.
                windows[l] = {std::max((f.x0 >> 1) - 1, m.x0), std::max((f.y0 >> 1) - 1, m.y0),
                              std::min((f.x1 + 1) >> 1, m.x1), std::min((f.y1 + 1) >> 1, m.y1)};
            }
            for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= minLevel && l < ZONE_LEVEL_COUNT; --l)
                SetWindow(zones, l, windows[l]);
            for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= minLevel && l < ZONE_LEVEL_COUNT; --l)
                SetWindow(zones, l, {0, 0, 0, 0});
        }
    }
    // Gathering ends before the old windows are filled again, so the refill adds no placements.
    ZonesEndGathering(zones);
    for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= minLevel && l < ZONE_LEVEL_COUNT; --l)
        SetWindow(zones, l, kept[l]);
    // Every cell was rewritten, so the item pointers gathered earlier no longer hold.
    map.propsInvalid = 1;
}

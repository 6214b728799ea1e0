// engine/map/zones/Zones.cpp: the zones object: definitions by id, the zones with their polygons,
// trees and coverage masks, the zone partition, and the public calls that forward to the zone
// map. Definitions and zones do not change after loading.
#include "engine/map/zones/Zones.h"

#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/map/zones/ZonesInt.h"

using IZones::Def;
using IZones::Layer;
using IZones::MaskRect;
using IZones::Zone;

namespace {

constexpr float ZONES_PARTITION_TILES = 16;
// The view multipliers of the levels; level 0 doubles with a detail factor of 2 or more.
constexpr int32_t ZONES_VIEW_MULTIPLIER[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Indexed by a layer's fadeClass in ZonesCreateDef; a class outside 0 to 2 takes the middle entry.
constexpr int32_t FADE_MARGIN[3] = {500, 1000, 2000};

uint32_t s_zonesDetail = 1;

// Deletes each definition that no zone counts as its own. The walk starts at 1 because slot 0 is a
// permanent null. A freed slot goes back to null, so its id can be defined again, and the id is
// noted in releasedIds.
void ReleaseUnusedDefs(Zones* zones) {
    for (uint32_t id = 1; id < zones->defs.Count(); ++id) {
        Def* def = zones->defs[id];
        if (def && !def->refCount) {
            delete def;
            zones->defs[id] = nullptr;
            zones->releasedIds.Add(int32_t(id));
        }
    }
}

// Definitions still in use keep their slots here: the release runs before the zones drop their
// references, so counts that reach zero in the loop are collected only by the next
// ReleaseUnusedDefs, which is the one in DestroyDefs.
void ClearZoneList(Zones* zones) {
    ReleaseUnusedDefs(zones);
    for (Zone* zone : zones->zones) {
        if (zone->def) {
            ASSERT_TEXT(zone->def->refCount, "def->refCount");
            --zone->def->refCount;
        }
        // The zone must leave the partition before it is deleted, since the partition's entry lies
        // inside the Zone. An object made without levels has no partition.
        if (zones->partition.IsCreated())
            zones->partition.Remove(zone);
        delete zone;
    }
    zones->zones.SetCount(0);
}

// Must follow ClearZoneList: a definition that a zone still refers to would survive the release
// and trip the assertion below.
void DestroyDefs(Zones* zones) {
    ASSERT_TEXT(zones->defs.Count(), "m_defArray.Count()");
    ReleaseUnusedDefs(zones);
    for (uint32_t id = 1; id < zones->defs.Count(); ++id)
        ASSERT_TEXT(!zones->defs[id], "!*ptr");
    zones->defs.SetCount(0);
}

// Needs at least one vertex, because the first one seeds the box.
RectF PolygonBounds(const Vector2* v, uint32_t count) {
    ASSERT_TEXT(count, "vertexCount");
    RectF box = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (uint32_t i = 1; i < count; ++i) {
        box.x0 = std::fmin(box.x0, v[i].x);
        box.y0 = std::fmin(box.y0, v[i].y);
        box.x1 = std::fmax(box.x1, v[i].x);
        box.y1 = std::fmax(box.y1, v[i].y);
    }
    return box;
}

// The masks of all zones together may cover the map this many times; a chunk that asks for more
// (each zone's mask costs time and memory in proportion to its area) is refused.
constexpr uint64_t ZONES_MASK_MAP_COVERS = 64;

// False when the mask would pass the masks' limit.
bool ComputeMask(Zones* zones, Zone* zone) {
    RectF box = PolygonBounds(&zones->vertices[zone->firstVertex], zone->vertexCount);
    const RectF& map = zones->bounds;
    box = {std::fmax(box.x0, map.x0), std::fmax(box.y0, map.y0), std::fmin(box.x1, map.x1),
           std::fmin(box.y1, map.y1)};
    MaskRect& rect = zone->maskRect;
    if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) {
        // Wholly off the map: a mask of no cells.
        rect = {0, 0, 0, 0};
        zone->maskOffset = int32_t(zones->masks.Count());
        return true;
    }
    // Cell indices count from the world origin, not from the map's corner. Rounding outwards keeps
    // cells that the clipped box only partly reaches.
    rect.x0 = int32_t(std::floor(box.x0 / ZONES_MASK_CELL));
    rect.y0 = int32_t(std::floor(box.y0 / ZONES_MASK_CELL));
    rect.x1 = int32_t(std::ceil(box.x1 / ZONES_MASK_CELL));
    rect.y1 = int32_t(std::ceil(box.y1 / ZONES_MASK_CELL));
    // The width is rounded up to a multiple of four cells so that each row fills whole bytes: 5
    // cells become 8, or 2 bytes. The right side may therefore pass the clipped box.
    rect.x1 = rect.x0 + ((rect.x1 - rect.x0 + 3) & ~3);
    zone->maskOffset = int32_t(zones->masks.Count());
    const uint32_t rowBytes = uint32_t(rect.x1 - rect.x0) / 4;
    const uint32_t maskBytes = rowBytes * uint32_t(rect.y1 - rect.y0);
    const uint64_t mapCellsX = uint64_t(std::ceil((map.x1 - map.x0) / ZONES_MASK_CELL));
    const uint64_t mapCellsY = uint64_t(std::ceil((map.y1 - map.y0) / ZONES_MASK_CELL));
    // In bytes, with map rows rounded up to whole bytes too. A map of 10 by 10 cells needs 3 * 10
    // = 30 bytes for one cover, so the limit is 1920. The test counts the masks already stored for
    // earlier zones.
    const uint64_t limit = ZONES_MASK_MAP_COVERS * ((mapCellsX + 3) / 4 * mapCellsY);
    if (zones->masks.Count() + uint64_t(maskBytes) > limit)
        return false;
    uint8_t* mask = zones->masks.Grow(maskBytes);
    // The cells are combined with OR below, so the bytes have to start at zero.
    memset(mask, 0, maskBytes);
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const float X = ZONES_MASK_CELL * float(x), Y = ZONES_MASK_CELL * float(y);
            const float S = ZONES_MASK_CELL;
            // Each side of the cell is a start point and an extent, not two end points.
            const Vector2 edges[4][2] = {{{X, Y}, {S, 0}},
                                         {{X, Y + S}, {S, 0}},
                                         {{X, Y + S}, {0, -S}},
                                         {{X + S, Y + S}, {0, -S}}};
            // Codes are 3 for a cell whose four sides are wholly inside, 1 for a partial cell and
            // 0 for none. One mixed side settles the cell as partial; with no mixed side and fewer
            // than four inside, the corner decides between 1 and 0.
            uint32_t wholly = 0, code = 0;
            for (const auto& edge : edges) {
                bool some, all;
                ZonesBspSegmentClass(zones, *zone, edge[0], edge[1], &some, &all);
                if (some && !all) {
                    code = 1;
                    break;
                }
                wholly += all;
            }
            if (!code)
                code = wholly == 4 ? 3 : (ZonesBspPointInside(zones, *zone, {X, Y}) ? 1 : 0);
            const uint32_t cell = uint32_t(x - rect.x0);
            // The leftmost cell of a byte takes its highest two bits. Cell 5 goes to byte 1 with a
            // shift of 4. ZonesCellCoverage unpacks with the same formula, so the two must change
            // together.
            mask[uint32_t(y - rect.y0) * rowBytes + cell / 4] |=
                uint8_t(code << (6 - 2 * (cell & 3)));
        }
    }
    return true;
}

}   // namespace

// The limits double from 9.6: 19.2, 38.4, 76.8. A radius of 20 gives level 2, and anything from
// the last limit up falls to the top level.
int32_t ZonesLayerLevel(float radius) {
    for (int32_t level = 0; level < int32_t(ZONE_LEVEL_COUNT) - 1; ++level)
        if (radius < float(96 << level) * 0.1f)
            return level;
    return ZONE_LEVEL_COUNT - 1;
}

Zones* ZonesCreateObject(const RectF& rect, uint32_t paramFlags, bool withLevels) {
    Zones* zones = new Zones();
    zones->bounds = rect;
    zones->paramFlags = paramFlags;
    zones->detail = s_zonesDetail;
    zones->hasLevels = withLevels;
    // Slot 0 is filled with null so that an id is its own index; ZonesCreateDef refuses id 0.
    zones->defs.Add(nullptr);
    zones->queryStamp = 0;
    if (withLevels) {
        ZoneMapCreate(&zones->map, rect, paramFlags, zones->detail);
        zones->partition.SetEntryOffset(uint32_t(offsetof(Zone, entry)));
        // The partition addresses at most 255 cells a side: the widest maps (4096 tiles) get
        // cells of twice the size.
        const float cell = ZONES_PARTITION_TILES * PARTITION_TILE_SIZE;
        const bool wide =
            (rect.x1 - rect.x0) / cell >= 255.5f || (rect.y1 - rect.y0) / cell >= 255.5f;
        zones->partition.Create(rect, uint32_t(ZONES_PARTITION_TILES) * (wide ? 2 : 1));
    }
    return zones;
}

// On success the zones object owns def and deletes it later. On false nothing is stored and def is
// not freed, though some of its layers may already have been filled in.
bool ZonesCreateDef(Zones* zones, int32_t id, Def* def) {
    // Ids index the definitions' array: sparse ids are fine, ids past the limit are not a map's.
    if (id <= 0 || id > int32_t(ZONES_MAX_DEF_ID) ||
        (uint32_t(id) < zones->defs.Count() && zones->defs[uint32_t(id)]))
        return false;
    const uint32_t detail = zones->detail;
    uint32_t first = 0;
    for (Layer& layer : def->layers) {
        // The range test on scale is written negated so that a NaN fails it as well.
        if (!(layer.scale >= 0.0f && layer.scale <= 0.5f) || layer.pattern < 0 ||
            layer.pattern >= int32_t(ZONES_PATTERNS) || layer.modelCount > ZONES_MAX_LAYER_MODELS ||
            !std::isfinite(layer.radius) || !std::isfinite(layer.exclusion) ||
            !std::isfinite(layer.density))
            return false;
        layer.level = ZonesLayerLevel(layer.radius);
        const int32_t multiplier =
            layer.level == 0 && detail >= 2 ? 3840 : ZONES_VIEW_MULTIPLIER[layer.level];
        const int32_t reach = int32_t(detail) * multiplier;
        const int32_t margin =
            FADE_MARGIN[layer.fadeClass >= 0 && layer.fadeClass < 3 ? layer.fadeClass : 1];
        // The larger of half the reach and the reach less the margin. At detail 1, level 0 has a
        // reach of 1920: class 0 gives 1420, while class 2 would give -80 and so gets 960.
        layer.fadeDistance = float(reach / 2 > reach - margin ? reach / 2 : reach - margin);
        // Layers share one flat run of models: counts of 2 and 3 start at 0 and 2 and total 5,
        // which must equal the number of probabilities.
        layer.firstModel = first;
        first += layer.modelCount;
    }
    if (first != def->probability.Count())
        return false;
    if (!first)
        LogMsg(1, "Zones: Zone id #%d has zero models", id);
    def->id = id;
    def->refCount = 0;
    def->modelFade.SetCount(first);
    def->entries.SetCount(first);
    for (uint32_t i = 0; i < first; ++i) {
        def->modelFade[i] = 0.0f;
        def->entries[i] = nullptr;
    }
    // Skipped ids get null slots, so a first definition with id 5 makes the array six long.
    while (zones->defs.Count() <= uint32_t(id))
        zones->defs.Add(nullptr);
    ASSERT_TEXT(!zones->defs[uint32_t(id)], "!m_defArray[id]");
    zones->defs[uint32_t(id)] = def;
    return true;
}

// A null maskRect means the mask is computed here; otherwise the given rectangle and offset are
// taken as they are, and the offset must point into the masks array. Returns null when the
// computed mask would pass the limit. A null def is accepted.
Zone* ZonesCreateZone(Zones* zones, Def* def, const Vector2* vertices, uint32_t vertexCount,
                      int32_t seed, float height, const MaskRect* maskRect, int32_t maskOffset) {
    Zone* zone = new Zone{};
    zone->queryStamp = -1;
    zone->seed = seed;
    zone->height = height;
    zone->vertexCount = vertexCount;
    zone->firstVertex = zones->vertices.Append(vertices, vertexCount);
    // The tree is built from the vertices just appended and is read by ComputeMask, so this order
    // matters.
    ZonesBspBuild(zones, zone);
    if (maskRect) {
        zone->maskRect = *maskRect;
        zone->maskOffset = maskOffset;
    } else if (!ComputeMask(zones, zone)) {
        delete zone;
        return nullptr;
    }
    // The reference is taken only after the mask has succeeded, so the failure path above has no
    // count, list or partition entry to undo.
    zone->def = def;
    if (def)
        ++def->refCount;
    zones->zones.Add(zone);
    if (zones->partition.IsCreated())
        zones->partition.Insert(zone,
                                PolygonBounds(&zones->vertices[zone->firstVertex], vertexCount));
    return zone;
}

// Answers in the mask's own codes for one cell of a level. A level 1 cell equals a mask cell and
// each higher level doubles the side: at level 3, x = 2 spans mask columns 8 to 11. Level 0 cells
// are half a mask cell, so x = 4 and x = 5 both read column 2.
uint32_t ZonesCellCoverage(const Zones* zones, const Zone& zone, uint32_t level, int32_t x,
                           int32_t y) {
    MaskRect cell;
    if (level >= 1) {
        const int32_t span = 1 << (level - 1);
        cell = {x * span, y * span, (x + 1) * span, (y + 1) * span};
    } else {
        cell = {x / 2, y / 2, x / 2 + 1, y / 2 + 1};
    }
    const MaskRect& m = zone.maskRect;
    const MaskRect cut = {cell.x0 > m.x0 ? cell.x0 : m.x0, cell.y0 > m.y0 ? cell.y0 : m.y0,
                          cell.x1 < m.x1 ? cell.x1 : m.x1, cell.y1 < m.y1 ? cell.y1 : m.y1};
    // Also catches zones wholly off the map, whose empty rectangle has no mask bytes to read.
    if (cut.x0 >= cut.x1 || cut.y0 >= cut.y1)
        return 0;
    const uint32_t rowBytes = uint32_t(m.x1 - m.x0) / 4;
    const uint8_t* mask = zones->masks.Ptr() + zone.maskOffset;
    bool whole = false;
    for (int32_t my = cut.y0; my < cut.y1; ++my) {
        for (int32_t mx = cut.x0; mx < cut.x1; ++mx) {
            const uint32_t column = uint32_t(mx - m.x0);
            const uint32_t code =
                (mask[uint32_t(my - m.y0) * rowBytes + column / 4] >> (6 - 2 * (column & 3))) & 3;
            if (code == 1)
                return 1;
            whole |= code == 3;
        }
    }
    if (!whole)
        return 0;
    // A cell that sticks out of the mask's rectangle is cut short, so it can be partial at best.
    return cut.x0 == cell.x0 && cut.y0 == cell.y0 && cut.x1 == cell.x1 && cut.y1 == cell.y1 ? 3 : 1;
}

Zones* ZonesCreate(const RectF& rect, uint32_t paramFlags) {
    return ZonesCreateObject(rect, paramFlags, true);
}

// Zones go first so that the definitions' counts fall to zero before DestroyDefs checks them. The
// zone map is destroyed only if ZonesCreateObject made one.
void ZonesDestroy(Zones* zones) {
    ASSERT_TEXT(zones, "zones");
    ClearZoneList(zones);
    ZoneMapReleaseModels(&zones->map);
    if (zones->hasLevels)
        ZoneMapDestroy(zones);
    ZonesDestroyModelEntries(zones);
    DestroyDefs(zones);
    delete zones;
}

void ZonesSetTerrain(Zones* zones, Terrain* terrain) {
    ASSERT_TEXT(zones, "zones");
    zones->terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* environment) {
    ASSERT_TEXT(zones, "zones");
    zones->environment = environment;
}

void ZonesSetDetail(uint32_t factor) {
    // The factor multiplies every layer's reach in ZonesCreateDef, so a zero would bring all fade
    // distances down to 0.
    s_zonesDetail = factor ? factor : 1;
}

void ZonesEnableSeeThrough(Zones* zones, uint32_t enable) {
    ASSERT_TEXT(zones, "zones");
    // The flag is stored inverted: any nonzero enable clears it.
    zones->map.seeThroughOff = enable ? 0 : 1;
}

void ZonesUpdate(Zones* zones, const Vector3& eye, const Vector3& target) {
    ASSERT_TEXT(zones, "zones");
    ZoneMapUpdate(zones, eye, target);
}

void ZonesCollectModels(Zones* zones, uint32_t pass, float seconds, float wind, uint32_t frameCount,
                        TArray<HHandle>* models) {
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(models, "models");
    ZoneMapCollect(zones, pass, seconds, wind, frameCount, models);
}

void ZonesGetPlacements(Zones* zones, uint32_t minMipLevel, uint32_t skipZeroRadius,
                        TArray<ZonePlacement>* placementArray) {
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(minMipLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERT_TEXT(placementArray, "placementArray");
    ZoneMapGetPlacements(zones, minMipLevel, skipZeroRadius, placementArray);
}

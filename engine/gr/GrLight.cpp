// Lights and light zones: placement in the zone's list or partition, the least-recently-used
// table of the 32 device light slots, and gathering the lights of a drawn item.
//
// A slot node's light is valid from GrLightAcquireSlot until the light changes
// (GrLightInvalidateSlot), the slots are reset (GrLightResetSlots) or another light takes it.
#include "engine/gr/GrLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/List.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrTrans.h"
#include "engine/services/Partition.h"

// Keeps each enabled light either in its zone's list or in the zone's spatial partition, and turns
// the lights that reach a drawn item into a mask of device slots. The setters change a light, drop
// its slot and, where its reach may have changed, place it again. GrLightZoneGatherLights walks
// the extra zone, the item's zone and the default zone, and GrLightAcquireSlot queues a set-light
// record when a light has no slot yet. Slots, default and current zone and the frame's peak count
// live in one process-wide state.
constexpr uint32_t GR_LIGHT_KEY = HandleKey("grlt");
constexpr uint32_t GR_LIGHT_ZONE_KEY = HandleKey("grlz");

// Holds a counted reference to its zone, taken in GrLightNew and dropped in the destructor, so a
// zone outlives its lights. A disabled light is in neither the list nor the partition.
class CIGrLight : public CRefObject {
public:
    ~CIGrLight() override;
    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist() const { return m_farDist; }

    CIGrLightZone* m_zone = nullptr;
    uint32_t m_type = 0;
    float m_color[3] = {};
    float m_color2[3] = {};
    float m_position[3] = {};   // or the direction
    // Infinite distances mean no range: GrLightZoneTake skips the bounds test and GrLightPlace
    // keeps the light out of the partition.
    float m_nearDist = UNATTENUATING_NEAR_DIST;
    float m_farDist = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    // A hint, not ownership: the light has this slot just when the slot's node points back at it.
    // A new light names slot 0 without holding it.
    uint32_t m_slot = 0;
    TLink m_zoneLink;
    // The partition's data for this light; owner[0] holds the stamp of the last query that visited
    // it.
    PartitionEntry m_entry;
};

class CIGrLightZone : public CRefObject {
public:
    ~CIGrLightZone() override;
    // Omni lights are linked at the tail and the others at the head. In a partitioned zone the
    // omni lights with a finite far distance are left out.
    TList<CIGrLight> m_lights{LIST_LINK_OFFSET(CIGrLight, m_zoneLink)};
    uint32_t m_flags = 0;
    Partition* m_partition = nullptr;
    // Raised once per partition query. A light keeps its zone for life, so stamps of different
    // zones never meet in one light.
    uint32_t m_queryStamp = 0;
};

namespace {

// The light pointer carries no reference; ~CIGrLight clears it through GrLightInvalidateSlot.
struct CIGrLightSlot {
    uint32_t slot;
    CIGrLight* light;
    TLink link;
};

// The process-wide light state: zones, and the slot nodes in least-recently-used order (the
// head is reused first).
struct CIGrLightState {
    // The list starts in slot order, so the first lights get slots 0, 1, 2 and so on.
    CIGrLightState() {
        for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot) {
            m_slots[slot].slot = slot;
            m_slots[slot].light = nullptr;
            m_lru.LinkTail(&m_slots[slot]);
        }
    }
    // Neither zone pointer is counted; ~CIGrLightZone clears or redirects them.
    CIGrLightZone* m_default = nullptr;
    CIGrLightZone* m_current = nullptr;
    CIGrLightSlot m_slots[GR_LIGHT_SLOTS];
    TList<CIGrLightSlot> m_lru{LIST_LINK_OFFSET(CIGrLightSlot, link)};
    uint32_t m_framePeak = 0;
};

}   // namespace

// Never deleted, so lights and zones destroyed late in process shutdown can still reach it.
static CIGrLightState& IGrLights() {
    static CIGrLightState* s_state = new CIGrLightState;   // lives as long as the process
    return *s_state;
}

// Makes the next gather upload the light again, and offers its slot for reuse first. Moving the
// empty node to the head also keeps the empty nodes together in front of the filled ones, which
// GrLightResetSlots relies on.
static void GrLightInvalidateSlot(CIGrLight* light) {
    CIGrLightState& state = IGrLights();
    CIGrLightSlot& node = state.m_slots[light->m_slot];
    if (node.light != light)
        return;
    node.light = nullptr;
    node.link.Unlink();
    state.m_lru.LinkHead(&node);
}

// Returns the light's slot, or GR_LIGHT_SLOTS when usedMask covers all of them. A light that still
// holds its slot is merely refreshed in the order and sends no record.
static uint32_t GrLightAcquireSlot(CIGrLight* light, uint32_t deviceId, uint32_t usedMask) {
    CIGrLightState& state = IGrLights();
    CIGrLightSlot* node = &state.m_slots[light->m_slot];
    if (node->light == light) {
        node->link.Unlink();
        state.m_lru.LinkTail(node);
        return node->slot;
    }
    // The oldest slot outside usedMask is taken, so lights already chosen under that mask are not
    // overwritten. The previous holder needs no notice: its m_slot no longer leads to a node that
    // points back at it.
    for (node = state.m_lru.Head(); node; node = state.m_lru.Next(node)) {
        if (!(usedMask & (1u << node->slot)))
            break;
    }
    if (!node)
        return GR_LIGHT_SLOTS;
    node->light = light;
    node->link.Unlink();
    state.m_lru.LinkTail(node);
    light->m_slot = node->slot;
    // The back end reads each colour as (v[2], v[1], v[0]): the triples go blue, green, red.
    DdiCmdSetLight record = {};
    record.index = node->slot;
    record.lightType = light->m_type;
    for (int i = 0; i < 3; ++i) {
        // A colour of (1, 0.5, 0) is sent as 0, 0.5, 1.
        record.value[i] = light->m_color[2 - i];
        record.value[3 + i] = light->m_color2[2 - i];
        record.value[6 + i] = light->m_position[i];
    }
    record.value[9] = light->m_nearDist;
    record.value[10] = light->m_farDist;
    IGrDeviceAppendRecord(deviceId, GR_QUEUE_MAIN, DDI_CMD_SET_LIGHT, record);
    return node->slot;
}

// Filled nodes form one run at the tail, because acquiring moves a node to the tail and
// invalidating moves it to the head. The walk can therefore stop at the first empty node.
void GrLightResetSlots() {
    CIGrLightState& state = IGrLights();
    for (CIGrLightSlot* node = state.m_lru.Tail(); node && node->light;
         node = state.m_lru.Prev(node))
        node->light = nullptr;
}

// Puts the light where its type, range and enabled state say it belongs; call it after changing
// any of these or the position. It can be repeated, since a light already in the list stays where
// it is.
static void GrLightPlace(CIGrLight* light) {
    CIGrLightZone* zone = light->m_zone;
    Partition* partition = zone->m_partition;
    if (!light->m_enabled) {
        light->m_zoneLink.Unlink();
        if (partition && light->IsOmni())
            partition->Remove(light);
        return;
    }
    if (partition && light->IsOmni()) {
        if (std::isfinite(light->m_farDist)) {
            partition->InsertRadius(light, light->m_position, light->m_farDist);
            light->m_zoneLink.Unlink();
            return;
        }
        // An omni light without a finite range fits no set of cells and goes to the list instead.
        // This also runs for a new light that was never indexed.
        partition->Remove(light);
    }
    if (light->m_zoneLink.IsLinked())
        return;
    // Lights that are not omni come first in the list, so they get slots before omni lights when
    // slots run short.
    if (light->IsOmni())
        zone->m_lights.LinkTail(light);
    else
        zone->m_lights.LinkHead(light);
}

// The zone is released last: this may destroy it, and the steps before still use its list and
// partition.
CIGrLight::~CIGrLight() {
    m_zoneLink.Unlink();
    if (IsOmni() && m_zone->m_partition)
        m_zone->m_partition->Remove(this);
    GrLightInvalidateSlot(this);
    m_zone->DecRef();
}

// The default is cleared before the current zone is compared, so a zone that was both leaves the
// current zone null instead of dangling.
CIGrLightZone::~CIGrLightZone() {
    CIGrLightState& state = IGrLights();
    if (state.m_default == this)
        state.m_default = nullptr;
    if (state.m_current == this)
        state.m_current = state.m_default;
    if (m_partition) {
        m_partition->Clear();
        delete m_partition;
    }
}

static CIGrLightZone* IGrLightZoneNew(uint32_t flags) {
    auto* zone = new CIGrLightZone;
    zone->m_flags = flags;
    return zone;
}

// The light starts enabled, with no range and a black second colour, so even in a partitioned zone
// it begins in the list until GrLightSetRange gives an omni light a finite far distance.
static HGrLight GrLightNew(CIGrLightZone* zone, uint32_t type, const uint8_t color[3],
                           float intensity) {
    ASSERT(PropIsInteractive());
    auto* light = new CIGrLight;
    light->m_zone = zone;
    zone->AddRef();
    light->m_type = type;
    // Intensity scales without a clamp: byte 255 at intensity 2 gives 2.0.
    for (int i = 0; i < 3; ++i)
        light->m_color[i] = float(color[i]) * intensity / 255.0f;
    GrLightInvalidateSlot(light);
    GrLightPlace(light);
    return HandleCreate(light, "HGrLight", GR_LIGHT_KEY);
}

CIGrLightZone* IGrLightZoneGetDefault() {
    CIGrLightState& state = IGrLights();
    if (!state.m_default) {
        // The default zone lives while lights or models hold it.
        state.m_default = IGrLightZoneNew(0);
        if (!state.m_current)
            state.m_current = state.m_default;
    }
    return state.m_default;
}

HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity) {
    if (!ASSERT_CHECK_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES"))
        return nullptr;
    return GrLightNew(IGrLightZoneGetDefault(), type, color, intensity);
}

CIGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone) {
    return static_cast<CIGrLightZone*>(HandleGet(zone, GR_LIGHT_ZONE_KEY));
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity) {
    if (!ASSERT_CHECK_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES"))
        return nullptr;
    CIGrLightZone* zonePtr = IGrLightZoneFromHandle(zone);
    if (!ASSERT_CHECK_TEXT(zonePtr, "zonePtr"))
        return nullptr;
    return GrLightNew(zonePtr, type, color, intensity);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    ASSERT(PropIsInteractive());
    return HandleCreate(IGrLightZoneNew(flags), "HGrLightZone", GR_LIGHT_ZONE_KEY);
}

static CIGrLight* IGrLight(HGrLight light) {
    auto* ptr = static_cast<CIGrLight*>(HandleGet(light, GR_LIGHT_KEY));
    ASSERT(ptr);
    return ptr;
}

// The early return keeps repeated calls from dropping a valid slot and forcing a new upload.
static void GrLightSetEnabled(HGrLight light, uint32_t enabled) {
    CIGrLight* ptr = IGrLight(light);
    if (ptr->m_enabled == enabled)
        return;
    ptr->m_enabled = enabled;
    GrLightPlace(ptr);
    GrLightInvalidateSlot(ptr);
}

void GrLightEnable(HGrLight light) {
    GrLightSetEnabled(light, 1);
}

void GrLightDisable(HGrLight light) {
    GrLightSetEnabled(light, 0);
}

static void GrLightScaleColor(float out[3], const uint8_t color[3], float intensity) {
    for (int i = 0; i < 3; ++i)
        out[i] = float(color[i]) * intensity / 255.0f;
}

void GrLightSetColor(HGrLight light, const uint8_t color[3], float intensity) {
    CIGrLight* ptr = IGrLight(light);
    GrLightScaleColor(ptr->m_color, color, intensity);
    GrLightInvalidateSlot(ptr);
}

void GrLightSetColor2(HGrLight light, const uint8_t color[3], float intensity) {
    CIGrLight* ptr = IGrLight(light);
    GrLightScaleColor(ptr->m_color2, color, intensity);
    GrLightInvalidateSlot(ptr);
}

// Placing again matters here: a far distance turning finite moves an omni light from the list into
// the partition, and turning infinite moves it back.
void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CIGrLight* ptr = IGrLight(light);
    (void)ASSERT_CHECK_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (ptr->m_nearDist == nearDist && ptr->m_farDist == farDist)
        return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    GrLightInvalidateSlot(ptr);
    GrLightPlace(ptr);
}

// Stores the unit direction in m_position. No new placement is needed, since the direction decides
// neither list nor partition.
void GrLightSetDirection(HGrLight light, const float dir[3], uint32_t inWorld) {
    CIGrLight* ptr = IGrLight(light);
    (void)ASSERT_CHECK_TEXT(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    Vector3 v = {dir[0], dir[1], dir[2]};
    if (inWorld) {
        const GrMatrix& m = *GrTransformGet(GR_TRANSFORM_WORLD);
        // Rotation and scale apply but not the translation, as a direction has no position.
        v = {m.m[0][0] * dir[0] + m.m[0][1] * dir[1] + m.m[0][2] * dir[2],
             m.m[1][0] * dir[0] + m.m[1][1] * dir[1] + m.m[1][2] * dir[2],
             m.m[2][0] * dir[0] + m.m[2][1] * dir[1] + m.m[2][2] * dir[2]};
    }
    float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    // Tested after the transform, which can itself collapse or overflow the vector. The negated
    // comparison also catches NaN.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) {
        // The old direction stands: a zero vector has none to normalise.
        LogMsg(2, "GrLightSetDirection(): Direction (%g, %g, %g) ignored", double(v.x), double(v.y),
               double(v.z));
        return;
    }
    Vector3 unit;
    MathNormalizeCopyUnchecked3d(&unit, v);
    ptr->m_position[0] = unit.x;
    ptr->m_position[1] = unit.y;
    ptr->m_position[2] = unit.z;
    GrLightInvalidateSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const float pos[3], uint32_t inWorld) {
    CIGrLight* ptr = IGrLight(light);
    (void)ASSERT_CHECK_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    float p[3] = {pos[0], pos[1], pos[2]};
    if (inWorld) {
        const GrMatrix& m = *GrTransformGet(GR_TRANSFORM_WORLD);
        for (int r = 0; r < 3; ++r)
            p[r] = m.m[r][0] * pos[0] + m.m[r][1] * pos[1] + m.m[r][2] * pos[2] + m.m[r][3];
    }
    // An unmoved light keeps its slot and its cells.
    if (!memcmp(p, ptr->m_position, sizeof(p)))
        return;
    memcpy(ptr->m_position, p, sizeof(p));
    GrLightInvalidateSlot(ptr);
    GrLightPlace(ptr);
}

CIGrLightZone* GrLightZoneGetCurrent() {
    return IGrLights().m_current;
}

// Takes no reference; the zone's destructor falls back to the default zone.
void GrLightZoneSetCurrent(HGrLightZone zone) {
    IGrLights().m_current = IGrLightZoneFromHandle(zone);
}

void GrLightZoneResetCurrent() {
    IGrLights().m_current = IGrLights().m_default;
}

void IGrLightZoneAddRef(CIGrLightZone* zone) {
    zone->AddRef();
}

void IGrLightZoneRelease(CIGrLightZone* zone) {
    zone->DecRef();
}

// Replaces the zone's partition and sorts its lights between list and cells again. Bounds must not
// be null, and a null zone needs an existing default zone, as none is made here.
void GrLightZoneSetPartition(HGrLightZone zone, const RectF* bounds, uint32_t tilesPerCell) {
    CIGrLightZone* ptr = zone ? IGrLightZoneFromHandle(zone) : IGrLights().m_default;
    if (!ASSERT_CHECK_TEXT(ptr, "ptr"))
        return;
    if (ptr->m_partition) {
        // Lights of the old partition go back to the list before the new one takes them.
        Partition* old = ptr->m_partition;
        ptr->m_partition = nullptr;
        old->CollectCells({0, 0, old->DimX(), old->DimY()});
        for (uint32_t i = 0; i < old->ResultCount(); ++i) {
            IPartition::Cell* cell = old->Result(i);
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                auto* light = static_cast<CIGrLight*>(tag->object);
                // A light spanning several cells has a tag in each; the test links it once.
                if (!light->m_zoneLink.IsLinked())
                    ptr->m_lights.LinkTail(light);
            }
        }
        old->Clear();
        delete old;
    }
    auto* partition = new Partition;
    // Set before any insert, so that the partition can find the entry inside each light.
    partition->SetEntryOffset(uint32_t(LIST_LINK_OFFSET(CIGrLight, m_entry)));
    partition->Create(*bounds, tilesPerCell);
    ptr->m_partition = partition;
    CIGrLight* light = ptr->m_lights.Head();
    while (light) {
        // Read before the light is unlinked, which would lose its place in the list.
        CIGrLight* next = ptr->m_lights.Next(light);
        if (light->IsOmni() && std::isfinite(light->m_farDist)) {
            partition->InsertRadius(light, light->m_position, light->m_farDist);
            light->m_zoneLink.Unlink();
        }
        light = next;
    }
}

// One light for the item, when it reaches the bound; false when no slot is free.
static bool GrLightZoneTake(CIGrLight* light, uint32_t deviceId, const GrBound& bound,
                            uint32_t allowOmni, uint32_t* mask, uint32_t* usedMask,
                            uint32_t* count) {
    // The test uses a box around the far distance, so it may accept a light whose sphere just
    // misses. A light at x = 10 with far distance 5 covers x from 5 to 15.
    if (std::isfinite(light->m_nearDist)) {
        const float* p = light->m_position;
        float r = light->m_farDist;
        if (!GrBoundIntersectsBox(bound, {p[0] - r, p[1] - r, p[2] - r},
                                  {p[0] + r, p[1] + r, p[2] + r}))
            return true;
    }
    // True means go on with the next light, whether or not this one was taken.
    if (light->IsOmni() && !allowOmni)
        return true;
    uint32_t slot = GrLightAcquireSlot(light, deviceId, *usedMask);
    if (slot == GR_LIGHT_SLOTS)
        return false;
    *mask |= 1u << slot;
    *usedMask |= 1u << slot;
    ++*count;
    return true;
}

// Takes the listed lights first, then those in the cells under the bound's sphere. Returns 0 as
// soon as a light finds no slot, leaving the bits set so far.
static uint32_t GrLightZoneSelect(CIGrLightZone* zone, uint32_t deviceId, const GrBound& bound,
                                  uint32_t allowOmni, uint32_t* mask, uint32_t* usedMask) {
    uint32_t count = 0;
    for (CIGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        // GrLightPlace and GrLightZoneSetPartition keep omni lights with a finite range out of
        // this list.
        if (zone->m_partition)
            ASSERT(!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST);
        if (!GrLightZoneTake(light, deviceId, bound, allowOmni, mask, usedMask, &count))
            return 0;
    }
    if (zone->m_partition && allowOmni) {
        Partition& partition = *zone->m_partition;
        const Vector3& c = bound.m_center;
        float r = bound.m_sphereRadius;
        // Cells divide x and y alone; height is settled by the box test in GrLightZoneTake.
        partition.CollectCells(partition.GetCellRange({c.x - r, c.y - r, c.x + r, c.y + r}));
        uint32_t stamp = ++zone->m_queryStamp;
        for (uint32_t i = 0; i < partition.ResultCount(); ++i) {
            IPartition::Cell* cell = partition.Result(i);
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                auto* light = static_cast<CIGrLight*>(tag->object);
                // Skips a light already met in another cell of this query.
                if (light->m_entry.owner[0] == stamp)
                    continue;
                light->m_entry.owner[0] = stamp;
                if (!GrLightZoneTake(light, deviceId, bound, allowOmni, mask, usedMask, &count))
                    return 0;
            }
        }
    }
    CIGrLightState& state = IGrLights();
    // The count covers one zone's pass, so an item's zone and the default zone are compared
    // separately.
    state.m_framePeak = std::max(state.m_framePeak, count);
    return 1;
}

// The mask is cleared here, while usedMask keeps growing across calls, so several items can share
// one set of slots.
uint32_t GrLightZoneGatherLights(uint32_t deviceId, CIGrLightZone* zone, CIGrLightZone* extra,
                                 const GrBound* bound, uint32_t allowOmni, uint32_t* mask,
                                 uint32_t* usedMask) {
    CIGrLightState& state = IGrLights();
    *mask = 0;
    if (extra && !GrLightZoneSelect(extra, deviceId, *bound, allowOmni, mask, usedMask))
        return 0;
    if (!zone)
        zone = state.m_current;
    if (!zone)
        return 1;
    if (!GrLightZoneSelect(zone, deviceId, *bound, allowOmni, mask, usedMask))
        return 0;
    // The default zone is skipped when it was just walked. The flag is read from the item's zone,
    // not from the extra one.
    if (zone != state.m_default && !(zone->m_flags & GR_LIGHT_ZONE_NO_DEFAULT) && state.m_default)
        return GrLightZoneSelect(state.m_default, deviceId, *bound, allowOmni, mask, usedMask);
    return 1;
}

// The peak is added once and then cleared, so each frame starts from 0.
void GrLightEndFrame() {
    CIGrLightState& state = IGrLights();
    IGrPerfAdd(GR_COUNTER_LIGHTS, state.m_framePeak);
    state.m_framePeak = 0;
}

// All draw batches get the same value.
uint32_t GrLightGetSetValue() {
    return 0;
}

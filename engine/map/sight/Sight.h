// engine/map/sight/Sight.h: the line-of-sight data of a map: the solids of placed props and zone
// objects in a two-dimensional k-d tree, and the query whether a segment hits one of them. The
// thread of the event context that owns the map; the map owns its Sight.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

struct MsProgress;
struct Props;
struct Zones;
struct Sight;

enum : uint32_t {
    SIGHT_SIGNATURE = 0x53474854,   // "THGS"
    SIGHT_VERSION = 2,
    SIGHT_NO_ID = 0xFFFFFFFF,   // a placement that no state change can name (zone objects)

    // Solid flags: the placement state the solid needs, and the kinds of query it blocks.
    SIGHT_SOLID_STATE1 = 1,
    SIGHT_SOLID_STATE2 = 2,
    SIGHT_SOLID_KINDS = 0xC,
    SIGHT_QUERY_DEFAULT = 8,   // the kind asked for by flags 0
};

// words: the map parameters' four words; rect: the map rectangle. Both are kept, not read.
Sight* SightCreate(const uint32_t words[4], const RectF& rect);
// Reads a bloated "Sight" chunk body; null when it is damaged in any way.
[[nodiscard]] Sight* SightLoad(const uint32_t words[4], const RectF& rect, uint32_t bytes,
                               const void* body);
// Turns the Stripped chunk (a header) into the Bloated one, built from the props and zones of a
// conversion over the map rectangle.
[[nodiscard]] bool SightBloat(const RectF& rect, uint32_t bytes, const void* body, Props* props,
                              Zones* zones, MsProgress* progress, TArray<uint8_t>* dest);
void SightDestroy(Sight* sight);

// Whether the segment from -> to hits a solid of the kinds the flags select (0: as 8). *distance
// becomes the nearest hit as a fraction of the segment (1 when nothing is hit); a Sight without
// a tree leaves it alone. extra > 0 grows every solid by that much.
bool SightQuery(Sight* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                float* distance, float extra);
// Sets the state of the placement with this id (solids with flag 1 or 2 count only in state 1 or
// 2); an id no placement has changes nothing.
void SightSetState(Sight* sight, uint32_t id, uint32_t state);

// The sight data as the map's queries reach it. One interface: its program implementation
// forwards to the functions above, the double of engine/map/path/tests (PathDouble.h) scripts the
// answers and records the calls. Main context thread; the installed interface is not owned.
class SightQueries {
public:
    virtual bool SightQuery(Sight* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                            float* distance, float extra) = 0;
    virtual void SightSetState(Sight* sight, uint32_t id, uint32_t state) = 0;

protected:
    ~SightQueries() = default;
};

SightQueries& SightGetQueries();
// Tests install their double; null puts the sight data back.
void SightSetQueries(SightQueries* queries);

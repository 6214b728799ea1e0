// Bloated line-of-sight chunks: {segment from and to (6 x f32), u32 query flags, f32 radius,
// u32 placement id, u32 state, chunk body}. A body that loads has the id's state set and is asked
// the input's segment, then the map's diagonals with and without a radius, so the walk follows
// every part of the tree the load accepted.
#include <cstdint>
#include <cstring>

#include "engine/map/sight/Sight.h"
#include "fuzz/FuzzUtil.h"

static float FuzzSightFloat(CFuzzInput* in) {
    uint32_t bits = in->U32();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

extern "C" int QV_FUZZ_ENTRY(sight)(const uint8_t* data, size_t size) {
    static const bool s_setUp = (FuzzSetUp(), true);
    (void)s_setUp;
    CFuzzInput in(data, size);
    Vector3 from, to;
    from.x = FuzzSightFloat(&in);
    from.y = FuzzSightFloat(&in);
    from.z = FuzzSightFloat(&in);
    to.x = FuzzSightFloat(&in);
    to.y = FuzzSightFloat(&in);
    to.z = FuzzSightFloat(&in);
    uint32_t flags = in.U32();
    float radius = FuzzSightFloat(&in);
    uint32_t id = in.U32();
    uint32_t state = in.U32();
    std::vector<uint8_t> body = in.Rest();

    const uint32_t words[4] = {};
    const RectF rect = {-4096, -4096, 4096, 4096};
    Sight* sight =
        SightLoad(words, rect, uint32_t(body.size()), body.empty() ? nullptr : body.data());
    if (!sight)
        return 0;
    SightSetState(sight, id, state);
    float distance = 1;
    (void)SightQuery(sight, from, to, flags, &distance, radius);
    for (float extra : {0.0f, 8.0f}) {
        (void)SightQuery(sight, {rect.x0, rect.y0, 0}, {rect.x1, rect.y1, 0}, 0xC, &distance,
                         extra);
        (void)SightQuery(sight, {rect.x0, rect.y1, 0}, {rect.x1, rect.y0, 0}, 0xC, &distance,
                         extra);
    }
    SightDestroy(sight);
    return 0;
}

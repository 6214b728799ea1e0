// The line-of-sight data: the bloated chunk's three blobs kept as read, an id table over the
// placements, and the walk that answers whether a segment hits a solid. The blobs come from the
// archive: the load checks every offset, count and index the queries will follow, so the walk
// and the hit tests read within the blobs without checking again.
#include "engine/map/sight/Sight.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Hash.h"
#include "base/rtl/InterfaceSlot.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/sight/SightInt.h"

namespace {

constexpr uint32_t ST_HEADER_BYTES = 8;
constexpr uint32_t ST_NODE_BYTES = 16;    // child offsets, split value, placement count
constexpr uint32_t ST_SOLID_BYTES = 8;    // flags, plane count
constexpr uint32_t ST_PLANE_BYTES = 16;   // nx, ny, nz, d
constexpr uint32_t ST_END_TAG = 255;
constexpr float ST_EPSILON = 1e-8f;

enum : uint32_t {
    ST_RECORD_NODES = 0,
    ST_RECORD_PLACEMENTS = 1,
    ST_RECORD_MODELS = 2,
};

}   // namespace

// One placement as stored: the model's offset in the model blob, the world-to-model rows
// (r0, r1, r2, t) giving model x, y and z, and the prop's id.
struct StPlacement {
    uint32_t model;
    float rows[3][4];
    uint32_t id;
};
static_assert(sizeof(StPlacement) == 56);

struct StId : THashKeyVal<uint32_t> {
    THashLink m_hashLink;
    uint32_t m_index = 0;
};

struct StData {
    StData() : m_idTable(HASH_LINK_OFFSET(StId, m_hashLink), 16) {}

    uint32_t m_words[4] = {};
    RectF m_rect = {};
    TArray<uint8_t> m_nodes;
    TArray<StPlacement> m_placements;
    TArray<uint8_t> m_models;
    TArray<StId> m_ids;   // sized once before the table links them
    THashTable<StId, THashKeyVal<uint32_t>> m_idTable;
};

// A piece of a query's segment waiting to walk down from a node.
struct CStPiece {
    uint32_t node;
    uint32_t axis;   // 0: x, 1: y
    Vector3 a, b;
};

struct Sight {
    StData data;
    TArray<uint32_t> stamps;   // the query that last tested each placement
    TArray<uint32_t> states;
    uint32_t stamp = 0;
    uint32_t tested = 0;            // placements tested by the last query
    TArray<CStPiece> pending{16};   // a query's pieces; the room stays from query to query
};

namespace {

template <typename T>
void StZeroed(TArray<T>* array, uint32_t count) {
    array->SetCount(count);
    if (count)
        array->Zero(0, count);
}

float StAxis(const Vector3& v, uint32_t axis) {
    return axis ? v.y : v.x;
}

// ---- load ----

// The model at offset, its solid table and every solid's planes lie inside the blob. Each model
// is checked once (checked[offset] set), however many placements share it.
bool StModelValid(const TArray<uint8_t>& models, uint32_t offset, TArray<uint8_t>* checked) {
    const uint64_t size = models.Count();
    if (uint64_t(offset) + 4 > size)
        return false;
    if ((*checked)[offset])
        return true;
    const uint8_t* blob = models.Ptr();
    uint32_t solids = BytesGetLe32(blob + offset);
    if (uint64_t(offset) + 4 + 4 * uint64_t(solids) > size)
        return false;
    for (uint32_t s = 0; s < solids; ++s) {
        uint32_t solid = BytesGetLe32(blob + offset + 4 + 4 * s);
        if (uint64_t(solid) + ST_SOLID_BYTES > size)
            return false;
        uint32_t planes = BytesGetLe32(blob + solid + 4);
        if (uint64_t(solid) + ST_SOLID_BYTES + ST_PLANE_BYTES * uint64_t(planes) > size)
            return false;
    }
    (*checked)[offset] = 1;
    return true;
}

// The nodes reachable from the root form a tree inside the blob: each node and its placement
// indices fit, each index names a placement, and each child lies after its parent (the build
// writes a node before its children) and is reached once, so no walk loops or revisits.
bool StNodesValid(const TArray<uint8_t>& nodes, uint32_t placements) {
    const uint64_t size = nodes.Count();
    if (!size)
        return true;
    TArray<uint8_t> reached;
    StZeroed(&reached, nodes.Count());
    TArray<uint32_t> pending;
    pending.Add(0);
    reached[0] = 1;
    while (pending.Count()) {
        uint32_t offset = pending.Pop();
        if (uint64_t(offset) + ST_NODE_BYTES > size)
            return false;
        const uint8_t* node = nodes.Ptr() + offset;
        uint32_t count = BytesGetLe32(node + 12);
        if (uint64_t(offset) + ST_NODE_BYTES + 4 * uint64_t(count) > size)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (BytesGetLe32(node + ST_NODE_BYTES + 4 * i) >= placements)
                return false;
        for (uint32_t c = 0; c < 2; ++c) {
            uint32_t child = BytesGetLe32(node + 4 * c);
            if (!child)
                continue;
            if (child <= offset || child >= size || reached[child])
                return false;
            reached[child] = 1;
            pending.Add(child);
        }
    }
    return true;
}

// Reads one bloated record of the tag; its body and length come back, the cursor moves past it.
bool StReadRecord(const uint8_t** cursor, const uint8_t* end, uint32_t tag, const uint8_t** body,
                  uint32_t* bytes) {
    if (!MsChunkReadRecord(MAP_STAGE_BLOAT, cursor, end, tag, bytes))
        return false;
    *body = *cursor;
    *cursor += *bytes;
    return true;
}

bool StReadHeader(const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < ST_HEADER_BYTES || BytesGetLe32(*cursor) != SIGHT_SIGNATURE ||
        BytesGetLe32(*cursor + 4) != SIGHT_VERSION)
        return false;
    *cursor += ST_HEADER_BYTES;
    return true;
}

bool SightReadEndRecord(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    uint32_t length;
    return MsChunkReadRecord(stage, cursor, end, ST_END_TAG,
                             stage == MAP_STAGE_STRIP ? nullptr : &length);
}

bool StRead(StData* data, uint32_t bytes, const uint8_t* body) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + bytes;
    if (!StReadHeader(&cursor, end))
        return false;

    const uint8_t* record;
    uint32_t length;
    if (!StReadRecord(&cursor, end, ST_RECORD_NODES, &record, &length))
        return false;
    data->m_nodes.Append(record, length);

    if (!StReadRecord(&cursor, end, ST_RECORD_PLACEMENTS, &record, &length) ||
        length % sizeof(StPlacement))
        return false;
    uint32_t count = length / uint32_t(sizeof(StPlacement));
    data->m_placements.SetCount(count);
    for (uint32_t i = 0; i < count; ++i, record += sizeof(StPlacement)) {
        StPlacement& placement = data->m_placements[i];
        placement.model = BytesGetLe32(record);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                placement.rows[r][c] = BytesGetLeF32(record + 4 + 16 * r + 4 * c);
        placement.id = BytesGetLe32(record + 52);
    }

    if (!StReadRecord(&cursor, end, ST_RECORD_MODELS, &record, &length))
        return false;
    data->m_models.Append(record, length);

    if (!SightReadEndRecord(MAP_STAGE_BLOAT, &cursor, end))
        return false;

    TArray<uint8_t> checked;
    StZeroed(&checked, data->m_models.Count());
    for (const StPlacement& placement : data->m_placements)
        if (!StModelValid(data->m_models, placement.model, &checked))
            return false;
    return StNodesValid(data->m_nodes, count);
}

void StIndexIds(StData* data) {
    uint32_t count = data->m_placements.Count();
    data->m_ids.SetCount(count);
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = data->m_placements[i].id;
        if (id == SIGHT_NO_ID)
            continue;
        StId& entry = data->m_ids[used++];
        entry.SetValue(id);
        entry.m_index = i;
        data->m_idTable.Add(&entry);
    }
}

Sight* StNew(const uint32_t words[4], const RectF& rect) {
    auto* sight = new Sight;
    memcpy(sight->data.m_words, words, sizeof(sight->data.m_words));
    sight->data.m_rect = rect;
    return sight;
}

// ---- queries ----

struct CStQuery {
    Vector3 a, b;   // the whole segment: every hit is a fraction of it
    uint32_t flags;
    float radius;
    float out;
};

Vector3 StTransform(const float rows[3][4], const Vector3& v) {
    return {rows[0][0] * v.x + rows[0][1] * v.y + rows[0][2] * v.z + rows[0][3],
            rows[1][0] * v.x + rows[1][1] * v.y + rows[1][2] * v.z + rows[1][3],
            rows[2][0] * v.x + rows[2][1] * v.y + rows[2][2] * v.z + rows[2][3]};
}

float StDot(const float n[3], const Vector3& v) {
    return n[0] * v.x + n[1] * v.y + n[2] * v.z;
}

// The segment a -> b (model space) against a convex solid; with a radius other than 0 the solid
// is grown by it and only the planes the segment runs against count. A segment that starts
// inside does not hit (the grown test: hits at 0 when it grows).
bool StHitSolid(const uint8_t* planes, uint32_t count, const Vector3& a, const Vector3& b,
                float radius, float* t) {
    const bool grown = radius != 0;
    if (!count) {
        *t = 0;
        return grown && radius > 0;
    }
    const Vector3 delta = {b.x - a.x, b.y - a.y, b.z - a.z};
    float tIn = -1, tOut = 1;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < count; ++i, planes += ST_PLANE_BYTES) {
        const float n[3] = {BytesGetLeF32(planes), BytesGetLeF32(planes + 4),
                            BytesGetLeF32(planes + 8)};
        float d = BytesGetLeF32(planes + 12);
        if (grown)
            d = d - radius;
        float da = StDot(n, a) + d;
        float db = StDot(n, b) + d;
        if (da > 0) {
            if (db > 0)
                return false;
            startOutside = true;
        }
        endOutside |= db > 0;
        if (da < 0 && db < 0)
            continue;
        if (grown && StDot(n, delta) >= 0)
            continue;
        if (da > db)
            tIn = std::max(tIn, (da - ST_EPSILON) / (da - db));
        else
            tOut = std::min(tOut, (da + ST_EPSILON) / (da - db));
    }
    if (!startOutside) {
        *t = 0;
        return grown && radius > 0;
    }
    if ((endOutside && !(tIn < tOut)) || tIn <= -1)
        return false;
    *t = std::max(tIn, 0.0f);
    return true;
}

// Tests the node's placements not yet tested by this query against the whole segment.
void StTestNode(Sight* sight, const uint8_t* node, CStQuery* query) {
    const StData& data = sight->data;
    const uint8_t* models = data.m_models.Ptr();
    uint32_t count = BytesGetLe32(node + 12);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = BytesGetLe32(node + ST_NODE_BYTES + 4 * i);
        if (sight->stamps[index] == sight->stamp)
            continue;
        sight->stamps[index] = sight->stamp;
        ++sight->tested;
        const StPlacement& placement = data.m_placements[index];
        Vector3 a = StTransform(placement.rows, query->a);
        Vector3 b = StTransform(placement.rows, query->b);
        ASSERT_TEXT(placement.model < data.m_models.Count(),
                    "placement->model < data->models.Count()");
        const uint8_t* model = models + placement.model;
        uint32_t solids = BytesGetLe32(model);
        for (uint32_t s = 0; s < solids; ++s) {
            uint32_t offset = BytesGetLe32(model + 4 + 4 * s);
            ASSERT_TEXT(offset < data.m_models.Count(), "model->solids[s] < data->models.Count()");
            const uint8_t* solid = models + offset;
            uint32_t flags = BytesGetLe32(solid);
            if (!(query->flags & flags & SIGHT_SOLID_KINDS))
                continue;
            if ((flags & SIGHT_SOLID_STATE1) && sight->states[index] != 1)
                continue;
            if ((flags & SIGHT_SOLID_STATE2) && sight->states[index] != 2)
                continue;
            float t;
            if (StHitSolid(solid + ST_SOLID_BYTES, BytesGetLe32(solid + 4), a, b, query->radius,
                           &t))
                query->out = std::min(query->out, t);
        }
    }
}

// Walks the tree from the root with pieces of the segment to find the nodes it passes. A grown
// query keeps the whole piece where it comes within the radius of a split line and walks both
// sides with it: cut at the line, a piece would miss solids within the radius across it.
void StWalk(Sight* sight, CStQuery* query) {
    const uint8_t* nodes = sight->data.m_nodes.Ptr();
    const bool grown = query->radius > 0;
    const float w = query->radius;
    TArray<CStPiece>& pending = sight->pending;
    pending.SetCountLower(0);
    pending.Add({0, 0, query->a, query->b});
    while (pending.Count()) {
        CStPiece piece = pending.Pop();
        for (;;) {
            const uint8_t* node = nodes + piece.node;
            StTestNode(sight, node, query);
            const uint32_t children[2] = {BytesGetLe32(node), BytesGetLe32(node + 4)};
            float split = BytesGetLeF32(node + 8);
            float da = StAxis(piece.a, piece.axis) - split;
            float db = StAxis(piece.b, piece.axis) - split;
            uint32_t next;
            if (grown ? da > w && db > w : da > 0 && db > 0) {
                next = children[1];
            } else if (grown ? da <= -w && db <= -w : da <= 0 && db <= 0) {
                next = children[0];
            } else {
                CStPiece sides[2] = {piece, piece};
                if (!grown) {
                    float f = da / (da - db);
                    Vector3 m = {piece.a.x + f * (piece.b.x - piece.a.x),
                                 piece.a.y + f * (piece.b.y - piece.a.y),
                                 piece.a.z + f * (piece.b.z - piece.a.z)};
                    uint32_t low = da < db ? 0 : 1;
                    sides[low].b = m;
                    sides[1 - low].a = m;
                }
                for (uint32_t c = 2; c-- > 0;) {
                    if (!children[c])
                        continue;
                    sides[c].node = children[c];
                    sides[c].axis = piece.axis ^ 1;
                    pending.Add(sides[c]);
                }
                break;
            }
            if (!next)
                break;
            piece.node = next;
            piece.axis ^= 1;
        }
    }
}

}   // namespace

Sight* SightCreate(const uint32_t words[4], const RectF& rect) {
    return StNew(words, rect);
}

Sight* SightLoad(const uint32_t words[4], const RectF& rect, uint32_t bytes, const void* body) {
    ASSERT_TEXT(body || !bytes, "bloatData || !bloatDataLength");
    Sight* sight = StNew(words, rect);
    if (!body || !StRead(&sight->data, bytes, static_cast<const uint8_t*>(body))) {
        SightDestroy(sight);
        return nullptr;
    }
    StIndexIds(&sight->data);
    uint32_t count = sight->data.m_placements.Count();
    StZeroed(&sight->stamps, count);
    StZeroed(&sight->states, count);
    return sight;
}

bool SightBloat(const RectF& rect, uint32_t bytes, const void* body, Props* props, Zones* zones,
                MsProgress* progress, TArray<uint8_t>* dest) {
    ASSERT_TEXT(body || !bytes, "stripData || !stripDataLength");
    ASSERT_TEXT(dest, "buffer");
    const uint8_t* cursor = static_cast<const uint8_t*>(body);
    const uint8_t* end = cursor + bytes;
    if (!body || !StReadHeader(&cursor, end))
        return false;
    dest->Append(cursor - ST_HEADER_BYTES, ST_HEADER_BYTES);
    TArray<uint8_t> blobs[3] = {TArray<uint8_t>(256 * ST_NODE_BYTES),
                                TArray<uint8_t>(256 * uint32_t(sizeof(StPlacement))),
                                TArray<uint8_t>(256 * ST_SOLID_BYTES)};
    SightBuild(props, zones, rect, &blobs[ST_RECORD_NODES], &blobs[ST_RECORD_PLACEMENTS],
               &blobs[ST_RECORD_MODELS]);
    for (uint32_t record = ST_RECORD_NODES; record <= ST_RECORD_MODELS; ++record) {
        uint32_t lengthOffset;
        MsChunkWriteRecord(MAP_STAGE_BLOAT, record, 0, &lengthOffset, dest);
        dest->Append(blobs[record]);
        MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, dest);
    }
    if (!SightReadEndRecord(MAP_STAGE_STRIP, &cursor, end))
        return false;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, ST_END_TAG, 0, nullptr, dest);
    return true;
}

void SightDestroy(Sight* sight) {
    delete sight;
}

bool SightQuery(Sight* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                float* distance, float extra) {
    if (!ASSERT_CHECK_TEXT(sight, "sight"))
        return false;
    ASSERT(distance);
    sight->tested = 0;
    if (!sight->data.m_nodes.Count())
        return false;
    CStQuery query = {from, to, flags ? flags : SIGHT_QUERY_DEFAULT, extra, 1.0f};
    // Stamps start at 0: once the counter wraps, every stamp is cleared again.
    if (!++sight->stamp) {
        StZeroed(&sight->stamps, sight->stamps.Count());
        sight->stamp = 1;
    }
    StWalk(sight, &query);
    *distance = query.out;
    return query.out < 1;
}

void SightSetState(Sight* sight, uint32_t id, uint32_t state) {
    if (!ASSERT_CHECK_TEXT(sight, "sight"))
        return;
    if (StId* entry = sight->data.m_idTable.Find(THashKeyVal<uint32_t>(id)))
        sight->states[entry->m_index] = state;
}

uint32_t SightLastQueryTests(const Sight* sight) {
    return sight->tested;
}

namespace {

class CSightProgram final : public SightQueries {
public:
    bool SightQuery(Sight* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                    float* distance, float extra) override {
        return ::SightQuery(sight, from, to, flags, distance, extra);
    }
    void SightSetState(Sight* sight, uint32_t id, uint32_t state) override {
        ::SightSetState(sight, id, state);
    }
};

CSightProgram s_sightProgram;
TInterfaceSlot<SightQueries> s_sightQueries{s_sightProgram};   // main context thread only

}   // namespace

SightQueries& SightGetQueries() {
    return s_sightQueries.Get();
}

void SightSetQueries(SightQueries* queries) {
    s_sightQueries.Set(queries);
}

// The occluders of a map: flat quads (walls, cliffs) that hide what lies behind them, kept with
// their centres in a tree of two-way nodes so that a frame's query skips the far ones.
#include "engine/map/occluders/Occluders.h"

#include <memory>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/map/services/MsChunk.h"

namespace {

constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;   // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t LIST_TAG = 0;
constexpr uint32_t OCCLUDERS_END_TAG = 255;
constexpr uint32_t POINT_GROWTH = 21;
constexpr uint32_t OCCLUDERS_GROWTH = 64;
// The renderer reads four corners per occluder.
constexpr uint32_t OCCLUDER_CORNERS = 4;
constexpr float QUERY_RANGE = 20000;

struct Occluder {
    uint32_t id = 0;
    TArray<Vector3> points{POINT_GROWTH};
    Vector3 centre = {};
};

// Side a holds the left subtree, side b the right one; each radius covers the centres below it.
struct TreeNode {
    Occluder* occluder[2] = {};
    float radius[2] = {};
    std::unique_ptr<TreeNode> child[2];
};

float OccluderDistanceSquared(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

float ApproxDistance(float squared) {
    MathFastSqrt(&squared);
    return squared;
}

}   // namespace

struct Occluders {
    TArray<Occluder*> occluders{OCCLUDERS_GROWTH};
    TreeNode root;
    bool treeDirty = false;
    // The occluders a query finds and their points, the room kept from frame to frame.
    TArray<const Occluder*> found;
    TArray<Vector3> points;
};

namespace {

void Insert(TreeNode* node, Occluder* occluder) {
    for (;;) {
        if (!node->occluder[0]) {
            node->occluder[0] = occluder;
            return;
        }
        if (!node->occluder[1]) {
            node->occluder[1] = occluder;
            return;
        }
        const float da = OccluderDistanceSquared(occluder->centre, node->occluder[0]->centre);
        const float db = OccluderDistanceSquared(occluder->centre, node->occluder[1]->centre);
        const uint32_t side = da < db ? 0 : 1;
        const float d = side == 0 ? da : db;
        if (node->radius[side] * node->radius[side] < d)
            node->radius[side] = ApproxDistance(d);
        if (!node->child[side])
            node->child[side] = std::make_unique<TreeNode>();
        node = node->child[side].get();
    }
}

void Visit(const TreeNode& node, const Vector3& point, TArray<const Occluder*>* found) {
    ASSERT_TEXT(node.occluder[0] || !node.occluder[1], "m_planes[0]");
    for (uint32_t side = 0; side < 2; ++side) {
        const Occluder* occluder = node.occluder[side];
        if (!occluder)
            continue;
        const float d = OccluderDistanceSquared(occluder->centre, point);
        if (d <= QUERY_RANGE * QUERY_RANGE)
            found->Add(occluder);
        if (node.child[side] && ApproxDistance(d) <= QUERY_RANGE + node.radius[side])
            Visit(*node.child[side], point, found);
    }
}

bool OccludersReadHeader(const uint8_t** cursor, const uint8_t* end) {
    if (end - *cursor < 8)
        return false;
    const bool ok = BytesGetLe32(*cursor) == OCCLUDERS_SIGNATURE &&
                    BytesGetLe32(*cursor + 4) == OCCLUDERS_VERSION;
    *cursor += 8;
    return ok;
}

bool ReadList(Occluders* set, const uint8_t** cursor, const uint8_t* end) {
    if (!MsChunkReadRecord(MAP_STAGE_STRIP, cursor, end, LIST_TAG, nullptr) || end - *cursor < 2)
        return false;
    const uint32_t count = BytesGetLe16(*cursor);
    *cursor += 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - *cursor < 5)
            return false;
        const uint32_t n = **cursor;
        const uint32_t id = BytesGetLe32(*cursor + 1);
        *cursor += 5;
        const size_t pointBytes = size_t(n) * 12;
        if (size_t(end - *cursor) < pointBytes)
            return false;
        const uint8_t* p = *cursor;
        *cursor += pointBytes;
        // The renderer pairs the points four by four: one occluder of another count would shift
        // every later one's corners onto the wrong quads.
        if (n != OCCLUDER_CORNERS) {
            LogMsg(2, "Occluder %u has %u points, not %u: skipped", id, n, OCCLUDER_CORNERS);
            continue;
        }
        auto* occluder = new Occluder;
        occluder->id = id;
        Vector3 sum = {};
        for (uint32_t k = 0; k < n; ++k, p += 12) {
            const Vector3 v = {BytesGetLeF32(p), BytesGetLeF32(p + 4), BytesGetLeF32(p + 8)};
            occluder->points.Add(v);
            sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
        }
        occluder->centre = {sum.x / float(n), sum.y / float(n), sum.z / float(n)};
        set->occluders.Add(occluder);
        set->treeDirty = true;
    }
    return true;
}

}   // namespace

Occluders* OccludersCreate() {
    return new Occluders;
}

Occluders* OccludersLoad(uint32_t bytes, const void* body, const char16_t* names) {
    ASSERT_TEXT(!bytes || body, "!bytes || body");
    auto* set = new Occluders;
    const uint8_t* cursor = static_cast<const uint8_t*>(body);
    const uint8_t* end = cursor + bytes;
    if (!OccludersReadHeader(&cursor, end) || !ReadList(set, &cursor, end) ||
        !MsChunkReadRecord(MAP_STAGE_STRIP, &cursor, end, OCCLUDERS_END_TAG, nullptr)) {
        OccludersDestroy(set);
        return nullptr;
    }
    return set;
}

void OccludersDestroy(Occluders* occluders) {
    if (!occluders)
        return;
    for (Occluder* occluder : occluders->occluders)
        delete occluder;
    delete occluders;
}

const Vector3* OccludersQueryQuads(Occluders* occluders, const Vector3& eye, uint32_t* count) {
    ASSERT_TEXT(occluders, "occluders");
    if (occluders->treeDirty) {
        occluders->root = TreeNode();
        for (Occluder* occluder : occluders->occluders)
            Insert(&occluders->root, occluder);
        occluders->treeDirty = false;
    }
    TArray<const Occluder*>& found = occluders->found;
    found.SetCountLower(0);
    Visit(occluders->root, eye, &found);
    TArray<Vector3>& points = occluders->points;
    points.SetCountLower(0);
    for (const Occluder* occluder : found)
        for (const Vector3& point : occluder->points)
            points.Add(point);
    // Every occluder kept has its four corners; the count never names points past the list.
    *count = std::min(found.Count(), points.Count() / OCCLUDER_CORNERS);
    return points.Ptr();
}

void OccludersQuery(Occluders* occluders, const Vector3& eye, TArray<Vector3>* points,
                    uint32_t* count) {
    const Vector3* quads = OccludersQueryQuads(occluders, eye, count);
    for (uint32_t i = 0; i < occluders->points.Count(); ++i)
        points->Add(quads[i]);
    *count = occluders->found.Count();
}

// The planes are drawn by development builds only: this one has none to add.
void OccludersCollectModels(Occluders*, TArray<HHandle>*) {}

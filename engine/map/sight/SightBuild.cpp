// The build of the line-of-sight data when a map is bloated: the collision solids of every placed
// prop and zone object, each placement's extent on the ground from its solids' corners, a k-d
// tree over the map rectangle that files them, and the three blobs the sight data reads. Solids
// come from model files, placements from the map's own chunks: both are untrusted, so what would
// break the tree (bounds that are not finite, a node that can no longer be cut) is refused.
#include <cmath>
#include <memory>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "engine/map/props/Props.h"
#include "engine/map/sight/Sight.h"
#include "engine/map/sight/SightInt.h"
#include "engine/map/zones/Zones.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlModel.h"

namespace {

constexpr uint32_t SB_UNWRITTEN = 0xFFFFFFFF;
constexpr uint32_t SB_NODE_LIMIT = 5;   // placements a node holds before it splits
// Far below any real solid's footprint (16 cuts each way); only placements of no extent on the
// ground reach it.
constexpr uint32_t SB_DEPTH_LIMIT = 32;
// A solid's corners cost the fourth power of its plane count: more planes than any real hull has
// (a damaged or hostile file) leave the model out rather than stall the bloat.
constexpr uint32_t SB_PLANE_LIMIT = 256;
constexpr float SB_CORNER_DET = 0.01f;      // planes closer to parallel meet nowhere
constexpr float SB_CORNER_INSIDE = 0.01f;   // how far outside a plane a corner may lie
constexpr double SB_SINGULAR = 1e-8;
constexpr uint32_t SB_SOLID_FLAGS = 0xF;
constexpr uint32_t SB_PLACEMENT_BYTES = 56;
constexpr uint32_t SB_ZONE_LEVEL = 1;
constexpr uint32_t SB_ZONE_OPTION = 1;

struct CSbSolid {
    uint32_t flags = 0;
    std::vector<Plane> planes;
};

// One distinct model file (names equal without regard to ASCII case).
struct CSbModel : THashKeyStr {
    explicit CSbModel(const char16_t* name) : THashKeyStr(name) {}
    THashLink m_hashLink;
    bool m_hasFile = false;
    std::vector<CSbSolid> m_solids;
    bool m_cornersDone = false;
    TArray<Vector3> m_corners;   // empty when a solid has none: the model is unusable
    uint32_t m_byteOffset = SB_UNWRITTEN;
};

struct CSbPlacement {
    uint32_t m_index = SB_UNWRITTEN;
    CSbModel* m_model = nullptr;
    float m_rows[3][4] = {};   // model to world
    uint32_t m_id = SIGHT_NO_ID;
    RectF m_bounds = {};
};

struct CSbNode {
    std::unique_ptr<CSbNode> m_children[2];
    uint32_t m_byteOffset = SB_UNWRITTEN;
    float m_split = 0;
    RectF m_rect = {};
    std::vector<CSbPlacement*> m_models;
};

float SbArea(const RectF& rect) {
    return (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
}

float SbLow(const RectF& rect, uint32_t axis) {
    return axis ? rect.y0 : rect.x0;
}

float SbHigh(const RectF& rect, uint32_t axis) {
    return axis ? rect.y1 : rect.x1;
}

float SbMiddle(const RectF& rect, uint32_t axis) {
    return (SbLow(rect, axis) + SbHigh(rect, axis)) / 2;
}

bool SbFinite(const RectF& rect) {
    return std::isfinite(rect.x0) && std::isfinite(rect.y0) && std::isfinite(rect.x1) &&
           std::isfinite(rect.y1) && MathRectIsValid(rect);
}

Vector3 SbCross(const Plane& a, const Plane& b) {
    return {a.b * b.c - a.c * b.b, a.c * b.a - a.a * b.c, a.a * b.b - a.b * b.a};
}

float SbDot(const Plane& n, const Vector3& v) {
    return n.a * v.x + n.b * v.y + n.c * v.z;
}

// Where three planes meet, when they are far enough from parallel.
bool SbMeet(const Plane& p1, const Plane& p2, const Plane& p3, Vector3* point) {
    const Vector3 c23 = SbCross(p2, p3), c31 = SbCross(p3, p1), c12 = SbCross(p1, p2);
    const float det = SbDot(p1, c23);
    if (std::fabs(det) < SB_CORNER_DET)
        return false;
    *point = {-(p1.d * c23.x + p2.d * c31.x + p3.d * c12.x) / det,
              -(p1.d * c23.y + p2.d * c31.y + p3.d * c12.y) / det,
              -(p1.d * c23.z + p2.d * c31.z + p3.d * c12.z) / det};
    return true;
}

// Appends the corners of each solid; false when one has none, or too many planes to look for them.
bool SbSolidsCorners(const CSbModel& model, TArray<Vector3>* corners) {
    for (const CSbSolid& solid : model.m_solids) {
        const uint32_t count = uint32_t(solid.planes.size());
        if (count > SB_PLANE_LIMIT) {
            LogMsgW(2, u"Sight: model '%s' has a solid of %u planes: left out", model.GetString(),
                    count);
            return false;
        }
        if (!SightSolidCorners(solid.planes.data(), count, corners))
            return false;
    }
    return true;
}

// The corners of every solid of the model, computed once; none at all when the model is unusable.
const TArray<Vector3>& SbCorners(CSbModel* model) {
    if (!model->m_cornersDone && !SbSolidsCorners(*model, &model->m_corners))
        model->m_corners.SetCount(0);
    model->m_cornersDone = true;
    return model->m_corners;
}

bool SbBounds(CSbPlacement* placement) {
    const TArray<Vector3>& corners = SbCorners(placement->m_model);
    if (!corners.Count())
        return false;
    RectF bounds = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    const float(&r)[3][4] = placement->m_rows;
    for (const Vector3& q : corners) {
        const float x = r[0][0] * q.x + r[0][1] * q.y + r[0][2] * q.z + r[0][3];
        const float y = r[1][0] * q.x + r[1][1] * q.y + r[1][2] * q.z + r[1][3];
        bounds.x0 = std::fmin(bounds.x0, x);
        bounds.y0 = std::fmin(bounds.y0, y);
        bounds.x1 = std::fmax(bounds.x1, x);
        bounds.y1 = std::fmax(bounds.y1, y);
    }
    placement->m_bounds = bounds;
    return SbFinite(bounds);
}

void SbFile(CSbNode* node, uint32_t axis, uint32_t depth, CSbPlacement* placement);

void SbPassDown(CSbNode* node, uint32_t axis, uint32_t depth, CSbPlacement* placement) {
    ASSERT_TEXT(node->m_children[0] && node->m_children[1],
                "node->children[0] && node->children[1]");
    const float split = node->m_split;
    if (split <= SbLow(placement->m_bounds, axis)) {
        SbFile(node->m_children[1].get(), axis ^ 1, depth + 1, placement);
        return;
    }
    SbFile(node->m_children[0].get(), axis ^ 1, depth + 1, placement);
    if (split < SbHigh(placement->m_bounds, axis))
        SbFile(node->m_children[1].get(), axis ^ 1, depth + 1, placement);
}

void SbSplit(CSbNode* node, uint32_t axis, uint32_t depth) {
    const float split = node->m_split;
    for (uint32_t c = 0; c < 2; ++c) {
        auto child = std::make_unique<CSbNode>();
        child->m_rect = node->m_rect;
        float& edge = c ? (axis ? child->m_rect.y0 : child->m_rect.x0)
                        : (axis ? child->m_rect.y1 : child->m_rect.x1);
        edge = split;
        child->m_split = SbMiddle(node->m_rect, axis ^ 1);
        node->m_children[c] = std::move(child);
    }
    std::vector<CSbPlacement*> held;
    held.swap(node->m_models);
    for (CSbPlacement* placement : held)
        SbPassDown(node, axis, depth, placement);
}

void SbFile(CSbNode* node, uint32_t axis, uint32_t depth, CSbPlacement* placement) {
    ASSERT_TEXT(MathRectIsValid(node->m_rect), "MathRectIsValid(rect)");
    ASSERT_TEXT(MathRectIsValid(placement->m_bounds), "MathRectIsValid(rect)");
    const bool split = node->m_children[0] != nullptr;
    // A node too deep or too small to cut further (its split value on an edge) keeps what reaches
    // it: a heap of placements without extent in one spot would otherwise split it for ever.
    const bool cuttable = depth < SB_DEPTH_LIMIT && SbLow(node->m_rect, axis) < node->m_split &&
                          node->m_split < SbHigh(node->m_rect, axis);
    if ((split || (node->m_models.size() >= SB_NODE_LIMIT && cuttable)) &&
        !(0.25f * SbArea(node->m_rect) < SbArea(placement->m_bounds))) {
        if (!split)
            SbSplit(node, axis, depth);
        SbPassDown(node, axis, depth, placement);
        return;
    }
    node->m_models.push_back(placement);
}

template <typename F>
void SbVisit(CSbNode* node, const F& visit) {
    visit(node);
    for (auto& child : node->m_children)
        if (child)
            SbVisit(child.get(), visit);
}

// The world-to-model rows: the inverse of the placement's affine transform by cofactors. A
// transform too close to singular to invert (either handedness) is written as it stands.
void SbInverse(const float m[3][4], float out[3][4]) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double cof[3][3] = {{e * i - f * h, c * h - b * i, b * f - c * e},
                              {f * g - d * i, a * i - c * g, c * d - a * f},
                              {d * h - e * g, b * g - a * h, a * e - b * d}};
    const double det = a * cof[0][0] + b * cof[1][0] + c * cof[2][0];
    if (std::fabs(det) <= SB_SINGULAR) {
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t col = 0; col < 4; ++col)
                out[r][col] = m[r][col];
        return;
    }
    for (uint32_t r = 0; r < 3; ++r) {
        double t = 0;
        for (uint32_t col = 0; col < 3; ++col) {
            const double value = cof[r][col] / det;
            out[r][col] = float(value);
            t -= value * m[col][3];
        }
        out[r][3] = float(t);
    }
}

void SbWriteModels(CSbNode* root, TArray<uint8_t>* blob) {
    SbVisit(root, [blob](CSbNode* node) {
        for (CSbPlacement* placement : node->m_models) {
            CSbModel& model = *placement->m_model;
            if (model.m_byteOffset != SB_UNWRITTEN)
                continue;
            ASSERT_TEXT(!model.m_solids.empty(), "model.solids.Count()");
            model.m_byteOffset = blob->Count();
            const uint32_t solids = uint32_t(model.m_solids.size());
            BytesPutLe32(blob->Grow(4), solids);
            const uint32_t slots = blob->Count();
            blob->Grow(4 * solids);
            for (uint32_t s = 0; s < solids; ++s) {
                const CSbSolid& solid = model.m_solids[s];
                ASSERT_TEXT(!solid.planes.empty(), "solid.planes.Count()");
                BytesPutLe32(blob->Ptr() + slots + 4 * s, blob->Count());
                BytesPutLe32(blob->Grow(4), solid.flags);
                BytesPutLe32(blob->Grow(4), uint32_t(solid.planes.size()));
                for (const Plane& plane : solid.planes)
                    for (float value : {plane.a, plane.b, plane.c, plane.d})
                        BytesPutLeF32(blob->Grow(4), value);
            }
        }
    });
}

void SbWritePlacements(CSbNode* root, TArray<uint8_t>* blob) {
    SbVisit(root, [blob](CSbNode* node) {
        for (CSbPlacement* placement : node->m_models) {
            if (placement->m_index != SB_UNWRITTEN)
                continue;
            ASSERT_TEXT(blob->Count() % SB_PLACEMENT_BYTES == 0,
                        "buffer->Count() % sizeof(StPlacement) == 0");
            placement->m_index = blob->Count() / SB_PLACEMENT_BYTES;
            ASSERT_TEXT(placement->m_model->m_byteOffset != SB_UNWRITTEN,
                        "placement.model->byteOffset != (unsigned)-1");
            float rows[3][4];
            SbInverse(placement->m_rows, rows);
            uint8_t* out = blob->Grow(SB_PLACEMENT_BYTES);
            BytesPutLe32(out, placement->m_model->m_byteOffset);
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    BytesPutLeF32(out + 4 + 16 * r + 4 * c, rows[r][c]);
            BytesPutLe32(out + 52, placement->m_id);
        }
    });
}

void SbWriteNodes(CSbNode* root, TArray<uint8_t>* blob) {
    SbVisit(root, [blob](CSbNode* node) {
        ASSERT_TEXT(node->m_byteOffset == SB_UNWRITTEN, "node->byteOffset == (unsigned)-1");
        node->m_byteOffset = blob->Count();
        uint8_t* out = blob->Grow(16);
        BytesPutLe32(out, 0);
        BytesPutLe32(out + 4, 0);
        BytesPutLeF32(out + 8, node->m_split);
        BytesPutLe32(out + 12, uint32_t(node->m_models.size()));
        for (CSbPlacement* placement : node->m_models) {
            ASSERT_TEXT(placement->m_index != SB_UNWRITTEN,
                        "node.models[i]->index != (unsigned)-1");
            BytesPutLe32(blob->Grow(4), placement->m_index);
        }
    });
    SbVisit(root, [blob](CSbNode* node) {
        ASSERT_TEXT(node->m_byteOffset != SB_UNWRITTEN, "node->byteOffset != (unsigned)-1");
        for (uint32_t c = 0; c < 2; ++c)
            BytesPutLe32(blob->Ptr() + node->m_byteOffset + 4 * c,
                         node->m_children[c] ? node->m_children[c]->m_byteOffset : 0);
    });
}

// Reads a model's solids once, when it is first named.
void SbReadSolids(CSbModel* model, SightSolidReader reader, void* context) {
    TArray<uint32_t> flags, planeCounts;
    TArray<Plane> planes;
    model->m_hasFile = reader(context, model->GetString(), &flags, &planeCounts, &planes);
    if (!model->m_hasFile)
        return;
    ASSERT_TEXT(flags.Count() == planeCounts.Count(), "flags.Count() == planeCounts.Count()");
    uint32_t next = 0;
    for (uint32_t s = 0; s < flags.Count(); ++s) {
        ASSERT_TEXT(planeCounts[s] <= planes.Count() - next, "planeCounts[s] <= planes.Count()");
        CSbSolid& solid = model->m_solids.emplace_back();
        solid.flags = flags[s] & SB_SOLID_FLAGS;
        solid.planes.assign(planes.Ptr() + next, planes.Ptr() + next + planeCounts[s]);
        next += planeCounts[s];
    }
}

}   // namespace

uint32_t SightSolidCorners(const Plane* planes, uint32_t count, TArray<Vector3>* corners) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            for (uint32_t k = j + 1; k < count; ++k) {
                Vector3 point;
                if (!SbMeet(planes[i], planes[j], planes[k], &point))
                    continue;
                bool inside = true;
                for (uint32_t p = 0; p < count && inside; ++p)
                    inside = SbDot(planes[p], point) + planes[p].d <= SB_CORNER_INSIDE;
                if (inside) {
                    corners->Add(point);
                    ++found;
                }
            }
    return found;
}

bool SightReadModelSolids(void* context, const char16_t* modelName, TArray<uint32_t>* flags,
                          TArray<uint32_t>* planeCounts, TArray<Plane>* planes) {
    const HFile file = ModelOpenCollisionFile(modelName, nullptr);
    if (!file)
        return false;
    ModelReadCollisionHulls(file, flags, planeCounts, planes);
    HandleRelease(file);
    return true;
}

void SightBuildFrom(const SightSource* sources, uint32_t count, const RectF& rect,
                    SightSolidReader reader, void* context, TArray<uint8_t>* nodes,
                    TArray<uint8_t>* placements, TArray<uint8_t>* models) {
    CSbNode root;
    root.m_rect = rect;
    root.m_split = SbMiddle(rect, 0);

    // Models by name, placements in the sources' order.
    THashTable<CSbModel, THashKeyStr> table(HASH_LINK_OFFSET(CSbModel, m_hashLink), 64);
    std::vector<std::unique_ptr<CSbModel>> modelList;
    std::vector<CSbPlacement> built;
    built.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const SightSource& source = sources[i];
        if (source.flags & SIGHT_SOURCE_LEFT_OUT)
            continue;
        const char16_t* name = source.modelName ? source.modelName : u"";
        CSbModel* model = table.Find(THashKeyStr(name));
        if (!model) {
            modelList.push_back(std::make_unique<CSbModel>(name));
            model = modelList.back().get();
            table.Add(model);
            SbReadSolids(model, reader, context);
        }
        CSbPlacement& placement = built.emplace_back();
        placement.m_model = model;
        placement.m_id = source.id;
        ModelBuildRows(source.position, source.first, source.second, source.scale,
                       placement.m_rows);
    }

    // A map rectangle that is not finite holds no placement: the root alone is written.
    if (SbFinite(rect) && std::isfinite(root.m_split))
        for (CSbPlacement& placement : built)
            if (!placement.m_model->m_solids.empty() && SbBounds(&placement))
                SbFile(&root, 0, 0, &placement);

    SbWriteModels(&root, models);
    SbWritePlacements(&root, placements);
    SbWriteNodes(&root, nodes);
}

void SightBuild(Props* props, Zones* zones, const RectF& rect, TArray<uint8_t>* nodes,
                TArray<uint8_t>* placements, TArray<uint8_t>* models) {
    TArray<PropSightRecord> propRecords(128);
    if (props)
        PropsGetSightRecords(props, &propRecords);
    TArray<ZonePlacement> zoneRecords(128);
    if (zones)
        ZonesGetPlacements(zones, SB_ZONE_LEVEL, SB_ZONE_OPTION, &zoneRecords);
    TArray<SightSource> sources(64);
    for (const PropSightRecord& prop : propRecords)
        sources.Add({prop.modelName, prop.position, prop.forward, prop.up, prop.scale, prop.id,
                     prop.flags});
    for (const ZonePlacement& zone : zoneRecords)
        sources.Add(
            {zone.modelName, zone.position, zone.forward, zone.up, zone.scale, SIGHT_NO_ID, 0});
    SightBuildFrom(sources.Ptr(), sources.Count(), rect, SightReadModelSolids, nullptr, nodes,
                   placements, models);
}

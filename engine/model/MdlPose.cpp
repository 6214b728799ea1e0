// Key-frame interpolation and the skeleton pass: the play states become one world matrix per
// skeleton node, stored as the transform slots of the model's renderer models, with the link
// points and the texture transforms placed on the way.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/gr/GrMatrix.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlEffectAnim.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlPose.h"

namespace {

// The renderer keeps 29 nested pushes; a skeleton nested deeper than this is not posed further.
constexpr uint32_t MAX_NODE_DEPTH = 24;

constexpr uint32_t NODE_POP_MASK = 0xFF;
constexpr uint32_t NODE_LINK_SHIFT = 8;
constexpr uint32_t NODE_LINK_MASK = 0x1F;
constexpr uint32_t NODE_NO_SLOT = 0x10000000;
constexpr uint32_t NODE_BILLBOARD = 0x40000000;
constexpr uint32_t NODE_UPRIGHT = 0x80000000;
constexpr uint32_t TEXANIM_MODEL_CLOCK = 0x8000000;
constexpr uint32_t TEXANIM_CENTRED = 0x20000000;

inline int32_t KeyTime(const uint8_t* times, uint32_t i) {
    return int32_t(BytesGetLe32(times + 4 * size_t(i)));
}

// For a time before the last key: the largest lo with key[lo] <= time, found so that
// key[lo] <= time < key[lo + 1] whenever key[0] <= time, even for keys out of order; else 0.
// The halving runs as often as the widest interval needs, so the loop's branch depends on the
// count alone; a step on an interval already down to one key moves nothing (key[lo] <= time).
uint32_t PoseBracket(const uint8_t* times, uint32_t count, int32_t time) {
    uint32_t lo = 0, hi = count - 1;
    for (uint32_t width = count - 1; width > 1; width = (width + 1) / 2) {
        uint32_t mid = lo + (hi - lo) / 2;
        const bool below = KeyTime(times, mid) <= time;
        lo = below ? mid : lo;
        hi = below ? hi : mid;
    }
    return lo;
}

inline Vector4 GetQuat(const uint8_t* p) {
    return {MdlGetF32(p), MdlGetF32(p + 4), MdlGetF32(p + 8), MdlGetF32(p + 12)};
}

inline float Lerp(float a, float b, float f) {
    if (f <= 0.0f)
        return a;
    if (f >= 1.0f)
        return b;
    return a + f * (b - a);
}

Vector3 PoseMix(const Vector3& a, const Vector3& b, float x) {
    return {(1 - x) * a.x + x * b.x, (1 - x) * a.y + x * b.y, (1 - x) * a.z + x * b.z};
}

Vector3 Add(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 Scaled(const Vector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

void Billboard(uint32_t flags) {
    GrTransformRemoveComponents(GR_TRANSFORM_WORLD, GR_MATRIX_REMOVE_ROTATION);
    const ModelView& view = ModelViewGetTop();
    const float(*rows)[4] = (flags & NODE_UPRIGHT) ? view.uprightRows : view.facingRows;
    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

void MultiplyRotation(uint32_t transform, const Vector4& q, const Vector3& position) {
    float rows[3][4];
    QuatToRows(q, position, rows);
    GrTransformMultiplyRows(transform, rows[0], rows[1], rows[2]);
}

// Places the link points of node (the running link index in *link) and the children on them.
void AttachLinkPoints(ModelInstance* model, uint32_t node, uint32_t count, uint32_t* link) {
    const ModelSkeleton* skel = model->m_skel;
    for (uint32_t n = 0; n < count; ++n, ++*link) {
        if (*link >= skel->m_actionPoints.Count() || *link >= model->m_actionPoints.Count())
            return;
        const MdlLinkPoint& source = skel->m_actionPoints[*link];
        if (source.node != node)
            continue;
        MdlModelLinkPoint& row = model->m_actionPoints[*link];
        if (row.children) {
            for (ModelInstance* child : *row.children) {
                if (child->m_flags & MODEL_STATE_OWN_UPDATE) {
                    Vector3 p = source.position;
                    Vector3 dirs[2] = {{0, 1, 0}, {0, 0, -1}};
                    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
                    GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, dirs);
                    child->m_position = p;
                    child->m_forward = dirs[0];
                    child->m_up = dirs[1];
                    child->m_flags |= MODEL_STATE_CHANGED | MODEL_STATE_ORIENTED;
                    IModelTellImpostor(child);
                } else {
                    GrTransformPush(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, source.position);
                    if (child->m_grModel)
                        GrModelSetTransform(child->m_grModel, 0);
                    GrTransformPop(GR_TRANSFORM_WORLD, 1);
                    child->m_position = source.position;
                }
            }
        }
        Vector3 p = source.position;
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &p);
        row.position = p;
        row.linkId = source.id;
        Vector3 forward = {0, 1, 0};
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, &forward);
        row.forward = forward;
        IModelAttachStreakEmitters(model, *link);
    }
}

// The renderer model holds the slots its geometry uses (and the root slot after them): a node
// beyond those places nothing drawn.
void StoreSlot(ModelInstance* model, uint32_t slot) {
    if (slot && slot >= model->m_geom->m_nodeRefCount)
        return;
    if (model->m_grModel)
        GrModelSetTransform(model->m_grModel, slot);
    if ((model->m_flags & MODEL_STATE_SECOND_MODEL) && model->m_grEffectModel)
        GrModelSetTransform(model->m_grEffectModel, slot);
}

const MdlNode& NodeOr(const ModelSkeleton* skel, uint32_t i, const MdlNode& fallback) {
    return i < skel->m_nodes.Count() ? skel->m_nodes[i] : fallback;
}

struct TexAnimTracks {
    uint32_t positionCount, scaleCount;
    const uint8_t *positions, *scales;
};

TexAnimTracks GetTexAnimTracks(const MdlTexAnim& anim) {
    TexAnimTracks t;
    t.positionCount = BytesGetLe16(anim.keys);
    t.scaleCount = BytesGetLe16(anim.keys + 2);
    t.positions = anim.keys + 4;
    t.scales = t.positions + 16 * size_t(t.positionCount);
    return t;
}

void PoseTexture(ModelInstance* model, uint32_t k, float x) {
    const MdlTexAnim& anim = model->m_skel->m_texAnims[k];
    TexAnimTracks t = GetTexAnimTracks(anim);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    int32_t timeA = model->m_mainPlay.time;
    int32_t timeB = model->m_secondPlay.time;
    bool onClock = anim.flags & TEXANIM_MODEL_CLOCK;
    if (onClock) {
        int32_t last = 0;
        if (t.positionCount)
            last = KeyTime(t.positions, t.positionCount - 1);
        if (t.scaleCount && KeyTime(t.scales, t.scaleCount - 1) > last)
            last = KeyTime(t.scales, t.scaleCount - 1);
        timeA = last > 0 ? int32_t(ModelGetClock() % uint32_t(last)) : 0;
    }
    bool blend = x != 0.0f && !onClock;
    auto sample = [&](const uint8_t* track, uint32_t count) {
        Vector3 a, b;
        KeyLerpVec3(track, count, timeA, &a);
        if (blend) {
            KeyLerpVec3(track, count, timeB, &b);
            a = PoseMix(a, b, x);
        }
        return a;
    };
    Vector3 position = anim.baseOffset;
    if (t.positionCount)
        position = Add(position, sample(t.positions, t.positionCount));
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, position);
    if (t.scaleCount)
        GrTransformScale(GR_TRANSFORM_TEXTURE0, sample(t.scales, t.scaleCount));
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {-0.5f, -0.5f, 0});
    if (anim.flags & TEXANIM_CENTRED) {
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {0.5f, 0.5f, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE0, {0.5f, -0.5f, 1});
    }
    if (model->m_grModel)
        GrModelSetTextureTransform(model->m_grModel, k);
}

// The key and quaternion arithmetic, inlined into the pose's per-node loop.
[[gnu::always_inline]] inline float SearchKeys(const uint8_t* keyTimes, uint32_t keyCount,
                                               int32_t time, uint32_t* index) {
    *index = 0;
    if (keyCount < 2 || time <= KeyTime(keyTimes, 0))
        return 0.0f;
    if (time >= KeyTime(keyTimes, keyCount - 1)) {
        *index = keyCount - 2;
        return 1.0f;
    }
    uint32_t lo = PoseBracket(keyTimes, keyCount, time), hi = lo + 1;
    *index = lo;
    int64_t a = KeyTime(keyTimes, lo), b = KeyTime(keyTimes, hi);
    if (b <= a)
        return 0.0f;
    return float(time - a) / float(b - a);
}

[[gnu::always_inline]] inline Vector4 Nlerp(const Vector4& a, const Vector4& b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float tb = dot < 0 ? -t : t;
    float ta = 1.0f - t;
    Vector4 r = {b.x * tb + a.x * ta, b.y * tb + a.y * ta, b.z * tb + a.z * ta,
                 b.w * tb + a.w * ta};
    float n = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    float k;
    if (n >= 0.9f && n <= 1.1f) {
        float m = 3.0f - n;
        k = m * (12.0f - n * m * m) * 0.0625f;
    } else {
        k = n > 0 ? 1.0f / std::sqrt(n) : 0.0f;
    }
    return {r.x * k, r.y * k, r.z * k, r.w * k};
}

// The rotation part of a quaternion's rows, by value so that it can stay in registers.
struct QuatBasis {
    float m[3][3];
};

[[gnu::always_inline]] inline QuatBasis QuatBasisOf(const Vector4& q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}}};
}

[[gnu::always_inline]] inline void QuatRows(const Vector4& q, const Vector3& p, float rows[3][4]) {
    const QuatBasis b = QuatBasisOf(q);
    const float r[3][4] = {{b.m[0][0], b.m[0][1], b.m[0][2], p.x},
                           {b.m[1][0], b.m[1][1], b.m[1][2], p.y},
                           {b.m[2][0], b.m[2][1], b.m[2][2], p.z}};
    std::memcpy(rows, r, sizeof r);
}

[[gnu::always_inline]] inline void LerpVec3Keys(const uint8_t* track, uint32_t keyCount,
                                                int32_t time, Vector3* out) {
    uint32_t i;
    float f = SearchKeys(track, keyCount, time, &i);
    const uint8_t* values = track + 4 * size_t(keyCount);
    Vector3 a = MdlGetVector3(values + 12 * size_t(i));
    if (keyCount < 2) {
        *out = a;
        return;
    }
    Vector3 b = MdlGetVector3(values + 12 * size_t(i + 1));
    *out = {Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f)};
}

// By value, as Nlerp: a quaternion handed back through memory costs a stalled reload.
[[gnu::always_inline]] inline Vector4 LerpQuatKeys(const uint8_t* track, uint32_t keyCount,
                                                   int32_t time) {
    uint32_t i;
    float f = SearchKeys(track, keyCount, time, &i);
    const uint8_t* values = track + 4 * size_t(keyCount);
    Vector4 a = GetQuat(values + 16 * size_t(i));
    if (keyCount < 2 || f <= 0.0f)
        return a;
    Vector4 b = GetQuat(values + 16 * size_t(i + 1));
    return f >= 1.0f ? b : Nlerp(a, b, f);
}

}   // namespace

float KeySearch(const uint8_t* keyTimes, uint32_t keyCount, int32_t time, uint32_t* index) {
    return SearchKeys(keyTimes, keyCount, time, index);
}

uint32_t KeyFloor(const uint8_t* keyTimes, uint32_t keyCount, int32_t time) {
    if (!keyCount)
        return 0;
    if (time >= KeyTime(keyTimes, keyCount - 1))
        return keyCount - 1;
    return PoseBracket(keyTimes, keyCount, time);
}

void KeyLerpVec3(const uint8_t* track, uint32_t keyCount, int32_t time, Vector3* out) {
    LerpVec3Keys(track, keyCount, time, out);
}

void KeyLerpQuat(const uint8_t* track, uint32_t keyCount, int32_t time, Vector4* out) {
    *out = LerpQuatKeys(track, keyCount, time);
}

void QuatNlerp(const Vector4& a, const Vector4& b, float t, Vector4* out) {
    *out = Nlerp(a, b, t);
}

void QuatToRows(const Vector4& q, const Vector3& p, float rows[3][4]) {
    QuatRows(q, p, rows);
}

void QuatNlerpToRows(const Vector4& a, const Vector4& b, float t, float rows[3][4]) {
    QuatRows(Nlerp(a, b, t), {0, 0, 0}, rows);
}

MdlNodeTracks MdlGetNodeTracks(const MdlNode& node) {
    MdlNodeTracks t;
    t.positionCount = BytesGetLe16(node.tracks);
    t.rotationCount = BytesGetLe16(node.tracks + 2);
    t.scaleCount = BytesGetLe16(node.tracks + 4);
    t.positions = node.tracks + 6;
    t.rotations = t.positions + 16 * size_t(t.positionCount);
    t.scales = t.rotations + 20 * size_t(t.rotationCount);
    return t;
}

namespace {

// The pivot, moved by the position track when there is one.
[[gnu::always_inline]] inline Vector3 NodePosition(const MdlNodeTracks& t, const MdlNode& node,
                                                   int32_t time) {
    if (!t.positionCount)
        return node.pivot;
    Vector3 v;
    LerpVec3Keys(t.positions, t.positionCount, time, &v);
    return Add(node.pivot, v);
}

}   // namespace

bool IModelNodeEnter(uint32_t flags, uint32_t* depth) {
    uint32_t pop = flags & NODE_POP_MASK;
    if (pop > *depth || (!pop && *depth >= MAX_NODE_DEPTH))
        return false;
    if (pop) {
        GrTransformRestore(GR_TRANSFORM_WORLD, pop);
        *depth -= pop - 1;
    } else {
        GrTransformPush(GR_TRANSFORM_WORLD);
        ++*depth;
    }
    return true;
}

void NodeEvaluate(uint32_t transform, int32_t time, const MdlNode& node) {
    MdlNodeTracks t = MdlGetNodeTracks(node);
    const Vector3 pos = NodePosition(t, node, time);
    if (t.rotationCount) {
        MultiplyRotation(transform, LerpQuatKeys(t.rotations, t.rotationCount, time), pos);
    } else {
        GrTransformTranslate(transform, pos);
    }
    if (node.flags >= NODE_BILLBOARD)
        Billboard(node.flags);
    if (t.scaleCount) {
        Vector3 s;
        LerpVec3Keys(t.scales, t.scaleCount, time, &s);
        GrTransformScale(transform, s);
    }
}

void NodeEvaluateBound(uint32_t transform, int32_t time, const MdlNode& node) {
    if (node.flags >= NODE_BILLBOARD) {
        NodeEvaluate(transform, time, node);
        GrTransformTranslate(transform, Scaled(node.pivot, -1));
        return;
    }
    // One multiplication: [R S | pos - R S pivot], the node's matrix with the bind pose's pivot
    // taken back.
    MdlNodeTracks t = MdlGetNodeTracks(node);
    const Vector3 pos = NodePosition(t, node, time);
    // Held in registers from the keys to the stored product: rows written element by element and
    // read back whole would stall on their way through memory.
    QuatBasis r = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (t.rotationCount)
        r = QuatBasisOf(LerpQuatKeys(t.rotations, t.rotationCount, time));
    if (t.scaleCount) {
        Vector3 v;
        LerpVec3Keys(t.scales, t.scaleCount, time, &v);
        for (auto& row : r.m) {
            row[0] *= v.x;
            row[1] *= v.y;
            row[2] *= v.z;
        }
    }
    const Vector3& p = node.pivot;
    const float(*m)[3] = r.m;
    const GrMatrix local = {
        {{m[0][0], m[0][1], m[0][2], pos.x - (m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z)},
         {m[1][0], m[1][1], m[1][2], pos.y - (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z)},
         {m[2][0], m[2][1], m[2][2], pos.z - (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z)}},
        GR_MATRIX_ROTATION};
    GrTransformSetProduct(transform, local);
}

void NodeEvaluateBlend(uint32_t transform, int32_t timeA, int32_t timeB, float x,
                       const MdlNode& nodeA, const MdlNode& nodeB) {
    MdlNodeTracks a = MdlGetNodeTracks(nodeA);
    MdlNodeTracks b = MdlGetNodeTracks(nodeB);
    Vector3 pos = nodeA.pivot;
    Vector3 v;
    if (a.positionCount) {
        LerpVec3Keys(a.positions, a.positionCount, timeA, &v);
        pos = Add(pos, Scaled(v, 1 - x));
    }
    if (b.positionCount) {
        LerpVec3Keys(b.positions, b.positionCount, timeB, &v);
        pos = Add(pos, Scaled(v, x));
    }
    if (a.rotationCount || b.rotationCount) {
        Vector4 qa = {0, 0, 0, 1}, qb = {0, 0, 0, 1};
        if (a.rotationCount)
            qa = LerpQuatKeys(a.rotations, a.rotationCount, timeA);
        if (b.rotationCount)
            qb = LerpQuatKeys(b.rotations, b.rotationCount, timeB);
        MultiplyRotation(transform, Nlerp(qa, qb, x), pos);
    } else {
        GrTransformTranslate(transform, pos);
    }
    if (nodeA.flags >= NODE_BILLBOARD)
        Billboard(nodeA.flags);
    if (a.scaleCount || b.scaleCount) {
        Vector3 sa = {1, 1, 1}, sb = {1, 1, 1};
        if (a.scaleCount)
            LerpVec3Keys(a.scales, a.scaleCount, timeA, &sa);
        if (b.scaleCount)
            LerpVec3Keys(b.scales, b.scaleCount, timeB, &sb);
        GrTransformScale(transform, PoseMix(sa, sb, x));
    }
}

ModelSkeleton* IModelSequenceSkeleton(const ModelInstance* model, const MdlSequence* sequence) {
    if (!sequence || !sequence->skeletonIndex)
        return model->m_skel;
    uint32_t k = sequence->skeletonIndex - 1;
    return k < model->m_skel->m_lineage.Count() ? model->m_skel->m_lineage[k] : nullptr;
}

void IModelPose(ModelInstance* model, float x) {
    ModelSkeleton* skel = model->m_skel;
    ModelSkeleton* a = IModelSequenceSkeleton(model, model->m_mainPlay.sequence);
    ModelSkeleton* b = x != 0.0f ? IModelSequenceSkeleton(model, model->m_secondPlay.sequence) : a;
    if (!a || !b)
        return;
    const int32_t timeA = model->m_mainPlay.time;
    const int32_t timeB = model->m_secondPlay.time;
    const TArray<MdlPartialState>& partials = model->m_partials;
    uint32_t nextPartial = 0;
    uint32_t depth = 0;
    uint32_t slot = 0;
    uint32_t link = 0;
    for (uint32_t i = 0; i < skel->m_nodeCount; ++i) {
        const MdlNode& node = skel->m_nodes[i];
        if (!IModelNodeEnter(node.flags, &depth))
            break;   // nesting the file gets wrong: the pose stops here
        const MdlNode& nodeA = NodeOr(a, i, node);
        const uint32_t links = (node.flags >> NODE_LINK_SHIFT) & NODE_LINK_MASK;
        bool bound = false;
        while (nextPartial < partials.Count() && partials[nextPartial].node < i)
            ++nextPartial;
        if (nextPartial < partials.Count() && partials[nextPartial].node == i) {
            for (; nextPartial < partials.Count() && partials[nextPartial].node == i;
                 ++nextPartial) {
                const MdlPartialState& partial = partials[nextPartial];
                ModelSkeleton* p = IModelSequenceSkeleton(model, partial.sequence);
                NodeEvaluateBlend(GR_TRANSFORM_WORLD, timeA, partial.time, partial.weight, nodeA,
                                  p ? NodeOr(p, i, node) : nodeA);
            }
        } else if (x != 0.0f) {
            NodeEvaluateBlend(GR_TRANSFORM_WORLD, timeA, timeB, x, nodeA, NodeOr(b, i, node));
        } else if (!links && nodeA.pivot.x == node.pivot.x && nodeA.pivot.y == node.pivot.y &&
                   nodeA.pivot.z == node.pivot.z) {
            NodeEvaluateBound(GR_TRANSFORM_WORLD, timeA, nodeA);
            bound = true;
        } else {
            NodeEvaluate(GR_TRANSFORM_WORLD, timeA, nodeA);
        }
        if (links)
            AttachLinkPoints(model, i, links, &link);
        if (!bound)
            GrTransformTranslate(GR_TRANSFORM_WORLD, Scaled(node.pivot, -1));
        if (!(node.flags & NODE_NO_SLOT))
            StoreSlot(model, slot++);
    }
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
    for (uint32_t k = 0; k < skel->m_texAnimCount && k < skel->m_texAnims.Count(); ++k)
        PoseTexture(model, k, x);
}

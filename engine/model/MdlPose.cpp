// Key-frame interpolation and the skeleton pass: the play states become one world matrix per
// skeleton node, stored as the transform slots of the model's renderer models, with the link
// points and the texture transforms placed on the way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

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
constexpr uint32_t NODE_LIGHT = 0x4000000;
constexpr uint32_t NODE_NO_SLOT = 1u << 28;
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

// The cloud emitters on a link point emit from its place in the world.
void PlaceCloudEmitters(ModelInstance* model, uint32_t link, const Vector3& position) {
    const ModelGeometry* geom = model->m_geom;
    const TArray<MdlCloudSlot>& clouds = model->m_effects.clouds;
    for (uint32_t e = 0; e < geom->m_emitterCount; ++e) {
        const uint8_t* record = geom->m_emitters.Ptr() + size_t(e) * MDL_EMITTER_BYTES;
        const uint32_t cloud = geom->m_emitterClouds[e];
        if (record[16] != link || cloud >= clouds.Count() || !clouds[cloud].cloud)
            continue;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, position);
        GrCloudSetEmitterTransform(clouds[cloud].cloud, geom->m_emitterOrdinals[e]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

// A node's light: the next light record of the geometry (*light counts them), its vector placed
// by the world transform. A directional light (kind 1) takes it as its direction, the point
// lights every other kind makes as their position.
void PlaceLight(ModelInstance* model, uint32_t* light) {
    const uint32_t i = (*light)++;
    const ModelGeometry* geom = model->m_geom;
    if (i >= geom->m_lights.Count() || i >= model->m_lights.Count() || !model->m_lights[i])
        return;
    const MdlLight& record = geom->m_lights[i];
    const float v[3] = {record.vector.x, record.vector.y, record.vector.z};
    if (record.kind == 1)
        GrLightSetDirection(model->m_lights[i], v, 1);
    else
        GrLightSetPosition(model->m_lights[i], v, 1);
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
        PlaceCloudEmitters(model, *link, source.position);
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

// A key interval and its fraction as the quotient still to be taken: num / den.
struct KeyInterval {
    uint32_t index;
    float num, den;
};

// SearchKeys starting from the interval of the previous pose (*hint), or the one after it, before
// it halves: a model's time moves forward a frame at a time. For keys in order the interval is the
// one SearchKeys finds, and the quotient its fraction, to the bit.
[[gnu::always_inline]] inline KeyInterval IntervalFrom(const uint8_t* keyTimes, uint32_t keyCount,
                                                       int32_t time, uint16_t* hint) {
    if (keyCount < 2 || time <= KeyTime(keyTimes, 0))
        return {0, 0.0f, 1.0f};
    if (time >= KeyTime(keyTimes, keyCount - 1))
        return {keyCount - 2, 1.0f, 1.0f};
    auto brackets = [&](uint32_t k) {
        return k + 1 < keyCount && KeyTime(keyTimes, k) <= time && time < KeyTime(keyTimes, k + 1);
    };
    uint32_t lo = *hint;
    if (!brackets(lo)) {
        lo = lo + 1;
        if (!brackets(lo))
            lo = PoseBracket(keyTimes, keyCount, time);
    }
    *hint = uint16_t(lo);
    int64_t a = KeyTime(keyTimes, lo), b = KeyTime(keyTimes, lo + 1);
    if (b <= a)
        return {lo, 0.0f, 1.0f};
    return {lo, float(time - a), float(b - a)};
}

[[gnu::always_inline]] inline float SearchKeysFrom(const uint8_t* keyTimes, uint32_t keyCount,
                                                   int32_t time, uint16_t* hint, uint32_t* index) {
    const KeyInterval k = IntervalFrom(keyTimes, keyCount, time, hint);
    *index = k.index;
    return k.num / k.den;
}

// Where a key search starts: nowhere (a full search) or from a remembered interval.
struct KeyStart {
    uint16_t* hint;
};

[[gnu::always_inline]] inline float FindKeys(const uint8_t* keyTimes, uint32_t keyCount,
                                             int32_t time, KeyStart start, uint32_t* index) {
    return start.hint ? SearchKeysFrom(keyTimes, keyCount, time, start.hint, index)
                      : SearchKeys(keyTimes, keyCount, time, index);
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
                                                int32_t time, Vector3* out,
                                                KeyStart start = {nullptr}) {
    uint32_t i;
    float f = FindKeys(track, keyCount, time, start, &i);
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
                                                   int32_t time, KeyStart start = {nullptr}) {
    uint32_t i;
    float f = FindKeys(track, keyCount, time, start, &i);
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
                                                   int32_t time, KeyStart start = {nullptr}) {
    if (!t.positionCount)
        return node.pivot;
    Vector3 v;
    LerpVec3Keys(t.positions, t.positionCount, time, &v, start);
    return Add(node.pivot, v);
}

// Four floats in one register: a matrix row.
typedef float PoseRow __attribute__((vector_size(16)));

inline PoseRow PoseLoadRow(const float* p) {
    PoseRow v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A matrix's rows held in registers on their way from one product to the next.
struct PoseRows {
    PoseRow r[3];
};

[[gnu::always_inline]] inline PoseRows PoseLoadRows(const GrMatrix& m) {
    return {{PoseLoadRow(m.m[0]), PoseLoadRow(m.m[1]), PoseLoadRow(m.m[2])}};
}

[[gnu::always_inline]] inline void PoseStore(const PoseRows& rows, uint32_t flags, GrMatrix* out) {
    for (int i = 0; i < 3; ++i)
        std::memcpy(out->m[i], &rows.r[i], sizeof rows.r[i]);
    out->flags = flags;
}

// a times the rows b, with GrMatrixMultiply's sums in its order (the lanes without a translation
// add -0, which leaves every value as it is).
[[gnu::always_inline]] inline PoseRows PoseProductRows(const GrMatrix& a, const float (*b)[4]) {
    const PoseRow b0 = PoseLoadRow(b[0]), b1 = PoseLoadRow(b[1]), b2 = PoseLoadRow(b[2]);
    PoseRows out;
    for (int i = 0; i < 3; ++i) {
        const float* r = a.m[i];
        PoseRow v = PoseRow{r[0], r[0], r[0], r[0]} * b0 + PoseRow{r[1], r[1], r[1], r[1]} * b1;
        v = v + PoseRow{r[2], r[2], r[2], r[2]} * b2;
        out.r[i] = v + PoseRow{-0.0f, -0.0f, -0.0f, r[3]};
    }
    return out;
}

// GrMatrixPostTranslate's sums: the translation moved along the matrix's axes.
[[gnu::always_inline]] inline PoseRows PoseMoved(const PoseRows& m, const Vector3& p) {
    PoseRows out = m;
    for (int i = 0; i < 3; ++i)
        out.r[i][3] = m.r[i][0] * p.x + m.r[i][1] * p.y + m.r[i][2] * p.z + m.r[i][3];
    return out;
}

// The start of a node's track k (0 position, 1 rotation, 2 scale) among its three hints, if any.
inline KeyStart TrackStart(uint16_t* hints, uint32_t k) {
    return {hints ? hints + k : nullptr};
}

// NodeEvaluateBound's rows: [R S | pos - R S pivot]; hints: null, or the node's three.
[[gnu::always_inline]] inline void BoundRows(const MdlNode& node, int32_t time, uint16_t* hints,
                                             float rows[3][4]) {
    const MdlNodeTracks t = MdlGetNodeTracks(node);
    const Vector3 pos = NodePosition(t, node, time, TrackStart(hints, 0));
    QuatBasis r = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (t.rotationCount)
        r = QuatBasisOf(LerpQuatKeys(t.rotations, t.rotationCount, time, TrackStart(hints, 1)));
    if (t.scaleCount) {
        Vector3 v;
        LerpVec3Keys(t.scales, t.scaleCount, time, &v, TrackStart(hints, 2));
        for (auto& row : r.m) {
            row[0] *= v.x;
            row[1] *= v.y;
            row[2] *= v.z;
        }
    }
    const Vector3& p = node.pivot;
    const float(*m)[3] = r.m;
    const float local[3][4] = {
        {m[0][0], m[0][1], m[0][2], pos.x - (m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z)},
        {m[1][0], m[1][1], m[1][2], pos.y - (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z)},
        {m[2][0], m[2][1], m[2][2], pos.z - (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z)}};
    std::memcpy(rows, local, sizeof local);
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
    GrMatrix local;
    BoundRows(node, time, nullptr, local.m);
    local.flags = GR_MATRIX_ROTATION;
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

namespace {

// The skeleton pass in blocks of nodes: first each node's keys (PoseGather), where a node whose
// keys hold the identity takes its rows at once (PoseStillRows); then the quaternion blends and
// the rows of the turning nodes, four at once, lane by lane the same operations as the single-node
// code above and so the same values to the bit (PoseRowsOfFour); then the products down the
// hierarchy (MdlPoseSkeleton).
constexpr uint32_t POSE_BLOCK = 16;

enum : uint8_t {
    POSE_BOUND,          // [R S | pos - R S pivot], its pivot taken back in the one product
    POSE_FRAME,          // [R | pos], then the pivot taken back: link points and lights sit in it
    POSE_FRAME_MOVE,     // a frame without rotation keys: the parent moved by pos
    POSE_ON_THE_STACK,   // billboards and scaled frames
};

struct CPoseBlock {
    // The turning nodes, four lanes at a time: per lane, four floats at each pointer (the fourth
    // unused): the two keys (the second read only when it is a key), the scale, the pivot the
    // bound rows take back and the position; the fraction between the keys as num / den; whether
    // the rows are a frame's; the node in the block the rows are for (POSE_BLOCK for none).
    const float *qa[POSE_BLOCK], *qb[POSE_BLOCK];
    const float *scale[POSE_BLOCK], *pivot[POSE_BLOCK], *pos[POSE_BLOCK];
    alignas(16) float num[POSE_BLOCK], den[POSE_BLOCK];
    int32_t frame[POSE_BLOCK];
    uint32_t node[POSE_BLOCK];
    uint32_t lanes;
    // Per node: positions and scales the keys move, and its rows as the product takes them (one
    // more for the lanes of no node).
    alignas(16) float moved[POSE_BLOCK][4], scaled[POSE_BLOCK][4];
    const float* at[POSE_BLOCK];   // the position
    alignas(16) float rows[POSE_BLOCK + 1][3][4];
    uint8_t kind[POSE_BLOCK];
};

// Without rotation keys the identity, whose rows are the identity's to the bit; without scale
// keys 1, which multiplies nothing away.
constexpr float POSE_UNIT_QUAT[4] = {0, 0, 0, 1};
constexpr float POSE_UNIT_SCALE[4] = {1, 1, 1, 1};
static_assert(sizeof(MdlNode::pivot) + sizeof(MdlNode::flags) == 16 &&
              offsetof(MdlNode, flags) == sizeof(Vector3));
static_assert(std::endian::native == std::endian::little);   // keys are read as they lie

inline bool PoseIsUnit(const float* q) {
    return std::memcmp(q, POSE_UNIT_QUAT, sizeof POSE_UNIT_QUAT) == 0;
}

// The rows of a node held still: the identity's basis, scaled, and the bound translation, in the
// order of the four-lane code (so to the bit what it would give).
void PoseStillRows(const float* scale, const float* pivot, const float* pos, bool frame,
                   float rows[3][4]) {
    // Column j of the scaled basis, one row a lane.
    const PoseRow s = PoseLoadRow(scale), p = PoseLoadRow(pivot), at = PoseLoadRow(pos);
    __m128 c0 = PoseRow{1, 0, 0, 0} * PoseRow{s[0], s[0], s[0], s[0]};
    __m128 c1 = PoseRow{0, 1, 0, 0} * PoseRow{s[1], s[1], s[1], s[1]};
    __m128 c2 = PoseRow{0, 0, 1, 0} * PoseRow{s[2], s[2], s[2], s[2]};
    __m128 c3 = at;
    if (!frame) {
        const PoseRow a = c0, b = c1, c = c2;
        c3 = at - (a * PoseRow{p[0], p[0], p[0], p[0]} + b * PoseRow{p[1], p[1], p[1], p[1]} +
                   c * PoseRow{p[2], p[2], p[2], p[2]});
    }
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    std::memcpy(rows[0], &c0, sizeof c0);
    std::memcpy(rows[1], &c1, sizeof c1);
    std::memcpy(rows[2], &c2, sizeof c2);
}

// The kind of a node's matrix: link points and lights sit in the node's frame, before the pivot is
// taken back, and a node following another pivot than its own takes its own back separately.
uint8_t PoseKindOf(const MdlNode& node, const MdlNode& source, const MdlNodeTracks& t) {
    const bool framed =
        ((node.flags >> NODE_LINK_SHIFT) & NODE_LINK_MASK) || (node.flags & NODE_LIGHT);
    const bool samePivot = source.pivot.x == node.pivot.x && source.pivot.y == node.pivot.y &&
                           source.pivot.z == node.pivot.z;
    if (source.flags >= NODE_BILLBOARD || ((framed || !samePivot) && t.scaleCount))
        return POSE_ON_THE_STACK;
    if (framed || !samePivot)
        return t.rotationCount ? POSE_FRAME : POSE_FRAME_MOVE;
    return POSE_BOUND;
}

[[gnu::always_inline]] inline void PoseGather(const MdlPoseNode& p, int32_t time, uint16_t* hints,
                                              CPoseBlock* b, uint32_t k) {
    const uint8_t kind = p.kind;
    b->kind[k] = kind;
    // The pivot is followed by the flags: four floats to read.
    const float* pivot = &p.source->pivot.x;
    const float* pos = pivot;
    if (p.positionCount) {
        Vector3 v;
        LerpVec3Keys(p.positions, p.positionCount, time, &v, TrackStart(hints, 0));
        const Vector3 moved = Add(p.source->pivot, v);
        b->moved[k][0] = moved.x;
        b->moved[k][1] = moved.y;
        b->moved[k][2] = moved.z;
        b->moved[k][3] = 0;
        pos = b->moved[k];
    }
    b->at[k] = pos;
    if (kind == POSE_ON_THE_STACK || kind == POSE_FRAME_MOVE)
        return;
    const float* scale = POSE_UNIT_SCALE;
    if (p.scaleCount) {   // bound nodes only: the other kinds with scales go on the stack
        Vector3 v;
        LerpVec3Keys(p.scales, p.scaleCount, time, &v, TrackStart(hints, 2));
        b->scaled[k][0] = v.x;
        b->scaled[k][1] = v.y;
        b->scaled[k][2] = v.z;
        b->scaled[k][3] = 0;
        scale = b->scaled[k];
    }
    const float *qa = POSE_UNIT_QUAT, *qb = POSE_UNIT_QUAT;
    KeyInterval interval = {0, 0.0f, 1.0f};
    if (p.rotationCount) {
        interval = IntervalFrom(p.rotationTimes, p.rotationCount, time, hints + 1);
        qa = qb = reinterpret_cast<const float*>(p.rotationValues + 16 * size_t(interval.index));
        if (p.rotationCount >= 2)
            qb = qa + 4;
    }
    // Whichever of the keys or their blend the node takes, two identities give the identity to
    // the bit (w blends as t + (1 - t), which rounds to 1): a node held still needs no blend.
    if (PoseIsUnit(qa) && PoseIsUnit(qb)) {
        PoseStillRows(scale, pivot, pos, kind == POSE_FRAME, b->rows[k]);
        return;
    }
    const uint32_t j = b->lanes++;
    b->qa[j] = qa;
    b->qb[j] = qb;
    b->num[j] = interval.num;
    b->den[j] = interval.den;
    b->scale[j] = scale;
    b->pivot[j] = pivot;
    b->pos[j] = pos;
    b->frame[j] = kind == POSE_FRAME ? -1 : 0;
    b->node[j] = k;
}

// A lane of no node: the identity.
void PosePad(CPoseBlock* b, uint32_t j) {
    b->qa[j] = b->qb[j] = POSE_UNIT_QUAT;
    b->num[j] = 0;
    b->den[j] = 1;
    b->scale[j] = POSE_UNIT_SCALE;
    b->pivot[j] = b->pos[j] = POSE_UNIT_QUAT;
    b->frame[j] = 0;
    b->node[j] = POSE_BLOCK;
}

typedef int32_t PoseMask __attribute__((vector_size(16)));

inline PoseRow PoseLanes(const float* p) {
    return PoseLoadRow(p);
}

// Four lanes' values, four floats at each pointer, as one register per component.
[[gnu::always_inline]] inline void PoseTranspose(const float* const* p, PoseRow* x, PoseRow* y,
                                                 PoseRow* z, PoseRow* w) {
    __m128 r0 = PoseLoadRow(p[0]), r1 = PoseLoadRow(p[1]), r2 = PoseLoadRow(p[2]);
    __m128 r3 = PoseLoadRow(p[3]);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    *x = r0;
    *y = r1;
    *z = r2;
    *w = r3;
}

inline PoseRow PoseSplat(float v) {
    return PoseRow{v, v, v, v};
}

inline PoseRow PoseSelect(PoseMask m, PoseRow yes, PoseRow no) {
    return m ? yes : no;
}

// Lanes k .. k + 3 of the turning nodes: LerpQuatKeys' choice of a, b or their Nlerp, QuatBasisOf,
// the scale and the bound translation, each operation in the single-node code's order.
void PoseRowsOfFour(CPoseBlock* b, uint32_t k) {
    PoseRow ax, ay, az, aw, bx, by, bz, bw, sx, sy, sz, px, py, pz, qx, qy, qz, unused;
    PoseTranspose(b->qa + k, &ax, &ay, &az, &aw);
    PoseTranspose(b->qb + k, &bx, &by, &bz, &bw);
    const PoseRow t = PoseLanes(&b->num[k]) / PoseLanes(&b->den[k]);
    const PoseRow zero = PoseSplat(0.0f), one = PoseSplat(1.0f);
    const PoseRow dot = ax * bx + ay * by + az * bz + aw * bw;
    const PoseRow tb = PoseSelect(dot < zero, -t, t);
    const PoseRow ta = one - t;
    const PoseRow rx = bx * tb + ax * ta, ry = by * tb + ay * ta;
    const PoseRow rz = bz * tb + az * ta, rw = bw * tb + aw * ta;
    const PoseRow n = rx * rx + ry * ry + rz * rz + rw * rw;
    const PoseMask near = (n >= PoseSplat(0.9f)) & (n <= PoseSplat(1.1f));
    const PoseRow m = PoseSplat(3.0f) - n;
    PoseRow scale = m * (PoseSplat(12.0f) - n * m * m) * PoseSplat(0.0625f);
    for (int lane = 0; lane < 4; ++lane) {
        if (!near[lane])
            scale[lane] = n[lane] > 0 ? 1.0f / std::sqrt(n[lane]) : 0.0f;
    }
    const PoseMask takeA = t <= zero, takeB = t >= one;
    const PoseRow x = PoseSelect(takeA, ax, PoseSelect(takeB, bx, rx * scale));
    const PoseRow y = PoseSelect(takeA, ay, PoseSelect(takeB, by, ry * scale));
    const PoseRow z = PoseSelect(takeA, az, PoseSelect(takeB, bz, rz * scale));
    const PoseRow w = PoseSelect(takeA, aw, PoseSelect(takeB, bw, rw * scale));
    const PoseRow two = PoseSplat(2.0f);
    PoseRow r[3][3] = {{one - two * (y * y + z * z), two * (x * y + z * w), two * (x * z - y * w)},
                       {two * (x * y - z * w), one - two * (x * x + z * z), two * (y * z + x * w)},
                       {two * (x * z + y * w), two * (y * z - x * w), one - two * (x * x + y * y)}};
    PoseTranspose(b->scale + k, &sx, &sy, &sz, &unused);
    for (auto& row : r) {
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
    PoseTranspose(b->pivot + k, &px, &py, &pz, &unused);
    PoseTranspose(b->pos + k, &qx, &qy, &qz, &unused);
    const PoseRow pos[3] = {qx, qy, qz};
    PoseRow column[3];
    for (int i = 0; i < 3; ++i)
        column[i] = pos[i] - (r[i][0] * px + r[i][1] * py + r[i][2] * pz);
    // Frames keep their position as the translation.
    PoseMask frame;
    std::memcpy(&frame, &b->frame[k], sizeof frame);
    for (int i = 0; i < 3; ++i) {
        __m128 c0 = r[i][0], c1 = r[i][1], c2 = r[i][2];
        __m128 c3 = PoseSelect(frame, pos[i], column[i]);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        std::memcpy(b->rows[b->node[k]][i], &c0, sizeof c0);
        std::memcpy(b->rows[b->node[k + 1]][i], &c1, sizeof c1);
        std::memcpy(b->rows[b->node[k + 2]][i], &c2, sizeof c2);
        std::memcpy(b->rows[b->node[k + 3]][i], &c3, sizeof c3);
    }
}

}   // namespace

void MdlPosePlanNodes(const MdlPoseNodes& nodes, MdlPoseNode* out) {
    for (uint32_t i = 0; i < nodes.count; ++i) {
        const MdlNode& node = nodes.nodes[i];
        const MdlNode& source = i < nodes.sourceCount ? nodes.source[i] : node;
        const MdlNodeTracks t = MdlGetNodeTracks(source);
        MdlPoseNode& p = out[i];
        p.source = &source;
        p.positions = t.positionCount ? t.positions : nullptr;
        p.rotationTimes = t.rotationCount ? t.rotations : nullptr;
        p.rotationValues = t.rotationCount ? t.rotations + 4 * size_t(t.rotationCount) : nullptr;
        p.scales = t.scaleCount ? t.scales : nullptr;
        // The counts are u16 in the file.
        p.positionCount = uint16_t(t.positionCount);
        p.rotationCount = uint16_t(t.rotationCount);
        p.scaleCount = uint16_t(t.scaleCount);
        p.kind = PoseKindOf(node, source, t);
        p.pop = uint8_t(node.flags & NODE_POP_MASK);
        p.back = Scaled(node.pivot, -1);
    }
}

uint32_t MdlPoseSkeleton(const MdlPoseNode* nodes, uint32_t nodeCount, int32_t time,
                         const GrMatrix& root, GrMatrix* world, GrMatrix* frames, uint16_t* keys) {
    // The node whose matrix each push saved (-1: the root), as the transform stack would hold it.
    int32_t saved[MAX_NODE_DEPTH];
    uint32_t depth = 0;
    int32_t previous = -1;
    bool pushed = false;
    CPoseBlock block;
    uint32_t i = 0;
    bool stopped = false;
    for (uint32_t first = 0; first < nodeCount && !stopped; first += POSE_BLOCK) {
        const uint32_t count = std::min(POSE_BLOCK, nodeCount - first);
        block.lanes = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t n = first + k;
            PoseGather(nodes[n], time, keys + 3 * size_t(n), &block, k);
        }
        for (uint32_t j = block.lanes; j < (block.lanes + 3) / 4 * 4; ++j)
            PosePad(&block, j);
        for (uint32_t j = 0; j < block.lanes; j += 4)
            PoseRowsOfFour(&block, j);
        for (uint32_t k = 0; k < count; ++k, ++i) {
            const MdlPoseNode& node = nodes[i];
            const uint32_t pop = node.pop;
            if (pop > depth || (!pop && depth >= MAX_NODE_DEPTH)) {
                stopped = true;   // nesting the file gets wrong: the pose stops here
                break;
            }
            int32_t parentIndex = previous;
            if (pop) {
                parentIndex = saved[depth - pop];
                depth -= pop - 1;
            } else {
                saved[depth++] = previous;
            }
            previous = int32_t(i);
            const GrMatrix& parent = parentIndex < 0 ? root : world[parentIndex];
            const Vector3& back = node.back;
            switch (block.kind[k]) {
                case POSE_BOUND:
                    PoseStore(PoseProductRows(parent, block.rows[k]),
                              parent.flags | GR_MATRIX_ROTATION, &world[i]);
                    break;
                case POSE_FRAME: {
                    const PoseRows frame = PoseProductRows(parent, block.rows[k]);
                    PoseStore(frame, parent.flags | GR_MATRIX_ROTATION, &frames[i]);
                    PoseStore(PoseMoved(frame, back), parent.flags | GR_MATRIX_ROTATION, &world[i]);
                    break;
                }
                case POSE_FRAME_MOVE: {
                    const float* pos = block.at[k];
                    const PoseRows frame =
                        PoseMoved(PoseLoadRows(parent), {pos[0], pos[1], pos[2]});
                    PoseStore(frame, parent.flags, &frames[i]);
                    PoseStore(PoseMoved(frame, back), parent.flags, &world[i]);
                    break;
                }
                default:
                    if (!pushed)
                        GrTransformPush(GR_TRANSFORM_WORLD);
                    pushed = true;
                    GrTransformSet(GR_TRANSFORM_WORLD, &parent);
                    NodeEvaluate(GR_TRANSFORM_WORLD, time, *node.source);
                    frames[i] = *GrTransformGet(GR_TRANSFORM_WORLD);
                    GrTransformTranslate(GR_TRANSFORM_WORLD, back);
                    world[i] = *GrTransformGet(GR_TRANSFORM_WORLD);
                    break;
            }
        }
    }
    if (pushed)
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return i;
}

namespace {

void PoseTextures(ModelInstance* model, float x) {
    const ModelSkeleton* skel = model->m_skel;
    for (uint32_t k = 0; k < skel->m_texAnimCount && k < skel->m_texAnims.Count(); ++k)
        PoseTexture(model, k, x);
}

// The main play state alone: the skeleton posed into the model's arrays, then the link points
// and slots placed from them.
void PoseMainState(ModelInstance* model, const ModelSkeleton* main) {
    const ModelSkeleton* skel = model->m_skel;
    const uint32_t count = skel->m_nodeCount;
    if (model->m_poseKeys.Count() != 3 * count) {
        model->m_poseKeys.SetCount(3 * count);
        for (uint16_t& key : model->m_poseKeys)
            key = 0;
        model->m_poseMatrices.SetCount(2 * count);
    }
    // The skeletons' nodes do not change once loaded (a composite's rebuild, which replaces them,
    // drops the plan): what the pass reads of them holds until the main sequence moves to another
    // skeleton of the lineage.
    if (model->m_posePlanSkeleton != main || model->m_posePlan.Count() != count) {
        model->m_posePlan.SetCount(count);
        MdlPosePlanNodes({skel->m_nodes.Ptr(), count, main->m_nodes.Ptr(), main->m_nodes.Count()},
                         model->m_posePlan.Ptr());
        model->m_posePlanSkeleton = main;
    }
    GrMatrix* world = model->m_poseMatrices.Ptr();
    GrMatrix* frames = world + count;
    const GrMatrix root = *GrTransformGet(GR_TRANSFORM_WORLD);
    const uint32_t posed = MdlPoseSkeleton(model->m_posePlan.Ptr(), count, model->m_mainPlay.time,
                                           root, world, frames, model->m_poseKeys.Ptr());
    GrTransformPush(GR_TRANSFORM_WORLD);
    uint32_t slot = 0, link = 0, light = 0;
    for (uint32_t i = 0; i < posed; ++i) {
        const uint32_t flags = skel->m_nodes[i].flags;
        const uint32_t links = (flags >> NODE_LINK_SHIFT) & NODE_LINK_MASK;
        if (links || (flags & NODE_LIGHT))
            GrTransformSet(GR_TRANSFORM_WORLD, &frames[i]);
        if (flags & NODE_LIGHT)
            PlaceLight(model, &light);
        if (links)
            AttachLinkPoints(model, i, links, &link);
        if (!(flags & NODE_NO_SLOT)) {
            GrTransformSet(GR_TRANSFORM_WORLD, &world[i]);
            StoreSlot(model, slot++);
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}   // namespace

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
    if (x == 0.0f && !partials.Count()) {
        PoseMainState(model, a);
        PoseTextures(model, x);
        return;
    }
    uint32_t nextPartial = 0;
    uint32_t depth = 0;
    uint32_t slot = 0;
    uint32_t link = 0;
    uint32_t light = 0;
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
        } else if (!links && !(node.flags & NODE_LIGHT) && nodeA.pivot.x == node.pivot.x &&
                   nodeA.pivot.y == node.pivot.y && nodeA.pivot.z == node.pivot.z) {
            NodeEvaluateBound(GR_TRANSFORM_WORLD, timeA, nodeA);
            bound = true;
        } else {
            NodeEvaluate(GR_TRANSFORM_WORLD, timeA, nodeA);
        }
        if (node.flags & NODE_LIGHT)
            PlaceLight(model, &light);
        if (links)
            AttachLinkPoints(model, i, links, &link);
        if (!bound)
            GrTransformTranslate(GR_TRANSFORM_WORLD, Scaled(node.pivot, -1));
        if (!(node.flags & NODE_NO_SLOT))
            StoreSlot(model, slot++);
    }
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
    PoseTextures(model, x);
}

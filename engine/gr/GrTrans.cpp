// Transform stacks, view states and the device forms of the camera matrices.
//
// Invariants:
//   1. In every stack m_pushStack is non-decreasing up to m_pushIndex, and m_matrixIndex is never
//      below the top push entry. Slots above the current one are scratch: an operation writes the
//      next slot and makes it current, so the matrix it came from stays intact.
//   2. The slot named by the top push entry belongs to the level below: the in-place operations
//      (translate, remove components) copy it to the next slot before editing.
//   3. The hidden stack GR_TRANSFORM_INVERSE always holds the inverse of the current projection:
//      every projection operation applies the closed-form inverse of its factor on the left.
//   4. m_current is dropped by every change to the projection or the view, and rebuilt lazily.
#include "engine/gr/GrTrans.h"

#include <cmath>
#include <cstring>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/List.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrTest.h"

// Keeps one matrix stack per transform, plus a hidden one for the projection's inverse, and
// derives culling volumes and device matrices from the top of the projection and view stacks. An
// operation edits its stack, makes the opposite edit on the hidden stack when the transform is the
// projection, and drops the cached view state if the camera was touched. GrViewStateGetCurrent
// then rebuilds that state on demand and gives it an id, through which the id-based queries find
// its copied matrices. Occluders belong to the view state that is current when they are added, so
// the camera has to be set first.
constexpr int32_t PUSH_COUNT = 30;
constexpr int32_t MATRIX_COUNT = 96;
// One past the public transforms, so GrStack's range check keeps callers from reaching it;
// GrInverseStack is the way in.
constexpr uint32_t GR_TRANSFORM_INVERSE = GR_TRANSFORMS;   // the projection's inverse stack
constexpr float GR_NEAR_W = 1.0f / 1024.0f;                // w of the near face
constexpr float GR_DEPTH_SCALE = 1.0009775161743164f;      // 1024 / 1023 in single precision
constexpr float GR_DIAGONAL_ASPECT_CAP = 1.7777780294418335f;

namespace {

// Two stacks in one: m_matrices holds the results of successive operations, and m_pushStack
// remembers which of them was current at each push. Multiplying uses up a matrix slot even without
// a push, so a long run of multiplications in one level can exhaust the 96 slots; popping or
// reloading the level gives them back.
struct CIGrTransformStack {
    int32_t m_pushStack[PUSH_COUNT];
    int32_t m_pushIndex;
    GrMatrix m_matrices[MATRIX_COUNT];
    int32_t m_matrixIndex;

    // Slot 0 becomes the identity and stays so, since writes start at slot 1 and Editable copies
    // before it hands out the bottom slot.
    void Reset() {
        m_matrixIndex = 0;
        m_pushIndex = 0;
        m_pushStack[0] = 0;
        GrMatrixIdentity(&m_matrices[0]);
    }
    GrMatrix& Current() { return m_matrices[m_matrixIndex]; }
    int32_t Protected() const { return m_pushStack[m_pushIndex]; }
    // The slot an operation writes; Step makes it current.
    GrMatrix* Next() {
        // Slot 95 is the last one that can be written; the check comes before the address is
        // formed, so a full stack is caught before memory behind the array is touched.
        ASSERT_TEXT(m_matrixIndex + 1 != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
        return &m_matrices[m_matrixIndex + 1];
    }
    void Step() { ++m_matrixIndex; }
    void Write(const GrMatrix& matrix) {
        *Next() = matrix;
        Step();
    }
    // The first slot of the level, made current.
    GrMatrix* Reload() {
        // Going back to the protected slot first throws away the level's earlier results. With the
        // top push entry at 5, this returns slot 6 however far the level had grown, so repeated
        // loads do not use up the stack.
        m_matrixIndex = Protected();
        GrMatrix* slot = Next();
        Step();
        return slot;
    }
    void Push() {
        // Entry 0 is the base level, which leaves room for 29 nested pushes.
        ++m_pushIndex;
        ASSERT(m_pushIndex != PUSH_COUNT);
        m_pushStack[m_pushIndex] = m_matrixIndex;
    }
    void Pop(uint32_t popCount) {
        ASSERT(popCount);
        ASSERT_TEXT(m_pushIndex >= int32_t(popCount), "m_pushIndex >= popCount");
        m_pushIndex -= int32_t(popCount);
        // The matrix that was current at the outermost of the popped pushes comes back. With push
        // entries {0, 3, 7}, Pop(1) returns to slot 7 and leaves one push open, while Pop(2)
        // returns to slot 3 and leaves none.
        m_matrixIndex = m_pushStack[m_pushIndex + 1];
    }
    void Restore(uint32_t popCount) {
        // Gives the result of Pop(popCount) followed by Push: the old matrix returns and its level
        // stays open. With push entries {0, 3, 7}, Restore(1) ends on slot 7 with both pushes
        // still open. Pushing first also lets Restore(1) work in the base level, where it returns
        // to slot 0, but it needs a free push entry for the moment.
        Push();
        ASSERT_TEXT(m_pushIndex >= int32_t(popCount), "m_pushIndex >= popCount");
        m_pushIndex -= int32_t(popCount);
        m_matrixIndex = m_pushStack[m_pushIndex];
    }
    // The current slot, copied up first when it belongs to the level below.
    GrMatrix* Editable() {
        // Equality means that nothing has been written since the push, so an edit in place would
        // change the matrix a later pop returns to.
        if (m_matrixIndex == Protected())
            Write(Current());
        return &Current();
    }
};

}   // namespace

// A snapshot of the camera with its own copies of both matrices, so later stack operations do not
// alter a state that someone still holds. Planes 0 to 3 are the sides at x = -1, y = -1, x = 1 and
// y = 1, and plane 4 is the far face. Corner 0 is the projection's origin, and corners 1 to 4 go
// round the far face.
struct CIGrViewState : public CGrIdObject {
    float m_depth = 0.0f;   // from the centre of the near face to the centre of the far face
    GrMatrix m_view = {};
    GrMatrix m_projection = {};
    Plane m_planes[5] = {};
    Vector3 m_corners[5] = {};
    TArray<Plane> m_occluders{16};
    TLink m_link;
};

namespace {

// Process-wide; the thread that drives the renderer. Only view-state reference counts are shared.
struct CGrTransforms {
    CIGrTransformStack m_stacks[GR_TRANSFORMS + 1];
    CIGrViewState* m_current = nullptr;
    // View states without an id, waiting for reuse; each one here still carries the single
    // reference that the cache had.
    TList<CIGrViewState> m_spareList{LIST_LINK_OFFSET(CIGrViewState, m_link)};

    CGrTransforms() {
        for (CIGrTransformStack& stack : m_stacks)
            stack.Reset();
    }
};

}   // namespace

[[gnu::always_inline]] static inline CGrTransforms& GrTransforms() {
    static CGrTransforms* s_transforms = new CGrTransforms;   // never freed: used until exit
    return *s_transforms;
}

static CIGrTransformStack& GrStack(uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return GrTransforms().m_stacks[transform];
}

static CIGrTransformStack& GrInverseStack() {
    return GrTransforms().m_stacks[GR_TRANSFORM_INVERSE];
}

// Keeps scales, frustums and rectangle maps off the view, which GrTransformMultiplyInverseView
// inverts with GrMatrixInverseRigid.
static void GrCheckNotView(uint32_t transform) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
}

// The camera changed: the view state is dropped and rebuilt when next asked for.
static void GrTransformChanged(uint32_t transform) {
    CGrTransforms& t = GrTransforms();
    // Relies on the projection and the view having the lowest transform numbers; world and texture
    // changes leave the cached state alone.
    if (transform > GR_TRANSFORM_VIEW || !t.m_current)
        return;
    CIGrViewState* view = t.m_current;
    // The cache lets go of the pointer before the release, because the release may put the same
    // object on the spare list.
    t.m_current = nullptr;
    GrViewStateRelease(view);
}

static float GrTransDot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Multiplies by the three stored rows; without translate, p is treated as a direction and column 3
// drops out. The right side is complete before the assignment, so out may be the same vector as p.
static void GrApply(const GrMatrix& m, Vector3* out, const Vector3& p, bool translate) {
    float w = translate ? 1.0f : 0.0f;
    *out = {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3] * w,
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3] * w,
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] * w};
}

// current = current R (flags | f); for the projection the inverse stack gets inverse · current,
// so inverse rows are needed (and computed) only for transform 0.
static void GrTransformApply(uint32_t transform, const float (*rows)[4], uint32_t f,
                             const float (*inverse)[4]) {
    CIGrTransformStack& stack = GrStack(transform);
    GrMatrix result;
    // The new factor goes on the right, so it acts on a point before everything already on the
    // stack: after a translation and then a scale, points are scaled first and moved second.
    GrMatrixPostMultiplyRows(&result, stack.Current(), rows[0], rows[1], rows[2], f);
    stack.Write(result);
    if (transform == GR_TRANSFORM_PROJECTION) {
        CIGrTransformStack& inv = GrInverseStack();
        // The inverse of a product reverses the order, (C R)⁻¹ = R⁻¹ C⁻¹, so the inverse factor
        // goes on the left. Both stacks take one write here, which keeps their slot numbers equal
        // and lets pushes and pops be mirrored without further bookkeeping.
        GrMatrixPreMultiplyRows(&result, inverse[0], inverse[1], inverse[2], f, inv.Current());
        inv.Write(result);
    }
    GrTransformChanged(transform);
}

// ---- Stack operations ----

void GrTransformIdentity(uint32_t transform) {
    GrMatrixIdentity(GrStack(transform).Reload());
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixIdentity(GrInverseStack().Reload());
    GrTransformChanged(transform);
}

void GrTransformSet(uint32_t transform, const GrMatrix* matrix) {
    *GrStack(transform).Reload() = *matrix;
    // Only the world transform is loaded this way; the projection still keeps its inverse.
    if (transform == GR_TRANSFORM_PROJECTION) {
        // An arbitrary matrix has no closed-form inverse to compose, so the general one is
        // computed from a copy.
        GrMatrix* inverse = GrInverseStack().Reload();
        *inverse = *matrix;
        GrMatrixInverse(inverse);
    }
    GrTransformChanged(transform);
}

namespace {

// Four floats in one register: a matrix row.
typedef float GrRow __attribute__((vector_size(16)));

GrRow GrLoadRow(const float* p) {
    GrRow v;
    memcpy(&v, p, sizeof v);
    return v;
}

}   // namespace

// Replaces the level's content by current times local, in the level's first slot. Right after a
// push the factor on the left is the matrix below; repeated calls go on accumulating in that same
// slot, so a chain of any length costs one slot where GrTransformApply would take one per step.
void GrTransformSetProduct(uint32_t transform, const GrMatrix& local) {
    ASSERT(transform != GR_TRANSFORM_PROJECTION);   // it would need its inverse kept
    CIGrTransformStack& stack = GrStack(transform);
    const GrMatrix& a = stack.Current();
    const GrRow a0 = GrLoadRow(a.m[0]), a1 = GrLoadRow(a.m[1]), a2 = GrLoadRow(a.m[2]);
    const GrRow b0 = GrLoadRow(local.m[0]), b1 = GrLoadRow(local.m[1]), b2 = GrLoadRow(local.m[2]);
    const uint32_t flags = a.flags | local.flags;
    // Read in full before the level's slot is written: it may be the current one.
    GrMatrix* out = stack.Reload();
    // The sums in GrMatrixMultiply's order; the lanes without a translation add -0, which leaves
    // every value as it is.
    const GrRow* rows[3] = {&a0, &a1, &a2};
    for (int i = 0; i < 3; ++i) {
        const GrRow& r = *rows[i];
        GrRow v = GrRow{r[0], r[0], r[0], r[0]} * b0 + GrRow{r[1], r[1], r[1], r[1]} * b1;
        v = v + GrRow{r[2], r[2], r[2], r[2]} * b2;
        // A row's fourth element reaches only the translation, because the unstored last row of
        // local is 0 0 0 1. The filler is -0 since adding +0 would turn a -0 sum into +0.
        v = v + GrRow{-0.0f, -0.0f, -0.0f, r[3]};
        memcpy(out->m[i], &v, sizeof v);
    }
    out->flags = flags;
    GrTransformChanged(transform);
}

// The pointer leads into the stack itself: translating, removing components or reloading the level
// can change the matrix behind it, so copy it if it has to outlast the next operation.
const GrMatrix* GrTransformGet(uint32_t transform) {
    return &GrStack(transform).Current();
}

void GrTransformPush(uint32_t transform) {
    GrStack(transform).Push();
    if (transform == GR_TRANSFORM_PROJECTION)
        GrInverseStack().Push();
    GrTransformChanged(transform);
}

void GrTransformPop(uint32_t transform, uint32_t popCount) {
    GrStack(transform).Pop(popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrInverseStack().Pop(popCount);
    GrTransformChanged(transform);
}

void GrTransformRestore(uint32_t transform, uint32_t popCount) {
    GrStack(transform).Restore(popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrInverseStack().Restore(popCount);
    GrTransformChanged(transform);
}

// Pops one level and leaves C⁻¹ P there, with C the matrix before the pop and P the one below. As
// operations multiply on the right, C is P L for the work L done since the push, and the result
// comes down to L⁻¹.
void GrTransformPopMultiplyInverse(uint32_t transform) {
    CIGrTransformStack& stack = GrStack(transform);
    // A copy, because the write after the pop can land on the very slot that C occupied.
    const GrMatrix current = stack.Current();
    GrMatrix currentInverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        currentInverse = GrInverseStack().Current();
    } else {
        currentInverse = current;
        if (current.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInverse(&currentInverse);
        else
            GrMatrixInverseRigid(&currentInverse);
    }
    stack.Pop(1);
    GrMatrix result;
    stack.Write(*GrMatrixMultiply(&result, currentInverse, stack.Current()));
    if (transform == GR_TRANSFORM_PROJECTION) {
        CIGrTransformStack& inv = GrInverseStack();
        inv.Pop(1);
        // The inverse of C⁻¹ P is P⁻¹ C. The hidden stack has P⁻¹ on top once popped, and C is
        // still at hand in the copy, so no new inversion is needed.
        inv.Write(*GrMatrixMultiply(&result, inv.Current(), current));
    }
    GrTransformChanged(transform);
}

// ---- Multiplying ----

void GrTransformMultiplyRows(uint32_t transform, const float row0[4], const float row1[4],
                             const float row2[4]) {
    // The rows must be a rotation with an optional translation: the flags record only a rotation,
    // and the projection's inverse is formed by transposing. A pure translation of (5, 0, 0) gets
    // the inverse translation (-5, 0, 0).
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    float inverse[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The rigid inverse: transpose, translation -(3x3)ᵀ t.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                inverse[i][j] = rows[j][i];
            inverse[i][3] =
                -(rows[0][i] * rows[0][3] + rows[1][i] * rows[1][3] + rows[2][i] * rows[2][3]);
        }
    }
    GrTransformApply(transform, rows, GR_MATRIX_ROTATION, inverse);
}

void GrTransformTranslate(uint32_t transform, const Vector3& p) {
    // Edits the current slot, so a run of translations takes at most one new slot, unlike the
    // multiplying operations.
    GrMatrix* current = GrStack(transform).Editable();
    GrMatrixPostTranslate(current, *current, p);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix* inverse = GrInverseStack().Editable();
        GrMatrixPreTranslate(inverse, {-p.x, -p.y, -p.z}, *inverse);
    }
    GrTransformChanged(transform);
}

static uint32_t GrScaleFlags(const Vector3& s) {
    float dxy = s.x - s.y;
    float dyz = s.y - s.z;
    // The sum of both squared differences decides, with a fixed limit that does not grow with the
    // scale. (2, 2, 2.005) gives 0.000025 and counts as uniform; (1, 1, 1.02) gives 0.0004 and
    // does not. The flag later selects the kind of inverse in GrTransformPopMultiplyInverse.
    bool uniform = dxy * dxy + dyz * dyz < 0.0001f;
    return GR_MATRIX_SCALE | (uniform ? 0u : uint32_t(GR_MATRIX_NON_UNIFORM_SCALE));
}

// s.x, s.y, s.z > 0 unless the transform may mirror.
static void GrCheckPositiveScale(const Vector3& s) {
    ASSERT_TEXT(s.x > 0, "scale.x > 0");
    ASSERT_TEXT(s.y > 0, "scale.y > 0");
    ASSERT_TEXT(s.z > 0, "scale.z > 0");
}

static void GrCheckInvertibleScale(const Vector3& s) {
    ASSERT_TEXT(s.x != 0, "scale.x");
    ASSERT_TEXT(s.y != 0, "scale.y");
    ASSERT_TEXT(s.z != 0, "scale.z");
}

void GrTransformScaleUniform(uint32_t transform, float s) {
    GrCheckNotView(transform);
    // Texture transform 0 is exempt from the range, so it may mirror or take a zero scale.
    if (transform != GR_TRANSFORM_TEXTURE0) {
        ASSERT_TEXT(s > 0, "scale > 0");
        ASSERT_TEXT(s < 10000.0f, "scale < 10000.0f");
    }
    const float rows[3][4] = {{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}};
    float inverse[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT_TEXT(s != 0, "scale");
        float r = 1.0f / s;
        inverse[0][0] = inverse[1][1] = inverse[2][2] = r;
    }
    GrTransformApply(transform, rows, GR_MATRIX_SCALE, inverse);
}

// Shared by GrTransformScale (o = 0; both texture transforms may mirror) and
// GrTransformScaleTranslate (only texture transform 0 may).
static void GrTransformScaleAt(uint32_t transform, const Vector3& s, const Vector3& o,
                               bool mayMirror) {
    GrCheckNotView(transform);
    if (!mayMirror)
        GrCheckPositiveScale(s);
    const float rows[3][4] = {{s.x, 0, 0, o.x}, {0, s.y, 0, o.y}, {0, 0, s.z, o.z}};
    float inverse[3][4] = {};
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrCheckInvertibleScale(s);
        const float r[3] = {1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
        const float t[3] = {o.x, o.y, o.z};
        for (int i = 0; i < 3; ++i) {
            inverse[i][i] = r[i];
            // Undoes x' = s x + o as x = x' / s - o / s. With s = 2 and o = 6, the point 1 goes to
            // 8, and back through 8 * 0.5 - 3 = 1.
            inverse[i][3] = -t[i] * r[i];
        }
    }
    GrTransformApply(transform, rows, GrScaleFlags(s), inverse);
}

void GrTransformScale(uint32_t transform, const Vector3& s) {
    GrTransformScaleAt(transform, s, {0.0f, 0.0f, 0.0f},
                       transform == GR_TRANSFORM_TEXTURE0 || transform == GR_TRANSFORM_TEXTURE1);
}

void GrTransformScaleTranslate(uint32_t transform, const Vector3& s, const Vector3& o) {
    GrTransformScaleAt(transform, s, o, transform == GR_TRANSFORM_TEXTURE0);
}

void GrTransformRotate(uint32_t transform, float angle, const Vector3& axis) {
    float magSq = GrTransDot3(axis, axis);
    // The axis is used as given and not normalised, so it must already be a unit vector, to within
    // about one percent of its length.
    ASSERT_TEXT(std::fabs(magSq - 1.0f) < 0.02f, "fabs(magSq - 1.0f) < 0.02f");
    float c = std::cos(angle);
    float s = std::sin(angle);
    float k = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    // The sine terms have the signs of a turn by -angle in the usual column-vector form. A quarter
    // turn about z gives the rows (0, 1, 0) and (-1, 0, 0), which take the x axis to -y and the y
    // axis to +x.
    const float rows[3][4] = {{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0},
                              {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0},
                              {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0}};
    float inverse[3][4] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = rows[j][i];
    }
    GrTransformApply(transform, rows, GR_MATRIX_ROTATION, inverse);
}

void GrTransformLookAt(uint32_t transform, const Vector3& eye, const Vector3& target,
                       const Vector3& up) {
    float upMag = std::sqrt(GrTransDot3(up, up));
    ASSERT_TEXT(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    Vector3 forward;
    MathSub3d(&forward, target, eye);
    // Eye and target must be different points, as their distance is the divisor; up has to come in
    // as a unit vector, while forward is normalised here.
    float scale = 1.0f / std::sqrt(GrTransDot3(forward, forward));
    forward = {forward.x * scale, forward.y * scale, forward.z * scale};
    GrMatrix look;
    GrMatrixLookDir(&look, eye, forward, up);
    // Inverse: the transposed rotation, translated to the eye.
    const float inverse[3][4] = {{look.m[0][0], look.m[1][0], look.m[2][0], eye.x},
                                 {look.m[0][1], look.m[1][1], look.m[2][1], eye.y},
                                 {look.m[0][2], look.m[1][2], look.m[2][2], eye.z}};
    GrTransformApply(transform, look.m, GR_MATRIX_ROTATION, inverse);
}

void GrTransformOrtho(uint32_t transform, const RectF& rect, float depth) {
    float w = rect.x1 - rect.x0;
    float h = rect.y1 - rect.y0;
    // Maps the rectangle to -1..1 on both axes and z from 0..depth to 0..1. For x from 0 to 800
    // the row is 2 / 800 with offset -1, so 200 becomes -0.5, and the inverse gives 400 * -0.5 +
    // 400 = 200. The orthographic flag passed below is what steers the view state and the device
    // matrix to their affine forms.
    const float rows[3][4] = {{2 / w, 0, 0, -(rect.x1 + rect.x0) / w},
                              {0, 2 / h, 0, -(rect.y1 + rect.y0) / h},
                              {0, 0, 1 / depth, 0}};
    const float inverse[3][4] = {{w / 2, 0, 0, (rect.x1 + rect.x0) / 2},
                                 {0, h / 2, 0, (rect.y1 + rect.y0) / 2},
                                 {0, 0, depth, 0}};
    GrTransformApply(transform, rows,
                     GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC,
                     inverse);
}

void GrTransformFrustum(uint32_t transform, const RectF& rect, float far) {
    GrCheckNotView(transform);
    float w = rect.x1 - rect.x0;
    float h = rect.y1 - rect.y0;
    float A = 2 / w;
    float C = 2 / h;
    // The rectangle lies on the far plane and nothing is divided here: the rows give x', y' and w
    // = z / far, and x' / w is the screen position. With far 1000 and x from -500 to 500, the
    // point (250, 0, 500) gives x' = 0.5 and w = 0.5, which is the right edge.
    float a = -(rect.x1 + rect.x0) / (w * far);
    float c = -(rect.y1 + rect.y0) / (h * far);
    const float rows[3][4] = {{A, 0, a, 0}, {0, C, c, 0}, {0, 0, 1 / far, 0}};
    const float inverse[3][4] = {
        {1 / A, 0, -a * far / A, 0}, {0, 1 / C, -c * far / C, 0}, {0, 0, far, 0}};
    uint32_t f = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // An off-centre rectangle makes x or y depend on z, which is a shear; a centred one leaves
    // both terms zero.
    if (a != 0 || c != 0)
        f |= GR_MATRIX_SHEAR;
    GrTransformApply(transform, rows, f, inverse);
}

void GrTransformMultiplyInverseView(uint32_t transform) {
    const GrMatrix view = GrStack(GR_TRANSFORM_VIEW).Current();
    GrMatrix inverse = view;
    GrMatrixInverseRigid(&inverse);
    // The factor is the inverse view, so the inverse that GrTransformApply wants for it is the
    // view itself.
    GrTransformApply(transform, inverse.m, inverse.flags, view.m);
}

void GrTransformMapRect(uint32_t transform, const RectF& src, const RectF& dst,
                        const Vector2& offset, const Vector2& scale, bool texture2d) {
    GrCheckNotView(transform);
    float sx = (dst.x1 - dst.x0) / (src.x1 - src.x0) * scale.x;
    float sy = (dst.y1 - dst.y0) / (src.y1 - src.y0) * scale.y;
    // The shift is the distance between the two centres plus the offset, and it is applied after
    // the scale. A source of -1..1 and a destination of 0..1 give sx = 0.5 and dx = 0.5, so -1
    // goes to 0 and 1 stays at 1.
    float dx = ((dst.x1 + dst.x0) - (src.x1 + src.x0)) / 2 + offset.x;
    float dy = ((dst.y1 + dst.y0) - (src.y1 + src.y0)) / 2 + offset.y;
    uint32_t f = 0;
    if (sx != 1 || sy != 1)
        f = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (texture2d && (dx != 0 || dy != 0))
        f |= GR_MATRIX_SHEAR;
    // Two-dimensional texture coordinates carry their 1 in the third component, so the shift has
    // to sit in column 2 instead of the translation column. There it is part of the 3x3 block,
    // which is why it is flagged as a shear.
    int column = texture2d ? 2 : 3;
    float rows[3][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    rows[0][column] = dx;
    rows[1][column] = dy;
    float inverse[3][4] = {{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}};
    inverse[0][column] = -dx / sx;
    inverse[1][column] = -dy / sy;
    GrTransformApply(transform, rows, f, inverse);
}

void GrTransformRemoveComponents(uint32_t transform, uint32_t what) {
    GrMatrixRemoveComponents(GrStack(transform).Editable(), what);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixRemoveComponents(GrInverseStack().Editable(), what);
    GrTransformChanged(transform);
}

// ---- Projections ----

void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect,
                            EGrPerspectiveType type) {
    float t = std::tan(fov / 2);
    float h;
    float g;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            // Screens wider than the cap keep its height and widen.
            float capped = std::fmin(aspect, GR_DIAGONAL_ASPECT_CAP);
            // The angle spans the diagonal, so far * t is half the diagonal of the far face. With
            // 90 degrees, far 1000 and aspect 4/3, the root is 5/3, g is 600 and h is 800. At
            // aspect 2.5 the cap holds g at about 490, and h grows to about 1226.
            g = far * t / std::sqrt(capped * capped + 1);
            h = g * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            h = far * t;
            g = h / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            g = far * t;
            h = aspect * g;
            break;
        default:
            ErrAssertFailed("No valid case for switch variable 'EGrPerspectiveType'", __FILE__,
                            __LINE__);
    }
    GrTransformFrustum(transform, {-h, -g, h, g}, far);
}

void GrTransformPerspectiveScreen(uint32_t transform, float fov, float far,
                                  EGrPerspectiveType type) {
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A zero width or height would give a zero or undefined aspect, so the view is taken as square
    // then.
    float aspect = (width && height) ? float(width) / float(height) : 1.0f;
    GrTransformPerspective(transform, fov, far, aspect, type);
}

float GrTransformConvertFov(float angle, float aspect, EGrPerspectiveType fromType,
                            EGrPerspectiveType toType) {
    if (fromType == toType)
        return angle;
    // Measured in half heights, the vertical extent is 1, the horizontal one is the aspect and the
    // diagonal one is this root; p and q are the extents of the old and the new type. The aspect
    // is used as given, without the cap of GrTransformPerspective.
    float diagonal = std::sqrt(aspect * aspect + 1);
    float p;
    float q;
    switch (toType + 3 * fromType) {
        case GR_PERSPECTIVE_HORIZONTAL + 3 * GR_PERSPECTIVE_DIAGONAL:
            p = diagonal, q = aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL + 3 * GR_PERSPECTIVE_DIAGONAL:
            p = diagonal, q = 1;
            break;
        case GR_PERSPECTIVE_DIAGONAL + 3 * GR_PERSPECTIVE_HORIZONTAL:
            p = aspect, q = diagonal;
            break;
        case GR_PERSPECTIVE_VERTICAL + 3 * GR_PERSPECTIVE_HORIZONTAL:
            p = aspect, q = 1;
            break;
        case GR_PERSPECTIVE_DIAGONAL + 3 * GR_PERSPECTIVE_VERTICAL:
            p = 1, q = diagonal;
            break;
        case GR_PERSPECTIVE_HORIZONTAL + 3 * GR_PERSPECTIVE_VERTICAL:
            p = 1, q = aspect;
            break;
        default:
            ErrAssertFailed("No valid case for switch variable 'EGrPerspectiveType'", __FILE__,
                            __LINE__);
    }
    // Solves tan(new / 2) = tan(angle / 2) * q / p. From a vertical 90 degrees at aspect 4/3 to
    // horizontal, p is 1 and q is 4/3, which gives about 106.3 degrees.
    return 2 * std::atan2(q, p / std::tan(angle / 2));
}

void GrTransformGetViewSlopes(float out[2]) {
    const GrMatrix& p = GrStack(GR_TRANSFORM_PROJECTION).Current();
    // For a projection made by GrTransformFrustum this is (1 / far) / (2 / w), half the width over
    // the distance: a far face 1600 wide at distance 1000 gives 0.8, the tangent of half the
    // horizontal angle.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

// ---- Device forms ----

// Row-vector 4x4 of an affine matrix: v D = M v.
static void GrMatrixToDevice(const GrMatrix& m, float* d) {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i)
            d[j * 4 + i] = m.m[i][j];
        d[j * 4 + 3] = 0.0f;
    }
    d[15] = 1.0f;
}

// A perspective projection (rows x', y', w) with depth k (w - 1/1024): 0 at the near face, 1 at
// the far face; normalised so that D[2][3] is exactly 1.
static void GrProjectionToDevice(const GrMatrix& m, float* d) {
    for (int j = 0; j < 4; ++j) {
        d[j * 4 + 0] = m.m[0][j];
        d[j * 4 + 1] = m.m[1][j];
        // Since w is z / far, the near face lies at far / 1024 in front of the eye. After the
        // division by w depth is far from linear: at w = 0.5, half way out, it is already 1022 /
        // 1023.
        d[j * 4 + 2] = GR_DEPTH_SCALE * (m.m[2][j] - (j == 3 ? GR_NEAR_W : 0.0f));
        d[j * 4 + 3] = m.m[2][j];
    }
    if (d[2 * 4 + 3] != 1.0f) {
        ASSERT_TEXT(d[2 * 4 + 3] != 0.0f, "m[2][3]");
        // Scaling all sixteen elements leaves the divided coordinates unchanged. For a plain
        // frustum the factor is far, so the device's w becomes the distance along the view axis.
        float scale = 1.0f / d[2 * 4 + 3];
        for (int i = 0; i < 16; ++i)
            d[i] *= scale;
        // Written outright, because a value times its rounded reciprocal need not come out as
        // exactly 1.
        d[2 * 4 + 3] = 1.0f;
    }
    // Here w may depend on z alone, so a projection that had a tilt or a shift along z multiplied
    // into it does not pass.
    ASSERT_TEXT(d[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERT_TEXT(d[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERT_TEXT(d[2 * 4 + 3] == 1, "m[2][3] == 1");
    ASSERT_TEXT(d[3 * 4 + 3] == 0, "m[3][3] == 0");
}

// ---- Queries ----

static void GrTransformMany(uint32_t transform, bool inverse, uint32_t count, Vector3* v,
                            bool translate) {
    const GrMatrix& m = GrStack(transform).Current();
    for (uint32_t i = 0; i < count; ++i) {
        if (!inverse) {
            GrApply(m, &v[i], v[i], translate);
        } else if (transform == GR_TRANSFORM_PROJECTION) {
            // The projection is not rigid, so its maintained inverse is used; the other transforms
            // are inverted on the fly from their current matrix.
            GrApply(GrInverseStack().Current(), &v[i], v[i], translate);
        } else if (translate) {
            GrMatrixInvTransformPoint(m, &v[i], v[i]);
        } else {
            GrMatrixInvTransformVector(m, &v[i], v[i]);
        }
    }
}

void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, Vector3* points) {
    GrTransformMany(transform, inverse, count, points, true);
}

void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, Vector3* vectors) {
    GrTransformMany(transform, inverse, count, vectors, false);
}

void GrTransformProjectVectors(uint32_t count, float (*vectors)[4]) {
    float d[16];
    GrProjectionToDevice(GrStack(GR_TRANSFORM_PROJECTION).Current(), d);
    for (uint32_t n = 0; n < count; ++n) {
        float v[4];
        // Each output element needs all four inputs, so the vector is copied before it is
        // overwritten in place.
        memcpy(v, vectors[n], sizeof(v));
        for (int j = 0; j < 4; ++j)
            vectors[n][j] = v[0] * d[j] + v[1] * d[4 + j] + v[2] * d[8 + j] + v[3] * d[12 + j];
    }
}

Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) {
    float d = far ? 1.0f : GR_NEAR_W;
    Vector3 q;
    // Multiplying by d undoes the division by w, turning a screen position in -1..1 back into
    // projection space; the inverse projection and then the inverse view lead to the world.
    GrApply(GrInverseStack().Current(), &q, {x * d, y * d, d}, true);
    GrMatrixInvTransformPoint(GrStack(GR_TRANSFORM_VIEW).Current(), out, q);
    return out;
}

Vector3* GrTransformUnprojectDir(Vector3* out, float x, float y) {
    Vector3 q;
    // Taken as a direction, since a perspective view has its eye at the origin of view space and
    // the ray through the far-face point starts there.
    GrApply(GrInverseStack().Current(), &q, {x, y, 1.0f}, false);
    GrMatrixInvTransformVector(GrStack(GR_TRANSFORM_VIEW).Current(), &q, q);
    MathNormalizeCopyUnchecked3d(out, q);
    return out;
}

// ---- View states ----

static void GrViewStateBuild(CIGrViewState* view) {
    const GrMatrix& v = GrStack(GR_TRANSFORM_VIEW).Current();
    const GrMatrix& p = GrStack(GR_TRANSFORM_PROJECTION).Current();
    const GrMatrix& inverse = GrInverseStack().Current();
    ASSERT_TEXT(!(v.flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    view->m_view = v;
    view->m_projection = p;

    // Projection space to world: the inverse projection, then the inverse view.
    auto toWorld = [&](const Vector3& point) {
        Vector3 q;
        Vector3 world;
        GrApply(inverse, &q, point, true);
        GrMatrixInvTransformPoint(v, &world, q);
        return world;
    };
    static const Vector3 s_cornerPoints[5] = {
        {0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    Vector3* c = view->m_corners;
    for (int i = 0; i < 5; ++i)
        c[i] = toWorld(s_cornerPoints[i]);

    Plane* planes = view->m_planes;
    // In an orthographic view corner 0 is the middle of the near face and not an apex, so the side
    // planes cannot go through it. Each takes a near corner directly in front of its far edge
    // instead, and the order of the points keeps the normals facing as in the perspective case.
    if (p.flags & GR_MATRIX_ORTHOGRAPHIC) {
        Vector3 n[4];
        static const Vector3 s_nearPoints[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        for (int i = 0; i < 4; ++i)
            n[i] = toWorld(s_nearPoints[i]);
        MathPlaneFromPoints(&planes[0], c[1], c[4], n[3]);
        MathPlaneFromPoints(&planes[1], c[2], c[1], n[0]);
        MathPlaneFromPoints(&planes[2], c[3], c[2], n[1]);
        MathPlaneFromPoints(&planes[3], c[4], c[3], n[2]);
        MathPlaneFromPoints(&planes[4], c[3], c[4], c[1]);
    } else {
        MathPlaneFromPoints(&planes[0], c[1], c[4], c[0]);
        MathPlaneFromPoints(&planes[1], c[2], c[1], c[0]);
        MathPlaneFromPoints(&planes[2], c[3], c[2], c[0]);
        MathPlaneFromPoints(&planes[3], c[4], c[3], c[0]);
        MathPlaneFromPoints(&planes[4], c[1], c[2], c[3]);
    }

    Vector3 nearCenter = toWorld({0, 0, GR_NEAR_W});
    Vector3 farCenter = {(c[1].x + c[2].x + c[3].x + c[4].x) / 4,
                         (c[1].y + c[2].y + c[3].y + c[4].y) / 4,
                         (c[1].z + c[2].z + c[3].z + c[4].z) / 4};
    Vector3 span;
    MathSub3d(&span, farCenter, nearCenter);
    view->m_depth = std::sqrt(GrTransDot3(span, span));
}

CIGrViewState* GrViewStateGetCurrent() {
    CGrTransforms& t = GrTransforms();
    // The pointer returned is borrowed from the cache. It lasts until the next change to the
    // projection or the view, unless the caller takes a reference with GrViewStateAddRef and gives
    // it back through GrViewStateRelease.
    if (t.m_current)
        return t.m_current;
    ASSERT(IGrDeviceGetCount());
    CIGrViewState* view = t.m_spareList.Head();
    if (view) {
        t.m_spareList.Unlink(view);   // a spare keeps its one reference
    } else {
        view = new CIGrViewState;
        view->AddRef();
    }
    ASSERT_TEXT(view->GetRefCount() == 1, "m_current->GetRefCount() == 1");
    // A reused state gets its id anew, because GrViewStateRelease took the old one away; the cache
    // pointer is set only after the state has been built.
    view->Assign(DDI_ID_VIEW_STATE);
    GrViewStateBuild(view);
    t.m_current = view;
    return view;
}

void GrViewStateRelease(CIGrViewState* view) {
    // Serves the cache and outside holders alike: whoever gives up the last reference recycles the
    // object, and earlier releases just count down.
    if (view->GetRefCount() != 1) {
        view->DecRef();
        return;
    }
    // Only the cache held it: recycled without its id.
    ASSERT_TEXT(view->m_id != DDI_INVALID_ID, "m_id != DDI_INVALID_ID");
    ASSERT_TEXT(view->m_type < DDI_IDS, "m_type < DDI_IDS");
    view->ReleaseId();
    // Emptied here so that the next camera to use this object does not inherit occluder planes.
    view->m_occluders.SetCountLower(0);
    // No DecRef on this path: the last reference passes to the spare list.
    GrTransforms().m_spareList.LinkTail(view);
}

void GrViewStateGetVolume(const CIGrViewState* view, const Plane** planes,
                          const Vector3** corners) {
    *planes = view->m_planes;
    *corners = view->m_corners;
}

void GrViewStateGetInfo(const CIGrViewState* view, uint32_t* id, const Plane** planes, float* depth,
                        uint32_t* occluderPlaneCount, const Plane** occluderPlanes) {
    *id = view->GetId();
    *planes = view->m_planes;
    *depth = view->m_depth;
    *occluderPlaneCount = view->m_occluders.Count();
    *occluderPlanes = view->m_occluders.Ptr();
}

void GrViewStateShutdown() {
    // Moves the cached state to the spare list, if nobody else holds it, so that the loop below
    // finds it too.
    GrTransformChanged(GR_TRANSFORM_VIEW);
    TList<CIGrViewState>& spares = GrTransforms().m_spareList;
    while (CIGrViewState* view = spares.Head()) {
        ASSERT_TEXT(view->GetId() == DDI_INVALID_ID, "GetId() == DDI_INVALID_ID");
        ASSERT_TEXT(view->GetType() == DDI_IDS, "GetType() == DDI_IDS");
        ASSERT_TEXT(view->GetRefCount() == 1, "GetRefCount() == 1");
        // Unlinked first, as DecRef gives up the last reference.
        spares.Unlink(view);
        view->DecRef();
    }
}

void GrTransformAddOccluders(uint32_t count, const Vector3 (*quads)[4]) {
    CIGrViewState* view = GrViewStateGetCurrent();
    Vector3 eye;
    // The view takes the eye to the origin, so its inverse applied to the origin gives the eye in
    // world space.
    GrMatrixInvTransformPoint(view->m_view, &eye, {0, 0, 0});
    // Five planes a quad: its own, then one through the eye and each of its four edges. Two quads
    // add ten, in that order.
    view->m_occluders.Reserve(count * 5);
    for (uint32_t q = 0; q < count; ++q) {
        const Vector3* p = quads[q];
        Plane plane;
        // The first three corners alone fix the plane, so the quad has to be flat.
        MathPlaneFromPoints(&plane, p[0], p[1], p[2]);
        Vector3 toEye;
        MathSub3d(&toEye, eye, p[0]);
        // Seen from its back, the quad and its edges turn round: the eye stays on the positive
        // side of the quad's plane.
        float sign = plane.a * toEye.x + plane.b * toEye.y + plane.c * toEye.z < 0 ? -1.0f : 1.0f;
        view->m_occluders.Add({plane.a * sign, plane.b * sign, plane.c * sign, plane.d * sign});
        for (int k = 0; k < 4; ++k) {
            MathPlaneFromPoints(&plane, eye, p[k], p[(k + 1) % 4]);
            view->m_occluders.Add({plane.a * sign, plane.b * sign, plane.c * sign, plane.d * sign});
        }
    }
}

const GrMatrix* GrViewStateGetView(uint32_t viewStateId) {
    return &static_cast<CIGrViewState*>(GrIdResolve(DDI_ID_VIEW_STATE, viewStateId))->m_view;
}

void GrViewStateAddRef(CIGrViewState* view) {
    view->AddRef();
}

void GrViewStateGetDepthRow(uint32_t viewStateId, float row[4]) {
    auto* state = static_cast<CIGrViewState*>(GrIdResolve(DDI_ID_VIEW_STATE, viewStateId));
    const GrMatrix& p = state->m_projection;
    const GrMatrix& v = state->m_view;
    for (int j = 0; j < 4; ++j) {
        // The third row of projection times view, which gives w for a world point (x, y, z, 1).
        // With a plain frustum of far 1000 and an identity view, a point at z = 250 gets 0.25.
        row[j] = p.m[2][0] * v.m[0][j] + p.m[2][1] * v.m[1][j] + p.m[2][2] * v.m[2][j];
    }
    // The unstored last row of the view is 0 0 0 1, so the projection's own offset enters only
    // here.
    row[3] += p.m[2][3];
}

void GrCallbackViewMatrices(uint32_t viewStateId, float* view, float* projection, float* eye) {
    auto* state = static_cast<CIGrViewState*>(GrIdResolve(DDI_ID_VIEW_STATE, viewStateId));
    GrMatrixToDevice(state->m_view, view);
    // The affine form keeps w at 1; the perspective form would divide by the third row, which an
    // orthographic projection uses for depth.
    if (state->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        GrMatrixToDevice(state->m_projection, projection);
    else
        GrProjectionToDevice(state->m_projection, projection);
    Vector3 position;
    GrMatrixInvTransformPoint(state->m_view, &position, {0, 0, 0});
    eye[0] = position.x;
    eye[1] = position.y;
    eye[2] = position.z;
    eye[3] = 1.0f;
}

const GrMatrix* GrTestGetProjectionInverse() {
    return &GrInverseStack().Current();
}

void GrTestResetTransforms() {
    // The cached state goes first, since it was built from the matrices about to be reset; the
    // loop then covers the hidden inverse stack as well.
    GrTransformChanged(GR_TRANSFORM_VIEW);
    for (CIGrTransformStack& stack : GrTransforms().m_stacks)
        stack.Reset();
}

// ---- Ground grid ----

namespace {

// An edge of the view volume with the two faces that meet in it. The check lists name other
// corners of face A and face B for the longest-edge test; a side face is a triangle with one
// corner left over, so that corner stands there twice. The first entry, from corner 1 to corner 0,
// has corner 4 for face 0 and corner 2 for face 1.
struct GrGridEdge {
    uint8_t planeA, planeB;
    uint8_t end, start;
    uint8_t checkA[2], checkB[2];
};

struct GrGridLine {
    float a, b, c;   // a x + b y + c <= 0 inside; (a, b) a unit normal
};

}   // namespace

constexpr uint32_t MAX_LINE_COUNT = 5;
constexpr float GR_GRID_TOLERANCE = 0.1f;

// The eight edges of the view volume (planes 0 to 3 the sides, 4 the far face; corner 0 the apex).
static const GrGridEdge s_gridEdges[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

static float GrDistanceSq(const Vector3& a, const Vector3& b) {
    Vector3 d;
    MathSub3d(&d, a, b);
    return GrTransDot3(d, d);
}

// Only the longest edge of a vertical face is part of the outline seen from above.
static bool GrGridEdgeIsLongest(const Vector3* corners, const GrGridEdge& edge,
                                const uint8_t check[2]) {
    const Vector3& s = corners[edge.start];
    const Vector3& e = corners[edge.end];
    float length = GrDistanceSq(e, s);
    for (int i = 0; i < 2; ++i) {
        const Vector3& other = corners[check[i]];
        // Compared as squares, which orders lengths the same way without a root. An equal length
        // does not disqualify the edge, so two edges of one face can both pass.
        if (GrDistanceSq(e, other) > length || GrDistanceSq(s, other) > length)
            return false;
    }
    return true;
}

static uint32_t GrGridCollectLines(const Plane* planes, const Vector3* corners, GrGridLine* lines) {
    uint32_t count = 0;
    uint32_t* lineCount = &count;
    for (const GrGridEdge& edge : s_gridEdges) {
        const Vector3& s = corners[edge.start];
        const Vector3& e = corners[edge.end];
        // Seen from above, a vertical edge is a single point and gives no line.
        if (s.x == e.x && s.y == e.y)
            continue;
        const Plane& pa = planes[edge.planeA];
        const Plane& pb = planes[edge.planeB];
        // Sign c tells whether a face looks up or down. Where one of each meets, the edge is on
        // the outline seen from above; a vertical face, with c zero, goes on to the length tests.
        if ((pa.c < 0 && pb.c < 0) || (pa.c > 0 && pb.c > 0))
            continue;   // both faces look the same way: not on the outline
        if (pa.c == 0 && !GrGridEdgeIsLongest(corners, edge, edge.checkA))
            continue;
        if (pb.c == 0 && !GrGridEdgeIsLongest(corners, edge, edge.checkB))
            continue;
        float a = e.y - s.y;
        float b = s.x - e.x;
        float scale = a * a + b * b;
        MathFastRecipSqrt(&scale);
        a *= scale;
        b *= scale;
        // Makes the line pass through the edge's end point; a and b must already be scaled to unit
        // length.
        float c = -(a * e.x + b * e.y);
        if (a == 0)
            continue;   // parallel to the x axis: the row range bounds it
        float ox = pa.a + pb.a;
        float oy = pa.b + pb.b;
        float ex = s.x - e.x;
        float ey = s.y - e.y;
        // Both cross products are taken against the same edge direction, so different signs mean
        // that (a, b) points away from the side the two face normals lean to. Turning it over
        // makes the left and right choice in GrCullProjectToGrid come out correctly.
        if ((ox * ey - oy * ex > 0) != (a * ey - b * ex > 0)) {
            a = -a;
            b = -b;
            c = -c;
        }
        bool known = false;
        // Edges that fall on the same line from above need one entry, and dropping exact repeats
        // keeps the count within MAX_LINE_COUNT.
        for (uint32_t i = 0; i < count; ++i)
            known |= lines[i].a == a && lines[i].b == b && lines[i].c == c;
        if (known)
            continue;
        ASSERT(*lineCount < MAX_LINE_COUNT);
        lines[count++] = {a, b, c};
    }
    return count;
}

void GrCullProjectToGrid(const float gridStep[2], const int32_t horzLineRange[2],
                         int32_t (*horzLineData)[2], int32_t overallBounds[4]) {
    ASSERT_TEXT(gridStep[0] > 0, "gridStep.x > 0");
    ASSERT_TEXT(gridStep[1] > 0, "gridStep.y > 0");
    // Without span data the row range must be empty, and then the overall bounds are the result
    // asked for.
    ASSERT_TEXT(horzLineData || (horzLineRange[0] == horzLineRange[1]),
                "horzLineData || (horzLineRange.min == horzLineRange.max)");
    ASSERT(horzLineData || overallBounds);
    const Plane* planes;
    const Vector3* corners;
    GrViewStateGetVolume(GrViewStateGetCurrent(), &planes, &corners);

    float minX = corners[0].x, maxX = corners[0].x;
    float minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 5; ++i) {
        minX = std::fmin(minX, corners[i].x);
        maxX = std::fmax(maxX, corners[i].x);
        minY = std::fmin(minY, corners[i].y);
        maxY = std::fmax(maxY, corners[i].y);
    }
    const float gx = gridStep[0];
    const float gy = gridStep[1];
    // Cell numbers with exclusive upper ends: with a step of 10, x from -5 to 25 gives -1 and 3,
    // the cells -1 to 2.
    const int32_t bounds[4] = {MathFloorToInt(minX / gx), MathFloorToInt(minY / gy),
                               MathCeilToInt(maxX / gx), MathCeilToInt(maxY / gy)};

    GrGridLine lines[MAX_LINE_COUNT];
    uint32_t lineCount = GrGridCollectLines(planes, corners, lines);

    if (horzLineData) {
        for (int32_t row = horzLineRange[0]; row < horzLineRange[1]; ++row) {
            // Spans are stored from the start of the requested range, not by absolute row; rows
            // beyond the volume get the empty span 0, 0.
            int32_t* span = horzLineData[row - horzLineRange[0]];
            if (row < bounds[1] || row >= bounds[3]) {
                span[0] = span[1] = 0;
                continue;
            }
            // Within the row's band each line is taken where it is most permissive.
            float bottom = float(row) * gy;
            float top = bottom + gy;
            float left = minX;
            float right = maxX;
            for (uint32_t i = 0; i < lineCount; ++i) {
                const GrGridLine* curr = &lines[i];
                ASSERT_TEXT(curr->a != 0, "curr->x");
                // For b > 0 a line's limit on x loosens towards small y, on the left as on the
                // right, so the bottom of the band is the permissive end. With a = 0.6, b = 0.8, c
                // = -40 and a band of 20..30, the bottom gives x = 40 and the top about 26.7, so
                // 40 is the right limit.
                float y = curr->b > 0 ? bottom : top;
                float x = (-curr->b * y - curr->c) / curr->a;
                if (curr->a < 0)
                    left = std::fmax(left, x);
                else
                    right = std::fmin(right, x);
            }
            // Near the tips of the outline the two limits meet, and rounding may put them slightly
            // the wrong way round; the tolerance is in world units, not cells.
            ASSERT_TEXT(right + GR_GRID_TOLERANCE >= left, "x1 + TOLERANCE >= x0");
            span[0] = MathFloorToInt(left / gx);
            span[1] = MathCeilToInt(right / gx);
        }
    }
    if (overallBounds)
        memcpy(overallBounds, bounds, sizeof(bounds));
}

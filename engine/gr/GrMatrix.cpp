// Matrices and bounds. Builders that classify rows use exact roots where a camera depends on
// them (look-at) and the table-driven fast roots everywhere else: bounds are conservative and a
// few bits of error in a radius only cost a little culling.
#include "engine/gr/GrMatrix.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Assert.h"

// Bounds must keep their sphere within this much of the box.
constexpr float TOLERANCE = 1.0f;

static float GrDot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// MathFastSqrt works in place on a pointer, so taking the argument by value gives a form that can
// sit inside an expression and leaves the caller's number alone.
static float GrFastSqrt(float value) {
    MathFastSqrt(&value);
    return value;
}

static float GrFastRecipSqrt(float value) {
    MathFastRecipSqrt(&value);
    return value;
}

static float GrRowLengthSq(const GrMatrix& m, int row) {
    return m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
}

// The vector must have non-zero length: a zero vector divides by zero and fills the result with
// infinities or NaN. Nothing here tests for it, so the caller has to rule it out.
static void GrNormalizeExact(Vector3* v) {
    float scale = 1.0f / std::sqrt(GrDot3(*v, *v));
    *v = {v->x * scale, v->y * scale, v->z * scale};
}

void GrMatrixIdentity(GrMatrix* m) {
    *m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

// Treats both operands as 4x4 matrices with an implied bottom row of 0, 0, 0, 1. Applied to a
// point, the product runs b first and then a.
GrMatrix* GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b) {
    // out is filled while a and b are still being read, so sharing storage would corrupt later
    // entries. GrMatrixMultiplyRows makes copies for callers that need to work in place.
    ASSERT(out != &a && out != &b);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            out->m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        // The implied bottom row contributes a's translation to column 3 only, which is why it is
        // added outside the inner loop.
        out->m[i][3] += a.m[i][3];
    }
    // Flags only accumulate: a rotation multiplied by its inverse still carries the rotation bit.
    // A set bit therefore means the property may be present, while a clear bit lets other methods
    // take shortcuts.
    out->flags = a.flags | b.flags;
    return out;
}

// The matrix of three rows and flags, multiplied on the given side of m; out may be m.
static void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix& m, const float row0[4],
                                 const float row1[4], const float row2[4], uint32_t f,
                                 bool rowsFirst) {
    GrMatrix r = {{{row0[0], row0[1], row0[2], row0[3]},
                   {row1[0], row1[1], row1[2], row1[3]},
                   {row2[0], row2[1], row2[2], row2[3]}},
                  f};
    // Both operands become locals before out is written, so out may be m and the row pointers may
    // also point into out.
    GrMatrix copy = m;
    if (rowsFirst)
        GrMatrixMultiply(out, r, copy);
    else
        GrMatrixMultiply(out, copy, r);
}

void GrMatrixPostMultiplyRows(GrMatrix* out, const GrMatrix& m, const float row0[4],
                              const float row1[4], const float row2[4], uint32_t f) {
    GrMatrixMultiplyRows(out, m, row0, row1, row2, f, false);
}

void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t f, const GrMatrix& m) {
    GrMatrixMultiplyRows(out, m, row0, row1, row2, f, true);
}

// Translation applied after m: the offset is already in m's output space, so it is added to column
// 3 unchanged.
void GrMatrixPreTranslate(GrMatrix* out, const Vector3& p, const GrMatrix& m) {
    *out = m;
    out->m[0][3] += p.x;
    out->m[1][3] += p.y;
    out->m[2][3] += p.z;
}

// Translation applied before m: p passes through the linear part first. With a uniform scale of 2,
// an offset of (1, 0, 0) moves the result by (2, 0, 0), where GrMatrixPreTranslate would move it
// by 1.
void GrMatrixPostTranslate(GrMatrix* out, const GrMatrix& m, const Vector3& p) {
    GrMatrix result = m;
    for (int i = 0; i < 3; ++i)
        result.m[i][3] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3];
    *out = result;
}

// General inverse by cofactors over the determinant, for matrices that GrMatrixInverseRigid does
// not accept because of shear or non-uniform scale.
void GrMatrixInverse(GrMatrix* m) {
    const float(*a)[4] = m->m;
    // Expanded along column 2.
    float det = a[2][2] * (a[0][0] * a[1][1] - a[0][1] * a[1][0]) -
                a[1][2] * (a[0][0] * a[2][1] - a[0][1] * a[2][0]) +
                a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // A determinant this small leaves all twelve entries zero, translation included, with the
    // flags unchanged. A uniform scale of 0.002 already lands here, since its determinant is 8e-9.
    // Callers get no other signal.
    if (det <= 1e-8f) {
        memset(m->m, 0, sizeof(m->m));
        return;
    }
    float r = 1.0f / det;
    // The result is built aside because a still points at m's own rows, and every cofactor needs
    // the original values.
    GrMatrix inv;
    inv.flags = m->flags;
    inv.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * r;
    inv.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * r;
    inv.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * r;
    inv.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * r;
    inv.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * r;
    inv.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * r;
    inv.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * r;
    inv.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * r;
    inv.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * r;
    // The inverse must undo the translation after undoing the linear part, so its column 3 is the
    // inverted 3x3 applied to the old translation, negated. The 3x3 part of inv has to be complete
    // by now.
    for (int i = 0; i < 3; ++i) {
        inv.m[i][3] = -(inv.m[i][0] * a[0][3] + inv.m[i][1] * a[1][3] + inv.m[i][2] * a[2][3]);
    }
    *m = inv;
}

// Inverts rotation, uniform scale and translation without a determinant. The transpose of a
// rotation scaled by s is s squared times its inverse, so dividing by the squared length of one
// row finishes the job. With scale 2, a diagonal entry of 2 becomes 2 * 1/4 = 0.5. Row 0 must not
// be zero; the flags stay as they are.
void GrMatrixInverseRigid(GrMatrix* m) {
    ASSERT_TEXT(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
                "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    const GrMatrix in = *m;
    float scale = 1.0f / GrRowLengthSq(in, 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m->m[i][j] = in.m[j][i] * scale;
        m->m[i][3] =
            -(in.m[0][i] * in.m[0][3] + in.m[1][i] * in.m[1][3] + in.m[2][i] * in.m[2][3]) * scale;
    }
}

// Rᵀ v, divided by the squared scale when the matrix is scaled.
static void GrMatrixTransposeApply(const GrMatrix& m, Vector3* out, const Vector3& v) {
    // Computed into a local so that out may be the same vector as v.
    Vector3 result = {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                      m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                      m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
    if (m.flags & GR_MATRIX_SCALE) {
        ASSERT_TEXT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE),
                    "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        // Under uniform scale each column has the same length, so column 0 alone supplies the
        // squared scale. Without the scale flag the division is skipped and the transpose alone
        // serves as the inverse.
        float scale =
            1.0f / (m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
        result = {result.x * scale, result.y * scale, result.z * scale};
    }
    *out = result;
}

// The translation has to come off before the transpose is applied, as it was the last thing the
// forward transform added.
void GrMatrixInvTransformPoint(const GrMatrix& m, Vector3* out, const Vector3& p) {
    Vector3 local = {p.x - m.m[0][3], p.y - m.m[1][3], p.z - m.m[2][3]};
    GrMatrixTransposeApply(m, out, local);
}

// Directions ignore the translation, so only the linear part is undone.
void GrMatrixInvTransformVector(const GrMatrix& m, Vector3* out, const Vector3& v) {
    GrMatrixTransposeApply(m, out, v);
}

// Depends on the flags being right: without the scale bit it returns exactly 1 and never looks at
// the rows. Under uniform scale row 0 speaks for all three; otherwise the longest row wins, so
// scales of 1, 2 and 3 give about 3.
float GrMatrixGetScale(const GrMatrix& m) {
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    float lengthSq = GrRowLengthSq(m, 0);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        lengthSq = std::fmax(lengthSq, GrRowLengthSq(m, 1));
        lengthSq = std::fmax(lengthSq, GrRowLengthSq(m, 2));
    }
    return GrFastSqrt(lengthSq);
}

// Rotation and scale share the same nine entries, so their combination is decided first and each
// case rewrites the 3x3 part once. Translation is independent. Flags are cleared to match what was
// removed, and the shear bit is left alone.
void GrMatrixRemoveComponents(GrMatrix* m, uint32_t what) {
    uint32_t linear = what & (GR_MATRIX_REMOVE_ROTATION | GR_MATRIX_REMOVE_SCALE);
    if (linear == (GR_MATRIX_REMOVE_ROTATION | GR_MATRIX_REMOVE_SCALE)) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? 1.0f : 0.0f;
        }
    } else if (linear == GR_MATRIX_REMOVE_ROTATION) {
        // Row lengths are the scale to keep. All three are read before the matrix is overwritten,
        // then placed on the diagonal.
        float lengths[3];
        for (int i = 0; i < 3; ++i)
            lengths[i] = GrFastSqrt(GrRowLengthSq(*m, i));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? lengths[i] : 0.0f;
        }
    } else if (linear == GR_MATRIX_REMOVE_SCALE) {
        // Dividing each row by its own length also removes non-uniform scale. A row of zero length
        // has no direction to keep and must not be passed in.
        for (int i = 0; i < 3; ++i) {
            float scale = GrFastRecipSqrt(GrRowLengthSq(*m, i));
            for (int j = 0; j < 3; ++j)
                m->m[i][j] *= scale;
        }
    }
    if (what & GR_MATRIX_REMOVE_TRANSLATION)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    if (what & GR_MATRIX_REMOVE_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (what & GR_MATRIX_REMOVE_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATION;
}

// Builds a world-to-view matrix whose rows are the side, up and view axes; each translation entry
// is the negated projection of position on its row, so position maps to the origin. dir goes in as
// given and must be unit length, and up must not be parallel to dir or the side vector has zero
// length. For dir (0, 0, 1) and up (0, 1, 0), the side is (1, 0, 0).
void GrMatrixLookDir(GrMatrix* out, const Vector3& position, const Vector3& dir,
                     const Vector3& up) {
    Vector3 s;
    Vector3 u;
    MathCrossProduct(&s, up, dir);
    GrNormalizeExact(&s);
    MathCrossProduct(&u, dir, s);
    GrNormalizeExact(&u);
    *out = {{{s.x, s.y, s.z, -GrDot3(s, position)},
             {u.x, u.y, u.z, -GrDot3(u, position)},
             {dir.x, dir.y, dir.z, -GrDot3(dir, position)}},
            GR_MATRIX_ROTATION};
}

// Scale classification shared by the 3D and 2D builders: lengths within 0.01 of 1 are unit.
static uint32_t GrMatrixScaleFlags(const float* lengthsSq, int count) {
    bool scaled = false;
    bool nonUniform = false;
    for (int i = 0; i < count; ++i) {
        // The inputs are squared lengths, so the tolerance on the scale itself is about half:
        // 1.004 squares to 1.008 and counts as unit, 1.006 squares to 1.012 and counts as scaled.
        scaled |= std::fabs(lengthsSq[i] - 1.0f) > 0.01f;
        nonUniform |= i > 0 && std::fabs(lengthsSq[0] - lengthsSq[i]) > 0.01f;
    }
    // Rows that all pass as unit are never called non-uniform, even if they differ from one
    // another by more than the tolerance: 0.992 and 1.008 give no flags.
    if (!scaled)
        return 0;
    return GR_MATRIX_SCALE | (nonUniform ? uint32_t(GR_MATRIX_NON_UNIFORM_SCALE) : 0u);
}

// Copies the rows and derives the flags from their values. Any off-diagonal entry that is not
// exactly zero sets the rotation bit; the shear bit is never derived here, so a caller passing
// sheared rows has to set it.
void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4],
                      const float row2[4]) {
    memcpy(out->m[0], row0, sizeof(out->m[0]));
    memcpy(out->m[1], row1, sizeof(out->m[1]));
    memcpy(out->m[2], row2, sizeof(out->m[2]));
    const float(*m)[4] = out->m;
    uint32_t flags = 0;
    if (m[0][1] != 0 || m[0][2] != 0 || m[1][0] != 0 || m[1][2] != 0 || m[2][0] != 0 ||
        m[2][1] != 0)
        flags |= GR_MATRIX_ROTATION;
    float lengthsSq[3] = {GrRowLengthSq(*out, 0), GrRowLengthSq(*out, 1), GrRowLengthSq(*out, 2)};
    out->flags = flags | GrMatrixScaleFlags(lengthsSq, 3);
}

// Each input row is (x factor, y factor, offset), so its third component goes to the translation
// column while z passes through untouched. Only the two given rows are classified: a scale of 2 on
// both is flagged uniform although the z row keeps length 1.
void GrMatrixFromRows2d(GrMatrix* out, const Vector3& a, const Vector3& b) {
    *out = {{{a.x, a.y, 0, a.z}, {b.x, b.y, 0, b.z}, {0, 0, 1, 0}}, 0};
    if (a.y != 0 || b.x != 0)
        out->flags |= GR_MATRIX_ROTATION;
    float lengthsSq[2] = {a.x * a.x + a.y * a.y, b.x * b.x + b.y * b.y};
    out->flags |= GrMatrixScaleFlags(lengthsSq, 2);
}

void MathCrossProduct(Vector3* out, const Vector3& a, const Vector3& b) {
    *out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The normal is (c - b) x (a - b), so the order of the points picks the side it faces. For a (1,
// 0, 0), b (0, 0, 0) and c (0, 1, 0) it is (0, 0, -1). The points must not lie on one line, or
// there is no normal to normalize.
Plane* MathPlaneFromPoints(Plane* out, const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 cb;
    Vector3 ab;
    Vector3 n;
    MathSub3d(&cb, c, b);
    MathSub3d(&ab, a, b);
    MathCrossProduct(&n, cb, ab);
    MathNormalizeCopyUnchecked3d(&n, n);
    *out = {n.x, n.y, n.z, -GrDot3(n, a)};
    return out;
}

// ---- Bounds ----

static bool GrBoundHolds(const GrBound& b) {
    return b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.x ||
           b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.y ||
           b.m_sphereRadius + TOLERANCE >= b.m_boxExtent.z;
}

static void GrBoundCheck(const GrBound& bound) {
    ASSERT(GrBoundHolds(bound));
}

void GrBoundReset(GrBound* bound) {
    *bound = {{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}};
}

// The sphere passes through the box corners, so extents of (1, 2, 2) give a radius of about 3. min
// must not exceed max on any axis, or the extents come out negative.
void GrBoundFromBox(GrBound* bound, const Vector3& min, const Vector3& max) {
    bound->m_center = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bound->m_boxExtent = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    bound->m_sphereRadius = GrFastSqrt(GrDot3(bound->m_boxExtent, bound->m_boxExtent));
    GrBoundCheck(*bound);
}

// Takes two passes: the first finds the box, the second measures the farthest point from its
// centre. That sphere can be tighter than one through the corners: points at 1 and -1 on the x and
// y axes give radius 1 instead of about 1.41. With no points the bound stays empty at the origin.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const float* points, uint32_t strideBytes) {
    GrBoundReset(bound);
    if (!count)
        return;
    auto point = [&](uint32_t i) {
        Vector3 p;
        // The stride is in bytes, so positions can be read out of larger vertex records; memcpy
        // avoids any demand on their alignment.
        memcpy(&p, reinterpret_cast<const uint8_t*>(points) + size_t(i) * strideBytes, sizeof(p));
        return p;
    };
    Vector3 min = point(0);
    Vector3 max = min;
    for (uint32_t i = 1; i < count; ++i) {
        Vector3 p = point(i);
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    Vector3& c = bound->m_center;
    c = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    // Measured from the rounded centre to max, not as half the difference, so the extents agree
    // with the centre actually stored.
    bound->m_boxExtent = {max.x - c.x, max.y - c.y, max.z - c.z};
    float farthestSq = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        Vector3 offset;
        MathSub3d(&offset, point(i), c);
        farthestSq = std::fmax(farthestSq, GrDot3(offset, offset));
    }
    // A single point, or coinciding ones, gives a radius of exactly 0 without going through the
    // approximate root.
    bound->m_sphereRadius = farthestSq > 0.0f ? GrFastSqrt(farthestSq) : 0.0f;
    GrBoundCheck(*bound);
}

// Each entry is x, y, z, radius. The box encloses every sphere, and the bounding sphere is then
// drawn around that box, so one sphere of radius 1 yields extents of 1 and a radius of about 1.73.
// At least one entry is required because the first seeds the box.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]) {
    ASSERT(count);
    Vector3 min = {spheres[0][0] - spheres[0][3], spheres[0][1] - spheres[0][3],
                   spheres[0][2] - spheres[0][3]};
    Vector3 max = {spheres[0][0] + spheres[0][3], spheres[0][1] + spheres[0][3],
                   spheres[0][2] + spheres[0][3]};
    for (uint32_t i = 1; i < count; ++i) {
        const float* s = spheres[i];
        min = {std::fmin(min.x, s[0] - s[3]), std::fmin(min.y, s[1] - s[3]),
               std::fmin(min.z, s[2] - s[3])};
        max = {std::fmax(max.x, s[0] + s[3]), std::fmax(max.y, s[1] + s[3]),
               std::fmax(max.z, s[2] + s[3])};
    }
    bound->m_center = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    bound->m_boxExtent = {max.x - bound->m_center.x, max.y - bound->m_center.y,
                          max.z - bound->m_center.z};
    bound->m_sphereRadius = GrFastSqrt(GrDot3(bound->m_boxExtent, bound->m_boxExtent));
    // Only NaN input breaks the relation; such a bound becomes empty rather than fatal.
    if (!GrBoundHolds(*bound))
        GrBoundReset(bound);
}

// Signed distance of the centre from the plane. It is in world units only if the plane's normal is
// unit length, which the comparisons with a radius in GrBoundCullView rely on.
float GrBoundPlaneDistance(const GrBound& bound, const Plane& plane) {
    return plane.a * bound.m_center.x + plane.b * bound.m_center.y + plane.c * bound.m_center.z +
           plane.d;
}

// Tests only the box, per axis. The comparison is strict, so boxes that merely touch do not
// intersect, and neither does a bound with zero extent on some axis.
bool GrBoundIntersectsBox(const GrBound& bound, const Vector3& min, const Vector3& max) {
    const Vector3& c = bound.m_center;
    const Vector3& e = bound.m_boxExtent;
    return std::fmax(c.x - e.x, min.x) < std::fmin(c.x + e.x, max.x) &&
           std::fmax(c.y - e.y, min.y) < std::fmin(c.y + e.y, max.y) &&
           std::fmax(c.z - e.z, min.z) < std::fmin(c.z + e.z, max.z);
}

// t along the unit ray to the point nearest the centre (0 when behind the origin) and the
// squared distance of the centre from that point.
static float GrBoundRayNearest(const GrBound& bound, const Vector3& origin, const Vector3& dir,
                               float* distanceSq) {
    Vector3 toCenter;
    MathSub3d(&toCenter, bound.m_center, origin);
    float t = GrDot3(toCenter, dir);
    if (t <= 0.0f) {
        t = 0.0f;
    } else {
        toCenter = {toCenter.x - dir.x * t, toCenter.y - dir.y * t, toCenter.z - dir.z * t};
    }
    *distanceSq = GrDot3(toCenter, toCenter);
    return t;
}

// Tests the sphere against a cone around the ray whose radius grows by slope per unit of distance;
// slope 0 is a plain ray. With the centre 10 ahead and 2.5 off the axis, radius 2 misses at slope
// 0 but hits at slope 0.1, where the limit is 3.
bool GrBoundTouchesRay(const GrBound& bound, const Vector3& origin, const Vector3& dir,
                       float slope) {
    float distanceSq;
    float t = GrBoundRayNearest(bound, origin, dir, &distanceSq);
    return GrFastSqrt(distanceSq) <= bound.m_sphereRadius + slope * t;
}

// Distance to where the ray enters the sphere: the nearest point's t less half the chord. With the
// centre 10 ahead, 3 off the axis and radius 5, that is 10 - 4 = 6. An origin inside the sphere
// gives 0, a miss gives infinity.
float GrBoundRayDistance(const GrBound& bound, const Vector3& origin, const Vector3& dir) {
    float qSq;
    float t = GrBoundRayNearest(bound, origin, dir, &qSq);
    float rSq = bound.m_sphereRadius * bound.m_sphereRadius;
    if (qSq > rSq)
        return std::numeric_limits<float>::infinity();
    return std::fmax(0.0f, t - GrFastSqrt(rSq - qSq));
}

// Returns false when the bound can be skipped, with outDepth left at 0. Positive plane distances
// are outside. The cheap sphere tests run first, the box corner is checked only where it could
// still reject, and the occluders come last. Planes 0 and 2, and 1 and 3, are opposite sides;
// plane 4 bounds the far end of a range that is depth long.
bool GrBoundCullView(const GrBound& bound, const Plane planes[5], float depth,
                     uint32_t occluderPlaneCount, const Plane* occluders, float* outDepth) {
    const float r = bound.m_sphereRadius;
    const Vector3& c = bound.m_center;
    const Vector3& e = bound.m_boxExtent;
    float minBoxDist = std::fmin(e.x, std::fmin(e.y, e.z));
    ASSERT_TEXT(minBoxDist <= r, "minBoxDist <= m_sphereRadius");
    *outDepth = 0.0f;

    float d[5];
    for (int i = 0; i < 5; ++i)
        d[i] = GrBoundPlaneDistance(bound, planes[i]);

    // Planes the sphere leaves open but the box may still reject.
    bool boxTest[5] = {};
    if (d[4] > r || d[4] < -depth - r)
        return false;
    // Along a unit normal a box reaches at least its smallest extent, so a centre no farther out
    // than that always leaves part of the box inside and the corner test can be skipped.
    boxTest[4] = d[4] > minBoxDist;
    for (int side = 0; side < 2; ++side) {
        int near = side;
        int opposite = side + 2;
        if (d[near] > r)
            return false;
        if (d[near] < -r) {
            // Wholly inside this side: only then can the opposite side reject.
            if (d[opposite] > r)
                return false;
            boxTest[opposite] = d[opposite] > minBoxDist;
        } else {
            // When the sphere crosses this side, the opposite plane is not consulted at all. That
            // can only keep a bound that might have been culled.
            boxTest[near] = d[near] > minBoxDist;
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (!boxTest[i])
            continue;
        const Plane& p = planes[i];
        // Picks the corner deepest on the inner side by stepping against the normal on each axis.
        // If even that corner is outside, the whole box is. Extents (4, 0.5, 4) with the centre 2
        // outside a plane facing +y are rejected at 1.5, though the sphere of radius 5.7 crosses
        // it.
        Vector3 corner = {c.x + (p.a > 0 ? -e.x : e.x), c.y + (p.b > 0 ? -e.y : e.y),
                          c.z + (p.c > 0 ? -e.z : e.z)};
        if (p.a * corner.x + p.b * corner.y + p.c * corner.z + p.d > 0)
            return false;
    }

    // Every five planes form one occluder volume, and a bound is hidden only when its sphere lies
    // wholly inside all five of the same group. Leftover planes that do not fill a group are
    // ignored: 12 planes make two groups.
    for (uint32_t group = 0; group + 5 <= occluderPlaneCount; group += 5) {
        uint32_t i = 0;
        while (i < 5 && GrBoundPlaneDistance(bound, occluders[group + i]) <= -r)
            ++i;
        if (i == 5)
            return false;
    }

    // Depth of the sphere's nearest point as a fraction of the range, squeezed so that 0 maps to
    // 1/1024 and 1 stays 1. With depth 1000, d[4] -600 and radius 100, it is 0.3 before and about
    // 0.3007 after. There is no clamp, so a sphere reaching back past the start of the range gives
    // less than 1/1024, even a negative value.
    float nearest = (d[4] + depth - r) * 0.9990234375f / depth + 0.0009765625f;
    *outDepth = std::isnan(nearest) ? 0.0009765625f : nearest;
    return true;
}

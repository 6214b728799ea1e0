// engine/gr/GrMatrix.h: the renderer's affine matrices and bounding volumes. No state; any
// thread. Matrices are three rows of four floats applied to column vectors (p' = M p, column 3
// is the translation); their flags say conservatively what a matrix may contain, so callers can
// take the transpose-based inverse whenever no non-uniform scale or shear is present.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

enum : uint32_t {
    GR_MATRIX_ROTATION = 0x01,            // the 3x3 part has off-diagonal terms
    GR_MATRIX_SCALE = 0x02,               // rows are not of unit length
    GR_MATRIX_NON_UNIFORM_SCALE = 0x04,   // rows differ in length
    GR_MATRIX_SHEAR = 0x08,   // rows are not orthogonal, or a 2D texture translation in column 2
    GR_MATRIX_ORTHOGRAPHIC = 0x10,   // an orthographic projection (third row is z, not w)
};

// Bits of GrMatrixRemoveComponents.
enum : uint32_t {
    GR_MATRIX_REMOVE_TRANSLATION = 0x1,
    GR_MATRIX_REMOVE_ROTATION = 0x2,
    GR_MATRIX_REMOVE_SCALE = 0x4,
};

struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};

// A sphere and an axis-aligned box sharing one centre. The box is the tighter volume; the
// sphere is what the fast tests use. Built bounds keep m_sphereRadius + 1 >= some extent.
struct GrBound {
    Vector3 m_center;
    float m_sphereRadius;
    Vector3 m_boxExtent;   // half sizes along x, y, z
};

// ---- Matrices (the destination never aliases an operand unless said) ----
void GrMatrixIdentity(GrMatrix* m);
// out = a b; flags are a's | b's.
GrMatrix* GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b);
// out = m R with R given as three rows; flags m's | f.
void GrMatrixPostMultiplyRows(GrMatrix* out, const GrMatrix& m, const float row0[4],
                              const float row1[4], const float row2[4], uint32_t f);
// out = R m; flags m's | f.
void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t f, const GrMatrix& m);
// out = T(p) m: p added to the translation. out may be m.
void GrMatrixPreTranslate(GrMatrix* out, const Vector3& p, const GrMatrix& m);
// out = m T(p). out may be m.
void GrMatrixPostTranslate(GrMatrix* out, const GrMatrix& m, const Vector3& p);
// General inverse in place. A determinant of 1e-8 or less (every mirror included) gives the
// zero matrix: callers never invert mirrors. Flags stay.
void GrMatrixInverse(GrMatrix* m);
// Inverse of a rotation times a uniform scale, in place: transpose over the squared scale.
void GrMatrixInverseRigid(GrMatrix* m);
// out = the inverse of m applied to p (or to v, without translation). Only for matrices without
// non-uniform scale; shear is not checked.
void GrMatrixInvTransformPoint(const GrMatrix& m, Vector3* out, const Vector3& p);
void GrMatrixInvTransformVector(const GrMatrix& m, Vector3* out, const Vector3& v);
// 1 without scale; else the length of row 0, or the largest row length with non-uniform scale.
float GrMatrixGetScale(const GrMatrix& m);
// what: GR_MATRIX_REMOVE_* bits; edits m in place.
void GrMatrixRemoveComponents(GrMatrix* m, uint32_t what);
// A camera at position looking along the unit vector dir with up roughly up.
void GrMatrixLookDir(GrMatrix* out, const Vector3& position, const Vector3& dir, const Vector3& up);
// Copies the rows and classifies them (rotation, scale, non-uniform scale within 0.01).
void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]);
// A 2D transform: a and b are (x, y, translation) of the first two rows.
void GrMatrixFromRows2d(GrMatrix* out, const Vector3& a, const Vector3& b);

void MathCrossProduct(Vector3* out, const Vector3& a, const Vector3& b);
// Normal (C - B) x (A - B) normalised with the fast reciprocal square root, d = -n . A.
Plane* MathPlaneFromPoints(Plane* out, const Vector3& a, const Vector3& b, const Vector3& c);

// ---- Bounds ----
void GrBoundReset(GrBound* bound);
void GrBoundFromBox(GrBound* bound, const Vector3& min, const Vector3& max);
// points: count positions of three floats, strideBytes apart. count 0 gives a zero bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const float* points, uint32_t strideBytes);
// spheres: (x, y, z, radius); count > 0.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float (*spheres)[4]);
float GrBoundPlaneDistance(const GrBound& bound, const Plane& plane);
// Strict on every axis: boxes that only touch do not intersect.
bool GrBoundIntersectsBox(const GrBound& bound, const Vector3& min, const Vector3& max);
// The sphere against a cone from origin along the unit dir whose radius grows by slope per unit
// (0: a thin ray).
bool GrBoundTouchesRay(const GrBound& bound, const Vector3& origin, const Vector3& dir,
                       float slope);
// Distance along the ray to where it enters the sphere: 0 from inside, +infinity on a miss.
float GrBoundRayDistance(const GrBound& bound, const Vector3& origin, const Vector3& dir);
// The view-volume and occluder test of every drawn submodel. planes: a view state's five
// (sides 0 to 3, far face 4, outward normals); occluders come in groups of five planes. Returns
// false when culled; when visible, *outDepth is the depth of the sphere's nearest point mapped
// onto [1/1024, 1] like a projection's w.
bool GrBoundCullView(const GrBound& bound, const Plane planes[5], float depth,
                     uint32_t occluderPlaneCount, const Plane* occluders, float* outDepth);

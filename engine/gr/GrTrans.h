// engine/gr/GrTrans.h: the five transform stacks (projection, view, world, two texture), the
// camera's view state that the back end and culling read, and the ground-grid projection of the
// view volume. One set for the process, used from the thread that drives the renderer.
// Operations compose by right-multiplication: applying R makes the current matrix M R.
#pragma once
#include <cstdint>

#include "engine/gr/GrMatrix.h"

enum : uint32_t {
    GR_TRANSFORM_PROJECTION = 0,   // rows (x', y', w); keeps its inverse on a hidden stack
    GR_TRANSFORM_VIEW = 1,         // world to camera: x right, y up, z forward
    GR_TRANSFORM_WORLD = 2,
    GR_TRANSFORM_TEXTURE0 = 3,
    GR_TRANSFORM_TEXTURE1 = 4,
    GR_TRANSFORMS = 5,
};

// How a field-of-view angle is measured.
enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL = 0,   // up to aspect 1.777778; wider screens widen at that height
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

// A camera snapshot with a DDI id of its own (an opaque record).
struct CIGrViewState;

// ---- Stack operations ----
void GrTransformIdentity(uint32_t transform);
// Loads a matrix with its flags; for the world and texture transforms.
void GrTransformSet(uint32_t transform, const GrMatrix* matrix);
const GrMatrix* GrTransformGet(uint32_t transform);
// GrTransformSet of the current matrix times local (GrMatrixMultiply's product, to the bit), with
// the current matrix read and the product written in whole rows: a skeleton chains these.
void GrTransformSetProduct(uint32_t transform, const GrMatrix& local);
// At most 29 nested pushes.
void GrTransformPush(uint32_t transform);
// Back to the matrix current at the outermost popped push.
void GrTransformPop(uint32_t transform, uint32_t popCount);
// Back to the matrix saved by the last push, keeping that level; popCount n drops n - 1 more.
void GrTransformRestore(uint32_t transform, uint32_t popCount);
// Pops one level and makes the saved matrix relative to the matrix that was current.
void GrTransformPopMultiplyInverse(uint32_t transform);

// ---- Multiplying the current matrix ----
void GrTransformMultiplyRows(uint32_t transform, const float row0[4], const float row1[4],
                             const float row2[4]);
void GrTransformTranslate(uint32_t transform, const Vector3& p);
void GrTransformScale(uint32_t transform, const Vector3& s);
void GrTransformScaleUniform(uint32_t transform, float s);   // 0 < s < 10000
void GrTransformScaleTranslate(uint32_t transform, const Vector3& s, const Vector3& o);
// axis: unit length.
void GrTransformRotate(uint32_t transform, float angle, const Vector3& axis);
void GrTransformLookAt(uint32_t transform, const Vector3& eye, const Vector3& target,
                       const Vector3& up);
void GrTransformOrtho(uint32_t transform, const RectF& rect, float depth);
// rect: the view volume's cross-section at the far distance.
void GrTransformFrustum(uint32_t transform, const RectF& rect, float far);
void GrTransformMultiplyInverseView(uint32_t transform);
// Maps src onto dst; texture2d puts the translation in column 2 for (u, v, 1) coordinates.
void GrTransformMapRect(uint32_t transform, const RectF& src, const RectF& dst,
                        const Vector2& offset, const Vector2& scale, bool texture2d);
// what: GR_MATRIX_REMOVE_* bits.
void GrTransformRemoveComponents(uint32_t transform, uint32_t what);

// ---- Projections ----
// Perspective depth spans far / 1024 to far.
void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect,
                            EGrPerspectiveType type);
// The aspect of the current device's display mode (1 when unknown).
void GrTransformPerspectiveScreen(uint32_t transform, float fov, float far,
                                  EGrPerspectiveType type);
float GrTransformConvertFov(float angle, float aspect, EGrPerspectiveType fromType,
                            EGrPerspectiveType toType);
// Tangents of the half angles of a centred perspective projection.
void GrTransformGetViewSlopes(float out[2]);

// ---- Queries ----
// In place; inverse with the general inverse only for the projection.
void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, Vector3* points);
void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, Vector3* vectors);
// Homogeneous row vectors times the device form of the current projection, in place.
void GrTransformProjectVectors(uint32_t count, float (*vectors)[4]);
// The world point under screen position (x, y) in -1..1, on the far face or the near face.
Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far);
// The unit world direction of the ray through (x, y).
Vector3* GrTransformUnprojectDir(Vector3* out, float x, float y);

// ---- View state ----
// The current camera's view state, built when needed; borrowed (a keeper adds a reference and
// later calls GrViewStateRelease). Needs a device.
CIGrViewState* GrViewStateGetCurrent();
void GrViewStateRelease(CIGrViewState* view);
// A keeper's reference, dropped with GrViewStateRelease.
void GrViewStateAddRef(CIGrViewState* view);
// The w row of projection times view of a live view state, as a world-space plane (x, y, z, d).
void GrViewStateGetDepthRow(uint32_t viewStateId, float row[4]);
// The view matrix of a live view state, by its id (a dead id is logged and asserted).
const GrMatrix* GrViewStateGetView(uint32_t viewStateId);
// Five planes (sides 0 to 3, far face 4, outward normals) and five corners (apex, then the far
// corners at (-1,-1), (1,-1), (1,1), (-1,1) of the projection).
void GrViewStateGetVolume(const CIGrViewState* view, const Plane** planes, const Vector3** corners);
void GrViewStateGetInfo(const CIGrViewState* view, uint32_t* id, const Plane** planes, float* depth,
                        uint32_t* occluderPlaneCount, const Plane** occluderPlanes);
// Quads of four world points hide what lies behind them from the eye (five planes each).
void GrTransformAddOccluders(uint32_t count, const Vector3 (*quads)[4]);

// ---- Ground grid ----
// Projects the view volume onto the ground (z dropped) and rasterises it onto a grid of
// gridStep cells: horzLineData[i] = {first column, end column} of row horzLineRange[0] + i,
// {0, 0} where the volume does not reach; overallBounds = {x0, y0, x1, y1} around the volume.
void GrCullProjectToGrid(const float gridStep[2], const int32_t horzLineRange[2],
                         int32_t (*horzLineData)[2], int32_t overallBounds[4]);

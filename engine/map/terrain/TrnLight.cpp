// Baked terrain light: one intensity byte per vertex from the slope around it and the light
// direction. Stored with the map (the bloat computes it once), so the arithmetic is fixed: no
// contraction, and the runtime's fast reciprocal square root.
#include "engine/map/terrain/TrnInt.h"

// Scales by the reciprocal root that replaces the squared length in place. A zero vector has no
// special case; the callers here never pass one, since every face normal has a positive z.
static Vector3 TrnNormalize(const Vector3& v) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastRecipSqrt(&scale);
    return {v.x * scale, v.y * scale, v.z * scale};
}

// Cross product of (c - b) and (a - b), so the order of the corners decides which way the normal
// points.
static Vector3 TrnTriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 u{c.x - b.x, c.y - b.y, c.z - b.z};
    Vector3 v{a.x - b.x, a.y - b.y, a.z - b.z};
    return TrnNormalize({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
}

uint8_t TrnIntensityOfSample(const Vector3& light, float h, float up, float left, float right,
                             float down) {
    const float step = float(XY_DIST);
    Vector3 p0{0, -step, up}, p1{-step, 0, left}, p2{0, 0, h}, p3{step, 0, right},
        p4{0, step, down};
    // Each corner order gives a z of step * step before scaling, so all four faces point up
    // whatever the heights.
    Vector3 n0 = TrnTriangleNormal(p0, p2, p1), n1 = TrnTriangleNormal(p0, p3, p2),
            n2 = TrnTriangleNormal(p1, p2, p4), n3 = TrnTriangleNormal(p2, p3, p4);
    // The face normals are already unit length, so a steep face weighs no more than a flat one in
    // the sum.
    Vector3 n = TrnNormalize(
        {n0.x + n1.x + n2.x + n3.x, n0.y + n1.y + n2.y + n3.y, n0.z + n1.z + n2.z + n3.z});
    // The y term is left out because both callers assert that light.y is 0.
    float d = n.x * light.x + n.z * light.z;
    d = d < 0 ? 0 : (d > 1 ? 1 : d);
    float dark = 1 - d;
    dark = dark * dark;
    // The fourth power keeps most slopes bright: d = 0.5 gives 1 - 0.0625, stored as 239, while d
    // = 0 gives 0.
    return uint8_t(MathRoundToUnsigned(255 * (1 - dark * dark)));
}

void TrnComputeIntensity(uint32_t dimsX, uint32_t dimsY, const Vector3& lightDir,
                         const void* heights, TArray<uint8_t>* out) {
    ASSERT_TEXT(lightDir.y == 0, "lightDir.y == 0");
    TrnDims dims{dimsX, dimsY};
    size_t count = size_t(dimsX) * dimsY;
    TArray<float> rows;
    rows.SetCount(uint32_t(count));
    // In row-major order the neighbours are simply i - 1, i + 1, i - dimsX and i + dimsX, even
    // across block borders.
    TrnBlockMajorToRowMajor(dims, sizeof(float), heights, rows.Ptr());
    TArray<uint8_t> bytes;
    bytes.SetCount(uint32_t(count));
    const float* h = rows.Ptr();
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            size_t i = size_t(y) * dimsX + x;
            float centre = h[i];
            // A neighbour beyond the border takes the centre's height, so the ground counts as
            // level on that side.
            bytes[uint32_t(i)] = TrnIntensityOfSample(
                lightDir, centre, y ? h[i - dimsX] : centre, x ? h[i - 1] : centre,
                x + 1 < dimsX ? h[i + 1] : centre, y + 1 < dimsY ? h[i + dimsX] : centre);
        }
    TrnRowMajorToBlockMajor(dims, 1, bytes.Ptr(), out->Grow(uint32_t(count)));
}

// Recomputes [x0, x1) x [y0, y1) from the current heights. A sample also depends on its four
// neighbours, so after a height change the rectangle must reach one vertex further on each side.
void TrnUpdateIntensityRect(Terrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    TrnDims dims = terrain->dims;
    // The vertex grid has one column more than dims.x: with 64, an x1 of 70 becomes 65 and x = 64
    // is the last one written.
    x1 = x1 <= dims.x + 1 ? x1 : dims.x + 1;
    y1 = y1 <= dims.y + 1 ? y1 : dims.y + 1;
    const Vector3& light = terrain->textures.lightDir;
    ASSERT_TEXT(light.y == 0, "lightDir.y == 0");
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            float h = TrnMapGetHeight(terrain, x, y);
            *terrain->mapMgr.intensity.Cell(x, y) =
                TrnIntensityOfSample(light, h, y ? TrnMapGetHeight(terrain, x, y - 1) : h,
                                     x ? TrnMapGetHeight(terrain, x - 1, y) : h,
                                     x < dims.x ? TrnMapGetHeight(terrain, x + 1, y) : h,
                                     y < dims.y ? TrnMapGetHeight(terrain, x, y + 1) : h);
        }
}

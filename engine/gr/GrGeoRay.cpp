// Geoset ray queries: the nearest distance along a thin ray, a cylinder or a cone, and the
// triangles a ray passes. Everything runs in a ray frame with the origin at 0 and the ray
// along +z, so a distance is a z and the probe is a test on x and y.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrTrans.h"

// The public queries choose a probe shape and pass it to GrRayQuery, which has GrRayPlace move the
// vertices into the shared scratch and gives each one an outcode there. Those codes, then the
// winding, reject triangles cheaply before any exact test. The remaining ones go to GrRayThin or
// GrRayVolume, which work on a running distance, and GrRayVolume falls back on GrRayEdge when the
// nearest point is not in the triangle's interior. The caller's *dist is both the far limit at the
// start and the result at the end, so one value can be carried through several geosets to find the
// nearest hit.
constexpr float GR_RAY_TOLERANCE = 0.1f;

namespace {

enum class ERayShape { Thin, Cylinder, Cone };

struct CGrRayProbe {
    ERayShape shape;
    float size;   // radius or slope
};

// The query scratch, reused by every query and never shrunk. One thread: queries do not nest.
struct CGrRayScratch {
    std::vector<Vector3> positions;
    // Parallel to positions: outcodes[i] classifies positions[i], so both are indexed by the
    // geoset's own vertex indices.
    std::vector<uint8_t> outcodes;
};

CGrRayScratch& GrRayScratch() {
    static CGrRayScratch* s_scratch = new CGrRayScratch;   // lives as long as the process
    return *s_scratch;
}

}   // namespace

// Returns one bit for each side of the probe's bounds that p lies beyond: 0x01 and 0x02 for x,
// 0x04 and 0x08 for y, 0x10 behind the origin, 0x20 past far. A triangle whose three codes share a
// bit lies wholly on that side and can be dropped. The bounds are a square around the round probe,
// so a code of 0 does not prove that p is inside.
static uint8_t GrRayOutcode(const Vector3& p, const CGrRayProbe& probe, float far) {
    float lo, hi;
    uint8_t code = 0;
    bool strictZero = true;   // the thin ray's sides: x < 0 and x >= 0
    switch (probe.shape) {
        case ERayShape::Thin:
            lo = hi = 0.0f;
            break;
        case ERayShape::Cylinder:
            lo = -probe.size;
            hi = probe.size;
            strictZero = false;
            break;
        default:
            // The cone has no width at or behind its apex, so its sides close to the axis there.
            // Each outer side region stays convex across z = 0, which keeps the shared-bit
            // rejection valid for triangles that straddle the origin.
            if (p.z > 0.0f) {
                lo = -probe.size * p.z;
                hi = probe.size * p.z;
                strictZero = false;
            } else {
                lo = hi = 0.0f;
            }
            break;
    }
    if (strictZero) {
        // Zero belongs to the positive side, so here a vertex gets exactly one x bit and one y
        // bit.
        code |= p.x < 0.0f ? 0x01 : 0x02;
        code |= p.y < 0.0f ? 0x04 : 0x08;
    } else {
        code |= p.x < lo ? 0x01 : 0;
        code |= p.x > hi ? 0x02 : 0;
        code |= p.y < lo ? 0x04 : 0;
        code |= p.y > hi ? 0x08 : 0;
    }
    if (probe.shape == ERayShape::Cone) {
        if (p.z <= 0.0f)
            code |= 0x10;
        else if (p.z > far)
            code |= 0x20;
    } else {
        code |= p.z < 0.0f ? 0x10 : 0;
        code |= p.z > far ? 0x20 : 0;
    }
    return code;
}

// Lowers *d to the z where the axis meets the triangle, and leaves it alone when the axis passes
// outside. Relies on GrRayQuery having dropped the opposite winding: for the remaining one, a
// positive edge value means the axis is outside that edge. An axis exactly on an edge counts as a
// hit.
static void GrRayThin(const Vector3* v, float* d) {
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = v[i];
        const Vector3& b = v[(i + 1) % 3];
        if ((b.x - a.x) * (0.0f - a.y) - (b.y - a.y) * (0.0f - a.x) > 0.0f)
            return;
    }
    Vector3 e1 = {v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z};
    Vector3 e0 = {v[0].x - v[1].x, v[0].y - v[1].y, v[0].z - v[1].z};
    Vector3 n;
    MathCrossProduct(&n, e1, e0);
    Vector3 unit;
    MathNormalizeCopyUnchecked3d(&unit, n);
    ASSERT_TEXT(!std::isnan(unit.z), "!isnan(normal.z)");
    float minZ = std::min({v[0].z, v[1].z, v[2].z});
    float maxZ = std::max({v[0].z, v[1].z, v[2].z});
    // An edge-on plane has no single crossing with the axis, so the nearest corner stands in.
    float z = minZ;
    if (unit.z != 0.0f) {
        z = (unit.x * v[0].x + unit.y * v[0].y + unit.z * v[0].z) / unit.z;
        ASSERT_TEXT(!std::isnan(z), "!isnan(z)");
        // A nearly edge-on plane divides by a tiny unit.z and can land far outside the triangle;
        // the clamp keeps the result within the corners' depths.
        z = std::clamp(z, minZ, maxZ);
    }
    *d = std::min(*d, z);
}

static bool GrRayInside(const Vector3& p, const CGrRayProbe& probe) {
    float r = probe.shape == ERayShape::Cylinder ? probe.size : probe.size * p.z;
    return p.x * p.x + p.y * p.y <= r * r;
}

// Lowers *d to the nearest z on the part of the edge P + t * D, t from 0 to 1, that lies in the
// probe. Putting the edge into the probe's surface equation gives a * t * t + b * t + c = 0, whose
// roots are the surface crossings.
static void GrRayEdge(const Vector3& P, const Vector3& D, const CGrRayProbe& probe, float* d) {
    float a, b, c;
    float dxy2 = D.x * D.x + D.y * D.y;
    if (probe.shape == ERayShape::Cylinder) {
        float r = probe.size;
        // An edge along the ray lies inside only within the radius.
        if (dxy2 == 0.0f && P.x * P.x + P.y * P.y > r * r)
            return;
        a = dxy2;
        b = 2.0f * (D.x * P.x + D.y * P.y);
        c = P.x * P.x + P.y * P.y - r * r;
    } else {
        float s2 = probe.size * probe.size;
        a = dxy2 - s2 * D.z * D.z;
        b = 2.0f * (D.x * P.x + D.y * P.y - s2 * D.z * P.z);
        c = P.x * P.x + P.y * P.y - s2 * P.z * P.z;
    }
    float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return;
    float root = std::sqrt(disc);
    float t1, t2;
    if (a == 0.0f) {
        if (probe.shape == ERayShape::Cylinder) {
            t1 = 0.0f;   // the whole edge: it lies within the radius (checked above)
            t2 = 1.0f;
        } else {
            // With a = 0 the equation is linear and root equals |b|, so denom is -2b and t is -c /
            // b. For b = 4 and c = -2, denom is -8 and t is 0.5. With b = 0 as well there is no
            // single crossing.
            float denom = (b > 0.0f ? -root : root) - b;
            if (denom == 0.0f)
                return;
            t1 = t2 = 2.0f * c / denom;
        }
    } else {
        t1 = (-b - root) / (2.0f * a);
        t2 = (-b + root) / (2.0f * a);
        // A cone's a can be negative, which reverses the order of the two roots.
        if (t1 > t2)
            std::swap(t1, t2);
    }
    bool in1 = t1 >= 0.0f && t1 <= 1.0f;
    bool in2 = t2 >= 0.0f && t2 <= 1.0f;
    float candidate;
    // In a cylinder the edge is inside between t1 and t2, so the nearer end of that stretch wins.
    // With radius 1, P = (-2, 0, 5) and D = (4, 0, -2), the roots are 0.25 and 0.75; z falls along
    // the edge, so t2 gives 5 - 1.5 = 3.5. If only one root is on the edge, the stretch runs on to
    // an endpoint.
    if (in1 && in2)
        candidate = P.z + D.z * (D.z > 0.0f ? t1 : t2);
    else if (in1)
        candidate = P.z + D.z * (D.z < 0.0f ? 1.0f : t1);
    else if (in2)
        candidate = D.z < 0.0f ? P.z + t2 * D.z : P.z;
    else
        return;
    *d = std::min(*d, candidate);
}

// Tries the cheap answers first: no corner nearer than *d, then all corners inside, where the
// nearest corner is the nearest point because z is linear over a triangle. After that it tests the
// plane's nearest point within the probe, and last the three edges.
static void GrRayVolume(const Vector3* v, const CGrRayProbe& probe, float* d) {
    float minZ = std::min({v[0].z, v[1].z, v[2].z});
    if (minZ >= *d)
        return;
    if (GrRayInside(v[0], probe) && GrRayInside(v[1], probe) && GrRayInside(v[2], probe)) {
        *d = minZ;
        return;
    }
    Plane plane;
    MathPlaneFromTriangle(&plane, v[0], v[1], v[2]);
    if (plane.c != 0.0f) {
        Vector3 t;
        float nxy = std::sqrt(plane.a * plane.a + plane.b * plane.b);
        if (nxy == 0.0f) {
            t = {0.0f, 0.0f, -plane.c * plane.d};
        } else if (probe.shape == ERayShape::Cylinder) {
            // The plane's nearest point within the cylinder is on the rim, against (a, b) when c
            // is negative. With radius 1 and plane (0.6, 0, -0.8, 4), the axis hit is at z = 5 but
            // the rim point (-1, 0) is at 4.25.
            t.x = -probe.size * plane.a / nxy;
            t.y = -probe.size * plane.b / nxy;
            t.z = -(plane.a * t.x + plane.b * t.y + plane.d) / plane.c;
        } else {
            // Along the same direction the plane's depth is z0 + A * rho at distance rho from the
            // axis, and the cone's surface is rho = size * z; B is the rho that satisfies both.
            // For plane (0.8, 0, -0.6, 2.4) and slope 0.75, z0 is 4, B is 1.5 and z is 2, and 0.75
            // * 2 is 1.5 again.
            float z0 = -plane.d / plane.c;
            float A = nxy / plane.c;
            float B = z0 * probe.size / (1.0f - A * probe.size);
            t = {-B * plane.a / nxy, -B * plane.b / nxy, z0 + A * B};
        }
        if (t.z >= *d)
            return;
        // If this point lies in the triangle it is the answer; otherwise the nearest point in the
        // probe must be on an edge.
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            const Vector3& a = v[i];
            const Vector3& b = v[(i + 1) % 3];
            inside = (b.x - a.x) * (t.y - a.y) - (b.y - a.y) * (t.x - a.x) <= 0.0f;
        }
        if (inside) {
            *d = t.z;
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = v[i];
        const Vector3& b = v[(i + 1) % 3];
        GrRayEdge(a, {b.x - a.x, b.y - a.y, b.z - a.z}, probe, d);
    }
}

// Places the vertices in use of every group in use into the scratch, in the ray frame.
static void GrRayPlace(const CIGrGeosetData& data, const GrMatrix& frame,
                       const GrMatrix* groupTransforms) {
    CGrRayScratch& scratch = GrRayScratch();
    scratch.positions.resize(data.m_vertexCountInUse);
    const GrMatrix* world = GrTransformGet(GR_TRANSFORM_WORLD);
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.m_groupCountInUse && first < data.m_vertexCountInUse;
         ++group) {
        GrMatrix m;
        GrMatrixMultiply(&m, frame, groupTransforms ? groupTransforms[group] : *world);
        // The group sizes may add up to more than the vertices in use, so the last group is cut
        // short.
        uint32_t end = std::min(first + data.m_groupVertexCounts[group], data.m_vertexCountInUse);
        for (uint32_t i = first; i < end; ++i) {
            float p[3];
            memcpy(p, &data.m_vertices[size_t(i) * data.m_vertexSize], 12);
            Vector3& out = scratch.positions[i];
            out.x = m.m[0][0] * p[0] + m.m[0][1] * p[1] + m.m[0][2] * p[2] + m.m[0][3];
            out.y = m.m[1][0] * p[0] + m.m[1][1] * p[1] + m.m[1][2] * p[2] + m.m[1][3];
            out.z = m.m[2][0] * p[0] + m.m[2][1] * p[1] + m.m[2][2] * p[2] + m.m[2][3];
        }
        first = end;
    }
    // When the groups cover fewer vertices than are in use, the size shrinks to those really
    // written, and GrRayQuery takes it as its index limit.
    scratch.positions.resize(first);
}

// The common driver: d is lowered by the triangles the probe reaches; with `collect` every such
// triangle's model-space corners are appended instead.
static bool GrRayQuery(const CIGrGeosetData& data, const GrMatrix* groupTransforms,
                       const Vector3& origin, const Vector3& dir, const CGrRayProbe& probe,
                       float* dist, std::vector<Vector3>* collect) {
    // The up vector is the axis, x or y, that dir leans on less, so it is never parallel to dir: a
    // ray along y gets x.
    Vector3 up = std::fabs(dir.y) > std::fabs(dir.x) ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    GrMatrix frame;
    GrMatrixLookDir(&frame, origin, dir, up);
    GrRayPlace(data, frame, groupTransforms);
    CGrRayScratch& scratch = GrRayScratch();
    uint32_t placed = uint32_t(scratch.positions.size());
    float far = collect ? INFINITY : *dist;
    scratch.outcodes.resize(placed);
    uint8_t all = 0xFF;
    for (uint32_t i = 0; i < placed; ++i) {
        scratch.outcodes[i] = GrRayOutcode(scratch.positions[i], probe, far);
        // A bit left in all is shared by every placed vertex, so the whole geoset misses and no
        // index is read.
        all &= scratch.outcodes[i];
    }
    if (!placed || all)
        return false;
    float before = collect ? INFINITY : *dist;
    const std::vector<uint16_t>& indices = data.m_indices;
    for (size_t at = 0; at + 3 <= indices.size(); at += 3) {
        uint16_t i0 = indices[at], i1 = indices[at + 1], i2 = indices[at + 2];
        // A triangle naming a vertex that was not placed is not part of the query.
        if (i0 >= placed || i1 >= placed || i2 >= placed)
            continue;
        if (scratch.outcodes[i0] & scratch.outcodes[i1] & scratch.outcodes[i2] & 0x3F)
            continue;
        const Vector3 v[3] = {scratch.positions[i0], scratch.positions[i1], scratch.positions[i2]};
        // Drops triangles that run counterclockwise with x right and y up. Zero-area ones pass.
        if ((v[0].y - v[1].y) * (v[2].x - v[1].x) - (v[2].y - v[1].y) * (v[0].x - v[1].x) > 0.0f)
            continue;
        float d = collect ? INFINITY : *dist;
        if (probe.shape == ERayShape::Thin)
            GrRayThin(v, &d);
        else
            GrRayVolume(v, probe, &d);
        if (!collect) {
            *dist = d;
            continue;
        }
        // In collect mode d starts at infinity for each triangle, so a finite value means this one
        // was hit. Its corners are read from the geoset again because the scratch holds them in
        // the ray frame.
        if (std::isfinite(d)) {
            for (uint16_t index : {i0, i1, i2}) {
                float p[3];
                memcpy(p, &data.m_vertices[size_t(index) * data.m_vertexSize], 12);
                collect->push_back({p[0], p[1], p[2]});
            }
        }
    }
    return !collect && *dist != before;
}

static CIGrGeoset* GrRayGeoset(HGrGeoset geoset) {
    auto* ptr = static_cast<CIGrGeoset*>(HandleGet(geoset, GR_GEOMETRY_KEY));
    return ASSERT_CHECK_TEXT(ptr, "ptr") ? IGrGeosetFromHandle(geoset) : nullptr;
}

bool GrGeosetRayDistanceCone(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                             float slope, float* dist) {
    CIGrGeoset* ptr = GrRayGeoset(geoset);
    if (!ptr)
        return false;
    CGrRayProbe probe = {slope == 0.0f ? ERayShape::Thin : ERayShape::Cone, slope};
    return GrRayQuery(*ptr->m_data, nullptr, *origin, *unitDir, probe, dist, nullptr);
}

bool GrGeosetRayDistanceCylinder(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                                 float radius, float* dist) {
    CIGrGeoset* ptr = GrRayGeoset(geoset);
    if (!ptr)
        return false;
    CGrRayProbe probe = {radius == 0.0f ? ERayShape::Thin : ERayShape::Cylinder, radius};
    return GrRayQuery(*ptr->m_data, nullptr, *origin, *unitDir, probe, dist, nullptr);
}

// Takes the object itself, so no handle is checked and geoset must not be null. groupTransforms
// needs an entry for each group in use; null falls back to the current world transform.
bool GrGeosetIntersectRay(CIGrGeoset* geoset, const GrMatrix* groupTransforms,
                          const Vector3* origin, const Vector3* unitDir, float slope, float* dist) {
    CGrRayProbe probe = {slope == 0.0f ? ERayShape::Thin : ERayShape::Cone, slope};
    return GrRayQuery(*geoset->m_data, groupTransforms, *origin, *unitDir, probe, dist, nullptr);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const Vector3* origin, const Vector3* unitDir,
                              float radius, std::vector<Vector3>* out) {
    CIGrGeoset* ptr = GrRayGeoset(geoset);
    if (!ptr)
        return;
    CGrRayProbe probe = {radius == 0.0f ? ERayShape::Thin : ERayShape::Cylinder, radius};
    // Only fills the parameter: GrRayQuery does not read the distance when it collects. The
    // corners are added after whatever out already holds, three to a triangle.
    float unused = INFINITY;
    (void)GrRayQuery(*ptr->m_data, nullptr, *origin, *unitDir, probe, &unused, out);
}

// Shape and solid-colour builders: the vertex tables of the box, quad, disc and cylinder, and the
// one-block textures of one colour.
#include "engine/gr/GrShape.h"

#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrShapeInt.h"
#include "engine/gr/img/Img.h"

// Shape builders fill temporary vertex and index arrays and hand both to IGrShapeMakeGeoset, which
// creates the geoset. The model functions wrap such a geoset and then drop their own reference; a
// refused shape travels through them as null. Colours take a separate path: GrTextureSolidBlock
// encodes one DXT block, the texture functions present it as three mip levels, and the material
// functions put one layer over the texture. In the shape tables the triangle winding agrees with
// the stored normals, so indices and normals have to change together.
static_assert(sizeof(GrShapeVertex) == 32, "position, normal and one uv pair");
static_assert(GR_SHAPE_FVF == (GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1)));

constexpr float GR_TWO_PI = 6.2831855f;
constexpr float GR_PI = 3.1415927f;
// u16 indices reach this many vertices.
constexpr uint32_t GR_SHAPE_MAX_VERTICES = 65536;

static GrShapeVertex ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u,
                                 float v) {
    return {{x, y, z}, {nx, ny, nz}, {u, v}};
}

// The geoset copies the arrays: the temporaries go when this returns.
static HGrGeoset IGrShapeMakeGeoset(std::vector<GrShapeVertex>& vertices,
                                    std::vector<uint16_t>& indices) {
    return GrGeosetCreate(uint32_t(vertices.size()), GR_SHAPE_FVF, vertices.data(),
                          uint32_t(indices.size()), indices.data(), 0);
}

// ---- Box ----

namespace {

// Which coordinate a box vertex takes on each axis: the minimum, the maximum or the centre.
enum : uint8_t { LO, HI, MID };

// x, y and z are selectors, not coordinates: each picks a column of the axis table in
// GrGeosetCreateBox. A row starting {HI, LO, LO} lands at (max x, min y, min z).
struct BoxVertex {
    uint8_t x, y, z;
    int8_t nx, ny, nz;
    float u, v;
};

// The caps fan around their centres; the sides wrap the texture once around u between v 0.25 and
// 0.75 (y0 side, x1 side, y1 side, x0 side), and each cap maps its centre to a pole.
const BoxVertex s_boxVertices[26] = {
    {MID, MID, LO, 0, 0, -1, 0, 0},       {LO, LO, LO, 0, 0, -1, 0, 0.25f},
    {HI, LO, LO, 0, 0, -1, 0.25f, 0.25f}, {HI, HI, LO, 0, 0, -1, 0.5f, 0.25f},
    {LO, HI, LO, 0, 0, -1, 0.75f, 0.25f}, {MID, MID, HI, 0, 0, 1, 0, 1},
    {LO, LO, HI, 0, 0, 1, 0, 0.75f},      {HI, LO, HI, 0, 0, 1, 0.25f, 0.75f},
    {HI, HI, HI, 0, 0, 1, 0.5f, 0.75f},   {LO, HI, HI, 0, 0, 1, 0.75f, 0.75f},
    {LO, LO, LO, 0, -1, 0, 0, 0.25f},     {HI, LO, LO, 0, -1, 0, 0.25f, 0.25f},
    {LO, LO, HI, 0, -1, 0, 0, 0.75f},     {HI, LO, HI, 0, -1, 0, 0.25f, 0.75f},
    {HI, LO, LO, 1, 0, 0, 0.25f, 0.25f},  {HI, HI, LO, 1, 0, 0, 0.5f, 0.25f},
    {HI, LO, HI, 1, 0, 0, 0.25f, 0.75f},  {HI, HI, HI, 1, 0, 0, 0.5f, 0.75f},
    {HI, HI, LO, 0, 1, 0, 0.5f, 0.25f},   {LO, HI, LO, 0, 1, 0, 0.75f, 0.25f},
    {HI, HI, HI, 0, 1, 0, 0.5f, 0.75f},   {LO, HI, HI, 0, 1, 0, 0.75f, 0.75f},
    {LO, HI, LO, -1, 0, 0, 0.75f, 0.25f}, {LO, LO, LO, -1, 0, 0, 1, 0.25f},
    {LO, HI, HI, -1, 0, 0, 0.75f, 0.75f}, {LO, LO, HI, -1, 0, 0, 1, 0.75f},
};

// Vertices 0 to 4 and 5 to 9 are the caps, each a centre and four corners; 10 to 25 are the sides,
// four vertices each. A box corner appears once per face it touches because the normals differ, so
// merging equal positions would break the lighting. The indices depend on the row order of
// s_boxVertices.
const uint16_t s_boxIndices[48] = {
    0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,    // z0 cap
    5,  6,  7,  5,  7,  8,  5,  8,  9,  5,  9,  6,    // z1 cap
    10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17,   // y0 and x1 sides
    18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,   // y1 and x0 sides
};

}   // namespace

HGrGeoset GrGeosetCreateBox(const float minPoint[3], const float maxPoint[3]) {
    // Equal bounds pass, so a flat box can be built; a NaN bound fails the comparison and is
    // refused like a reversed one.
    if (!ASSERT_CHECK_TEXT(maxPoint[0] >= minPoint[0], "maxPoint.x >= minPoint.x") ||
        !ASSERT_CHECK_TEXT(maxPoint[1] >= minPoint[1], "maxPoint.y >= minPoint.y") ||
        !ASSERT_CHECK_TEXT(maxPoint[2] >= minPoint[2], "maxPoint.z >= minPoint.z"))
        return nullptr;
    // The columns are indexed by LO, HI and MID (0, 1, 2). With a minimum of 2 and a maximum of 6
    // on an axis, its row holds 2, 6, 4.
    float axis[3][3];   // per axis: minimum, maximum, centre
    for (uint32_t a = 0; a < 3; ++a) {
        axis[a][LO] = minPoint[a];
        axis[a][HI] = maxPoint[a];
        axis[a][MID] = (minPoint[a] + maxPoint[a]) * 0.5f;
    }
    std::vector<GrShapeVertex> vertices;
    vertices.reserve(std::size(s_boxVertices));
    for (const BoxVertex& b : s_boxVertices)
        vertices.push_back(
            ShapeVertex(axis[0][b.x], axis[1][b.y], axis[2][b.z], b.nx, b.ny, b.nz, b.u, b.v));
    std::vector<uint16_t> indices(std::begin(s_boxIndices), std::end(s_boxIndices));
    return IGrShapeMakeGeoset(vertices, indices);
}

// ---- Quad ----

HGrGeoset GrGeosetCreateQuad(const RectF* rect, float z, uint32_t uvLayout) {
    // Both tables list their rows in the order of the corner array below. The unit layout runs v
    // against y, the signed one along y.
    static const float s_unitUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const float s_signedUv[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float(*uv)[2] = uvLayout == GR_QUAD_UV_UNIT ? s_unitUv : s_signedUv;
    const float corner[4][2] = {
        {rect->x0, rect->y0}, {rect->x0, rect->y1}, {rect->x1, rect->y0}, {rect->x1, rect->y1}};
    std::vector<GrShapeVertex> vertices;
    for (uint32_t i = 0; i < 4; ++i)
        vertices.push_back(
            ShapeVertex(corner[i][0], corner[i][1], z, 0, 0, -1, uv[i][0], uv[i][1]));
    // The two triangles share the diagonal from (x0, y1) to (x1, y0). With x0 < x1 and y0 < y1
    // they wind to face -z, as the normals do.
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    return IGrShapeMakeGeoset(vertices, indices);
}

// ---- Disc ----

HGrGeoset IGrGeosetCreateDisc(const float centre[3], float radius, uint32_t segments,
                              uint32_t uvMode) {
    if (!ASSERT_CHECK_TEXT(segments >= 3, "rings >= 3"))
        return nullptr;
    // u16 indices cannot name more vertices; wrapped indices would draw other triangles.
    if (!ASSERT_CHECK_TEXT(segments < GR_SHAPE_MAX_VERTICES, "segments < 65536"))
        return nullptr;
    bool unit = uvMode == GR_DISC_UV_UNIT;
    std::vector<GrShapeVertex> vertices;
    // The centre takes vertex 0 and the rim 1 to segments, so the largest accepted count, 65535,
    // ends exactly at index 65535.
    vertices.reserve(segments + 1);
    vertices.push_back(
        ShapeVertex(centre[0], centre[1], centre[2], 0, 0, -1, unit ? 0.5f : 0, unit ? 0.5f : 0));
    float step = GR_TWO_PI / float(segments);
    float theta = 0;
    // No rim vertex is repeated at the seam: both texture modes derive uv from the cosine and
    // sine, which agree at 0 and at a full turn.
    for (uint32_t k = 0; k < segments; ++k, theta += step) {
        float c = std::cos(theta), s = std::sin(theta);
        vertices.push_back(ShapeVertex(centre[0] + radius * c, centre[1] + radius * s, centre[2], 0,
                                       0, -1, unit ? 0.5f * c + 0.5f : c,
                                       unit ? 0.5f - 0.5f * s : s));
    }
    std::vector<uint16_t> indices;
    indices.reserve(3 * size_t(segments));
    // The modulo closes the fan on the first rim vertex: with 3 segments, k = 2 gives (0, 1, 3).
    // Naming the later rim vertex first makes the triangles face -z.
    for (uint32_t k = 0; k < segments; ++k)
        indices.insert(indices.end(), {0, uint16_t((k + 1) % segments + 1), uint16_t(k + 1)});
    return IGrShapeMakeGeoset(vertices, indices);
}

// ---- Cylinder ----

HGrGeoset GrGeosetCreateCylinder(const float centre[2], float radius, const float z[2],
                                 uint32_t rings) {
    if (!ASSERT_CHECK_TEXT(rings >= 3, "rings >= 3"))
        return nullptr;
    // The division rounds down to 16382 rings, which make 65534 vertices.
    if (!ASSERT_CHECK_TEXT(rings <= (GR_SHAPE_MAX_VERTICES - 6) / 4, "4 * rings + 6 <= 65536"))
        return nullptr;
    uint32_t n = rings;
    float cx = centre[0], cy = centre[1], z0 = z[0], z1 = z[1];
    // The side covers the middle of v in proportion to the angle it spans seen from the axis,
    // so the texture keeps its aspect from the caps onto the side.
    float half = std::atan2(std::fabs(z1 - z0) * 0.5f, radius) / GR_PI;
    // For a radius of 1 and a height of 2, atan2(1, 1) / pi is 0.25, so the side runs from v 0.25
    // to 0.75. With a radius of 0 or more the angle is at most a quarter turn, which keeps v
    // within 0..1.
    float vTop = 0.5f + half, vBottom = 0.5f - half;
    std::vector<float> cosines(n + 1), sines(n + 1);
    for (uint32_t i = 0; i <= n; ++i) {
        // The extra column n lies exactly on column 0, so the surface closes without a rounding
        // gap, yet it carries u = 1 where column 0 has u = 0. Sharing one column would run the
        // whole texture backwards across the last segment.
        float theta = i == n ? 0.0f : float(i) * GR_TWO_PI / float(n);   // the seam repeats 0
        cosines[i] = std::cos(theta);
        sines[i] = std::sin(theta);
    }
    std::vector<GrShapeVertex> vertices;
    // The index loops below rely on this order: top centre 0, top rim 1 to n + 1, bottom centre n
    // + 2, bottom rim n + 3 to 2n + 3, then the side from 2n + 4. For 3 rings these start at 0, 1,
    // 5, 6 and 10, with 18 vertices in all.
    vertices.reserve(4 * size_t(n) + 6);
    vertices.push_back(ShapeVertex(cx, cy, z1, 0, 0, 1, 0.5f, 1));
    for (uint32_t i = 0; i <= n; ++i)
        vertices.push_back(ShapeVertex(cx + radius * cosines[i], cy + radius * sines[i], z1, 0, 0,
                                       1, float(i) / float(n), vTop));
    vertices.push_back(ShapeVertex(cx, cy, z0, 0, 0, -1, 0.5f, 0));
    for (uint32_t i = 0; i <= n; ++i)
        vertices.push_back(ShapeVertex(cx + radius * cosines[i], cy + radius * sines[i], z0, 0, 0,
                                       -1, float(i) / float(n), vBottom));
    // The side needs its own rim vertices because its normals point away from the axis, not along
    // it. Each column adds the top vertex first, then the bottom one.
    for (uint32_t i = 0; i <= n; ++i) {
        float x = cx + radius * cosines[i], y = cy + radius * sines[i], u = float(i) / float(n);
        vertices.push_back(ShapeVertex(x, y, z1, cosines[i], sines[i], 0, u, vTop));
        vertices.push_back(ShapeVertex(x, y, z0, cosines[i], sines[i], 0, u, vBottom));
    }
    std::vector<uint16_t> indices;
    indices.reserve(12 * size_t(n));
    // No modulo is needed in these loops, as the last segment ends on the repeated seam column.
    for (uint32_t j = 0; j < n; ++j)
        indices.insert(indices.end(), {0, uint16_t(j + 1), uint16_t(j + 2)});
    // The rim order is reversed against the top cap so that this one faces -z: with 3 rings, k = 2
    // gives (5, 9, 8).
    for (uint32_t k = 0; k < n; ++k)
        indices.insert(indices.end(), {uint16_t(n + 2), uint16_t(n + k + 4), uint16_t(n + k + 3)});
    for (uint32_t k = 0; k < n; ++k) {
        // r is the top vertex of column k, r + 1 the bottom one, and r + 2 and r + 3 are the same
        // pair of the next column. With 3 rings the last r is 14, reaching vertex 17, the final
        // one.
        auto r = uint16_t(2 * n + 4 + 2 * k);
        indices.insert(indices.end(), {r, uint16_t(r + 1), uint16_t(r + 2), uint16_t(r + 2),
                                       uint16_t(r + 1), uint16_t(r + 3)});
    }
    return IGrShapeMakeGeoset(vertices, indices);
}

// ---- Solid colours ----

uint32_t GrTextureSolidBlock(uint32_t argb, uint32_t block[4]) {
    uint32_t alpha = argb >> 24;
    // The colour bits are dropped here: 0x00FF0000 and 0 give the same block. Only block[0..1] is
    // written.
    if (alpha == 0) {
        // Equal end points put a DXT1 block into its three-colour mode, the one in which index 3
        // means transparent black.
        block[0] = 0xFFFFFFFF;   // both end points 0xFFFF, every index 3: transparent black
        block[1] = 0xFFFFFFFF;
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        DxtEncodeSolidColor(block, argb, true);
        return GR_FORMAT_DXT1;
    }
    // A DXT5 block stores its alpha half before its colour half, hence the offset of two words for
    // the colour.
    DxtEncodeSolidAlpha(block, alpha);
    DxtEncodeSolidColor(block + 2, argb, false);
    return GR_FORMAT_DXT5;
}

// Every level of a 4 x 4 block texture is one block: the three levels share it.
struct CIGrSolidLevels {
    explicit CIGrSolidLevels(uint32_t argb) {
        format = GrTextureSolidBlock(argb, block);
        auto* bytes = reinterpret_cast<uint8_t*>(block);
        // The pointers lead into this same object, so a copy would still refer to the original's
        // block. The object has to stay alive while levels is in use.
        levels[0] = levels[1] = levels[2] = bytes;
    }
    uint32_t block[4] = {};
    uint32_t format;
    uint8_t* levels[3];
};

HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t textureFlags) {
    CIGrSolidLevels solid(*argb);
    return GrTextureCreate({solid.levels, solid.format, {4, 4}, 3, textureFlags});
}

HGrTexture GrTextureCreateSolid(const uint32_t* argb) {
    return GrTextureCreateSolidEx(argb, 0);
}

HGrTextureCube GrTextureCubeCreateSolid(const uint32_t* argb, uint32_t textureFlags) {
    CIGrSolidLevels solid(*argb);
    // Six faces, three levels each, all resolve to the single block encoded above.
    uint8_t** faces[6] = {solid.levels, solid.levels, solid.levels,
                          solid.levels, solid.levels, solid.levels};
    return GrTextureCubeCreate({faces, solid.format, {4, 4}, 3, textureFlags});
}

// Colour over the frame by the texture's alpha: anything not fully opaque must blend.
constexpr uint32_t GR_SOLID_OP_OPAQUE = 0;
constexpr uint32_t GR_SOLID_OP_TRANSLUCENT = 7;

HGrMaterial GrMaterialCreateSolidEx(const uint32_t* argb, uint32_t materialFlags,
                                    uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateSolidEx(argb, textureFlags);
    // The split differs from that of the texture format: alpha 0 shares DXT1 with alpha 255 but
    // still takes the translucent op. Alpha 254 is already translucent.
    uint32_t op = (*argb >> 24) == 255 ? GR_SOLID_OP_OPAQUE : GR_SOLID_OP_TRANSLUCENT;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleRelease(texture);   // the material's collage holds it
    return material;
}

HGrMaterial GrMaterialCreateSolid(const uint32_t* argb) {
    return GrMaterialCreateSolidEx(argb, 0, 0);
}

HGrMaterial GrMaterialCreateTinted(uint32_t materialFlags) {
    // White is neutral when modulated: one times the model's colour or alpha leaves that value
    // unchanged.
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateSolid(&white);
    // Translucent, so that the model's alpha reaches the frame buffer as well as its colour.
    uint32_t op = GR_SOLID_OP_TRANSLUCENT;
    uint32_t layerFlags =
        GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_CONSTANT_COLOR | GR_TEXFLAG_CONSTANT_ALPHA;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, materialFlags, 0);
    HandleRelease(texture);
    return material;
}

// ---- Models ----

// The model takes its own reference on the geoset; ours goes.
static HGrModel IGrShapeMakeModel(HGrGeoset geoset, HGrMaterial material) {
    // A refused shape stops here, before any model is created and with nothing to release.
    if (!geoset)
        return nullptr;
    HGrGeometry geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // This runs whether or not GrModelCreate returned a model, so the geoset reference is dropped
    // in both cases. The material reference stays with the caller.
    HandleRelease(geoset);
    return model;
}

HGrModel GrModelCreateQuad(const RectF* rect, float z, uint32_t uvLayout, HGrMaterial material) {
    return IGrShapeMakeModel(GrGeosetCreateQuad(rect, z, uvLayout), material);
}

HGrModel GrModelCreateDisc(const float centre[3], float radius, uint32_t segments, uint32_t uvMode,
                           HGrMaterial material) {
    if (!ASSERT_CHECK_TEXT(segments >= 3, "rings >= 3"))
        return nullptr;
    // Testing the material before the geoset is built means a refusal leaves no geoset behind. The
    // upper limit on segments is left to IGrGeosetCreateDisc, whose null IGrShapeMakeModel passes
    // on.
    if (!ASSERT_CHECK_TEXT(HandleGet(material, GR_MATERIAL_KEY), "materialPtr"))
        return nullptr;
    return IGrShapeMakeModel(IGrGeosetCreateDisc(centre, radius, segments, uvMode), material);
}

HGrModel GrModelCreateCylinder(const float centre[2], float radius, const float z[2],
                               uint32_t rings, HGrMaterial material) {
    return IGrShapeMakeModel(GrGeosetCreateCylinder(centre, radius, z, rings), material);
}

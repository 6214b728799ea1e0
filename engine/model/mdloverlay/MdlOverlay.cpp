// Overlay models, which draw data of a model's files that is otherwise invisible over the model
// (collision hulls and layers, paths, normals, bone influences, bounds, lights, sound events), and
// the material views that show a model's texture levels or grade how many parts it has.
#include "engine/model/mdloverlay/MdlOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlTex.h"
#include "engine/model/mdloverlay/MdlOverlayInt.h"

namespace {

// Turns an overlay kind into a renderer model kept in m_grEffectModel. The kind picks one of the
// Add functions, which read the model's collision file, skeleton or geosets and put geometry,
// material and colour into a COverlayParts, from which BuildOverlay creates the model. The slot
// must be empty before a build, so both public entry points release the old overlay first;
// m_overlayKind remembers the choice for rebuilds. View modes take a separate path: they swap the
// model's material set, recolour its submodels for mode 2 and then reapply the opacity materials.
constexpr float OVERLAY_HULL_HALF_SIZE = 100000;
constexpr uint32_t OVERLAY_SPHERE_RINGS = 30;
// ORed with the model's file id to form the overlay's owner id; a model without a name gets this
// value alone.
constexpr uint32_t OVERLAY_OWNER = 0xD0000000u;
constexpr uint32_t MODEL_STATE_OVERLAY_EFFECTS = MODEL_STATE_SECOND_MODEL;   // kinds 5 and 6
constexpr uint32_t MODEL_STATE_OVERLAY = MODEL_STATE_CHANGED;
constexpr uint32_t MODEL_STATE_FLAT_VIEW = MODEL_STATE_KEEP_BASE_COLOR;

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Along(const Vector3& p, const Vector3& d, float t) {
    return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
}

// Appends a quad of four positions (format 1) as two triangles; false once u16 indices are spent.
bool AddQuad(MdlOverlayMesh* mesh, const Vector3 (&corners)[4]) {
    const size_t first = mesh->vertices.size() / 3;
    // The highest index of the new quad is first + 3, so it stays below 0xFFFF. A mesh made of
    // quads alone takes 16383 of them, and the next is refused before anything is appended.
    if (first + 4 > 0xFFFF)
        return false;
    for (const Vector3& c : corners)
        mesh->vertices.insert(mesh->vertices.end(), {c.x, c.y, c.z});
    const uint16_t m = uint16_t(first);
    // The triangles are 0-1-2 and 0-2-3, so the corners must be given in order around the quad's
    // edge.
    mesh->indices.insert(mesh->indices.end(), {m, uint16_t(m + 1), uint16_t(m + 2), m,
                                               uint16_t(m + 2), uint16_t(m + 3)});
    return true;
}

// The segments of the paths: a point that is neither single nor an end starts one to the next
// point; a path whose last point has no end flag stops there (the file was cut short).
template <typename FSegment>
void WalkSegments(const MdlPathPoint* points, uint32_t count, FSegment segment) {
    // With flags 0, 0, END, SINGLE, 0 the segments are 0-1 and 1-2: points 2 and 3 start none, and
    // point 4 has no successor.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t flags = points[i].flags;
        if (flags & (MODEL_FLAG_COLLISION_SINGLE | MODEL_FLAG_COLLISION_END))
            continue;
        // Must come before the callback, which is handed points[i + 1].
        if (i + 1 == count)
            break;
        // A callback that answers false ends the whole walk, not just the current path.
        if (!segment(points[i], points[i + 1]))
            break;
    }
}

HGrMaterial Solid(uint32_t argb, uint32_t flags) {
    return GrMaterialCreateSolidEx(&argb, flags, 0);
}

// Entry i of geometries, materials and colors together describes one part, as GrModelCreate takes
// a single count for the three arrays. The object must outlive that call, because its destructor
// drops the references to the geometry made for the overlay.
struct COverlayParts {
    TArray<HGrGeometry> geometries;
    TArray<HGrMaterial> materials;
    TArray<uint32_t> colors;
    TArray<HHandle> owned;   // released once the model holds them

    void Add(HGrGeometry geometry, HGrMaterial material, uint32_t color, bool ownGeometry) {
        // Lets callers pass results on untested: MdlTexMeshGeoset answers null for an empty mesh,
        // and such a part is left out of all three arrays alike.
        if (!geometry || !material)
            return;
        geometries.Add(geometry);
        materials.Add(material);
        colors.Add(color);
        // Geosets that belong to the model's own geometry come with ownGeometry false and must not
        // be released here.
        if (ownGeometry)
            owned.Add(geometry);
    }
    ~COverlayParts() {
        for (HHandle handle : owned)
            HandleRelease(handle);
    }
};

// The lowest set bit among the first two wins, then the exact value 12, then bits 2 and 3. So 3
// gives 0x6000FF00, 12 gives 0x60CF6060 and 28 gives yellow; the test for 12 has to precede the
// one for bit 2, which would also match it. Zero is opaque black, while other values have alpha
// 0x60.
uint32_t HullColor(uint32_t flags) {
    if (!flags)
        return 0xFF000000u;
    uint32_t rgb = 0;
    if (flags & 1)
        rgb = 0x00FF00;
    else if (flags & 2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 4)
        rgb = 0xFFFF00;
    else if (flags & 8)
        rgb = 0x00FFFF;
    return 0x60000000u | rgb;
}

// Null for a model without a name; otherwise the caller releases the file it gets.
HFile OpenCollision(const ModelInstance* model) {
    return model->m_skel->m_name ? ModelOpenCollisionFile(model->m_skel->m_name, nullptr) : nullptr;
}

void AddHulls(const ModelInstance* model, HGrMaterial flat, bool coloured, COverlayParts* parts) {
    HFile file = OpenCollision(model);
    if (!file)
        return;
    TArray<uint32_t> flags, planeCounts;
    TArray<Plane> planes;
    ModelReadCollisionHulls(file, &flags, &planeCounts, &planes);
    HandleRelease(file);
    uint32_t first = 0;
    // The hulls' planes lie end to end in one array, and first is where the current hull's begin.
    // With counts 6 and 8 but 10 planes, the first hull is built and the loop ends at the second,
    // which would need 14.
    for (uint32_t h = 0; h < planeCounts.Count() && first + planeCounts[h] <= planes.Count(); ++h) {
        MdlOverlayMesh mesh;
        MdlTexBuildHullMesh(planeCounts[h], planes.Ptr() + first, &mesh);
        first += planeCounts[h];
        // A hull without a flags entry is drawn white, as is every hull when coloured is false.
        parts->Add(MdlTexMeshGeoset(mesh, 261), flat,
                   coloured && h < flags.Count() ? HullColor(flags[h]) : 0xFFFFFFFFu, true);
    }
}

// The materials array must hold three entries when flat is true and two otherwise, matching the
// meshes the two builders fill.
void AddPaths(const ModelInstance* model, bool flat, const HGrMaterial* materials,
              COverlayParts* parts) {
    HFile file = OpenCollision(model);
    if (!file)
        return;
    uint32_t skeletonFlags = 0, geometryFlags = 0;
    TArray<MdlPathPoint> points;
    TArray<MdlCylinder> cylinders;
    ModelReadCollision(file, &skeletonFlags, &geometryFlags, &points, &cylinders);
    HandleRelease(file);
    MdlOverlayMesh meshes[3];
    if (flat)
        MdlTexBuildFlatPaths(points.Ptr(), points.Count(), meshes);
    else
        MdlTexBuildPathWalls(points.Ptr(), points.Count(), meshes);
    for (uint32_t i = 0; i < (flat ? 3u : 2u); ++i)
        parts->Add(MdlTexMeshGeoset(meshes[i], 1), materials[i], 0xFFFFFFFFu, true);
}

// {radius, top, bottom} as a closed cylinder around the model's axis.
void AddBounds(const MdlBounds& bounds, HGrMaterial material, COverlayParts* parts) {
    // The heights handed on are negated. Top 80 and bottom 20 give -80 and -20; top 80 and bottom
    // -5 give -80 and 0; top -30 gives 0 and 30, whatever the bottom is.
    float h1 = bounds.top, h2 = bounds.bottom;
    if (bounds.top < 0) {
        h1 = 0;
        h2 = bounds.top;
    } else if (bounds.bottom <= 0) {
        h2 = 0;
    }
    const float centre[2] = {0, 0};
    const float z[2] = {-h1, -h2};
    parts->Add(GrGeosetCreateCylinder(centre, bounds.radius, z, OVERLAY_SPHERE_RINGS), material,
               0xFFFFFFFFu, true);
}

// Per sound event a box at its position and a cylinder of its range (1080 when none) below it.
// The block comes from the file: events past its end are left out.
void AddSoundEvents(const ModelSkeleton* skel, HGrMaterial box, HGrMaterial range,
                    COverlayParts* parts) {
    const uint32_t count = skel->m_soundEventCount;
    const uint8_t* block = skel->m_soundBlock.Ptr();
    const size_t size = skel->m_soundBlock.Count();
    for (uint32_t i = 0; i < count; ++i) {
        // The block holds the heads of all events first and then their bodies, so body 1 of 2
        // events starts after two heads and one body.
        const size_t at =
            size_t(count) * MDL_SOUND_EVENT_HEAD_BYTES + size_t(i) * MDL_SOUND_EVENT_BODY_BYTES;
        // Later bodies lie further on, so once one does not fit, none after it can.
        if (at + MDL_SOUND_EVENT_BODY_BYTES > size)
            break;
        float radius;
        int16_t position[3];
        // Copied bytewise because the block gives no alignment for a float. The range is at byte 8
        // of the body, and three 16-bit coordinates follow at byte 12.
        memcpy(&radius, block + at + 8, 4);
        memcpy(position, block + at + 12, 6);
        const float x = position[0], y = position[1], z = position[2];
        const float low[3] = {x - 5, y - 5, z - 5}, high[3] = {x + 5, y + 5, z + 5};
        parts->Add(GrGeosetCreateBox(low, high), box, 0xFFFFFFFFu, true);
        const float centre[2] = {x, y};
        const float heights[2] = {z, z - 50};
        parts->Add(GrGeosetCreateCylinder(centre, radius != 0 ? radius : 1080.0f, heights,
                                          OVERLAY_SPHERE_RINGS),
                   range, 0xFFFFFFFFu, true);
    }
}

// The offsets of a renderer vertex's position, group word and vectors (0 for none but the
// position, which is always first).
struct CVertexLayout {
    // Zero can mean "absent" because the position takes bytes 0 to 11, so no other field can start
    // there.
    uint32_t group = 0, normal = 0, tangent = 0, bitangent = 0;
};

CVertexLayout Layout(uint32_t fvf) {
    CVertexLayout layout;
    // Walks the fields in their order in the vertex, with std::exchange handing out the current
    // offset and stepping past the field. With all of them present the group word is at 12, the
    // normal at 16, the tangent at 32 and the bitangent at 44; the diffuse colour at 28 is stepped
    // over but not recorded.
    uint32_t at = 12;
    if (fvf & GR_FVF_GROUP)
        layout.group = std::exchange(at, at + 4);
    if (fvf & GR_FVF_NORMAL)
        layout.normal = std::exchange(at, at + 12);
    if (fvf & GR_FVF_DIFFUSE)
        at += 4;
    if (fvf & GR_FVF_TANGENT)
        layout.tangent = std::exchange(at, at + 12);
    if (fvf & GR_FVF_BITANGENT)
        layout.bitangent = at;
    return layout;
}

// The geoset's group tables, unaligned in the record.
void GroupTables(const MdlGeoset& g, TArray<uint32_t>* groups, TArray<uint32_t>* nodes) {
    for (uint32_t k = 0; k < g.groupCount; ++k)
        groups->Add(BytesGetLe32(g.groups + 4 * k));
    for (uint32_t k = 0; k < g.nodeCount; ++k)
        nodes->Add(BytesGetLe32(g.nodes + 4 * k));
}

// Kind 5: per vertex a line (a degenerate triangle) 4 units along its normal ((0, 0, -1) without
// one), and along its tangent and bitangent where the format has them; the vertices keep their
// format, so the lines bend with the skeleton.
HGrGeoset NormalLines(const MdlGeoset& g) {
    const uint32_t stride = GrFvfVertexSize(g.grFvf);
    const CVertexLayout layout = Layout(g.grFvf);
    const uint32_t offsets[3] = {layout.normal, layout.tangent, layout.bitangent};
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* vertex = g.vertices + size_t(v) * stride;
        for (uint32_t line = 0; line < 3; ++line) {
            if (line && !offsets[line])
                continue;
            const size_t first = vertices.size() / stride;
            // Leaves just the inner loop, but later vertices meet the same limit and add nothing.
            // The mesh thus stops at 32767 lines, and the remaining vertices go without.
            if (first + 2 > 0xFFFF)
                break;
            float direction[3] = {0, 0, -1};
            if (offsets[line])
                memcpy(direction, vertex + offsets[line], 12);
            // Both ends are full copies of the source vertex, so they carry the same group word
            // and move together; then the second one's position is shifted.
            vertices.insert(vertices.end(), vertex, vertex + stride);
            vertices.insert(vertices.end(), vertex, vertex + stride);
            float* moved = reinterpret_cast<float*>(vertices.data() + (first + 1) * stride);
            float position[3];
            memcpy(position, moved, 12);
            for (int c = 0; c < 3; ++c)
                position[c] += 4 * direction[c];
            memcpy(moved, position, 12);
            indices.insert(indices.end(),
                           {uint16_t(first), uint16_t(first + 1), uint16_t(first + 1)});
        }
    }
    // A geoset without vertices gives null, and AddGeosetViews then falls back to the geoset
    // itself.
    if (indices.empty())
        return nullptr;
    TArray<uint32_t> groups, nodes;
    GroupTables(g, &groups, &nodes);
    return GrGeosetCreateGroups(uint32_t(vertices.size() / stride), g.grFvf, vertices.data(),
                                uint32_t(indices.size()), indices.data(), g.groupCount,
                                groups.Ptr(), g.nodeCount, nodes.Ptr(), 0);
}

// Kind 6: the geoset in position, group word and a colour by the bone the group word names: bones
// 2, 3 and 4 red, green and blue, repeating every four; bone 1 white.
HGrGeoset BoneColors(const MdlGeoset& g) {
    const uint32_t stride = GrFvfVertexSize(g.grFvf);
    const CVertexLayout layout = Layout(g.grFvf);
    TArray<uint32_t> groups, nodes;
    GroupTables(g, &groups, &nodes);
    // 20 bytes per vertex: position at 0, group word at 12, colour at 16, matching the format
    // passed at the end.
    std::vector<uint8_t> vertices(size_t(g.vertexCount) * 20);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint8_t* vertex = g.vertices + size_t(v) * stride;
        uint8_t* out = vertices.data() + size_t(v) * 20;
        const uint32_t word = layout.group ? BytesGetLe32(vertex + layout.group) : 0;
        // A word beyond the node table counts as bone 0.
        const uint32_t bone = word < nodes.Count() ? nodes[word] : 0;
        // The shift moves the 0xFF byte down by one colour channel per bone: bone 2 shifts by 8 to
        // red, 3 by 16 to green, 4 by 24 to blue, and 5 wraps to 0 like bone 1. Bone 0 wraps below
        // zero to a shift of 24, so it is blue too.
        uint32_t color = (0xFF000000u >> ((8 * bone - 8) & 31)) | 0xFF000000u;
        // With a shift of 0 the byte falls on the alpha channel, which would leave black; white
        // replaces it.
        if (color == 0xFF000000u)
            color = 0xFFFFFFFFu;
        memcpy(out, vertex, 12);
        memcpy(out + 12, &word, 4);
        memcpy(out + 16, &color, 4);
    }
    // The vertices keep their order and number, so the geoset's first index list is used
    // unchanged.
    return GrGeosetCreateGroups(g.vertexCount, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE,
                                vertices.data(), g.indexCounts[0],
                                reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(g.indices[0])),
                                g.groupCount, groups.Ptr(), g.nodeCount, nodes.Ptr(), 0);
}

// Kinds 5 and 6: per geoset its lines or coloured copy, else the geoset itself in its material.
void AddGeosetViews(ModelInstance* model, bool boneColors, HGrMaterial plain,
                    COverlayParts* parts) {
    ModelGeometry* geom = model->m_geom;
    const ModelMtlSet* set = model->m_iOpaqueMtls;
    for (uint32_t i = 0; i < geom->m_geosets.count; ++i) {
        const MdlGeoset g = MdlGetGeoset(geom, i);
        HGrGeoset view = nullptr;
        // Both builders read 12 bytes of position from the start of each vertex, so a format
        // without one goes to the fallback.
        if (g.grFvf & GR_FVF_POSITION)
            view = boneColors ? BoneColors(g) : NormalLines(g);
        if (view) {
            parts->Add(view, plain, 0xFFFFFFFFu, true);
        } else if (i * 3 < geom->m_grGeosets.Count() && set && g.materialIndex < set->mtlCount) {
            // The renderer geosets are stored three to a geoset and the first is taken: geoset 2
            // uses entry 6. They belong to the model's geometry, hence no ownership.
            parts->Add(geom->m_grGeosets[i * 3], set->mtls[g.materialIndex], 0xFFFFFFFFu, false);
        }
    }
    model->m_flags |= MODEL_STATE_OVERLAY_EFFECTS;
}

HGrModel BuildOverlay(ModelInstance* model, uint32_t kind) {
    COverlayParts parts;
    TArray<HGrMaterial> materials;
    // Records each material made so that it can be released after GrModelCreate; a null one is not
    // recorded, and COverlayParts::Add drops the parts that would use it.
    auto material = [&](uint32_t argb, uint32_t flags) {
        HGrMaterial m = Solid(argb, flags);
        if (m)
            materials.Add(m);
        return m;
    };
    switch (kind) {
        case 1:
            AddHulls(model, material(0xFFFFFFFFu, 0x80), true, &parts);
            break;
        case 2:
        // Both kinds draw the collision geosets and path walls. Kind 2 tints them translucent
        // blue, red and green; kind 3 makes them opaque white and adds the hulls, which keep the
        // colours of their flags.
        case 3: {
            const bool plain = kind == 3;
            HGrMaterial layers = material(plain ? 0xFFFFFFFFu : 0x600000FFu, 0x80);
            for (HGrGeoset geoset : model->m_geom->m_collisionGeosets)
                parts.Add(geoset, layers, 0xFFFFFFFFu, false);
            const HGrMaterial walls[2] = {material(plain ? 0xFFFFFFFFu : 0x60FF0000u, 0x80),
                                          material(plain ? 0xFFFFFFFFu : 0x6000FF00u, 0x80)};
            AddPaths(model, false, walls, &parts);
            if (plain)
                AddHulls(model, material(0xFFFFFFFFu, 0x80), true, &parts);
            break;
        }
        case 4: {
            const HGrMaterial flats[3] = {material(0xFFFF0000u, 0x80), material(0xFF00FF00u, 0x80),
                                          material(0xFFFFFFFFu, 0x80)};
            AddPaths(model, true, flats, &parts);
            break;
        }
        case 5:
        case 6:
            AddGeosetViews(model, kind == 6, material(0xFFFFFFFFu, 0), &parts);
            break;
        case 7:
        case 8:
            // Kind 7 uses bounds entry 1 and kind 8 entry 2.
            AddBounds(model->m_skel->m_bounds[kind - 6], material(0x80808080u, 0x80), &parts);
            break;
        case 9:
            // One cylinder stands for the lights, however many there are.
            if (model->m_geom->m_lightCount)
                AddBounds({100, -5000, 5000}, material(0xA8FFFF00u, 0x100), &parts);
            break;
        case 10:
            AddSoundEvents(model->m_skel, material(0xA80000FFu, 0x180),
                           material(0x7F00FF00u, 0x140), &parts);
            break;
        default:
            break;
    }
    HGrModel overlay = nullptr;
    // Without parts there is no model, and the null answer tells MdlTexBuildEffectModel that this
    // kind has nothing to show.
    if (parts.geometries.Count()) {
        overlay = GrModelCreate(parts.geometries.Count(), parts.geometries.Ptr(),
                                parts.materials.Ptr(), nullptr, parts.colors.Ptr());
    }
    // Has to wait until GrModelCreate has taken the materials; it runs as well when no model was
    // made.
    for (HGrMaterial m : materials)
        HandleRelease(m);
    if (overlay) {
        // The overlay starts from an identity world transform, and the push and pop keep the one
        // that was current for the caller.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(overlay, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return overlay;
}

// Works with or without a current overlay. It leaves m_overlayKind alone, which
// MdlTexRebuildEffectModel reads after calling it.
void ReleaseOverlay(ModelInstance* model) {
    if (model->m_grEffectModel)
        HandleRelease(model->m_grEffectModel);
    model->m_grEffectModel = nullptr;
    model->m_flags &= ~(MODEL_STATE_OVERLAY | MODEL_STATE_OVERLAY_EFFECTS);
}

bool MdlTexBuildEffectModel(ModelInstance* model, uint32_t kind) {
    ASSERT_TEXT(!model->m_grEffectModel, "!m_grEffectModel");
    model->m_grEffectModel = BuildOverlay(model, kind);
    // These kinds add their cylinder unconditionally, so a null model means a creation failed. For
    // others null can be ordinary, such as a model without lights or collision file.
    if (kind == 7 || kind == 8)
        ASSERT_TEXT(model->m_grEffectModel, "m_grEffectModel");
    if (!model->m_grEffectModel)
        return false;
    model->m_flags |= MODEL_STATE_OVERLAY;
    const uint32_t fileId =
        model->m_skel->m_name ? ExtractArchiveFileId(model->m_skel->m_name, nullptr) : 0;
    GrModelSetOwnerId(model->m_grEffectModel, OVERLAY_OWNER | fileId);
    return true;
}

}   // namespace

void MdlTexClipPolygon(std::vector<Vector3>* points, const Plane& plane) {
    const Vector3 n = {plane.a, plane.b, plane.c};
    // Signed distances of the points, scaled by the normal's length. Anything within 1e-8 of zero
    // counts as lying on the plane.
    std::vector<float> dist(points->size());
    bool front = false, back = false;
    for (size_t i = 0; i < points->size(); ++i) {
        dist[i] = Dot(n, (*points)[i]) + plane.d;
        front |= dist[i] > 1e-8f;
        back |= dist[i] < -1e-8f;
    }
    // Nothing lies behind the plane, so the polygon stays as it is; an empty one ends here too.
    if (!back)
        return;
    if (!front) {
        // Some points are behind and none in front, so at most an edge or a corner touches the
        // plane and no area remains.
        points->clear();
        return;
    }
    std::vector<Vector3> kept;
    const size_t count = points->size();
    for (size_t i = 0; i < count; ++i) {
        const size_t j = (i + 1) % count;
        const Vector3& p = (*points)[i];
        const Vector3& q = (*points)[j];
        if (dist[i] >= -1e-8f)
            kept.push_back(p);
        // Both ends must be clearly off the plane. A point on it is already kept by the test
        // above, and a crossing there would add it twice.
        const bool crosses =
            (dist[i] > 1e-8f && dist[j] < -1e-8f) || (dist[i] < -1e-8f && dist[j] > 1e-8f);
        // Distances 3 and -1 give 3 / 4, three quarters of the way from p to q. The signs differ,
        // so the divisor cannot be zero.
        if (crosses)
            kept.push_back(Along(p, Sub(q, p), dist[i] / (dist[i] - dist[j])));
    }
    *points = std::move(kept);
}

// The file's normals need not be of unit length; a zero normal bounds nothing.
static float NormalLength(const Plane& plane) {
    return std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
}

void MdlTexBuildHullMesh(uint32_t planeCount, const Plane* planes, MdlOverlayMesh* out) {
    for (uint32_t i = 0; i < planeCount; ++i) {
        const float length = NormalLength(planes[i]);
        // Written as a negation so that a NaN length is skipped as well.
        if (!(length > 1e-6f))
            continue;
        const Vector3 n = {planes[i].a / length, planes[i].b / length, planes[i].c / length};
        // The distance is divided along with the normal, which leaves the plane itself unchanged.
        const float d = planes[i].d / length;
        // The helper axis must not be parallel to the normal, or the cross product vanishes: a
        // normal of (0, 0, 1) therefore takes the x axis instead of (0, 0, -1).
        Vector3 u = Cross(n, std::fabs(n.z) > 0.95f ? Vector3{1, 0, 0} : Vector3{0, 0, -1});
        MathNormalize3d(&u);
        const Vector3 v = Cross(n, u);
        // The plane's point nearest the origin, since n · (-d n) + d is 0 for a unit normal.
        const Vector3 centre = {-d * n.x, -d * n.y, -d * n.z};
        // A face not closed off by other planes ends at the edge of this square, 100000 units from
        // the centre along u and v.
        const float h = OVERLAY_HULL_HALF_SIZE;
        std::vector<Vector3> polygon = {
            Along(Along(centre, u, h), v, h), Along(Along(centre, u, -h), v, h),
            Along(Along(centre, u, -h), v, -h), Along(Along(centre, u, h), v, -h)};
        // The normals point out of the hull, while MdlTexClipPolygon keeps the positive side, so
        // each plane is passed negated. For the plane x - 1 the origin has distance -1, negated 1,
        // and is kept.
        for (uint32_t j = 0; j < planeCount && polygon.size() >= 3; ++j) {
            if (j != i && NormalLength(planes[j]) > 1e-6f)
                MdlTexClipPolygon(&polygon,
                                  {-planes[j].a, -planes[j].b, -planes[j].c, -planes[j].d});
        }
        // A plane that the others cut away completely contributes no face.
        if (polygon.size() < 3)
            continue;
        const size_t first = out->vertices.size() / 8;
        // Ends the hull with the faces made so far, as further vertices could not be reached by
        // 16-bit indices.
        if (first + polygon.size() > 0xFFFF)
            return;
        for (const Vector3& p : polygon)
            out->vertices.insert(out->vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, 0, 0});
        // A face of five points becomes 0-1-2, 0-2-3 and 0-3-4. This relies on the clipped polygon
        // being convex and in order around its edge.
        for (size_t k = 2; k < polygon.size(); ++k) {
            out->indices.insert(out->indices.end(),
                                {uint16_t(first), uint16_t(first + k - 1), uint16_t(first + k)});
        }
    }
}

void MdlTexBuildPathWalls(const MdlPathPoint* points, uint32_t count, MdlOverlayMesh out[2]) {
    WalkSegments(points, count, [&](const MdlPathPoint& a, const MdlPathPoint& b) {
        // The segment's first point decides its mesh and height: kind 0 walls reach 100 units
        // either way in z, others from 25 below up to the point itself.
        const bool main = a.kind == 0;
        const float below = main ? 100.0f : 25.0f, above = main ? 100.0f : 0.0f;
        const Vector3& p = a.position;
        const Vector3& q = b.position;
        return AddQuad(&out[main ? 0 : 1], {{p.x, p.y, p.z - below},
                                            {p.x, p.y, p.z + above},
                                            {q.x, q.y, q.z + above},
                                            {q.x, q.y, q.z - below}});
    });
}

void MdlTexBuildFlatPaths(const MdlPathPoint* points, uint32_t count, MdlOverlayMesh out[3]) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!(points[i].flags & MODEL_FLAG_COLLISION_SINGLE))
            continue;
        const Vector3& p = points[i].position;
        // A full mesh of single points ends this loop alone; the segments go to other meshes and
        // are still walked below.
        if (!AddQuad(&out[2], {{p.x - 20, p.y - 20, p.z},
                               {p.x + 20, p.y - 20, p.z},
                               {p.x + 20, p.y + 20, p.z},
                               {p.x - 20, p.y + 20, p.z}}))
            break;
    }
    WalkSegments(points, count, [&](const MdlPathPoint& a, const MdlPathPoint& b) {
        const bool main = a.kind == 0;
        // The segment's direction turned by a quarter in the xy plane. From (0, 0) to (10, 0) it
        // is (0, 10), normalized (0, 1), so a kind 0 ribbon reaches from y = -10 to 10.
        Vector2 across = {a.position.y - b.position.y, b.position.x - a.position.x};
        MathNormalize2d(&across);
        const float w = main ? 10.0f : 5.0f;
        const Vector3 s = {across.x * w, across.y * w, 0};
        const Vector3& p = a.position;
        const Vector3& q = b.position;
        return AddQuad(&out[main ? 0 : 1], {{p.x + s.x, p.y + s.y, p.z},
                                            {p.x - s.x, p.y - s.y, p.z},
                                            {q.x - s.x, q.y - s.y, q.z},
                                            {q.x + s.x, q.y + s.y, q.z}});
    });
}

uint32_t MdlTexFlatViewColor(uint32_t parts) {
    // The colour runs from white at 0 through green at 5 and yellow at 10 to red at 15, where it
    // stays. Each part moves one channel by 51, a fifth of 255: 3 gives 0xFF66FF66, 8 gives
    // 0xFF99FF00 and 11 gives 0xFFFFCC00.
    const uint32_t c = std::min(parts, 15u);
    if (c < 6) {
        const uint32_t g = 255 - 51 * c;
        return 0xFF00FF00u | g << 16 | g;
    }
    if (c <= 10)
        return 0xFF00FF00u | (51 * (c - 5)) << 16;
    return 0xFFFF0000u | (255 - 51 * (c - 10)) << 8;
}

HGrGeoset MdlTexMeshGeoset(const MdlOverlayMesh& mesh, uint32_t format) {
    if (mesh.indices.empty())
        return nullptr;
    // Format 1 is a bare position; any other is taken to be the 8 floats of a hull vertex, so the
    // format must match the builder that filled the mesh.
    const uint32_t floats = format == 1 ? 3 : 8;
    std::vector<float> vertices = mesh.vertices;
    std::vector<uint16_t> indices = mesh.indices;
    return GrGeosetCreate(uint32_t(vertices.size() / floats), format, vertices.data(),
                          uint32_t(indices.size()), indices.data(), 0);
}

void MdlTexSetEffectModel(ModelInstance* model, uint32_t kind) {
    ReleaseOverlay(model);
    // Stored even if the build yields nothing, so that a later rebuild tries this kind again.
    model->m_overlayKind = kind;
    if (kind)
        (void)MdlTexBuildEffectModel(model, kind);
}

void MdlTexRebuildEffectModel(ModelInstance* model) {
    if (!model->m_overlayKind)
        return;
    ReleaseOverlay(model);
    (void)MdlTexBuildEffectModel(model, model->m_overlayKind);
}

uint32_t MdlTexSetViewMode(ModelInstance* model, uint32_t mode) {
    if (mode > 2)
        return 0;
    ModelGeometry* geom = model->m_geom;
    // Cleared before the set is acquired, as that call receives the flags too, and set again once
    // the colours are in place.
    if (mode == 2)
        model->m_flags &= ~MODEL_STATE_FLAT_VIEW;
    // Indexed by mode: 0 returns to the set of the model's own effect key, 1 and 2 take the view
    // sets.
    const uint32_t kinds[3] = {MdlTexEffectKey(model->m_effectKey), MDL_MTLSET_BASIC_VIEW,
                               MDL_MTLSET_FLAT_VIEW};
    ModelMtlSetAcquire(geom, kinds[mode], model->m_blitTextures, model->m_skel->m_texAnimCount,
                       &model->m_iOpaqueMtls, &model->m_flags);
    model->m_viewMode = mode;
    // The colours belong to the renderer model; without one, the material set and the mode still
    // change.
    if (mode == 2 && model->m_grModel) {
        const uint32_t geosets = geom->m_geosets.count;
        const uint32_t color =
            MdlTexFlatViewColor(geosets + geom->m_cloudCount + geom->m_cloths.count +
                                geom->m_lightningCount + geom->m_streakCount);
        for (uint32_t i = 0; i < geosets; ++i)
            GrModelSetSubmodelColor(model->m_grModel, i, color);
        // Submodels are ordered geosets, clouds, cloths: with 4 geosets and 2 clouds the cloths
        // start at 6. Clouds count towards the grade but are not recoloured here.
        const uint32_t firstCloth = geosets + model->m_effects.clouds.Count();
        for (uint32_t k = 0; k < model->m_effects.cloths.Count(); ++k)
            GrModelSetSubmodelColor(model->m_grModel, firstCloth + k, color);
    }
    if (model->m_viewMode == 2)
        model->m_flags |= MODEL_STATE_FLAT_VIEW;
    // Comes last so that it runs with the new set, mode and flag in place.
    IModelApplyOpacityMaterials(model);
    return 1;
}

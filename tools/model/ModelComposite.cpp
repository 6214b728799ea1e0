// The realm's composited characters, cut from the humanoid: its geoset holds one box of 24
// vertices per node, in node order, each box in a group of its own node; a box's fifth face (4
// vertices from 16) is its lower side (z grows downwards).
#include "tools/model/ModelComposite.h"

#include <vector>

#include "tools/model/ModelRealm.h"

namespace {

constexpr uint32_t BOX_VERTICES = 24;
constexpr uint32_t BOX_INDICES = 36;
constexpr uint32_t LOWER_FACE = 16;
constexpr uint32_t NECK = 3, CHEST = 2, PELVIS = 0, LEFT_THIGH = 13;

struct CPartNodes {
    uint32_t first, last;
};
const CPartNodes s_parts[MDW_PART_COUNT] = {{3, 4}, {0, 2}, {5, 12}, {13, 20}};

// Appends vertex v of the full geoset to the part.
void CopyVertex(const MdwGeoset& full, uint32_t v, MdwGeoset* part) {
    part->positions.insert(part->positions.end(), &full.positions[3 * v],
                           &full.positions[3 * v] + 3);
    part->normals.insert(part->normals.end(), &full.normals[3 * v], &full.normals[3 * v] + 3);
    part->texCoords[0].insert(part->texCoords[0].end(), &full.texCoords[0][2 * v],
                              &full.texCoords[0][2 * v] + 2);
}

// The four corners of a box's lower face are a seam: keyed in the part that owns the box, and
// copied as a collar quad bound to another node in the part welded to it.
void AddCollar(const MdwGeoset& full, uint32_t boxNode, uint32_t bindNode, uint32_t key,
               MdwGeoset* part) {
    uint16_t base = uint16_t(part->positions.size() / 3);
    for (uint32_t c = 0; c < 4; ++c) {
        CopyVertex(full, BOX_VERTICES * boxNode + LOWER_FACE + c, part);
        part->seams.push_back({uint32_t(base + c), key, c});
    }
    part->indices[0].insert(part->indices[0].end(), {base, uint16_t(base + 2), uint16_t(base + 1),
                                                     base, uint16_t(base + 3), uint16_t(base + 2)});
    part->groupVertexCounts.push_back(4);
    part->groupNodes.push_back({bindNode});
}

}   // namespace

MdwModel ModelCompositeSkeleton(uint32_t profession, uint32_t sex) {
    MdwModel m = ModelRealmHumanoid(profession, sex, u"");
    m.hasGeometry = false;
    m.textureNames.clear();
    MdwSkeleton& s = m.skeleton;
    s.bits |= 0x1;
    // Pop counts become parents: the stack the pose would keep names each node's parent.
    std::vector<uint32_t> stack;
    for (uint32_t n = 0; n < s.nodes.size(); ++n) {
        uint32_t pop = s.nodes[n].flags & 0xFF;
        stack.resize(stack.size() - pop);
        uint32_t parent = stack.empty() ? 0 : stack.back() + 1;
        s.nodes[n].flags = (s.nodes[n].flags & ~0xFFu) | parent;
        stack.push_back(n);
    }
    return m;
}

MdwModel ModelCompositePart(MdwCompositePart part, uint32_t profession, uint32_t sex,
                            const std::u16string& textureName) {
    MdwModel m = ModelRealmHumanoid(profession, sex, textureName);
    m.hasSkeleton = false;
    const MdwGeoset full = m.geometry.geosets[0];
    MdwGeoset g;
    g.texCoords.resize(1);
    g.groupVertexCounts.clear();
    g.groupNodes.clear();
    g.forceGroup = true;
    const CPartNodes nodes = s_parts[part];
    for (uint32_t n = nodes.first; n <= nodes.last; ++n) {
        uint16_t base = uint16_t(g.positions.size() / 3);
        for (uint32_t c = 0; (n == NECK || n == PELVIS) && c < 4; ++c)
            g.seams.push_back({base + LOWER_FACE + c,
                               n == NECK ? MODEL_COMPOSITE_NECK_SEAM : MODEL_COMPOSITE_WAIST_SEAM,
                               c});
        for (uint32_t v = 0; v < BOX_VERTICES; ++v)
            CopyVertex(full, BOX_VERTICES * n + v, &g);
        for (uint32_t i = 0; i < BOX_INDICES; ++i)
            g.indices[0].push_back(
                uint16_t(full.indices[0][BOX_INDICES * n + i] - BOX_VERTICES * n + base));
        g.groupVertexCounts.push_back(BOX_VERTICES);
        g.groupNodes.push_back({n});
    }
    if (part == MDW_PART_TORSO)
        AddCollar(full, NECK, CHEST, MODEL_COMPOSITE_NECK_SEAM, &g);
    if (part == MDW_PART_LEGS)
        AddCollar(full, PELVIS, LEFT_THIGH, MODEL_COMPOSITE_WAIST_SEAM, &g);
    m.geometry.geosets = {g};
    m.collision = {};
    return m;
}

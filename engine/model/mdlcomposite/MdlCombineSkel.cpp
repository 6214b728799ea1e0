// Skeleton adjustment for combined models. A composited skeleton's node flags name each node's
// parent in their low byte (parent index + 1, 0 for a root); the combine keeps the nodes its
// geometry uses and their ancestors, renumbers them, and writes the flags the pose reads: the low
// byte becomes the pop count (how far to go back on the transform stack before the node), bits
// 8..12 the node's link point count, 0x10000000 a node without a transform slot. The link points
// of the skeleton are rebuilt sorted by node, so that the pose meets them node by node.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/mdlcomposite/MdlCombineInt.h"

namespace MdlCombine {

namespace {

constexpr uint32_t NODE_PARENT_MASK = 0xFF;
constexpr uint32_t COMBINE_NODE_LINK_SHIFT = 8;
constexpr uint32_t COMBINE_NODE_NO_SLOT = 1u << 28;
constexpr uint32_t NODE_BILLBOARD_BITS = 0xC0000000;
constexpr uint32_t MAX_POP_COUNT = 255;
constexpr uint32_t MAX_NODE_ACTION_POINTS = 30;
constexpr uint32_t MAX_STACK = 255;
constexpr size_t MAX_EMITTER_ACTION_POINTS = 256;

}   // namespace

void ComboMarkUsed(ComboTable& table, uint32_t node) {
    if (node >= table.nodes.size()) {
        table.Fail("part bound to a node the skeleton lacks");
        return;
    }
    table.nodes[node].use = 1;
}

void ComboBuildSkeleton(ComboTable& table) {
    ModelSkeleton* skeleton = table.skeleton;
    std::vector<NodeEntry>& nodes = table.nodes;
    const uint32_t nodeCount = uint32_t(nodes.size());

    // Action points: the skeleton's link points, then every emitter, each emitter remembering
    // its number to find its action point once they are sorted by node.
    struct CActionPoint {
        MdlLinkPoint point;
        uint32_t emitter;
    };
    std::vector<CActionPoint> points;
    if (!(table.dest->m_geometryFlags & MODEL_GEOMETRY_FLAG_NO_LINK_POINTS)) {
        for (const MdlLinkPoint& point : skeleton->m_actionPoints)
            points.push_back({point, NONE});
    }
    uint32_t emitters = 0;
    for (const ComboSet& combo : table.combos) {
        for (size_t e = 0; e < combo.emitters.size() / MDL_EMITTER_BYTES; ++e) {
            const uint8_t* emitter = combo.emitters.data() + MDL_EMITTER_BYTES * e;
            MdlLinkPoint point = {0, MdlGetVector3(emitter + 4), BytesGetLe32(emitter), 0};
            points.push_back({point, emitters++});
        }
    }
    // Emitters find their action point by a byte.
    if (emitters && points.size() > MAX_EMITTER_ACTION_POINTS) {
        table.Fail("emitters past the 256th action point");
        return;
    }
    for (const CActionPoint& action : points) {
        if (action.point.node >= nodeCount) {
            table.Fail("emitter on a node the skeleton lacks");
            return;
        }
        NodeEntry& entry = nodes[action.point.node];
        if (!entry.use)
            entry.use = 2;
        if (++entry.actionPtCount >= MAX_NODE_ACTION_POINTS) {
            table.Fail("too many action points on one node");
            return;
        }
    }
    std::stable_sort(
        points.begin(), points.end(),
        [](const CActionPoint& a, const CActionPoint& b) { return a.point.node < b.point.node; });

    // Ancestors: children come after their parents, so one backward pass reaches every one.
    for (uint32_t i = nodeCount; i-- > 0;) {
        if (!nodes[i].use)
            continue;
        uint32_t parent = skeleton->m_nodes[i].flags & NODE_PARENT_MASK;
        if (parent > i) {
            table.Fail("skeleton node after its child");
            return;
        }
        if (parent && !nodes[parent - 1].use)
            nodes[parent - 1].use = 2;
    }

    // Renumbering, with the stack of kept nodes (index + 1) the pose will walk.
    std::vector<uint32_t> stack;
    uint32_t transforms = 0, kept = 0;
    TArray<MdlNode> newNodes;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        NodeEntry& entry = nodes[i];
        const MdlNode& old = skeleton->m_nodes[i];
        uint32_t noSlot = 0;
        switch (entry.use) {
            case 0:
                entry.newNode = NONE;
                entry.transform = NONE;
                continue;
            case 1:
                entry.transform = transforms++;
                break;
            case 2:
                entry.transform = NONE;
                noSlot = COMBINE_NODE_NO_SLOT;
                break;
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'BoneFlags'");
        }
        entry.newNode = kept++;
        uint32_t parentId = old.flags & NODE_PARENT_MASK;
        uint32_t popCount = uint32_t(stack.size());
        if (parentId) {
            auto at = std::find(stack.begin(), stack.end(), parentId);
            if (at == stack.end()) {
                table.Fail("skeleton node whose parent is not kept before it");
                return;
            }
            popCount = uint32_t(stack.end() - at) - 1;
        }
        if (popCount > MAX_POP_COUNT) {
            table.Fail("skeleton nested too deep");
            return;
        }
        stack.resize(stack.size() - popCount);
        stack.push_back(i + 1);
        entry.flags = (old.flags & NODE_BILLBOARD_BITS) | noSlot |
                      (entry.actionPtCount << COMBINE_NODE_LINK_SHIFT) | popCount;
        newNodes.Add({old.pivot, entry.flags, old.tracks});
    }
    if (stack.size() > MAX_STACK) {
        table.Fail("skeleton nested too deep");
        return;
    }
    for (ModelSkeleton* kin : skeleton->m_lineage) {
        if (!kin || kin->m_nodeCount != nodeCount) {
            table.Fail("lineage skeleton with another node count");
            return;
        }
    }
    // Nothing is refused from here on: the skeletons change.
    table.transformCount = transforms;
    skeleton->m_nodeWord =
        int32_t((uint32_t(skeleton->m_nodeWord) & ~0xFFu) | uint32_t(stack.size()));
    TArray<MdlLinkPoint> actionPoints;
    table.emitterActPtMap.assign(emitters, NONE);
    for (uint32_t i = 0; i < points.size(); ++i) {
        MdlLinkPoint point = points[i].point;
        point.node = nodes[point.node].newNode;
        actionPoints.Add(point);
        if (points[i].emitter != NONE)
            table.emitterActPtMap[points[i].emitter] = i;
    }
    skeleton->m_actionPoints = actionPoints;
    auto renumber = [&](ModelSkeleton* target, const TArray<MdlNode>& source) {
        TArray<MdlNode> list;
        for (uint32_t i = 0; i < nodeCount; ++i) {
            if (nodes[i].newNode != NONE)
                list.Add({newNodes[nodes[i].newNode].pivot, nodes[i].flags, source[i].tracks});
        }
        for (uint32_t s = 0; s < target->m_deformerSets.count; ++s) {
            uint8_t* set = target->m_deformerSets.records[s];
            uint32_t n = BytesGetLe32(set + 12);
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t node = BytesGetLe32(set + 16 + 4 * k);
                uint32_t renamed = node && node <= nodeCount && nodes[node - 1].newNode != NONE
                                       ? nodes[node - 1].newNode + 1
                                       : 0;
                BytesPutLe32(set + 16 + 4 * k, renamed);
            }
        }
        target->m_nodes = list;
        target->m_nodeCount = list.Count();
    };
    for (ModelSkeleton* kin : skeleton->m_lineage)
        renumber(kin, kin->m_nodes);
    renumber(skeleton, skeleton->m_nodes);
}

}   // namespace MdlCombine

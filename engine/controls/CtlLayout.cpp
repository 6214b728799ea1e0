// engine/controls/CtlLayout.cpp: rows and columns over the frame system's margins placement.
// The nodes lie in prefix order: a group, its children, then a null entry closing the group. Both
// passes walk that list recursively with one running index; a node's walk leaves the index on its
// last entry (the node itself, or a group's closing null).
#include "engine/controls/CtlLayout.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"

namespace Ui {

static_assert(CLayout::HORIZONTAL_MASK == 0x2e && CLayout::VERTICAL_MASK == 0x53 &&
              CLayout::EDGE_FLAGS == FRAME_MARGINS_EDGE_FLAGS);

// A zero maximum dim is stored as this: large enough for any screen in frame units.
static constexpr float DIMS_UNBOUNDED = 100000.0f;
static constexpr uint32_t CONSUME_BITS = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_CONSUME_Y;
static constexpr uint8_t DIMS_KIND_BITS = CLayout::SizeNode::DIMS_FLAG_MAX |
                                          CLayout::SizeNode::DIMS_FLAG_MIN |
                                          CLayout::SizeNode::DIMS_FLAG_FIXED;
static constexpr const char* SIZE_NODE_POOL = "Ui::CLayout::SizeNode";

// Every layout of a thread takes its nodes from one pool. Layouts are built, run and destroyed
// only on the frame system's thread, so a node always goes back to the pool it came from.
static CBlockPool& CtlLayoutNodePool() {
    static thread_local CBlockPool s_pool;
    return s_pool;
}

static void CtlLayoutRelease(CLayout::SizeNode* node) {
    node->~SizeNode();
    CtlLayoutNodePool().Free(node, sizeof(CLayout::SizeNode));
}

static void CtlLayoutValidateMarginFlags(uint32_t marginFlags) {
    using L = CLayout;
    ASSERT_TEXT(marginFlags & L::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    ASSERT_TEXT(marginFlags & L::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    ASSERT_TEXT(!((marginFlags & L::LEFT) && (marginFlags & L::RIGHT)),
                "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERT_TEXT(!((marginFlags & L::BOTTOM) && (marginFlags & L::TOP)),
                "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERT_TEXT(!((marginFlags & L::FILL_H) && (marginFlags & (L::LEFT | L::RIGHT))),
                "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERT_TEXT(!((marginFlags & L::FILL_V) && (marginFlags & (L::BOTTOM | L::TOP))),
                "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

// One axis of a group's span [*v0, *v1]: `size` long against its low or its high end, or
// centred; otherwise it keeps the whole span.
static void CtlLayoutAlignSpan(bool low, bool high, bool centred, float size, float* v0,
                               float* v1) {
    if (low) {
        *v1 = *v0 + size;
    } else if (high) {
        *v0 = *v1 - size;
    } else if (centred) {
        float centre = (*v0 + *v1) * 0.5f;
        *v0 = centre - size * 0.5f;
        *v1 = centre + size * 0.5f;
    }
}

// Moves one edge of `rect` inward by `amount`; it stops at the opposite edge, so a rectangle
// smaller than a node's margins or a group's size squeezes its content to nothing instead of
// turning inside out.
static void CtlLayoutShrink(RectF* rect, uint32_t edge, float amount) {
    FrameMarginsShrink(amount, edge, rect);
}

// One axis of a node's leading margins: the one on the edge it is placed from (`low` or `high`),
// or both when it is centred or fills the axis (`spread`). m0 and m1 are the margins at the low
// and the high edge.
static void CtlLayoutLeadingMargins(RectF* local, uint32_t flags, uint32_t low, uint32_t high,
                                    uint32_t spread, float m0, float m1) {
    if (flags & low) {
        CtlLayoutShrink(local, low, m0);
    } else if (flags & high) {
        CtlLayoutShrink(local, high, m1);
    } else if (flags & spread) {
        CtlLayoutShrink(local, low, m0);
        CtlLayoutShrink(local, high, m1);
    }
}

// One axis of a consuming node's far margin, taken from the edge it was placed from.
static void CtlLayoutFarMargin(RectF* local, uint32_t flags, uint32_t low, uint32_t high, float m0,
                               float m1) {
    if (flags & low)
        CtlLayoutShrink(local, low, m1);
    else if (flags & high)
        CtlLayoutShrink(local, high, m0);
}

// The next node of a group's children in the node list; null at the group's end.
static const CLayout::SizeNode* CtlLayoutNextChild(const TArray<CLayout::SizeNode*>& nodes,
                                                   uint32_t* index) {
    ++*index;
    ASSERT_TEXT(*index < nodes.Count(), "node == NULL");
    return nodes[*index];
}

// Nodes

CLayout::SizeNode::SizeNode(uint32_t nodeType, uint32_t code, uint32_t marginFlags)
    : m_code(code),
      m_dims{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
      m_dimsFlags(0),
      m_margins{0.0f, 0.0f, 0.0f, 0.0f},
      m_marginFlags(marginFlags),
      m_nodeType(nodeType) {}

CLayout::SizeNode* CLayout::SizeNode::SetDims(const Vector2* dims, uint32_t dimsType) {
    ASSERT(dims);
    Vector2 value = *dims;
    uint8_t kind = 0;
    switch (dimsType) {
        case DIMS_MAX:
            if (value.x == 0.0f)
                value.x = DIMS_UNBOUNDED;
            if (value.y == 0.0f)
                value.y = DIMS_UNBOUNDED;
            kind = DIMS_FLAG_MAX;
            break;
        case DIMS_MIN:
            kind = DIMS_FLAG_MIN;
            break;
        case DIMS_FIXED:
            kind = DIMS_FLAG_FIXED;
            break;
        default:
            ASSERT_NO_CASE(dimsType);
    }
    m_dims = value;
    m_dimsFlags = uint8_t((m_dimsFlags & ~DIMS_KIND_BITS) | kind);
    return this;
}

CLayout::SizeNode* CLayout::SizeNode::SetMargins(const RectF* rect) {
    ASSERT(rect);
    m_margins = *rect;
    return this;
}

CLayout::SizeNode* CLayout::SizeNode::SetKeepSpace(uint32_t flag) {
    if (flag)
        m_dimsFlags |= DIMS_FLAG_KEEP_SPACE;
    else
        m_dimsFlags &= uint8_t(~DIMS_FLAG_KEEP_SPACE);
    return this;
}

// Construction and building

CLayout::CLayout() : m_frameId(0) {}

CLayout::~CLayout() {
    Clear();
}

void CLayout::SetFrame(FrameId frameId) {
    m_frameId = frameId;
}

void CLayout::Clear() {
    for (SizeNode* node : m_nodes) {
        if (node)
            CtlLayoutRelease(node);
    }
    m_nodes.SetCountLower(0);
}

uint32_t CLayout::MakeMarginFlags(uint32_t hPlace, uint32_t vPlace, uint32_t consume) {
    static const uint32_t s_hPlaceFlags[] = {LEFT, FRAME_MARGINS_CENTER, RIGHT, FILL_H};
    static const uint32_t s_vPlaceFlags[] = {TOP, FRAME_MARGINS_CENTER, BOTTOM, FILL_V};
    // Crash reports name hPlace for a bad vPlace too.
    ASSERT_TEXT(hPlace < std::size(s_hPlaceFlags) && vPlace < std::size(s_vPlaceFlags),
                "No valid case for switch variable 'hPlace'");
    uint32_t flags = s_hPlaceFlags[hPlace] | s_vPlaceFlags[vPlace];
    if (consume) {
        // A centred axis has no edge to take its size from.
        if (hPlace != 1)
            flags |= FRAME_MARGINS_CONSUME_X;
        if (vPlace != 1)
            flags |= FRAME_MARGINS_CONSUME_Y;
    }
    return flags;
}

CLayout::SizeNode* CLayout::Append(uint32_t nodeType, uint32_t code, uint32_t marginFlags) {
    void* memory = CtlLayoutNodePool().Alloc(sizeof(SizeNode), SIZE_NODE_POOL);
    SizeNode* node = new (memory) SizeNode(nodeType, code, marginFlags);
    m_nodes.Add(node);
    return node;
}

CLayout::SizeNode* CLayout::PushGroup(uint32_t nodeType, uint32_t marginFlags, const Vector2* dims,
                                      uint32_t dimsType) {
    // Only the root group may leave its placement to the rectangle it is given.
    if (marginFlags || m_nodes.Count())
        CtlLayoutValidateMarginFlags(marginFlags);
    return Append(nodeType, 0, marginFlags)->SetDims(dims, dimsType);
}

CLayout::SizeNode* CLayout::PushColumn(uint32_t marginFlags, const Vector2* dims,
                                       uint32_t dimsType) {
    return PushGroup(CODE_COLUMN, marginFlags, dims, dimsType);
}

CLayout::SizeNode* CLayout::PushRow(uint32_t marginFlags, const Vector2* dims, uint32_t dimsType) {
    return PushGroup(CODE_ROW, marginFlags, dims, dimsType);
}

CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, uint32_t consume) {
    const Vector2 dims = {0.0f, 0.0f};
    return PushColumn(MakeMarginFlags(hPlace, vPlace, consume), &dims, DIMS_MAX);
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, uint32_t consume) {
    const Vector2 dims = {0.0f, 0.0f};
    return PushRow(MakeMarginFlags(hPlace, vPlace, consume), &dims, DIMS_MAX);
}

CLayout::SizeNode* CLayout::AddFrameSized(uint32_t childCode, uint32_t marginFlags,
                                          const Vector2* dims, uint32_t dimsType) {
    ASSERT(m_nodes.Count() != 0);
    CtlLayoutValidateMarginFlags(marginFlags);
    return Append(CODE_FRAME, childCode, marginFlags)->SetDims(dims, dimsType);
}

CLayout::SizeNode* CLayout::AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace,
                                     uint32_t consume) {
    const Vector2 dims = {0.0f, 0.0f};
    return AddFrameSized(childCode, MakeMarginFlags(hPlace, vPlace, consume), &dims, DIMS_MAX);
}

uint32_t CLayout::AddSpace(float amount, uint32_t hPlace, uint32_t vPlace) {
    uint32_t marginFlags = MakeMarginFlags(hPlace, vPlace, 1);
    ASSERT(marginFlags);
    if (marginFlags & (LEFT | RIGHT))
        marginFlags |= FRAME_MARGINS_CONSUME_X;
    if (marginFlags & (BOTTOM | TOP))
        marginFlags |= FRAME_MARGINS_CONSUME_Y;
    ASSERT_TEXT(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    uint32_t index = m_nodes.Count();
    Append(CODE_SPACE, std::bit_cast<uint32_t>(amount), marginFlags);
    return index;
}

void CLayout::End() {
    ASSERT(m_nodes.Count());
    m_nodes.Add(nullptr);
}

uint32_t CLayout::FilterEdges(uint32_t flags) {
    if (!(flags & FRAME_MARGINS_CONSUME_X))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & FRAME_MARGINS_CONSUME_Y))
        flags &= ~VERTICAL_MASK;
    return flags;
}

// Passes

// The node's frame when it takes part in the pass: it exists and is shown, or keeps its space
// while hidden. 0 otherwise.
FrameId CLayout::PresentFrame(const SizeNode* node) const {
    FrameId child = FrameGetChild(m_frameId, node->m_code);
    if (!child)
        return 0;
    if (FrameIsShown(child) || (node->m_dimsFlags & SizeNode::DIMS_FLAG_KEEP_SPACE))
        return child;
    return 0;
}

void CLayout::CheckWalkEnd(uint32_t index) const {
    ASSERT(index == m_nodes.Count() - 1);
    ASSERT_TEXT(m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

Vector2 CLayout::MeasureNode(uint32_t* index, Vector2 maxDims, uint32_t consumeMask) {
    const SizeNode* node = m_nodes[*index];
    ASSERT(node);
    const RectF& margins = node->m_margins;
    float marginsW = margins.x0 + margins.x1;
    float marginsH = margins.y0 + margins.y1;

    Vector2 localMax = maxDims;
    if (node->m_dimsFlags & SizeNode::DIMS_FLAG_MAX) {
        localMax.x = std::min(localMax.x, node->m_dims.x);
        localMax.y = std::min(localMax.y, node->m_dims.y);
    }
    bool skipQuery = false;
    if (node->m_dimsFlags & SizeNode::DIMS_FLAG_FIXED) {
        if (node->m_dims.x != 0.0f && node->m_dims.y != 0.0f)
            skipQuery = true;
        else if (node->m_dims.x != 0.0f)
            localMax.x = node->m_dims.x;
        else if (node->m_dims.y != 0.0f)
            localMax.y = node->m_dims.y;
    }
    localMax.x = std::max(localMax.x - marginsW, 0.0f);
    localMax.y = std::max(localMax.y - marginsH, 0.0f);

    FrameId child = 0;
    bool present = true;
    if (node->m_nodeType == CODE_FRAME) {
        child = PresentFrame(node);
        present = child != 0;
    }

    Vector2 result = {0.0f, 0.0f};
    switch (node->m_nodeType) {
        case CODE_FRAME:
            if (!skipQuery && present)
                result = FrameGetIdealSize(child, &localMax);
            break;
        case CODE_SPACE: {
            ASSERT(!skipQuery);
            uint32_t flags = FilterEdges(node->m_marginFlags & ~(CONSUME_BITS & ~consumeMask));
            float amount = std::bit_cast<float>(node->m_code);
            if (flags & (LEFT | RIGHT))
                result.x = amount;
            else if (flags & (BOTTOM | TOP))
                result.y = amount;
            break;
        }
        case CODE_ROW:
        case CODE_COLUMN: {
            bool row = node->m_nodeType == CODE_ROW;
            uint32_t childMask = row ? FRAME_MARGINS_CONSUME_X : FRAME_MARGINS_CONSUME_Y;
            while (const SizeNode* sub = CtlLayoutNextChild(m_nodes, index)) {
                Vector2 size = MeasureNode(index, localMax, childMask);
                size.x = std::min(size.x, localMax.x);
                size.y = std::min(size.y, localMax.y);
                if (skipQuery)
                    continue;   // the fixed size wins, but the walk must reach the closing null
                bool consumes = sub->m_marginFlags & CONSUME_BITS;
                if (row) {
                    ASSERT_TEXT(sub->m_marginFlags & HORIZONTAL_MASK,
                                "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
                    if (consumes) {
                        result.x += size.x;
                        localMax.x -= size.x;
                        ASSERT_TEXT(localMax.x >= 0.0f, "localMaxDims.x >= 0.0f");
                    }
                    result.y = std::max(result.y, size.y);
                } else {
                    ASSERT_TEXT(sub->m_marginFlags & VERTICAL_MASK,
                                "node->m_marginFlags.TestBits(VERTICAL_MASK)");
                    result.x = std::max(result.x, size.x);
                    if (consumes) {
                        result.y += size.y;
                        localMax.y -= size.y;
                        ASSERT_TEXT(localMax.y >= 0.0f, "localMaxDims.y >= 0.0f");
                    }
                }
            }
            break;
        }
        default:
            ASSERT_NO_CASE(node->m_nodeType);
    }

    if (present) {
        if (node->m_dimsFlags & SizeNode::DIMS_FLAG_FIXED) {
            if (node->m_dims.x != 0.0f)
                result.x = node->m_dims.x;
            if (node->m_dims.y != 0.0f)
                result.y = node->m_dims.y;
        } else if (node->m_dimsFlags & SizeNode::DIMS_FLAG_MIN) {
            if (node->m_dims.x != 0.0f)
                result.x = std::max(result.x, node->m_dims.x);
            if (node->m_dims.y != 0.0f)
                result.y = std::max(result.y, node->m_dims.y);
        }
        result.x += marginsW;
        result.y += marginsH;
    }
    // An axis with no room left wants all of it: a row filled by its consuming children reports
    // the whole width it was given.
    if (localMax.x == 0.0f)
        result.x = maxDims.x;
    if (localMax.y == 0.0f)
        result.y = maxDims.y;
    return result;
}

// One axis of a frame node's size for the margins placement: exact when fixed, a floor when a
// minimum, else a cap that leaves room for the margins. 0 asks nothing.
static void CtlLayoutInput(float dim, float margins, bool exact, bool minimum, uint32_t exactBit,
                           uint32_t minBit, uint32_t maxBit, uint32_t* mask, float* value) {
    if (dim == 0.0f)
        return;
    if (exact || minimum) {
        *mask |= exact ? exactBit : minBit;
        *value = dim;
    } else {
        *mask |= maxBit;
        *value = std::max(dim - margins, 0.0f);
    }
}

void CLayout::ArrangeNode(uint32_t* index, RectF* rect, uint32_t consumeMask) {
    const SizeNode* node = m_nodes[*index];
    ASSERT(node);
    ASSERT_TEXT(MathRectIsValid(*rect), "MathRectIsValid(rect)");
    RectF local = *rect;
    Vector2 avail = {local.x1 - local.x0, local.y1 - local.y0};
    if (node->m_dimsFlags & SizeNode::DIMS_FLAG_MAX) {
        avail.x = std::min(avail.x, node->m_dims.x);
        avail.y = std::min(avail.y, node->m_dims.y);
    }

    // A node centred on both axes never consumes; others consume only along their group.
    uint32_t flags = node->m_marginFlags;
    if ((flags & ~CONSUME_BITS) == FRAME_MARGINS_CENTER)
        flags &= ~CONSUME_BITS;
    else
        flags &= ~(CONSUME_BITS & ~consumeMask);

    FrameId child = 0;
    if (node->m_nodeType == CODE_FRAME) {
        child = PresentFrame(node);
        if (!child)
            return;   // an absent frame takes no space, margins included
    }

    const RectF& margins = node->m_margins;
    float marginsW = margins.x0 + margins.x1;
    float marginsH = margins.y0 + margins.y1;

    // Leading margins: those on the side the node is placed from, or both when it is centred or
    // fills the axis.
    CtlLayoutLeadingMargins(&local, flags, LEFT, RIGHT, FRAME_MARGINS_CENTER | FILL_H, margins.x0,
                            margins.x1);
    CtlLayoutLeadingMargins(&local, flags, BOTTOM, TOP, FRAME_MARGINS_CENTER | FILL_V, margins.y0,
                            margins.y1);

    switch (node->m_nodeType) {
        case CODE_FRAME: {
            using P = FrameMarginsParams;
            FrameMarginsParams params = {};
            const Vector2& dims = node->m_dims;
            bool fixed = node->m_dimsFlags & SizeNode::DIMS_FLAG_FIXED;
            bool minimum = node->m_dimsFlags & SizeNode::DIMS_FLAG_MIN;
            CtlLayoutInput(dims.x, marginsW, fixed && !(flags & FILL_H), minimum, P::INPUT_WIDTH,
                           P::INPUT_WIDTH_MIN, P::INPUT_WIDTH_MAX, &params.inputMask,
                           &params.inputW);
            CtlLayoutInput(dims.y, marginsH, fixed && !(flags & FILL_V), minimum, P::INPUT_HEIGHT,
                           P::INPUT_HEIGHT_MIN, P::INPUT_HEIGHT_MAX, &params.inputMask,
                           &params.inputH);
            FrameMarginsPlace(child, flags, &local, &params);
            break;
        }
        case CODE_SPACE:
            FrameMarginsShrink(std::bit_cast<float>(node->m_code), FilterEdges(flags), &local);
            break;
        case CODE_ROW:
        case CODE_COLUMN: {
            bool row = node->m_nodeType == CODE_ROW;
            uint32_t childMask = row ? FRAME_MARGINS_CONSUME_X : FRAME_MARGINS_CONSUME_Y;
            uint32_t walk = *index;
            Vector2 size = MeasureNode(&walk, avail, consumeMask);
            float w = std::max(size.x - marginsW, 0.0f);
            float h = std::max(size.y - marginsH, 0.0f);

            RectF group = local;
            CtlLayoutAlignSpan(flags & BOTTOM, flags & TOP,
                               (flags & VERTICAL_MASK) == FRAME_MARGINS_CENTER, h, &group.y0,
                               &group.y1);
            CtlLayoutAlignSpan(flags & LEFT, flags & RIGHT,
                               (flags & HORIZONTAL_MASK) == FRAME_MARGINS_CENTER, w, &group.x0,
                               &group.x1);
            ASSERT_TEXT(MathRectIsValid(group), "MathRectIsValid(fixedRect)");

            while (const SizeNode* sub = CtlLayoutNextChild(m_nodes, index)) {
                ASSERT_TEXT(node->m_nodeType != CODE_ROW || (sub->m_marginFlags & HORIZONTAL_MASK),
                            "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & "
                            "HORIZONTAL_MASK)");
                ASSERT_TEXT(node->m_nodeType != CODE_COLUMN || (sub->m_marginFlags & VERTICAL_MASK),
                            "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & "
                            "VERTICAL_MASK)");
                ArrangeNode(index, &group, childMask);
            }

            if (flags & FRAME_MARGINS_CONSUME_Y) {
                if (flags & (BOTTOM | TOP))
                    CtlLayoutShrink(&local, flags & (BOTTOM | TOP), h);
            } else if (flags & FRAME_MARGINS_CONSUME_X) {
                if (flags & (LEFT | RIGHT))
                    CtlLayoutShrink(&local, flags & (LEFT | RIGHT), w);
            }
            break;
        }
        default:
            ASSERT_NO_CASE(node->m_nodeType);
    }

    // Trailing margins: a consuming node takes its far margin with it; a node that does not
    // consume gives the space of its margins back.
    if (flags & FRAME_MARGINS_CONSUME_X) {
        CtlLayoutFarMargin(&local, flags, LEFT, RIGHT, margins.x0, margins.x1);
    } else if (marginsW != 0.0f) {
        local.x0 = rect->x0;
        local.x1 = rect->x1;
    }
    if (flags & FRAME_MARGINS_CONSUME_Y) {
        CtlLayoutFarMargin(&local, flags, BOTTOM, TOP, margins.y0, margins.y1);
    } else if (marginsH != 0.0f) {
        local.y0 = rect->y0;
        local.y1 = rect->y1;
    }
    ASSERT_TEXT(MathRectIsValid(local), "MathRectIsValid(localMargins)");
    *rect = local;
}

void CLayout::Arrange(RectF* rect) {
    if (!m_nodes.Count())
        return;
    ASSERT(m_frameId);
    ASSERT(rect);
    uint32_t index = 0;
    ArrangeNode(&index, rect, FRAME_MARGINS_CONSUME_Y);
    CheckWalkEnd(index);
}

Vector2* CLayout::Measure(Vector2* out, const Vector2* maxDims) {
    ASSERT(out);
    if (!m_nodes.Count()) {
        *out = {0.0f, 0.0f};
        return out;
    }
    ASSERT(m_frameId);
    ASSERT(maxDims);
    Vector2 max = *maxDims;
    if (max.x == 0.0f)
        max.x = DIMS_UNBOUNDED;
    if (max.y == 0.0f)
        max.y = DIMS_UNBOUNDED;
    uint32_t index = 0;
    *out = MeasureNode(&index, max, FRAME_MARGINS_CONSUME_Y);
    CheckWalkEnd(index);
    return out;
}

}   // namespace Ui

// engine/controls/CtlLayout.h: rows and columns of a frame's children. An owner builds the node
// tree once, then calls Arrange from its layout message (51) and Measure from its ideal-size
// message (52). Build, run and destroy a layout on the frame system's thread: its nodes come from
// that thread's pool. The layout owns its nodes; it keeps no geometry, so every pass asks the
// child frames afresh.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"

namespace Ui {

class CLayout {
public:
    // Margins flags: the frame system's margins bits under the names the builders use.
    static constexpr uint32_t BOTTOM = FRAME_MARGINS_BOTTOM;
    static constexpr uint32_t LEFT = FRAME_MARGINS_LEFT;
    static constexpr uint32_t RIGHT = FRAME_MARGINS_RIGHT;
    static constexpr uint32_t TOP = FRAME_MARGINS_TOP;
    static constexpr uint32_t FILL_H = FRAME_MARGINS_FILL_X;
    static constexpr uint32_t FILL_V = FRAME_MARGINS_FILL_Y;
    static constexpr uint32_t HORIZONTAL_MASK = FRAME_MARGINS_CENTER | LEFT | RIGHT | FILL_H;
    static constexpr uint32_t VERTICAL_MASK = BOTTOM | FRAME_MARGINS_CENTER | TOP | FILL_V;
    static constexpr uint32_t EDGE_FLAGS = BOTTOM | LEFT | RIGHT | TOP;
    // How a node's dims count. With DIMS_MAX a zero dim means unbounded; with the other two it
    // means no minimum, or not fixed, in that axis.
    enum : uint32_t {
        DIMS_MAX = 0,
        DIMS_MIN = 1,
        DIMS_FIXED = 2,
    };
    enum : uint32_t {
        CODE_COLUMN = 0,   // children stack vertically
        CODE_FRAME = 1,
        CODE_SPACE = 2,
        CODE_ROW = 3,   // children line up horizontally
    };

    class SizeNode {
    public:
        enum : uint8_t {
            DIMS_FLAG_MAX = 0x1,
            DIMS_FLAG_MIN = 0x2,
            DIMS_FLAG_FIXED = 0x4,
            DIMS_FLAG_KEEP_SPACE = 0x8,   // a hidden frame keeps its space and its placement
        };

        virtual ~SizeNode() = default;

        virtual SizeNode* SetDims(const Vector2* dims, uint32_t dimsType);
        // x0 left, y0 bottom, x1 right, y1 top amounts.
        virtual SizeNode* SetMargins(const RectF* rect);
        virtual SizeNode* SetKeepSpace(uint32_t flag);

        uint32_t m_code;   // a frame's child code; a gap's amount as the bits of an f32
        Vector2 m_dims;
        uint8_t m_dimsFlags;
        RectF m_margins;
        uint32_t m_marginFlags;
        uint32_t m_nodeType;

    private:
        // Nodes come from the layout's pool, which alone makes and releases them.
        friend class CLayout;
        SizeNode(uint32_t nodeType, uint32_t code, uint32_t marginFlags);
    };

    CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;
    virtual ~CLayout();

    void SetFrame(FrameId frameId);
    // Releases every node; the node array keeps its capacity for the rebuild that follows.
    void Clear();

    // hPlace: 0 left, 1 centre, 2 right, 3 fill; vPlace: 0 top, 1 centre, 2 bottom, 3 fill.
    static uint32_t MakeMarginFlags(uint32_t hPlace, uint32_t vPlace, uint32_t consume);
    // Only the root group may come without flags.
    SizeNode* PushColumn(uint32_t marginFlags, const Vector2* dims, uint32_t dimsType);
    SizeNode* PushRow(uint32_t marginFlags, const Vector2* dims, uint32_t dimsType);
    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace, uint32_t consume);
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, uint32_t consume);
    SizeNode* AddFrameSized(uint32_t childCode, uint32_t marginFlags, const Vector2* dims,
                            uint32_t dimsType);
    SizeNode* AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, uint32_t consume);
    // A gap of `amount` frame units at the edge the group's direction keeps; the node's index.
    uint32_t AddSpace(float amount, uint32_t hPlace, uint32_t vPlace);
    // Closes the innermost open group.
    void End();

    // Places the children inside *rect; on return *rect holds what is left of it.
    void Arrange(RectF* rect);
    // The size the nodes want within *maxDims (a zero component is unbounded); {0, 0} when empty.
    Vector2* Measure(Vector2* out, const Vector2* maxDims);

    // A gap keeps only the axes its group consumes along.
    virtual uint32_t FilterEdges(uint32_t flags);

    FrameId m_frameId;
    TArray<SizeNode*> m_nodes;

private:
    SizeNode* Append(uint32_t nodeType, uint32_t code, uint32_t marginFlags);
    SizeNode* PushGroup(uint32_t nodeType, uint32_t marginFlags, const Vector2* dims,
                        uint32_t dimsType);
    FrameId PresentFrame(const SizeNode* node) const;
    Vector2 MeasureNode(uint32_t* index, Vector2 maxDims, uint32_t consumeMask);
    void ArrangeNode(uint32_t* index, RectF* rect, uint32_t consumeMask);
    void CheckWalkEnd(uint32_t index) const;
};

}   // namespace Ui

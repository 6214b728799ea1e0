// engine/frame/FrameLayout.cpp: margins placement (helpers for a proc's layout and ideal-size
// messages) and anchor rules (children placed by child code on a 3 by 3 grid of regions).
// Positions are relative to the parent's client bottom-left corner, y upward.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"

// Margins placement

void FrameMarginsShrink(float amount, uint32_t marginsFlags, RectF* margins) {
    // With both horizontal flags the right edge is limited by the left edge already moved. A width
    // of 10 shrunk by 6 ends empty at x0 + 6, not inverted. The vertical pair works the same way,
    // bottom first.
    ASSERT(margins);
    ASSERT(marginsFlags & FRAME_MARGINS_EDGE_FLAGS);
    // An edge never passes the opposite one.
    if (marginsFlags & FRAME_MARGINS_BOTTOM)
        margins->y0 = std::min(margins->y0 + amount, margins->y1);
    if (marginsFlags & FRAME_MARGINS_LEFT)
        margins->x0 = std::min(margins->x0 + amount, margins->x1);
    if (marginsFlags & FRAME_MARGINS_RIGHT)
        margins->x1 = std::max(margins->x1 - amount, margins->x0);
    if (marginsFlags & FRAME_MARGINS_TOP)
        margins->y1 = std::max(margins->y1 - amount, margins->y0);
}

// Adds to occupiedDims what the edges really moved, found by comparing the rectangle before and
// after, so a clamped shrink isn't overcounted. Left and right flags with an amount of 6 on a
// width of 10 add 6 + 4 = 10, not 12.
void FrameMarginsMeasureInset(float amount, uint32_t marginsFlags, RectF* margins,
                              Vector2* occupiedDims) {
    ASSERT(margins);
    ASSERT(occupiedDims);
    RectF old = *margins;
    FrameMarginsShrink(amount, marginsFlags, margins);
    occupiedDims->x += (margins->x0 - old.x0) + (old.x1 - margins->x1);
    occupiedDims->y += (margins->y0 - old.y0) + (old.y1 - margins->y1);
}

// Shared by FrameMarginsPlace and FrameMarginsMeasure. With placing false only the FrameSetRect
// call is left out: the margins are still consumed and the params still filled in, so a measuring
// pass over several children sees the same shrinking rectangle as a placing pass.
static Vector2 FrameMarginsRun(FrameId frameId, uint32_t flags, RectF* margins,
                               FrameMarginsParams* params, bool placing) {
    using P = FrameMarginsParams;
    ASSERT(frameId);
    ASSERT(margins);
    // The rectangle, the mask and the position flags are reported and the placement goes on.
    (void)ASSERT_REPORT(MathRectIsValid(*margins));
    (void)ASSERT_REPORT_TEXT(
        !params || params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
        "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    // Without params the mask is 0, so the input sizes below are never used and each axis takes
    // the fill or the ideal size.
    uint32_t mask = params ? params->inputMask : 0;
    float inputW = params ? params->inputW : 0.0f;
    float inputH = params ? params->inputH : 0.0f;
    float marginsW = margins->x1 - margins->x0;
    float marginsH = margins->y1 - margins->y0;

    Vector2 available = {(mask & P::INPUT_WIDTH) ? inputW : marginsW,
                         (mask & P::INPUT_HEIGHT) ? inputH : marginsH};
    // An axis is fixed when its size is known without asking the child. The minimum and maximum
    // inputs don't fix it, since they are compared with the ideal size.
    bool fixedW = (flags & FRAME_MARGINS_FILL_X) || (mask & P::INPUT_WIDTH);
    bool fixedH = (flags & FRAME_MARGINS_FILL_Y) || (mask & P::INPUT_HEIGHT);
    Vector2 ideal = {0.0f, 0.0f};
    // One open axis is enough to need the query; with both fixed the child isn't asked at all.
    if (!fixedW || !fixedH)
        ideal = FrameGetIdealSize(frameId, &available);

    // The first match wins: fill, exact input, maximum, minimum, plain ideal. With an input of 80
    // and an ideal of 120 the maximum gives 80 and the minimum gives 120. If both bits are set
    // only the maximum counts.
    float w = (flags & FRAME_MARGINS_FILL_X) ? marginsW
              : (mask & P::INPUT_WIDTH)      ? inputW
              : (mask & P::INPUT_WIDTH_MAX)  ? std::min(inputW, ideal.x)
              : (mask & P::INPUT_WIDTH_MIN)  ? std::max(inputW, ideal.x)
                                             : ideal.x;
    float h = (flags & FRAME_MARGINS_FILL_Y) ? marginsH
              : (mask & P::INPUT_HEIGHT)     ? inputH
              : (mask & P::INPUT_HEIGHT_MAX) ? std::min(inputH, ideal.y)
              : (mask & P::INPUT_HEIGHT_MIN) ? std::max(inputH, ideal.y)
                                             : ideal.y;

    // Left wins over right, and right over centre. Centring a width of 40 in margins from 10 to
    // 110 gives 10 + 0.5 * (100 - 40) = 40. With no placement flag the problem is reported and x
    // stays 0.
    float x = 0.0f;
    if (flags & (FRAME_MARGINS_FILL_X | FRAME_MARGINS_LEFT))
        x = margins->x0;
    else if (flags & FRAME_MARGINS_RIGHT)
        x = margins->x1 - w;
    else if (flags & FRAME_MARGINS_CENTER)
        x = margins->x0 + 0.5f * (marginsW - w);
    else
        (void)ASSERT_REPORT_TEXT(false, "No horizontal placement flags were specified.");
    float y = 0.0f;
    if (flags & (FRAME_MARGINS_FILL_Y | FRAME_MARGINS_BOTTOM))
        y = margins->y0;
    else if (flags & FRAME_MARGINS_TOP)
        y = margins->y1 - h;
    else if (flags & FRAME_MARGINS_CENTER)
        y = margins->y0 + 0.5f * (marginsH - h);
    else
        (void)ASSERT_REPORT_TEXT(false, "No vertical placement flags were specified.");

    if (placing) {
        Vector2 pos = {x, y};
        Vector2 size = {w, h};
        FrameSetRect(frameId, &pos, &size);
    }

    // Consuming comes after the position is worked out, because x and y were read from the
    // unshrunk margins. A filled axis collapses to its midpoint, leaving nothing for the next
    // child. Otherwise the child's size is cut from the flagged side, so consuming without fill
    // needs a left or right flag, or FrameMarginsShrink asserts; centre alone isn't enough.
    if (flags & FRAME_MARGINS_CONSUME_X) {
        if (flags & FRAME_MARGINS_FILL_X)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            FrameMarginsShrink(w, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
    }
    if (flags & FRAME_MARGINS_CONSUME_Y) {
        if (flags & FRAME_MARGINS_FILL_Y)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            FrameMarginsShrink(h, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
    }

    // The final rectangle goes back through the same struct that carried the inputs, in the
    // coordinates of the margins.
    if (params) {
        params->x = x;
        params->y = y;
        params->w = w;
        params->h = h;
    }
    return {w, h};
}

void FrameMarginsPlace(FrameId childId, uint32_t flags, RectF* margins,
                       FrameMarginsParams* params) {
    FrameMarginsRun(childId, flags, margins, params, true);
}

// Accumulates into occupiedDims, so the caller sets its starting value before the first child.
void FrameMarginsMeasure(FrameId childId, uint32_t flags, RectF* margins, Vector2* occupiedDims,
                         FrameMarginsParams* params) {
    ASSERT(occupiedDims);
    Vector2 size = FrameMarginsRun(childId, flags, margins, params, false);
    // Children that consume an axis lie one after another and their sizes add up; the others share
    // the space and the largest counts. Widths 30 and 50 give 80 when consumed, 50 when not.
    occupiedDims->x = (flags & FRAME_MARGINS_CONSUME_X) ? occupiedDims->x + size.x
                                                        : std::max(occupiedDims->x, size.x);
    occupiedDims->y = (flags & FRAME_MARGINS_CONSUME_Y) ? occupiedDims->y + size.y
                                                        : std::max(occupiedDims->y, size.y);
}

// Anchor rules

// Regions: 0 bottom-centre, 1 bottom-left, 2 bottom-right, 3 centre, 4 middle-left, 5 middle-right,
// 6 top-centre, 7 top-left, 8 top-right.
static constexpr uint32_t ANCHOR_REGIONS = 9;
// Tested by FrameAnchorRule::Measure to find rules that relate two regions to each other.
static constexpr uint32_t ANCHOR_RELATIONS =
    ANCHOR_ABOVE | ANCHOR_RIGHT_OF | ANCHOR_LEFT_OF | ANCHOR_BELOW;

// Turns flags into row * 3 + column, with rows ordered bottom, middle, top and columns centre,
// left, right. Top and right give 2 * 3 + 2 = 8. Bottom beats top and left beats right; no flags
// at all give region 3, the centre.
static uint32_t AnchorRegion(uint32_t flags) {
    uint32_t row = (flags & ANCHOR_BOTTOM) ? 0 : (flags & ANCHOR_TOP) ? 2 : 1;
    uint32_t column = (flags & ANCHOR_LEFT) ? 1 : (flags & ANCHOR_RIGHT) ? 2 : 0;
    return row * 3 + column;
}
static bool AnchorIsCentreColumn(uint32_t region) {
    return region % 3 == 0;
}
static bool AnchorIsMiddleRow(uint32_t region) {
    return region / 3 == 1;
}

// One run of a frame's rules over an area of W by H.
struct FrameLayoutState {
    float m_w = 0.0f;
    float m_h = 0.0f;
    // Bounding box of what was placed in each region, together with the region's starting point.
    RectF m_regions[ANCHOR_REGIONS];
    std::vector<uint32_t> m_anchorFlags;   // per placed rule: the flags that decided its region
    // m_anchorFlags, m_codes and m_rects run in parallel, one entry per placed rule in placing
    // order, and must be pushed together. A code may occur more than once.
    std::vector<uint32_t> m_codes;
    std::vector<RectF> m_rects;

    // Each region starts as an empty rectangle at its own anchor point. With a width of 200, the
    // left, centre and right columns start at x 0, 100 and 200. Growing from there makes a side
    // region's width reach from the area's edge, including any offset.
    FrameLayoutState(float w, float h) : m_w(w), m_h(h) {
        const float xs[3] = {w / 2, 0.0f, w};
        const float ys[3] = {0.0f, h / 2, h};
        for (uint32_t region = 0; region < ANCHOR_REGIONS; ++region) {
            float x = xs[region % 3];
            float y = ys[region / 3];
            m_regions[region] = {x, y, x, y};
        }
    }
    // A centre region has to stay symmetric about the middle line, so its width is twice the
    // longer reach. In an area 200 wide, content from 90 to 130 needs 2 * max(30, 10) = 60, not
    // 40.
    float RegionWidth(uint32_t region) const {
        const RectF& r = m_regions[region];
        if (AnchorIsCentreColumn(region))
            return 2 * std::max(r.x1 - m_w / 2, m_w / 2 - r.x0);
        return r.x1 - r.x0;
    }
    float RegionHeight(uint32_t region) const {
        const RectF& r = m_regions[region];
        if (AnchorIsMiddleRow(region))
            return 2 * std::max(r.y1 - m_h / 2, m_h / 2 - r.y0);
        return r.y1 - r.y0;
    }
    // Both extents must be positive, so a region holding only zero-sized entries counts as empty
    // and adds no gap.
    bool RegionFilled(uint32_t region) const {
        const RectF& r = m_regions[region];
        return r.x0 < r.x1 && r.y0 < r.y1;
    }
    // The latest entry with the code, or -1.
    int32_t FindLatest(uint32_t code) const {
        // The test runs before the decrement, so an empty vector ends the loop at once and the
        // unsigned index isn't used after wrapping.
        for (size_t index = m_codes.size(); index-- > 0;)
            if (m_codes[index] == code)
                return int32_t(index);
        return -1;
    }
};

struct FrameAnchorRule {
    uint32_t m_code = 0;
    uint32_t m_flags = 0;
    uint32_t m_sibling = ANCHOR_SIBLING_PREV;
    // The flags decide what m_v1 holds: the offset, the minimum size, the maximum size, or with
    // none of these a fixed size where 0 leaves the axis open. m_v2 is read only as the maximum
    // when minimum and maximum are both set.
    Vector2 m_v1 = {};
    Vector2 m_v2 = {};

    bool IsFor(uint32_t code) const { return code == m_code; }
    // Returns false when the frame died in a child's ideal-size query.
    bool Place(FrameLayoutState& state, Frame* frame, bool placing) const;
    void Measure(const FrameLayoutState& state, Vector2* size) const;
};

// The band of a region: its whole column (horizontally) or row (vertically) of placed regions.
static void AnchorBandEdges(const FrameLayoutState& state, uint32_t region, RectF* band) {
    uint32_t column = region % 3;
    float minX0 = state.m_w, maxX1 = 0.0f;
    // Regions of one column lie 3 apart, those of one row are neighbours; the second loop below
    // relies on the latter.
    for (uint32_t r = column; r < ANCHOR_REGIONS; r += 3) {
        minX0 = std::min(minX0, state.m_regions[r].x0);
        maxX1 = std::max(maxX1, state.m_regions[r].x1);
    }
    // The outer side of a left or right column is pinned to the area's edge; the inner side
    // follows the content.
    band->x0 = column == 1 ? 0.0f : minX0;
    band->x1 = column == 2 ? state.m_w : maxX1;
    uint32_t row = region / 3;
    float minY0 = state.m_h, maxY1 = 0.0f;
    for (uint32_t r = row * 3; r < row * 3 + 3; ++r) {
        minY0 = std::min(minY0, state.m_regions[r].y0);
        maxY1 = std::max(maxY1, state.m_regions[r].y1);
    }
    band->y0 = row == 0 ? 0.0f : minY0;
    band->y1 = row == 2 ? state.m_h : maxY1;
}

// Works in a fixed order: find the reference rectangle, settle the size, derive the position,
// clamp it, record the result in state for later rules, and move the child when placing. Later
// rules depend on that record, so the order in which rules were added matters.
bool FrameAnchorRule::Place(FrameLayoutState& state, Frame* frame, bool placing) const {
    FrameId frameId = frame->m_id;
    const uint32_t flags = m_flags;
    FrameId childId = FrameGetChild(frameId, m_code);
    Frame* child = childId ? FrameGet(childId) : nullptr;
    bool childFloats = child && (child->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
    // A floating child takes no room in its parent. As nothing is recorded here, a later rule that
    // refers to the previous sibling sees the entry before this one while measuring.
    if (!placing && childFloats)
        return true;

    Vector2 offset = (flags & ANCHOR_OFFSET) ? m_v1 : Vector2{0.0f, 0.0f};
    float gap = (flags & ANCHOR_GAP) ? FrameLayoutGapHeight() : 0.0f;

    // A named sibling has to be placed by an earlier rule to be found. Without a reference the
    // index is -1 and ref stays an empty rectangle at the bottom-left corner.
    int32_t refIndex = m_sibling == ANCHOR_SIBLING_PREV ? int32_t(state.m_codes.size()) - 1
                                                        : state.FindLatest(m_sibling);
    RectF ref = {0.0f, 0.0f, 0.0f, 0.0f};
    if (refIndex >= 0) {
        ref = state.m_rects[size_t(refIndex)];
        // Widens the reference to its whole column or row, so the child clears the neighbours too.
        // With a left column holding widths 40 and 70, a child to the right of the 40 one starts
        // at 70.
        if (flags & ANCHOR_BAND) {
            RectF band;
            AnchorBandEdges(state, AnchorRegion(state.m_anchorFlags[size_t(refIndex)]), &band);
            if (flags & ANCHOR_RIGHT_OF)
                ref.x1 = band.x1;
            else if (flags & ANCHOR_LEFT_OF)
                ref.x0 = band.x0;
            if (flags & ANCHOR_ABOVE)
                ref.y1 = band.y1;
            else if (flags & ANCHOR_BELOW)
                ref.y0 = band.y0;
        }
    }
    const float W = state.m_w;
    const float H = state.m_h;
    const float refW = ref.x1 - ref.x0;
    const float refH = ref.y1 - ref.y0;
    const bool across =
        flags & (ANCHOR_RIGHT_OF | ANCHOR_LEFT_OF);             // height is across the relation
    const bool along = flags & (ANCHOR_ABOVE | ANCHOR_BELOW);   // width is across the relation

    float w = 0.0f, h = 0.0f;
    // A missing or skipped child keeps a zero size but is still positioned and recorded, so rules
    // that refer to it have a place to start from.
    bool skip =
        !child || ((flags & ANCHOR_SKIP_HIDDEN) && (child->m_state & FRAME_STATE_INVISIBLE_MASK));
    if (!skip) {
        // Only when no flag claims m_v1 for another use is it a fixed size.
        if (!(flags & (ANCHOR_MAX_SIZE | ANCHOR_MIN_SIZE | ANCHOR_OFFSET))) {
            w = m_v1.x;
            h = m_v1.y;
        }
        float aw, ah;
        // Reached only when placing, since measuring has already returned for floating children.
        if (childFloats) {
            aw = ah = 1.0f;
        } else if (flags & ANCHOR_PARENT) {
            aw = W;
            ah = H;
        } else {
            float cx = (ref.x0 + ref.x1) / 2;
            float cy = (ref.y0 + ref.y1) / 2;
            // Room left between the reference and the area's edge in the direction the child
            // grows. Centring takes twice the shorter distance: with W 200, a reference centre at
            // 60 and no offset, 2 * min(60, 140) = 120.
            aw = (flags & ANCHOR_RIGHT_OF)  ? W - ref.x1 - offset.x - gap
                 : (flags & ANCHOR_LEFT_OF) ? offset.x + ref.x0 - gap
                 : (flags & ANCHOR_LEFT)    ? W - ref.x0 - offset.x
                 : (flags & ANCHOR_CENTER)  ? 2 * std::min(offset.x + cx, W - cx - offset.x)
                 : (flags & ANCHOR_RIGHT)   ? offset.x + ref.x1
                                            : W;
            ah = (flags & ANCHOR_ABOVE)    ? H - ref.y1 - offset.y - gap
                 : (flags & ANCHOR_BELOW)  ? offset.y + ref.y0 - gap
                 : (flags & ANCHOR_BOTTOM) ? H - ref.y0 - offset.y
                 : (flags & ANCHOR_CENTER) ? 2 * std::min(offset.y + cy, H - cy - offset.y)
                 : (flags & ANCHOR_TOP)    ? offset.y + ref.y1
                                           : H;
            // A negative offset could otherwise offer more room than the whole area.
            aw = std::min(aw, W);
            ah = std::min(ah, H);
        }
        // Filling applies only when placing. While measuring, an axis not sized otherwise stays 0
        // and falls through to the ideal size, so a filling child reports what it wants rather
        // than all that is available.
        if (placing && (flags & ANCHOR_FILL_WIDTH))
            w = aw;
        if (placing && (flags & ANCHOR_FILL_HEIGHT))
            h = ah;
        if (flags & ANCHOR_MAX_SIZE) {
            // With a minimum present m_v1 is taken, so the maximum moves to m_v2. A zero component
            // means no limit on that axis.
            Vector2 cap = (flags & ANCHOR_MIN_SIZE) ? m_v2 : m_v1;
            if (cap.x != 0.0f)
                aw = std::min(aw, cap.x);
            if (cap.y != 0.0f)
                ah = std::min(ah, cap.y);
        }
        if (flags & ANCHOR_LIMIT_TO_REF) {
            if (across)
                ah = std::min(ah, refH);
            if (along)
                aw = std::min(aw, refW);
        }
        // Applied after the maximum, so the minimum wins a conflict: a cap of 50 and a minimum of
        // 80 offer 80.
        if (flags & ANCHOR_MIN_SIZE) {
            aw = std::max(aw, m_v1.x);
            ah = std::max(ah, m_v1.y);
        }
        if (flags & ANCHOR_AT_LEAST_REF) {
            if (across)
                ah = std::max(ah, refH);
            if (along)
                aw = std::max(aw, refW);
        }
        if (flags & ANCHOR_MATCH_REF) {
            if (across)
                h = refH;
            if (along)
                w = refW;
        }
        // Zero marks an axis still undecided. The decided one is passed on as it is, so a child of
        // fixed width 120 is asked for its height at that width, and only ideal.y is used.
        if (w == 0.0f || h == 0.0f) {
            Vector2 max = {w != 0.0f ? w : aw, h != 0.0f ? h : ah};
            Vector2 ideal = FrameGetIdealSize(childId, &max);
            // The query runs child code that may destroy frames, so both are looked up again by
            // id. A dead parent ends the run; a dead child only becomes null, and its rectangle is
            // still recorded.
            if (!FrameFind(frameId))
                return false;
            child = FrameFind(childId);
            if (w == 0.0f)
                w = ideal.x;
            if (h == 0.0f)
                h = ideal.y;
            // From now on a change of the child's wanted size lays this frame out again.
            if (child)
                child->m_styles |= FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
        }
        // Repeated on the result, because the earlier minimum only raised the room offered and the
        // child may have answered with less.
        if (flags & ANCHOR_MIN_SIZE) {
            w = std::max(w, m_v1.x);
            h = std::max(h, m_v1.y);
        }
        if (flags & ANCHOR_AT_LEAST_REF) {
            if (across)
                h = std::max(h, refH);
            if (along)
                w = std::max(w, refW);
        }
        if (!placing && (flags & ANCHOR_MEASURE_NO_WIDTH))
            w = 0.0f;
        if (!placing && (flags & ANCHOR_MEASURE_NO_HEIGHT))
            h = 0.0f;
        // Room can be negative when the reference lies close to or past the edge, and a filled
        // axis would take that over.
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    // A child placed against a sibling inherits the flags of that sibling's entry, so a whole
    // chain belongs to the region of its first member. If the first is top-left, one placed to its
    // right also grows region 7.
    uint32_t rf = (flags & ANCHOR_PARENT) ? flags
                  : refIndex >= 0         ? state.m_anchorFlags[size_t(refIndex)]
                                          : 0;
    auto parentX = [&](uint32_t bits) {
        return (bits & ANCHOR_LEFT) ? 0.0f : (bits & ANCHOR_RIGHT) ? W - w : (W - w) / 2;
    };
    auto parentY = [&](uint32_t bits) {
        return (bits & ANCHOR_BOTTOM) ? 0.0f : (bits & ANCHOR_TOP) ? H - h : (H - h) / 2;
    };
    float x, y;
    if (flags & ANCHOR_PARENT) {
        x = parentX(flags);
        y = parentY(flags);
    } else {
        // With no horizontal flag the child lines up as its chain does: below a right-anchored
        // sibling it lands at W - w. The vertical axis falls back in the same way.
        x = (flags & ANCHOR_RIGHT_OF)  ? ref.x1 + gap
            : (flags & ANCHOR_LEFT_OF) ? ref.x0 - w - gap
            : (flags & ANCHOR_LEFT)    ? ref.x0
            : (flags & ANCHOR_CENTER)  ? (ref.x0 + ref.x1) / 2 - w / 2
            : (flags & ANCHOR_RIGHT)   ? ref.x1 - w
                                       : parentX(rf);
        y = (flags & ANCHOR_ABOVE)    ? ref.y1 + gap
            : (flags & ANCHOR_BELOW)  ? ref.y0 - h - gap
            : (flags & ANCHOR_BOTTOM) ? ref.y0
            : (flags & ANCHOR_CENTER) ? (ref.y0 + ref.y1) / 2 - h / 2
            : (flags & ANCHOR_TOP)    ? ref.y1 - h
                                      : parentY(rf);
    }
    x += offset.x;
    y += offset.y;
    // The lower bound is applied last, so a child larger than the area keeps its left and bottom
    // edges at 0 and overflows to the right and top. Popups may leave the area.
    if (child && !(child->m_styles & FRAME_STYLE_POPUP)) {
        x = std::max(std::min(x, W - w), 0.0f);
        y = std::max(std::min(y, H - h), 0.0f);
    }

    // Recorded after clamping, so later rules and the region sizes see where the child really is.
    RectF placed = {x, y, x + w, y + h};
    RectF& region = state.m_regions[AnchorRegion(rf)];
    region = {std::min(region.x0, placed.x0), std::min(region.y0, placed.y0),
              std::max(region.x1, placed.x1), std::max(region.y1, placed.y1)};
    state.m_codes.push_back(m_code);
    state.m_rects.push_back(placed);
    state.m_anchorFlags.push_back(rf);

    if (placing && child) {
        FrameRectSetPos(child, {x, y});
        FrameRectSetWidth(child, w);
        FrameRectSetHeight(child, h);
    }
    return true;
}

// Covers rules anchored to the parent that also name a relation. Place ignores the relation when
// positioning them, so here the size is raised until the two regions fit side by side or on top of
// each other. Size only grows.
void FrameAnchorRule::Measure(const FrameLayoutState& state, Vector2* size) const {
    if (!(m_flags & ANCHOR_PARENT) || !(m_flags & ANCHOR_RELATIONS))
        return;
    float gap = FrameLayoutGapHeight();
    int32_t refIndex;
    // The previous sibling is the entry just before this rule's own latest one; an own index of 0
    // or -1 means there is none.
    if (m_sibling == ANCHOR_SIBLING_PREV) {
        int32_t own = state.FindLatest(m_code);
        refIndex = own > 0 ? own - 1 : -1;
    } else {
        refIndex = state.FindLatest(m_sibling);
    }
    if (refIndex < 0)
        return;
    uint32_t b = AnchorRegion(state.m_anchorFlags[size_t(refIndex)]);
    uint32_t c = AnchorRegion(m_flags);
    if (m_flags & (ANCHOR_RIGHT_OF | ANCHOR_LEFT_OF)) {
        // A centred region needs the same room on both sides. With a gap of 4, a side of 30 and a
        // centre of 50, that is 2 * (4 + 30) + 50 = 118. Two side regions of these widths need
        // just 4 + 30 + 50 = 84.
        float need =
            AnchorIsCentreColumn(c)   ? 2 * (gap + state.RegionWidth(b)) + state.RegionWidth(c)
            : AnchorIsCentreColumn(b) ? 2 * (gap + state.RegionWidth(c)) + state.RegionWidth(b)
                                      : gap + state.RegionWidth(b) + state.RegionWidth(c);
        size->x = std::max(size->x, need);
    }
    if (m_flags & (ANCHOR_ABOVE | ANCHOR_BELOW)) {
        float need =
            AnchorIsMiddleRow(c)   ? 2 * (gap + state.RegionHeight(b)) + state.RegionHeight(c)
            : AnchorIsMiddleRow(b) ? 2 * (gap + state.RegionHeight(c)) + state.RegionHeight(b)
                                   : gap + state.RegionHeight(b) + state.RegionHeight(c);
        size->y = std::max(size->y, need);
    }
}

// Runs every rule; false when the frame died meanwhile. The rules are copied first: a proc
// reached through an ideal-size query may add rules to this very frame.
static bool FrameLayoutRun(Frame* frame, FrameLayoutState& state, bool placing) {
    // The id is kept because the pointer may dangle once child code has run; the loop looks the
    // frame up again before each rule.
    FrameId frameId = frame->m_id;
    std::vector<FrameAnchorRule> rules;
    for (const FrameAnchorRule* rule : frame->m_layout.m_rules)
        rules.push_back(*rule);
    for (const FrameAnchorRule& rule : rules) {
        Frame* live = FrameFind(frameId);
        if (!live || !rule.Place(state, live, placing))
            return false;
    }
    return FrameFind(frameId) != nullptr;
}

void FrameLayoutApply(Frame* frame, Vector2 clientSize) {
    if (frame->m_layout.m_rules.empty())
        return;
    FrameLayoutState state(clientSize.x, clientSize.y);
    // The result can be ignored, as the frame isn't touched afterwards.
    FrameLayoutRun(frame, state, true);
}

// A row of regions (or a column): two sides and a middle.
static float AnchorLineExtent(float sideA, bool filledA, float sideB, bool filledB, float middle,
                              bool filledMiddle, float gap) {
    // Without a middle the sides add up, with a gap only if both are filled: 30 and 50 with a gap
    // of 4 give 84. A filled middle has to stay centred, so the larger side counts twice: with a
    // middle of 40, 2 * 4 + 40 + 2 * 50 = 148.
    uint32_t sides = uint32_t(filledA) + uint32_t(filledB);
    if (!filledMiddle)
        return sides ? float(sides - 1) * gap + sideA + sideB : 0.0f;
    return float(sides) * gap + middle + 2 * std::max(sideA, sideB);
}

// Runs the rules without moving children, then derives the size from the regions. No rules, or a
// frame that died on the way, give zero.
Vector2 FrameLayoutMeasure(Frame* frame, Vector2 available) {
    if (frame->m_layout.m_rules.empty())
        return {0.0f, 0.0f};
    FrameLayoutState state(available.x, available.y);
    if (!FrameLayoutRun(frame, state, false))
        return {0.0f, 0.0f};
    float gap = FrameLayoutGapHeight();
    auto rowWidth = [&](uint32_t a, uint32_t b, uint32_t middle) {
        return AnchorLineExtent(state.RegionWidth(a), state.RegionFilled(a), state.RegionWidth(b),
                                state.RegionFilled(b), state.RegionWidth(middle),
                                state.RegionFilled(middle), gap);
    };
    auto columnHeight = [&](uint32_t a, uint32_t b, uint32_t middle) {
        return AnchorLineExtent(state.RegionHeight(a), state.RegionFilled(a), state.RegionHeight(b),
                                state.RegionFilled(b), state.RegionHeight(middle),
                                state.RegionFilled(middle), gap);
    };
    // The arguments are region numbers: two sides, then the middle. The widest of the three rows
    // and the tallest of the three columns decide.
    Vector2 size = {
        std::max({rowWidth(1, 2, 0), rowWidth(4, 5, 3), rowWidth(7, 8, 6)}),
        std::max({columnHeight(1, 7, 4), columnHeight(0, 6, 3), columnHeight(2, 8, 5)})};
    // Must follow the region sums, since each rule can only raise the size. It walks the frame's
    // own list, which is valid because the run has just confirmed that the frame is alive.
    for (const FrameAnchorRule* rule : frame->m_layout.m_rules)
        rule->Measure(state, &size);
    return size;
}

// The frame owns its rules. Deleting them during a layout run is possible because FrameLayoutRun
// works on copies, and a second call finds an empty list.
void FrameLayoutDestroy(Frame* frame) {
    std::vector<FrameAnchorRule*>& rules = frame->m_layout.m_rules;
    while (!rules.empty()) {
        delete rules.back();
        rules.pop_back();
    }
    rules.shrink_to_fit();
}

void FrameLayoutOnDestroy(Frame* frame) {
    FrameLayoutDestroy(frame);
}

void FrameLayoutAddRule(FrameId frameId, uint32_t code, uint32_t flags, const Vector2* v1,
                        const Vector2* v2, uint32_t sibling) {
    ASSERT(frameId);
    Frame* frame = FrameGet(frameId);
    FrameAnchorRule* rule = new FrameAnchorRule;
    rule->m_code = code;
    // The first rule has no earlier sibling to refer to, so it is tied to the parent whatever the
    // caller passed.
    rule->m_flags = frame->m_layout.m_rules.empty() ? flags | ANCHOR_PARENT : flags;
    rule->m_sibling = sibling;
    rule->m_v1 = v1 ? *v1 : Vector2{0.0f, 0.0f};
    rule->m_v2 = v2 ? *v2 : Vector2{0.0f, 0.0f};
    frame->m_layout.m_rules.push_back(rule);
    FrameInvalidateSize(frameId);
    // Looked up again after the invalidation, so only a frame that still exists is queued.
    if (Frame* live = FrameFind(frameId))
        FrameRectQueue(live, false);
}

// Passes no vectors, so both are zero and each axis comes from the ideal size unless a fill or
// match flag sets it.
void FrameLayoutAddAnchor(FrameId frameId, uint32_t code, uint32_t flags, uint32_t sibling) {
    FrameLayoutAddRule(frameId, code, flags, nullptr, nullptr, sibling);
}

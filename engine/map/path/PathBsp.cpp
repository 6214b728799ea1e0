// The segment partition of one path map: a BSP of the segments inserted so far. The trapezoidal
// map takes only segments that meet earlier ones at their end points, so each new segment is cut
// where it crosses or touches earlier ones, and the stretches it shares with them are found.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/map/path/PathBuild.h"

using PathBspNode = IPath::BspNode;

namespace {

// Nodes live in the partition's pool and are never deleted singly. Of the portal a node keeps only
// whether there is one, not its number.
PathBspNode* PathBspNewNode(PathBsp* bsp, const PathSegment& segment) {
    PathBspNode* node =
        new (bsp->nodePool.Alloc(sizeof(PathBspNode), "IPath::BspNode")) PathBspNode;
    node->start = segment.start;
    node->end = segment.end;
    node->vector = segment.vector;
    node->portal = segment.portal != PATH_NO_PORTAL ? 1 : 0;
    node->child[0] = nullptr;
    node->child[1] = nullptr;
    return node;
}

// Adds a stretch to the covered ranges, which stay sorted and disjoint. Stretches that merely
// touch are joined as well: [0, 0.5] and [0.5, 1] become [0, 1], which lets a single range answer
// whether a stretch is covered.
void PathBspAddRange(PathBsp* bsp, double t0, double t1) {
    std::vector<PathBspRange>& ranges = bsp->ranges;
    size_t i = 0;
    while (i < ranges.size() && ranges[i].end < t0)
        ++i;
    if (i == ranges.size()) {
        ranges.push_back({t0, t1});
        return;
    }
    PathBspRange& range = ranges[i];
    if (range.start > t1) {
        ranges.insert(ranges.begin() + ptrdiff_t(i), {t0, t1});
        return;
    }
    range.start = std::min(range.start, t0);
    range.end = std::max(range.end, t1);
    // The grown range may now reach its successors: [0, 0.2] and [0.6, 0.8] with [0.1, 0.7] added
    // end as [0, 0.8], and the second is erased.
    size_t j = i + 1;
    while (j < ranges.size() && ranges[j].start <= t1) {
        range.end = std::max(t1, ranges[j].end);
        ++j;
    }
    ranges.erase(ranges.begin() + ptrdiff_t(i + 1), ranges.begin() + ptrdiff_t(j));
}

// Exact on purpose of identity: vertices a rounding apart count as different.
bool SameVertex(const PathPoint2d& a, const PathPoint2d& b) {
    return a.x == b.x && a.y == b.y;
}

}   // namespace

PathBsp* PathBspCreate(uint32_t map) {
    PathBsp* bsp = new PathBsp;
    bsp->map = map;
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
    // The pool frees every node at once.
    delete bsp;
}

// Cuts a segment against the earlier ones and stores what is left of it. Positions are parameters
// t along the segment, 0 at its start and 1 at its end. The walk down the tree gathers split
// points, stretches shared with collinear segments, and the empty child slots reached; only
// afterwards are nodes added. Splits are appended to out in rising t. A segment wholly on earlier
// ones appends nothing and leaves clipped equal to the input.
void PathBspInsert(PathBsp* bsp, const PathSegment& segment, PathSegment* clipped,
                   std::vector<PathSplit>* out) {
    *clipped = segment;
    const PathPoint2d p = segment.start;
    const PathPoint2d w = segment.vector;
    if (!bsp->root) {
        bsp->root = PathBspNewNode(bsp, segment);
        bsp->ranges.clear();
        out->push_back({0.0, 1});
        out->push_back({1.0, 1});
        return;
    }
    bsp->ranges.clear();
    bsp->slots.clear();
    std::vector<PathSplit>& splits = bsp->splits;
    // Entries 0 and 1 stay the segment's start and end until the sort, so the walk can clear their
    // newVertex by index.
    splits.assign({{0.0, 1}, {1.0, 1}});
    bsp->stack.clear();
    bsp->stack.push_back(bsp->root);

    while (!bsp->stack.empty()) {
        PathBspNode* node = bsp->stack.back();
        bsp->stack.pop_back();
        while (node) {
            const PathPoint2d q = node->start;
            const PathPoint2d r = node->end;
            const PathPoint2d v = node->vector;
            // The cross product of the directions, zero when they are parallel.
            const double d = w.x * v.y - w.y * v.x;
            bool both = false;
            if (d == 0.0) {
                // Parallel and on the same line: the segments may share a stretch. Parallel ones
                // on different lines yield no split.
                if ((r.x - p.x) * w.y == w.x * (r.y - p.y)) {
                    if (SameVertex(segment.start, q) || SameVertex(segment.start, r))
                        splits[0].newVertex = 0;
                    if (SameVertex(segment.end, q) || SameVertex(segment.end, r))
                        splits[1].newVertex = 0;
                    double tq, tr;
                    // Divides by the larger component of the direction, so an axis-parallel
                    // segment does not divide by zero.
                    if (std::abs(w.x) <= std::abs(w.y)) {
                        tq = (q.y - p.y) / w.y;
                        tr = (r.y - p.y) / w.y;
                    } else {
                        tq = (q.x - p.x) / w.x;
                        tr = (r.x - p.x) / w.x;
                    }
                    const double t0 = std::min(tq, tr);
                    const double t1 = std::max(tq, tr);
                    // An earlier end strictly inside the segment is a split at an existing vertex,
                    // hence 0.
                    if (t0 > 0.0 && t0 < 1.0)
                        splits.push_back({t0, 0});
                    if (t1 > 0.0) {
                        if (t1 < 1.0)
                            splits.push_back({t1, 0});
                        if (t0 < 1.0)
                            PathBspAddRange(bsp, t0, t1);
                    }
                }
            } else {
                const PathPoint2d dd = {p.x - q.x, p.y - q.y};
                // u is the meeting point's parameter on the new segment, s the one on the node's.
                // With u = 0.5 and s = 0 the new segment passes through the node's start; with s =
                // 0.5 the two cross and need a new vertex.
                const double u = (dd.y * v.x - v.y * dd.x) / d;
                const double s = (w.x * dd.y - w.y * dd.x) / d;
                const bool atEnd = s == 0.0 || s == 1.0;
                if (u == 0.0 && atEnd) {
                    splits[0].newVertex = 0;
                } else if (u == 1.0 && atEnd) {
                    splits[1].newVertex = 0;
                } else if (u > 0.0 && u < 1.0) {
                    if (atEnd)
                        splits.push_back({u, 0});
                    else if (s > 0.0 && s < 1.0)
                        splits.push_back({u, 1});
                    // The segment crosses the node's line, even if beyond the node's ends, so both
                    // sides must be searched.
                    both = true;
                }
            }
            if (!both) {
                // The signs tell on which side of the node's line the start and end lie. Only when
                // both are strictly on one side can the other be skipped; an end on the line leads
                // to both children.
                const double a = (p.x - q.x) * v.y - (p.y - q.y) * v.x;
                const double b = (p.x + w.x - q.x) * v.y - (p.y + w.y - q.y) * v.x;
                if (a < 0.0 && b < 0.0) {
                    if (!node->child[0])
                        bsp->slots.push_back(&node->child[0]);
                    node = node->child[0];
                    continue;
                }
                if (a > 0.0 && b > 0.0) {
                    if (!node->child[1])
                        bsp->slots.push_back(&node->child[1]);
                    node = node->child[1];
                    continue;
                }
            }
            for (PathBspNode*& child : node->child) {
                if (child)
                    bsp->stack.push_back(child);
                else
                    bsp->slots.push_back(&child);
            }
            node = nullptr;
        }
    }

    // Wholly on earlier segments: nothing to add.
    auto first = std::find_if(bsp->ranges.begin(), bsp->ranges.end(),
                              [](const PathBspRange& range) { return range.end >= 0.0; });
    // Touching stretches were joined, so full cover always shows as one range.
    if (first != bsp->ranges.end() && first->end >= 1.0 && first->start <= 0.0)
        return;

    std::sort(splits.begin(), splits.end(),
              [](const PathSplit& a, const PathSplit& b) { return a.t < b.t; });
    const size_t firstOut = out->size();
    for (const PathSplit& split : splits) {
        // Drops splits strictly inside a shared stretch but keeps those at its ends. For
        // (0,0)-(10,0) over an earlier (-5,0)-(4,0) the range is [-0.5, 0.4]: t = 0 is dropped,
        // 0.4 and 1 remain.
        auto range =
            std::find_if(bsp->ranges.begin(), bsp->ranges.end(),
                         [&](const PathBspRange& candidate) { return candidate.end > split.t; });
        if (range != bsp->ranges.end() && split.t > range->start)
            continue;
        // Several segments may meet at one t; the point is new only if none of them has a vertex
        // there.
        if (out->size() > firstOut && out->back().t == split.t)
            out->back().newVertex &= split.newVertex;
        else
            out->push_back(split);
    }
    if (out->size() == firstOut)
        return;
    const double tFirst = (*out)[firstOut].t;
    const double tLast = out->back().t;
    // Trims covered ends only: in the example above clipped becomes (4,0)-(10,0). A shared stretch
    // in the middle stays within it.
    clipped->start = {p.x + w.x * tFirst, p.y + w.y * tFirst};
    clipped->end = {p.x + w.x * tLast, p.y + w.y * tLast};
    clipped->vector = {clipped->end.x - clipped->start.x, clipped->end.y - clipped->start.y};
    // The segment is not divided among the regions it passes: every empty slot reached gets a node
    // with the whole clipped segment, so later walks can meet it more than once.
    for (PathBspNode** slot : bsp->slots)
        *slot = PathBspNewNode(bsp, *clipped);
}

// Answers for the segment inserted last, in its own t, since each insertion clears the ranges. It
// has to be asked before the next one.
bool PathBspCovers(const PathBsp& bsp, double t0, double t1) {
    for (const PathBspRange& range : bsp.ranges) {
        if (range.start <= t0 && t1 <= range.end)
            return true;
    }
    return false;
}

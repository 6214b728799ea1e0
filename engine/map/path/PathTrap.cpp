// The trapezoidal map of one path map and its point-location graph, built by inserting one
// segment after another: the trapezoids that hold the segment's ends are split horizontally at
// them, every trapezoid it crosses is cut into a left and a right piece, and pieces that the
// segment's neighbours no longer separate are merged again. Everything is f64, with 0.01 as the
// tolerance of every "near" comparison.
#include <cmath>
#include <limits>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/map/path/PathBuild.h"

using IPath::IBuild;
using IPath::QueryNode;
using IPath::Trapezoid;

namespace {

// The bound is absolute and inclusive. Two equal infinities differ by NaN and so do not count as
// near, which matters for the unbounded first trapezoid.
constexpr double kNear = 0.01;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool Near(double a, double b) {
    return std::fabs(a - b) <= kNear;
}

// Exact on purpose: InsertStretch skips a split only if the point already is the trapezoid's
// corner. A point merely within 0.01 of it still gets its own split.
bool Same(const PathPoint2d& a, const PathPoint2d& b) {
    return a.x == b.x && a.y == b.y;
}

// Ids are raised before use, so after PathBuildInsertAll resets the counter the first node gets 1.
QueryNode* NewNode(IBuild* build, uint8_t type) {
    QueryNode* node =
        new (build->nodePool.Alloc(sizeof(QueryNode), "IPath::IBuild::QueryNodeContainer"))
            QueryNode{};
    node->type = type;
    node->id = ++build->lastNodeId;
    return node;
}

// Appends to the build's doubly linked list and counts the trapezoid as live. Neighbours, sides,
// bounds and sink are left for the caller to fill in.
Trapezoid* NewTrapezoid(IBuild* build) {
    Trapezoid* t =
        new (build->trapezoidPool.Alloc(sizeof(Trapezoid), "IPath::IBuild::Trapezoid")) Trapezoid{};
    t->id = ++build->lastTrapezoidId;
    t->portalLeft = PATH_NO_PORTAL;
    t->portalRight = PATH_NO_PORTAL;
    t->prev = build->tail;
    if (build->tail)
        build->tail->next = t;
    else
        build->head = t;
    build->tail = t;
    ++build->liveTrapezoids;
    return t;
}

// Links sink and trapezoid both ways. The way back is what lets a split or a cut rewrite the graph
// at a trapezoid without descending from the root.
QueryNode* NewSink(IBuild* build, Trapezoid* t) {
    QueryNode* sink = NewNode(build, SINK_NODE);
    sink->trapezoid = t;
    t->sink = sink;
    return sink;
}

// x of the segment's line at y; the end points' own x at their heights.
double XOn(const PathSegment& s, double y) {
    // Returning the stored x at the two ends keeps corners free of rounding and lets a horizontal
    // segment pass at its own height, where the division below would have a zero divisor.
    if (y == s.start.y)
        return s.start.x;
    if (y == s.end.y)
        return s.end.x;
    ASSERT_TEXT(s.vector.y != 0.0, "segment.vector.y");
    // With start (0, 10), vector (4, -8) and y = 6 this gives -4 / -8 * 4 + 0 = 2.
    return (y - s.start.y) / s.vector.y * s.vector.x + s.start.x;
}

// Needs left, right, top and bottom set first. A missing side puts that bound at infinity, so the
// trapezoid is open there.
void SetBounds(Trapezoid* t) {
    if (!t->left) {
        t->topLeftX = -kInf;
        t->bottomLeftX = -kInf;
    } else if (Near(t->left->end.y, t->left->start.y)) {
        // A side that is horizontal within the tolerance has no single x at a height, so the
        // trapezoid's own corner points supply it.
        t->topLeftX = t->top.x;
        t->bottomLeftX = t->bottom.x;
    } else {
        t->topLeftX = XOn(*t->left, t->top.y);
        t->bottomLeftX = XOn(*t->left, t->bottom.y);
    }
    if (!t->right) {
        t->topRightX = kInf;
        t->bottomRightX = kInf;
    } else if (Near(t->right->end.y, t->right->start.y)) {
        t->topRightX = t->top.x;
        t->bottomRightX = t->bottom.x;
    } else {
        t->topRightX = XOn(*t->right, t->top.y);
        t->bottomRightX = XOn(*t->right, t->bottom.y);
    }
}

// Segments run from the upper end to the lower one, and at equal heights from larger to smaller x.
// The start must therefore come before the bottom point in that order and the end after it, or the
// segment ends inside the trapezoid without reaching the edge.
bool CrossesBottom(const PathSegment& s, const Trapezoid& t) {
    const PathPoint2d& a = s.start;
    const PathPoint2d& e = s.end;
    const PathPoint2d& b = t.bottom;
    if (Near(e.y, a.y))
        return false;
    if ((!Near(a.y, b.y) && a.y < b.y) || (Near(a.y, b.y) && a.x <= b.x))
        return false;
    if ((!Near(e.y, b.y) && b.y < e.y) || (Near(e.y, b.y) && b.x <= e.x))
        return false;
    // Passing the height is not enough: the crossing must also fall on the lower edge itself,
    // whose ends count with 0.01 to spare.
    const double x = XOn(s, b.y);
    if (x > t.bottomRightX && !Near(x, t.bottomRightX))
        return false;
    if (x < t.bottomLeftX && !Near(x, t.bottomLeftX))
        return false;
    return true;
}

bool CrossesTop(const PathSegment& s, const Trapezoid& t) {
    const PathPoint2d& a = s.start;
    const PathPoint2d& e = s.end;
    const PathPoint2d& v = t.top;
    if (Near(e.y, a.y))
        return false;
    if ((!Near(e.y, v.y) && a.y < v.y) || (Near(e.y, v.y) && v.x <= e.x))
        return false;
    if ((!Near(a.y, v.y) && v.y < e.y) || (Near(a.y, v.y) && e.x <= v.x))
        return false;
    const double x = XOn(s, v.y);
    if (x > t.topRightX && !Near(x, t.topRightX))
        return false;
    if (x < t.topLeftX && !Near(x, t.topLeftX))
        return false;
    return true;
}

// Positive for points right of a line that runs downward, negative left of it, zero on it. For
// start (0, 10), vector (0, -10) and point (3, 5) it is -5 * 0 - 3 * -10 = 30.
double Side(const PathSegment& line, const PathPoint2d& p) {
    return (p.y - line.start.y) * line.vector.x - (p.x - line.start.x) * line.vector.y;
}

// The top is excluded and the bottom included, so a start on a shared height belongs to the upper
// trapezoid. Points on a side count as inside; a nearly horizontal segment is rejected at once.
bool HoldsStart(const Trapezoid& t, const PathSegment& s) {
    const PathPoint2d& a = s.start;
    if (Near(s.end.y, a.y))
        return false;
    if (!(a.y < t.top.y))
        return false;
    if (!(!Near(a.y, t.bottom.y) ? a.y >= t.bottom.y : a.x >= t.bottom.x))
        return false;
    if (t.left && !(Side(*t.left, a) >= 0.0))
        return false;
    if (t.right && !(Side(*t.right, a) <= 0.0))
        return false;
    return true;
}

// An edge of no width is a point, and LinkEnd gives a piece ending in one no neighbour there. Open
// sides have infinite bounds and count as wide.
bool HasWidthBelow(const Trapezoid& t) {
    return !Near(t.bottomLeftX, t.bottomRightX);
}

bool HasWidthAbove(const Trapezoid& t) {
    return !Near(t.topLeftX, t.topRightX);
}

// One cut of InsertStretch. The crossed trapezoid stays allocated until all links are rewired,
// since its neighbours and its sink are still read from here.
struct Crossed {
    Trapezoid* orig;
    Trapezoid* left;
    Trapezoid* right;
};

using Slots = Trapezoid* (Trapezoid::*)[2];

// The pieces' links past the lowest crossed trapezoid (out = below, back = above) or past the
// highest (out = above, back = below): the pieces share the crossed trapezoid's neighbours there,
// except a piece whose edge on that side is a point. False when the neighbour's links do not
// lead back to the crossed trapezoid.
bool LinkEnd(const Crossed& c, Slots out, Slots back, bool lowest) {
    Trapezoid* t = c.orig;
    Trapezoid* l = c.left;
    Trapezoid* r = c.right;
    const bool lw = lowest ? HasWidthBelow(*l) : HasWidthAbove(*l);
    const bool rw = lowest ? HasWidthBelow(*r) : HasWidthAbove(*r);
    // Slot 0 holds the left neighbour and slot 1 the right one; with a single neighbour only slot
    // 0 is filled. The cases below keep that order.
    Trapezoid* const* near = t->*out;
    if (lw && rw) {
        (l->*out)[0] = near[0];
        (r->*out)[0] = near[1] ? near[1] : near[0];
    } else if (lw || rw) {
        // Only one piece has an edge here, so it inherits both neighbours and the pointed piece
        // keeps none.
        Trapezoid* piece = lw ? l : r;
        (piece->*out)[0] = near[0];
        (piece->*out)[1] = near[1];
    }
    // With two neighbours on this side, the way back from each is its slot 0, so the piece that
    // now touches it goes there.
    if (near[1]) {
        for (Trapezoid* piece : {l, r}) {
            for (Trapezoid* n : piece->*out) {
                if (n)
                    (n->*back)[0] = piece;
            }
        }
    } else if (Trapezoid* n = near[0]) {
        Trapezoid** slots = n->*back;
        if (!slots[0])
            return false;
        // The crossed trapezoid was the neighbour's only link back, so up to two pieces take its
        // place, left first. If only the right piece has width it moves to slot 0, leaving no gap
        // in front.
        if (!slots[1]) {
            Trapezoid* pieces[2] = {lw ? l : nullptr, rw ? r : nullptr};
            if (!pieces[0]) {
                pieces[0] = pieces[1];
                pieces[1] = nullptr;
            }
            slots[0] = pieces[0];
            slots[1] = pieces[1];
        } else if (slots[0] == t) {
            if (lw) {
                slots[0] = l;
            } else {
                // The left piece is only a point here, so the remaining link moves down to keep
                // slot 0 filled.
                slots[0] = slots[1];
                slots[1] = nullptr;
            }
        } else {
            if (slots[1] != t)
                return false;
            slots[1] = rw ? r : nullptr;
        }
    }
    return true;
}

// U joins K, which lies directly below it between the same segments.
void Merge(IBuild* build, Trapezoid* k, Trapezoid* u) {
    // K keeps its own bottom and lower links and grows up to U's top. K stays the survivor because
    // graph nodes already wired may point to its sink.
    k->above[0] = u->above[0];
    k->above[1] = u->above[1];
    k->topLeftX = u->topLeftX;
    k->topRightX = u->topRightX;
    k->top = u->top;
    for (Trapezoid* n : k->above) {
        if (n)
            PathBuildRenameSlot(n->below, u, k);
    }
    // U's sink can go because InsertStretch merges a piece before it wires the node that would
    // have referred to it.
    build->nodePool.Free(u->sink, sizeof(QueryNode));
    PathBuildUnlinkTrapezoid(build, u);
}

}   // namespace

// This also frees the trapezoid, so neighbours and the sink must have been redirected before the
// call. The sink node itself is left alone, as it may live on as an inner node.
void PathBuildUnlinkTrapezoid(IBuild* build, Trapezoid* t) {
    if (t->prev)
        t->prev->next = t->next;
    else
        build->head = t->next;
    if (t->next)
        t->next->prev = t->prev;
    else
        build->tail = t->prev;
    --build->liveTrapezoids;
    build->trapezoidPool.Free(t, sizeof(Trapezoid));
}

// Also keeps the slots tidy: after a merge {u, k} becomes {k, k} and then {k, null}, and a lone
// link always ends in slot 0.
void PathBuildRenameSlot(Trapezoid* slots[2], const Trapezoid* from, Trapezoid* to) {
    for (int i = 0; i < 2; ++i) {
        if (slots[i] == from)
            slots[i] = to;
    }
    if (slots[1] && slots[1] == slots[0])
        slots[1] = nullptr;
    if (!slots[0]) {
        slots[0] = slots[1];
        slots[1] = nullptr;
    }
}

// Hashes the bytes of the coordinates, so lookups match only for points passed through
// PathBuildQuantise. Its trip through an integer also turns -0.0 into 0.0, which have different
// bytes.
uint32_t IPath::CVertex::Hash() const {
    double key[2] = {x, y};
    return HashData(key, sizeof(key));
}

IBuild::IBuild(uint32_t index, PairingTable* table) : mapIndex(index), pairing(table) {}

IBuild::~IBuild() {
    // PathBuildInsertAll destroys the tree and clears the pointer itself, so this covers a build
    // that still holds one.
    if (bsp)
        PathBspDestroy(bsp);
    for (IPath::CVertex* v = vertices.Head(); v;) {
        IPath::CVertex* next = vertices.Next(v);
        vertices.Unlink(v);
        v = next;
    }
    // The pools free the trapezoids, nodes, tags and vertices.
}

// Truncates toward zero: 1.239 becomes 123 and then 1.23, and -1.239 becomes -1.23. The divided
// value must fit an int32_t, which limits coordinates to about 21 million either way.
PathPoint2d PathBuildQuantise(const PathPoint2d& point) {
    return {double(int32_t(point.x / 0.01)) * 0.01, double(int32_t(point.y / 0.01)) * 0.01};
}

IPath::CVertex* PathBuildFindVertex(const IBuild& build, const PathPoint2d& point) {
    const PathPoint2d q = PathBuildQuantise(point);
    IPath::CVertex key{q.x, q.y, 0, {}};
    return build.vertices.Find(key);
}

// Points that fall into the same 0.01 cell share one vertex; a repeat adds nothing.
void PathBuildAddVertex(IBuild* build, const PathPoint2d& point) {
    if (PathBuildFindVertex(*build, point))
        return;
    const PathPoint2d q = PathBuildQuantise(point);
    IPath::CVertex* v =
        new (build->vertexPool.Alloc(sizeof(IPath::CVertex), "IPath::CVertex")) IPath::CVertex{};
    v->x = q.x;
    v->y = q.y;
    build->vertices.Add(v);
}

// Descends from the root to a sink. Child 0 is the upper side of a point and the left side of a
// segment, the order in which the split and the cut below fill the children. Null when there is no
// root.
Trapezoid* PathBuildLocate(const IBuild& build, const PathPoint2d& p) {
    const QueryNode* curr = build.root;
    while (curr) {
        switch (curr->type) {
            case Y_NODE: {
                const PathPoint2d& v = curr->vertex;
                // Equal heights are decided by x, so two different points are strictly ordered
                // even on one horizontal line. The vertex itself belongs to the upper side.
                curr = v.y < p.y || (v.y == p.y && v.x <= p.x) ? curr->child[0] : curr->child[1];
                break;
            }
            case X_NODE:
                curr = Side(curr->segment, p) <= 0.0 ? curr->child[0] : curr->child[1];
                break;
            case SINK_NODE:
                return curr->trapezoid;
            default:
                ASSERT_TEXT(false, "curr->type == X_NODE");
        }
    }
    return nullptr;
}

// Replaces T by an upper and a lower piece that meet at V and frees T, so the caller's pointer to
// T is dead afterwards. Passing UPPER returns the piece above V.
void PathBuildSplit(IBuild* build, const PathPoint2d& v, Trapezoid* t, Trapezoid** upper) {
    Trapezoid* u = NewTrapezoid(build);
    Trapezoid* d = NewTrapezoid(build);
    for (Trapezoid* piece : {u, d}) {
        piece->left = t->left;
        piece->right = t->right;
        // Both pieces lie along the same two sides, so each inherits both portal cuts.
        piece->portalCut[0] = t->portalCut[0];
        piece->portalCut[1] = t->portalCut[1];
    }
    u->top = t->top;
    u->bottom = v;
    d->top = v;
    d->bottom = t->bottom;
    SetBounds(u);
    SetBounds(d);
    u->above[0] = t->above[0];
    u->above[1] = t->above[1];
    u->below[0] = d;
    d->above[0] = u;
    d->below[0] = t->below[0];
    d->below[1] = t->below[1];
    for (Trapezoid* n : u->above) {
        if (n) {
            for (Trapezoid*& slot : n->below) {
                if (slot == t)
                    slot = u;
            }
        }
    }
    for (Trapezoid* n : d->below) {
        if (n) {
            for (Trapezoid*& slot : n->above) {
                if (slot == t)
                    slot = d;
            }
        }
    }
    // The old sink is turned into the inner node in place, so every graph link that led to T now
    // leads to the split.
    QueryNode* node = t->sink;
    node->type = Y_NODE;
    node->vertex = v;
    node->trapezoid = nullptr;
    node->child[0] = NewSink(build, u);
    node->child[1] = NewSink(build, d);
    PathBuildUnlinkTrapezoid(build, t);
    if (upper)
        *upper = u;
}

namespace {

// The next trapezoid of the walk from a stretch's end outward over the neighbours n: upward a
// crossed lower edge counts first, downward a crossed upper edge. Null to stop.
Trapezoid* WalkCandidate(const PathSegment& g, Trapezoid* const n[2], bool up) {
    // With a single neighbour there is nothing to choose between, so any contact with the segment
    // will do.
    if (!n[1]) {
        if (n[0] && (CrossesTop(g, *n[0]) || CrossesBottom(g, *n[0]) || HoldsStart(*n[0], g)))
            return n[0];
        return nullptr;
    }
    // Both neighbours are tested for the preferred edge before either is tested for the other one;
    // holding the segment's start is only the last resort.
    for (auto crosses : {up ? CrossesBottom : CrossesTop, up ? CrossesTop : CrossesBottom}) {
        for (int i = 0; i < 2; ++i) {
            if (crosses(g, *n[i]))
                return n[i];
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (HoldsStart(*n[i], g))
            return n[i];
    }
    return nullptr;
}

// Returns false so that callers can return it directly. Links may be half rewritten by then, so
// PathBuildInsertAll takes no further segment.
bool Fail(IBuild* build, const char* what, const PathPoint2d& at) {
    LogMsg(2, "Failure: %s at (%f, %f) in path map %u", what, at.x, at.y, build->mapIndex);
    build->failed = 1;
    return false;
}

// One stretch of a segment between consecutive split points.
bool InsertStretch(IBuild* build, const PathSegment& c, const PathSegment& g) {
    // G runs downward from P to Q. Both ends are made trapezoid corners, the chain between them is
    // cut from Q upward, neighbours are relinked, and only then does the graph change. The pieces
    // keep the address of G, so it has to stay in place after the call.
    const PathPoint2d p = g.start;
    const PathPoint2d q = g.end;
    const PathPoint2d d = g.vector;

    // A tenth along the stretch rather than P itself, since at a point shared with earlier
    // segments the lookup could answer with a trapezoid the stretch does not enter. From (0, 10)
    // along (0, -10) it looks up (0, 9).
    Trapezoid* o = PathBuildLocate(*build, {p.x + 0.1 * d.x, p.y + 0.1 * d.y});
    if (!o)
        return Fail(build, "Segment outside the trapezoidal map", p);
    // The tenth may lie several trapezoids below P. Climb while the next one's bottom is still
    // below P, so that O ends up holding P or having it as its top.
    while (Trapezoid* next = WalkCandidate(g, o->above, true)) {
        const bool move = Near(next->bottom.y, p.y) ? p.x > next->bottom.x : next->bottom.y <= p.y;
        if (!move)
            break;
        o = next;
    }
    if (!Same(p, o->top))
        PathBuildSplit(build, p, o, nullptr);

    // Looked up only after the split above, which frees O; a short stretch can have both ends in
    // that same trapezoid.
    Trapezoid* e = PathBuildLocate(*build, {q.x - 0.1 * d.x, q.y - 0.1 * d.y});
    if (!e)
        return Fail(build, "Segment outside the trapezoidal map", q);
    while (Trapezoid* next = WalkCandidate(g, e->below, false)) {
        const bool stop = Near(next->top.y, q.y) ? q.x >= next->top.x : next->top.y < q.y;
        if (stop)
            break;
        e = next;
    }
    // The part above Q is the one the stretch runs through, so E becomes the upper piece.
    if (!Same(q, e->bottom))
        PathBuildSplit(build, q, e, &e);

    // The crossed trapezoids, lowest first, each with its two pieces.
    std::vector<Crossed> crossed;
    const PathSegment* gs = &g;
    for (Trapezoid* t = e;;) {
        Trapezoid* l = NewTrapezoid(build);
        Trapezoid* r = NewTrapezoid(build);
        // The outer sides and their portal cuts come from the crossed trapezoid; the side along
        // the new stretch gets no cut copied.
        l->left = t->left;
        l->right = gs;
        l->portalCut[SIDE_LEFT] = t->portalCut[SIDE_LEFT];
        r->left = gs;
        r->right = t->right;
        r->portalCut[SIDE_RIGHT] = t->portalCut[SIDE_RIGHT];
        for (Trapezoid* piece : {l, r}) {
            piece->top = t->top;
            piece->bottom = t->bottom;
            SetBounds(piece);
            NewSink(build, piece);
        }
        crossed.push_back({t, l, r});
        // P became a corner above, so the chain ends at the trapezoid whose top is at that height.
        if (Near(p.y, t->top.y) && t->top.x >= p.x)
            break;
        if (!t->above[0] || crossed.size() > build->liveTrapezoids)
            return Fail(build, "Segment leaves the trapezoidal map", p);
        t = CrossesBottom(c, *t->above[0]) ? t->above[0] : t->above[1];
        if (!t)
            return Fail(build, "Segment leaves the trapezoidal map", p);
    }

    // Join each cut to the one above it, left to left and right to right. A neighbour the stretch
    // does not enter goes to the piece on its own side.
    const size_t m = crossed.size() - 1;
    for (size_t k = 0; k < m; ++k) {
        const Crossed& lo = crossed[k];
        const Crossed& hi = crossed[k + 1];
        // The stretch enters the left upper neighbour, so the other one lies to its right and only
        // the right piece touches it.
        if (lo.orig->above[0] == hi.orig) {
            lo.left->above[0] = hi.left;
            lo.right->above[0] = hi.right;
            lo.right->above[1] = lo.orig->above[1];
            if (lo.orig->above[1])
                lo.orig->above[1]->below[0] = lo.right;
        } else {
            if (lo.orig->above[1] != hi.orig)
                return Fail(build, "Crossed trapezoids out of order", p);
            lo.left->above[0] = lo.orig->above[0];
            lo.left->above[1] = hi.left;
            lo.right->above[0] = hi.right;
            if (lo.orig->above[0])
                lo.orig->above[0]->below[0] = lo.left;
        }
        // The same choice seen from above: a second lower neighbour belongs to the piece on its
        // side of the stretch.
        if (hi.orig->below[0] == lo.orig) {
            hi.left->below[0] = lo.left;
            hi.right->below[0] = lo.right;
            hi.right->below[1] = hi.orig->below[1];
            if (hi.orig->below[1])
                hi.orig->below[1]->above[0] = hi.right;
        } else {
            if (hi.orig->below[1] != lo.orig)
                return Fail(build, "Crossed trapezoids out of order", p);
            hi.left->below[0] = hi.orig->below[0];
            hi.left->below[1] = lo.left;
            hi.right->below[0] = lo.right;
            if (hi.orig->below[0])
                hi.orig->below[0]->above[0] = hi.left;
        }
    }
    if (!LinkEnd(crossed[0], &Trapezoid::below, &Trapezoid::above, true) ||
        !LinkEnd(crossed[m], &Trapezoid::above, &Trapezoid::below, false))
        return Fail(build, "Neighbours do not lead back across the segment", p);

    // The crossed trapezoids' sinks become the segment's nodes; pieces between the same segments
    // join.
    Trapezoid* left = crossed[0].left;
    Trapezoid* right = crossed[0].right;
    // The node is wired before the next pieces are merged, so several nodes may share one sink. If
    // three crossed trapezoids have the same left side, all three nodes lead left to the sink of
    // the lowest left piece, and the graph is no tree.
    for (size_t k = 0; k <= m; ++k) {
        Trapezoid* t = crossed[k].orig;
        QueryNode* node = t->sink;
        node->type = X_NODE;
        node->segment = c;
        node->trapezoid = nullptr;
        node->child[0] = left->sink;
        node->child[1] = right->sink;
        PathBuildUnlinkTrapezoid(build, t);
        if (k == m)
            break;
        Trapezoid* nextLeft = crossed[k + 1].left;
        // Sides are compared by address. The stretch itself is common to all left pieces, so in
        // effect the outer side decides.
        if (nextLeft->left == left->left && nextLeft->right == left->right)
            Merge(build, left, nextLeft);
        else
            left = nextLeft;
        Trapezoid* nextRight = crossed[k + 1].right;
        if (nextRight->left == right->left && nextRight->right == right->right)
            Merge(build, right, nextRight);
        else
            right = nextRight;
    }
    return true;
}

}   // namespace

// The splits are parameters along S, and N of them bound N - 1 stretches. With start (0, 10),
// vector (0, -10) and splits 0, 0.4 and 1 the stretches run from y 10 to 6 and from 6 to 0. No
// splits means nothing to add, which is success.
bool PathBuildInsert(IBuild* build, const PathSegment& s) {
    build->splits.clear();
    PathSegment c;
    PathBspInsert(build->bsp, s, &c, &build->splits);
    if (build->splits.empty())
        return true;
    build->positions.clear();
    for (const PathSplit& split : build->splits) {
        const PathPoint2d at = {s.start.x + split.t * s.vector.x, s.start.y + split.t * s.vector.y};
        build->positions.push_back(at);
        if (split.newVertex)
            PathBuildAddVertex(build, at);
    }
    for (size_t i = 0; i + 1 < build->positions.size(); ++i) {
        // A stretch that lies on earlier segments is in the map already.
        if (PathBspCovers(*build->bsp, build->splits[i].t, build->splits[i + 1].t))
            continue;
        // Trapezoids point into this store, so it must not grow past its reservation: a
        // reallocation would leave their side pointers dangling.
        if (build->subsegments.size() >= build->subsegmentLimit)
            return Fail(build, "Sub-segment store exhausted", build->positions[i]);
        const PathPoint2d& p = build->positions[i];
        const PathPoint2d& q = build->positions[i + 1];
        build->subsegments.push_back({p, q, {q.x - p.x, q.y - p.y}, s.map, s.portal});
        if (!InsertStretch(build, c, build->subsegments.back()))
            return false;
    }
    return true;
}

// Starts from one trapezoid that covers the whole plane and stops at the first segment that fails.
// With a count of zero that single trapezoid is the whole map. The segment tree is needed only
// during insertion and is destroyed on failure as well.
bool PathBuildInsertAll(IBuild* build, uint32_t count, const PathSegment* segments) {
    build->lastNodeId = 0;
    build->lastTrapezoidId = 0;
    Trapezoid* t = NewTrapezoid(build);
    t->top = {kInf, kInf};
    t->bottom = {-kInf, -kInf};
    t->topLeftX = -kInf;
    t->bottomLeftX = -kInf;
    t->topRightX = kInf;
    t->bottomRightX = kInf;
    build->root = NewSink(build, t);
    build->bsp = PathBspCreate(build->mapIndex);
    build->subsegments.clear();
    build->subsegmentLimit = 2 * size_t(count);
    // Reserved once and in full, because the addresses of the elements are kept.
    build->subsegments.reserve(build->subsegmentLimit);
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i)
        ok = PathBuildInsert(build, segments[i]);
    PathBspDestroy(build->bsp);
    build->bsp = nullptr;
    return ok;
}

// A path map's trapezoidal map made ready to store: zero-height trapezoids go, what no seed point
// reaches goes, the portals gather the trapezoids beside them and meet their far sides on earlier
// path maps, and the ten records are written.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/map/MapInt.h"
#include "engine/map/path/PathBuild.h"
#include "engine/map/services/MsChunk.h"

using IPath::IBuild;
using IPath::PortalEntry;
using IPath::QueryNode;
using IPath::Trapezoid;
using IPath::TrapezoidTag;

namespace {

// Above this many trapezoids a portal's entry cannot be stored.
constexpr uint32_t kPortalTrapezoidLimit = 1024;

// A null segment counts as no portal, so a trapezoid side without a wall can be passed as it is.
bool IsPortal(const PathSegment* segment) {
    return segment && segment->portal != PATH_NO_PORTAL;
}

// Both second slots have to be empty because RemovePass joins just above[0] to below[0]; a sliver
// with two neighbours on one side would lose one of them. A sliver with a portal on either side
// stays, so the portal can still gather it.
bool ZeroHeightSingle(const Trapezoid& t) {
    return t.top.y == t.bottom.y && !t.above[1] && !t.below[1] && !IsPortal(t.left) &&
           !IsPortal(t.right);
}

void FreeNode(IBuild* build, QueryNode* node) {
    build->nodePool.Free(node, sizeof(QueryNode));
}

// Walks the graph from the root, turns the child slots that lead to slivers elsewhere, then takes
// the slivers out of the neighbour links. The root has to exist and is itself not tested, since
// the test is made on children. Returns whether anything was removed.
bool RemovePass(IBuild* build) {
    std::vector<QueryNode*>& stack = build->stack;
    std::vector<QueryNode*>& nodeList = build->nodeList;
    // Slivers are collected and freed after the walk: another parent may still point at the same
    // sink, and the search for a replacement follows links through other slivers.
    std::vector<QueryNode*> removed;
    stack.clear();
    nodeList.clear();
    build->root->flags |= PATH_NODE_VISITED;
    nodeList.push_back(build->root);
    stack.push_back(build->root);
    while (!stack.empty()) {
        QueryNode* curr = stack.back();
        stack.pop_back();
        if (curr->type == SINK_NODE)
            continue;
        ASSERT_TEXT(curr->type == X_NODE || curr->type == Y_NODE, "curr->type == SINK_NODE");
        for (int i = 0; i < 2; ++i) {
            QueryNode* child = curr->child[i];
            if (!child)
                continue;
            // This test comes before the visited test because a sink can hang under several
            // parents, and each parent's slot has to be rewritten. The visited flag just keeps the
            // sink from entering the lists twice.
            if (child->type == SINK_NODE && ZeroHeightSingle(*child->trapezoid)) {
                if (!(child->flags & PATH_NODE_VISITED)) {
                    child->flags |= PATH_NODE_VISITED;
                    nodeList.push_back(child);
                    removed.push_back(child);
                }
                // Under an X node the slot is left null, which MarkDead counts as dead and
                // NodeIndex writes as PATH_NO_INDEX.
                if (curr->type == X_NODE) {
                    curr->child[i] = nullptr;
                } else {
                    // Points of a removed sliver go to the next real trapezoid across it.
                    Trapezoid* next = child->trapezoid;
                    // Slot 0 follows below[0] and slot 1 follows above[0], past any stack of
                    // slivers. With sliver A over sliver B over a real trapezoid C, a slot 0 that
                    // held A's sink gets C's sink. If the chain runs out, the slot becomes null.
                    // The new sink needs no visit here, having no children to rewrite.
                    do
                        next = i == 0 ? next->below[0] : next->above[0];
                    while (next && ZeroHeightSingle(*next));
                    curr->child[i] = next ? next->sink : nullptr;
                }
            } else if (!(child->flags & PATH_NODE_VISITED)) {
                child->flags |= PATH_NODE_VISITED;
                nodeList.push_back(child);
                stack.push_back(child);
            }
        }
    }
    // The flags are cleared before the loop below frees nodes, as nodeList still holds the removed
    // sinks.
    for (QueryNode* node : nodeList)
        node->flags &= uint8_t(~PATH_NODE_VISITED);
    nodeList.clear();
    // Neighbours are read afresh for each sliver, so stacked slivers collapse step by step: once A
    // is joined out of A over B over C, B's upper neighbour is the one A had, and removing B then
    // joins that one to C. The links are rewritten before the sliver is unlinked.
    for (QueryNode* sink : removed) {
        Trapezoid* z = sink->trapezoid;
        if (z->above[0])
            PathBuildRenameSlot(z->above[0]->below, z, z->below[0]);
        if (z->below[0])
            PathBuildRenameSlot(z->below[0]->above, z, z->above[0]);
        PathBuildUnlinkTrapezoid(build, z);
        FreeNode(build, sink);
    }
    return !removed.empty();
}

// Spreads through the above and below links alone; left and right are walls and are not crossed.
// The flag is set when a trapezoid is pushed, so none is pushed twice. A seed in a region already
// flooded costs one step, since the neighbours of its trapezoid are flagged.
void FloodFrom(Trapezoid* start) {
    std::vector<Trapezoid*> stack = {start};
    start->sink->flags |= PATH_NODE_REACHED;
    while (!stack.empty()) {
        Trapezoid* t = stack.back();
        stack.pop_back();
        for (Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]}) {
            if (n && !(n->sink->flags & PATH_NODE_REACHED)) {
                n->sink->flags |= PATH_NODE_REACHED;
                stack.push_back(n);
            }
        }
    }
}

// Marks the dead nodes under root (a node whose children are all dead), without recursion.
void MarkDead(QueryNode* root) {
    // The bool tells a node's first visit from its second. The first puts the node back underneath
    // its children, so by the second they have been judged.
    std::vector<std::pair<QueryNode*, bool>> stack = {{root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        // A node shared by several parents can be on the stack more than once; the later copies
        // are dropped here.
        if (node->mark)
            continue;
        if (node->type == SINK_NODE) {
            node->mark = 1;
            if (!(node->flags & PATH_NODE_REACHED))
                node->flags |= PATH_NODE_DEAD;
            continue;
        }
        ASSERT_TEXT(node->type == X_NODE || node->type == Y_NODE, "node->type == SINK_NODE");
        if (!expanded) {
            stack.push_back({node, true});
            for (QueryNode* child : node->child) {
                if (child && !child->mark)
                    stack.push_back({child, false});
            }
            continue;
        }
        node->mark = 1;
        // Null slots do not clear this, so an X node that lost both children to RemovePass is
        // dead, as is one with a null slot and a dead child.
        bool dead = true;
        for (QueryNode* child : node->child) {
            if (child && !(child->flags & PATH_NODE_DEAD))
                dead = false;
        }
        if (dead)
            node->flags |= PATH_NODE_DEAD;
    }
}

}   // namespace

// Joining the neighbours of a sliver rewrites slots that ZeroHeightSingle reads, so passes are
// repeated until one finds nothing. This ends because a repeated pass has removed at least one
// sliver.
void PathBuildRemoveZeroHeight(IBuild* build) {
    while (RemovePass(build)) {
    }
}

// Floods from the seeds, judges the nodes bottom up, cuts dead nodes from their parents, frees
// them and last sweeps the trapezoid list. Seeds that lie in no trapezoid are passed over. False
// means the whole graph was dead and build->failed is set.
bool PathBuildKeepReachable(IBuild* build) {
    for (const PathSeedPoint& seed : build->seeds) {
        if (Trapezoid* t = PathBuildLocate(*build, {seed.x, seed.y}))
            FloodFrom(t);
    }
    MarkDead(build->root);
    std::vector<QueryNode*>& stack = build->stack;
    std::vector<QueryNode*>& seen = build->nodeList;
    std::vector<QueryNode*> deleteQueue;
    stack.clear();
    seen.clear();
    // MarkDead leaves 1 in mark on the nodes it walked, so 2 can serve as this walk's visited
    // value without a clearing pass in between.
    build->root->mark = 2;
    stack.push_back(build->root);
    seen.push_back(build->root);
    while (!stack.empty()) {
        QueryNode* node = stack.back();
        stack.pop_back();
        if ((node->flags & PATH_NODE_DEAD) && !(node->flags & PATH_NODE_QUEUED)) {
            node->flags |= PATH_NODE_QUEUED;
            deleteQueue.push_back(node);
        }
        if (node->type == SINK_NODE)
            continue;
        for (QueryNode*& child : node->child) {
            if (!child)
                continue;
            // A dead child is still pushed, although its slot is cleared just below: its own
            // subtree has to be walked for the dead nodes in it to reach the delete queue.
            if (child->mark != 2) {
                child->mark = 2;
                stack.push_back(child);
                seen.push_back(child);
            }
            // Stands outside the mark test so that a dead node with several parents is cut from
            // each of them, not just from the first one met.
            if (child->flags & PATH_NODE_DEAD)
                child = nullptr;
        }
    }
    // Marks are reset before the frees below, because seen also holds the dead nodes.
    for (QueryNode* node : seen)
        node->mark = 0;
    seen.clear();
    // Read now, because the root may be among the nodes the next loop frees.
    const bool rootDead = build->root->flags & PATH_NODE_DEAD;
    for (QueryNode* node : deleteQueue) {
        if (node->type == SINK_NODE)
            PathBuildUnlinkTrapezoid(build, node->trapezoid);
        FreeNode(build, node);
    }
    // A trapezoid the graph no longer leads to, and that no seed reached, goes too.
    for (Trapezoid* t = build->head; t;) {
        Trapezoid* next = t->next;
        if (!(t->sink->flags & PATH_NODE_REACHED)) {
            if (!(t->sink->flags & PATH_NODE_QUEUED))
                FreeNode(build, t->sink);
            PathBuildUnlinkTrapezoid(build, t);
        }
        t = next;
    }
    // The root's node went with the delete queue, so the pointer is cleared. PathBuildWrite
    // accepts a null root: it writes the sink type for it and empty node records.
    if (rootDead) {
        // Nothing is left to write: the path map has no walkable trapezoid.
        build->root = nullptr;
        LogMsg(2, "Failure: No seed point reaches a trapezoid of path map %u", build->mapIndex);
        build->failed = 1;
        return false;
    }
    return true;
}

// ---- Portals ----

namespace {

const PathSegment* SideSegment(const Trapezoid& t, uint32_t side) {
    return side == SIDE_LEFT ? t.left : t.right;
}

// The portal of a trapezoid's side, unless a longer portal on an earlier path map cut it off.
uint16_t SidePortal(const Trapezoid& t, uint32_t side) {
    // The cut is a flag on this trapezoid's side; the segment keeps its portal number for other
    // trapezoids along it.
    const PathSegment* segment = SideSegment(t, side);
    return segment && !t.portalCut[side] ? segment->portal : uint16_t(PATH_NO_PORTAL);
}

// The upper piece of a horizontal split at an end of a far side's portal; the failure flag is set
// when it meets two trapezoids below.
Trapezoid* SplitAt(IBuild* build, Trapezoid* t, const PathPoint2d& at) {
    Trapezoid* upper = nullptr;
    PathBuildSplit(build, at, t, &upper);
    // PathBuildWrite looks up the point of each Y node among the vertices and fails the build when
    // it finds none, so the split point is registered here.
    PathBuildAddVertex(build, at);
    // Callers reach the lower piece through upper->below[0], which names it for sure only when
    // there is one trapezoid below.
    if (upper->below[1]) {
        LogMsg(2, "Failure: Portal split at (%f, %f) meets two trapezoids", at.x, at.y);
        build->failed = 1;
    }
    return upper;
}

// Splits the trapezoid's portal side to the stretch the far side registered; the trapezoid that
// lies on the stretch, or the one to go on with.
Trapezoid* LinkSide(IBuild* build, Trapezoid* t, uint32_t side) {
    // Returns the trapezoid unchanged when the side has no portal, the portal has no entry, or the
    // far side has registered nothing under the key.
    const uint16_t portal = SidePortal(*t, side);
    if (portal == PATH_NO_PORTAL || portal >= build->portals.size())
        return t;
    const PortalEntry& entry = build->portals[portal];
    IPath::PortalLink key{};
    // Matches the key FinishOneSided registers from the other map's view. If the portal leads to
    // map 1 with pairing id 5, the key is 1 << 16 | 5 = 65541, the one map 1 added for its own
    // side.
    key.key = uint32_t(entry.otherMap) << 16 | entry.pairingId;
    const IPath::PortalLink* link = build->pairing->Find(key);
    if (!link)
        return t;
    // The overlap of the trapezoid with the registered stretch. For a trapezoid from y 100 down to
    // 0 and a stretch from 80 to 20, the piece 100 to 80 and the piece 20 to 0 are split off and
    // cut from the portal, and the piece 80 to 20 is returned.
    const double top = std::min(t->top.y, link->upperY);
    const double bottom = std::max(link->lowerY, t->bottom.y);
    // No overlap: a trapezoid from 100 to 60 against a stretch from 40 to 0 gives top 40 and
    // bottom 60, so the whole side is cut without a split.
    if (top < bottom) {
        t->portalCut[side] = true;
        return t;
    }
    if (top != t->top.y) {
        Trapezoid* upper = SplitAt(build, t, {link->upperX, link->upperY});
        upper->portalCut[side] = true;
        t = upper->below[0];
    }
    if (t->bottom.y != bottom) {
        Trapezoid* upper = SplitAt(build, t, {link->lowerX, link->lowerY});
        upper->below[0]->portalCut[side] = true;
        t = upper;
    }
    return t;
}

// Empties both chains but leaves the counts alone; callers set those afterwards.
void FreeTags(IBuild* build, PortalEntry* entry) {
    for (uint32_t side : {SIDE_LEFT, SIDE_RIGHT}) {
        for (TrapezoidTag* tag = entry->chain[side]; tag;) {
            TrapezoidTag* next = tag->next;
            build->tagPool.Free(tag, sizeof(TrapezoidTag));
            tag = next;
        }
        entry->chain[side] = nullptr;
    }
}

// Tags are pushed at the head, so a chain runs in reverse of the trapezoid list; FinishOneSided
// sorts what it copies out.
void AddTag(IBuild* build, PortalEntry* entry, uint32_t side, Trapezoid* t) {
    TrapezoidTag* tag =
        new (build->tagPool.Alloc(sizeof(TrapezoidTag), "IPath::IBuild::TrapezoidTag"))
            TrapezoidTag;
    tag->trapezoid = t;
    tag->next = entry->chain[side];
    entry->chain[side] = tag;
    ++entry->count[side];
}

// Moves one chain into build->refs as a run of trapezoids from top to bottom, and registers the
// stretch for later path maps. The chain must not be empty, as the first reference is read without
// a test.
void FinishOneSided(IBuild* build, uint32_t index, uint32_t side) {
    PortalEntry* entry = &build->portals[index];
    const uint32_t first = uint32_t(build->refs.size());
    for (TrapezoidTag* tag = entry->chain[side]; tag; tag = tag->next)
        build->refs.push_back(tag->trapezoid);
    FreeTags(build, entry);
    // Taken after the pushes, since push_back can move the vector's storage.
    auto begin = build->refs.begin() + first;
    if (build->refs.size() - first > 1) {
        std::sort(begin, build->refs.end(), [](const Trapezoid* a, const Trapezoid* b) {
            if (a->top.y != b->top.y)
                return a->top.y > b->top.y;
            return a->top.x > b->top.x;
        });
        // The portal's trapezoids run down one unbroken stretch; what lies past a gap is dropped.
        size_t kept = first + 1;
        // With pieces 100 to 80, 80 to 50 and 40 to 10, the second joins on, the third starts 10
        // below the second's bottom, and two are kept.
        while (kept < build->refs.size() &&
               std::fabs(build->refs[kept]->top.y - build->refs[kept - 1]->bottom.y) <= 0.01)
            ++kept;
        build->refs.resize(kept);
    }
    const uint32_t count = uint32_t(build->refs.size()) - first;
    entry->count[side] = count;
    entry->count[side ^ 1] = 0;
    entry->first = first;
    const Trapezoid* top = build->refs[first];
    // The start and the count are written as 16-bit values by PathBuildWrite, so the end of the
    // run has to fit in 16 bits as well.
    if (count >= kPortalTrapezoidLimit || first + count > 0xFFFF) {
        LogMsg(2, "Failure: Portal of %u trapezoids at (%f, %f)", count,
               side == SIDE_RIGHT ? top->topLeftX : top->topRightX, top->top.y);
        build->failed = 1;
        return;
    }
    // A portal inside this path map has both sides here and needs no pairing; one to another map
    // is registered under this map's index for LinkSide to find.
    if (entry->otherMap != build->mapIndex) {
        const Trapezoid* bottom = build->refs.back();
        IPath::PortalLink* link =
            new (build->linkPool->Alloc(sizeof(IPath::PortalLink), "IPath::PortalLink"))
                IPath::PortalLink{};
        link->key = entry->pairingId | build->mapIndex << 16;
        // A trapezoid counted under SIDE_RIGHT lies right of the portal, so the portal runs along
        // its left edge and the left x values are the portal's ends. After the sort and the trim,
        // top and bottom are the two ends of the unbroken stretch.
        link->upperX = side == SIDE_RIGHT ? top->topLeftX : top->topRightX;
        link->upperY = top->top.y;
        link->lowerX = side == SIDE_RIGHT ? bottom->bottomLeftX : bottom->bottomRightX;
        link->lowerY = bottom->bottom.y;
        build->pairing->Add(link);
    }
}

}   // namespace

// Entries keep the order of the input, because the portal numbers on the segments are used as
// indices into build->portals.
void PathBuildMakePortals(IBuild* build, const PathBuildPortal* portals, uint32_t count) {
    build->portals.clear();
    for (uint32_t i = 0; i < count; ++i) {
        PortalEntry entry{};
        entry.otherMap = portals[i].otherMap;
        entry.pairingId = portals[i].pairingId;
        entry.sides = portals[i].sides;
        build->portals.push_back(entry);
    }
}

// Splits portal trapezoids to the stretches registered by other maps, then tags each trapezoid
// under its portals, then turns the chains into reference runs. Tagging waits until the splits are
// over so that no tag names a trapezoid that a split replaced. Map 0 has no earlier map to meet.
void PathBuildFinishPortals(IBuild* build) {
    if (build->mapIndex != 0) {
        // Every trapezoid of a portal is visited, the pieces a split appends too.
        for (Trapezoid* t = build->head; t;) {
            Trapezoid* next = t->next;
            Trapezoid* prev = t->prev;
            // Ids above this limit belong to pieces made during this step, which is how a piece is
            // told from the old trapezoid below.
            const uint32_t idLimit = build->lastTrapezoidId;
            LinkSide(build, LinkSide(build, t, SIDE_LEFT), SIDE_RIGHT);
            // At the end of the list there was no next to remember, so the place after prev is
            // looked at again. If lastTrapezoidId was 12 and a trapezoid with id 13 stands there,
            // the walk goes on with it; if its id is 12 or less, nothing was split and the walk
            // ends.
            if (!next) {
                Trapezoid* after = prev ? prev->next : build->head;
                next = after && after->id > idLimit ? after : nullptr;
            }
            t = next;
        }
    }

    for (Trapezoid* t = build->head; t; t = t->next) {
        t->portalLeft = SidePortal(*t, SIDE_LEFT);
        t->portalRight = SidePortal(*t, SIDE_RIGHT);
        // The sides swap: a trapezoid whose left wall is the portal lies to the right of it, so it
        // is tagged under SIDE_RIGHT.
        if (t->portalLeft != PATH_NO_PORTAL && t->portalLeft < build->portals.size())
            AddTag(build, &build->portals[t->portalLeft], SIDE_RIGHT, t);
        if (t->portalRight != PATH_NO_PORTAL && t->portalRight < build->portals.size())
            AddTag(build, &build->portals[t->portalRight], SIDE_LEFT, t);
    }

    // The size is read again on each round because copies are appended below; a copy is finished
    // as a one-sided entry when the loop gets to it.
    for (uint32_t index = 0; index < build->portals.size(); ++index) {
        PortalEntry* entry = &build->portals[index];
        // After a failure the remaining entries just give back their tags, and they are written
        // with a count of 0.
        if (build->failed) {
            FreeTags(build, entry);
            entry->count[SIDE_LEFT] = 0;
            entry->count[SIDE_RIGHT] = 0;
            continue;
        }
        const bool left = entry->count[SIDE_LEFT] != 0;
        const bool right = entry->count[SIDE_RIGHT] != 0;
        if (left && right && entry->otherMap == build->mapIndex) {
            // A portal inside the path map: one entry per side.
            PortalEntry copy = *entry;
            // The struct copy shares both chains, so each entry lets go of one: the copy keeps the
            // right side and the entry the left. Otherwise the tags would be freed twice.
            copy.chain[SIDE_LEFT] = nullptr;
            copy.count[SIDE_LEFT] = 0;
            entry->chain[SIDE_RIGHT] = nullptr;
            entry->count[SIDE_RIGHT] = 0;
            // With sides 1 the right-hand copy gets 4, with 2 the left-hand entry does; with both
            // bits or neither, the two keep the value they had.
            const uint8_t open = entry->sides & 3;
            if (open == 1)
                copy.sides = 4;
            else if (open == 2)
                entry->sides = 4;
            // The index the copy will have after push_back. Trapezoids right of the portal are
            // pointed at it, while those on the left keep the old index.
            const uint16_t copyIndex = uint16_t(build->portals.size());
            for (TrapezoidTag* tag = copy.chain[SIDE_RIGHT]; tag; tag = tag->next)
                tag->trapezoid->portalLeft = copyIndex;
            build->portals.push_back(copy);
            entry = &build->portals[index];
            FinishOneSided(build, index, SIDE_LEFT);
        } else if (left && right) {
            // An entry can store one side's trapezoids, and a portal to another map has its other
            // side over there, so finding both here fails the build.
            const Trapezoid* head = entry->chain[SIDE_RIGHT]->trapezoid;
            LogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", head->topLeftX,
                   head->top.y);
            build->failed = 1;
            FreeTags(build, entry);
            entry->count[SIDE_LEFT] = 0;
            entry->count[SIDE_RIGHT] = 0;
        } else if (left || right) {
            FinishOneSided(build, index, left ? SIDE_LEFT : SIDE_RIGHT);
        }
    }
}

// ---- Writing ----

namespace {

uint32_t TrapezoidIndex(const Trapezoid* t) {
    return t ? t->index : PATH_NO_INDEX;
}

uint32_t NodeIndex(const QueryNode* node) {
    return node ? node->index : PATH_NO_INDEX;
}

}   // namespace

// Vertices, trapezoids and nodes are numbered before the records that refer to them are filled, so
// the order of the steps matters. A failure met here sets build->failed, and the remaining records
// are still written.
void PathBuildWrite(IBuild* build, TArray<uint8_t>* output) {
    uint32_t lengthOffset = 0;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_MAP_COUNTS, 32, nullptr, output);
    const uint32_t countsAt = output->Count();
    uint8_t* zeros = output->Grow(32);
    for (uint32_t i = 0; i < 32; ++i)
        zeros[i] = 0;
    // Keeps an offset, not a pointer, because later Grow calls can move the output's storage.
    auto setCount = [&](uint32_t word, uint32_t value) {
        BytesPutLe32(output->Ptr() + countsAt + 4 * word, value);
    };

    // The seed points' length counts each point twice, as the stored form always has.
    const uint32_t seeds = uint32_t(build->seeds.size());
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_SEED_POINTS, 16 * seeds, nullptr, output);
    for (const PathSeedPoint& seed : build->seeds) {
        BytesPutLeF32(output->Grow(4), float(seed.x));
        BytesPutLeF32(output->Grow(4), float(seed.y));
    }
    setCount(0, seeds);

    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_VERTICES, 0, &lengthOffset, output);
    uint32_t vertices = 0;
    for (IPath::CVertex* v = build->vertices.Head(); v; v = build->vertices.Next(v)) {
        v->index = vertices++;
        BytesPutLeF32(output->Grow(4), float(v->x));
        BytesPutLeF32(output->Grow(4), float(v->y));
    }
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, output);
    setCount(1, vertices);

    uint32_t trapezoids = 0;
    // Numbering is a pass of its own since neighbour links can point to trapezoids further down
    // the list.
    for (Trapezoid* t = build->head; t; t = t->next)
        t->index = trapezoids++;
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_TRAPEZOIDS, 0, &lengthOffset, output);
    bool infinite = false;
    for (const Trapezoid* t = build->head; t; t = t->next) {
        uint8_t* p = output->Grow(44);
        BytesPutLe32(p, TrapezoidIndex(t->above[0]));
        BytesPutLe32(p + 4, TrapezoidIndex(t->above[1]));
        BytesPutLe32(p + 8, TrapezoidIndex(t->below[0]));
        BytesPutLe32(p + 12, TrapezoidIndex(t->below[1]));
        BytesPutLe16(p + 16, t->portalLeft);
        BytesPutLe16(p + 18, t->portalRight);
        const float topLeft = float(t->topLeftX);
        // Keeps the stored edges in order: left 5 with right 4.5 is stored as 5 and 5. The top is
        // raised to the bottom in the same way.
        const float topRight = std::max(topLeft, float(t->topRightX));
        const float bottomLeft = float(t->bottomLeftX);
        const float bottomRight = std::max(bottomLeft, float(t->bottomRightX));
        const float bottomY = float(t->bottom.y);
        const float topY = std::max(float(t->top.y), bottomY);
        const float values[6] = {topY, bottomY, topLeft, topRight, bottomLeft, bottomRight};
        for (uint32_t i = 0; i < 6; ++i)
            BytesPutLeF32(p + 20 + 4 * i, values[i]);
        constexpr float inf = std::numeric_limits<float>::infinity();
        // Tests the values as stored, after the conversion to float.
        if (topLeft == -inf || topRight == inf || bottomLeft == -inf || bottomRight == inf ||
            topY == inf || bottomY == -inf)
            infinite = true;
    }
    if (infinite) {
        LogMsg(2, "Failure: Infinite trapezoid bounds");
        build->failed = 1;
    }
    MsChunkEndRecord(MAP_STAGE_BLOAT, lengthOffset, output);
    setCount(2, trapezoids);

    // The graph's nodes get their indices in the order a stack walk from the root meets them.
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_ROOT, 1, nullptr, output);
    output->Add(build->root ? build->root->type : uint8_t(SINK_NODE));
    std::vector<QueryNode*> lists[3];
    std::vector<QueryNode*>& stack = build->stack;
    stack.clear();
    if (build->root)
        stack.push_back(build->root);
    while (!stack.empty()) {
        QueryNode* node = stack.back();
        stack.pop_back();
        if (node->flags & PATH_NODE_WRITTEN)
            continue;
        node->flags |= PATH_NODE_WRITTEN;
        // The node type indexes both arrays, so kBase has to follow the numeric order of X_NODE,
        // Y_NODE and SINK_NODE.
        std::vector<QueryNode*>& list = lists[node->type];
        static constexpr uint32_t kBase[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX,
                                              FIRST_SINK_NODE_INDEX};
        // Each type counts from its own base: the third X node met gets FIRST_X_NODE_INDEX + 2.
        // Nodes shared by several parents are numbered once.
        node->index = kBase[node->type] + uint32_t(list.size());
        list.push_back(node);
        if (node->type != SINK_NODE) {
            for (QueryNode* child : node->child) {
                if (child)
                    stack.push_back(child);
            }
        }
    }

    bool unknownVertex = false;
    // Relies on the indices given while the vertex record was written. A miss is remembered and
    // logged once after both node records.
    auto vertexIndex = [&](const PathPoint2d& point) -> uint32_t {
        IPath::CVertex* v = PathBuildFindVertex(*build, point);
        if (!v) {
            unknownVertex = true;
            return PATH_NO_INDEX;
        }
        return v->index;
    };
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_X_NODES, 16 * uint32_t(lists[X_NODE].size()),
                       nullptr, output);
    for (const QueryNode* node : lists[X_NODE]) {
        uint8_t* p = output->Grow(16);
        BytesPutLe32(p, vertexIndex(node->segment.start));
        BytesPutLe32(p + 4, vertexIndex(node->segment.end));
        BytesPutLe32(p + 8, NodeIndex(node->child[0]));
        BytesPutLe32(p + 12, NodeIndex(node->child[1]));
    }
    setCount(3, uint32_t(lists[X_NODE].size()));
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_Y_NODES, 12 * uint32_t(lists[Y_NODE].size()),
                       nullptr, output);
    for (const QueryNode* node : lists[Y_NODE]) {
        uint8_t* p = output->Grow(12);
        BytesPutLe32(p, vertexIndex(node->vertex));
        BytesPutLe32(p + 4, NodeIndex(node->child[0]));
        BytesPutLe32(p + 8, NodeIndex(node->child[1]));
    }
    setCount(4, uint32_t(lists[Y_NODE].size()));
    if (unknownVertex) {
        LogMsg(2, "Failure: Node of path map %u names a point that is no vertex", build->mapIndex);
        build->failed = 1;
    }
    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_SINK_NODES,
                       4 * uint32_t(lists[SINK_NODE].size()), nullptr, output);
    for (const QueryNode* node : lists[SINK_NODE])
        BytesPutLe32(output->Grow(4), node->trapezoid->index);
    setCount(5, uint32_t(lists[SINK_NODE].size()));

    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_TRAPEZOID_REFS,
                       4 * uint32_t(build->refs.size()), nullptr, output);
    for (const Trapezoid* t : build->refs)
        BytesPutLe32(output->Grow(4), t->index);
    // The references go out before the portals, but their count stands in word 7, after the
    // portals' word 6.
    setCount(7, uint32_t(build->refs.size()));

    MsChunkWriteRecord(MAP_STAGE_BLOAT, PATH_RECORD_PORTALS, 9 * uint32_t(build->portals.size()),
                       nullptr, output);
    for (const PortalEntry& entry : build->portals) {
        // FinishOneSided leaves a count on one side at most. With none on the left the right side
        // is taken, and a portal without trapezoids is written with count 0 and start 0.
        const uint32_t side = entry.count[SIDE_LEFT] ? SIDE_LEFT : SIDE_RIGHT;
        const uint32_t count = entry.count[side];
        uint8_t* p = output->Grow(9);
        BytesPutLe16(p, uint16_t(count));
        BytesPutLe16(p + 2, uint16_t(count ? entry.first : 0));
        BytesPutLe16(p + 4, entry.otherMap);
        BytesPutLe16(p + 6, entry.pairingId);
        p[8] = entry.sides;
    }
    setCount(6, uint32_t(build->portals.size()));
}

// The build of a map's path maps when its Path chunk is bloated: the ground's outline traced from
// the terrain, the outlines of the map's pathing data and of its props become segments, seed
// points and portal records, and each path map is built and written in turn.
#include "engine/map/path/PathBuild.h"

#include <cmath>
#include <memory>

#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "engine/map/collision/Collision.h"
#include "engine/map/path/PathFlood.h"
#include "engine/map/props/Props.h"
#include "engine/map/terrain/Trn.h"

namespace {

// Start points and outline points past this cannot be stored as the build stores them.
constexpr float kCoordinateLimit = 131071.0f;

// Both ends are excluded, and a NaN fails the comparison too, so it counts as out of range. The
// limit suits the snapping in PathSeedFromStart: 131071 / 4 gives 32767, the largest int16_t.
bool InRange(float value) {
    return value < kCoordinateLimit && value > -kCoordinateLimit;
}

// Point a supplies the map, flags and pairing of the segment; b supplies only its other end.
void AddCollisionSegment(const PathCollisionPoint& a, const PathCollisionPoint& b,
                         uint32_t runStart, std::vector<PathSegment>* segments,
                         std::vector<PathBuildPortal>* portals) {
    // A segment starts at its end with the greater y or, on equal y, the greater x, whichever way
    // the outline ran. From a (0, 0) to b (0, 8) it is reversed: start (0, 8), vector (0, -8).
    const bool reversed = b.y > a.y || (b.y == a.y && b.x >= a.x);
    const PathCollisionPoint& start = reversed ? b : a;
    const PathCollisionPoint& end = reversed ? a : b;
    PathSegment segment;
    segment.start = {double(start.x), double(start.y)};
    segment.end = {double(end.x), double(end.y)};
    segment.vector = {segment.end.x - segment.start.x, segment.end.y - segment.start.y};
    // Returning before the portal is recorded keeps a dropped segment from using up a portal
    // number.
    if (segment.vector.x == 0.0 && segment.vector.y == 0.0) {
        LogMsg(0, "Degenerate pathing segment at (%g, %g)", segment.start.x, segment.start.y);
        return;
    }
    segment.map = uint16_t(a.map);
    segment.portal = PATH_NO_PORTAL;
    if (a.flags & PATH_POINT_PORTAL) {
        // The number is local to the path map and is taken before the push: with 5 portals stored
        // and the map's run starting at 3, this one becomes 2. BuildMap gets the map's own list,
        // which such numbers index.
        segment.portal = uint16_t(portals->size() - runStart);
        PathBuildPortal portal;
        portal.map = uint16_t(a.map);
        portal.otherMap = a.otherMap;
        portal.pairingId = a.pairingId;
        // The open flags are relative to the direction from a to b, so reversing the segment swaps
        // bits 1 and 2. A reversed portal with only PATH_POINT_OPEN_FIRST set gets sides 2 instead
        // of 1.
        portal.sides = uint8_t((a.flags & PATH_POINT_OPEN_FIRST ? (reversed ? 2 : 1) : 0) |
                               (a.flags & PATH_POINT_OPEN_SECOND ? (reversed ? 1 : 2) : 0));
        portals->push_back(portal);
    }
    segments->push_back(segment);
}

// The ranges of a build array that belong to one path map.
template <typename T>
std::vector<T> OfMap(const std::vector<T>& all, uint32_t map) {
    // Items keep their relative order, which the local portal numbers rely on.
    std::vector<T> out;
    for (const T& item : all) {
        if (item.map == map)
            out.push_back(item);
    }
    return out;
}

bool BuildMap(uint32_t mapIndex, const PathSegment* segments, uint32_t segmentCount,
              const std::vector<PathBuildPortal>& portals, const std::vector<PathSeedPoint>& seeds,
              IPath::PairingTable* pairing, CBlockPool* linkPool, MsProgress* progress,
              TArray<uint8_t>* output) {
    IPath::IBuild build(mapIndex, pairing);
    // The pool comes from the caller because the pairing table's records must outlive this build:
    // later path maps look at them.
    build.linkPool = linkPool;
    {
        CPathProgressStep step(progress, 0.8f);
        if (!PathBuildInsertAll(&build, segmentCount, segments))
            return false;
        step.End(true);
    }
    {
        CPathProgressStep step(progress, 0.1f);
        build.seeds = seeds;
        if (seeds.empty()) {
            // Nothing would be reachable, and nothing left to write.
            LogMsg(2, "Failure: Path map %u has no seed point", mapIndex);
            return false;
        }
        PathBuildRemoveZeroHeight(&build);
        if (!PathBuildKeepReachable(&build))
            return false;
        step.End(true);
    }
    {
        CPathProgressStep step(progress, 0.1f);
        PathBuildMakePortals(&build, portals.data(), uint32_t(portals.size()));
        PathBuildFinishPortals(&build);
        step.End(true);
    }
    // Checked again after the write, since PathBuildWrite can set the flag itself. On failure the
    // output may already hold part of this map.
    if (!build.failed)
        PathBuildWrite(&build, output);
    return !build.failed;
}

}   // namespace

bool PathSeedFromStart(const Vector2& start, PathSeedPoint* seed) {
    if (!InRange(start.x) || !InRange(start.y)) {
        LogMsg(2, "Start point (%g, %g) lies outside the path build's range", start.x, start.y);
        return false;
    }
    // Rounds to an integer, then drops to a multiple of 4 towards zero: 10.6 becomes 11, then 2,
    // then 8, and -10.6 becomes -8. The range check above keeps the int16_t cast from wrapping.
    auto snap = [](float value) { return double(int32_t(int16_t(MathRoundToInt(value) / 4)) * 4); };
    *seed = {snap(start.x), snap(start.y), 0};
    return true;
}

// A point's flags describe the segment from it to the next point. A, B, C with a break on C, then
// a seed S give segments AB and BC and one seed. An outline's last point needs the break, or it is
// joined to whatever point follows.
void PathAddCollisionSegments(const PathCollisionPoint* points, uint32_t count,
                              std::vector<PathSegment>* segments,
                              std::vector<PathBuildPortal>* portals,
                              std::vector<PathSeedPoint>* seeds) {
    uint32_t previousMap = 0xFFFF;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PathCollisionPoint& point = points[i];
        // Portal numbers restart at 0 for each run of one map's points, so a map's points must lie
        // together for its numbers to stay unique.
        if (point.map != previousMap)
            runStart = uint32_t(portals->size());
        previousMap = point.map;
        if (point.flags & PATH_POINT_SEED)
            seeds->push_back({double(point.x), double(point.y), point.map});
        else if (!(point.flags & PATH_POINT_BREAK) && i + 1 < count)
            AddCollisionSegment(point, points[i + 1], runStart, segments, portals);
    }
}

bool PathBuildFromInput(uint32_t mapType, const RectF& mapRect, uint32_t groundFlag,
                        uint32_t startCount, const Vector2* startPoints,
                        const PathBuildInput& input, MsProgress* progress,
                        TArray<uint8_t>* output) {
    std::vector<PathSegment> segments;
    std::vector<PathBuildPortal> portals;
    std::vector<PathSeedPoint> seeds;
    {
        CPathProgressStep step(progress, 0.2f);
        // This comes before any conversion, because map numbers are later narrowed to 16 bits.
        for (const PathCollisionPoint& point : input.collisionPoints) {
            if (!InRange(point.x) || !InRange(point.y) || point.map > 0xFFFF) {
                LogMsg(2, "Pathing point (%g, %g) of path map %u is out of range", point.x, point.y,
                       point.map);
                return false;
            }
        }
        TArray<PathSegment> ground;
        if (!PathFloodTerrain(mapType, input.dims, input.heights, {mapRect.x0, mapRect.y1},
                              groundFlag, startCount, startPoints,
                              uint32_t(input.portalPoints.size()), input.portalPoints.data(),
                              &ground))
            return false;
        if (!ground.Count()) {
            LogMsg(2, "The terrain gives the ground no pathing segment");
            return false;
        }
        // The ground goes in first because the loop below expects path map 0 at the front; the
        // outlines are appended behind it.
        segments.assign(ground.begin(), ground.end());
        for (uint32_t i = 0; i < startCount; ++i) {
            PathSeedPoint seed;
            if (!PathSeedFromStart(startPoints[i], &seed))
                return false;
            seeds.push_back(seed);
        }
        PathAddCollisionSegments(input.collisionPoints.data(),
                                 uint32_t(input.collisionPoints.size()), &segments, &portals,
                                 &seeds);
        step.End(true);
    }

    // An offset rather than a pointer, as the output may move while the maps are appended. The
    // zero is replaced by the real count at the end.
    const uint32_t countAt = output->Count();
    BytesPutLe32(output->Grow(4), 0);
    IPath::PairingTable pairing(HASH_LINK_OFFSET(IPath::PortalLink, link), 8);
    CBlockPool linkPool;
    uint32_t built = 0;
    bool ok = true;
    CPathProgressStep maps(progress, 0.8f);
    // Each pass takes one run of segments with the same map, and runs must be numbered 0, 1, 2 and
    // so on without gaps. With runs 0, 1, 3 the third pass expects 2, logs the mismatch and fails.
    // Failures break out instead of returning, so the pairing table is still emptied.
    for (size_t first = 0; first < segments.size();) {
        const uint32_t mapIndex = built;
        if (segments[first].map != mapIndex) {
            LogMsg(2, "Pathing segments of path map %u follow those of path map %u",
                   segments[first].map, mapIndex ? mapIndex - 1 : 0);
            ok = false;
            break;
        }
        size_t term = first;
        while (term < segments.size() && segments[term].map == mapIndex)
            ++term;
        const std::vector<PathBuildPortal> mapPortals = OfMap(portals, mapIndex);
        // A segment's portal number must index this map's records: with 3 records, 0 to 2 pass.
        // Otherwise the map is not built at all.
        bool portalsKnown = true;
        for (size_t i = first; i < term; ++i) {
            if (segments[i].portal != PATH_NO_PORTAL && segments[i].portal >= mapPortals.size())
                portalsKnown = false;
        }
        // The first path map takes the whole share of the progress; later ones add nothing.
        CPathProgressStep step(progress, mapIndex == 0 ? 1.0f : 0.0f);
        if (!portalsKnown ||
            !BuildMap(mapIndex, segments.data() + first, uint32_t(term - first), mapPortals,
                      OfMap(seeds, mapIndex), &pairing, &linkPool, progress, output)) {
            LogMsg(2, "Failed to build path map for map index %d", int(mapIndex));
            ok = false;
            break;
        }
        step.End(true);
        ++built;
        first = term;
    }
    // The records live in linkPool, which is destroyed before the table, so none may stay linked.
    // The next record is fetched first because unlinking takes the current one out of the list.
    for (IPath::PortalLink* link = pairing.Head(); link;) {
        IPath::PortalLink* next = pairing.Next(link);
        pairing.Unlink(link);
        link = next;
    }
    if (!ok)
        return false;
    maps.End(true);
    BytesPutLe32(output->Ptr() + countAt, built);
    // Entry 0 of the list stands for the ground, so its size compares directly with the map count:
    // 5 entries and 4 maps fail. A missing map in the middle is caught by the loop above; this
    // catches missing ones at the end. An empty list passes.
    if (built < input.propList.size()) {
        LogMsg(2,
               "This map has %u pathable props but only %u pathing maps were built. This can "
               "happen when there are props that have nothing but degenerate pathing segments. "
               "Check for props that have been placed in ways that would invalidate their "
               "pathing.  For example a horizontal walkable plane that has been rotated making it "
               "vertical would cause this error.Check RadIvid.log for the locations of the "
               "degenerate pathing data.",
               uint32_t(input.propList.size()), built);
        return false;
    }
    return true;
}

void PathBuildAddOutlines(Collision* collision, Props* props, PathBuildInput* input) {
    TArray<PathCollisionPoint> points;
    TArray<Vector2> portalPoints;
    CollisionAddToPathBuilder(collision, &points, &portalPoints);
    if (props)
        PropsGetPathPoints(props, &points, &portalPoints);
    // Order matters here: path map numbers must rise along the points, with those of the collision
    // data ahead of those of the props.
    input->collisionPoints.insert(input->collisionPoints.end(), points.begin(), points.end());
    input->portalPoints.insert(input->portalPoints.end(), portalPoints.begin(), portalPoints.end());
}

bool PathBuildMaps(uint32_t mapType, const RectF& mapRect, uint32_t groundFlag, uint32_t startCount,
                   const Vector2* startPoints, Terrain* terrain, Props* props, Collision* collision,
                   MsProgress* progress, TArray<uint8_t>* output, TArray<uint16_t>* propList) {
    PathBuildInput input;
    TArray<float> heights;
    if (terrain) {
        TrnMapCopyHeights(terrain, &input.dims[0], &input.dims[1], &heights);
        // The input only borrows the heights, so the array must live until the build returns.
        // Without terrain the dimensions stay 0 and the pointer null.
        input.heights = heights.Ptr();
    }
    PathBuildAddOutlines(collision, props, &input);
    if (props) {
        TArray<uint16_t> list;
        PropsGetPathPolygonProps(props, &list);
        input.propList.assign(list.begin(), list.end());
    }
    if (!PathBuildFromInput(mapType, mapRect, groundFlag, startCount, startPoints, input, progress,
                            output))
        return false;
    // The caller's list is changed only on success, whereas a failed build may leave extra bytes
    // in the output.
    propList->SetCount(uint32_t(input.propList.size()));
    for (uint32_t i = 0; i < propList->Count(); ++i)
        (*propList)[i] = input.propList[i];
    return true;
}

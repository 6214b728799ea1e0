// Path and line-of-sight answers that a test scripts, answered in place of the path maps' and
// the line-of-sight stand-in's; the calls they answer are recorded as the stand-ins' were.
#include "engine/map/path/tests/PathDouble.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/map/path/Path.h"
#include "engine/map/sight/Sight.h"
#include "platform/stub/Stub.h"

namespace {

// Each scripted point list holds this many; the setters assert the count because std::copy checks
// no bounds.
constexpr uint32_t PATH_DOUBLE_POINTS = 9;

// The initializers are also the reset state, since PathDoubleReset assigns a fresh object, so a
// new field needs one that gives its neutral answer.
struct CPathDouble {
    PathPoint dir[PATH_DOUBLE_POINTS] = {};
    uint32_t dirCount = 0;
    PathPoint find[PATH_DOUBLE_POINTS] = {};
    uint32_t findCount = 0;
    bool located = true;
    Vector2 offset = {0, 0};
    uint32_t propIndex = UINT32_MAX, propLayer = UINT32_MAX, plane = 0;
    bool blocked = false;
    float sightDistance = 0;
};

// One instance, built on first use, holds the script for the whole process, so answers carry over
// from test to test until they are set again or reset.
CPathDouble& PathDouble() {
    static CPathDouble s_double;
    return s_double;
}

// Cuts the script to the caller's limit: 5 scripted points with a maxCount of 3 give a count of 3
// and the first three points. With no points to give, the output array is left untouched.
void PathDoubleAnswer(const PathPoint* script, uint32_t scriptCount, uint32_t maxCount,
                      uint32_t* count, PathPoint* points) {
    *count = std::min(scriptCount, maxCount);
    std::copy(script, script + *count, points);
}

// Reads the script at the time of each call, so a new answer takes effect on the next query. The
// path methods ignore their PathState. Point location and the two prop lookups leave no record.
class CPathDoubleQueries final : public PathQueries, public SightQueries {
public:
    void PathFind(PathState*, const PathPoint& start, const PathPoint& goal, float limit,
                  uint32_t maxCount, uint32_t* count, PathPoint* points) override {
        StubRecordf("PathFind", "%.2f,%.2f,%u %.2f,%.2f,%u %g %u", double(start.x), double(start.y),
                    start.plane, double(goal.x), double(goal.y), goal.plane, double(limit),
                    maxCount);
        PathDoubleAnswer(PathDouble().find, PathDouble().findCount, maxCount, count, points);
    }
    void PathDir(PathState*, const PathPoint& start, const Vector2& direction, float distance,
                 uint32_t stop, uint32_t maxCount, uint32_t* count, PathPoint* points) override {
        StubRecordf("PathDir", "%.2f,%.2f,%u %.3f,%.3f %.2f %u %u", double(start.x),
                    double(start.y), start.plane, double(direction.x), double(direction.y),
                    double(distance), stop, maxCount);
        PathDoubleAnswer(PathDouble().dir, PathDouble().dirCount, maxCount, count, points);
    }
    bool PathLocatePoint(PathState*, const PathPoint& point, PathPoint* located) override {
        *located = point;
        // The plane stays that of the point: an offset of (2, -1) turns (10, 5) into (12, 4). The
        // place is written even when the answer is false.
        located->x += PathDouble().offset.x;
        located->y += PathDouble().offset.y;
        return PathDouble().located;
    }
    uint32_t PathFindPropMap(PathState*, uint32_t propIndex, uint32_t propLayer) override {
        const CPathDouble& d = PathDouble();
        return propIndex == d.propIndex && propLayer == d.propLayer ? d.plane : 0;
    }
    void PathGetProp(PathState*, uint32_t plane, uint32_t* propIndex,
                     uint32_t* propLayer) override {
        *propIndex = *propLayer = UINT32_MAX;
        // Plane 0 is what PathFindPropMap answers for no match, so it must never lead back to a
        // prop, even if 0 was scripted.
        if (plane && plane == PathDouble().plane) {
            *propIndex = PathDouble().propIndex;
            *propLayer = PathDouble().propLayer;
        }
    }
    void PathDisableMap(PathState*, uint32_t index) override {
        StubRecordf("PathDisableMap", "%u", index);
    }
    void PathEnableMap(PathState*, uint32_t index) override {
        StubRecordf("PathEnableMap", "%u", index);
    }

    bool SightQuery(Sight* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                    float* distance, float) override {
        if (!ASSERT_CHECK_TEXT(sight, "sight"))
            return false;
        // Recorded before the answer overwrites *distance, so the log shows the distance the
        // caller passed in.
        StubRecordf("SightQuery", "%.2f,%.2f,%.2f %.2f,%.2f,%.2f %u %g", double(from.x),
                    double(from.y), double(from.z), double(to.x), double(to.y), double(to.z), flags,
                    double(*distance));
        // An unblocked line leaves the caller's distance as it was.
        if (PathDouble().blocked)
            *distance = PathDouble().sightDistance;
        return PathDouble().blocked;
    }
    void SightSetState(Sight* sight, uint32_t id, uint32_t state) override {
        if (!ASSERT_CHECK_TEXT(sight, "sight"))
            return;
        StubRecordf("SightSetState", "%u, %u", id, state);
    }
};

// Runs at the start of each control, so the double takes over again even if other queries were set
// since. The object is static because its address stays registered after the return.
CPathDouble& PathDoubleInstalled() {
    static CPathDoubleQueries s_queries;
    PathSetQueries(&s_queries);
    SightSetQueries(&s_queries);
    return PathDouble();
}

}   // namespace

void PathDoubleReset() {
    PathDoubleInstalled() = CPathDouble{};
}

void PathDoubleSetDir(const PathPoint* points, uint32_t count) {
    ASSERT(count <= PATH_DOUBLE_POINTS);
    // Points of a longer earlier script stay behind the new ones; the count keeps them from being
    // answered.
    std::copy(points, points + count, PathDoubleInstalled().dir);
    PathDouble().dirCount = count;
}

void PathDoubleSetFind(const PathPoint* points, uint32_t count) {
    ASSERT(count <= PATH_DOUBLE_POINTS);
    std::copy(points, points + count, PathDoubleInstalled().find);
    PathDouble().findCount = count;
}

void PathDoubleSetLocate(bool found, Vector2 offset) {
    PathDoubleInstalled().located = found;
    PathDouble().offset = offset;
}

// Holds a single prop layer: a second call replaces the first.
void PathDoubleSetPropPlane(uint32_t propIndex, uint32_t propLayer, uint32_t plane) {
    CPathDouble& d = PathDoubleInstalled();
    d.propIndex = propIndex;
    d.propLayer = propLayer;
    d.plane = plane;
}

void PathDoubleSetSight(bool blocked, float distance) {
    PathDoubleInstalled().blocked = blocked;
    PathDouble().sightDistance = distance;
}

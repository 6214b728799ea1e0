// The props' collision outlines, derived while a Props chunk bloats: each model file's outline
// runs read once, placed for every prop that stands on them (rotated by its forward axis,
// scaled, moved, snapped to whole units), thinned where nearly straight, with their polygon ids
// and portal numbers made map-wide.
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/map/props/PropsInt.h"
#include "engine/map/services/MsProgress.h"
#include "engine/model/MdlLoad.h"

namespace {

// The largest coordinate a run point may be rounded from.
constexpr float PROPS_MAX_COORDINATE = float(0x1FFFFF);

// Where one model file's run points lie in the cache's shared array. An index is kept because that
// array grows as further files are read; a file without outlines keeps runCount 0 and radius 0.
struct PropRunFile {
    uint32_t runCount = 0, firstRun = 0;
    float radius = 0;
};

class CPropCollisionCache {
public:
    const PropRunFile& Get(const char16_t* fileName);
    // The pointer leads into m_runs, which a later Get may enlarge, so take it after Get and be
    // done with it before the next one.
    const MdlPathPoint* Runs(const PropRunFile& file) const { return m_runs.Ptr() + file.firstRun; }

private:
    PropNameMap<PropRunFile> m_files;
    TArray<MdlPathPoint> m_runs{65536};
    TArray<MdlCylinder> m_bounds{16};
};

const PropRunFile& CPropCollisionCache::Get(const char16_t* fileName) {
    auto found = m_files.find(fileName);
    if (found != m_files.end())
        return found->second;
    // The entry is made before anything is opened, so a file that cannot be read is remembered as
    // empty and not tried again for the next prop naming it. References returned earlier stay
    // valid, since unordered_map does not move its elements.
    PropRunFile& file = m_files[fileName];
    file.firstRun = m_runs.Count();
    // A model named by an archive file id that the archive lacks stands without outlines.
    uint8_t stream = 0;
    if (uint32_t fileId = ExtractArchiveFileId(fileName, &stream);
        fileId && FileIdExists(nullptr, fileId, 0) <= 0) {
        LogMsg(2, "Prop FileExists: %08x", fileId);
        return file;
    }
    uint32_t error = 0;
    if (HFile collision = ModelOpenCollisionFile(fileName, &error)) {
        m_bounds.SetCount(0);
        ModelReadCollision(collision, nullptr, nullptr, &m_runs, &m_bounds);
        HandleRelease(collision);
        file.runCount = m_runs.Count() - file.firstRun;
        // The radius comes from the first bound of set 0. Without such a bound the last one read
        // stays, and with no bounds at all the radius is 0.
        for (const MdlCylinder& bound : m_bounds) {
            file.radius = bound.radius;
            if (bound.set == 0)
                break;
        }
    }
    return file;
}

struct CPropCollisionBuild {
    // Highest polygon id and portal number handed out so far. Ids in a model file are local to it,
    // so Emit adds these bases and then raises them by the largest local value it met.
    uint32_t polygonBase = 0, portalBase = 0;
    TArray<uint16_t>* owners;
    TArray<PathCollisionPoint> mainPoints{65536};
    TArray<PathCollisionPoint> idZeroPoints{65536};
    TArray<MdlPathPoint> tmpPoints{16};
    CPropCollisionCache cache;

    void Thin(const MdlPathPoint* begin, const MdlPathPoint* end);
    [[nodiscard]] bool Emit(uint32_t propIndex, const MdlPathPoint* runs, uint32_t count,
                            const Vector3& position, const Vector2& forward, float scale);
};

// Whether q may be dropped after p: both carry the same attributes and q does not close a loop.
bool SameRun(const MdlPathPoint& p, const MdlPathPoint& q) {
    return q.flags == p.flags && !(q.flags & 2) && q.id == p.id && q.kind == p.kind &&
           q.spare == p.spare;
}

// How far q lies off the line from p to r, in x and y.
float OffLine(const MdlPathPoint& p, const MdlPathPoint& q, const MdlPathPoint& r) {
    // (nx, ny) is the line's direction turned by a quarter, so the difference of the two
    // projections below is the distance. When p and r coincide there is no line, and the plain
    // distance from p to q is used.
    float nx = -(r.position.y - p.position.y), ny = r.position.x - p.position.x;
    float length = nx * nx + ny * ny;
    if (length == 0)
        return std::hypot(q.position.x - p.position.x, q.position.y - p.position.y);
    // An exact square root: a point exactly 2.0 off the line must stay on every build.
    const float inverse = 1.0f / std::sqrt(length);
    nx *= inverse;
    ny *= inverse;
    return std::fabs((nx * q.position.x + ny * q.position.y) -
                     (nx * p.position.x + ny * p.position.y));
}

// Collinear stretches collapse to their ends; loop ends, flagged points and a run's last point
// are always kept.
void CPropCollisionBuild::Thin(const MdlPathPoint* begin, const MdlPathPoint* end) {
    const MdlPathPoint* p = begin;
    while (p < end) {
        tmpPoints.Add(*p);
        const MdlPathPoint* q = p + 1;
        if (!(p->flags & 3)) {
            // q is dropped while it lies less than 2 model units, before scaling, off the line
            // from the last kept point to q's successor. With p (0,0) and successor (20,0), a q at
            // (10,1) goes and one at (10,2) stays. The q + 1 < end test keeps the last point.
            while (q + 1 < end && SameRun(*p, *q) && OffLine(*p, *q, q[1]) < 2.0f)
                ++q;
        }
        p = q;
    }
}

// False when a point lands where whole units cannot hold it (bad placement data).
bool CPropCollisionBuild::Emit(uint32_t propIndex, const MdlPathPoint* runs, uint32_t count,
                               const Vector3& position, const Vector2& forward, float scale) {
    ASSERT_TEXT(!tmpPoints.Count(), "!m_tmpPointArray.Count()");
    Thin(runs, runs + count);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3 previous = {inf, inf, inf};
    uint32_t previousId = 255, previousEnd = 0, largestLink = 0, largestId = 0;
    for (const MdlPathPoint& p : tmpPoints) {
        const float fx = forward.x, fy = forward.y;
        // Turns the model's +y axis onto forward. With forward (1,0), scale 2 and position
        // (100,50), the point (3,4) lands at 100 + 2*4 = 108 and 50 - 2*3 = 44; forward (0,1)
        // leaves the outline unturned.
        const float x = position.x + scale * (fy * p.position.x + fx * p.position.y);
        const float y = position.y + scale * (fy * p.position.y - fx * p.position.x);
        // Written as a negated test so that NaN is refused too. The scratch array is emptied here
        // as well, because the next call asserts that it starts empty.
        if (!(std::fabs(x) <= PROPS_MAX_COORDINATE && std::fabs(y) <= PROPS_MAX_COORDINATE)) {
            tmpPoints.SetCount(0);
            return false;
        }
        const Vector3 at = {float(MathRoundToInt(x)), float(MathRoundToInt(y)),
                            position.z + scale * p.position.z};
        // Rounding can put neighbouring points on the same spot, and the repeat is skipped. A
        // point following a loop end is kept even there, since it starts a new loop.
        if (at.x == previous.x && at.y == previous.y && at.z == previous.z && p.id == previousId &&
            !previousEnd) {
            continue;
        }
        previous = at;
        previousId = p.id;
        // Local id 0 stays 0 and the others are shifted: with polygonBase 10, id 3 becomes 13.
        PathCollisionPoint point = {at.x, at.y, at.z, p.id ? p.id + polygonBase : 0, p.flags, 0, 0};
        if (p.kind) {
            point.pairingId = uint16_t(p.kind + portalBase);
            point.otherMap = uint16_t(p.spare ? p.spare + polygonBase : 0);
            point.flags |= 4;
            largestLink = std::max<uint32_t>(largestLink, p.kind);
        }
        (p.id ? mainPoints : idZeroPoints).Add(point);
        previousEnd = p.flags & 2;
        largestId = std::max<uint32_t>(largestId, p.id);
    }
    tmpPoints.SetCount(0);
    portalBase += largestLink;
    if (largestId) {
        uint32_t old = owners->Count();
        // Owners are indexed by map-wide polygon id, with slot 0 unused by real ids. If a first
        // prop has ids up to 3, slots 1 to 3 name it; a second with ids up to 2 then gets slots 4
        // and 5.
        owners->SetCount(polygonBase + largestId + 1);
        for (uint32_t i = old; i < owners->Count(); ++i)
            (*owners)[i] = 0;
        for (uint32_t i = polygonBase + 1; i < owners->Count(); ++i)
            (*owners)[i] = uint16_t(propIndex);
        polygonBase += largestId;
    }
    return true;
}

}   // namespace

// Points and portal ends are appended only after the whole record walk succeeds, but owners is
// filled along the way, so after a false return it may hold part of the props.
bool PropCollisionBuild(uint32_t propCount, uint32_t bytes, uint8_t* records,
                        const TArray<const char16_t*>& names, MsProgress* progress,
                        TArray<PathCollisionPoint>* points, TArray<uint16_t>* owners,
                        TArray<Vector3>* portalEnds) {
    if (propCount && !names.Count())
        return false;
    CPropCollisionBuild build;
    build.owners = owners;
    const uint8_t* end = records + bytes;
    uint8_t* record = records;
    float fraction = 0;
    for (uint32_t i = 0; i < propCount; ++i) {
        // Records vary in length: 48 bytes, then 8 for each outline point counted in byte 47, so 3
        // points make 72. The fixed part must be known to fit before that byte is read, and the
        // points before they are.
        if (uint64_t(end - record) < PROPS_BLOATED_RECORD_BYTES)
            return false;
        const uint32_t m = record[47];
        if (uint64_t(end - record) < PROPS_BLOATED_RECORD_BYTES + 8ull * m)
            return false;
        const uint32_t nameIndex = BytesGetLe16(record);
        if (nameIndex >= names.Count())
            return false;
        const PropRunFile& file = build.cache.Get(names[nameIndex]);
        const uint8_t* outline = record + PROPS_BLOATED_RECORD_BYTES;
        // The record's own outline points are taken as stored, with no rotation or scale, at
        // height 0 and with id 0. The last one gets flag 2 to close the loop.
        for (uint32_t k = 0; k < m; ++k)
            build.mainPoints.Add({BytesGetLeF32(outline + 8 * k),
                                  BytesGetLeF32(outline + 8 * k + 4), 0, 0, k + 1 == m ? 2u : 0u, 0,
                                  0});
        const float scale = BytesGetLeF32(record + 38);
        // Filled in even for props whose outline is switched off by flag.
        BytesPutLeF32(record + 42, scale * file.radius);
        if (file.runCount && !(record[46] & PROP_FLAG_NO_OUTLINE)) {
            const Vector3 position = {BytesGetLeF32(record + 2), BytesGetLeF32(record + 6),
                                      BytesGetLeF32(record + 10)};
            const Vector2 forward = {BytesGetLeF32(record + 26), BytesGetLeF32(record + 30)};
            if (!build.Emit(i, build.cache.Runs(file), file.runCount, position, forward, scale))
                return false;
        }
        record += PROPS_BLOATED_RECORD_BYTES + 8 * m;
        fraction += 1.0f / float(propCount);
        if (progress && progress->m_tasks.Count()) {
            const MsProgressTask& task = progress->m_tasks.Top();
            // Maps the share of props done into the current task's span: halfway through a task
            // from 0.2 to 0.6 reports 0.4.
            const float value = task.start + (task.end - task.start) * fraction;
            if (progress->m_callback) {
                progress->m_current = value;
                progress->m_callback(0, progress->m_data, value);
            }
        }
    }
    points->Append(build.mainPoints);
    points->Append(build.idZeroPoints);
    // A portal runs to the next point of its loop: from a loop's last point, back to its first.
    uint32_t loopStart = 0;
    // Only the main points are walked, and the ends are added in pairs, in point order. In a loop
    // at indices 4 to 7, a portal at 7 ends at point 4. The array's last point closes its loop
    // even without flag 2.
    for (uint32_t i = 0; i < build.mainPoints.Count(); ++i) {
        const PathCollisionPoint& p = build.mainPoints[i];
        const bool lastOfLoop = (p.flags & 2) || i + 1 == build.mainPoints.Count();
        if (p.flags & 4) {
            const PathCollisionPoint& next =
                lastOfLoop ? build.mainPoints[loopStart] : build.mainPoints[i + 1];
            portalEnds->Add({p.x, p.y, p.z});
            portalEnds->Add({next.x, next.y, next.z});
        }
        if (lastOfLoop)
            loopStart = i + 1;
    }
    return true;
}

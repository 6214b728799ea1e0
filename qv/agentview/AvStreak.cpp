// Streaks: fading ribbons behind a weapon swing or a flying projectile. Each frame a streak samples
// the two edge points of its source model, joins the previous edge to the new one with quads along
// a curve, and fades the older quads out; dead quads are reused before the buffer grows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"
#include "qv/const/ConstColor.h"

namespace {
// AvStreakCreate links a new streak into one global list that holds a counted reference.
// AvStreakUpdateAll then calls Update on each listed streak, passes on the render models of those
// still running and drops the finished ones. Update fades the existing segments first and notes
// the dead ones, then writes the segments that have fallen due, so a new segment is not dimmed in
// the frame that makes it. The free-segment list is shared scratch, valid for one Update only.
constexpr uint32_t STREAK_VERTEX_FORMAT = 265;
constexpr uint32_t STREAK_SEGMENT_VERTICES = 6;
constexpr uint32_t STREAK_SEGMENT_BYTES = STREAK_SEGMENT_VERTICES * STREAK_VERTEX_BYTES;
constexpr uint32_t STREAK_TEXTURE_FLAGS = 64;
constexpr uint32_t STREAK_SOLID_COLOR = 0xFFC04040;
constexpr uint32_t STREAK_KEY = HandleKey("strk");

struct StreakState {
    TList<AvStreak> list{LIST_LINK_OFFSET(AvStreak, m_link)};
    // Dead segments found by the fade pass of the streak being updated.
    TArray<uint32_t> freeSegments;
};
StreakState s_streak;   // main context thread only

uint32_t SegmentCount(const ConstStreakClass* row) {
    return row->value1;
}
float FadeTime(const ConstStreakClass* row) {
    return row->value2;
}
// With color 0x80FF4020, index 0 gives 0x20 and index 3 gives 0x80. Index 3 is the starting alpha,
// 0 to 2 the tint.
uint8_t ColorByte(const ConstStreakClass* row, uint32_t index) {
    return uint8_t(row->color >> (8 * index));
}

struct StreakVertex {
    Vector3 position;
    uint8_t alpha;
};
StreakVertex ReadVertex(const uint8_t* vertices, uint32_t segment, uint32_t vertex) {
    const uint8_t* at = vertices + segment * STREAK_SEGMENT_BYTES + vertex * STREAK_VERTEX_BYTES;
    StreakVertex out{};
    memcpy(&out.position, at, sizeof(Vector3));
    out.alpha = at[STREAK_VERTEX_ALPHA];
    return out;
}
void WriteVertex(uint8_t* vertices, uint32_t segment, uint32_t vertex, const Vector3& position,
                 uint8_t alpha, float u, float v) {
    uint8_t* at = vertices + segment * STREAK_SEGMENT_BYTES + vertex * STREAK_VERTEX_BYTES;
    memcpy(at, &position, sizeof(Vector3));
    at[STREAK_VERTEX_ALPHA] = alpha;
    memcpy(at + 16, &u, 4);
    memcpy(at + 20, &v, 4);
}
uint8_t& VertexAlpha(uint8_t* vertices, uint32_t segment, uint32_t vertex) {
    return vertices[segment * STREAK_SEGMENT_BYTES + vertex * STREAK_VERTEX_BYTES +
                    STREAK_VERTEX_ALPHA];
}

void StreakDrop(AvStreak* streak) {
    streak->DecRef();
}
}   // namespace

// The bounds start inside out, maximum at minus infinity and minimum at plus infinity, so the
// first point added sets both. Twenty segments over 0.5 seconds give a create rate of 40 per
// second. m_fadeRate reads m_alpha, so m_alpha has to be declared before it in the class.
AvStreak::AvStreak(const ConstStreakClass* row, HModel model, float duration, const Vector3& a,
                   const Vector3& b)
    : m_class(row),
      m_alpha(ColorByte(row, 3)),
      m_createRate(float(SegmentCount(row)) / duration),
      m_fadeRate(float(m_alpha) / FadeTime(row)),
      m_fadeTime(FadeTime(row)),
      m_history{a, b, a, b},
      m_bounds{{-INFINITY, -INFINITY, -INFINITY}, {INFINITY, INFINITY, INFINITY}},
      m_source(HandleDuplicate(model)) {
    m_dynaset = GrDynasetCreate(STREAK_VERTEX_FORMAT, 0);

    HGrTexture texture = nullptr;
    if (row->fileId) {
        char16_t path[3];
        BuildArchiveFilePath(row->fileId, path);
        texture = GrTextureCreateFromFile(path, STREAK_TEXTURE_FLAGS);
    } else {
        texture = GrTextureCreateSolidEx(&STREAK_SOLID_COLOR, STREAK_TEXTURE_FLAGS);
    }
    float hsl[3];
    ColorLookShiftFromBytes(ColorByte(row, 0), ColorByte(row, 1), ColorByte(row, 2), hsl);
    GrTextureAdjustColor(texture, 0.0f, 1.0f, hsl[0], hsl[1], hsl[2]);

    const uint32_t op = 7, layerFlags = 66;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 194, 0);
    HandleReleaseSafe(texture);
    m_renderModel = GrModelCreate(1, &m_dynaset, &material, nullptr, nullptr);
    HandleReleaseSafe(material);
    // Segments are stored just as the points come in, so the model needs an identity transform;
    // another one would move the ribbon off its source.
    GrTransformIdentity(2);
    GrModelSetTransform(m_renderModel, 0);
    GrModelSetRenderGroup(m_renderModel, 2);
}

AvStreak::~AvStreak() {
    ASSERT_TEXT(!GetRefCount(), "!m_refCount");
    HandleReleaseSafe(m_source);
    HandleReleaseSafe(m_dynaset);
    HandleReleaseSafe(m_renderModel);
    m_link.Unlink();
}

// Entry 0 is the maximum and entry 1 the minimum, which is why the unlock calls pass 1 before 0.
// The box only grows; dead segments do not shrink it.
void AvStreak::AddBounds(const Vector3& point) {
    ASSERT_TEXT(point.x != float(HUGE_VAL), "position.x != (float)HUGE_VAL");
    m_bounds[0] = {std::max(m_bounds[0].x, point.x), std::max(m_bounds[0].y, point.y),
                   std::max(m_bounds[0].z, point.z)};
    m_bounds[1] = {std::min(m_bounds[1].x, point.x), std::min(m_bounds[1].y, point.y),
                   std::min(m_bounds[1].z, point.z)};
}

void AvStreak::WriteSegment(uint8_t* vertices, uint32_t segment, float t, const Vector3& a,
                            const Vector3& b) {
    StreakVertex prevA{m_history[2], m_alpha}, prevB{m_history[3], m_alpha};
    // Joining to corners 4 and 5 of the last segment, not to the history, picks up their faded
    // alpha, so the ribbon has no step in brightness. With no live last segment, the latest
    // history points at full alpha start it.
    if (m_lastSegment >= 0) {
        prevA = ReadVertex(vertices, uint32_t(m_lastSegment), 4);
        prevB = ReadVertex(vertices, uint32_t(m_lastSegment), 5);
    }
    StreakVertex newA{a, m_alpha}, newB{b, m_alpha};
    if (t != 1.0f) {
        MathCurve3Point3d(&newA.position, t, m_history[0], m_history[2], a);
        MathCurve3Point3d(&newB.position, t, m_history[1], m_history[3], b);
        // With a previous alpha of 100, m_alpha of 200 and t of 0.5, the new corner gets 150.
        newA.alpha = uint8_t(
            MathRoundToUnsigned(t * float(int32_t(m_alpha) - prevA.alpha) + float(prevA.alpha)));
        newB.alpha = uint8_t(
            MathRoundToUnsigned(t * float(int32_t(m_alpha) - prevB.alpha) + float(prevB.alpha)));
    }
    // u runs along the ribbon, a tenth per segment made.
    const float u = float(double(m_created) * double(0.1f));
    // The third segment has m_created at 2 and runs from 0.2 to 0.3; the next one starts where it
    // ends.
    const float u2 = u + 0.1f;
    // Two triangles: corners 3 and 4 repeat 0 and 2, and Update relies on that when it copies
    // their alpha.
    WriteVertex(vertices, segment, 0, prevB.position, prevB.alpha, u, 0.0f);
    WriteVertex(vertices, segment, 1, prevA.position, prevA.alpha, u, 1.0f);
    WriteVertex(vertices, segment, 2, newA.position, newA.alpha, u2, 1.0f);
    WriteVertex(vertices, segment, 3, prevB.position, prevB.alpha, u, 0.0f);
    WriteVertex(vertices, segment, 4, newA.position, newA.alpha, u2, 1.0f);
    WriteVertex(vertices, segment, 5, newB.position, newB.alpha, u2, 0.0f);
    AddBounds(newB.position);
    AddBounds(newA.position);
}

// True means finished: every segment made is dead and none was added, or the source points were
// lost, even if older segments still show.
bool AvStreak::Update(float dt) {
    bool done = true;
    // The list may still hold indices from the streak updated before, which mean nothing in this
    // buffer.
    s_streak.freeSegments.SetCountLower(0);
    uint8_t* vertices = nullptr;
    if (m_allocated) {
        vertices = GrDynasetLockVertices(m_dynaset, STREAK_SEGMENT_VERTICES * m_allocated);
        const uint32_t fade = MathRoundToUnsigned(dt * m_fadeRate);
        for (uint32_t s = 0; s < m_allocated; ++s) {
            for (uint32_t v : {0u, 1u, 2u, 5u}) {
                uint8_t& alpha = VertexAlpha(vertices, s, v);
                alpha = uint8_t(alpha > fade ? alpha - fade : 0);
            }
            VertexAlpha(vertices, s, 3) = VertexAlpha(vertices, s, 0);
            VertexAlpha(vertices, s, 4) = VertexAlpha(vertices, s, 2);
            // The older edge is never brighter than the newer one, so testing the newer edge is
            // enough.
            if (!VertexAlpha(vertices, s, 2) && !VertexAlpha(vertices, s, 5)) {
                s_streak.freeSegments.Add(s);
                // The slot may be overwritten below, so the next segment must not join to it.
                if (int32_t(s) == m_lastSegment)
                    m_lastSegment = -1;
            } else {
                done = false;
            }
        }
    }
    // Before the first segment falls due nothing is allocated, and without this the streak would
    // end on its first frame.
    if (!m_created)
        done = false;

    m_age += dt;
    const uint32_t total = SegmentCount(m_class);
    // At 40 per second and an age of 0.12, 4.8 floors to 4; with 2 already made, 2 are due now.
    // The cap at total leaves later frames to fade only.
    const uint32_t wanted = MathFloorToUnsigned(std::min(m_age * m_createRate, float(total)));
    if (wanted > m_created) {
        Vector3 points[2];
        // Points the model no longer gives end the streak, as invalid ones do.
        const bool result = AvGetActionPoints(m_source, STREAK_POINT_ID, 2, points);
        const Vector3& a = points[0];
        const Vector3& b = points[1];
        if (!result || b.x == INFINITY) {
            done = true;
        } else {
            done = false;
            if (!m_created) {
                AddBounds(a);
                AddBounds(b);
            }
            const uint32_t n = wanted - m_created;
            const float step = 1.0f / float(n);
            float t = 0.0f;
            for (uint32_t k = 1; k <= n; ++k) {
                t += step;
                uint32_t segment = 0;
                if (s_streak.freeSegments.Count()) {
                    segment = s_streak.freeSegments.Pop();
                } else {
                    segment = m_allocated++;
                    if (vertices)
                        GrDynasetUnlockVertices(m_dynaset, &m_bounds[1], &m_bounds[0]);
                    // The buffer is unlocked before it grows, and the new lock may return another
                    // address, so the old pointer is replaced. WriteSegment reads the last segment
                    // through the new one.
                    vertices =
                        GrDynasetLockVertices(m_dynaset, STREAK_SEGMENT_VERTICES * m_allocated);
                }
                WriteSegment(vertices, segment, t, a, b);
                ++m_created;
                m_lastSegment = int32_t(segment);
            }
            // Shifted only after the loop, since all segments of this frame share the same curve
            // points.
            m_history[0] = m_history[2];
            m_history[1] = m_history[3];
            m_history[2] = a;
            m_history[3] = b;
        }
    }
    if (vertices)
        GrDynasetUnlockVertices(m_dynaset, &m_bounds[1], &m_bounds[0]);
    return done;
}

// A null result does not always mean failure: a detached streak also returns null and lives on the
// list's reference until it finishes.
HStreak AvStreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags) {
    ASSERT_TEXT(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    const ConstStreakClass* row = ConstStreakGetClass(streakClass);
    // A class without segments would never draw, never end and stay listed until shut-down. The
    // duration comes from the server's timings: one of a minute or more (or no number) is refused
    // rather than ending the program.
    if (!model || !(duration > 0.0f && duration < 60.0f) || !SegmentCount(row))
        return nullptr;
    Vector3 points[2];
    if (!AvGetActionPoints(model, STREAK_POINT_ID, 2, points) || points[1].x == INFINITY)
        return nullptr;
    auto* streak = new AvStreak(row, model, duration, points[0], points[1]);
    streak->AddRef();   // the list's
    s_streak.list.LinkTail(streak);
    if (flags & STREAK_CREATE_DETACHED)
        return nullptr;
    return HandleCreate(streak, "HStreak", STREAK_KEY);
}

bool AvStreakUpdateAll(float elapsedSeconds, TArray<HGrModel>* models) {
    const uint32_t first = models->Count();
    for (AvStreak* streak = s_streak.list.Head(); streak;) {
        // Fetched first, because dropping the streak may destroy it together with its link.
        AvStreak* next = s_streak.list.Next(streak);
        if (streak->Update(elapsedSeconds)) {
            s_streak.list.Unlink(streak);
            StreakDrop(streak);
        } else {
            models->Add(HandleDuplicate(streak->m_renderModel));
        }
        streak = next;
    }
    const uint32_t added = models->Count() - first;
    // With nothing added, index first would lie past the end of the array.
    if (added)
        GrModelArraySetViewState(added, &(*models)[first]);
    return added != 0;
}

// Streaks that have ended but whose handle is still held are no longer listed and do not count.
uint32_t AvStreakCount() {
    uint32_t count = 0;
    for (AvStreak* streak = s_streak.list.Head(); streak; streak = s_streak.list.Next(streak))
        ++count;
    return count;
}

void AvStreakShutdown() {
    // Only the list's references go: a streak whose handle someone still holds lives until that
    // handle is released, so that the release does not reach a destroyed object.
    while (AvStreak* streak = s_streak.list.Head()) {
        s_streak.list.Unlink(streak);
        StreakDrop(streak);
    }
    s_streak.freeSegments.Release();
}

// Ghosts, streaks and projectiles over model files on the recording back end: ghost lifetimes,
// their triggers and records, following and facing; streak segments, fading and reuse; the
// projectile's arc, its launch checks, its flight and landing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gr/GrGeo.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "engine/sound/Snd.h"
#include "engine/sound/tests/SndMuted.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/tests/AvTesting.h"

namespace {
constexpr uint32_t GHOST_ANIM = 0x1234;
constexpr uint32_t FX_HAND = 0x932b878;

// A triangle with a half-second sequence and, when asked, a link point at `linkZ` above its feet
// (the ghost's own attach point and the point a follower takes on its agent).
MdwModel GhostModel(uint32_t linkPoint = 0) {
    MdwModel m = Triangle();
    m.skeleton.sequences[0].id = GHOST_ANIM + 1;
    m.skeleton.sequences[0].end = 50000;   // 0.5 s
    if (linkPoint) {
        m.skeleton.attachLinkPoint = linkPoint;
        m.skeleton.linkPoints = {{linkPoint, {0, 0, -40}}};
        m.skeleton.nodes[0].flags = 1 << 8;   // the node places one link point
    }
    return m;
}

// A source with the streak's two edge points 10 units apart.
MdwModel StreakSource() {
    MdwModel m = Triangle();
    m.skeleton.linkPoints = {{STREAK_POINT_ID, {0, 0, 0}}, {STREAK_POINT_ID, {0, 0, -10}}};
    m.skeleton.nodes[0].flags = 2 << 8;
    return m;
}

class AvFxTest : public MdlModelTest, public AvWorld {
protected:
    static inline std::u16string s_bodyPath;
    AvScratchArchive m_archive;
    void SetUp() override {
        // An empty archive: the streak classes name textures it does not hold.
        m_archive.Open(m_dir);
        MdlModelTest::SetUp();
        Up();
        AvSetCamera({0, 0, -100}, {10, 20, 0});
    }
    void TearDown() override {
        Down();
        MdlModelTest::TearDown();
        m_archive.Close();
    }
    HModel Make(const char* name, const MdwModel& model) {
        return Keep(ModelCreate(Loose(name, model).c_str(), {0, 0, 0}, 0, nullptr));
    }
    // The ghost, streak and projectile passes of one frame, after the trigger clock.
    static void Frame(float dt) {
        AvTriggerUpdate(dt);
        TArray<HGrModel> models;
        AvGhostUpdate(dt, &models);
        AvProjUpdateAll(dt, &models);
        AvStreakUpdateAll(dt, &models);
        for (HGrModel model : models)
            HandleRelease(model);
    }
    // The views' render pass, which marks the visible views drawn.
    static void Collect() {
        TArray<HGrModel> models;
        uint32_t first = 0, count = 0;
        AvCollect(0.016f, &models, &first, &count);
        for (HGrModel model : models)
            HandleRelease(model);
    }
    // Characters made from now on get a body with a hand link point 40 units up.
    void UseHandBodies() {
        MdwModel body = Triangle();
        body.skeleton.linkPoints = {{FX_HAND, {0, 0, -40}}};
        body.skeleton.nodes[0].flags = 1 << 8;
        s_bodyPath = Loose("body.mdl", body);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
    }
    // The models linked to a model's link points.
    static uint32_t Children(HModel model) {
        uint32_t count = 0;
        for (const MdlModelLinkPoint& point : Model(model)->m_actionPoints)
            count += point.children ? point.children->Count() : 0;
        return count;
    }
    static const Vector3& PositionOf(HModel model) { return Model(model)->m_position; }
    // A model placed at a point and animated once, so that its link points are current.
    static void MoveTo(HModel model, const Vector3& at) {
        ModelSetPosition(model, at, {1, 0, 0});
        Update(model, 0.0f);
    }
};

// ---- Ghosts ----

TEST_F(AvFxTest, DurationZeroLivesTheFirstSequenceAndRecordsComeBackOnlyAfterTheNextUpdate) {
    HModel model = Make("ghost.mdl", GhostModel());
    // The animation is missing: the first sequence plays and its half second is the lifetime.
    AvGhost* ghost = AvGhostCreateAtPoint(model, GHOST_ANIM, 0.0f, {5, 6, 7}, 0);
    ASSERT_EQ(ghost->m_triggers.Head()->GetTime(), 0.5f);
    Frame(0.49f);
    EXPECT_EQ(AvGhostCount(), 1u);
    Frame(0.02f);   // no emitters: destroyed as its destroy start fires
    EXPECT_EQ(AvGhostCount(), 0u);
    EXPECT_EQ(ghost->m_model, nullptr);

    // A record destroyed now stays intact until the next update: a ghost made before it takes
    // another record, one made after it the old one.
    AvGhost* direct = AvGhostCreateAtPoint(model, GHOST_ANIM, INFINITY, {}, 0);
    EXPECT_EQ(direct->m_triggers.Head(), nullptr);   // infinite: no trigger
    AvGhostDestroy(direct);
    AvGhost* another = AvGhostCreateAtPoint(model, GHOST_ANIM, INFINITY, {}, 0);
    EXPECT_NE(another, direct);
    TArray<HGrModel> models;
    AvGhostUpdate(0.0f, &models);
    for (HGrModel part : models)
        HandleRelease(part);
    EXPECT_EQ(AvGhostCreateAtPoint(model, GHOST_ANIM, 1.0f, {}, 0), direct);
}

TEST_F(AvFxTest, AGhostWithParticlesEndsOnlyOnceTheyHaveRunOut) {
    HModel model = Make("fx.mdl", ModelRealmEffectProp(u"post.tga"));
    AvGhost* ghost = AvGhostCreateAtPoint(model, 0, 1.0f, {0, 0, 0}, 0);
    for (int frame = 0; frame < 9; ++frame)
        Frame(0.1f);
    ASSERT_GT(ModelGetCloudActivity(ghost->m_model, 0), 0.0f);
    Frame(0.11f);   // destroy start: emission stops, the particles still fly
    ASSERT_EQ(AvGhostCount(), 1u);
    EXPECT_TRUE(ghost->m_flags & GHOST_FLAG_ENDING);
    const float final = ghost->m_triggers.Head()->GetTime() - float(AvTriggerGetTime());
    // The time the longest-living particle still needs, not the number of particles.
    EXPECT_GT(final, 0.0f);
    EXPECT_LE(final, 1.5f);
    Frame(final + 0.01f);
    EXPECT_EQ(AvGhostCount(), 0u);
}

TEST_F(AvFxTest, TheDestroyCallbackRunsOnceAtDestroyStartAndMayDestroyItsGhost) {
    HModel model = Make("ghost.mdl", GhostModel());
    static int s_calls;
    s_calls = 0;
    AvGhost* ghost = AvGhostCreateAtPoint(model, GHOST_ANIM, 0.2f, {}, 0);
    AvGhostDestroyAfter(ghost, 0.1f);   // a second trigger, cancelled with the first
    AvGhostSetDestroyCallback(ghost, [](AvGhost* self) {
        ++s_calls;
        AvGhostDestroy(self);
    });
    Frame(0.15f);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(AvGhostCount(), 0u);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
    Frame(0.3f);
    EXPECT_EQ(s_calls, 1);

    AvGhost* direct = AvGhostCreateAtPoint(model, GHOST_ANIM, 0.2f, {}, 0);
    AvGhostSetDestroyCallback(direct, [](AvGhost*) { ++s_calls; });
    AvGhostDestroy(direct);   // no callback at a direct destroy
    Frame(0.3f);
    EXPECT_EQ(s_calls, 1);
}

TEST_F(AvFxTest, AWaterEffectLeavesTheTableAtDestroyAfterButIsDrawnUntilItEnds) {
    MakeChar(3, 100, 200);
    HModel model = Make("ring.mdl", GhostModel());
    AvGhost* ring = AvGhostCreateAtAgent(model, GHOST_ANIM, INFINITY, 3, GHOST_FLAG_WATER_EFFECT);
    AvGhostFollowAgent(ring, 3);
    EXPECT_EQ(AvGhostFindWaterEffect(3), ring);
    Frame(0.1f);
    EXPECT_EQ(ring->m_position.x, 100.0f);
    EXPECT_EQ(ring->m_position.z, MapGetWaterHeight() - 0.5f);
    AvGhostDestroyAfter(ring, 1.0f);
    EXPECT_EQ(AvGhostFindWaterEffect(3), nullptr);
    Frame(0.5f);
    EXPECT_EQ(AvGhostCount(), 1u);
    Frame(0.6f);
    EXPECT_EQ(AvGhostCount(), 0u);
}

TEST_F(AvFxTest, FollowersTakeTheLinkPointOfADrawnBodyAndABeamWithoutDrawnTargetFollowsLikeThem) {
    UseHandBodies();
    CharView* source = MakeChar(3, 100, 0);
    HModel linked = Make("linked.mdl", GhostModel(FX_HAND));
    HModel plain = Make("plain.mdl", GhostModel());
    AvGhost* early = AvGhostCreateAtAgent(linked, GHOST_ANIM, INFINITY, 3, 0);
    AvGhostFollowAgent(early, 3);
    Frame(0.0f);   // the body was never drawn: the agent's own position
    EXPECT_EQ(early->m_position.x, 100.0f);
    EXPECT_EQ(early->m_position.z, source->m_position.z);

    Collect();
    ASSERT_TRUE(source->m_flags & AV_VIEW_DRAWN);
    Vector3 hand{};
    ASSERT_TRUE(AvGetActionPoint(source->m_model, FX_HAND, &hand));
    CharView* target = MakeChar(4, 300, 400);   // not drawn yet

    AvGhost* beam = AvGhostCreateAtAgent(linked, GHOST_ANIM, INFINITY, 3, 0);
    AvGhostFollowAgent(beam, 3);
    AvGhostSetBeamTarget(beam, 4);
    AvGhost* centred =
        AvGhostCreateAtAgent(plain, GHOST_ANIM, INFINITY, 3, GHOST_FLAG_CENTER_ON_BODY);
    AvGhostFollowAgent(centred, 3);
    AvGhost* facing = AvGhostCreateAtPoint(plain, GHOST_ANIM, INFINITY, {300, 100, 0}, 0);
    AvGhostFaceAgent(facing, 4);
    AvGhost* onSpot = AvGhostCreateAtPoint(plain, GHOST_ANIM, INFINITY, {300, 400, 0}, 0);
    AvGhostFaceAgent(onSpot, 4);
    Frame(0.0f);
    for (AvGhost* follower : {early, beam}) {
        EXPECT_EQ(follower->m_position.x, hand.x);
        EXPECT_EQ(follower->m_position.z, hand.z);
        EXPECT_EQ(follower->m_facing[0], source->m_facing[0]);
    }
    EXPECT_FLOAT_EQ(centred->m_position.z, source->m_position.z - source->Height() / 2);
    EXPECT_NEAR(facing->m_facing[0], 0.0f, 1e-3f);
    EXPECT_NEAR(facing->m_facing[1], 1.0f, 1e-3f);
    // A target on the ghost's own spot gives no direction: the default facing.
    EXPECT_EQ(onSpot->m_facing[0], 1.0f);
    EXPECT_EQ(onSpot->m_facing[1], 0.0f);

    // Once the target is drawn too, the beam runs between the two hands.
    Collect();
    ASSERT_TRUE(target->m_flags & AV_VIEW_DRAWN);
    Vector3 targetHand{};
    ASSERT_TRUE(AvGetActionPoint(target->m_model, FX_HAND, &targetHand));
    Frame(0.0f);
    EXPECT_EQ(beam->m_position.x, source->m_position.x);
    const float* ends = Model(beam->m_model)->m_effectColors[1];
    EXPECT_EQ(ends[0], hand.x);
    EXPECT_EQ(ends[2], hand.z);
    EXPECT_EQ(Model(beam->m_model)->m_effectColors[2][0], targetHand.x);
}

TEST_F(AvFxTest, AReadyPendingGhostIsMadeAtOnceAsAGhostOrLinkedToTheBody) {
    UseHandBodies();
    CharView* owner = MakeChar(3, 100, 0);
    const std::u16string linked = Loose("linked.mdl", GhostModel(FX_HAND));
    const std::u16string plain = Loose("plain.mdl", GhostModel());
    struct Case {
        const std::u16string* file;
        uint32_t mode;
        bool ghost;   // else linked to the body
        uint32_t flags;
    };
    const Case cases[] = {
        {&linked, PENDING_GHOST_LINK, false, 0},
        {&plain, PENDING_GHOST_LINK, true, GHOST_FLAG_NO_PRELOAD},   // no link point of its own
        {&linked, PENDING_GHOST_FOLLOW, true, GHOST_FLAG_NO_PRELOAD | GHOST_FLAG_FOLLOW_AGENT},
        {&plain, PENDING_GHOST_AT_POINT | PENDING_GHOST_SCALE, true, GHOST_FLAG_NO_PRELOAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const uint32_t before = AvGhostCount();
        const uint32_t children = Children(owner->m_model);
        IAgentView::PendingGhost* pending =
            AvCharNewPendingGhost(owner, c.file->c_str(), GHOST_ANIM, INFINITY, c.mode);
        pending->position = {7, 8, 9};
        AvCharQueuePendingGhost(pending);
        EXPECT_EQ(AvCharPendingGhostCount(), 0u);
        ASSERT_EQ(AvGhostCount(), before + (c.ghost ? 1u : 0u));
        EXPECT_EQ(Children(owner->m_model), children + (c.ghost ? 0u : 1u));
        if (!c.ghost)
            continue;
        AvGhost* ghost = AvGhostNewest();
        EXPECT_EQ(ghost->m_flags & ~GHOST_FLAG_MOVED, c.flags);
        if (c.mode & PENDING_GHOST_AT_POINT) {
            EXPECT_EQ(ghost->m_position.x, 7.0f);
            EXPECT_FLOAT_EQ(ModelGetScale(ghost->m_model), owner->Radius() / 14.0f);
        } else {
            EXPECT_EQ(ghost->m_position.x, 100.0f);
        }
    }
}

// ---- Streaks ----

// The alpha and the position of one vertex of a streak's buffer.
struct StreakVertexRead {
    Vector3 position;
    uint8_t alpha;
    float u;
};
StreakVertexRead ReadStreak(AvStreak* streak, uint32_t segment, uint32_t vertex) {
    const uint8_t* data = GrDynasetLockVertices(streak->m_dynaset, 6 * streak->m_allocated);
    const uint8_t* at = data + (segment * 6 + vertex) * STREAK_VERTEX_BYTES;
    StreakVertexRead out{};
    memcpy(&out.position, at, sizeof(Vector3));
    out.alpha = at[STREAK_VERTEX_ALPHA];
    memcpy(&out.u, at + 16, 4);
    GrDynasetUnlockVertices(streak->m_dynaset, &streak->m_bounds[1], &streak->m_bounds[0]);
    return out;
}
AvStreak* StreakOf(HStreak handle) {
    return static_cast<AvStreak*>(HandleGet(handle, HandleKey("strk")));
}

TEST_F(AvFxTest, StreakCreationRefusesClassesWithoutSegmentsAndSourcesWithoutPoints) {
    HModel source = Make("source.mdl", StreakSource());
    MoveTo(source, {0, 0, 0});
    HModel bare = Make("bare.mdl", Triangle());
    MoveTo(bare, {0, 0, 0});
    struct Case {
        uint32_t streakClass;
        HModel model;
        float duration;
        bool made;
    };
    const Case cases[] = {
        {1, source, 1.0f, true},
        // Class 0 has no segments: it would never draw, never end and never leave the list.
        {0, source, 1.0f, false},
        {3, source, 1.0f, false},   // likewise a class without segments
        {1, nullptr, 1.0f, false},
        {1, source, 0.0f, false},
        {1, source, -1.0f, false},
        // Server timings: a minute or more, or no number, is refused without ending the program.
        {1, source, 59.0f, true},
        {1, source, 60.0f, false},
        {1, source, NAN, false},
        {1, bare, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streakClass << " " << c.duration);
        HStreak streak = AvStreakCreate(c.streakClass, c.model, c.duration, 0);
        EXPECT_EQ(streak != nullptr, c.made);
        EXPECT_EQ(AvStreakCount(), c.made ? 1u : 0u);
        HandleReleaseSafe(streak);
        AvStreakShutdown();
    }
    EXPECT_DEATH(AvStreakCreate(STREAK_CLASSES, source, 1.0f, 0), "streakClass < STREAK_CLASSES");
}

TEST_F(AvFxTest, SegmentsDueTogetherSpreadAlongTheCurveFromTheLastSample) {
    HModel source = Make("source.mdl", StreakSource());
    MoveTo(source, {0, 0, 0});
    // 128 segments over 1.28 s: 100 a second.
    HStreak handle = AvStreakCreate(1, source, 1.28f, 0);
    ASSERT_TRUE(handle);
    AvStreak* streak = StreakOf(handle);
    const uint8_t alpha = streak->m_alpha;
    MoveTo(source, {50, 0, 0});
    Frame(0.05f);   // five segments due at once
    ASSERT_EQ(streak->m_created, 5u);
    ASSERT_EQ(streak->m_allocated, 5u);
    // The first starts at the creation sample; segment k ends at t = k/5 of the way (the history
    // repeats the creation sample, so the curve runs straight here).
    EXPECT_EQ(ReadStreak(streak, 0, 1).position.x, 0.0f);
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const StreakVertexRead end = ReadStreak(streak, k, 2);
        const float t = float(k + 1) / 5.0f;
        const float a = 0.75f * t * t - 0.25f * t * t * t;
        EXPECT_NEAR(end.position.x, 50.0f * (a + t / 2), 1e-3f);
        EXPECT_EQ(end.alpha, alpha);
        EXPECT_NEAR(end.u, 0.1f * float(k + 1), 1e-6f);
        // Each segment starts where the one before ended.
        if (k) {
            EXPECT_EQ(ReadStreak(streak, k, 1).position.x, ReadStreak(streak, k - 1, 2).position.x);
        }
    }
    EXPECT_EQ(ReadStreak(streak, 4, 2).position.x, 50.0f);
    HandleRelease(handle);
    EXPECT_EQ(AvStreakCount(), 1u);   // the list's reference keeps it until it is done
}

TEST_F(AvFxTest, DeadSegmentsAreReusedAndTheNextOneStartsFromTheHistoryAtFullAlpha) {
    HModel source = Make("source.mdl", StreakSource());
    MoveTo(source, {0, 0, 0});
    // Class 1 fades within a quarter second; 64 segments a second over 2 s.
    HStreak handle = AvStreakCreate(1, source, 2.0f, 0);
    AvStreak* streak = StreakOf(handle);
    MoveTo(source, {10, 0, 0});
    Frame(0.02f);
    ASSERT_EQ(streak->m_allocated, 1u);
    MoveTo(source, {20, 0, 0});
    Frame(0.4f);   // the first has faded; 25 more are due, the first of them in its place
    EXPECT_EQ(streak->m_created, 26u);
    EXPECT_EQ(streak->m_allocated, 25u);
    const StreakVertexRead start = ReadStreak(streak, 0, 1);
    EXPECT_EQ(start.position.x, 10.0f);   // the newer history sample, not the dead edge
    EXPECT_EQ(start.alpha, streak->m_alpha);
    EXPECT_EQ(streak->m_lastSegment, 24);
    HandleRelease(handle);
}

TEST_F(AvFxTest, AStreakWhoseSegmentsFadeBetweenSamplesIsDoneEarly) {
    HModel source = Make("source.mdl", StreakSource());
    MoveTo(source, {0, 0, 0});
    // 128 segments over 59 s: one every 0.46 s, each faded after a quarter second.
    HStreak handle = AvStreakCreate(1, source, 59.0f, 0);
    AvStreak* streak = StreakOf(handle);
    AvStreakCreate(1, source, 59.0f, STREAK_CREATE_DETACHED);
    EXPECT_EQ(AvStreakCount(), 2u);
    Frame(0.5f);
    EXPECT_EQ(streak->m_created, 1u);
    Frame(0.3f);
    // Both leave the list; the detached one is gone, the other lives on in its handle.
    EXPECT_EQ(AvStreakCount(), 0u);
    EXPECT_EQ(streak->GetRefCount(), 1);
    EXPECT_LT(streak->m_created, 128u);
    HandleRelease(handle);
}

// ---- Projectiles ----

TEST_F(AvFxTest, TheArcClearsTheGroundWithinItsLimits) {
    auto Profile = [](std::initializer_list<Vector3> points) {
        TArray<Vector3> profile;
        for (const Vector3& p : points)
            profile.Add(p);
        return profile;
    };
    struct Case {
        const char* what;
        TArray<Vector3> profile;
        float duration;
        bool solved;
        float accel, vz;
    };
    const Vector3 start{0, 0, 0}, end{1000, 0, 0};
    Case cases[] = {
        {"flat", Profile({{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}}), 1.0f, true, 720, -720},
        // A ridge 300 up halfway: the arc through it.
        {"ridge", Profile({{0, 0, 0}, {500, 0, -300}, {1000, 0, 0}}), 1.0f, true, 1200, -1200},
        {"short", Profile({{0, 0, 0}, {500, 0, -300}, {1000, 0, 0}}), 0.25f, true, 720, -180},
        // A wall would need more than the limits allow.
        {"wall", Profile({{0, 0, 0}, {500, 0, -3000}, {1000, 0, 0}}), 1.0f, false, 7200, -7200},
        // Ground under the target higher than the target: the arc ends on the ground.
        {"raised", Profile({{0, 0, 0}, {1000, 0, -100}}), 1.0f, true, 720, -820},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvProjFlight flight;
        EXPECT_EQ(AvProjSolveArc(c.profile, start, end, c.duration, &flight), c.solved);
        EXPECT_FLOAT_EQ(flight.accel, c.accel);
        EXPECT_FLOAT_EQ(flight.vz, c.vz);
        EXPECT_FLOAT_EQ(flight.vx, 1000.0f / c.duration);
        EXPECT_NEAR(flight.vy, 0.0f, 1e-3f);
    }
}

TEST_F(AvFxTest, LaunchesAreRefusedForShortOrLongShotsZeroTimeAndNonFiniteCoordinates) {
    const std::u16string file = Loose("bolt.mdl", StreakSource());
    const float inf = INFINITY, nan = NAN;
    struct Case {
        Vector3 start, end;
        float duration;
        bool made;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1000, 0, 0}, 1.0f, true},
        {{0, 0, 0}, {10, 0, 0}, 1.0f, false},   // d² = 100
        {{0, 0, 0}, {12, 0, 0}, 1.0f, true},
        {{0, 0, 0}, {5001, 0, 0}, 1.0f, false},
        {{0, 0, 0}, {1000, 0, 0}, 0.0f, false},
        {{inf, 0, 0}, {1000, 0, 0}, 1.0f, false},
        {{0, 0, 0}, {1000, nan, 0}, 1.0f, false},
        {{0, -inf, 0}, {1000, 0, 0}, 1.0f, false},
        {{0, 0, 0}, {1000, 0, nan}, 1.0f, false},
        {{0, 0, inf}, {1000, 0, 0}, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << "," << c.start.z
                                        << " -> " << c.end.x << "," << c.end.y << "," << c.end.z);
        EXPECT_EQ(AvProjCreate(file.c_str(), c.start, c.end, c.duration, 0) != nullptr, c.made);
    }
    EXPECT_EQ(AvProjCount(), 2u);
}

TEST_F(AvFxTest, AFlatShotRisesAndLandsWithItsSoundUnlessItOvershootsBySeconds) {
    // The bolt lists its impact sound; the sound system on the mute device says what it plays.
    MdwModel bolt = StreakSource();
    bolt.skeleton.soundFileEvents.push_back({0, 0, 0x300F0AA8});
    bolt.soundNames.push_back(u"impact.wav");
    const std::u16string file = Loose("bolt.mdl", bolt);
    CSndMuted sound;
    const auto impacts = [] {
        const auto calls = StubTakeCalls();
        return std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.find("impact.wav") != std::string::npos;
        });
    };
    AvProjectile* shot = AvProjCreate(file.c_str(), {0, 0, 0}, {1000, 0, 0}, 1.0f, 0);
    ASSERT_TRUE(shot);
    AvProjSetStreak(shot, 1);
    AvProjectile* backwards =
        AvProjCreate(file.c_str(), {0, 0, 0}, {1000, 0, 0}, 1.0f, PROJ_FLAG_BACKWARDS);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(PositionOf(shot->model).x, 500.0f);
    EXPECT_FLOAT_EQ(PositionOf(shot->model).z, -180.0f);   // z grows downward
    EXPECT_NEAR(Model(shot->model)->m_forward.x, 1.0f, 0.01f);
    // Backwards: the same place, turned round.
    EXPECT_EQ(PositionOf(backwards->model).z, PositionOf(shot->model).z);
    EXPECT_NEAR(Model(backwards->model)->m_forward.x, -1.0f, 0.01f);
    // The trail starts on the first update and goes its own way.
    EXPECT_EQ(AvStreakCount(), 1u);

    impacts();
    Frame(0.6f);   // 0.1 s past the arrival: the impact sound of each
    EXPECT_EQ(AvProjCount(), 0u);
    EXPECT_EQ(impacts(), 2);

    ASSERT_TRUE(AvProjCreate(file.c_str(), {0, 0, 0}, {1000, 0, 0}, 1.0f, 0));
    Frame(0.5f);
    impacts();
    Frame(2.0f);   // past T + 1.5 s: lands silently
    EXPECT_EQ(AvProjCount(), 0u);
    EXPECT_EQ(impacts(), 0);
}

}   // namespace

// Streaks: the head and the first drops, drops in time and distance, texture coordinates, the
// refused emitters, and what a draw writes.
#include "engine/gr/GrStreak.h"

#include "base/rtl/Handle.h"
#include "engine/gr/tests/GrEffectTestSupport.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// Shared unit velocity along x: after dt seconds a drop given it has moved dt units.
const float s_right[3] = {1, 0, 0};
const float s_streakStill[3] = {0, 0, 0};

class GrStreakTest : public GrTest {
protected:
    // m_streak may be null here, since a test can release its streak itself and clear the pointer.
    // The handle goes before the base teardown, which removes the fake back end.
    void TearDown() override {
        if (m_streak)
            HandleRelease(m_streak);
        GrTest::TearDown();
    }
    // Edge from (x, 0, 0) to (x, 1, 0).
    void Update(float dt, float x, const float* velocity = s_right) {
        const float a[3] = {x, 0, 0}, b[3] = {x, 1, 0};
        GrStreakUpdateEmitter(m_streak, 0, dt, a, velocity, b, velocity);
    }
    GrEffectDraw Draw() {
        const GrMatrix identity = GrTestTranslation(0, 0, 0);
        return GrDrawEffect(GrEffectGeometry(m_streak), &identity, identity);
    }
    // Each drop is one edge of two vertices, so half the vertex count is the number of drops.
    uint32_t Drops() { return GrEffectGeometry(m_streak)->GetVertexCount() / 2; }

    HGrStreak m_streak = nullptr;
};

TEST_F(GrStreakTest, TheFirstHeadBecomesTheOldestDrop) {
    m_streak = GrStreakCreate(0);
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0), 0);
    Update(0.01f, 0.0f);
    EXPECT_EQ(Drops(), 1u);
    // A single edge spans no area; indices appear once a second drop gives the quad its other
    // side.
    EXPECT_EQ(GrEffectGeometry(m_streak)->GetIndexCount(), 0u);
    // 0.05 s is below the 0.1 s period, so no interior drop falls between the old head and the new
    // one.
    Update(0.05f, 1.0f);
    GrEffectDraw draw = Draw();
    ASSERT_EQ(draw.vertexCount, 4u);
    EXPECT_EQ(draw.outFlag, 0u);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1}));
    const auto* v = draw.Vertices<CloudVertex>();
    EXPECT_FLOAT_EQ(v[0].x, 0.05f);   // the old head, moved by its velocity and faded
    // Age 0.05 of a lifetime of 1 leaves 95 percent of the alpha: 255 * 0.95 = 242.25, stored as
    // 242.
    EXPECT_EQ(v[0].color, 0x00FFFFFFu | 242u << 24);
    EXPECT_FLOAT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[2].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[3].y, 1.0f);
}

TEST_F(GrStreakTest, NoTimeOrNoMovementAddsNoInteriorDrop) {
    for (uint32_t flags : {0u, uint32_t(GR_STREAK_BY_DISTANCE)}) {
        SCOPED_TRACE(flags);
        m_streak = GrStreakCreate(0);
        GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, flags);
        Update(0.0f, 0.0f, s_streakStill);
        Update(0.0f, 0.0f, s_streakStill);
        Update(0.0f, 0.0f, s_streakStill);
        EXPECT_EQ(Drops(), 2u);   // the first head and the current one
        // Released inside the loop so that each mode starts with a fresh streak; the pointer is
        // cleared so that TearDown does not release it twice.
        HandleRelease(m_streak);
        m_streak = nullptr;
    }
}

TEST_F(GrStreakTest, MovingTexturesRunFromOneAtTheHeadToZeroALifetimeBack) {
    m_streak = GrStreakCreate(0);
    GrStreakAddEmitter(m_streak, 1.0f, 0.25f, 1.0f, 0);
    Update(0.0f, 0.0f, s_streakStill);
    Update(1.0f, 1.0f, s_streakStill);
    GrEffectDraw draw = Draw();
    ASSERT_EQ(draw.vertexCount, 12u);
    const auto* v = draw.Vertices<CloudVertex>();
    // One second at a period of 0.25 adds four drops between the old head and the new one. The old
    // head is a full lifetime old and gets 0; the last interior drop is as young as the head, so
    // both get 1.
    const float want[6] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[2 * i].u, want[i], 1e-5f) << i;
        EXPECT_EQ(v[2 * i].v, 0.0f);
        EXPECT_EQ(v[2 * i + 1].v, 1.0f);
    }
    EXPECT_EQ(v[0].color >> 24, 0u);   // a whole lifetime faded
}

TEST_F(GrStreakTest, AJumpBeyondTheLifetimeDropsOnlyWhatCanStillBeSeen) {
    m_streak = GrStreakCreate(0);
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, GR_STREAK_BY_DISTANCE);
    Update(0.0f, 0.0f, s_streakStill);
    // At one drop per 0.1 units the whole jump would need about 1000 drops.
    Update(0.0f, 100.0f, s_streakStill);
    // The old head, a lifetime (one unit) of drops and the new head; the ring holds 13.
    EXPECT_GE(Drops(), 11u);
    EXPECT_LE(Drops(), 13u);
    GrEffectDraw draw = Draw();
    const auto* v = draw.Vertices<CloudVertex>();
    // Starts at 1 because drop 0 is the old head, which stays near x = 0.
    for (uint32_t i = 1; i < draw.vertexCount / 2; ++i)
        EXPECT_GT(v[2 * i].x, 98.5f) << i;
}

TEST_F(GrStreakTest, EmittersWithoutLifetimeOrPeriodOrWithTooManyDropsAreRefused) {
    m_streak = GrStreakCreate(0);
    ErrAssertSetRecordMode(true);
    struct Case {
        float lifeTime, period;
        int32_t want;
    };
    // The last case asks for 1 / 0.01 = 100 drops and gets index 0, so the refused emitters before
    // it took no index.
    for (const Case& c : {Case{1, 0, -1}, Case{0, 1, -1}, Case{-1, 1, -1}, Case{1e6f, 1e-3f, -1},
                          Case{1, 0.01f, 0}}) {
        SCOPED_TRACE(c.lifeTime);
        EXPECT_EQ(GrStreakAddEmitter(m_streak, c.lifeTime, c.period, 1.0f, 0), c.want);
    }
    // Four cases are refused but three assertions are recorded, so a refusal does not imply an
    // assertion.
    EXPECT_EQ(ErrAssertRecordedCount(), 3u);
}

}   // namespace

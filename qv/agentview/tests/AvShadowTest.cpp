// Shadows: which characters get the few silhouette textures, the fades between blob and
// silhouette, and the detail levels.
#include "qv/agentview/tests/AvPeriphTesting.h"

namespace {
class AvShadowTest : public AvPeriphTest {
protected:
    bool RenderTargets() const override { return true; }
    void TearDown() override {
        for (HShadow shadow : m_shadows)
            HandleRelease(shadow);
        AvShadowSetDetail(0);
        AvPeriphTest::TearDown();
    }
    HShadow Shadow(float x, uint32_t pinned = 0, float size = 100.0f) {
        if (!m_model || size != 100.0f)
            m_model = SoundModel(size == 100.0f ? "body.mdl" : "giant.mdl", {}, size);
        HShadow shadow = AvShadowCreate(m_model, {x, 0, 0}, pinned);
        m_shadows.push_back(shadow);
        m_x.push_back(x);
        return shadow;
    }
    // One frame of the passes as the views drive them: the render pass's assignment, each
    // shadow drawn, then the update pass's change.
    void Frame(float seconds) {
        AvShadowProximity(0);
        for (size_t i = 0; i < m_shadows.size(); ++i)
            AvShadowUpdate(m_shadows[i], m_model, {m_x[i], 0, 0}, 0, seconds, 1.0f, 500.0f,
                           1500.0f);
        AvShadowFinishTransition();
    }
    std::vector<int32_t> Groups() const {
        std::vector<int32_t> groups;
        for (HShadow shadow : m_shadows)
            groups.push_back(AvShadowGetGroup(shadow));
        return groups;
    }
    HModel m_model = nullptr;
    std::vector<HShadow> m_shadows;
    std::vector<float> m_x;   // where each shadow's character stands
};

TEST_F(AvShadowTest, DetailTwoGivesTheNearestShadowTheOneSilhouetteAfterAFade) {
    AvShadowSetDetail(2);
    Shadow(900);
    Shadow(100);
    Shadow(400);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, -1, -1}));   // the texture is claimed
    Frame(0.1f);                                               // the nearest starts fading out...
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, -1, -1}));
    Frame(0.2f);   // ...and has faded: it changes
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, 0, -1}));
}

TEST_F(AvShadowTest, APinnedShadowTakesTheSilhouetteAtOnce) {
    AvShadowSetDetail(2);
    Shadow(100);
    Frame(0.3f);
    ASSERT_EQ(Groups(), (std::vector<int32_t>{0}));
    Shadow(2000, 1);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, 0}));
    // Detail 0 makes every shadow a blob at once.
    AvShadowSetDetail(0);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, -1}));
}

TEST_F(AvShadowTest, NoNewAssignmentWhileAChangeIsFading) {
    AvShadowSetDetail(2);
    Shadow(100);
    Shadow(800);
    Frame(0.3f);
    ASSERT_EQ(Groups(), (std::vector<int32_t>{0, -1}));
    // The second comes nearest; the render pass sees it there a frame later and the silhouette
    // starts to move over.
    m_x[1] = 50;
    Frame(0.1f);
    Frame(0.1f);
    m_x[0] = 10;   // the first comes back while that fades: too late for this change
    Frame(0.1f);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, -1}));
    Frame(0.1f);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1, 0}));
    Frame(0.3f);   // then the next assignment gives it back
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, -1}));
}

TEST_F(AvShadowTest, ShadowsFadeWithCameraDistanceFrom1000) {
    HShadow shadow = Shadow(100);
    auto colour = [&](float distance) {
        AvShadowUpdate(shadow, m_model, {100, 0, 0}, 0, 0.0f, 1.0f, distance, 1500.0f);
        const MapOverlay* overlay = NewestOverlay();
        return overlay ? std::vector<uint32_t>(overlay->color, overlay->color + 4)
                       : std::vector<uint32_t>();
    };
    const std::vector<uint32_t> near = colour(999.0f);
    ASSERT_EQ(near.size(), 4u);
    EXPECT_EQ(colour(1000.0f), near);
    const std::vector<uint32_t> half = colour(1250.0f);
    ASSERT_EQ(half.size(), 4u);
    EXPECT_GT(near[0] + near[1] + near[2], 100u);   // the default map's light leaves a grey-blue
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(double(half[c]), near[c] / 2.0, 1.0) << c;
    EXPECT_EQ(half[3], 255u);
}

// The silhouette's area grows at once and shrinks to what was used after 500 steady frames.
TEST_F(AvShadowTest, AStillCharactersAreaShrinksAfter500Frames) {
    AvShadowSetDetail(2);
    Shadow(100);
    Frame(0.3f);   // the silhouette is given...
    Frame(0.3f);   // ...fades in, and is measured anew
    const MapOverlay* overlay = NewestOverlay();
    ASSERT_TRUE(overlay);
    const float a0 = overlay->rect.x0;
    for (int frame = 1; frame < 500; ++frame)
        Frame(0.01f);
    EXPECT_EQ(overlay->rect.x0, a0);
    Frame(0.01f);
    EXPECT_LT(a0, -10.0f);
    EXPECT_FLOAT_EQ(overlay->rect.x0, a0 + 10.0f);   // -(extent + 10) before, -extent after
}

TEST_F(AvShadowTest, ATallModelIsABlobForLife) {
    AvShadowSetDetail(3);
    Shadow(100, 1, 800.0f);   // 800 tall (its radius 200 too wide)
    Frame(0.3f);
    Frame(0.3f);
    EXPECT_EQ(Groups(), (std::vector<int32_t>{-1}));
    EXPECT_DEATH(AvShadowSetDetail(5), "No valid case for switch variable 'value'");
}
}   // namespace

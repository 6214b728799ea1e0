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
        StubTakeCalls();
        AvShadowUpdate(shadow, m_model, {100, 0, 0}, 0, 0.0f, 1.0f, distance, 1500.0f);
        for (const std::string& call : StubTakeCalls())
            if (call.rfind("MapOverlaySetColor", 0) == 0)
                return call;
        return std::string();
    };
    const std::string near = colour(999.0f);
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(colour(1000.0f), near);
    unsigned r = 0, g = 0, b = 0, a = 0, hr = 0, hg = 0, hb = 0, ha = 0;
    ASSERT_EQ(sscanf(near.c_str(), "MapOverlaySetColor(%u,%u,%u,%u", &r, &g, &b, &a), 4);
    ASSERT_EQ(sscanf(colour(1250.0f).c_str(), "MapOverlaySetColor(%u,%u,%u,%u", &hr, &hg, &hb, &ha),
              4);
    EXPECT_GT(r + g + b, 100u);   // the default map's light leaves a grey-blue shadow
    EXPECT_NEAR(double(hr), r / 2.0, 1.0);
    EXPECT_NEAR(double(hg), g / 2.0, 1.0);
    EXPECT_NEAR(double(hb), b / 2.0, 1.0);
    EXPECT_EQ(ha, 255u);
}

// The silhouette's area grows at once and shrinks to what was used after 500 steady frames.
TEST_F(AvShadowTest, AStillCharactersAreaShrinksAfter500Frames) {
    AvShadowSetDetail(2);
    Shadow(100);
    Frame(0.3f);   // the silhouette is given...
    auto rects = [] {
        std::vector<std::string> out;
        for (const std::string& call : StubTakeCalls())
            if (call.rfind("MapOverlaySetRect", 0) == 0)
                out.push_back(call);
        return out;
    };
    rects();
    Frame(0.3f);   // ...fades in, and is measured anew
    const std::vector<std::string> grown = rects();
    ASSERT_EQ(grown.size(), 1u);
    for (int frame = 1; frame < 500; ++frame)
        Frame(0.01f);
    EXPECT_TRUE(rects().empty());
    Frame(0.01f);
    const std::vector<std::string> shrunk = rects();
    ASSERT_EQ(shrunk.size(), 1u);
    float a0 = 0, a1 = 0;
    ASSERT_EQ(sscanf(grown[0].c_str(), "MapOverlaySetRect(%g", &a0), 1);
    ASSERT_EQ(sscanf(shrunk[0].c_str(), "MapOverlaySetRect(%g", &a1), 1);
    EXPECT_LT(a0, -10.0f);
    EXPECT_FLOAT_EQ(a1, a0 + 10.0f);   // -(extent + 10) before, -extent after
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

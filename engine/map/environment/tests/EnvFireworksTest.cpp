/*
 * Drives firework shows on a fake graphics device and checks them through their accessors: living
 * objects, particles in each group, the single light and the palettes. The fixture prepares the
 * device and the random seed before each test, and its helpers create shows and step them with
 * fixed textures, focus and view. The count of living objects spans all shows, so each test must
 * destroy its own before TearDown, which expects zero.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/Handle.h"
#include "base/rtl/Rand.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/tests/MapTestSupport.h"
#include "engine/map/environment/EnvFireworks.h"

namespace {

class EnvFireworksTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
        // A fixed seed gives the same launches in each run, which the checks over many frames rely
        // on.
        RandSeed(7, 11);
    }
    void TearDown() override {
        // Checked before the device goes, so an object left over by a test is reported in that
        // same test.
        EXPECT_EQ(EnvFireworksAlive(), 0u);
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    static EnvFireworks* Create(uint32_t mode) {
        const char16_t* textures[4] = {u"spark.dds", u"sphere.dds", u"smoke.dds", u"sky.dds"};
        return EnvFireworksCreate(textures, nullptr, mode);
    }
    static void Update(EnvFireworks* show, float seconds) {
        EnvFireworksUpdate(show, seconds, {0, 0, 0}, {0, 1, 0});
    }
    HGrDevice m_device = nullptr;
};

TEST_F(EnvFireworksTest, FirstUpdateFiresEveryKind) {
    EnvFireworks* show = Create(0);
    Update(show, 0.016f);
    // The flash lived one update and left its particle; the two rockets rise.
    EXPECT_EQ(EnvFireworksActiveCount(show), 2u);
    EXPECT_EQ(EnvFireworksAlive(), 2u);
    // An assertion rather than an expectation, because the next lines read particle 0.
    ASSERT_EQ(EnvFireworksParticleCount(show, 0), 1u);
    EXPECT_EQ(EnvFireworksParticle(show, 0, 0).light, 1u);
    EXPECT_LT(EnvFireworksParticle(show, 0, 0).position.z, 0);   // up in the sky
    EXPECT_EQ(EnvFireworksParticleCount(show, 3), 0u);
    TArray<HHandle> models;
    EnvFireworksCollect(show, &models);
    EXPECT_EQ(models.Count(), 1u);
    EnvFireworksDestroy(show);
}

TEST_F(EnvFireworksTest, NoMoreThanNineteenObjectsLive) {
    EnvFireworks* show = Create(0);
    // Fills the cap exactly, so the next launch is the twentieth and must be refused.
    for (uint32_t i = 0; i < 19; ++i)
        EXPECT_TRUE(EnvFireworksLaunch(show, 2));
    EXPECT_EQ(EnvFireworksAlive(), 19u);
    EXPECT_FALSE(EnvFireworksLaunch(show, 1));   // destroyed right after its construction
    EXPECT_EQ(EnvFireworksAlive(), 19u);
    EXPECT_EQ(EnvFireworksActiveCount(show), 19u);
    // A second show shares the cap.
    EnvFireworks* other = Create(1);
    // This show has launched nothing itself; the first show's 19 objects alone make it fail.
    EXPECT_FALSE(EnvFireworksLaunch(other, 0));
    EnvFireworksDestroy(other);
    EnvFireworksDestroy(show);
}

// Over a long show: the cap holds, bursts take their mode's palette, and the light belongs to
// exactly one living particle or is black.
TEST_F(EnvFireworksTest, BurstsAndTheLightOverAShow) {
    for (uint32_t mode = 0; mode < 2; ++mode) {
        EnvFireworks* show = Create(mode);
        bool sawFree = false, sawTaken = false, sawSphere = false;
        // 400 steps of 0.05 cover 20 seconds of show in each mode.
        for (uint32_t frame = 0; frame < 400; ++frame) {
            Update(show, 0.05f);
            ASSERT_LT(EnvFireworksAlive(), 20u);
            uint32_t carriers = 0;
            const EnvParticle* carrier = nullptr;
            for (uint32_t g = 0; g < 4; ++g)
                for (uint32_t i = 0; i < EnvFireworksParticleCount(show, g); ++i)
                    if (EnvFireworksParticle(show, g, i).light) {
                        ++carriers;
                        carrier = &EnvFireworksParticle(show, g, i);
                    }
            uint8_t colour[3];
            float intensity;
            bool taken;
            EnvFireworksLight(show, colour, &intensity, &taken);
            // Stopping here on a mismatch also ensures that carrier is set before the taken branch
            // reads it.
            ASSERT_EQ(carriers, taken ? 1u : 0u) << frame;
            if (!taken) {
                sawFree = true;
                EXPECT_EQ(intensity, 0);
                EXPECT_EQ(colour[0] | colour[1] | colour[2], 0);
            } else {
                sawTaken = true;
                // Particles store blue first and the light red first, so indices 0 and 2 are
                // compared crosswise.
                EXPECT_EQ(colour[0], carrier->colour[2]);   // red, green, blue
                EXPECT_EQ(colour[2], carrier->colour[0]);
            }
            for (uint32_t i = 0; i < EnvFireworksParticleCount(show, 1); ++i) {
                const EnvParticle& p = EnvFireworksParticle(show, 1, i);
                bool inPalette = false;
                // A sphere particle must match one of the mode's six palette entries in all four
                // bytes.
                for (uint32_t c = 0; c < 6; ++c)
                    inPalette |= std::equal(p.colour, p.colour + 4, EnvFireworksPalette(mode, c));
                ASSERT_TRUE(inPalette) << mode;
                sawSphere = true;
            }
            EXPECT_EQ(EnvFireworksParticleCount(show, 3), 0u);
        }
        // The checks above sit in branches and loops that might not run; this proves each case
        // came up at least once.
        EXPECT_TRUE(sawFree && sawTaken && sawSphere);
        EnvFireworksDestroy(show);
    }
    // If both modes shared a palette, the test above could not tell them apart.
    EXPECT_NE(EnvFireworksPalette(0, 0)[0], EnvFireworksPalette(1, 0)[0]);
}

}   // namespace

// The music's intensity: hostiles near the camera against the party's levels, and combat music
// in and out.
#include "qv/agentview/tests/AvPeriphTesting.h"

namespace {
constexpr uint32_t VAR_COMBAT = 0x8F249BB0;
constexpr uint32_t VAR_STRONG_FIGHT = 0x44F40CE5;

class AvMusicTest : public AvPeriphTest {
protected:
    void SetUp() override {
        AvPeriphTest::SetUp();
        AvSetCamera({0, 0, 0}, {1, 0, 0});
    }
    // A hostile (the test world's allegiance) of the level at distance d ahead of the camera.
    CharView* Hostile(uint32_t agent, uint32_t level, float d, bool boss = false) {
        CharView* view = MakeChar(agent, d, 0);
        AvCharSetLevel(agent, uint8_t(level));
        if (boss)
            view->m_viewFlags |= 0x800;
        return view;
    }
    CharView* PartyMember(uint32_t agent, uint32_t level) {
        s_partyAgents[agent] = true;
        CharView* view = MakeChar(agent, -50, 0);
        view->m_allegiance = 1;
        AvCharSetLevel(agent, uint8_t(level));
        return view;
    }
    static float Sample() {
        AvMusicUpdate(1.0f);
        return AvMusicGetIntensity();
    }
};

TEST_F(AvMusicTest, HostilesWeighByLevelDistanceAndBossAgainstTheParty) {
    PartyMember(1, 20);
    Hostile(2, 20, 1500);
    EXPECT_FLOAT_EQ(Sample(), 0.3f);   // 20 / 3 = 6 of 20
    AvDestroy(2);
    Hostile(3, 20, 1000);
    EXPECT_FLOAT_EQ(Sample(), 1.0f);
    AvDestroy(3);
    AvDestroy(1);
    // Without a party the strength is 1; a level-10 boss at 2000 weighs 40 / 3.
    Hostile(4, 10, 2000, true);
    EXPECT_FLOAT_EQ(Sample(), 13.0f);
    AvDestroy(4);
    Hostile(5, 10, 2400, true);   // out of hearing
    EXPECT_FLOAT_EQ(Sample(), 0.0f);
}

TEST_F(AvMusicTest, IntensityIsSampledOnceASecondAndNeverInOutposts) {
    Hostile(2, 20, 1000);
    AvMusicUpdate(0.5f);
    EXPECT_EQ(AvMusicGetIntensity(), 0.0f);
    AvMusicUpdate(0.5f);
    EXPECT_EQ(AvMusicGetIntensity(), 20.0f);
    s_mapKind = 0;
    AvMapInit();
    AvMusicUpdate(0.1f);
    EXPECT_EQ(AvMusicGetIntensity(), 0.0f);
}

TEST_F(AvMusicTest, CombatNeedsAFightAnAlertViewAndEnoughThreat) {
    PartyMember(1, 20);
    Hostile(2, 20, 1000);
    AvAlertAddRef();
    Sample();   // no fight since start-up: calm
    EXPECT_EQ(SndGetMusicMode(), 0);
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 0);
    AvMusicCombatEvent();
    AvMusicUpdate(0.1f);
    EXPECT_EQ(SndGetMusicMode(), 2);
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 1);

    // The threat goes: after 5 s of low intensity the music calms, the strong fight remembered
    // from the last sample.
    AvDestroy(2);
    Sample();
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 1);   // 1.1 s calm
    for (int i = 0; i < 4; ++i)
        Sample();
    EXPECT_EQ(SndGetVariable(VAR_COMBAT), 0);
    EXPECT_EQ(SndGetMusicMode(), 0);
    EXPECT_EQ(SndGetVariable(VAR_STRONG_FIGHT), 0);
    AvAlertRelease();
}

TEST_F(AvMusicTest, CombatEndsAfterThirtyCalmSecondsWithoutAlertViews) {
    Hostile(2, 20, 1000);   // no party: intensity 20
    AvAlertAddRef();
    AvMusicCombatEvent();
    Sample();
    ASSERT_EQ(SndGetMusicMode(), 2);
    AvAlertRelease();
    for (int i = 0; i < 28; ++i)
        Sample();
    EXPECT_EQ(SndGetMusicMode(), 2);   // 29 s calm
    Sample();
    EXPECT_EQ(SndGetMusicMode(), 0);
    EXPECT_EQ(SndGetVariable(VAR_STRONG_FIGHT), 1);   // the last sample was at least 1.5
    EXPECT_EQ(SndGetVariable(0xCCBDD8BD), 0);         // no boss seen in that frame
}

TEST_F(AvMusicTest, TheSoundSystemsCallbackEndsCombatAtLowIntensity) {
    Hostile(2, 1, 1000);   // intensity 1
    AvAlertAddRef();
    AvMusicCombatEvent();
    Sample();
    ASSERT_EQ(SndGetMusicMode(), 2);
    SndInvokeCallback(0x4F262824);
    EXPECT_EQ(SndGetMusicMode(), 2);   // 1.0 is above 0.2
    AvDestroy(2);
    Sample();
    SndInvokeCallback(0x4F262824);
    EXPECT_EQ(SndGetMusicMode(), 0);
    AvAlertRelease();
}
}   // namespace

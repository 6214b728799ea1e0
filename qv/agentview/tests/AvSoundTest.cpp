// The views' positioned sounds: footstep ids, armour steps by sound quality, impacts with their
// crowd sound over the sliding window, and the incoming sound's lead time.
#include <set>

#include "base/rtl/Rand.h"
#include "qv/agentview/tests/AvPeriphTesting.h"

namespace {
constexpr Vector3 HERE = {10, 20, 0};

TEST(AvSoundIds, FootstepsAddTheStepOffsetToTheTileBase) {
    struct Case {
        uint32_t foot, kind, tile, id;
    } cases[] = {
        {0, 1, 1, 0xD5197425},
        {1, 1, 1, 0xD5197425 + 0x8A},
        {0, 0, 3, 0x9F2F07C6 + 0x211},   // kind 0 steps as kind 2
        {1, 4, 1, 0xD5197425 - 0xFFE},
        {0, 10, 11, 0xE5AC3288 + 0xC66},
        {1, 7, 12, 0x3634EAA8 - 0x1631},   // tile 12 sounds like tile 2
        {0, 11, 1, 0},
        {0, 1, 13, 0},   // beyond the tables: silent
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSoundFootstepId(c.foot, c.kind, c.tile), c.id)
            << c.foot << " " << c.kind << " " << c.tile;
    EXPECT_EQ(AvSoundFootstepId(1, 7, 12), AvSoundFootstepId(1, 7, 2));
}

TEST(AvSoundIds, IncomingLeadTimeIsTheFlightLessAFifthOfASecondAtLeast100Ms) {
    EXPECT_EQ(AvSoundIncomingDelayMs(1.22f), 1000);
    EXPECT_EQ(AvSoundIncomingDelayMs(0.72f), 500);
    EXPECT_EQ(AvSoundIncomingDelayMs(0.3f), 100);
    EXPECT_EQ(AvSoundIncomingDelayMs(0.0f), 100);
    EXPECT_GT(AvSoundIncomingDelayMs(1e12f), 0);   // no overflow on absurd flights
}

TEST(AvSoundIds, WeaponTypesGiveImpactClasses) {
    const uint32_t classes[14] = {3, 3, 3, 9, 12, 13, 8, 10, 14, 3, 3, 11, 3, 10};
    for (uint32_t type = 0; type < 14; ++type)
        EXPECT_EQ(AvSoundImpactClass(type), classes[type]) << type;
}

using AvSoundTest = AvPeriphTest;

TEST_F(AvSoundTest, AFootstepPlaysTheModelsSoundForItsIdPlain) {
    HModel model = SoundModel("steps.mdl", {{AvSoundFootstepId(0, 2, 2), u"stone.wav"}});
    AvSoundPlayFootstep(model, 0, 0, 12, HERE, false);
    AvSoundPlayFootstep(model, 0, 2, 2, HERE, true);
    AvSoundPlayFootstep(model, 1, 2, 2, HERE, false);   // the other foot: not listed
    const auto plays = TakePlays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_NE(plays[0].file.find("stone.wav"), std::string::npos);
    EXPECT_EQ(plays[0].flags, 0x41u);
    EXPECT_EQ(plays[1].flags, 0x2041u);
}

// The tile type comes from the map's data: one outside the tables is silent, not fatal.
TEST_F(AvSoundTest, AFootstepOnAnUnknownTileIsSilent) {
    HModel model = SoundModel("steps0.mdl", {{AvSoundFootstepId(0, 2, 2), u"stone.wav"}});
    AvSoundPlayFootstep(model, 0, 2, 0, HERE, false);
    AvSoundPlayFootstep(model, 0, 2, 200, HERE, false);
    EXPECT_TRUE(TakePlays().empty());
}

TEST_F(AvSoundTest, ArmourStepsFollowTheSoundQuality) {
    SndSetQuality(0);
    AvSoundPlayArmorStep(1, 0x20, HERE, true);
    EXPECT_TRUE(TakePlays().empty());
    SndSetQuality(1);
    AvSoundPlayArmorStep(1, 0x20, HERE, false);
    EXPECT_TRUE(TakePlays().empty());
    AvSoundPlayArmorStep(1, 0x22, HERE, true);   // 0x20 comes before 0x2
    SndSetQuality(2);
    AvSoundPlayArmorStep(0, 0x242, HERE, false);   // then 0x2
    AvSoundPlayArmorStep(0, 0x1, HERE, false);     // no step bit
    AvSoundPlayArmorStep(2, 0x20, HERE, false);    // no such kind
    EXPECT_EQ(TakeFiles(), (std::vector<std::string>{"230128", "230040"}));
}

TEST_F(AvSoundTest, TheCrowdJoinsFromTheSixteenthImpactInTheWindow) {
    RandSeed(7, 11);
    uint32_t crowdBefore16 = 0, crowdAfter = 0;
    for (uint32_t n = 1; n <= 200; ++n) {
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
        for (const std::string& file : TakeFiles())
            if (file == "78952")
                (n < 16 ? crowdBefore16 : crowdAfter) += 1;
            else
                EXPECT_EQ(file, "78332");
    }
    EXPECT_EQ(crowdBefore16, 0u);
    // One in six of the 185 impacts from the 16th, give or take.
    EXPECT_GT(crowdAfter, 15u);
    EXPECT_LT(crowdAfter, 60u);

    // 12 s later the window starts over: fifteen impacts bring no crowd.
    AvTriggerUpdate(12.0);
    for (uint32_t n = 1; n < 16; ++n)
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
    for (const std::string& file : TakeFiles())
        EXPECT_NE(file, "78952");
}

TEST_F(AvSoundTest, TheWindowSlidesSoOnlyTheLastSixSecondsCount) {
    RandSeed(3, 5);
    // Fifteen impacts at the start, then one each 1.5 s later: the window has slid past them.
    for (uint32_t n = 0; n < 15; ++n)
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
    AvTriggerUpdate(7.0);   // g = 4: one bucket slides out
    for (uint32_t n = 0; n < 40; ++n)
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
    uint32_t crowd = 0;
    for (const std::string& file : TakeFiles())
        crowd += file == "78952";
    // The 15 of the first bucket left; the 16th of the 40 is the first that may add the crowd.
    EXPECT_GT(crowd, 0u);
    RandSeed(3, 5);
    AvTriggerUpdate(12.0);
    for (uint32_t n = 0; n < 15; ++n)
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
    AvTriggerUpdate(7.0);
    for (uint32_t n = 0; n < 15; ++n)
        AvSoundPlayImpact(nullptr, 2, 0x4, HERE, 0.0f, false, false, false);
    for (const std::string& file : TakeFiles())
        EXPECT_NE(file, "78952");
}

TEST_F(AvSoundTest, ImpactsPickAnArmourBitAndFallBackToDefaults) {
    // A single bit takes no random number.
    RandSeed(9, 9);
    const uint32_t first = RandUnsigned();
    RandSeed(9, 9);
    AvSoundPlayImpact(nullptr, 7, 0x100, HERE, 0.0f, true, false, true);
    EXPECT_EQ(RandUnsigned(), first);
    const auto plays = TakePlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].file, "175320");
    EXPECT_EQ(plays[0].flags, 0x2001u);

    AvSoundPlayImpact(nullptr, 9, 0x1, HERE, 0.0f, false, false, false);   // class default
    AvSoundPlayImpact(nullptr, 0, 0x2, HERE, 0.0f, false, false, false);   // class 3's row
    HModel model = SoundModel("hit.mdl", {{0x371374D6, u"thud.wav"}});
    AvSoundPlayImpact(model, 0, 0x2, HERE, 0.0f, false, false, false);
    const auto files = TakeFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "107746");
    EXPECT_EQ(files[1], "78970");
    EXPECT_NE(files[2].find("thud.wav"), std::string::npos);

    // Several bits: each is chosen now and then.
    std::set<std::string> chosen;
    for (uint32_t n = 0; n < 60; ++n) {
        AvTriggerUpdate(13.0);   // keep the crowd out
        AvSoundPlayImpact(nullptr, 1, 0x1 | 0x8 | 0x200, HERE, 0.0f, false, false, false);
        for (const std::string& file : TakeFiles())
            chosen.insert(file);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"79815", "79828", "79839"}));
}

TEST_F(AvSoundTest, ImpactsWithoutArmourAreInvariantViolations) {
    EXPECT_DEATH(AvSoundPlayImpact(nullptr, 1, 0, HERE, 0.0f, false, false, false), "targets");
}
}   // namespace

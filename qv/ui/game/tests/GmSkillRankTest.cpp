// The rank an agent uses a skill at (its attribute, or the player's title tier) and whether the
// current map allows a skill, against scripted character and mission clients.
#include <gtest/gtest.h>

#include <functional>

#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/tests/GmSkillRows.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"

namespace gmskillrank_test {
namespace {

constexpr uint32_t PLAYER = 5, HERO = 6, OTHER = 7;

class GmSkillRankTest : public testing::Test {
protected:
    void SetUp() override {
        m_chars.controlled = PLAYER;
        m_chars.heroes.push_back({1, HERO, 0, 0, 0, 0, 0, 0, 0});
        m_pref.values[34] = 0;   // no sealed deck
    }
    // The player holds the title with points, at the tier, whose rank scale is given.
    void HoldTitle(uint32_t title, uint32_t tier, uint32_t scale) {
        m_chars.titles.resize(title + 1, CharCliTitle{});
        m_chars.titles[title].words[1] = 100;
        m_chars.titles[title].words[2] = tier;
        m_chars.titles[title].words[3] = scale;
    }
    CCharCliFake m_chars;
    CMissionCliFake m_mission;
    CPrefFake m_pref;
};

TEST_F(GmSkillRankTest, AnAttributeSkillTakesTheAgentsCurrentValue) {
    const uint32_t skill = FindSkill(
        [](const ConstSkillData& row) { return row.skillClass == 48 && row.attribute < 51; });
    const uint32_t attribute = ConstSkillGetData(skill)->attribute;
    m_chars.attributes[{HERO, attribute}] = {attribute, 7, 9, 0, 0};
    EXPECT_EQ(SkillGetRankForAgent(skill, HERO), 9u);
    // An agent the server gave no attributes uses it at rank 0.
    EXPECT_EQ(SkillGetRankForAgent(skill, OTHER), 0u);
    const uint32_t plain = FindSkill(
        [](const ConstSkillData& row) { return row.skillClass == 48 && row.attribute == 51; });
    m_chars.attributes[{HERO, 51}] = {51, 7, 9, 0, 0};
    EXPECT_EQ(SkillGetRankForAgent(plain, HERO), 0u);
    EXPECT_DEATH(SkillGetRankForAgent(skill, 0), "agentId");
}

TEST_F(GmSkillRankTest, ATitleSkillTakesThePlayersTierScaledAndOnlyThePlayersOwn) {
    const uint32_t skill =
        FindSkill([](const ConstSkillData& row) { return row.skillClass != 48; });
    const uint32_t title = ConstSkillGetData(skill)->skillClass;
    m_chars.tiers = {{0, 0, nullptr}, {0, 2, nullptr}, {0, 10, nullptr}, {1, 25, nullptr}};
    struct Case {
        uint32_t tier, scale, agent, rank;
    };
    for (const Case& c : {Case{1, 10, PLAYER, 6},     // 2 x 30 / 10
                          Case{2, 10, PLAYER, 15},    // 30, held at the most
                          Case{1, 10, HERO, 0},       // heroes hold no titles
                          Case{1, 10, OTHER, 0},      // nor does anyone but the player
                          Case{3, 10, PLAYER, 0},     // a tier in tenths ranks nothing
                          Case{9, 10, PLAYER, 0},     // a tier never described
                          Case{1, 0, PLAYER, 0}}) {   // no scale
        SCOPED_TRACE(testing::Message() << "tier " << c.tier << " scale " << c.scale);
        HoldTitle(title, c.tier, c.scale);
        EXPECT_EQ(SkillGetRankForAgent(skill, c.agent), c.rank);
    }
    // A title with no points is not held.
    HoldTitle(title, 1, 10);
    m_chars.titles[title].words[1] = 0;
    EXPECT_EQ(SkillGetRankForAgent(skill, PLAYER), 0u);
}

TEST_F(GmSkillRankTest, TheMapsBansComeBeforeItsAllowances) {
    const uint32_t banned =
        FindSkill([](const ConstSkillData& row) { return (row.flags & 0x2080000) != 0; });
    const uint32_t elite = FindSkill([](const ConstSkillData& row) {
        return (row.flags & SKILLFLAG_ELITE) && !(row.flags & 0x2080000);
    });
    m_mission.chapterAccess = 0xFFFFFFFF;
    uint32_t eliteMap = 0, plainMap = 0;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const uint32_t value14 = ConstMissionGetClientData(map)->value14;
        (value14 == 20 ? eliteMap : plainMap) = map;
    }
    EXPECT_EQ(SkillIsUsableHere(0), 1u);
    EXPECT_EQ(SkillIsUsableHere(banned), 1u);
    m_mission.mapFlags = 0x40000;
    EXPECT_EQ(SkillIsUsableHere(banned), 0u);
    m_mission.mapId = 721;   // every skill is open there, but not a banned one
    EXPECT_EQ(SkillIsUsableHere(banned), 0u);
    m_mission.mapFlags = 0;
    m_mission.mapType = 1;
    for (auto [map, usable] : {std::pair{eliteMap, 1u}, std::pair{plainMap, 0u}}) {
        m_mission.mapId = map;
        EXPECT_EQ(SkillIsUsableHere(elite), usable) << "map " << map;
    }
}

TEST_F(GmSkillRankTest, AChaptersSkillNeedsItsChapterInTheMaskThatApplies) {
    const uint32_t skill = FindSkill([](const ConstSkillData& row) {
        return row.chapter == 2 && !(row.flags & (SKILLFLAG_ELITE | 0x2080000));
    });
    m_mission.chapterAccess = 1u << 2;
    EXPECT_EQ(SkillIsUsableHere(skill), 1u);
    m_mission.pvpMode = true;
    EXPECT_EQ(SkillIsUsableHere(skill), 0u);
    m_mission.chapterAccessPvp = 1u << 2;
    EXPECT_EQ(SkillIsUsableHere(skill), 1u);
    m_mission.pvpMode = false;
    m_mission.chapterAccess = 0;
    m_chars.flagBit11 = 1;
    EXPECT_EQ(SkillIsUsableHere(skill), 1u);
    m_chars.flagBit11 = 0;
    EXPECT_EQ(SkillIsUsableHere(skill), 0u);
    m_mission.mapId = 723;   // open maps take any skill
    EXPECT_EQ(SkillIsUsableHere(skill), 1u);
}

TEST_F(GmSkillRankTest, ADeckMapWithASeedTakesTheDecksSkillsAndOnlyThePrimaryElites) {
    constexpr uint32_t SEED = 12345;
    m_mission.mapId = 796;
    m_pref.values[34] = SEED;
    const uint32_t inDeck = FindSkill([](const ConstSkillData& row) {
        return row.chapter && !(row.flags & (SKILLFLAG_ELITE | 0x2480000)) &&
               ConstSealedDeckHasSkill(row.id, SEED, row.profession, false);
    });
    const uint32_t outOfDeck = FindSkill([](const ConstSkillData& row) {
        return row.chapter == 0 && !(row.flags & (SKILLFLAG_ELITE | 0x2480000)) &&
               !ConstSealedDeckHasSkill(row.id, SEED, row.profession, false) &&
               !ConstSealedDeckHasSkill(row.id, SEED, 0, false);
    });
    const uint32_t elite = FindSkill([](const ConstSkillData& row) {
        return (row.flags & SKILLFLAG_ELITE) && row.profession && !(row.flags & 0x2480000);
    });
    EXPECT_EQ(SkillIsUsableHere(inDeck), 1u);      // though no chapter is open
    EXPECT_EQ(SkillIsUsableHere(outOfDeck), 0u);   // though of no chapter
    m_chars.primary = ConstSkillGetData(elite)->profession % 10 + 1;
    EXPECT_EQ(SkillIsUsableHere(elite), 0u);
    // Without a seed the chapters decide.
    m_pref.values[34] = 0;
    EXPECT_EQ(SkillIsUsableHere(outOfDeck), 1u);
    EXPECT_EQ(SkillIsUsableHere(inDeck), 0u);
}

}   // namespace
}   // namespace gmskillrank_test

// The views over the realm's own content: its humanoid, as the realm's fight and walks play it.
#include "qv/agentview/tests/AvPeriphTesting.h"
#include "qv/agentview/tests/AvScratchArchive.h"

namespace {

constexpr uint32_t REALM_PLAYER = 7, REALM_AGENT = 5, REALM_FOE = 6;
constexpr uint32_t FIGHT_SKILL = 32;   // activation 1 s

constexpr uint32_t Unarmed(uint32_t base) {
    return 23u * base + 19u - 0x20000000u;
}

class AvRealmFightTest : public AvPeriphTest {
protected:
    // An empty archive: the skill's effects name archive files.
    void SetUp() override {
        m_archive.Open(m_dir);
        AvPeriphTest::SetUp();
        s_bodyPath = ModelFile("humanoid.mdl", ModelRealmHumanoid(2, 0, u"skin.tex"));
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
    }
    // Frames of the views as the game view runs them: the update, then the collection, which
    // starts the sequences the rows asked for.
    static void Frames(uint32_t count) {
        for (uint32_t frame = 0; frame < count; ++frame) {
            AgentTestSend(AgentRecTime(16));
            AvUpdate(1.0f / 60);
            TArray<HGrModel> models;
            uint32_t first = 0, count = 0;
            AvCollect(1.0f / 60, &models, &first, &count);
        }
    }
    void TearDown() override {
        AvPeriphTest::TearDown();
        m_archive.Close();
    }
    AvScratchArchive m_archive;
    static inline std::u16string s_bodyPath;
};

// The player's own character on an outpost leaves prints as it runs: its run's footstep events
// reach the views.
TEST_F(AvRealmFightTest, TheOwnCharacterRunningLeavesPrints) {
    s_mapKind = 0;
    s_playerId = REALM_PLAYER;
    AvMapInit();   // the views take the map's kind as they start
    MakeAgent(REALM_AGENT, 0, 0);
    AvCharCreatePlayer(REALM_AGENT, 1, REALM_PLAYER);
    Frames(10);
    EXPECT_EQ(AvFootprintCellCount(), 0u);
    AgentMoveTo(REALM_AGENT, AgentPoint{600, 0, 0, 0}, 1.0f, 1, 0);
    Frames(30);
    EXPECT_GT(AvFootprintCellCount(), 0u);
}

// Its run's footstep events play the step sounds the humanoid lists for the ground under the
// foot and the character's profession, one per foot and step, with priority for the own character.
TEST_F(AvRealmFightTest, TheOwnCharacterRunningPlaysItsSteps) {
    // Every step kind and foot on the ground type under the map's start, as the realm lists them.
    const uint32_t tile = MapGetSurfaceType(PathPoint{0, 0, 0, 0}) / 4;
    ASSERT_GE(tile, 1u);
    MdwModel body = ModelRealmHumanoid(2, 0, u"skin.tex");
    for (uint32_t kind = 1; kind <= 10; ++kind)
        for (uint32_t foot = 0; foot < 2; ++foot) {
            body.skeleton.soundFileEvents.push_back(
                {uint32_t(body.soundNames.size()), 0, AvSoundFootstepId(foot, kind, tile)});
            body.soundNames.push_back(u"step" + std::u16string(1, u"LR"[foot]) +
                                      std::u16string(1, char16_t(u'0' + kind - 1)));
        }
    s_bodyPath = ModelFile("stepping.mdl", body);
    s_mapKind = 0;
    s_playerId = REALM_PLAYER;
    AvMapInit();
    MakeAgent(REALM_AGENT, 0, 0);
    AvCharCreatePlayer(REALM_AGENT, 1, REALM_PLAYER);
    AvSetFocus(REALM_AGENT);
    Frames(10);
    (void)TakePlays();
    AgentMoveTo(REALM_AGENT, AgentPoint{600, 0, 0, 0}, 1.0f, 1, 0);
    Frames(60);
    uint32_t steps[2] = {};
    for (const AvPlayRecord& play : TakePlays()) {
        if (play.file.rfind("step", 0) != 0)
            continue;
        ++steps[play.file[4] == 'R'];
        EXPECT_EQ(play.flags, 0x2041u) << play.file;
    }
    EXPECT_GT(steps[0], 0u);
    EXPECT_GT(steps[1], 0u);
}

// The scene's cast finds its rows in the humanoid: casting (row 37) for the activation, then the
// release (row 51); a knock-down falls, and a death dies and stays down.
TEST_F(AvRealmFightTest, TheScenesRowsFindTheHumanoidsSequences) {
    CharView* caster = MakeChar(REALM_AGENT);
    CharView* foe = MakeChar(REALM_FOE, 300, 0);
    Frames(2);
    AvCharAction25(REALM_AGENT, REALM_FOE, FIGHT_SKILL);
    Frames(2);
    EXPECT_EQ(caster->m_animRow, 37u);
    EXPECT_EQ(caster->m_sequenceId, Unarmed(0x3158BD67));
    Frames(60);
    EXPECT_EQ(caster->m_animRow, 51u);
    EXPECT_EQ(caster->m_sequenceId, Unarmed(0x3176ABA3));
    AvCharKnockDown(REALM_FOE, 1.0f);
    Frames(2);
    EXPECT_EQ(foe->m_sequenceId, Unarmed(0x3001EFF5));
    Frames(120);
    AvCharSetStatus(REALM_FOE, AV_CHAR_STATUS_DEAD);
    Frames(2);
    EXPECT_EQ(foe->m_animRow, 62u);
    EXPECT_EQ(foe->m_sequenceId, Unarmed(0x30213BC4));
}

// A body without the cast's rows casts on: the release finds no sequence and plays none, where
// the row's missing index once came back as sequence 65535.
TEST_F(AvRealmFightTest, ACastWithoutItsRowsPlaysNoSequence) {
    s_bodyPath = ModelFile("bare.mdl", Triangle());
    CharView* caster = MakeChar(REALM_AGENT);
    MakeChar(REALM_FOE, 300, 0);
    AvCharAction25(REALM_AGENT, REALM_FOE, FIGHT_SKILL);
    Frames(90);
    EXPECT_EQ(caster->m_sequenceIndex, -1);
}

}   // namespace

// The controlled character's skill use: the target each skill goes to by what suits it, the party
// call, and the character client's answer handed back, against scripted modules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qv/const/ConstSkill.h"
#include "qv/ui/game/view/GmSkillUseInt.h"
#include "qv/ui/game/GmWnd.h"

namespace gmskilluse_test {
namespace {

constexpr uint32_t CONTROLLED = 5;
constexpr uint32_t FOE = 40, FRIEND = 41, GONE = 42;

struct FakeWorld {
    uint32_t skill = 0;   // in every slot; 0 = empty
    std::set<uint32_t> valid = {CONTROLLED, FOE, FRIEND};
    std::set<uint32_t> fitting;
    uint32_t manual = 0, automatic = 0;
    bool callKey = false;
    uint32_t result = 0;
    std::vector<std::string> log;
};
FakeWorld* s_fake;

std::string N(uint32_t v) {
    return std::to_string(v);
}

const GmSkillUseWorld FAKE_WORLD = {
    [] { return CONTROLLED; },
    [](uint32_t, uint32_t, uint32_t* skill, uint32_t* copy) {
        *skill = s_fake->skill;
        *copy = 0;
        return s_fake->skill != 0;
    },
    [](uint32_t kind, uint32_t agent) {
        EXPECT_EQ(kind, ConstSkillGetTargetKind(*ConstSkillGetData(s_fake->skill)));
        return s_fake->fitting.count(agent) ? 1u : 0u;
    },
    [](uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t call) {
        s_fake->log.push_back("use " + N(agent) + " " + N(hotKey) + " " + N(target) + " " +
                              N(call));
        return s_fake->result;
    },
    [](uint32_t agent) { return s_fake->valid.count(agent) ? 1u : 0u; },
    [] { return s_fake->manual; },
    [] { return s_fake->automatic; },
    [](uint32_t agent) { s_fake->log.push_back("manual " + N(agent)); },
    [] { return s_fake->callKey; },
};

// The first skill of the table whose target kind is (or is not) none.
uint32_t SkillWithTarget(bool target) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if ((ConstSkillGetTargetKind(*ConstSkillGetData(skill)) != 0) == target)
            return skill;
    ADD_FAILURE() << "no such skill";
    return 0;
}

class GmSkillUseTest : public testing::Test {
protected:
    void SetUp() override {
        s_fake = &m_world;
        GmSkillUseSetWorld(&FAKE_WORLD);
    }
    void TearDown() override {
        GmSkillUseSetWorld(nullptr);
        s_fake = nullptr;
    }
    FakeWorld m_world;
};

TEST_F(GmSkillUseTest, GoesToTheFirstTargetThatSuitsTheSkill) {
    const uint32_t targeted = SkillWithTarget(true), untargeted = SkillWithTarget(false);
    struct Case {
        const char* what;
        uint32_t skill, manual, automatic;
        std::set<uint32_t> fitting;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"empty slot", 0, FOE, 0, {FOE}, {}},
        {"no target kind ignores the selection", untargeted, FOE, FRIEND, {FOE}, {"use 5 2 0 0"}},
        {"manual fits", targeted, FOE, FRIEND, {FOE, CONTROLLED, FRIEND}, {"use 5 2 40 0"}},
        {"self before automatic", targeted, FOE, FRIEND, {CONTROLLED, FRIEND}, {"use 5 2 5 0"}},
        {"a gone manual is dropped", targeted, GONE, 0, {GONE, CONTROLLED}, {"use 5 2 5 0"}},
        {"automatic fits and becomes manual",
         targeted,
         FOE,
         FRIEND,
         {FRIEND},
         {"use 5 2 41 0", "manual 41"}},
        {"a gone automatic is not used", targeted, FOE, GONE, {GONE}, {"use 5 2 40 0"}},
        {"nothing fits: the valid manual", targeted, FOE, FRIEND, {}, {"use 5 2 40 0"}},
        {"nothing fits, no manual: no target", targeted, GONE, FRIEND, {}, {"use 5 2 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world = FakeWorld();
        m_world.skill = c.skill;
        m_world.manual = c.manual;
        m_world.automatic = c.automatic;
        m_world.fitting = c.fitting;
        EXPECT_EQ(GmSkillUseHotkey(CONTROLLED, 2), 0u);
        EXPECT_EQ(m_world.log, c.want);
    }
}

// The call key tells the party; the character client's refusal reaches the caller.
TEST_F(GmSkillUseTest, PassesTheCallFlagAndTheRefusal) {
    m_world.skill = SkillWithTarget(true);
    m_world.manual = FOE;
    m_world.fitting = {FOE};
    m_world.callKey = true;
    m_world.result = 0xFFFFFFFF;   // refused in an outpost
    EXPECT_EQ(GmSkillUseHotkey(CONTROLLED, 7), 0xFFFFFFFFu);
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"use 5 7 40 1"}));
}

// A skill key without a controlled character (an observer, a map change) does nothing; the
// helper itself is only for the controlled character's eight slots.
TEST_F(GmSkillUseTest, KeyWithoutControlledCharacterDoesNothing) {
    m_world.skill = SkillWithTarget(false);
    GmSkillUse(0, 0);
    GmSkillUse(CONTROLLED + 1, 0);
    EXPECT_TRUE(m_world.log.empty());
    GmSkillUse(CONTROLLED, 0);
    EXPECT_EQ(m_world.log, (std::vector<std::string>{"use 5 0 0 0"}));
    EXPECT_DEATH((void)GmSkillUseHotkey(CONTROLLED, 8), "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    EXPECT_DEATH((void)GmSkillUseHotkey(CONTROLLED + 1, 0),
                 "CharCliAgentGetControlled\\(\\) == agentId");
}

}   // namespace
}   // namespace gmskilluse_test

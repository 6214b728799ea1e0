// The controlled character's skill use: the target each skill goes to by what suits it, the party
// call, and the character client's answer handed back, against scripted modules.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qv/const/ConstSkill.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/ui/game/chat/tests/support/GmChatFake.h"
#include "qv/ui/game/GmWnd.h"

namespace gmskilluse_test {
namespace {

constexpr uint32_t CONTROLLED = 5;
constexpr uint32_t FOE = 40, FRIEND = 41, GONE = 42;

// The character client, the views and the chat as the skill use sees them; the client's uses and
// the views' selection changes go to one log, in order.
struct FakeWorld {
    struct Client : CCharCliFake {
        std::vector<std::string>* log;
        explicit Client(std::vector<std::string>* log) : log(log) { controlled = CONTROLLED; }
        uint32_t CharCliTestTarget(uint32_t kind, uint32_t agent) override {
            EXPECT_EQ(kind, ConstSkillGetTargetKind(*ConstSkillGetData(skill)));
            return CCharCliFake::CharCliTestTarget(kind, agent);
        }
        uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                                 uint32_t call) override {
            CCharCliFake::CharCliUseSkill(agent, hotKey, target, call);
            log->push_back(calls.back());
            return useResult;
        }
    };
    struct Views : CAvFake {
        std::vector<std::string>* log;
        explicit Views(std::vector<std::string>* log) : log(log) {
            valid = {CONTROLLED, FOE, FRIEND};
        }
        void AvSelectSetManual(uint32_t agent) override {
            CAvFake::AvSelectSetManual(agent);
            log->push_back(calls.back());
        }
    };
    std::vector<std::string> log;
    Client client{&log};
    Views views{&log};
    CGmChatFake chat;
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
    void SetUp() override { m_world.emplace(); }
    std::optional<FakeWorld> m_world;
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
        m_world.emplace();
        m_world->client.skill = c.skill;
        m_world->views.manual = c.manual;
        m_world->views.automatic = c.automatic;
        m_world->client.fitting.assign(c.fitting.begin(), c.fitting.end());
        EXPECT_EQ(GmSkillUseHotkey(CONTROLLED, 2), 0u);
        EXPECT_EQ(m_world->log, c.want);
    }
}

// The call key tells the party; the character client's refusal reaches the caller.
TEST_F(GmSkillUseTest, PassesTheCallFlagAndTheRefusal) {
    m_world->client.skill = SkillWithTarget(true);
    m_world->views.manual = FOE;
    m_world->client.fitting = {FOE};
    m_world->chat.announceKey = true;
    m_world->client.useResult = 0xFFFFFFFF;   // refused in an outpost
    EXPECT_EQ(GmSkillUseHotkey(CONTROLLED, 7), 0xFFFFFFFFu);
    EXPECT_EQ(m_world->log, (std::vector<std::string>{"use 5 7 40 1"}));
}

// A skill key without a controlled character (an observer, a map change) does nothing; the
// helper itself is only for the controlled character's eight slots.
TEST_F(GmSkillUseTest, KeyWithoutControlledCharacterDoesNothing) {
    m_world->client.skill = SkillWithTarget(false);
    GmSkillUse(0, 0);
    GmSkillUse(CONTROLLED + 1, 0);
    EXPECT_TRUE(m_world->log.empty());
    GmSkillUse(CONTROLLED, 0);
    EXPECT_EQ(m_world->log, (std::vector<std::string>{"use 5 0 0 0"}));
    EXPECT_DEATH((void)GmSkillUseHotkey(CONTROLLED, 8), "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    EXPECT_DEATH((void)GmSkillUseHotkey(CONTROLLED + 1, 0),
                 "CharCliAgentGetControlled\\(\\) == agentId");
}

}   // namespace
}   // namespace gmskilluse_test

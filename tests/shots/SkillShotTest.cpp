// The player's skills from the number keys on the realm's map, with the keys a player presses:
// Tab picks the wanderer, 1 casts the bar's first skill at it and the realm's wanderer loses
// health; 1 again while the skill recharges goes nowhere. The realm's clock moves with the
// client's steps, and its ticks run on the test's thread.
#include <atomic>
#include <thread>

#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/skillbar/CharCliSkillBar.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/MissionCli.h"
#include "tests/shots/ShotDriver.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmScene.h"

namespace {

// West of the plateau's south-western corner, the wanderer ahead on the right, well within the
// skill's range.
constexpr float SKILL_START_X = 600, SKILL_START_Y = 2100, SKILL_START_FACING = -0.54f;
constexpr uint64_t SKILL_CLOCK_START_MS = 1000;
constexpr uint32_t SKILL_KEY_FIRST = KEY_0 + 1;
// Tab presses to reach the wanderer among the foes in view.
constexpr uint32_t SKILL_TAB_TRIES = 4;

std::atomic<uint64_t> s_skillClockMs{SKILL_CLOCK_START_MS};
uint64_t s_skillSteps = 0;

class SkillShotTest : public ShotTest {
protected:
    // One step of the client and a sixtieth of a second of the realm, whose due ticks go out first.
    void StepBoth() {
        ++s_skillSteps;
        s_skillClockMs = SKILL_CLOCK_START_MS + s_skillSteps * 1000 / SHOT_FRAME_RATE;
        ShotRealmTick(Client());
        Client().Step();
    }
    bool StepBothUntil(const std::function<bool()>& done, uint32_t limit) {
        return ShotStepUntil(done, limit, [this] { StepBoth(); });
    }
    // A key pressed and let go within one step of both.
    void PressKey(uint32_t key) {
        CShotDriver hands(Client());
        hands.KeyDown(key);
        hands.KeyUp(key);
        StepBoth();
    }
    // The wanderer's health as its view shows it (its health bar's fraction); -1 before the view
    // has the wanderer.
    float WandererHealth() {
        float health = -1;
        Client().InContext([&health] {
            if (AvValidate(REALM_WANDERER_AGENT)) {
                AvCharStat stat = {};
                AvCharGetStat(REALM_WANDERER_AGENT, &stat);
                health = stat.fraction;
            }
        });
        return health;
    }
    // What the character client answers a use of slot 0 at the wanderer (0: sent).
    uint32_t DirectUse() {
        uint32_t result = 0;
        Client().InContext([&result] {
            result = CharCliUseSkill(CharCliAgentGetControlled(), 0, REALM_WANDERER_AGENT, 0);
        });
        return result;
    }
    uint32_t Manual() {
        uint32_t manual = 0;
        Client().InContext([&manual] { manual = AvSelectGetManual(); });
        return manual;
    }
    // The recharge the client shows for the bar's first slot, 0 when ready.
    uint32_t FirstSlotRecharge() {
        uint32_t end = 0;
        Client().InContext([&end] {
            CharCliHotKey slot = {};
            if (CharCliHotKeyGet(CharCliCtx().skills, CharCliAgentGetControlled(), 0, &slot))
                end = slot.rechargeEnd;
        });
        return end;
    }
};

TEST_F(SkillShotTest, NumberKeyCastsAtTheTabbedWandererAndRechargeRefusesTheNext) {
    CRealmCharacter& realm = Client().Accounts().Character();
    realm.SetClock([] { return s_skillClockMs.load(); });
    realm.Place(SKILL_START_X, SKILL_START_Y, SKILL_START_FACING);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    Client().Settle();

    // The realm's map is a game map: the character client lets the player use skills there.
    uint32_t mapKind = MISSION_MAPS;
    Client().InContext([&mapKind] { mapKind = MissionCliGetMap(); });
    ASSERT_EQ(mapKind, MISSION_MAP_GAME);
    ASSERT_EQ(realm.State().bar.at(0), REALM_SCENE_SKILL);
    ASSERT_TRUE(StepBothUntil([&] { return WandererHealth() > 0; }, 60));

    for (uint32_t press = 0; press < SKILL_TAB_TRIES && Manual() != REALM_WANDERER_AGENT; ++press)
        PressKey(KEY_TAB);
    ASSERT_EQ(Manual(), REALM_WANDERER_AGENT) << "Tab never picked the wanderer";

    const float before = WandererHealth();
    const RealmCharState first = realm.State();
    PressKey(SKILL_KEY_FIRST);
    ASSERT_TRUE(StepBothUntil([&] { return realm.State().hits > first.hits; }, 60))
        << "the realm never answered the key; it refused " << realm.State().refused - first.refused
        << "; the character client answers a use from slot 0 with " << DirectUse();
    ASSERT_TRUE(StepBothUntil([&] { return FirstSlotRecharge() != CHAR_RECHARGE_READY; }, 60))
        << "the client shows no recharge";

    // Pressed again while it recharges: the client sends nothing (the realm would refuse it), and
    // the realm casts nothing.
    const RealmCharState recharging = realm.State();
    PressKey(SKILL_KEY_FIRST);
    for (uint32_t step = 0; step < 10; ++step)
        StepBoth();
    ASSERT_NE(FirstSlotRecharge(), CHAR_RECHARGE_READY) << "the recharge ended before the press";
    EXPECT_EQ(realm.State().hits, recharging.hits);
    EXPECT_EQ(realm.State().refused, recharging.refused);

    // The first cast's damage shows on the wanderer as its blow lands.
    ASSERT_TRUE(StepBothUntil([&] { return WandererHealth() < before; }, 300))
        << "the wanderer's health stayed " << before;
    EXPECT_LE(WandererHealth(), before - REALM_SCENE_DAMAGE + 1e-4f);
}

}   // namespace

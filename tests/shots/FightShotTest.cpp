// The realm's fight in one frame, compared with a golden PNG beside this file (QV_UPDATE_GOLDEN=1
// rewrites it): the player walks a few steps, leaving prints, and uses a skill at the wanderer
// twice; the frame shows the second projectile with its trail in flight and the first hit's
// damage number still rising. The realm's clock moves with the client's steps, and the realm's
// ticks run on the test's thread, so that the scene's time is the same every run.
#include <atomic>
#include <thread>

#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "net/msg/MsgConn.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstSkill.h"
#include "qv/net/cli/GcGame.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"

// The views' counts (their internal header's names clash with the character client's).
uint32_t AvProjCount();
uint32_t AvFootprintCellCount();

namespace {

// West of the plateau's south-western corner, the wanderer ahead on the right (as the world shot
// stands); the walk goes a little way towards it.
constexpr float FIGHT_START_X = 600, FIGHT_START_Y = 2100, FIGHT_START_FACING = -0.54f;
constexpr float FIGHT_WALK = 120;
constexpr uint64_t FIGHT_CLOCK_START_MS = 1000;
// The first hit has landed and its number rises this long before the second skill goes out.
constexpr uint32_t FIGHT_FIRST_HIT_FRAMES = 150;
// Frames from the second projectile's launch to the picture: about half its flight.
constexpr uint32_t FIGHT_IN_FLIGHT_FRAMES = 20;
constexpr uint32_t SKILL_TYPE_SEPARATE_USE = 14;

std::atomic<uint64_t> s_clockMs{FIGHT_CLOCK_START_MS};
uint64_t s_steps = 0;

bool MapReady() {
    const Map* map = MapIsCreated() ? MapGetCurrent() : nullptr;
    const Terrain* terrain = map ? map->terrain : nullptr;
    return terrain && !terrain->tasks.m_taskCount && !terrain->update.m_installList.Count();
}

class FightShotTest : public ShotTest {
protected:
    // One step of the client and a sixtieth of a second of the realm, whose due ticks go out first.
    void StepBoth() {
        ++s_steps;
        s_clockMs = FIGHT_CLOCK_START_MS + s_steps * 1000 / SHOT_FRAME_RATE;
        ShotRealmTick(Client());
        Client().Step();
    }
    bool StepBothUntil(const std::function<bool()>& done, uint32_t limit) {
        return ShotStepUntil(done, limit, [this] { StepBoth(); });
    }
    // The player's skill at the wanderer, as the client sends it; the realm answers at once.
    void UseSkillAtWanderer(uint32_t skill) {
        CRealmCharacter& realm = Client().Accounts().Character();
        const RealmCharState before = realm.State();
        const uint32_t id = ConstSkillGetData(skill)->type == SKILL_TYPE_SEPARATE_USE
                                ? CHAR_CMD_USE_SKILL_SEPARATE
                                : CHAR_CMD_USE_SKILL;
        Client().InContext([id, skill] {
            const struct {
                uint32_t id, skill, copy, target, value;
            } use = {id, skill, 0, REALM_WANDERER_AGENT, 0};
            MsgConnSend(GcGameGetConnection(), sizeof use, &use);
            MsgConnFlush(GcGameGetConnection());
        });
        const auto end = std::chrono::steady_clock::now() + SHOT_IO_LIMIT;
        while (realm.State().handled == before.handled && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        std::this_thread::sleep_for(SHOT_REALM_DELIVERY);
        const RealmCharState after = realm.State();
        EXPECT_EQ(after.refused, before.refused) << "the realm refused skill " << skill;
    }
    template <typename T>
    T Seen(T (*count)()) {
        T value{};
        Client().InContext([&] { value = count(); });
        return value;
    }
};

TEST_F(FightShotTest, Fight) {
    // The player wears its humanoid, whose run leaves prints.
    Client().Accounts().Character().SetAppearances(true);
    Client().Accounts().Character().SetClock([] { return s_clockMs.load(); });
    Client().Accounts().Character().Place(FIGHT_START_X, FIGHT_START_Y, FIGHT_START_FACING);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    s_seen.ready = MapReady;
    Client().Settle();
    s_seen.ready = nullptr;
    ASSERT_TRUE(s_seen.isReady) << "the map's ground was still streaming in";

    CShotDriver player(Client());
    AgentPoint target;
    ASSERT_TRUE(Ahead(player.Own(), FIGHT_WALK, &target)) << target.x << ", " << target.y;
    Client().InContext([&target] { CharCliGoTo(target); });
    ASSERT_TRUE(StepBothUntil(
        [&] {
            const ShotPose pose = player.Own();
            return std::hypot(pose.at.x - target.x, pose.at.y - target.y) <= WORLD_REACH;
        },
        300))
        << "the walk never ended";
    EXPECT_GT(Seen(AvFootprintCellCount), 0u) << "the walk left no prints";

    const std::vector<uint32_t> bar = Client().Accounts().Character().State().bar;
    // Slot 0 holds the guard's projectile skill; the picture shows two of the others.
    ASSERT_GE(bar.size(), 3u);
    UseSkillAtWanderer(bar[1]);
    for (uint32_t step = 0; step < FIGHT_FIRST_HIT_FRAMES; ++step)
        StepBoth();
    UseSkillAtWanderer(bar[2]);
    ASSERT_TRUE(StepBothUntil([&] { return Seen(AvProjCount) > 0; }, 300))
        << "the second projectile never flew";
    for (uint32_t step = 0; step < FIGHT_IN_FLIGHT_FRAMES; ++step)
        StepBoth();
    EXPECT_GT(Seen(AvProjCount), 0u) << "the projectile landed before the picture";
    s_seen.capture = true;
    Client().Step();
    s_seen.capture = false;
    ExpectGolden("fight", Client().Screen(),
                 "UI state " + std::to_string(Client().State()) + " at frame " +
                     std::to_string(Client().Frame()));
}

}   // namespace

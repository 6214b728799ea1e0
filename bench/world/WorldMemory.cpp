// The client's resident size at the login screen, in the world, and while its character walks in
// circles there: the whole client in-process against the realm (tests/shots/ShotClient.h), its
// frame clock kept to real time so that the realm's copy walks as fast as the client's. Prints
// the figures and fails when the size grew over the second half of the walk by more than
// WORLD_MEMORY_SLACK_KB, where a leak grows with every lap. The size grows once, by 20 to 30 MB,
// when the terrain installs the textures it built for the chunks around the circle and the device
// makes its copies of them; the terrain works within a per-frame budget, so on a loaded machine
// that comes two to four minutes into the walk, and a walk shorter than twice that can fail on it.
// QV_WALK_SECONDS sets how long the character walks (default 120; the player's ten minutes are
// 600). Run a Release build: scripts/world-memory.sh.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/shots/ShotDriver.h"

namespace {

constexpr float WORLD_CIRCLE_RADIUS = 300;
constexpr uint32_t WORLD_CIRCLE_POINTS = 8;
constexpr float WORLD_REACH = 10;
constexpr uint32_t WORLD_MEMORY_SLACK_KB = 2048;
constexpr uint32_t WORLD_WALK_SECONDS = 120;

// The resident size of this process in KB.
uint64_t ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

TEST_F(ShotTest, ResidentSizeStaysWhileTheCharacterWalksInCircles) {
    const char* seconds = getenv("QV_WALK_SECONDS");
    const uint32_t walkSeconds = seconds && *seconds ? uint32_t(atoi(seconds)) : WORLD_WALK_SECONDS;
    ASSERT_EQ(Client().WaitForState(UI_STATE_PREGAME_LOGIN), EWait::REACHED);
    Client().Settle();
    const uint64_t login = ResidentKb();
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    Client().Settle();
    const uint64_t entered = ResidentKb();
    printf("resident: login screen %llu KB, in the world %llu KB\n", (unsigned long long)login,
           (unsigned long long)entered);

    // Round a circle of go-tos, each sent once the last is reached; the frame clock waits for
    // real time so that the realm accepts every step.
    CShotDriver player(Client());
    const AgentPoint centre = player.Own().at;
    const auto begin = std::chrono::steady_clock::now();
    const uint32_t firstFrame = Client().Frame();
    uint64_t afterFirstLap = 0, halfway = 0, last = 0;
    uint32_t point = 0, laps = 0;
    for (;;) {
        const float angle = 6.2831853f * float(point % WORLD_CIRCLE_POINTS) / WORLD_CIRCLE_POINTS;
        AgentPoint target = centre;
        target.x += WORLD_CIRCLE_RADIUS * std::cos(angle);
        target.y += WORLD_CIRCLE_RADIUS * std::sin(angle);
        Client().InContext([&target] { CharCliGoTo(target); });
        const auto legLimit = std::chrono::steady_clock::now() + SHOT_SETTLE_LIMIT;
        for (;;) {
            const AgentPoint at = player.Own().at;
            if (std::hypot(at.x - target.x, at.y - target.y) <= WORLD_REACH ||
                std::chrono::steady_clock::now() > legLimit)
                break;
            const auto due =
                begin + std::chrono::milliseconds(uint64_t(Client().Frame() - firstFrame) * 1000 /
                                                  SHOT_FRAME_RATE);
            std::this_thread::sleep_until(due);
        }
        if (++point % WORLD_CIRCLE_POINTS)
            continue;
        ++laps;
        last = ResidentKb();
        if (laps == 1)
            afterFirstLap = last;
        const double walked =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        printf("resident: lap %u at %.0f s %llu KB\n", laps, walked, (unsigned long long)last);
        fflush(stdout);
        if (!halfway && walked >= walkSeconds / 2.0)
            halfway = last;
        if (walked >= walkSeconds)
            break;
    }
    printf(
        "resident: login screen %llu KB, in the world %llu KB, after the first lap %llu KB, "
        "halfway %llu KB, after %u laps %llu KB\n",
        (unsigned long long)login, (unsigned long long)entered, (unsigned long long)afterFirstLap,
        (unsigned long long)halfway, laps, (unsigned long long)last);
    EXPECT_LE(last, halfway + WORLD_MEMORY_SLACK_KB);
    EXPECT_EQ(player.Realms().refused, 0u);
}

}   // namespace

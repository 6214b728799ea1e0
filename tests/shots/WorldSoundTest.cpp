// The world's sounds heard by the whole client in the realm, on the capture output: the realm's
// bell, which its game server rings every 30 s, is louder 100 units off than 300 units off, and
// louder on the side of the camera it stands on; the character's steps play their sounds as it
// walks. The realm's clock moves with the client's steps (and skips ahead to a ring while the
// character stands), so that a walk takes as many steps as it takes time; the capture mixes a
// sixtieth of a second a step, on a sound clock that moves with the steps.
#include <cmath>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/services/PostProc.h"
#include "engine/sound/Snd.h"
#include "engine/sound/SndInt.h"
#include "platform/sound/DsKit.h"
#include "platform/sound/FmodKit.h"
#include "platform/sound/SoundMix.h"
#include "qv/pref/Pref.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmPath.h"
#include "tools/sound/SoundRealm.h"

namespace {

constexpr uint32_t SOUND_RATE = 44100;
constexpr uint32_t SOUND_FRAMES_PER_STEP = SOUND_RATE / SHOT_FRAME_RATE;
// The bell's tone and how long a stroke is measured: its loudest second.
constexpr double BELL_HZ = 523.25;
constexpr uint32_t BELL_STEPS = SHOT_FRAME_RATE;
// Real time a ring may take to come.
constexpr auto BELL_WAIT = std::chrono::seconds(60);
// The steps a walk may take: five seconds on the clocks, several times the longest walk here.
constexpr uint32_t SOUND_WALK_STEPS = 5 * SHOT_FRAME_RATE;
// How near a walk ends to its target.
constexpr float SOUND_WALK_REACH = 10;
// The character's places: the bell about 300 units to its side, then 100; it faces along x
// there, as the walk's last leg from TURN_X turns it.
constexpr float TURN_X = REALM_BELL_X - 20;
// A walk long enough to run: away west, short of the realm's round.
constexpr float WEST_X = REALM_BELL_X - 450;
constexpr float NEAR_X = REALM_BELL_X, NEAR_Y = REALM_BELL_Y - 100;
constexpr float FAR_X = REALM_BELL_X, FAR_Y = REALM_BELL_Y - 300;

std::atomic<uint32_t> s_soundMs{1000};
// The realm's clock, which the test moves with the client's steps.
std::atomic<uint64_t> s_realmMs{1000};
uint32_t SoundClock() {
    return s_soundMs;
}

// The plays the sound system was asked for, as archive file ids.
std::mutex s_playsLock;
std::vector<uint32_t> s_plays;
void RecordPlay(const char16_t* path, uint32_t, const float*, float) {
    std::lock_guard<std::mutex> hold(s_playsLock);
    s_plays.push_back(ExtractArchiveFileId(path, nullptr));
}
size_t PlaysOf(std::initializer_list<uint32_t> files) {
    std::lock_guard<std::mutex> hold(s_playsLock);
    size_t count = 0;
    for (uint32_t play : s_plays)
        count += std::find(files.begin(), files.end(), play) != files.end();
    return count;
}

// The power of one frequency in one channel of captured stereo (the Goertzel filter).
double ChannelPower(const std::vector<int16_t>& stereo, uint32_t channel, double hz) {
    const size_t frames = stereo.size() / 2;
    const double k = 2 * std::cos(6.283185307179586 * hz / SOUND_RATE);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = stereo[2 * i + channel] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(frames * frames);
}

struct Stroke {
    double left = 0, right = 0;
};

class WorldSoundTest : public ShotTest {
protected:
    void SetUp() override {
        // Whichever device the client opens mixes into memory.
        FkTestSettings fmod = FkDefaultSettings();
        fmod.capture = true;
        FkTestSet(fmod);
        DsTestSettings ds;
        ds.capture = true;
        DsTestSet(ds);
        SndSetClock(SoundClock);
        SndSetPlayObserver(RecordPlay);
        ShotTest::SetUp();
        // Nothing here looks at the frames: the post-processing passes go off, as the graphics
        // options turn them off, and each step draws the plain scene.
        Client().InContext([] {
            if (PostProcGetSetting())
                PostProcShutdown();
            PrefSetFlag(PREF_FLAG_POST_PROCESS, 0);
        });
    }

    // One step of the client and a sixtieth of a second of the realm, whose due ticks go out
    // first, with the client's sound mixed; kept only while measuring.
    void StepMixed(bool keep) {
        s_realmMs += 1000 / SHOT_FRAME_RATE;
        ShotRealmTick(Client());
        Client().Step();
        s_soundMs += 1000 / SHOT_FRAME_RATE;
        MixCaptureAdvance(SOUND_FRAMES_PER_STEP);
        if (!keep)
            (void)MixCaptureTake();
    }
    bool StepMixedUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (!Client().Running() || std::chrono::steady_clock::now() > end)
                return false;
            StepMixed(false);
        }
        return true;
    }
    // Waits for the realm's next ring and measures the stroke's tone on either side, less what
    // the same span holds after the stroke died away.
    Stroke NextStroke() {
        // The realm's clock skips to a few ticks before the ring, while the character stands.
        CRealmCharacter& realm = Client().Accounts().Character();
        const uint32_t now = realm.AgentTime();
        const uint32_t ring = (now / REALM_BELL_PERIOD_MS + 1) * REALM_BELL_PERIOD_MS;
        s_realmMs += ring - now - 3 * REALM_AGENT_TICK_MS;
        const size_t rung = PlaysOf({SOUND_REALM_BELL});
        EXPECT_TRUE(StepMixedUntil([&] { return PlaysOf({SOUND_REALM_BELL}) > rung; }, BELL_WAIT))
            << "the bell never rang";
        (void)MixCaptureTake();
        for (uint32_t step = 0; step < BELL_STEPS; ++step)
            StepMixed(true);
        const std::vector<int16_t> stroke = MixCaptureTake();
        for (uint32_t step = 0; step < SHOT_FRAME_RATE * 2; ++step)
            StepMixed(false);
        for (uint32_t step = 0; step < BELL_STEPS; ++step)
            StepMixed(true);
        const std::vector<int16_t> after = MixCaptureTake();
        return {ChannelPower(stroke, 0, BELL_HZ) - ChannelPower(after, 0, BELL_HZ),
                ChannelPower(stroke, 1, BELL_HZ) - ChannelPower(after, 1, BELL_HZ)};
    }
    // Where the bell stands across the camera's view: above 0 on its right.
    float BellAcrossView() {
        Vector3 bell = {REALM_BELL_X, REALM_BELL_Y, 0};
        Client().InContext([&bell] {
            bell.z = MapGetAltitude(PathPoint{bell.x, bell.y, 0, 0}, 0.0f);
            GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &bell);
        });
        return bell.x;
    }
    // A walk takes the steps its length takes on the clocks, however slowly the machine draws them.
    bool WalkTo(float x, float y) {
        CShotDriver player(Client());
        const AgentPoint target = {x, y, 0, 0};
        Client().InContext([&target] { CharCliGoTo(target); });
        auto reached = [&] {
            const ShotPose pose = player.Own();
            return std::hypot(pose.at.x - x, pose.at.y - y) <= SOUND_WALK_REACH;
        };
        return ShotStepUntil([&] { return !Client().Running() || reached(); }, SOUND_WALK_STEPS,
                             [this] { StepMixed(false); }) &&
               reached();
    }
};

TEST_F(WorldSoundTest, TheBellIsLouderNearAndOnItsSideAndStepsSound) {
    for (auto [x, y] :
         {std::pair{NEAR_X, NEAR_Y}, std::pair{FAR_X, FAR_Y}, std::pair{TURN_X, NEAR_Y},
          std::pair{TURN_X, FAR_Y}, std::pair{WEST_X, NEAR_Y}})
        ASSERT_TRUE(RealmPathIsWalkable(x, y)) << x << ", " << y;
    // Facing west, where the first walk goes.
    Client().Accounts().Character().SetClock([] { return s_realmMs.load(); });
    Client().Accounts().Character().Place(NEAR_X, NEAR_Y, 3.1415927f);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    Client().Settle();

    // A walk away, its steps sounding on the way; then 300 units from the bell, facing along x.
    const size_t steps = PlaysOf({SOUND_REALM_STEP_SOFT, SOUND_REALM_STEP_HARD});
    ASSERT_TRUE(WalkTo(WEST_X, NEAR_Y));
    EXPECT_GE(PlaysOf({SOUND_REALM_STEP_SOFT, SOUND_REALM_STEP_HARD}), steps + 2)
        << "the walk played no steps";
    ASSERT_TRUE(WalkTo(TURN_X, FAR_Y));
    ASSERT_TRUE(WalkTo(FAR_X, FAR_Y));
    ASSERT_TRUE(StepMixedUntil(CCameraStill(Client()), SHOT_CAMERA_REST_LIMIT));
    const Stroke farStroke = NextStroke();

    // Back, the bell 100 units to the side: louder, and louder on the side the camera sees it.
    ASSERT_TRUE(WalkTo(TURN_X, NEAR_Y));
    ASSERT_TRUE(WalkTo(NEAR_X, NEAR_Y));
    ASSERT_TRUE(StepMixedUntil(CCameraStill(Client()), SHOT_CAMERA_REST_LIMIT));
    const float across = BellAcrossView();
    ASSERT_GT(std::fabs(across), 50.0f);
    const Stroke nearStroke = NextStroke();
    const double nearSide = across > 0 ? nearStroke.right : nearStroke.left;
    const double otherSide = across > 0 ? nearStroke.left : nearStroke.right;
    EXPECT_GT(nearSide, 1.2 * otherSide)
        << "the bell stands on the camera's " << (across > 0 ? "right" : "left");
    EXPECT_GT(otherSide, 0.0) << nearStroke.left << " " << nearStroke.right;
    EXPECT_GT(nearStroke.left + nearStroke.right, 1.2 * (farStroke.left + farStroke.right))
        << nearStroke.left << " " << nearStroke.right << " against " << farStroke.left << " "
        << farStroke.right;
    EXPECT_GT(farStroke.left + farStroke.right, 0.0);
}

}   // namespace

// Walking against a recording character client on a manual clock: ground clicks, the held-button
// steering, walking keys with the double tap, the analog stick and the message throttles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/agent/tests/support/AgentFake.h"
#include "engine/event/tests/support/EventFake.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/support/GrFake.h"
#include "engine/map/Map.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/walk/GmWalkInt.h"

namespace {

// The player and agent ids differ on purpose of the checks: FakePlayerAgent maps 5 to 7 and
// everything else to 0, and only agent 7 is valid, so passing one id where the other belongs finds
// no agent.
constexpr uint32_t WALK_PLAYER = 5;
constexpr uint32_t WALK_AGENT = 7;

// A client-to-server message as the character client would send it.
struct Sent {
    uint32_t id;   // 59 steer, 60 go to, 69 position, 70 move to
    float x, y;    // the position (59, 69) or the target (60, 70)
    int32_t plane;
    float dx = 0, dy = 0;   // 59: the look-ahead vector
    uint32_t kind = 0;      // 59: the move kind
};

// The character client, agents, map, camera, keys and clock as the walking code sees them.
struct WalkFakeWorld {
    // Milliseconds. Time stands still unless a test moves it, so intervals such as 750 ms are
    // exact to the frame.
    uint32_t now = 1000;
    bool agentValid = true;
    AgentPoint position = {1000, 1000, 0, 0};
    Vector2 facing = {1, 0};
    std::vector<Vector2> facings;   // every facing handed over
    std::vector<float> turns;       // every turning rate handed over
    std::vector<Sent> sent;
    uint32_t localSteers = 0;   // direction moves without a message
    AgentPoint lastSync = AGENT_INVALID_POSITION;
    Vector3 velocity = {0, 0, 0};
    uint32_t halted = 0;
    std::vector<AgentPoint> cursors;
    bool groundHit = true;
    std::vector<MapStartPoint> startPoints;
    Vector3 cameraDir = {0, 1, 0.3f};
    bool freeLook = false;
    // Holds the last value given for each mode. A mode that was not switched has no entry, which
    // is what count() tests; reading with [] adds an entry of 0, so the order of such checks
    // matters.
    std::map<uint32_t, uint32_t> modes;
    std::vector<std::pair<uint32_t, uint32_t>> modeSwitches;
    uint32_t noteWalks = 0;
    // The operating system keys bound to each walking command. The values stored in held are these
    // keys, not the commands.
    std::map<uint32_t, std::vector<uint32_t>> bindings = {{145, {'A'}}, {146, {'D'}}, {162, {'Q'}},
                                                          {163, {'E'}}, {172, {'S'}}, {173, {'W'}}};
    std::set<uint32_t> held;   // the held-key table
    std::vector<std::string> timers;
};
// The free functions below reach the running test's world through this pointer. The fixture sets
// it first and clears it last, so a fake called outside a fixture test would go through null.
WalkFakeWorld* s_walkFake;

uint32_t FakePlayerAgent(uint32_t player) {
    return player == WALK_PLAYER ? WALK_AGENT : 0;
}
// Numbers the eight directions from the signs of two axes: a is forward or back, b is sideways
// with negative for left. Forward and left (1, -1) gives 2, back alone (-1, 0) gives 4 and left
// alone (0, -1) gives 7. With both at zero the result is 1, like plain forward.
uint32_t MoveKind(int32_t a, int32_t b) {
    if (a > 0)
        return b < 0 ? 2 : b == 0 ? 1 : 3;
    if (a == 0)
        return b < 0 ? 7 : b == 0 ? 1 : 8;
    return b < 0 ? 5 : b == 0 ? 4 : 6;
}
void FakeGoTo(const AgentPoint& p) {
    s_walkFake->sent.push_back({60, p.x, p.y, p.plane});
}
// A steer without the send flag moves the character locally and is just counted. One with it is
// logged with direction times scale, so a unit direction at scale 768 appears as a vector 768
// long.
void FakeSteer(const float dir[2], float scale, int32_t a, int32_t b, uint32_t send) {
    if (!send) {
        ++s_walkFake->localSteers;
        return;
    }
    const AgentPoint& p = s_walkFake->position;
    s_walkFake->sent.push_back(
        {59, p.x, p.y, p.plane, dir[0] * scale, dir[1] * scale, MoveKind(a, b)});
}
void FakeTurn(float rotation) {
    s_walkFake->turns.push_back(rotation);
}
// Keeps the current facing, which FakeGetMoveDirection hands back, and also the full history, so
// tests can look at the first or last turn of the character.
uint32_t FakeMove(const float dir[2]) {
    s_walkFake->facing = {dir[0], dir[1]};
    s_walkFake->facings.push_back(s_walkFake->facing);
    return 0;
}
void FakeGetMoveDirection(float out[2]) {
    out[0] = s_walkFake->facing.x;
    out[1] = s_walkFake->facing.y;
}
uint32_t FakeHalted() {
    return s_walkFake->halted;
}
// Sends the position only when it moved a unit or changed plane since the last sync.
void FakeSync() {
    const AgentPoint& p = s_walkFake->position;
    AgentPoint& last = s_walkFake->lastSync;
    if (std::fabs(p.x - last.x) < 1 && std::fabs(p.y - last.y) < 1 && p.plane == last.plane)
        return;
    // Updated only when something is sent, so small steps add up: 0.6 units stay silent, and
    // another 0.6 in the same direction make 1.2 and are sent. Tests that expect a position
    // message on stopping move the character first for this reason.
    last = p;
    s_walkFake->sent.push_back({69, p.x, p.y, p.plane});
}
void FakeSendMoveTo(const AgentPoint& p) {
    s_walkFake->sent.push_back({70, p.x, p.y, p.plane});
}
uint32_t FakeAgentValid(uint32_t agent) {
    return agent == WALK_AGENT && s_walkFake->agentValid;
}
AgentPoint* FakeAgentPosition(AgentPoint* out, uint32_t) {
    *out = s_walkFake->position;
    return out;
}
void FakeVelocity(Vector3* out, uint32_t) {
    *out = s_walkFake->velocity;
}
void FakeCursor(const AgentPoint& p) {
    s_walkFake->cursors.push_back(p);
}
// A camera straight above the origin looking down: the pointer (x, y) lies over the ground point
// (1000 x, 1000 y) + the agent's start.
Vector3* FakeUnproject(Vector3* out, float x, float y, bool far) {
    *out = {1000 + 1000 * x, 1000 + 1000 * y, far ? 100.0f : -3000.0f};
    return out;
}
// Intersects with the flat ground at z = 0, where a growing z points down, so a ray with no
// downward part misses. From z = -3000 with a step of 3100 in z, t is about 0.97. The plane is 2,
// unlike the character's own 0, which shows whether a target takes its plane from the hit.
bool FakeIntersect(const Vector3& start, const Vector3& dir, Vector3* hit, uint32_t* plane) {
    if (!s_walkFake->groundHit || dir.z <= 0)
        return false;
    const float t = -start.z / dir.z;
    *hit = {start.x + dir.x * t, start.y + dir.y * t, 0};
    *plane = 2;
    return true;
}
// Knows points of type 1 alone and answers null past the end of the list, the case the developer
// test reaches with index 2 of two points.
const MapStartPoint* FakeStartPoint(uint32_t type, uint32_t index) {
    return type == 1 && index < s_walkFake->startPoints.size() ? &s_walkFake->startPoints[index]
                                                               : nullptr;
}
void FakeCamDirection(Vector3* out, bool) {
    *out = s_walkFake->cameraDir;
}
// Stored twice because tests ask two questions: the state a mode is in now, and how many switches
// it took to get there.
void FakeCamSetMode(uint32_t mode, uint32_t on) {
    s_walkFake->modes[mode] = on;
    s_walkFake->modeSwitches.push_back({mode, on});
}
bool FakeFreeLook() {
    return s_walkFake->freeLook;
}
void FakeNoteWalk() {
    ++s_walkFake->noteWalks;
}
// Works as an iterator: the caller starts its index at 0 and each call returns one key and moves
// the index on, until 0 says there are no more. A command without bindings gets an empty list from
// the map and ends at once.
uint32_t FakeEnumKeys(uint32_t token, uint32_t* index, uint32_t* osKey) {
    const auto& keys = s_walkFake->bindings[token];
    if (*index >= keys.size())
        return 0;
    *osKey = keys[(*index)++];
    return 1;
}
uint32_t FakeKeyDown(uint32_t key) {
    return s_walkFake->held.count(key);
}
// Only logs the request, as "set 1 200" for parameter 1 and 0.2 seconds; rounding keeps a float
// just under a whole millisecond from losing one. No timer fires by itself here, so a test that
// needs an expiry calls the handler.
void FakeSetTimer(float seconds, FEventHandler, uintptr_t param) {
    s_walkFake->timers.push_back("set " + std::to_string(param) + " " +
                                 std::to_string(int(std::lround(seconds * 1000))));
}
void FakeKillTimer(FEventHandler, uintptr_t param) {
    s_walkFake->timers.push_back("kill " + std::to_string(param));
}
uint32_t FakeNow() {
    return s_walkFake->now;
}

// The modules' fakes, answering from the world above.
struct WalkClient : CCharCliFake {
    uint32_t CharCliPlayerGetAgent(uint32_t player) override { return FakePlayerAgent(player); }
    void CharCliGoTo(const AgentPoint& point) override { FakeGoTo(point); }
    void CharCliSteer(const float dir[2], float scale, int32_t a, int32_t b,
                      uint32_t send) override {
        FakeSteer(dir, scale, a, b, send);
    }
    void CharCliTurn(float rotation) override { FakeTurn(rotation); }
    uint32_t CharCliMove(const float dir[2]) override { return FakeMove(dir); }
    void CharCliGetMoveDirection(float out[2]) override { FakeGetMoveDirection(out); }
    uint32_t CharCliIsHalted() override { return FakeHalted(); }
    void CharCliSyncPosition() override { FakeSync(); }
    void CharCliSendMoveTo(const AgentPoint& point) override { FakeSendMoveTo(point); }
};
struct WalkViews : CAvFake {
    void AvGetVelocity(Vector3* out, uint32_t agent) override { FakeVelocity(out, agent); }
    void AvSetTargetCursor(const AgentPoint& point) override { FakeCursor(point); }
};
struct WalkCamera : CGmCamFake {
    void GmCamGetDirection(Vector3* out, bool reverse) override { FakeCamDirection(out, reverse); }
    void GmCamSetMode(uint32_t mode, uint32_t on) override { FakeCamSetMode(mode, on); }
    bool GmCamIsFreeLook() override { return FakeFreeLook(); }
    void GmCamNoteWalk() override { FakeNoteWalk(); }
};
struct WalkAgents : CAgentFake {
    uint32_t AgentIsValid(uint32_t agent) override { return FakeAgentValid(agent); }
    AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent) override {
        return FakeAgentPosition(out, agent);
    }
};
struct WalkTransforms : CGrFake {
    Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) override {
        // The leading :: picks the renderer's free function. Without it the name would find this
        // very override and call itself without end.
        return real ? ::GrTransformUnprojectPoint(out, x, y, far) : FakeUnproject(out, x, y, far);
    }
    bool real = false;   // the renderer's own unprojection
};
struct WalkMap : CMapFake {
    bool MapIntersectSegment(const Vector3& start, const Vector3& dir, Vector3* hit,
                             uint32_t* plane) override {
        return FakeIntersect(start, dir, hit, plane);
    }
    const MapStartPoint* MapGetStartPoint(uint32_t type, uint32_t index) override {
        return FakeStartPoint(type, index);
    }
};
struct WalkBindings : CFrameFake {
    uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* index, uint32_t* osKey) override {
        return FakeEnumKeys(token, index, osKey);
    }
};
struct WalkEvents : CEventFake {
    uint32_t EvtOsIsKeyDown(uint32_t key) override { return FakeKeyDown(key); }
    void EventSetTimer(float seconds, FEventHandler handler, uintptr_t param) override {
        FakeSetTimer(seconds, handler, param);
    }
    void EventKillTimer(FEventHandler handler, uintptr_t param) override {
        FakeKillTimer(handler, param);
    }
    uint32_t TimeGetMs() override { return FakeNow(); }
};

class GmWalkTest : public ::testing::Test {
protected:
    // The pointer comes first because WalkReset can call into the fakes. The walking state lives
    // outside the fixture and would carry over between tests, so it is reset both here and in
    // TearDown, there again before the pointer is cleared.
    void SetUp() override {
        s_walkFake = &m_world;
        WalkReset();
        WalkSetPlayer(WALK_PLAYER);
    }
    void TearDown() override {
        WalkReset();
        s_walkFake = nullptr;
    }

    // Frames of ms each on the clock, each followed by the view's update.
    void Run(uint32_t ms, uint32_t frame = 16) {
        // Whole frames, so the time is rounded up: Run(736) is exactly 46 frames, but Run(100) is
        // seven frames and 112 ms. The clock moves before each update, which therefore sees the
        // new time.
        for (uint32_t t = 0; t < ms; t += frame) {
            m_world.now += frame;
            WalkUpdate(float(frame) / 1000);
        }
    }
    // Also requires that walking claims the command. Commands it should leave to others have to
    // call WalkKeyDown or WalkKeyUp directly.
    void Key(uint32_t command, bool down = true) {
        uint32_t handled = 0;
        if (down)
            WalkKeyDown(command, &handled);
        else
            WalkKeyUp(command, &handled);
        EXPECT_EQ(handled, 1u) << command;
    }
    // Empties the log as it reads it, so each call covers what was sent since the last one. Count
    // leaves the log as it is.
    std::vector<uint32_t> TakeIds() {
        std::vector<uint32_t> ids;
        for (const Sent& s : m_world.sent)
            ids.push_back(s.id);
        m_world.sent.clear();
        return ids;
    }
    uint32_t Count(uint32_t id) const {
        uint32_t n = 0;
        for (const Sent& s : m_world.sent)
            n += s.id == id;
        return n;
    }
    static const GmWalkState& State() { return GmWalkGetState(); }

    // Declared before the fakes, so it is destroyed after them and outlives everything that
    // answers from it.
    WalkFakeWorld m_world;
    WalkClient m_client;
    WalkViews m_views;
    WalkCamera m_camera;
    WalkAgents m_agents;
    WalkTransforms m_transforms;
    WalkMap m_map;
    WalkBindings m_bindings;
    WalkEvents m_events;
};

using Ids = std::vector<uint32_t>;

// ---- The mouse ----

TEST_F(GmWalkTest, AGroundClickGoesToThePointOnceAndWalksOnAfterAShortRelease) {
    // The fake pointer maps to (1000 + 250, 1000 - 500), which is the target (1250, 500) expected
    // below.
    WalkPressGround({0.25f, -0.5f});
    WalkSetMouseButtons(1, 1);
    ASSERT_EQ(m_world.sent.size(), 1u);
    const Sent& go = m_world.sent[0];
    EXPECT_EQ(go.id, 60u);
    EXPECT_NEAR(go.x, 1250, 0.01);
    EXPECT_NEAR(go.y, 500, 0.01);
    EXPECT_EQ(go.plane, 2);
    ASSERT_EQ(m_world.cursors.size(), 1u);
    EXPECT_NEAR(m_world.cursors[0].x, 1250, 0.01);
    m_world.sent.clear();

    // Released after 500 ms, short of the 750 that turn a held button into steering, so this
    // counts as a click and the walk goes on.
    Run(500);
    WalkReleaseLeft();
    WalkSetMouseButtons(0, 0);
    Run(1000);
    // Nothing stops the walk to the point, and the same point is not asked for again.
    WalkPressGround({0.25f, -0.5f});
    WalkReleaseLeft();
    EXPECT_EQ(TakeIds(), Ids{});
    EXPECT_EQ(m_world.modes[6], 0u);

    // Over the sky the press walks nowhere.
    m_world.groundHit = false;
    WalkPressGround({0.1f, 0.1f});
    EXPECT_EQ(TakeIds(), Ids{});
    // The repeated press put the cursor down a second time although it sent no message; the press
    // over the sky added none.
    EXPECT_EQ(m_world.cursors.size(), 2u);
}

TEST_F(GmWalkTest, TheGroundUnderThePointerComesFromTheRenderersUnprojection) {
    m_transforms.real = true;
    // The transforms are global to the renderer, so they are reset before and after. The second
    // reset stands ahead of the assertions, because a failing ASSERT leaves the test at once and
    // would skip it.
    GrTestResetTransforms();
    // Looking straight down from 2000 units above (1500, 800), a square view 1 radian high.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10000, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {1500, 800, -2000}, {1500, 800, 0}, {0, 1, 0});
    WalkPressGround({0, 0});
    WalkPressGround({0, 0.5f});
    GrTestResetTransforms();
    ASSERT_EQ(m_world.sent.size(), 2u);
    EXPECT_NEAR(m_world.sent[0].x, 1500, 0.5);
    EXPECT_NEAR(m_world.sent[0].y, 800, 0.5);
    // Half way up the view: tan(0.5) / 2 of the height along the view's up direction.
    EXPECT_NEAR(m_world.sent[1].x, 1500, 0.5);
    // The view is 1 radian high, so its upper half spans 2000 * tan(0.5), about 1093 units on the
    // ground. Half of that is about 546, which puts the point near y = 1346.
    EXPECT_NEAR(m_world.sent[1].y, 800 + 2000 * std::tan(0.5f) / 2, 1);
}

TEST_F(GmWalkTest, AHeldButtonSteersAfter750MsAtMostEvery100MsAndTheReleaseStops) {
    // Flattened and normalised, this is (3, 4) / 5 = (0.6, 0.8), the facing the release has to
    // leave behind.
    m_world.cameraDir = {3, 4, 1};
    WalkPressGround({0.5f, 0});
    WalkSetMouseButtons(1, 1);
    m_world.sent.clear();

    // 46 frames of 16 ms; the next one reaches 752 ms and is the first past the limit.
    Run(736);   // just short of 750 ms
    EXPECT_EQ(TakeIds(), Ids{});
    EXPECT_EQ(m_world.modes.count(6), 0u);
    Run(16);
    ASSERT_EQ(m_world.sent.size(), 1u);
    const Sent steer = m_world.sent[0];
    EXPECT_EQ(steer.id, 59u);
    EXPECT_EQ(steer.kind, 1u);
    // Toward the ground under the pointer, 768 units ahead (within the fast square root).
    EXPECT_NEAR(std::hypot(steer.dx, steer.dy), 768, 768 * 0.01);
    // The pointer lies over (1500, 1000) and the character stands at (1000, 1000), so the way
    // there runs along x at angle 0.
    EXPECT_NEAR(std::atan2(steer.dy, steer.dx), 0, 0.01);
    EXPECT_EQ(m_world.modes[6], 1u);
    m_world.sent.clear();

    // The pointer wanders: each step aims anew, ten a second at most.
    for (int i = 0; i < 60; ++i) {
        WalkMouseMove({0.5f * std::cos(i * 0.1f), 0.5f * std::sin(i * 0.1f)});
        Run(16);
    }
    // The loop lasts 960 ms. With 16 ms frames the 100 ms limit is first passed after 112, and 960
    // / 112 gives a little over 8 messages.
    EXPECT_GE(Count(59), 8u);
    EXPECT_LE(Count(59), 10u);
    m_world.sent.clear();

    // Without a move the position sync would stay silent, and the stop could not be seen in the
    // log.
    m_world.position = {1200, 1300, 0, 0};
    WalkReleaseLeft();
    WalkSetMouseButtons(0, 0);
    EXPECT_EQ(TakeIds(), Ids{69});
    EXPECT_EQ(m_world.modes[6], 0u);
    ASSERT_FALSE(m_world.facings.empty());
    EXPECT_NEAR(m_world.facings.back().x, 0.6f, 1e-5);
    EXPECT_NEAR(m_world.facings.back().y, 0.8f, 1e-5);
    Run(500);
    EXPECT_EQ(TakeIds(), Ids{});
}

TEST_F(GmWalkTest, ARightOrMiddlePressWhileSteeringEndsTheSteering) {
    for (uint32_t other : {2u, 4u}) {
        // The height differs between the two rounds (0.2 and 0.4), because a press on the point
        // last asked for would be dropped as a repeat.
        WalkPressGround({0.5f, 0.1f * float(other)});
        WalkSetMouseButtons(1, 1);
        Run(800);
        ASSERT_EQ(m_world.modes[6], 1u);
        m_world.sent.clear();
        m_world.position.x += 10;
        // The left button is still held, so the message and the mode switch come from the second
        // button alone and not from a release.
        WalkSetMouseButtons(1 | other, 1);
        EXPECT_EQ(TakeIds(), Ids{69}) << other;
        EXPECT_EQ(m_world.modes[6], 0u);
        WalkReleaseLeft();
        WalkSetMouseButtons(0, 0);
        Run(100);
        m_world.sent.clear();
    }
}

TEST_F(GmWalkTest, BothButtonsWalkForwardAndReleasingOneStops) {
    // The character starts out facing (1, 0), so the turn to (0, 1) checked below is a real
    // change.
    m_world.cameraDir = {0, 1, 0};
    WalkSetMouseButtons(4, 1);
    WalkPressBoth();
    Run(16);
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0].id, 59u);
    EXPECT_EQ(m_world.sent[0].kind, 1u);
    EXPECT_NEAR(m_world.sent[0].dy, 768, 8);
    // The first movement turned the character along the camera.
    EXPECT_NEAR(m_world.facings.front().y, 1, 1e-5);
    m_world.sent.clear();
    m_world.position.y += 50;
    // Leaves the left button down. One button is not enough to walk on, and the moved position
    // makes the stop visible as a single 69.
    WalkSetMouseButtons(1, 0);
    Run(16);
    EXPECT_EQ(TakeIds(), Ids{69});
}

// ---- Keys ----

TEST_F(GmWalkTest, ForwardTwiceWithinTheTapTimeAutorunsAndAThirdTapStops) {
    WalkSetDoubleTap(1);
    Key(173);
    Key(173, false);
    // The timer's parameter is the key state, 1 for forward, and 0.2 seconds is the time in which
    // a second tap counts.
    EXPECT_EQ(m_world.timers, std::vector<std::string>{"set 1 200"});
    Key(173);
    // The second tap turns into autorun instead of forward. Autorun thus needs no key held, and
    // releasing the key after it does not end it.
    EXPECT_EQ(State().keys[WALK_STATE_AUTORUN], 1u);
    EXPECT_EQ(State().keys[WALK_STATE_FORWARD], 0u);
    EXPECT_EQ(m_world.timers.back(), "kill 1");
    Key(173, false);
    Run(400);
    // One message for 400 ms of running: the direction stays the same, so there is nothing new to
    // tell.
    EXPECT_EQ(TakeIds(), Ids{59});   // running on with no key held
    Key(173);
    EXPECT_EQ(State().keys[WALK_STATE_AUTORUN], 0u);
    EXPECT_EQ(State().keys[WALK_STATE_FORWARD], 1u);

    // The expired first tap starts nothing.
    Key(173, false);
    // Stands in for the timer running out, since the fake does not fire. The first tap is
    // forgotten, and the next press counts as a first tap again.
    EventTimerPayload expired = {WALK_STATE_FORWARD, 0.2f};
    WalkTapTimerProc(nullptr, &expired);
    Key(173);
    EXPECT_EQ(State().keys[WALK_STATE_AUTORUN], 0u);

    // Without the option no timers at all.
    WalkSetDoubleTap(0);
    m_world.timers.clear();
    Key(173);
    Key(173);
    Key(172);
    Key(172);
    EXPECT_TRUE(m_world.timers.empty());
    EXPECT_EQ(State().keys[WALK_STATE_BACK], 1u);
}

TEST_F(GmWalkTest, BackTwiceFacesAwayFromTheCameraAndStepsTwoUnits) {
    WalkSetDoubleTap(1);
    m_world.cameraDir = {0, 2, 0};
    Key(172);
    Key(172, false);
    Key(172);
    // The second tap is used up by the about-face, so the back state is not set and the character
    // does not go on walking backwards.
    EXPECT_EQ(State().keys[WALK_STATE_BACK], 0u);
    Run(16);
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0].id, 59u);
    EXPECT_NEAR(m_world.sent[0].dx, 0, 0.05);
    // A look-ahead of two units straight away from the camera, against the 768 of ordinary
    // walking: the character turns round and barely moves.
    EXPECT_NEAR(m_world.sent[0].dy, -2, 0.05);
    EXPECT_NEAR(m_world.facing.y, -1, 1e-5);
    // The walking camera stays on until an update with input.
    EXPECT_EQ(m_world.modes[4], 1u);
    Run(1000);
    EXPECT_EQ(m_world.modes[4], 1u);

    // With a mouse button held the second tap is only consumed.
    m_world.sent.clear();
    WalkSetMouseButtons(4, 1);
    Key(172, false);
    Key(172);
    Key(172, false);
    Key(172);
    EXPECT_EQ(State().aboutFacePending, 0u);
}

TEST_F(GmWalkTest, ReleasingOneKeyOfAPairResumesItsHeldPartner) {
    struct Case {
        uint32_t first, second, heldFirst;
        uint32_t state;
    };
    const Case cases[] = {
        {146, 145, 'D', WALK_STATE_STRAFE_RIGHT},
        {145, 146, 'A', WALK_STATE_STRAFE_LEFT},
        {163, 162, 'E', WALK_STATE_TURN_RIGHT},
        {173, 172, 'W', WALK_STATE_FORWARD},
    };
    for (const Case& c : cases) {
        // The held table holds the operating system key and not the command. When the second key
        // goes up, walking looks here for its opposite: with 'D' still down, releasing 145 resumes
        // strafing right.
        m_world.held = {c.heldFirst};
        Key(c.first);
        Key(c.second);
        EXPECT_EQ(State().keys[c.state], 0u);
        Key(c.second, false);
        EXPECT_EQ(State().keys[c.state], 1u) << c.first;
        // Emptied before the first key goes up, so no partner can be resumed and the next case
        // starts from rest.
        m_world.held.clear();
        Key(c.first, false);
    }
    // Starts at 1 so that the 0 after the call shows the handler cleared it, rather than leaving
    // the value alone.
    uint32_t handled = 1;
    WalkKeyUp(177, &handled);
    EXPECT_EQ(handled, 0u);
    WalkKeyDown(200, &handled);
    EXPECT_EQ(handled, 0u);
}

TEST_F(GmWalkTest, KeysWalkInTheMoveKindOfTheirSigns) {
    struct Case {
        std::vector<uint32_t> keys;
        uint32_t kind;
        Vector2 dir;   // facing (1, 0)
    };
    // Forward diagonals lean two parts ahead to one part sideways: (2, 1) / sqrt(5) is about
    // (0.89, 0.45). Backward diagonals use equal parts, about 0.71 each.
    const float r = 1 / std::sqrt(5.0f), s = std::sqrt(0.5f);
    const Case cases[] = {
        {{173}, 1, {1, 0}},  {{173, 145}, 2, {2 * r, r}}, {{173, 146}, 3, {2 * r, -r}},
        {{172}, 4, {-1, 0}}, {{172, 145}, 5, {-s, s}},    {{172, 146}, 6, {-s, -s}},
        {{145}, 7, {0, 1}},  {{146}, 8, {0, -1}},
    };
    // Matches the facing the character starts with, so turning to the camera on the first move
    // changes nothing and the table's directions hold.
    m_world.cameraDir = {1, 0, 0};
    for (const Case& c : cases) {
        for (uint32_t key : c.keys)
            Key(key);
        Run(16);
        ASSERT_EQ(m_world.sent.size(), 1u);
        const Sent sent = m_world.sent[0];
        EXPECT_EQ(sent.kind, c.kind);
        EXPECT_NEAR(sent.dx / 768, c.dir.x, 0.01);
        EXPECT_NEAR(sent.dy / 768, c.dir.y, 0.01);
        for (uint32_t key : c.keys)
            Key(key, false);
        // Moves the character far enough for the position sync, which marks the end of the walk
        // with a 69 before the next case begins.
        m_world.position.x += 5;
        m_world.sent.clear();
        Run(16);
        EXPECT_EQ(TakeIds(), Ids{69});
    }
}

TEST_F(GmWalkTest, TurningRampsUpWhileWalkingAndIsFullOnTheSpot) {
    Key(162);
    Run(16);
    EXPECT_EQ(m_world.turns, std::vector<float>{1.0f});
    EXPECT_EQ(m_world.noteWalks, 1u);
    Key(162, false);
    Run(16);
    m_world.turns.clear();

    Key(173);
    Key(163);
    Run(1200);
    // While walking the rate climbs in four steps, each about 1.33 times the last, and is negative
    // for a right turn. The 75 frames produce four calls, so a rate is handed over when it changes
    // and not on every frame.
    const std::vector<float> want = {-0.425f, -0.565f, -0.752f, -1.0f};
    ASSERT_EQ(m_world.turns.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(m_world.turns[i], want[i]);
    // Each change of rate while walking sends a direction.
    EXPECT_GE(Count(59), 4u);
}

TEST_F(GmWalkTest, TurnKeysStrafeUnderTheRightButtonAndDoNothingWhileWalkingToAPoint) {
    WalkSetMouseButtons(4, 1);
    Key(162);
    Run(16);
    ASSERT_EQ(m_world.sent.size(), 1u);
    // Kind 7 is a step to the left: with the right button down the camera does the turning, so the
    // left turn key strafes and no rate is handed over.
    EXPECT_EQ(m_world.sent[0].kind, 7u);
    EXPECT_TRUE(m_world.turns.empty());
    Key(162, false);
    WalkSetMouseButtons(0, 0);
    Run(16);
    m_world.sent.clear();

    // Free look keeps the turn keys turning.
    m_world.freeLook = true;
    WalkSetMouseButtons(4, 1);
    Key(162);
    Run(16);
    EXPECT_EQ(m_world.turns, std::vector<float>{1.0f});
    Key(162, false);
    WalkSetMouseButtons(0, 0);
    Run(16);
    m_world.freeLook = false;
    m_world.turns.clear();

    // Moving with no walking key held means that the character is on its way to a point. The turn
    // key stays down from here into the halted part, and neither state may turn the character.
    m_world.velocity = {3, 0, 0};
    Key(163);
    Run(100);
    m_world.velocity = {0, 0, 0};
    m_world.halted = 1;
    Run(100);
    EXPECT_TRUE(m_world.turns.empty());
}

TEST_F(GmWalkTest, TheFirstKeyMoveFacesTheCameraUnlessInFreeLook) {
    // Only the level part counts: (0, -5, 2) becomes the facing (0, -1).
    m_world.cameraDir = {0, -5, 2};
    Key(173);
    Run(16);
    ASSERT_FALSE(m_world.facings.empty());
    EXPECT_NEAR(m_world.facings[0].y, -1, 1e-5);
    Key(173, false);
    Run(16);
    m_world.facings.clear();
    // Set between two separate walks, since the facing is taken from the camera when a walk
    // begins.
    m_world.freeLook = true;
    Key(173);
    Run(16);
    EXPECT_TRUE(m_world.facings.empty());
}

TEST_F(GmWalkTest, AfterAStopHeldKeysSendNothingUntilAWalkingInputClearsTheHold) {
    Key(173);
    Run(100);
    m_world.sent.clear();
    WalkStop();
    // Even a move of 300 units sends nothing with the forward key still down: the hold silences
    // direction messages and position syncs alike.
    m_world.position.y += 300;
    Run(2000);
    EXPECT_EQ(TakeIds(), Ids{});
    Key(146);
    Run(16);
    EXPECT_EQ(TakeIds(), Ids{59});

    // Going to a position holds too.
    WalkGoToPosition({3000, 3000, 0, 0});
    // The target goes out once. The keys are still held from before, but they must not steer the
    // character away from it.
    EXPECT_EQ(TakeIds(), Ids{60});
    Run(1000);
    EXPECT_EQ(TakeIds(), Ids{});
    WalkSetAnalog({0, 0});   // the stick clears the hold
    Run(16);
    EXPECT_EQ(TakeIds(), Ids{59});
}

TEST_F(GmWalkTest, DirectionMessagesAreThrottled) {
    // A slow drift (turning while walking changes the direction a little each frame): sent
    // after 250 ms at the earliest, followed locally in between.
    Key(173);
    Run(16);
    m_world.sent.clear();
    m_world.localSteers = 0;
    Vector2 dir = {0, 1};
    for (int i = 0; i < 125; ++i) {   // two seconds, the direction wandering 30 degrees
        // Swings 0.5 radians, about 29 degrees, to each side of straight ahead along y. One swing
        // takes about 126 frames, so the loop covers almost exactly one.
        const float a = 1.5707963f + 0.5f * std::sin(i * 0.05f);
        dir = {std::cos(a), std::sin(a)};
        m_world.facing = dir;
        m_world.now += 16;
        // Sideways keys off, forward on: the facing the view reads is the drift.
        WalkUpdate(0.016f);
    }
    // Two seconds divided by 250 ms allow eight messages at most. The local steers counted next
    // show that the drift was followed between them.
    EXPECT_LE(Count(59), 8u);
    EXPECT_GT(m_world.localSteers, 0u);
    Key(173, false);
    Run(16);
    m_world.sent.clear();

    // The analog stick: at most every 16 ms, however often the frames come.
    WalkSetAnalog({0, 1});
    for (int i = 0; i < 250; ++i) {   // one second of 4 ms frames, the character moving on
        m_world.position.y += 1;
        Run(4, 4);
    }
    // One second holds 62.5 intervals of 16 ms, which is where 63 comes from. The lower bound
    // guards against a throttle that is far too strict.
    EXPECT_LE(Count(59), 63u);
    EXPECT_GE(Count(59), 50u);
    EXPECT_EQ(m_world.modes[3], 1u);
    m_world.sent.clear();
    WalkSetAnalog({0, 0});
    m_world.position.x += 20;
    Run(16);
    EXPECT_EQ(TakeIds(), Ids{69});
    EXPECT_EQ(m_world.modes[3], 0u);
}

TEST_F(GmWalkTest, WithoutAPlayerOrAgentNothingMoves) {
    m_world.agentValid = false;
    Key(173);
    WalkPressGround({0.5f, 0.5f});
    Run(1000);
    EXPECT_TRUE(m_world.sent.empty());
    m_world.agentValid = true;
    // Takes the player away as well as the keys. The agent is valid again, so the silence that
    // follows is due to the missing player alone.
    WalkReset();
    WalkPressGround({0.5f, 0.5f});
    WalkDevGoToScreenPoint({0.5f, 0.5f});
    WalkGoToPosition({1, 1, 0, 0});
    Run(1000);
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(GmWalkTest, ResetSwitchesOffTheCameraModesItSwitchedOn) {
    WalkSetAnalog({1, 0});
    Key(173);
    WalkPressGround({0.5f, 0});
    WalkSetMouseButtons(1, 1);
    Run(800);
    // Centred without an update in between, so the reset finds the modes as the last frame left
    // them.
    WalkSetAnalog({0, 0});
    m_world.modeSwitches.clear();
    WalkReset();
    // The map still holds every mode switched at any time in this test, so one left on by the
    // reset is caught whatever its number.
    for (const auto& [mode, on] : m_world.modes)
        EXPECT_EQ(on, 0u) << mode;
    // Switched only on transitions: each off once.
    EXPECT_LE(m_world.modeSwitches.size(), 3u);
}

TEST_F(GmWalkTest, DeveloperPointsAreSentWithoutMovingHere) {
    m_world.startPoints = {{10, 20, 0, 0}, {30, 40, 0, 0}};
    WalkDevGoToMapPoint(1);
    // Past the end of the two points, so it must send nothing; the two messages below come from
    // the other calls. Point 1 is the second one, with x = 30.
    WalkDevGoToMapPoint(2);
    WalkDevGoToScreenPoint({0.5f, 0.5f});
    ASSERT_EQ(m_world.sent.size(), 2u);
    EXPECT_EQ(m_world.sent[0].id, 70u);
    EXPECT_EQ(m_world.sent[0].x, 30);
    EXPECT_EQ(m_world.sent[1].id, 70u);
    EXPECT_NEAR(m_world.sent[1].x, 1500, 0.01);
    EXPECT_EQ(m_world.sent[1].plane, 2);
    EXPECT_EQ(m_world.localSteers, 0u);
}

TEST(GmWalkDeathTest, ATapTimerCodePastTheKeyStatesIsAnInvariant) {
    // One past the last key state. This test has no fixture and s_walkFake is null, so the
    // assertion has to come before anything that would reach the fakes.
    EventTimerPayload bad = {KEYSTATES, 0.2f};
    EXPECT_DEATH(WalkTapTimerProc(nullptr, &bad), "evt.code < KEYSTATES");
}

}   // namespace

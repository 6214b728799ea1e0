// The game camera: its maths, the orbit solver, the camera service and its controllers, against
// a scripted world (agents, character client, map heights, sight and cinematic track).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/testing/TestHeapCount.h"
#include "base/rtl/Math.h"
#include "base/rtl/Rand.h"
#include "base/testing/TestFiles.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/agent/tests/support/AgentFake.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/cinematic/tests/support/CineCliFake.h"
#include "qv/comm/tests/support/CommCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/Ui.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"
#include "qv/ui/game/tests/GmViewFake.h"
#include "qv/agentview/AvBroadcast.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t PREF_FLAG_CAMERA_CONTROL_TEST = 91;   // the camera's own name is file-local

// What the agent views report for one agent. Height is counted downward: z falls as a point rises,
// so -1000 is 1000 units above ground at 0.
struct FakeAgent {
    Vector3 position;
    Vector2 facing = {1, 0};
    float height = 0;
    uint32_t flags = 0;
    uint32_t status = 0;
    uint32_t team = 0;
};

// A marker carries no height; the camera has to take that from the ground under it.
struct FakeMarker {
    float x, y;
    uint32_t plane;
};

struct FakeCinematic {
    Vector3 eye = {100, 0, -100};
    Vector3 target = {0, 0, -100};
    float fov = 1.0f;
    // The tests use 1 for the end of the script and 2 for a smoothed move; 0 cuts straight to the
    // pose.
    uint32_t flags = 0;
};

// The scripted world; every test starts from a fresh one.
struct FakeWorld {
    std::map<uint32_t, FakeAgent> agents;
    // Answers to AvFindAgents: the first for mask 0x80, the second for every other mask.
    std::vector<uint32_t> found80, found08;
    uint32_t focusAgent = 0;
    std::vector<std::pair<uint32_t, uint32_t>> opacities;
    std::vector<uint32_t> autoFace;
    Vector2 charFacing = {1, 0};
    std::vector<Vector2> charMoves;
    uint32_t recentlyMoved = 0;
    std::map<uint32_t, FakeMarker> markers;
    FakeCinematic cinematic;
    RectF rect = {0, 0, 9600, 9600};
    // Ground height (z) at a point; the terrain samples, lines and altitudes follow it.
    std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
    float sightFraction = -1;   // below 0: nothing blocks
    std::vector<uint32_t> budgets;
    uint32_t mapId = 1;
    std::vector<std::u16string> texts;
};
// The world that the free functions below answer from. It has to be set before the first camera
// call and is null between tests.
FakeWorld* s_fake;

uint32_t FakeValidate(uint32_t agent) {
    return s_fake->agents.count(agent) ? agent : 0;
}
// The lookup throws for an agent that the world does not hold. A camera that asks about an agent
// without validating it first therefore fails the test instead of reading zeros.
void FakePosition(Vector3* out, uint32_t agent) {
    *out = s_fake->agents.at(agent).position;
}
void FakeFacing(Vector2* out, uint32_t agent) {
    *out = s_fake->agents.at(agent).facing;
}
float FakeHeight(uint32_t agent) {
    return s_fake->agents.at(agent).height;
}
uint32_t FakeFlags(uint32_t agent) {
    return s_fake->agents.at(agent).flags;
}
uint32_t FakeStatus(uint32_t agent) {
    return s_fake->agents.at(agent).status;
}
void FakeFind(uint32_t mask, TArray<uint32_t>* out) {
    for (uint32_t agent : mask == 0x80 ? s_fake->found80 : s_fake->found08)
        out->Add(agent);
}
// The mask is ignored and all four edges count as inside.
void FakeFindInRect(const RectF& rect, uint32_t, TArray<uint32_t>* out) {
    for (const auto& [id, agent] : s_fake->agents)
        if (agent.position.x >= rect.x0 && agent.position.x <= rect.x1 &&
            agent.position.y >= rect.y0 && agent.position.y <= rect.y1)
            out->Add(id);
}
uint32_t FakeFocusAgent() {
    return s_fake->focusAgent;
}
void FakeOpacity(uint32_t agent, uint8_t opacity) {
    s_fake->opacities.push_back({agent, opacity});
}
uint32_t FakeTeam(uint32_t agent) {
    return s_fake->agents.at(agent).team;
}
void FakeCharFacing(float out[2]) {
    out[0] = s_fake->charFacing.x;
    out[1] = s_fake->charFacing.y;
}
uint32_t FakeCharMove(const float dir[2]) {
    s_fake->charMoves.push_back({dir[0], dir[1]});
    return 1;
}
void FakeAutoFace(uint32_t flag) {
    s_fake->autoFace.push_back(flag);
}
uint32_t FakeRecentlyMoved() {
    return s_fake->recentlyMoved;
}
// For an unknown marker the outputs are left untouched, so a caller must go by the result.
bool FakeMarkerGet(uint32_t id, float* x, float* y, uint32_t* plane) {
    auto it = s_fake->markers.find(id);
    if (it == s_fake->markers.end())
        return false;
    *x = it->second.x;
    *y = it->second.y;
    *plane = it->second.plane;
    return true;
}
// The time step is ignored: the pose is whatever the test scripted last, and any smoothing seen in
// the view is the camera's own.
void FakeCine(float, Vector3* eye, Vector3* target, float* fov, uint32_t* flags) {
    *eye = s_fake->cinematic.eye;
    *target = s_fake->cinematic.target;
    *fov = s_fake->cinematic.fov;
    *flags = s_fake->cinematic.flags;
}
RectF FakeRect() {
    return s_fake->rect;
}
float FakeAltitude(float x, float y, uint32_t) {
    return s_fake->ground(x, y);
}
// True means blocked. The end points do not matter, and the fraction is written only when
// something is in the way.
bool FakeSight(const Vector3&, const Vector3&, uint32_t, float* fraction) {
    if (s_fake->sightFraction < 0)
        return false;
    *fraction = s_fake->sightFraction;
    return true;
}
// The ground along the line, every 8 units, both ends included.
bool FakeTerrainLine(const Vector3& from, const Vector3& to, TArray<Vector3>* out) {
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    // At least one step, so that a line of no length still gives its two ends and the division
    // below is never by 0. A line of 20 units gets 3 steps and 4 points.
    const int steps = std::max(1, int(std::ceil(length / 8)));
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float x = from.x + (to.x - from.x) * t, y = from.y + (to.y - from.y) * t;
        out->Add({x, y, s_fake->ground(x, y)});
    }
    return true;
}
float FakeTerrainAltitude(const Vector2& p) {
    return s_fake->ground(p.x, p.y);
}
void FakeBudget(uint32_t level) {
    s_fake->budgets.push_back(level);
}
// Samples lie on both edges, so there is one more of them than there are cells in each direction.
// The last two entries are ends not included, as the loops of FakeHeights treat them.
bool FakeSampleRect(uint32_t rect[4]) {
    rect[0] = rect[1] = 0;
    rect[2] = uint32_t((s_fake->rect.x1 - s_fake->rect.x0) / GM_CAM_TERRAIN_SPACING) + 1;
    rect[3] = uint32_t((s_fake->rect.y1 - s_fake->rect.y0) / GM_CAM_TERRAIN_SPACING) + 1;
    return true;
}
// Fills row by row. Columns run from x0 upward, but rows start at y1 and run toward y0, so mixing
// up the direction would mirror the ground.
void FakeHeights(const uint32_t rect[4], float* heights) {
    for (uint32_t j = rect[1]; j < rect[3]; ++j)
        for (uint32_t i = rect[0]; i < rect[2]; ++i)
            *heights++ = s_fake->ground(s_fake->rect.x0 + GM_CAM_TERRAIN_SPACING * float(i),
                                        s_fake->rect.y1 - GM_CAM_TERRAIN_SPACING * float(j));
}
uint32_t FakeMapId() {
    return s_fake->mapId;
}
void FakeText(uint32_t, const char16_t* text) {
    s_fake->texts.push_back(text);
}

// The modules' fakes, answering from the scripted world; built together, they stand in while
// they live.
struct CamViews : CAvFake {
    // Each override hands over to the matching function above, so the answers come from the
    // scripted world; whatever is not overridden stays as the base fake has it.
    uint32_t AvValidate(uint32_t agent) override { return FakeValidate(agent); }
    void AvGetPosition(Vector3* out, uint32_t agent) override { FakePosition(out, agent); }
    void AvGetFacing(Vector2* out, uint32_t agent) override { FakeFacing(out, agent); }
    float AvGetHeight(uint32_t agent) override { return FakeHeight(agent); }
    uint32_t AvCharGetFlags(uint32_t agent) override { return FakeFlags(agent); }
    uint32_t AvCharGetStatus(uint32_t agent) override { return FakeStatus(agent); }
    void AvFindAgents(uint32_t mask, TArray<uint32_t>* out) override { FakeFind(mask, out); }
    void AvFindAgentsInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out) override {
        FakeFindInRect(rect, mask, out);
    }
    uint32_t AvGetFocusAgent() override { return FakeFocusAgent(); }
    void AvSetBaseOpacity(uint32_t agent, uint8_t opacity) override { FakeOpacity(agent, opacity); }
};
struct CamAgents : CAgentFake {
    uint32_t AgentGetTeamToken(uint32_t agent) override { return FakeTeam(agent); }
};
struct CamClient : CCharCliFake {
    void CharCliGetMoveDirection(float out[2]) override { FakeCharFacing(out); }
    uint32_t CharCliMove(const float dir[2]) override { return FakeCharMove(dir); }
    void CharCliSetAutoFace(uint32_t flag) override { FakeAutoFace(flag); }
    uint32_t CharCliIsRecentlyMoved() override { return FakeRecentlyMoved(); }
    bool CharCliMarkerGet(uint32_t id, float* x, float* y, uint32_t* plane) override {
        return FakeMarkerGet(id, x, y, plane);
    }
};
struct CamCinematic : CCineCliFake {
    void CineCliUpdate(float dt, Vector3* eye, Vector3* target, float* fov,
                       uint32_t* flags) override {
        FakeCine(dt, eye, target, fov, flags);
    }
};
struct CamMap : CMapFake {
    RectF MapGetRect() override { return FakeRect(); }
    float MapGetAltitude(float x, float y, uint32_t plane) override {
        return FakeAltitude(x, y, plane);
    }
    bool MapQueryLineOfSight(const Vector3& from, const Vector3& to, uint32_t flags,
                             float* fraction) override {
        return FakeSight(from, to, flags, fraction);
    }
    bool MapQueryTerrainLine(const Vector3& from, const Vector3& to,
                             TArray<Vector3>* out) override {
        // A test can put its own line in place of the ground's, to feed the solver exact points
        // that no simple ground function would give.
        return terrainLine ? terrainLine(from, to, out) : FakeTerrainLine(from, to, out);
    }
    float MapQueryTerrainAltitude(const Vector2& point) override {
        return FakeTerrainAltitude(point);
    }
    void MapSetTerrainBudget(uint32_t level) override { FakeBudget(level); }
    bool MapTerrainGetSampleRect(uint32_t rect[4]) override { return FakeSampleRect(rect); }
    void MapTerrainGetHeights(const uint32_t rect[4], float* heights) override {
        FakeHeights(rect, heights);
    }
    // In place of the ground's line when set.
    bool (*terrainLine)(const Vector3&, const Vector3&, TArray<Vector3>*) = nullptr;
};
struct CamMission : CMissionCliFake {
    uint32_t MissionCliGetMapId() override { return FakeMapId(); }
};
struct CamComm : CCommCliFake {
    void CommCliDisplayText(uint32_t channel, const char16_t* text) override {
        FakeText(channel, text);
    }
};
struct CamFakes {
    CamViews views;
    CamAgents agents;
    CamClient client;
    CamCinematic cinematic;
    CamMap map;
    CamMission mission;
    CamComm comm;
};

constexpr float DT = 1.0f / 60;
constexpr uint32_t PLAYER = 5;

// Starts each test with a fresh world, preferences, shared camera record and random seed. Most
// tests place a player, step the camera and then read either the view that came out or the camera
// state behind it.
class GmCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set first, because the camera calls below may already ask the fakes.
        s_fake = &m_world;
        // The camera control option is off.
        TestFilesInstall();
        PrefTestReset();
        PrefInitialize();
        PrefSetFlag(PREF_FLAG_CAMERA_CONTROL_TEST, 0);
        // The shared record outlives a test, so it is replaced by a fresh one before the camera is
        // started; zoom counts, held keys and the first-person latch would otherwise carry over.
        GmCamGetShared() = GmCamShared();
        GmCamInit();
        GmCamReset();
        // A fixed seed makes the random shake the same on each run.
        RandSeed(7, 11);
    }
    void TearDown() override {
        // The camera is reset while the world still answers, and the pointer to the world is
        // cleared last.
        GmCamReset();
        PrefTestReset();
        TestFilesRemove();
        s_fake = nullptr;
    }

    // The player high above flat ground, so that neither the floor nor the terrain acts.
    void AddPlayer(Vector3 position = {4800, 4800, -1000}) {
        // The agent is put in the world before the camera hears of it, since looking up a missing
        // agent throws.
        m_world.agents[PLAYER].position = position;
        GmCamSetAgent(PLAYER);
    }
    // Runs the camera; true when a view came out.
    bool Step(float dt = DT) {
        // An update that has no view to give leaves its outputs alone, so a NaN still in place
        // afterwards means that nothing came out.
        m_eye = {NAN, NAN, NAN};
        GmCamUpdate(dt, &m_eye, &m_focus, &m_fov);
        return !std::isnan(m_eye.x);
    }
    // Results of the steps are not checked. The time is summed in floats, so Run(2) makes about
    // 120 steps, and a test should not rely on the exact number.
    void Run(float seconds, float dt = DT) {
        for (float t = 0; t < seconds; t += dt)
            Step(dt);
    }
    // One state is shared by all the controllers, so values set here or by one controller are what
    // the next one finds.
    static GmCamState& State() { return *GmCamGetState(); }

    FakeWorld m_world;
    // As a member it outlives TearDown, whose reset can still call into the fakes.
    CamFakes m_fakes;
    Vector3 m_eye = {}, m_focus = {};
    float m_fov = 0;
};

float Dist(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// ---- Maths ----

TEST(GmCamMath, AnglesWrapAndBlendTheShortWay) {
    struct Case {
        // The blend covers rate * dt of the gap, held between 0 and 1, so a rate of -1 stays at a.
        float a, b, rate, dt, want;
    };
    // In the first case the direct way from 3 to -3 is 6 long, but across pi it is only 2 pi - 6 =
    // 0.283. Half of that leads to 3.142.
    const Case cases[] = {
        {3.0f, -3.0f, 1, 0.5f, 3.0f + (2 * PI - 6.0f) / 2},   // across +-pi, not through 0
        {-3.0f, 3.0f, 1, 0.5f, -3.0f + 2 * PI - (2 * PI - 6.0f) / 2},
        {0.5f, 1.5f, 10, 1, 1.5f},   // rate * dt clamped to 1
        {0.5f, 1.5f, -1, 1, 0.5f},
        {7.5f * PI, 0, 0, 1, -0.5f * PI},   // beyond 3 pi: reduced first
    };
    for (const Case& c : cases) {
        const float got = MathAngleLerp(c.a, c.b, c.rate, c.dt);
        // Both sides are wrapped, since angles a whole turn apart are the same direction.
        EXPECT_NEAR(MathAngleWrap(got), MathAngleWrap(c.want), 1e-4f) << c.a << " -> " << c.b;
    }
    EXPECT_NEAR(MathAngleWrap(-7.5f * PI), 0.5f * PI, 1e-4f);
    EXPECT_FLOAT_EQ(MathLerpRate(10, 20, 2, 0.25f), 15);
}

TEST(GmCamMath, SphereSweptDownFindsFaceEdgeAndCornerContacts) {
    // Triangle in the plane z = 0 with its front facing up (toward smaller z).
    const Vector3 a = {0, 0, 0}, b = {100, 0, 0}, c = {0, -100, 0};
    // Down is toward larger z.
    const Vector3 down = {0, 0, 1};
    struct Case {
        Vector3 centre;
        bool hit;
        float distance;
    };
    // The sphere has a radius of 50. Over the face its centre stops at z = -50, after 950 units.
    // At 30 beyond the edge it sinks further, until the centre is sqrt(50 * 50 - 30 * 30) = 40
    // above the edge, after 960.
    const Case cases[] = {
        {{20, -20, -1000}, true, 950},          // over the face: the sphere's bottom lands on it
        {{-30, -50, -1000}, true, 1000 - 40},   // 30 beyond the edge x = 0: lower by 40
        {{-60, -50, -1000}, false, 0},          // beyond the radius: passes by
        {{20, -20, -30}, false, 0},             // starts touching the plane
        {{20, -20, 1000}, false, 0},            // behind the plane
    };
    for (const Case& k : cases) {
        float d = -1;
        EXPECT_EQ(MathSweepSphereTriangle(k.centre, 50, down, 10000, a, b, c, &d), k.hit)
            << k.centre.x << " " << k.centre.z;
        // The distance means something only for a hit.
        if (k.hit) {
            EXPECT_NEAR(d, k.distance, 0.01f);
        }
    }
    float d;
    // The same drop as the first case, which needs 950 units, so a sweep limited to 900 has to
    // miss.
    EXPECT_FALSE(MathSweepSphereTriangle({20, -20, -1000}, 50, down, 900, a, b, c, &d));
    // A sloping triangle met first on its edge b-c, near corner c: the corner nearest to where
    // the sphere would meet the plane is reached almost two units later.
    const Vector3 high = {100, 0, -80}, mid = {0, -100, -40};
    ASSERT_TRUE(MathSweepSphereTriangle({38, -97, -1000}, 50, down, 10000, a, high, mid, &d));
    EXPECT_NEAR(d, 906.650f, 0.02f);
}

TEST(GmCamMath, ThreePointCurveRunsFromTheMiddlePointToTheLast) {
    const Vector3 p0 = {0, 0, 0}, p1 = {10, 0, 0}, p2 = {10, 10, 4};
    Vector3 out;
    MathCurve3Point3d(&out, 0, p0, p1, p2);
    EXPECT_FLOAT_EQ(out.x, 10);
    EXPECT_FLOAT_EQ(out.y, 0);
    MathCurve3Point3d(&out, 1, p0, p1, p2);
    EXPECT_FLOAT_EQ(out.y, 10);
    EXPECT_FLOAT_EQ(out.z, 4);
}

// ---- Orbit solver ----

TEST_F(GmCamTest, FirstSolveAfterResetTakesTheDirection) {
    AddPlayer();
    // Facing along +y is a yaw of pi / 2. The reset in SetUp makes the first solve take it
    // outright, so the current yaw agrees with the desired one after a single step.
    m_world.agents[PLAYER].facing = {0, 1};
    ASSERT_TRUE(Step());
    EXPECT_NEAR(State().desiredYaw, PI / 2, 1e-5f);
    EXPECT_NEAR(State().yaw, PI / 2, 1e-5f);
    EXPECT_NEAR(State().m_persistentAngle, PI / 2, 1e-5f);
}

TEST_F(GmCamTest, WheelZoomsAtOnceAndFreePitchKeepsTheEyeNearTheFocusHeight) {
    AddPlayer();
    // Each notch is worth 93.75 units: two of them take the starting 400 down to 212.5.
    GmCamZoom(2);
    EXPECT_FLOAT_EQ(State().desiredDistance, 212.5f);
    EXPECT_FLOAT_EQ(State().distance, 212.5f);
    EXPECT_FLOAT_EQ(State().persistentDistance, 212.5f);

    // Looking up from below, the eye stays at most 60 units under the focus.
    GmCamState& s = State();
    // The kind with a free pitch. Its limit shortens the distance and leaves the pitch alone: at
    // -0.5 radians the eye is distance * sin(0.5) under the focus, so 60 units allow a distance of
    // about 125.
    s.kind = 1;
    s.pitch = s.desiredPitch = -0.5f;
    s.distance = s.desiredDistance = 400;
    GmCamStateSolve(&s, DT, 6.0f, {4800, 4800, -1000}, {1, 0}, 1);
    EXPECT_NEAR(s.distance, 60 / std::sin(0.5f), 0.05f);
    // The minimum distance wins over the height limit: at 200 the eye is some 96 units under the
    // focus, and that is accepted.
    s.minDistance = 200;
    GmCamStateSolve(&s, DT, 6.0f, {4800, 4800, -1000}, {1, 0}, 1);
    EXPECT_FLOAT_EQ(s.distance, 200);
}

TEST_F(GmCamTest, TensionReturnsToTheDefaultGradually) {
    GmCamState& s = State();
    // With this kind the tension passed in is the one aimed for: 0.7 here, and 6 from the next
    // call on.
    s.kind = 2;
    for (int i = 0; i < 60; ++i)
        GmCamStateSolve(&s, DT, 0.7f, {4800, 4800, -1000}, {1, 0}, 1);
    EXPECT_FLOAT_EQ(s.tension, 0.7f);
    GmCamStateSolve(&s, 0.1f, 6.0f, {4800, 4800, -1000}, {1, 0}, 1);
    // One step of 0.1 closes a tenth of the gap of 5.3, which gives 1.23.
    EXPECT_NEAR(s.tension, 0.7f + 0.1f * 5.3f, 1e-4f);
    // Thirty more steps, each closing a tenth of what is left, bring the remaining 4.77 down to
    // about 0.2.
    for (int i = 0; i < 30; ++i)
        GmCamStateSolve(&s, 0.1f, 6.0f, {4800, 4800, -1000}, {1, 0}, 1);
    EXPECT_NEAR(s.tension, 6.0f, 0.3f);
}

TEST_F(GmCamTest, TerrainLiftKeepsFlatGroundAndClearsARidge) {
    GmCamState& s = State();
    // The focus is 80 above the ground. At a pitch of 0.224 the ray is only about 126 high 200
    // units out, so it would run into a ridge of 250.
    const Vector3 focus = {4800, 4800, -80};
    // Flat ground below the camera ray: the pitch stays.
    EXPECT_FLOAT_EQ(GmCamStateLiftPitch(&s, {1, 0}, 0.224f, 400, focus), 0.224f);
    // A ridge 200 units behind the focus (toward the eye), 250 high.
    m_world.ground = [](float x, float) { return std::fabs(x - 4600) < 20 ? -250.0f : 0.0f; };
    const float lifted = GmCamStateLiftPitch(&s, {1, 0}, 0.224f, 400, focus);
    EXPECT_GT(lifted, 0.224f);
    // The lifted ray passes over the ridge's near edge plus the margin there.
    for (float x : {184.0f, 200.0f, 216.0f}) {
        const float rayZ = focus.z - x * std::tan(lifted);
        // The margin grows with the distance and reaches 40 at the full 400: over the middle of
        // the ridge it is 20, so the ray must be at -270 or higher.
        EXPECT_LE(rayZ, -250 - 40 * x / 400 + 0.5f) << x;
    }
    // The eye side only: the other direction sees flat ground.
    EXPECT_FLOAT_EQ(GmCamStateLiftPitch(&s, {-1, 0}, 0.224f, 400, focus), 0.224f);
}

TEST_F(GmCamTest, EyesBelowTheFloorLiftAllThreePoints) {
    GmCamState& s = State();
    s.kind = 2;   // no smoothing: the values below are used as they are
    s.flags = GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_NO_TERRAIN;
    s.yaw = s.desiredYaw = 0;
    s.distance = 100;
    s.pitch = -std::asin(0.1f);   // the eye 10 units below the focus
    GmCamStateSolve(&s, DT, 6.0f, {4800, 4800, -20}, {1, 0}, 1);
    // The eye would be at -10 but may not come lower than -20, so it goes up by 10. The focus goes
    // up by the same 10, from -20 to -30, which keeps the direction of view.
    EXPECT_NEAR(s.eye.current.z, -20, 1e-3f);
    EXPECT_NEAR(s.reverseEye.current.z, -20, 1e-3f);
    EXPECT_NEAR(s.focus.current.z, -30, 1e-3f);

    // Forgets the smoothed points of the first solve, so that the second starts from its own. The
    // yaw is set again because the reset gives it up.
    GmCamStateReset(&s);
    s.yaw = s.desiredYaw = 0;
    // Here the eye comes out at -30, already above the limit, so nothing is lifted and the focus
    // stays at -40.
    GmCamStateSolve(&s, DT, 6.0f, {4800, 4800, -40}, {1, 0}, 1);
    EXPECT_NEAR(s.eye.current.z, -30, 1e-3f);
    EXPECT_NEAR(s.focus.current.z, -40, 1e-3f);
}

TEST_F(GmCamTest, SmootherGlidesButJumpsToAFarPoint) {
    GmCamSmoother sm;
    // With no current point there is nothing to glide from, so the first step lands on its target.
    GmCamSmootherUnset(&sm);
    GmCamSmootherStep(&sm, DT, HUGE_VALF, 10, {0, 0, 0}, true);   // unset: jumps
    GmCamSmootherStep(&sm, DT, HUGE_VALF, 10, {100, 0, 0}, true);
    // One step covers tension * dt of the gap: 10 / 60 of 100 units, about 16.7.
    EXPECT_NEAR(sm.current.x, 100 * 10 * DT, 1e-3f);
    // A target this far off is taken at once when the last argument is true; the final step below
    // passes false and glides.
    GmCamSmootherStep(&sm, DT, HUGE_VALF, 10, {100, 600, 0}, true);   // 600 from the target
    EXPECT_FLOAT_EQ(sm.current.y, 600);
    EXPECT_FLOAT_EQ(sm.current.x, 100);
    // The speed limit caps the step.
    GmCamSmootherStep(&sm, 1, 30, 1, {100, 900, 0}, false);
    // A tension of 1 over a whole second would cover all 300 units, but at 30 a second only 30 are
    // allowed.
    EXPECT_NEAR(sm.current.y, 630, 0.5f);
}

TEST_F(GmCamTest, TerrainPushLiftsTheEyeOutOfTheGround) {
    // A slope rising (z falling) toward +x: 0.5 per unit.
    m_world.ground = [](float x, float) { return -0.5f * x; };
    // The ground at x = 960 is at -480, so this eye starts 80 units inside it.
    const Vector3 eye = {960, 4800, -400};
    const Vector3 pushed = GmCamTerrainPush(eye, 50);
    // The sphere rests on the plane z = -x / 2 with its centre 50 units from it.
    const float want = -0.5f * 960 - 50 * std::sqrt(1.25f);
    // The push is straight up. For the centre to be 50 from a slope of 0.5 it has to be 50 *
    // sqrt(1.25) = 55.9 above the surface, at about -535.9.
    EXPECT_NEAR(pushed.z, want, 0.05f);
    EXPECT_FLOAT_EQ(pushed.x, 960);
    // Outside the map rectangle nothing happens.
    const Vector3 outside = {-10, 4800, 0};
    EXPECT_FLOAT_EQ(GmCamTerrainPush(outside, 50).z, 0);
}

// A terrain line that grazes the circle of the camera distance: the crossing lies just inside it,
// where rounding can take the discriminant of the slide below zero.
bool GrazingLine(const Vector3&, const Vector3&, TArray<Vector3>* out) {
    out->Add({0, 0, 0});
    out->Add({-399.998688f, 0, 41.0081024f});
    out->Add({-401.000397f, 0, -404.101837f});
    return true;
}

TEST_F(GmCamTest, TerrainSlopeAtAGrazingLineStaysFinite) {
    m_fakes.map.terrainLine = GrazingLine;
    // The slope of the view ray as a tangent; the lift below takes the matching angle, so it
    // reaches the same crossing by way of the pitch.
    const float k = 0.00224995986f;
    const float slope = GmCamStateTerrainSlope(&State(), {1, 0}, k, 400, {0, 0, 0});
    // The square root of a discriminant below zero is NaN, which spreads through later sums
    // without any error, so only a test for a finite value catches it.
    EXPECT_TRUE(std::isfinite(slope));
    EXPECT_TRUE(
        std::isfinite(GmCamStateLiftPitch(&State(), {1, 0}, -std::atan(k), 400, {0, 0, 0})));
}

// ---- Camera service ----

TEST_F(GmCamTest, ModesChooseTheControllerByPriority) {
    AddPlayer();
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_FOLLOW);
    GmCamSetMode(GM_CAM_MODE_TRAIL, 1);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_TRAIL);
    GmCamSetMode(GM_CAM_MODE_ORBIT, 1);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_ORBIT);
    // The address is kept because turning lower modes on or off must not rebuild the controller; a
    // new one would lose what the current one has gathered.
    const GmCamController* orbit = GmCamGetController();
    GmCamSetMode(GM_CAM_MODE_TRAIL, 0);
    EXPECT_EQ(GmCamGetController(), orbit);
    for (uint32_t mode : {GM_CAM_MODE_MOUSE_LOOK, GM_CAM_MODE_OUTPOST}) {
        GmCamSetMode(mode, 1);
        GmCamSetMode(mode, 0);
        EXPECT_EQ(GmCamGetController(), orbit);
    }
    GmCamSetMode(GM_CAM_MODE_FREE, 1);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_FREE_FLY);
    // Free flight raises the terrain budget to 1 on entry and puts it back to 0 on leaving, once
    // each way.
    EXPECT_EQ(m_world.budgets, std::vector<uint32_t>{1});
    GmCamSetMode(GM_CAM_MODE_FREE, 0);
    EXPECT_EQ(m_world.budgets, (std::vector<uint32_t>{1, 0}));
    // GM_CAM_MODES is the number of modes and so the first index past the end.
    EXPECT_DEATH(GmCamSetMode(GM_CAM_MODES, 1), "mode < arrsize");
}

TEST_F(GmCamTest, SettingsTakeDegreesAndKeepARotationSpeed) {
    GmCameraSetFov(90);
    // The new field of view shows in the state only after a reset.
    GmCamReset();
    EXPECT_NEAR(State().fov, PI / 2, 1e-6f);
    // A speed of 0 is raised to 0.001, so the camera can always turn, if slowly.
    GmCameraSetRotationSpeed(0);
    EXPECT_FLOAT_EQ(GmCamGetShared().rotationSpeed, 0.001f);
    // The loading view: 400 units back along the yaw, 80 above the ground.
    m_world.ground = [](float, float) { return -100.0f; };
    const float ground[2] = {10, 20};
    Vector3 eye, target;
    // The yaw is 0 and the pitch 0.224, so the eye comes out near x = -380 and z = -269, behind
    // and above the target at (10, 20, -180).
    GmCameraGetOrbitPose(ground, 0, &eye, &target);
    EXPECT_FLOAT_EQ(target.z, -180);
    EXPECT_NEAR(eye.x, 10 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(eye.z, -180 - 400 * std::sin(0.224f), 1e-3f);
}

TEST_F(GmCamTest, SecondAgentTogglesAndRemovalKeepsACinematic) {
    AddPlayer();
    // A rebuilt controller may land where its predecessor was freed, so the second agent is
    // read back rather than the controller's address compared.
    GmCamSetSecondAgent(9);
    EXPECT_EQ(GmCamGetSecondAgent(), 9u);
    ASSERT_NE(GmCamGetController(), nullptr);
    GmCamSetSecondAgent(9);   // the same agent again clears it
    EXPECT_EQ(GmCamGetSecondAgent(), 0u);
    const GmCamController* cleared = GmCamGetController();
    GmCamSetSecondAgent(PLAYER);   // the followed agent: nothing to clear
    EXPECT_EQ(GmCamGetSecondAgent(), 0u);
    // Here comparing addresses is sound: nothing was cleared, so the controller from before is
    // still alive.
    EXPECT_EQ(GmCamGetController(), cleared);

    // A cinematic does not depend on the followed agent, so the agent's removal must not take its
    // controller away.
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    const GmCamController* cinematic = GmCamGetController();
    GmCamAgentRemoved(PLAYER);
    EXPECT_EQ(GmCamGetController(), cinematic);
}

TEST_F(GmCamTest, ViewAfterResetIsTheLastHeadedOne) {
    Vector3 eye, focus;
    float fov;
    // No update has run, so this view comes from the reset alone. Its eye and focus differ, so a
    // direction can still be worked out from it.
    GmCamGetView(&eye, &focus, &fov);
    EXPECT_FLOAT_EQ(eye.x, 1);
    EXPECT_FLOAT_EQ(eye.z, 1);
    EXPECT_FLOAT_EQ(focus.x, 0);
    EXPECT_FLOAT_EQ(fov, GM_CAM_DEFAULT_FOV);
}

TEST_F(GmCamTest, JitterShakeMovesEyeAndFocusTogetherUntilItEnds) {
    AddPlayer();
    // Lets the smoothing come to rest first, so that every later difference is due to the shake.
    Run(2);
    ASSERT_TRUE(Step());
    const Vector3 restEye = m_eye;
    const Vector3 restFocus = m_focus;
    GmCamShake(20, 1);
    bool moved = false;
    // Thirty frames are half a second, well within the one second that the shake lasts.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(Step());
        // Equal offsets for eye and focus move the picture without turning it. A strength of 20
        // spans the range from -10 to 10 on each axis.
        const Vector3 de = {m_eye.x - restEye.x, m_eye.y - restEye.y, m_eye.z - restEye.z};
        const Vector3 df = {m_focus.x - restFocus.x, m_focus.y - restFocus.y,
                            m_focus.z - restFocus.z};
        EXPECT_NEAR(de.x, df.x, 1e-3f);
        EXPECT_NEAR(de.z, df.z, 1e-3f);
        for (float c : {de.x, de.y, de.z})
            EXPECT_LE(std::fabs(c), 10.001f);
        // Guards against a shake that does nothing, which would meet all the limits above.
        moved = moved || de.x != 0;
    }
    EXPECT_TRUE(moved);
    // The time since the shake began is now about 1.5 seconds, past its end, and the view has to
    // return exactly to rest.
    Run(1);
    ASSERT_TRUE(Step());
    EXPECT_FLOAT_EQ(m_eye.x, restEye.x);
    EXPECT_FLOAT_EQ(m_focus.z, restFocus.z);
}

TEST_F(GmCamTest, NearFadeFollowsTheDistanceUnlessBuff2504) {
    AddPlayer();
    m_world.focusAgent = PLAYER;
    GmCamState& s = State();
    // Collision and terrain could shorten the distance, which is the very thing being set here.
    s.flags |= GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_NO_TERRAIN;
    struct Case {
        float distance;
        int opacity;
        uint32_t inside;
    };
    // The fade runs from 0 at 50 units to 255 at 70, so 60 is halfway. At 50 the camera also
    // counts as inside the character, which shows in the auto-face flag.
    const Case cases[] = {
        {60, 128, 0},   // about half, the square root being approximate
        {50, 0, 1},
        {70, 255, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 120; ++i) {
            // Set again before every step, because the controller writes its own values during the
            // step; 120 steps let the smoothed points catch up.
            s.kind = 2;
            s.yaw = s.desiredYaw = 0;
            s.pitch = 0;
            s.distance = c.distance;
            ASSERT_TRUE(Step());
        }
        // Checks the setup before the result: the opacity means nothing if the real distance is
        // not the one asked for.
        ASSERT_NEAR(Dist(m_eye, m_focus), c.distance, 0.01f);
        ASSERT_FALSE(m_world.opacities.empty());
        EXPECT_NEAR(int(m_world.opacities.back().second), c.opacity, 3) << c.distance;
        ASSERT_FALSE(m_world.autoFace.empty());
        EXPECT_EQ(m_world.autoFace.back(), c.inside) << c.distance;
    }
    // Emptied, so that anything found afterwards must have been set while the buff was on. At a
    // distance of 50 the fade would otherwise act.
    m_world.opacities.clear();
    GmCamBuffAdd({GM_CAM_SKILL_OVERVIEW, 0, 77});
    s.kind = 2;
    s.distance = 50;
    s.minDistance = 1;
    Step();
    EXPECT_TRUE(m_world.opacities.empty());
}

TEST_F(GmCamTest, PairCameraStaysWhileAPairBuffRemains) {
    // One of the maps on which the pair skills switch the camera; on map 1, further down, they do
    // not.
    m_world.mapId = 687;
    AddPlayer();
    // The third field is the buff's own id, and that, not the skill, is what a removal names.
    GmCamBuffAdd({2310, 0, 1});
    GmCamBuffAdd({2401, 0, 2});
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_PAIR);
    // The second buff is still there, so the mode has to stay on until that one goes too.
    GmCamBuffRemove(1);
    EXPECT_EQ(GmCamIsModeOn(GM_CAM_MODE_PAIR), 1u);
    GmCamBuffRemove(99);   // not tracked: nothing changes
    EXPECT_EQ(GmCamIsModeOn(GM_CAM_MODE_PAIR), 1u);
    GmCamBuffRemove(2);
    EXPECT_EQ(GmCamIsModeOn(GM_CAM_MODE_PAIR), 0u);
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_FOLLOW);
    // Off the pair maps the same skills are ordinary buffs.
    m_world.mapId = 1;
    GmCamBuffAdd({2310, 0, 3});
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_FOLLOW);
}

TEST_F(GmCamTest, FreeFlyKeysSetTheirBitsAndRegisterInOrder) {
    EXPECT_TRUE(GmCamFreeFlyKeyDown(0x57));
    EXPECT_TRUE(GmCamFreeFlyKeyDown(0x53));   // S clears W
    EXPECT_EQ(GmCamGetShared().freeFlyKeys, GM_CAM_FLY_BACK);
    EXPECT_FALSE(GmCamFreeFlyKeyDown(0));   // printing is not reported as handled
    EXPECT_FALSE(GmCamFreeFlyKeyDown(0x99));
    // Releasing S takes away only its own bit. The print bit, set by key 0 above and not yet
    // released, remains.
    EXPECT_TRUE(GmCamFreeFlyKeyUp(0x53));
    EXPECT_EQ(GmCamGetShared().freeFlyKeys, GM_CAM_FLY_PRINT);
    EXPECT_TRUE(GmCamFreeFlyKeyDown(8));
    EXPECT_TRUE(GmCamFreeFlyKeyDown(8));
    // Each press of this key divides the speed by 0.75, so two presses make it about 1.78.
    EXPECT_NEAR(GmCamGetShared().freeFlySpeed, 1 / (0.75f * 0.75f), 1e-4f);
}

// ---- Player controllers ----

TEST_F(GmCamTest, FollowZoomLatchesFirstPersonAndThreeZoomOutsLeaveIt) {
    AddPlayer();
    ASSERT_TRUE(Step());
    GmCamZoom(4);   // 400 - 375 = 25
    EXPECT_FLOAT_EQ(State().desiredDistance, 25);
    EXPECT_EQ(GmCamGetShared().firstPerson, 1u);
    ASSERT_TRUE(Step());
    // In first person the limits close to between 1 and 2 units, although the desired distance
    // from the zoom was 25.
    EXPECT_FLOAT_EQ(State().minDistance, 1);
    EXPECT_FLOAT_EQ(State().maxDistance, 2);
    GmCamZoom(2);   // zooming in is ignored
    EXPECT_EQ(GmCamGetShared().zoomOutAcc, 0);
    // Zooming out is added up and fades with time. Two notches followed by 0.3 seconds are not
    // enough; the third tips the count over.
    GmCamZoom(-1);
    GmCamZoom(-1);
    Run(0.3f);
    EXPECT_EQ(GmCamGetShared().firstPerson, 1u);   // two steps, decaying: not yet
    GmCamZoom(-1);
    ASSERT_TRUE(Step());
    EXPECT_EQ(GmCamGetShared().firstPerson, 0u);
    // Leaving takes two steps: the first drops the latch, and by the end of the second the
    // ordinary minimum of 25 is back.
    ASSERT_TRUE(Step());
    EXPECT_FLOAT_EQ(State().desiredDistance, 25);
    EXPECT_FLOAT_EQ(State().minDistance, 25);
}

TEST_F(GmCamTest, FollowTurnTurnsTheCharacterUnlessFreeLook) {
    AddPlayer();
    ASSERT_TRUE(Step());
    GmCamMouseMove(4, {-100, 0});
    // Turning the camera also sends the character one move along the new yaw. Moving the mouse
    // left by 100 raises the yaw.
    ASSERT_EQ(m_world.charMoves.size(), 1u);
    const float yaw = State().desiredYaw;
    EXPECT_NEAR(m_world.charMoves[0].x, std::cos(yaw), 1e-5f);
    EXPECT_NEAR(yaw, 100 * GM_CAM_MOUSE_ANGLE, 1e-5f);
    GmCamSetFreeLook(1);
    GmCamMouseMove(4, {-100, 0});
    // The count is still 1: in free look the camera turns alone.
    EXPECT_EQ(m_world.charMoves.size(), 1u);
}

TEST_F(GmCamTest, BuffsMoveTheFocusAndLimitTheDistance) {
    AddPlayer({4800, 4800, -1000});
    // With a height of 100 the focus is 92 above the agent's position. The low focus brings that
    // down to 80.
    m_world.agents[PLAYER].height = 100;
    GmCamState& s = State();
    s.flags |= GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_NO_TERRAIN;
    ASSERT_TRUE(Step());
    EXPECT_NEAR(s.focus.target.z, -1092, 0.01f);
    GmCamBuffAdd({GM_CAM_SKILL_LOW_FOCUS, 0, 1});
    ASSERT_TRUE(Step());
    EXPECT_NEAR(s.focus.target.z, -1080, 0.01f);
    GmCamBuffAdd({GM_CAM_SKILL_OVERVIEW, 0, 2});
    ASSERT_TRUE(Step());
    // The two buffs add up: the overview raises the focus by 100 on top of the 80 and moves it 150
    // along the agent's facing, from 4800 to 4950.
    EXPECT_NEAR(s.focus.target.z, -1180, 0.01f);
    EXPECT_NEAR(s.focus.target.x, 4950, 0.01f);
    EXPECT_FLOAT_EQ(s.minDistance, 400);
    EXPECT_FLOAT_EQ(s.maxDistance, 550);
    // A new controller gets the tracked buffs handed over.
    GmCamSetMode(GM_CAM_MODE_STEER, 1);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(s.focus.target.z, -1180, 0.01f);
    // Removing the overview by its id leaves the low focus at work.
    GmCamBuffRemove(2);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(s.focus.target.z, -1080, 0.01f);
}

TEST_F(GmCamTest, ChaseHoldsTheViewWhileThePlayerTurnsAndSwingsBackAfter) {
    AddPlayer();
    m_world.agents[PLAYER].facing = {0, 1};
    GmCamState& s = State();
    Run(2);   // the reset's second passes; the follow camera settles behind
    GmCamSetMode(GM_CAM_MODE_CHASE, 1);
    ASSERT_EQ(GmCamGetKind(), GM_CAM_CTL_CHASE);
    Run(1.5f);
    EXPECT_NEAR(s.desiredYaw, PI / 2, 1e-4f);
    GmCamMouseMove(4, {-500, 0});   // the player takes the camera
    const float turned = s.desiredYaw;
    EXPECT_NEAR(turned, PI / 2 + 500 * GM_CAM_MOUSE_ANGLE, 1e-4f);
    ASSERT_TRUE(Step());
    // While the player steers, the tension is high, so the view answers the mouse quickly.
    EXPECT_FLOAT_EQ(s.tension, 8.0f);
    Run(0.5f);
    // Half a second after the input the desired yaw still keeps to what is being viewed and has
    // not swung back to the agent.
    EXPECT_NEAR(s.desiredYaw, GmCamStateViewYaw(&s), 0.3f);
    Run(1.0f);   // a second after the last input: back behind the agent, slowly
    EXPECT_NEAR(s.desiredYaw, PI / 2, 1e-4f);
    // The low tension is what makes the return slow.
    EXPECT_FLOAT_EQ(s.tension, 0.7f);
}

TEST_F(GmCamTest, UpdateAllocatesNothingAfterWarmUp) {
    // Rolling ground, so that the terrain lift and push walk their lines and cells.
    m_world.ground = [](float x, float y) {
        return -150 - 120 * std::sin(x / 300) * std::cos(y / 400);
    };
    m_world.focusAgent = PLAYER;
    // The observer needs another side to look at, so this agent belongs to team 2.
    m_world.agents[6] = {{5600, 4800, -200}, {1, 0}, 0, 0, 0, 2};
    // The recorders' own storage is not the camera's.
    m_world.opacities.reserve(10000);
    m_world.autoFace.reserve(10000);
    m_world.charMoves.reserve(10000);
    AddPlayer({4800, 4800, -200});
    // Moves the player along the ground and turns the mouse a little every frame. At 3 units a
    // frame the last mode's counted walk also runs past the map's edge at x = 9600.
    const auto walk = [this](int frames) {
        for (int i = 0; i < frames; ++i) {
            FakeAgent& player = m_world.agents[PLAYER];
            player.position.x += 3;
            player.position.z = m_world.ground(player.position.x, player.position.y);
            GmCamMouseMove(4, {1, 0});
            Step();
        }
    };
    for (uint32_t mode : {GM_CAM_MODE_OUTPOST, GM_CAM_MODE_TRAIL, GM_CAM_MODE_OBSERVE_AUTO}) {
        GmCamSetMode(mode, 1);
        // The warm-up lets buffers that are kept from frame to frame reach their size before
        // counting starts.
        walk(120);
        CTestHeapCounter heap;
        walk(600);
        EXPECT_EQ(heap.Count(), 0u) << "mode " << mode;
    }
}

// ---- Scene controllers ----

TEST_F(GmCamTest, CinematicCutsAndEndsItselfKeepingTheViewAndAZeroFov) {
    AddPlayer();
    ASSERT_TRUE(Step());
    const float fovBefore = State().fov;
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, 1);
    m_world.cinematic.fov = 0;   // a track without a field of view
    ASSERT_TRUE(Step());
    // The first frame is already at the scripted eye: entering a cinematic is a cut, with no glide
    // from the player's view.
    EXPECT_FLOAT_EQ(m_eye.x, 100);
    EXPECT_FLOAT_EQ(m_focus.z, -100);
    EXPECT_FLOAT_EQ(m_fov, fovBefore);
    // Smoothed: the eye swings round the target along the arc, not through it.
    m_world.cinematic.flags = 2;
    // The new eye lies exactly opposite the old one, so a straight blend would pass through the
    // target. The distance of 100 in every frame shows that it swings round.
    m_world.cinematic.eye = {-100, 0, -100};
    m_world.cinematic.fov = 1;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Step());
        EXPECT_NEAR(Dist(m_eye, {0, 0, -100}), 100, 0.1f);
    }
    m_world.cinematic.flags = 1;   // the script ends: this frame's view still comes
    ASSERT_TRUE(Step());
    EXPECT_EQ(GmCamGetKind(), GM_CAM_CTL_FOLLOW);
    EXPECT_EQ(GmCamIsModeOn(GM_CAM_MODE_CINEMATIC), 0u);
}

TEST_F(GmCamTest, ObserverNeedsAKnownMarker) {
    GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
    GmCamSetMarker(42);   // unknown to the character client
    // An unknown marker leaves the camera with no controller, and so with no view.
    EXPECT_EQ(GmCamGetController(), nullptr);
    EXPECT_FALSE(Step());
    m_world.markers[43] = {2000, 3000, 0};
    m_world.ground = [](float, float) { return -50.0f; };
    GmCamSetMarker(43);
    ASSERT_NE(GmCamGetController(), nullptr);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(m_focus.x, 2000, 0.01f);
    // The focus is placed 100 above the ground at the marker: -50 - 100 = -150.
    EXPECT_NEAR(m_focus.z, -150, 0.01f);
    // Ground clamp: the eye stays 100 units above the ground under it.
    EXPECT_LE(m_eye.z, -150 + 1e-3f);
}

TEST_F(GmCamTest, ObserverEnteredFromThePlayerStartsAt700LookingTheSameWay) {
    AddPlayer();
    m_world.agents[PLAYER].facing = {0, 1};
    Run(0.5f);
    GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
    EXPECT_FLOAT_EQ(State().desiredDistance, 700);
    EXPECT_NEAR(State().desiredYaw, PI / 2, 1e-3f);
    EXPECT_EQ(State().flags & GM_CAM_FLAG_PERSIST, 0u);
    // A value that no controller sets by itself, so finding it again proves that it was kept.
    State().desiredDistance = 900;
    GmCamSetMode(GM_CAM_MODE_OBSERVE_AUTO, 1);   // from the other observer: values kept
    EXPECT_FLOAT_EQ(State().desiredDistance, 900);
}

TEST_F(GmCamTest, FreeFlyAcceleratesTo5000AndBrakes) {
    // Far above the ground, so that neither floor nor terrain disturbs the flight.
    AddPlayer({4800, 4800, -100000});
    Run(0.2f);
    GmCamSetMode(GM_CAM_MODE_FREE, 1);
    Step(0.1f);   // the focus moves onto the flying point
    GmCamFreeFlyKeyDown(0x57);
    // Each call advances the camera by a tenth of a second, so the loop below also serves to let
    // it gather speed.
    const auto speed = [this]() {
        const Vector3 before = State().focus.target;
        Step(0.1f);
        return Dist(State().focus.target, before) / 0.1f;
    };
    // The view direction is normalised approximately: a few percent.
    EXPECT_NEAR(speed(), 50, 2);
    for (int i = 0; i < 30; ++i)
        speed();
    EXPECT_NEAR(speed(), 5000, 150);
    GmCamFreeFlyKeyUp(0x57);
    Run(1.5f, 0.1f);
    GmCamFreeFlyKeyDown(0x57);
    // Back at the starting speed of 50, which shows that the brake had brought the flight to a
    // full stop.
    EXPECT_NEAR(speed(), 50, 2);
}

TEST_F(GmCamTest, FreeFlyPrintsOneLinePerPress) {
    AddPlayer();
    GmCamSetMode(GM_CAM_MODE_FREE, 1);
    GmCamFreeFlyKeyDown(0);
    // About a dozen frames pass with the key held, yet only one line is printed.
    Run(0.2f);
    EXPECT_EQ(m_world.texts.size(), 1u);
    GmCamFreeFlyKeyUp(0);
    // A frame has to pass with the key up; only then does the next press count as a new one.
    Step();
    GmCamFreeFlyKeyDown(0);
    Step();
    EXPECT_EQ(m_world.texts.size(), 2u);
}

TEST_F(GmCamTest, OrbitCirclesUntilThePlayerTurns) {
    AddPlayer();
    Run(0.5f);
    GmCamSetMode(GM_CAM_MODE_ORBIT, 1);
    EXPECT_FLOAT_EQ(State().desiredDistance, 700);
    EXPECT_FLOAT_EQ(State().minDistance, 150);
    const float start = State().desiredYaw;
    Run(1);
    // The absolute value is taken because the direction of the circling is not part of the test.
    EXPECT_NEAR(std::fabs(State().desiredYaw - start), 0.04f, 2e-3f);   // 0.04 rad a second
    // From the first turn by the player the yaw is left alone, and a whole second later it is
    // unchanged.
    GmCamMouseMove(4, {10, 0});
    const float turned = State().desiredYaw;
    Run(1);
    EXPECT_FLOAT_EQ(State().desiredYaw, turned);
    GmCamSetMode(GM_CAM_MODE_ORBIT, 0);
    // Leaving the orbit gives the ordinary minimum distance back in place of its 150.
    EXPECT_FLOAT_EQ(State().minDistance, 25);
}

TEST_F(GmCamTest, AutomaticObserverLeadsOnAHeadingSnappedTo45Degrees) {
    // The yaw after one update, with the other side 1500 units away at the given angle.
    const auto yawToward = [this](float angle) {
        // Every call starts the camera afresh, with the same desired yaw of 0, so the results
        // depend on the angle alone.
        GmCamInit();
        GmCamReset();
        m_world.agents.clear();
        m_world.agents[PLAYER] = {{4800, 4800, -200}, {1, 0}, 0, 0, 0, 1};
        m_world.agents[6] = {{4800 + 1500 * std::cos(angle), 4800 + 1500 * std::sin(angle), -200},
                             {1, 0},
                             0,
                             0,
                             0,
                             2};
        State().desiredYaw = 0;
        GmCamSetMode(GM_CAM_MODE_OBSERVE_AUTO, 1);
        GmCamSetAgent(PLAYER);
        Step(0.5f);
        Step(0.5f);
        return State().desiredYaw;
    };
    // The border between two headings is at 22.5 degrees, or 0.39 radians. So 0.2 and -0.3 both
    // snap to 0, while 0.6 and 0.9 both snap to 45 degrees.
    const float a = yawToward(0.2f);
    EXPECT_FLOAT_EQ(yawToward(-0.3f), a);
    EXPECT_NE(yawToward(0.6f), a);
    EXPECT_FLOAT_EQ(yawToward(0.6f), yawToward(0.9f));
}

TEST_F(GmCamTest, AutomaticObserverStartsFromAnUnsetYaw) {
    // The first camera of the program: no controller has set a yaw yet.
    m_world.agents[PLAYER] = {{4800, 4800, -200}, {1, 0}, 0, 0, 0, 1};
    m_world.agents[6] = {{6300, 4800, -200}, {1, 0}, 0, 0, 0, 2};
    GmCamSetMode(GM_CAM_MODE_OBSERVE_AUTO, 1);
    GmCamSetAgent(PLAYER);
    // A NaN yaw would survive every later blend, so one second of frames followed by a finite
    // result shows that none got in.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(Step());
    EXPECT_TRUE(std::isfinite(State().desiredYaw));
    EXPECT_TRUE(std::isfinite(m_eye.x) && std::isfinite(m_eye.z));
}

// Runs the camera together with a real view frame, so it builds on the frame fixture and the one
// test sets up its own world.
class GmCamViewTest : public FrameTest {
protected:
    void SetUp() override {
        TestFilesInstall();   // art files, all missing: placeholders draw
        FrameTest::SetUp();
        CFrameFakeDecoder::Install();   // the HUD's titles
    }
    void TearDown() override {
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
    }
};

TEST_F(GmCamViewTest, MarkerFocusReachingTheViewAimsTheCamera) {
    FakeWorld world;
    s_fake = &world;
    // Made after the pointer is set and before the camera starts, so that the camera's first
    // questions find an answer.
    CamFakes fakes;
    GmCamInit();
    GmCamReset();
    GmCamSetMode(GM_CAM_MODE_OBSERVE, 1);
    // The view's fakes of the character client and the agent views stand in for the camera's.
    GmViewFake viewWorld;
    viewWorld.observer = true;
    // The marker goes into the view's client, because after Install that is the one asked, and not
    // the scripted world.
    viewWorld.client.markers[43] = {2000, 3000, 0};
    viewWorld.Install();
    // An observer's view keeps the observing camera mode it starts with.
    FrameId view = Make(FRAME_ID_ROOT, GmView);
    ASSERT_NE(view, 0u);
    // The first word of the record is the marker's id.
    uint32_t focus[2] = {43, 0};
    Broadcast(AV_MSG_FOCUS_MARKER, focus);
    EXPECT_NE(GmCamGetController(), nullptr);
    Broadcast(AV_MSG_FOCUS_MARKER, nullptr);   // no record: nothing to look at, nothing changes
    EXPECT_NE(GmCamGetController(), nullptr);
    // The view goes before the camera is reset and while both sets of fakes are still alive.
    FrameDestroy(view);
    GmCamReset();
    // The world is a local of this test, so the pointer would dangle if it were left.
    s_fake = nullptr;
}

}   // namespace

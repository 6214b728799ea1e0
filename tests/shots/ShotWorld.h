// tests/shots/ShotWorld.h: what the world tests share: the go-to's command, how near a walk ends,
// the ground ahead of the character, the way back to character select, the camera at rest and the
// realm stepped with the client.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/gr/GrTrans.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/Ui.h"
#include "tests/shots/ShotDriver.h"
#include "tools/realm/RealmPath.h"

namespace {

// How near a walk ends to its target.
constexpr float WORLD_REACH = 10;

// The point this far ahead of the character, on ground it may walk.
inline bool Ahead(const ShotPose& pose, float distance, AgentPoint* target) {
    *target = pose.at;
    target->x += distance * pose.facing[0];
    target->y += distance * pose.facing[1];
    return RealmPathIsWalkable(target->x, target->y);
}

// How long, in real time, the camera may take to come to rest after entering: its swing in
// behind the character takes a few hundred frames, which a loaded machine draws slowly.
constexpr auto SHOT_CAMERA_REST_LIMIT = std::chrono::seconds(180);

// How long what a realm tick sent is given to reach the client before the client's next step.
constexpr auto SHOT_REALM_DELIVERY = std::chrono::milliseconds(30);

// Ticks the realm's character server once; when the tick sent the agents' time, waits for it to
// reach the client, so that the client's next step hears it.
inline void ShotRealmTick(CShotClient& client) {
    CRealmCharacter& realm = client.Accounts().Character();
    const uint32_t told = realm.AgentTime();
    realm.Tick();
    if (realm.AgentTime() != told)
        std::this_thread::sleep_for(SHOT_REALM_DELIVERY);
}

// Runs step until done holds, at most limit times; done is asked before each step and after the
// last.
inline bool ShotStepUntil(const std::function<bool()>& done, uint32_t limit,
                          const std::function<void()>& step) {
    for (uint32_t n = 0; n < limit; ++n) {
        if (done())
            return true;
        step();
    }
    return done();
}

// Fixed steps of the client's clock the way back to character select may take (its connection
// closes a few seconds of that clock after the leave notice).
constexpr uint32_t WORLD_LEAVE_STEPS = 900;

// The quit dialog's way back to character select: leave, keep the login, disconnect; the client
// closes the connection a few seconds after its leave notice.
inline void LeaveWorld(CShotClient& client) {
    client.InContext([] {
        UiMsgLeaveGame leave = {1, 1};
        FrameMsgBroadcast(UI_MSG_LEAVE_GAME, &leave, nullptr);
        MissionCliDisconnect();
    });
    // The close waits for the client's own clock, which each step moves by one fixed frame: a
    // bound in steps, not in real time, holds however slow a step is.
    for (uint32_t step = 0; step < WORLD_LEAVE_STEPS; ++step) {
        if (client.State() == UI_STATE_PREGAME_CHAR_SELECT || !client.Running())
            break;
        client.Step();
    }
    ASSERT_EQ(client.State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT))
        << "the UI shows state " << client.State();
}

// Holds once the game view's camera has not moved for three frames in a row; asked once a step.
// Entering the world the camera swings in behind the character: a pixel read from one frame picks
// other ground in the next, and a sound heard from it comes from another side.
class CCameraStill {
public:
    explicit CCameraStill(CShotClient& client) : m_client(&client) {}
    bool operator()() {
        GrMatrix view = {};
        m_client->InContext([&view] { view = *GrTransformGet(GR_TRANSFORM_VIEW); });
        float moved = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                moved = std::max(moved, std::fabs(view.m[r][c] - m_last.m[r][c]));
        m_last = view;
        m_still = moved < 1e-4f ? m_still + 1 : 0;
        return m_still >= 3;
    }

private:
    CShotClient* m_client;
    GrMatrix m_last = {};
    uint32_t m_still = 0;
};

}   // namespace

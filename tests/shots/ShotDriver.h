// tests/shots/ShotDriver.h: a player's hands and eyes on the client of ShotClient.h. Input goes in
// as the window's own input records (pixels of the window, key codes), so that it takes the road
// a real window's events take into the event system and the frames; positions come out as the
// client and the realm keep them.
#pragma once
#include "base/os/win32/OsInputQueue.h"
#include "engine/agent/Agent.h"
#include "qv/char/cli/CharCli.h"
#include "tests/shots/ShotClient.h"
#include "tools/realm/RealmCharacter.h"

namespace {

// Where the controlled character stands and faces.
struct ShotPose {
    AgentPoint at = {};
    float facing[2] = {};
};

class CShotDriver {
public:
    explicit CShotDriver(CShotClient& client) : m_client(client) {}

    // The pointer to a pixel of the window, counted from the top left; handled in the next step.
    void MoveTo(float px, float py) { Push(OS_INPUT_MOUSE_MOVE, px, py, 0); }
    void ButtonDown(uint32_t button, float px, float py) {
        MoveTo(px, py);
        Push(OS_INPUT_BUTTON_DOWN, px, py, button);
    }
    void ButtonUp(uint32_t button, float px, float py) { Push(OS_INPUT_BUTTON_UP, px, py, button); }
    // A left click at a pixel: press and release within one step.
    void Click(float px, float py) {
        ButtonDown(0, px, py);
        ButtonUp(0, px, py);
    }
    // Holds or lets go of a key (key codes of engine/event/Event.h).
    void KeyDown(uint32_t key) { Push(OS_INPUT_KEY_DOWN, 0, 0, key); }
    void KeyUp(uint32_t key) { Push(OS_INPUT_KEY_UP, 0, 0, key); }

    // The controlled character as the client has it.
    ShotPose Own() {
        ShotPose pose;
        m_client.InContext([&pose] {
            const uint32_t agent = CharCliAgentGetControlled();
            AgentGetPosition(&pose.at, agent);
            AgentGetFacing(pose.facing, agent);
        });
        return pose;
    }
    // The realm's copy of the character.
    RealmCharState Realms() { return m_client.Accounts().Character().State(); }

private:
    static void Push(uint32_t type, float px, float py, uint32_t key) {
        OsInputEvent event = {};
        event.type = type;
        event.x = int32_t(px);
        event.y = int32_t(py);
        event.key = key;
        OsInputTestPushEvent(event);
    }

    CShotClient& m_client;
};

}   // namespace

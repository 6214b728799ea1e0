// qv/ui/game/agent/GmCoreAction.h: what the player can do to an agent: the world actions that a
// click on an agent and the status bar's action button perform, the list the button's menu offers
// and the button itself (GmCoreActionProc, GmWnd.h). Game view thread.
#pragma once
#include <cstdint>

// Core actions: 3 calls the target to the party, 24 + w is world action w.
enum : uint32_t {
    CORE_ACTIONS = 31,
    CORE_ACTION_CALL = 3,
    CORE_ACTION_WORLD_FIRST = 24,
};

// World actions; WORLD_ACTION_NONE is the default of an agent that offers none.
enum : uint32_t {
    WORLD_ACTION_ATTACK = 0,
    WORLD_ACTION_MOVE_TO = 1,
    WORLD_ACTION_INTERACT = 2,
    WORLD_ACTION_PICK_UP = 3,
    WORLD_ACTION_TRADE = 4,
    WORLD_ACTION_USE_GADGET = 5,
    WORLD_ACTIONS = 6,
    WORLD_ACTION_NONE = 6,
};

// Messages of the action button: its target (70 an agent, 71 a coded name, 72 and 73 two further
// values); setting one kind clears the others.
enum : uint32_t {
    GM_CORE_ACTION_MSG_SET_NAME = 71,
    GM_CORE_ACTION_MSG_SET_TARGET_72 = 72,
    GM_CORE_ACTION_MSG_SET_TARGET_73 = 73,
};

// The main-hand item is a weapon ready to strike (and no bundle fills the hands).
bool GmCoreActionWeaponReady();
// The world action a click on the agent performs (WORLD_ACTION_NONE when none).
uint32_t GmCoreActionGetDefault(uint32_t agent);
// The core actions the button's menu offers for a target, in menu order (the default world action
// first, the call last); returns the count, at most WORLD_ACTIONS + 1.
uint32_t GmCoreActionBuildList(uint32_t target, uint32_t actions[WORLD_ACTIONS + 1]);
// Performs world action `world` on a target; suppress keeps the call key from calling it to the
// party (a single click).
void GmCoreActionDoWorld(uint32_t world, uint32_t target, bool suppress);
// Performs a core action chosen from the menu (CORE_ACTION_CALL or a world action's).
void GmCoreActionDoCore(uint32_t action, uint32_t target);

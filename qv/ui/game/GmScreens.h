// qv/ui/game/GmScreens.h: the game-UI API as the view's pointer reaches it: who may be watched,
// the world actions on agents and the moves of items. One interface: its program implementation
// forwards, the fake of qv/ui/game/tests/support scripts the answers and records the calls. Game
// view thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class GmScreens {
public:
    // Whether the player may watch an agent or a player.
    virtual uint32_t GmAgentIsWatchable(uint32_t agent) = 0;
    virtual uint32_t GmPlayerIsWatchable(uint32_t player) = 0;
    // The default world action on an agent and its execution.
    virtual uint32_t GmCoreActionGetDefault(uint32_t agent) = 0;
    virtual void GmCoreActionDo(uint32_t action, uint32_t agent, bool singleClick) = 0;
    virtual void GmItemMove(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) = 0;

protected:
    ~GmScreens() = default;
};

GmScreens& GmGetScreens();
// Tests install their fake; null puts the program's API back.
void GmSetScreens(GmScreens* screens);

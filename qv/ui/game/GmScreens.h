// qv/ui/game/GmScreens.h: the game-UI API as the view's pointer, keys and messages reach it: who
// may be watched, the world actions on agents, the moves of items, the hero commanders and the
// skill list. One interface: its program implementation
// forwards, the fake of qv/ui/game/tests/support scripts the answers and records the calls. Game
// view thread; the installed interface is not owned.
#pragma once
#include <cstdint>

struct GmHeroCommanderRecord;
struct GmItemMoveParam;

class GmScreens {
public:
    // Whether the player may watch an agent or a player.
    virtual uint32_t GmAgentIsWatchable(uint32_t agent) = 0;
    virtual uint32_t GmPlayerIsWatchable(uint32_t player) = 0;
    // The default world action on an agent and its execution (suppress: no call to the party).
    virtual uint32_t GmCoreActionGetDefault(uint32_t agent) = 0;
    virtual void GmCoreActionDoWorld(uint32_t world, uint32_t target, bool suppress) = 0;
    // An item moved into a bag slot's slot, or put on an agent (GmItemHelpers.h).
    virtual void GmItemMoveToBag(const GmItemMoveParam& move) = 0;
    virtual void GmItemEquipOnAgent(uint32_t item, uint32_t agent) = 0;
    // The heroes' commander records: from *cursor = 0 (null after the last), by commander slot,
    // by hero (null when none); a hero's commander added, removed, all refreshed.
    virtual const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) = 0;
    virtual const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) = 0;
    virtual const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) = 0;
    virtual void GmHeroCommanderAdd(uint32_t hero) = 0;
    virtual void GmHeroCommanderRemove(uint32_t hero) = 0;
    virtual void GmHeroCommanderRefresh() = 0;
    // The skill list follows the party's heroes and the attribute messages.
    virtual void GmSkillListRefresh() = 0;
    virtual void GmSkillListOnAttribute(const void* payload) = 0;
    // The HUD's map label: how a map presents itself (its type, or 5 and 10 for the alliance
    // map and for a quest's map the character has not opened).
    virtual uint32_t GmMapGetDisplayType(uint32_t mapId) = 0;
    // The world map window's zoom, kept in the game-UI context across its openings.
    virtual float GmMapGetZoom() = 0;
    virtual void GmMapSetZoom(float zoom) = 0;

protected:
    ~GmScreens() = default;
};

GmScreens& GmGetScreens();
// Tests install their fake; null puts the program's API back.
void GmSetScreens(GmScreens* screens);

// qv/ui/game/tests/support/GmFake.h: the game-UI API as the view's tests script it. Built, it
// stands in until destroyed; each answer is a field, each action and move is recorded in `calls`
// ("act 0 20 single"). A test that needs more derives and overrides.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "qv/ui/game/Gm.h"
#include "qv/ui/game/GmScreens.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

// Queries answer from the public fields and commands append a line of text to calls, so a test
// sets the fields, runs the view code and then compares the list. The constructor installs the
// object through GmSetScreens and the destructor puts null there. Commands do not feed back into
// queries: GmHeroCommanderAdd logs its hero but leaves commanders as it was. GmMapSetZoom differs,
// since it writes the field that GmMapGetZoom reads and logs nothing.
class CGmFake : public GmScreens {
public:
    CGmFake() { GmSetScreens(this); }
    virtual ~CGmFake() { GmSetScreens(nullptr); }
    // Installation is by address, so a copy would not be the installed object, yet its destructor
    // would still clear the slot.
    CGmFake(const CGmFake&) = delete;
    CGmFake& operator=(const CGmFake&) = delete;

    uint32_t GmAgentIsWatchable(uint32_t agent) override {
        return watchableAgents.count(agent) ? 1 : 0;
    }
    uint32_t GmPlayerIsWatchable(uint32_t player) override {
        return watchablePlayers.count(player) ? 1 : 0;
    }
    // The target is ignored: one answer serves them all.
    uint32_t GmCoreActionGetDefault(uint32_t) override { return defaultAction; }
    void GmCoreActionDoWorld(uint32_t world, uint32_t target, bool suppress) override {
        calls.push_back("act " + std::to_string(world) + " " + std::to_string(target) +
                        (suppress ? " single" : ""));
    }
    // The numbers stand in the order item, quantity, bag, slot: two of item 9 to slot 4 of bag 1
    // give "move 9 2 1 4".
    void GmItemMoveToBag(const GmItemMoveParam& move) override {
        calls.push_back("move " + std::to_string(move.sourceItemId) + " " +
                        std::to_string(move.quantity) + " " + std::to_string(move.targetBag) + " " +
                        std::to_string(move.targetSlot));
    }
    void GmItemEquipOnAgent(uint32_t item, uint32_t agent) override {
        calls.push_back("use " + std::to_string(item) + " on " + std::to_string(agent));
    }
    // The cursor is the index of the next record, so a walk starts at 0. At the end it stays put
    // and null comes back.
    const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) override {
        return *cursor < commanders.size() ? &commanders[(*cursor)++] : nullptr;
    }
    // The first match wins if two records share a slot.
    const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) override {
        for (const GmHeroCommanderRecord& commander : commanders)
            if (commander.slotIndex == slot)
                return &commander;
        return nullptr;
    }
    const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) override {
        for (const GmHeroCommanderRecord& commander : commanders)
            if (commander.heroId == hero)
                return &commander;
        return nullptr;
    }
    void GmHeroCommanderAdd(uint32_t hero) override {
        calls.push_back("commander " + std::to_string(hero));
    }
    void GmHeroCommanderRemove(uint32_t hero) override {
        calls.push_back("no commander " + std::to_string(hero));
    }
    void GmHeroCommanderRefresh() override { calls.push_back("commanders refreshed"); }
    void GmSkillListRefresh() override { calls.push_back("skill list refreshed"); }
    void GmSkillListOnAttribute(const void*) override { calls.push_back("skill list attribute"); }
    uint32_t GmMapGetDisplayType(uint32_t) override { return mapDisplayType; }
    float GmMapGetZoom() override { return mapZoom; }
    void GmMapSetZoom(float zoom) override { mapZoom = zoom; }

    std::set<uint32_t> watchableAgents, watchablePlayers;
    uint32_t defaultAction = 6;
    // The lookups return pointers into this vector, so growing it while a record is held leaves
    // that pointer dangling.
    std::vector<GmHeroCommanderRecord> commanders;
    uint32_t mapDisplayType = 0;   // every map's
    float mapZoom = 1.0f;
    std::vector<std::string> calls;
};

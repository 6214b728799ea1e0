// The game-UI API's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/GmScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/agent/GmCoreAction.h"
#include "qv/ui/game/controls/GmItemHelpers.h"

namespace {

// Adapts the GmScreens interface to the free functions of the same names. Callers fetch the
// interface through GmGetScreens, which reads a slot built on the one CGmProgram object;
// GmSetScreens changes what the slot holds. The class has no fields: the map zoom, the one value
// handled here without a forwarding call, is read from and written to the game-UI context.
class CGmProgram final : public GmScreens {
public:
    // The leading :: is needed in these forwards: without it the name would find the member
    // itself, which would call itself without end.
    uint32_t GmAgentIsWatchable(uint32_t agent) override { return ::GmAgentIsWatchable(agent); }
    uint32_t GmPlayerIsWatchable(uint32_t player) override { return ::GmPlayerIsWatchable(player); }
    uint32_t GmCoreActionGetDefault(uint32_t agent) override {
        return ::GmCoreActionGetDefault(agent);
    }
    void GmCoreActionDoWorld(uint32_t world, uint32_t target, bool suppress) override {
        ::GmCoreActionDoWorld(world, target, suppress);
    }
    void GmItemMoveToBag(const GmItemMoveParam& move) override { ::GmItemMoveToBag(move); }
    void GmItemEquipOnAgent(uint32_t item, uint32_t agent) override {
        ::GmItemEquipOnAgent(item, agent);
    }
    const GmHeroCommanderRecord* GmHeroCommanderEnum(uint32_t* cursor) override {
        return ::GmHeroCommanderEnum(cursor);
    }
    const GmHeroCommanderRecord* GmHeroCommanderGetBySlot(uint32_t slot) override {
        return ::GmHeroCommanderGetBySlot(slot);
    }
    const GmHeroCommanderRecord* GmHeroCommanderFindByHero(uint32_t hero) override {
        return ::GmHeroCommanderFindByHero(hero);
    }
    void GmHeroCommanderAdd(uint32_t hero) override { ::GmHeroCommanderAdd(hero); }
    void GmHeroCommanderRemove(uint32_t hero) override { ::GmHeroCommanderRemove(hero); }
    void GmHeroCommanderRefresh() override { ::GmHeroCommanderRefresh(); }
    void GmSkillListRefresh() override { ::GmSkillListRefresh(); }
    void GmSkillListOnAttribute(const void* payload) override { ::GmSkillListOnAttribute(payload); }
    uint32_t GmMapGetDisplayType(uint32_t mapId) override { return ::GmMapGetDisplayType(mapId); }
    float GmMapGetZoom() override {
        // Without a context the zoom reads as 1.
        const GmContext* context = GmContextGet();
        return context ? context->mapZoom : 1.0f;
    }
    void GmMapSetZoom(float zoom) override {
        // Without a context the new zoom is dropped: setting 2 and then reading gives 1.
        if (GmContext* context = GmContextGet())
            context->mapZoom = zoom;
    }
};

// Defined ahead of the slot built from it, since objects of one source file are initialised in the
// order of their definitions.
CGmProgram s_gmProgram;
TInterfaceSlot<GmScreens> s_gmScreens{s_gmProgram};

}   // namespace

GmScreens& GmGetScreens() {
    return s_gmScreens.Get();
}

// The slot does not own what it is given, so a fake has to stay alive until null or another
// interface replaces it.
void GmSetScreens(GmScreens* screens) {
    s_gmScreens.Set(screens);
}

// qv/ui/game/social/GmSocial.h: what the game view's windows hand the social dialogs when they open
// them: the vote's target, the missions and foes a party may choose from. Game view thread; the
// dialogs copy what they keep, so the records need live only for the opening call.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// Create parameter of "Vote".
struct GmVoteCreate {
    uint32_t leechAllowed;   // 0: the leech reason is offered disabled
    const char16_t* name;    // the player voted on; required
};

// A foe choice of "SelectMission": the value reported when chosen, its title and description.
struct GmFoeOption {
    uint32_t value;
    uint32_t titleText;
    uint32_t descText;
};
// The two lists "SelectMission" offers, one right behind the other: at least one mission id
// (below MISSIONS) and at least one foe option.
struct GmSelectMissionLists {
    TArray<uint32_t> missions;
    TArray<GmFoeOption> foes;
};
// Create parameter of "SelectMission". Its accept notifies the parent 6 with p1 the mission and
// p2 the chosen foe option's value.
struct GmSelectMissionCreate {
    const GmSelectMissionLists* list;
};

// qv/ui/game/social/GmSocialInt.h: the calls the friends, select-mission and vote dialogs make
// outside the frame system, through one table that tests replace. Game view thread.
#pragma once
#include <cstdint>

struct GmSocialWorld {
    // Whether the authentication connection is ready for the current character.
    int (*GcHasActiveCharacter)();
    int32_t (*GcGetTerritory)();
    // The controlled player's own name as a coded string ("" without one).
    const char16_t* (*PlayerName)();
    void (*CharCliVote)(const char16_t* name, uint32_t reason);
    uint32_t (*RandUnsigned)();
};
// Null puts the program's table back.
void GmSocialSetWorld(const GmSocialWorld* world);
const GmSocialWorld& GmSocialW();

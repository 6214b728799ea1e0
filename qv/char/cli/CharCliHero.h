// qv/char/cli/CharCliHero.h: the heroes the account owns (the hero pool) and those activated as
// agents in the world, with their inventory, AI mode, commanded point and target. Main context
// thread; records belong to the character client, valid until the next message or reset.
#pragma once
#include "net/game/GcGameChannel.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include <cstdint>

enum : uint32_t {
    CHAR_HERO_NAME_CHARS = 20,
    CHAR_HERO_LOOKS = 5,   // equipment slots 2 to 6
    CHAR_HERO_FLAG_DISABLED = 0x1,
};

struct CharCliHeroActive {
    uint32_t hero;
    uint32_t agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    float x, y;   // the commanded point; +inf until the first move order
    uint32_t plane;
    uint32_t fourth;
    uint32_t target;   // 0 = none
};

struct CharCliHeroData {
    uint32_t hero;    // 1 to 37
    uint32_t agent;   // while activated, else 0
    uint32_t level;
    uint32_t values[5];                    // the fourth changes with message 120
    uint32_t flags;                        // CHAR_HERO_FLAG_*
    uint32_t hasLook;                      // nonzero: the look words and the name are the player's
    uint32_t lookFiles[CHAR_HERO_LOOKS];   // fileId | dyeByte << 16
    uint32_t lookColors[CHAR_HERO_LOOKS];
    char16_t name[CHAR_HERO_NAME_CHARS];
};

// Enumerations start with *cursor = 0 and end with null.
const CharCliHeroActive* CharCliHeroEnum(uint32_t* cursor);
const CharCliHeroData* CharCliHeroPoolEnum(uint32_t* cursor);
uint32_t CharCliHeroCount();
uint32_t CharCliHeroPoolCount();
// Null when absent.
const CharCliHeroData* CharCliHeroGetData(uint32_t hero);
const CharCliHeroActive* CharCliHeroFindByAgent(uint32_t agent);
uint32_t CharCliHeroTestDisabled(uint32_t hero);
// Gives the hero the player's look (the equipped items and the plain name) or takes it away;
// without a current inventory only the flag is stored.
void CharCliHeroSetLook(uint32_t hero, uint32_t hasLook);

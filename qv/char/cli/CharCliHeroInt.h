// qv/char/cli/CharCliHeroInt.h: the heroes facet's state inside the character client's context.
// Private to qv/char/cli.
#pragma once
#include <cstdint>
#include <vector>

#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliHero.h"

struct CharCliHeroes {
    std::vector<CharCliHeroActive> active;   // sorted by agent
    std::vector<CharCliHeroData> pool;       // sorted by hero
};

void CharCliHeroReset(CharCliHeroes& heroes);
// The character client forgets an agent: a hero's activation ends without a log.
void CharCliHeroForget(CharCliHeroes& heroes, uint32_t agent);
// Value kind 37: the level of an active hero's agent; other agents are ignored.
void CharCliHeroSetLevel(uint32_t agent, uint32_t level);
void HeroDisable(uint32_t hero);
// Messages 97, 98, 101, 113 to 118 and 120.
const MsgRecvEntry* CharCliHeroMsgTable(uint32_t* count);

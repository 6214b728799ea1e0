// qv/char/cli/CharCliMsg.h: the workers that the character message stubs call. Private to
// qv/char/cli; main context thread.
#pragma once
#include <cstdint>

#include "qv/char/cli/CharCli.h"

void CharCliOnPlayerName(uint32_t playerId, const char16_t* name);
void CharCliOnPlayerSet(uint32_t playerId, uint32_t agent, uint32_t appearance, uint32_t a,
                        uint32_t flags, const char16_t* name);
void CharCliOnPlayerLeft(uint32_t playerId);
// Messages 88 and 165: appearance slot 3 is the primary profession, a the level.
void CharCliViewSetLook(uint32_t agent, uint32_t slot3, uint32_t a);
void CharCliOnMonsterClass(uint32_t index, const uint32_t words[CHAR_CLASS_DATA_WORDS],
                           const char16_t* name);
void CharCliOnMonsterComposite(uint32_t index, uint32_t count, const uint32_t* words);
void CharCliOnAgentName(uint32_t agent, const char16_t* name);
void CharCliOnDisplay(uint32_t agent, uint32_t teamToken, uint32_t classId);
void CharCliOnAgentPair(uint32_t agent, uint32_t value);
void CharCliOnAgentForget(uint32_t agent);
void CharCliOnSecondClass(uint32_t agent, uint32_t n);
void CharCliOnGroupJoin(uint32_t playerId, uint32_t leaderId);
void CharCliGroupSet(uint32_t playerId, uint32_t value);
void CharCliOnPlayerTitle(uint32_t playerId, uint32_t value);
void CharCliOnEquip(uint32_t agent, uint32_t slot, uint32_t item);

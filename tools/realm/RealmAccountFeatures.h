// tools/realm/RealmAccountFeatures.h: what the realm's game server tells an entering player of its
// account (the account client's messages): two feature amounts, the account flags, the list of
// owned PvP unlock entries (staged, then committed) and the unlocked skills; finishing the round
// unlocks one more skill, aloud. The skills are the usable ones of the realm characters'
// profession, the first of them held back for the round. Stateless; any connection thread.
#pragma once
#include <cstdint>

class CGcChannelConn;

// The feature amounts sent: none of them left to spend, so the game view prints nothing.
constexpr uint32_t REALM_ACCOUNT_FEATURE = 5;
constexpr uint32_t REALM_ACCOUNT_FEATURE_TOTAL = 2;
constexpr uint32_t REALM_ACCOUNT_FLAGS = 0x1;
constexpr uint32_t REALM_ACCOUNT_UNLOCKS = 3;   // PvP unlock entries 0 to 2, with the table's codes

void RealmAccountFeaturesEnter(CGcChannelConn& conn);
void RealmAccountFeaturesRoundDone(CGcChannelConn& conn);
// The skill the round unlocks, and whether entering unlocked a skill.
uint32_t RealmAccountRoundSkill();
bool RealmAccountSkillUnlocked(uint32_t skill);

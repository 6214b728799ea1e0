// qv/char/cli/skillbar/CharCliSkillBar.h: the skills facet of the character client: the skill
// bar of every agent the server reports (slots, adrenaline, recharge, pending uses, the active
// slot, toggle bits) and the account's skill inventory. Runs on the main event context's thread.
// The character client owns one facet per context and hands it a host table for what lies
// outside (clock, map kind, controlled agent, UI broadcasts, sending, model preloading, the agent
// views' callback queue). Server data that breaks the protocol is logged and dropped.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliBroadcast.h"

enum : uint32_t {
    CHAR_SKILL_HOTKEYS = 8,
    CHAR_HOTKEY_NONE = 8,   // no active slot
    CHAR_MAP_OUTPOST = 0,   // the mission client's map kinds: an outpost
    CHAR_MAP_GAME = 1,      // a game map
};

// `rechargeEnd` values.
enum : uint32_t {
    CHAR_RECHARGE_READY = 0,
    CHAR_RECHARGE_NEVER = 0xFFFFFFFF,
};

struct CharCliHotKey {
    uint32_t adrenaline;
    uint32_t adrenalineShown;   // follows adrenaline once the agent views played the gain
    uint32_t rechargeEnd;       // TimeGetMs at which it ends; CHAR_RECHARGE_*
    uint32_t skill;             // 0 = empty
    uint32_t copy;
};

// What the facet calls outside the character client; param is handed back to each.
struct CharCliSkillHost {
    void* param;
    uint32_t (*now)(void* param);               // the context's millisecond clock
    uint32_t (*mapKind)(void* param);           // CHAR_MAP_GAME on a game map
    uint32_t (*controlledAgent)(void* param);   // 0 when none
    uint32_t (*clientFlags)(void* param);       // CHAR_CLIENT_FLAG_*
    void (*broadcast)(void* param, uint32_t uiMsg, const uint32_t* words, uint32_t count);
    // A client-to-server record {u32 message id, fields in order}.
    void (*send)(void* param, const uint32_t* record, uint32_t bytes);
    void (*preloadModel)(void* param, uint32_t fileId);
    // Runs fn(arg) after the agent views' queued events (at once when none are queued).
    void (*queueCallback)(void* param, void (*fn)(void* arg), void* arg);
};

struct CharCliSkills;

CharCliSkills* CharCliSkillsCreate(const CharCliSkillHost& host);
void CharCliSkillsDestroy(CharCliSkills* skills);
// Empties every bar and the inventory; refreshes already queued stay queued and find no bar.
void CharCliSkillsReset(CharCliSkills* skills);
// The character client forgets an agent.
void CharCliSkillsForgetAgent(CharCliSkills* skills, uint32_t agent);

// Queries: 0 (or false) when the agent has no bar.
bool CharCliHotKeyGet(CharCliSkills* skills, uint32_t agent, uint32_t slot, CharCliHotKey* out);
uint32_t CharCliHotKeyGetAdrenaline(CharCliSkills* skills, uint32_t agent, uint32_t slot);
uint32_t CharCliHotKeyGetToggle(CharCliSkills* skills, uint32_t agent, uint32_t slot);
uint32_t CharCliHotKeyIsPending(CharCliSkills* skills, uint32_t agent, uint32_t slot);
uint32_t CharCliHotKeyIsActive(CharCliSkills* skills, uint32_t agent, uint32_t slot);
// Milliseconds left: 0 ready, 0x7FFFFFFF never, 1 once the end passed until the server says done.
uint32_t CharCliHotKeyGetRecharge(CharCliSkills* skills, uint32_t agent, uint32_t slot);
uint32_t CharCliSkillInvGetCopies(CharCliSkills* skills, uint32_t skill);
// 1 when the skill's bit is set in the known-skill bits.
uint32_t CharCliSkillInvIsKnown(CharCliSkills* skills, uint32_t skill);
// The next known skill at or above *cursor with its copies; 0 when none is left.
uint32_t CharCliSkillInvEnum(CharCliSkills* skills, uint32_t* cursor, uint32_t* skill,
                             uint32_t* copies);

// Bar edits of the skill windows. Assign and AssignBar return the map kind when refused (on a
// game map without the synthetic flag), else 0.
uint32_t CharCliHotKeyAssign(CharCliSkills* skills, uint32_t agent, uint32_t slot, uint32_t skill,
                             uint32_t copy);
uint32_t CharCliHotKeyAssignBar(CharCliSkills* skills, uint32_t agent, uint32_t count,
                                const uint32_t* skillIds);
void CharCliHotKeySwap(CharCliSkills* skills, uint32_t agent, uint32_t slot1, uint32_t slot2);
void CharCliHotKeyHeroUse(CharCliSkills* skills, uint32_t agent, uint32_t slot, uint32_t target);
void CharCliHotKeyHeroStop(CharCliSkills* skills, uint32_t agent, uint32_t slot);
// A use the client sent.
void CharCliHotKeyPendingAdd(CharCliSkills* skills, uint32_t agent, uint32_t skill, uint32_t copy);

// Received records {u32 message id, fields}: integer fields of every width fill a u32 slot,
// a counted array is its count then its words.
struct CharCliMsgHotKeyToggle {   // 99
    uint32_t id, agent, slot, bit;
};
struct CharCliMsgHotKeyToggleMask {   // 100
    uint32_t id, agent, mask;
};
struct CharCliMsgAgentSkill {   // 103, 209, 225 to 227, 229, 230
    uint32_t id, agent, skill, copy;
};
struct CharCliMsgAgent {   // 104, 207
    uint32_t id, agent;
};
struct CharCliMsgAdrenalineGain {   // 206
    uint32_t id, agent, amount;
};
struct CharCliMsgAgentSkillValue {   // 208 (value), 228 (seconds)
    uint32_t id, agent, skill, copy, value;
};
struct CharCliMsgSkillWords {   // 210, 218
    uint32_t id, count, words[128];
};
struct CharCliMsgSkillReplace {   // 213
    uint32_t id, targetSkill, sourceSkill, sourceCopy;
};
struct CharCliMsgHotKeyServerSet {   // 216
    uint32_t id, agent, slot, skill, copy;
};
struct CharCliMsgHotKeyServerBar {   // 217
    uint32_t id, agent, skillCount, skills[8], copyCount, copies[8], create;
};
struct CharCliMsgSkillCopies {   // 219, 220, 221 (copies unused)
    uint32_t id, skill, copies;
};
struct CharCliMsgRechargeTimed {   // 231
    uint32_t id, agent, skill, copy, total;
    float remaining;
};

// The handlers of the character messages that drive the facet, one per message id.
void CharCliSkillsOnHotKeyToggle(CharCliSkills* skills, const CharCliMsgHotKeyToggle* msg);
void CharCliSkillsOnHotKeyToggleMask(CharCliSkills* skills, const CharCliMsgHotKeyToggleMask* msg);
void CharCliSkillsOnHotKeyActive(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnHotKeyInactive(CharCliSkills* skills, const CharCliMsgAgent* msg);
void CharCliSkillsOnAdrenalineGain(CharCliSkills* skills, const CharCliMsgAdrenalineGain* msg);
void CharCliSkillsOnAdrenalineReset(CharCliSkills* skills, const CharCliMsgAgent* msg);
void CharCliSkillsOnAdrenalineSet(CharCliSkills* skills, const CharCliMsgAgentSkillValue* msg);
void CharCliSkillsOnAdrenalineUse(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnServerBits(CharCliSkills* skills, const CharCliMsgSkillWords* msg);
void CharCliSkillsOnReplaceCopy(CharCliSkills* skills, const CharCliMsgSkillReplace* msg);
void CharCliSkillsOnHotKeySet(CharCliSkills* skills, const CharCliMsgHotKeyServerSet* msg);
void CharCliSkillsOnHotKeyBar(CharCliSkills* skills, const CharCliMsgHotKeyServerBar* msg);
void CharCliSkillsOnKnownBits(CharCliSkills* skills, const CharCliMsgSkillWords* msg);
void CharCliSkillsOnAddCopies(CharCliSkills* skills, const CharCliMsgSkillCopies* msg);
void CharCliSkillsOnSetCopies(CharCliSkills* skills, const CharCliMsgSkillCopies* msg);
void CharCliSkillsOnRemove(CharCliSkills* skills, const CharCliMsgSkillCopies* msg);
void CharCliSkillsOnPendingRelease(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnPendingAdd(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnRechargeStart(CharCliSkills* skills, const CharCliMsgAgentSkillValue* msg);
void CharCliSkillsOnRechargeDone(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnDisable(CharCliSkills* skills, const CharCliMsgAgentSkill* msg);
void CharCliSkillsOnRechargeTimed(CharCliSkills* skills, const CharCliMsgRechargeTimed* msg);

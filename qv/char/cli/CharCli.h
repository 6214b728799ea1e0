// qv/char/cli/CharCli.h: the character client, the client's copy of what the game server says
// about characters: players, monster classes, per-agent appearance and names, the character
// objects of the character agents and the controlled character. Main context thread; the state
// lives in property slot 11. Getters return values or pointers into the client's records, valid
// until the next server message or reset.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "engine/agent/Agent.h"
#include "qv/char/cli/CharCliBroadcast.h"

constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_STATUS_NO_MOVE = 0x100;
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr uint32_t CHAR_CLASS_DATA_WORDS = 8;
constexpr uint32_t CHAR_EQUIP_SLOTS = 9;
constexpr uint32_t CHAR_EQUIP_LOOKS = 5;
constexpr uint32_t CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;

// Ids that the server sends travel as u16 (players) or are the agents' own (monster classes are
// indexed like players): larger ones are refused, not grown to.
constexpr uint32_t CHAR_PLAYER_ID_LIMIT = 0x10000;
constexpr uint32_t CHAR_MONSTER_CLASS_LIMIT = 0x10000;
constexpr uint32_t CHAR_AGENT_ID_LIMIT = AGENT_MAX_ID + 1;

// The parameters of a coded text that hold player ids, resolved to the players' names.
constexpr uint32_t CHAR_PARAM_PLAYER_FIRST = 13;
constexpr uint32_t CHAR_PARAM_PLAYER_LAST = 15;

// Its game-channel ids and definitions: net/game/GcGameChannel.h.

struct CharCliAccountData;
struct CharCliMonsterClass;
struct CharCliCharacter;

// The member list of a group, on the entry of its leader.
struct CharCliGroup {
    uint32_t owner;
    uint32_t value;
    const uint32_t* members;
    uint32_t memberCount;
};

// Start-up: registers the create and destroy procedures of property slot 11.
void CharCliRegisterProps();
// The character message tables of the game channel (channel 0).
void CharCliRegisterMessages();

// Empties every record but keeps the context (the game connection was left or made anew).
void CharCliReset();

// The controlled character.
uint32_t CharCliAgentGetControlled();
CharCliCharacter* CharCliGetControlledChar();

// Players.
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
const uint32_t* CharCliPlayerGetInfo(uint32_t playerId);
const char16_t* CharCliPlayerGetName(uint32_t playerId);
const char16_t* CharCliPlayerGetPlainName(uint32_t playerId);
const char16_t* CharCliPlayerGetPlainNameAlt(uint32_t playerId);
uint32_t CharCliPlayerFindByName(const char16_t* name);
CharCliGroup CharCliPlayerGetGroupMembers(uint32_t playerId);
// The members of the player's group, and whether the player is its first member.
uint32_t CharCliPlayerGetGroupSize(uint32_t playerId);
bool CharCliPlayerIsGroupLeader(uint32_t playerId);
uint32_t CharCliPlayerGetTitle(uint32_t playerId);
uint32_t CharCliPlayerTestFlagBit11();
const char16_t* CharCliGetOwnName();
const CharCliAccountData* CharCliGetAccountData();

// Agents.
const char16_t* CharCliAgentGetName(uint32_t agent);
const uint32_t* CharCliAgentGetClassData(uint32_t agent);
const uint32_t* CharCliAgentGetBaseClassData(uint32_t agent);
const uint32_t* CharCliClassGetData(uint32_t classId);
uint32_t CharCliAgentGetLookWord(uint32_t agent);
uint32_t CharCliAgentGetLevel(uint32_t agent);
const uint32_t* CharCliAgentGetAppearanceData(uint32_t agent);
uint32_t CharCliAgentGetEquipFile(uint32_t agent, uint32_t id);
uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t id);
uint32_t CharCliAgentGetProp(uint32_t agent, uint32_t prop);
uint32_t CharCliAgentGetBundle(uint32_t agent);
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* iterator, uint32_t* word);
uint32_t CharCliAgentHasDisplay(uint32_t agent);
const CharCliMonsterClass* CharCliAgentGetMonsterClass(uint32_t agent);
uint32_t CharCliAgentSetEnum(uint32_t* iterator);
const uint32_t* CharCliAgentPairGetValue(uint32_t agent);
// The relation class of a character agent to the local player (1, 2, 4, 5, 6 friendly; 3
// hostile).
uint32_t CharCliAgentGetAllegiance(uint32_t agent);

// ---- Movement and skill use of the controlled character ----
// None acts without a controlled character or on a dead one; those with a result return 0 when
// they acted, 1 without a controlled character and ~(status >> 4) (negative) when it is dead.
void CharCliTurn(float rotation);   // -1 to 1
// Steers by keys or a held button: a forward, b sideways input; sends when `send` is set.
void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b, uint32_t send);
// Walks to a point inside the map rectangle and tells the server; points outside are ignored.
void CharCliGoTo(const AgentPoint& point);
// Tells the server to move the character there without moving it here.
void CharCliSendMoveTo(const AgentPoint& point);
// Sends the position when it moved a unit or more, or changed plane, since the last sync.
void CharCliSyncPosition();
uint32_t CharCliMove(const float direction[2]);
void CharCliSetAutoFace(uint32_t flag);
void CharCliGetMoveDirection(float out[2]);
uint32_t CharCliIsRecentlyMoved();
uint32_t CharCliIsHalted();
// Uses the skill in a hotkey slot: 0 when sent, else the map kind off a game map (in an outpost,
// whose kind is 0, CHAR_SKILL_REFUSED_OUTPOST), the refusal above, 1 for an empty slot, the
// recharge left, or the chapter bit the account lacks.
constexpr uint32_t CHAR_SKILL_REFUSED_OUTPOST = 0xFFFFFFFF;
uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t value);
// The skill in an agent's hotkey slot and its copy; false (both 0) for an empty slot or an agent
// without a bar.
bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
// Whether a slot of a hero's skill bar holds a skill, and whether that skill is the one in use.
// Stand-ins for now (CharCliSkillBarStub.cpp): no skill.
bool CharCliSkillBarHas(uint32_t agent, uint32_t slot);
bool CharCliSkillIsCurrent(uint32_t agent, uint32_t slot);
void CharCliHeroSkillToggle(uint32_t agent, uint32_t hotKey);
void CharCliHeroUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target);
void CharCliHeroStopSkill(uint32_t agent, uint32_t hotKey);
// The next skill after *skill of the chapter and profession that the key lists; 0 past the last.
uint32_t CharCliSkillEnumByKey(uint32_t chapter, uint32_t profession, uint32_t* skill,
                               uint32_t* id);
// Whether the target agent suits a skill's target type (0 to 19).
uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent);

// ---- Commands to the server ----
// Senders "when alive" return as above; those bound to a map kind return the current kind when
// it is another; 0 means sent.
enum : uint32_t {
    CHARCLI_PREF_DATA_MAX = 256,   // the game message's room for the character's preferences
};
void CharCliAttribSendAll(uint32_t agent, uint32_t count, const uint32_t* attributes,
                          const uint32_t* values);   // count <= 16
void CharCliSetAiMode(uint32_t agent, uint32_t mode);
void CharCliCommandTarget(uint32_t agent, uint32_t target);
void CharCliCommandClear(uint32_t agent);
uint32_t CharCliHeroFlagSet(uint32_t agent, const AgentPoint& point);   // game map
uint32_t CharCliPartyFlagSet(const AgentPoint& point);                  // game map
uint32_t CharCliHeroAdd(uint32_t hero);                                 // outpost
uint32_t CharCliHeroRemove(uint32_t hero);                              // outpost
// The mercenary roster: takes a hero's look away, or gives it the player's look with value.
void CharCliHeroRosterRemove(uint32_t hero);
void CharCliHeroRosterSet(uint32_t hero, uint32_t value);
// CHAR_CMD_OBSERVE_AUTO {on}: whether the observer camera follows the fight by itself.
void CharCliSendToggle30(uint32_t on);
void CharCliSendAgentCall(uint32_t agent, uint32_t value);
void CharCliSendAgentCall2(uint32_t agent, uint32_t value);
void CharCliCallTarget(uint32_t kind, uint32_t agent);
void CharCliSendSkillMonitor(uint32_t agent, uint32_t value);
void CharCliSendWeaponBar(uint32_t agent, uint32_t a, uint32_t b);
uint32_t CharCliSendCoreAction36(uint32_t agent, uint32_t value);
uint32_t CharCliSendAction38();
uint32_t CharCliSendAction39(uint32_t value);
// Each point {x, y} travels as the knot (y << 16) | (x & 0xFFFF); at most
// CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT.
void CharCliDrawMinimap(uint32_t a, uint32_t knotCount, const int32_t (*points)[2]);
uint32_t CharCliSendView42(uint32_t a);
uint32_t CharCliSendView42Ex(uint32_t a, uint32_t b);
// 0 when the controlled character held a bundle and the drop went out, else nonzero.
uint32_t CharCliDropBundle();
void CharCliSendView45(uint32_t value);
void CharCliSendItem46(uint32_t value);
void CharCliSendItem47(uint32_t a, uint32_t b);
void CharCliSendWeaponSet(uint32_t set);
uint32_t CharCliSendCoreAction49(uint32_t agent);
uint32_t CharCliSendGiveItems(uint32_t a, uint32_t b, uint32_t count,
                              const uint32_t* items);   // count <= 4
uint32_t CharCliSendGuild51(uint32_t a, uint32_t b, uint32_t c);
uint32_t CharCliGuildRegister(uint32_t agent, const char16_t* name, const char16_t* tag);
uint32_t CharCliGuildTabard(uint32_t agent, const uint32_t values[7]);
uint32_t CharCliSendCoreAction55(uint32_t agent, uint32_t value);
uint32_t CharCliSendDialog(uint32_t answer);
uint32_t CharCliSendSkillPlace(uint32_t value);
uint32_t CharCliSendCoreAction61(uint32_t agent, uint32_t value);
void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession);
void CharCliSendView64(uint32_t agent);
void CharCliSendView65(uint32_t value);
void CharCliSendView66(uint32_t value);
// The character's preference record (at most CHARCLI_PREF_DATA_MAX bytes), sent only while a
// character is controlled; CharCliSetPrefData is the preference store's sender.
void CharCliSendServerPrefs(uint32_t bytes, const void* data);
void CharCliSetPrefData(uint32_t bytes, const void* data);
uint32_t CharCliSendView71(uint32_t value);
// Give quantities that all equal their items' whole stacks count as not given; with quantities
// left the per-item message goes out (a missing list as quantities of 1). Counts <= 16.
uint32_t CharCliTransact(uint32_t kind, uint32_t a, uint32_t giveCount, const uint32_t* give,
                         const uint8_t* giveQuantities, uint32_t b, uint32_t receiveCount,
                         const uint32_t* receive, const uint8_t* receiveQuantities);
uint32_t CharCliTransactQuote(uint32_t value);
uint32_t CharCliTransactRequestQuote(uint32_t kind, uint32_t flag, uint32_t a, uint32_t giveCount,
                                     const uint32_t* give, uint32_t b, uint32_t receiveCount,
                                     const uint32_t* receive);
uint32_t CharCliSendAccountName(uint32_t value, const char16_t* text);
uint32_t CharCliSendItem77(uint32_t a, uint32_t b, uint32_t c);
uint32_t CharCliSendItem78(uint32_t agent, uint32_t a, uint32_t b, uint32_t c);
uint32_t CharCliSendCoreAction79(uint32_t agent, uint32_t value);
uint32_t CharCliSendView80(uint32_t agent, uint32_t value);
uint32_t CharCliSendNpc81(uint32_t value);
void CharCliSendHairStyle(uint32_t value);
void CharCliSend85(uint32_t a, uint32_t b);
void CharCliTitleSelect(uint32_t title);
void CharCliTitleHide();
void CharCliSkillCaptureCancel();
void CharCliSkillCapture(uint32_t value);
// Character creation: the profession of the character being made, in a chapter (0 for a PvP
// character); the server answers with the character's professions and new starter items.
void CharCliCreateSetProfession(uint32_t chapter, uint32_t profession);
void CharCliVote(const char16_t* name, uint32_t vote);   // vote < 6
void CharCliSendSelection(uint32_t effectiveTarget, uint32_t manualMark);

// The server's notices in order: 1 and the next one, or 0 (and zeroes) past the last.
uint32_t CharCliNoticeEnum(uint32_t* iterator, CharCliNotice* out);
// Values the server stores for the windows.
uint32_t CharCliGetValue111();
uint32_t CharCliGetValue123();
uint32_t CharCliGetValue251A();
uint32_t CharCliGetValue251B();
// The agent of the last integer agent value of kind 64.
uint32_t CharCliGetKind64Agent();

// A visibility flag bit of the controlled character (bit < 8).
uint32_t CharCliTestVisibility(uint32_t bit);
// The professions of an agent (11 for each, 0 for the flags, until the server sets them); flag
// bit 0 marks a PvP character.
uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent);
uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent);
uint32_t CharCliAgentGetProfessionFlags(uint32_t agent);
void CharCliProfessionsSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);
// The whole visibility flags word of the controlled character.
uint32_t CharCliGetEquipFlags();

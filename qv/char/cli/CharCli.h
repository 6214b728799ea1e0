// qv/char/cli/CharCli.h: the character client, the client's copy of what the game server says
// about characters: players, monster classes, per-agent appearance and names, the character
// objects of the character agents and the controlled character. Main context thread; the state
// lives in property slot 11. Getters return values or pointers into the client's records, valid
// until the next server message or reset.
#pragma once
#include <cstdint>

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

// Ids that the server sends travel as u16 (players) or stay below 2^24 (agents, monster
// classes are indexed like players): larger ones are refused, not grown to.
constexpr uint32_t CHAR_PLAYER_ID_LIMIT = 0x10000;
constexpr uint32_t CHAR_MONSTER_CLASS_LIMIT = 0x10000;
constexpr uint32_t CHAR_AGENT_ID_LIMIT = 0x1000000;

// UI broadcasts of this client.
enum : uint32_t {
    UI_MSG_CHAR_APPEARANCE = 0x10000007,
    UI_MSG_AGENT_INIT_REPORTING = 0x10000013,
    UI_MSG_AGENT_NAME = 0x1000001E,
    UI_MSG_CHAR_CONTROLLED = 0x10000021,
    UI_MSG_BUNDLE_TAKEN = 0x10000031,
    UI_MSG_BUNDLE_DROPPED = 0x10000032,
    UI_MSG_AGENT_GONE = 0x10000037,
    UI_MSG_AGENT_PAIR = 0x10000046,
    UI_MSG_GROUP_CHANGED = 0x10000048,
    UI_MSG_CHAR_STOPPED = 0x1000004f,
    UI_MSG_PLAYER_TITLE = 0x10000064,
};

// Server-to-client ids that this client handles, and its client-to-server ids.
enum : uint32_t {
    CHAR_MSG_AGENT_GONE = 61,
    CHAR_MSG_MONSTER_CLASS = 85,
    CHAR_MSG_MONSTER_COMPOSITE = 86,
    CHAR_MSG_PLAYER_NAME = 87,
    CHAR_MSG_PLAYER_SET = 88,
    CHAR_MSG_PLAYER_LEFT = 89,
    CHAR_MSG_CLIENT_FLAGS = 90,
    CHAR_MSG_EQUIP_HANDS = 108,
    CHAR_MSG_EQUIP_ALL = 109,
    CHAR_MSG_EQUIP_ONE = 110,
    CHAR_MSG_AGENT_PAIR = 146,
    CHAR_MSG_AGENT_NAME = 154,
    CHAR_MSG_DISPLAY = 169,
    CHAR_MSG_INIT_REPORTING = 170,
    CHAR_MSG_SECOND_CLASS = 173,
    CHAR_MSG_GROUP_SET = 175,
    CHAR_MSG_GROUP_JOIN = 176,
    CHAR_MSG_TEAM_TOKEN = 241,
    CHAR_MSG_PLAYER_TITLE = 243,
    CHAR_MSG_AGENT_FORGET = 247,
    CHAR_CMD_TURN = 62,
};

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

// ---- Not offered yet: stand-ins (CharCliStub.cpp) ----
enum : uint32_t {
    CHARCLI_PREF_DATA_MAX = 256,   // the game message's room for the character's preferences
};
// Sends the character's preference record (at most CHARCLI_PREF_DATA_MAX bytes) when a
// character is current; for now it records the call.
void CharCliSetPrefData(uint32_t bytes, const void* data);
// The character value kept from message 123; 0 for now.
uint32_t CharCliGetValue123();
// A visibility flag bit of the controlled character; 0 for now.
uint32_t CharCliTestVisibility(uint32_t bit);

// qv/char/cli/CharCliInt.h: the character client's context, its character objects and the seams
// through which it reaches the clients above it. Private to qv/char/cli.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/rtl/List.h"
#include "base/rtl/Math.h"
#include "engine/agent/Agent.h"
#include "engine/map/Map.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/charpool/CharPool.h"
#include "qv/char/cli/CharCliAttribInt.h"
#include "qv/char/cli/CharCliBuffInt.h"
#include "qv/char/cli/CharCliHeroInt.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/CharCliFacetsInt.h"
#include "qv/char/cli/skillbar/CharCliSkillBar.h"

// What a hero's look takes from an item.
struct CharCliItemLook {
    uint32_t fileId;
    uint32_t dyeByte;
    uint32_t colour;
};

// The calls this client makes into the game-state clients above it (mission, party, item).
// They reach upward, so they come as a table that the upper layer hands over at start-up; until
// then recording stand-ins answer (no player, no map, nothing known).
// An upcall, so a table: the character client calls the game-state clients above it.
struct CharCliOuterProcs {
    uint32_t (*MissionCliGetPlayerId)();
    uint32_t (*MissionCliGetMap)();   // map kind: 0 outpost, 1 game map, 2 none
    // The n-th party id of a team token, 0 after the last.
    uint32_t (*MissionCliTeamGetPartyId)(uint32_t teamToken, uint32_t n);
    void (*PartyCliSetTeamAgent)(uint32_t party, uint32_t agent);
    void (*PartyCliClearTeamAgent)(uint32_t party, uint32_t agent);
    // The item's type byte, 0 for an item the item client does not know.
    uint32_t (*ItemCliGetType)(uint32_t itemId);
    // The map id (MISSIONS when none) and the chapter masks the account may use.
    uint32_t (*MissionCliGetMapId)();
    uint32_t (*MissionCliGetChapterAccess)();
    uint32_t (*MissionCliGetChapterAccessPvp)();
    // 1 when the player (or, for a character that is no player, the agent) is a member of the
    // party, else 0.
    uint32_t (*PartyCliFindMemberByPlayer)(uint32_t party, uint32_t playerId);
    uint32_t (*PartyCliFindMemberByAgent)(uint32_t party, uint32_t agent);
    // The whole stack quantity of an item, 0 for an item the item client does not know.
    uint32_t (*ItemCliGetQuantity)(uint32_t itemId);
    // 1 when the friends list ignores the character of that name.
    uint32_t (*FriendIsIgnored)(const char16_t* characterName);
    // The party client's value of a player (message 52).
    void (*PartyCliSetPlayerValue)(uint32_t playerId, uint32_t value);
    // The services below that server messages reach, here so that a client without a
    // downloader or preference store behind it (tests, fuzzing) records them instead.
    void (*DownloadRequest)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*PrefSetCharacterData)(uint32_t bytes, const void* data);
    void (*PrefSetValue)(uint32_t pref, uint32_t value);
    void (*PrefSetFlag)(uint32_t pref, uint32_t value);
    // The current inventory (0 for none), the item in one of its equipment slots (0 for none)
    // and an item's look (false for an item the item client does not know).
    uint32_t (*ItemCliGetInventoryId)();
    uint32_t (*ItemCliGetEquippedItem)(uint32_t slot);
    bool (*ItemCliGetData)(uint32_t itemId, CharCliItemLook* look);
    // Shows a coded text in a chat channel (the comm client).
    void (*CommCliDisplayText)(uint32_t commType, const char16_t* codedText);
};
void CharCliSetOuterProcs(const CharCliOuterProcs* procs);   // null: the stand-ins again
const CharCliOuterProcs& CharCliOuter();
// The stand-ins, for the members whose module is not here yet.
const CharCliOuterProcs& CharCliOuterStandIns();

// Where the broadcasts and the client-to-server records go: the frame system and the game
// connection, or a test's recorder.
using FCharCliBroadcast = void (*)(uint32_t msgId, void* payload);
using FCharCliSend = void (*)(const void* record, uint32_t bytes);
void CharCliSetBroadcastProc(FCharCliBroadcast proc);   // null: FrameMsgBroadcast
void CharCliSetSendProc(FCharCliSend proc);             // null: the game connection
void CharCliBroadcast(uint32_t msgId, void* payload);

// Sends a UI broadcast with its declared payload (CharCliBroadcast.h; the agent views' ones the
// character client sends on their behalf, AvBroadcast.h).
using CharCliUi = FrameBroadcastVia<CharCliBroadcast>;
void CharCliSend(const void* record, uint32_t bytes);

constexpr float CHAR_INF = INFINITY;
constexpr float CHAR_TURN_RATE = 2.0943952f;   // 2 pi / 3 rad/s: a full-speed turn

struct CharCliPos {
    float x = CHAR_INF, y = CHAR_INF;
    uint32_t plane = 0, extra = 0;
};

struct CharCliAccountData {
    std::u16string name;
    uint32_t v[6];
    uint32_t zero;
};

struct CharCliMonsterClass {
    uint32_t data[CHAR_CLASS_DATA_WORDS];
    std::u16string name;
    std::vector<uint32_t> composite;
};

struct CharCliPlayer {
    uint32_t agent;
    uint32_t data[CHAR_CLASS_DATA_WORDS];
    std::u16string codedName;
    std::u16string plainName;
    uint32_t leader;
    uint32_t title;
    uint32_t groupOwner;
    uint32_t groupValue;
    std::vector<uint32_t> members;
};

struct CharCliAgentInfo {
    uint32_t appearance;
    uint32_t equipFile[CHAR_EQUIP_LOOKS];
    uint32_t equipColor[CHAR_EQUIP_LOOKS];
    uint32_t level;
    uint32_t lookWord;
    std::u16string name;
};

struct CharCliDisplay {
    uint32_t agent, teamToken, classId;
};

struct CharCliAgentPools {
    CharPool pool[3];
    uint32_t status = 0;
};

// The character object of one character agent (agent definition 1): its view, its equipment
// and status, and for the controlled character the local movement ahead of the server. Two
// logical timers (face, follow) share the one agent timer.
struct CharCliCharacter : public AgentTimer {
    enum : uint32_t {
        FLAG_HALTED = 0x1,
        FLAG_CONTROLLED = 0x2,
        FLAG_AUTO_FACE = 0x4,
        // From the monster class's flags 0x10 and 0x20, which make a same-team monster an ally;
        // the first also keeps its agent's record in an outpost.
        FLAG_ALLY_KEPT = 0x8,
        FLAG_ALLY = 0x10,
        FLAG_NO_TURN = 0x20,
        FLAG_DISPLAYED = 0x40,
    };
    enum : uint32_t {
        TIMER_FACE = 1,
        TIMER_FOLLOW = 2,
        TIMERS = 2,
    };
    static constexpr uint32_t PATH_POINTS = 8;

    CharCliCharacter(uint32_t agent, uint32_t classId);
    ~CharCliCharacter() override;
    void Fire() override;

    bool IsPlayer() const { return (m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }

    uint32_t m_agent;
    uint32_t m_class;
    uint32_t m_secondClass = 0;
    uint32_t m_hiddenParts = 0;   // value kind 13: bit i hides composite word i (mod 32)
    uint32_t m_itemId[CHAR_EQUIP_SLOTS] = {};
    uint32_t m_weaponType = 46;
    float m_moveDir[2] = {0, 0};
    float m_steerDir[2] = {0, 0};
    uint32_t m_moveType = 1;
    uint32_t m_facingMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSeq = 0;
    float m_moveSpeed = 1.0f;
    AgentPoint m_path[PATH_POINTS];
    AgentPoint m_targetPoint = {};
    uint32_t m_targetTime = 0;
    float m_turnInput = 0;
    float m_sentTurn[2] = {0, 0};
    uint32_t m_status = 0;
    uint32_t m_timers = 0;
    uint32_t m_timerDue[TIMERS] = {};
    uint32_t m_moveTime = 0;
    float m_floatValue = 0;
    TLink m_link;
};

uint32_t CharCliCharacterSteer(CharCliCharacter* character, const AgentPoint& position,
                               const float direction[2], const float scaledDirection[2],
                               uint32_t moveType);
uint32_t CharCliCharacterGoTo(CharCliCharacter* character, const AgentPoint& target);
void CharCliCharacterTurn(CharCliCharacter* character, float rotation);
void CharCliCharacterStop(CharCliCharacter* character);
void CharCliCharacterSetMoveDir(CharCliCharacter* character, const float direction[2]);
void CharCliCharacterSetAutoFace(CharCliCharacter* character, uint32_t on);
void CharCliCharacterSyncStop(CharCliCharacter* character);
void CharCliCharacterSetStatus(CharCliCharacter* character, uint32_t flags);
void CharCliCharacterSetValue(CharCliCharacter* character, uint32_t kind, uint32_t agentOrValue,
                              uint32_t value);
void CharCliCharacterSetFloat(CharCliCharacter* character, uint32_t kind, float value);
void CharCliCharacterSetItem(CharCliCharacter* character, uint32_t slot, uint32_t itemId);
// Sets the character's one agent timer to the earliest due time of its armed bits, or takes it
// out of the queue when none is armed.
void CharCliTimerSchedule(AgentTimer* timer, uint32_t armedBits, uint32_t count,
                          const uint32_t* dueTimes);
// The character object of an agent, null when it is none.
CharCliCharacter* CharCliCharacterFind(uint32_t agent);
void CharCliCharacterFactory(uint32_t agent, uint32_t classArg, uint32_t serverData,
                             AgentNotifyFunc* notifyFunc, uintptr_t* ownerValue,
                             float visibilityRadius[3], uint32_t visibilityDefMask[3]);

struct CharCliContext {
    CharCliContext();
    ~CharCliContext();

    CharCliAccountData* acctNameData = nullptr;
    // By agent id: records come for agents the client may never see, and a far id must not
    // make room for every id below it.
    std::unordered_map<uint32_t, CharCliAgentPools> pools;
    std::vector<CharCliDisplay> displays;   // sorted by agent
    TList<CharCliCharacter> characters;
    std::vector<std::pair<uint32_t, std::u16string>> notices;
    std::u16string chatText, speechText;      // the accumulated pieces, unterminated
    std::vector<CharCliMission> missionIds;   // the mission list, sorted by id
    std::vector<uint32_t> agentSet;           // sorted
    std::vector<std::pair<uint32_t, uint32_t>> agentPairs;
    uint32_t localPlayerId = 0;
    CharCliCharacter* playerControlledChar = nullptr;
    std::u16string ownName;
    CharCliPos syncPos;
    uint32_t playerTeamToken = 0;
    uint32_t clientFlags = 0;
    std::vector<CharCliAgentInfo> agentInfo;
    std::vector<CharCliMonsterClass> monsterClasses;
    std::vector<CharCliPlayer> players;
    CharCliSkills* skills = nullptr;   // the skill bars and the skill inventory
    // Arguments of kinds 23 to 27 and 10 waiting for the effect value that uses them.
    uint32_t pendingArgs[5] = {};
    uint32_t pendingKind10 = 0;
    uint32_t lastAgent64 = 0;
    // Positioned sounds where they play: released once finished, the rest stopped on reset.
    struct Sound {
        HHandle handle;
        Vector3 position;
    };
    std::vector<Sound> sounds;
    // Integer lists that arrive ahead of the message that uses them, and the dialog offers.
    std::vector<uint32_t> accumIntList[2];
    std::vector<CharCliDialogOffer> dialogOffers;
    std::vector<uint32_t> requestedFiles;   // sorted: archive files asked of the downloader
    uint32_t value111 = 0, value123 = 0, value124 = 0;
    uint32_t value251[2] = {};
    CharCliAttribs attribs;
    CharCliBuffs buffs;
    CharCliHeroes heroes;
    CharCliFacetState facets;
};

CharCliContext& CharCliCtx();

// Server data that breaks the protocol is logged (severity 2, with the operation's name) and the
// message dropped: no server message ends the program.
bool CharCliServerCheck(bool ok, const char* operation, const char* text);
// The name itself when it is empty or a valid coded string; else logs and answers "".
const char16_t* CharCliCodedName(const char16_t* name, const char* operation);

// Grown, zero-filled entries of the id-indexed arrays; null (with a log line) for an id past
// the limit.
CharCliPlayer* CharCliPlayerGrow(uint32_t playerId, const char* operation);
CharCliAgentInfo* CharCliAgentInfoGrow(uint32_t agent, const char* operation);
CharCliMonsterClass* CharCliMonsterClassGrow(uint32_t index, const char* operation);
CharCliAgentPools* CharCliPoolsGrow(uint32_t agent, const char* operation);
const CharCliDisplay* CharCliDisplayFind(uint32_t agent);
void CharCliAgentLeave(uint32_t agent);
void CharCliResetSyncPos();
// Agent values (158, 159: integers; 161, 162: floats) and the status of an agent (239, 240).
void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value);
void CharCliOnAgentFloat(uint32_t kind, uint32_t agent, uint32_t source, float value);
void CharCliOnAgentStatus(uint32_t agent, uint32_t status, uint32_t which);
void CharCliOnPoolRun(uint32_t agent, float a, float b);
void CharCliOnSound3d(float x, float y, uint32_t plane, uint32_t fileId);
void CharCliOnCharSound(uint32_t agent, uint32_t fileId);
void CharCliStopSounds(CharCliContext& context);
// A server message that the agent's view acts on (53, 71, 160, 163, 166): 163 and 166 go to the
// gadget view for a gadget agent.
void CharCliOnViewRecord(uint32_t msgId, uint32_t agent, std::initializer_list<double> args);
void CharCliOnAppearanceRefresh(uint32_t agent);
// The agent-view operation of a view handler (CharCliView.cpp), and what tests hear of each.
void CharCliViewHandler(const char* handler, uint32_t agent, std::initializer_list<double> args);
using FCharCliViewObserver = void (*)(const char* handler, uint32_t agent,
                                      std::initializer_list<double> args);
void CharCliSetViewObserver(FCharCliViewObserver observer);

// The path map and the agents share the point layout.
inline PathPoint CharCliToPath(const AgentPoint& point) {
    static_assert(sizeof(PathPoint) == sizeof(AgentPoint));
    PathPoint out;
    memcpy(&out, &point, sizeof out);
    return out;
}

// 0 when the controlled character exists and lives (and *out is it), else the refusal the
// senders return: 1 without one, the bitwise complement of (status >> 4) when it is dead.
uint32_t CharCliControlledAlive(CharCliCharacter** out);
// The byte count of a client-to-server record of the registered table; asserts the id is one.
uint32_t CharCliCmdGetBytes(uint32_t msgId);
const MsgSendEntry* CharCliCmdTable(uint32_t* count);
// The dialog messages' receive table.
const MsgRecvEntry* CharCliDialogMsgTable(uint32_t* count);
// The chat lines' and speech's receive table.
const MsgRecvEntry* CharCliChatMsgTable(uint32_t* count);
// The server texts', integer lists' and one-off values' receive table.
const MsgRecvEntry* CharCliTextMsgTable(uint32_t* count);
// The account record's, stored values' and agent-view messages' receive table.
const MsgRecvEntry* CharCliRecordMsgTable(uint32_t* count);

// A server that never closes what it accumulates cannot make the client hold more than this.
constexpr size_t CHAR_ACCUM_MAX_BYTES = size_t(1) << 20;
// Appends to integer list 0 or 1; refused (logged) past CHAR_ACCUM_MAX_BYTES.
void CharCliIntListAppend(uint32_t list, const uint32_t* words, uint32_t count,
                          const char* operation);
// A text field of a native record: its units up to the terminator or the slot's end.
std::u16string CharCliRecordText(const char16_t* field, uint32_t chars);

// A receive table handed out with its length; and the cursor walk of a facet's sorted list.
template <size_t N>
const MsgRecvEntry* CharCliRecvTable(const MsgRecvEntry (&table)[N], uint32_t* count) {
    *count = uint32_t(N);
    return table;
}
template <typename Record>
const Record* CharCliEnumNext(const std::vector<Record>& list, uint32_t* cursor) {
    return *cursor < list.size() ? &list[(*cursor)++] : nullptr;
}

// The words of a native record without texts, its id first.
template <uint32_t N>
void CharCliWords(const void* record, uint32_t (&words)[N]) {
    memcpy(words, record, sizeof words);
}
// The records of movement (60, 69, 70: {x, y, plane}), steering (59) and skill use (37, 68).
void CharCliSendMoveRecord(uint32_t msgId, const AgentPoint& point);
void CharCliSendSteerRecord(const AgentPoint& point, const float scaled[2], uint32_t moveType);
void CharCliSendSkillRecord(uint32_t msgId, uint32_t skill, uint32_t copy, uint32_t target,
                            uint32_t value);
// The steering class (1 to 8) of the forward (a) and sideways (b) inputs.
uint32_t CharCliMoveType(int32_t a, int32_t b);
// Turns the character towards the agent (named as its speaker or target).
void CharCliFaceAgent(CharCliCharacter* character, uint32_t agent);

// qv/party/cli/PartyCli.h: the party client: the client's copy of the parties the server tells it
// about (the own party, parties that invited it or that it invited, parties of the current map)
// with their players, heroes, henchmen and team agents; the invitation lists, the party battles,
// the request state and membership lock, the party search table; and the party's commands. Party
// id 0 is the own party, in every call and in every broadcast. Main event context thread, except
// PartyCliRegisterProps and PartyCliRegisterMessages. Returned records belong to the client and
// live until the next message or command.
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/frame/FrameBroadcast.h"

struct PartyPlayer {
    uint32_t playerId;
    uint32_t value;   // set by the character client (PartyCliSetPlayerValue)
    uint32_t flags;   // 0x1, 0x2 ready, 0x4
};
static_assert(sizeof(PartyPlayer) == 12);

struct PartyHenchman {
    uint32_t agentId;
    char16_t name[20];   // terminated within the 20
    uint32_t value1;
    uint32_t value2;
};

// A member of a party in party order: each player followed by its heroes, then the henchmen, then
// the team agents.
struct PartyMemberSlot {
    uint32_t slot;
    uint32_t isAgent;   // 0 a player, 1 a hero, henchman or team agent
    uint32_t id;        // the player or agent id
};

// A battle the party may enter. Types 6, 7 and 8 show by their tournament's state.
struct PartyBattle {
    uint32_t battleId;
    uint32_t type;
    char16_t name[32];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentId;   // 0 none
};

// A hero in a party, and UI message 0x1000011c's record when one joins (party 0: the own).
struct PartyHero {
    uint32_t agent;
    uint32_t ownerPlayer;
    uint32_t heroId;
    uint32_t value3;
    uint32_t value4;
    uint32_t value;
};
struct PartyCliHeroAdded {
    uint32_t party;
    const PartyHero* hero;
};

// An entry of the party search table.
struct PartySearchEntry {
    uint32_t searchId;
    uint32_t value6;
    uint32_t value7;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    char16_t message[32];
    char16_t leaderName[20];
    uint32_t value10;
    uint32_t value11;
    uint32_t value12;
    uint32_t value13;
};
// Null when the id is beyond the table or its slot is empty.
const PartySearchEntry* PartyCliGetSearchParty(uint32_t searchId);

// The next search entry at or after *index (advanced past it), null at the end; the own entry's
// id (0 none); whether the entry has a request to the own entry, or the own entry one to it.
const PartySearchEntry* PartyCliSearchNext(uint32_t* index);
uint32_t PartyCliSearchGetOwnId();
bool PartyCliSearchHasRequestFrom(uint32_t searchId);
bool PartyCliSearchHasRequestTo(uint32_t searchId);
// The search commands: advertise and withdraw (leader only), ask or answer an entry (when it
// exists), the own entry's kind (when there is one).
void PartyCliSearchAdvertise(uint32_t kind, const char16_t* message, uint32_t searchId);
void PartyCliSearchWithdraw();
void PartyCliSearchRequest(uint32_t searchId);
void PartyCliSearchRespond(uint32_t searchId);
void PartyCliSearchSetKind(uint32_t kind);

// Every lookup answers 0 or null for an unknown party.
uint32_t PartyCliGetPlayerCount(uint32_t party);
uint32_t PartyCliGetHenchmanCount(uint32_t party);
uint32_t PartyCliGetHeroCount(uint32_t party);
uint32_t PartyCliGetTeamAgentCount(uint32_t party);
// Null past the end.
const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
const PartyHenchman* PartyCliGetHenchman(uint32_t party, uint32_t index);
const PartyHero* PartyCliGetHero(uint32_t party, uint32_t index);
const uint32_t* PartyCliGetTeamAgent(uint32_t party, uint32_t index);
// Members the windows add to the party's size.
uint32_t PartyCliGetExtraMemberCount(uint32_t party);
// 1 and the index when the player is in the party, else 0 and index 0; index may be null.
uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index);
uint32_t PartyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* index);
// 1 and the owning player when the agent is a hero of the party; owner may be null.
uint32_t PartyCliFindHero(uint32_t party, uint32_t agent, uint32_t* owner);
// The player's ready flag; the player must be a member. An unknown party answers 1.
uint32_t PartyCliIsPlayerReady(uint32_t party, uint32_t playerId);
// The party's members in party order; the member that is this agent or player. Null when absent
// (a hero whose owner is no player of the party has no slot).
const PartyMemberSlot* PartyCliGetMemberSlot(uint32_t party, uint32_t index);
const PartyMemberSlot* PartyCliFindMemberByAgent(uint32_t party, uint32_t agent);
const PartyMemberSlot* PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId);
// The own party's player whose value was set non-zero the position-th most recently (0 the
// latest), null past the last.
const PartyPlayer* PartyCliGetMyPlayerByOrder(uint32_t position);
// The character client: a player's value (its s2c 52), and the agents of a party's team in the
// current map.
void PartyCliSetPlayerValue(uint32_t playerId, uint32_t value);
void PartyCliSetTeamAgent(uint32_t party, uint32_t agent);
void PartyCliClearTeamAgent(uint32_t party, uint32_t agent);

// The invitation lists: whether a player is in a party the own party invited; the ids of the
// parties that invited the own party, and of those it invited, appended in list order.
bool PartyCliIsPlayerInvited(uint32_t playerId);
void PartyCliEnumInvitingParties(TArray<uint32_t>* parties);
void PartyCliEnumInvitedParties(TArray<uint32_t>* parties);
// The next visible battle at or after *index (advanced past it), null at the end; a battle by id.
const PartyBattle* PartyCliNextBattle(uint32_t* index);
const PartyBattle* PartyCliGetBattle(uint32_t battleId);
// The coded text of a request's result code (PARTY_RESULT_*), null past the table.
const char16_t* PartyCliGetErrorText(uint32_t code);
bool PartyCliIsMembershipLocked();
// The enter state reached 3, or the party state's bit 0.
bool PartyCliIsEnterCommitted();

// Result codes of the party's requests: refused ones are reported, never sent.
enum : uint32_t {
    PARTY_RESULT_BUSY = 2,          // a request is pending
    PARTY_RESULT_REFUSED = 42,      // the party's state does not allow it
    PARTY_RESULT_NOT_LEADER = 55,   // only the leader may
    PARTY_RESULT_OK = 80,
    PARTY_RESULT_CODES = 80,
};
constexpr uint32_t PARTY_MAP_NONE = 877;

// The party's commands. Leader only: silently nothing unless the player leads the own party.
// The enter, battle and map requests report a refusal by its result code.
void PartyCliRequestEnter();
void PartyCliWithdrawEnter();
void PartyCliRequestFormation();
void PartyCliSetMissionMode(uint32_t flag);
void PartyCliAcceptInvite(uint32_t party);         // leader only; an inviting party
void PartyCliCancelInvite(uint32_t party);         // leader only; an invited party
void PartyCliDeclineInvite(uint32_t party);        // leader only; an inviting party
void PartyCliInviteAgent(uint32_t agent);          // leader only
void PartyCliInvitePlayer(uint32_t playerId);      // leader only
void PartyCliInviteByName(const char16_t* name);   // leader only; cut to 19 characters
// Only when the own party has another member.
void PartyCliLeave();
void PartyCliEnterBattle(uint32_t battleId, const char16_t* text);
void PartyCliEnterTournament(uint32_t tournamentId);
void PartyCliEnterMap(uint32_t map, uint32_t value, uint32_t byte);
void PartyCliEnterMapNone(uint32_t byte);
void PartyCliAdvance();
void PartyCliKickAgent(uint32_t agent);       // leader only
void PartyCliKickPlayer(uint32_t playerId);   // leader only
void PartyCliSetReady(uint32_t ready);

// What the party client asks of the mission client above it: the current map, a tournament's
// state (false when the mission client knows no such tournament) and the recomputed tournament
// notice. The mission client links the party client, so the program installs its implementation
// at start-up; without one the answers are "no map", "unknown" and nothing.
class PartyCliMission {
public:
    virtual uint32_t MissionCliGetMapId() = 0;
    virtual bool MissionCliTournGetState(uint32_t tournamentId, uint32_t* state) = 0;
    virtual void MissionCliTournUpdateNotice() = 0;

protected:
    ~PartyCliMission() = default;
};
// Null: none again. The installed interface is not owned.
void PartyCliSetMission(PartyCliMission* mission);
// Tests catch the party client's broadcasts; null restores FrameMsgBroadcast.
using FPartyCliBroadcast = void (*)(uint32_t msgId, void* payload);
void PartyCliSetBroadcastProc(FPartyCliBroadcast proc);

// The game channel's definitions of those messages; at start-up, before the network layer first
// opens the channel.
void PartyCliRegisterMessages();
// Where the party client's messages go: the game connection unless a test hands in its own.
// Null restores the connection.
using FPartyCliSend = void (*)(const void* record, uint32_t bytes);
void PartyCliSetSendProc(FPartyCliSend proc);

// Travel of the party, each one message whatever the party's state: to a map (territory: -3 the
// current one, -2 international; district 0 any; language of the district, -1 any), to a 16-byte
// location (such as a guild key), or to the default destination (kind 2); flag is the travel
// flag. The server answers with a redirect to the destination's game server.
void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag);
void PartyCliTravelToLocation(const uint32_t location[4], uint32_t flag);
void PartyCliTravelKind2(uint32_t flag);

// The player's party (0 none), and the party client's flags 0x80 (the player leads the party),
// 0x40 (the party asked to enter) and 0x100.
uint32_t PartyCliGetPartyId();
bool PartyCliIsLeader();
bool PartyCliIsEnterRequested();
// The party's entry into a map is under way; the leader may cancel it.
bool PartyCliIsEnterInProgress();
void PartyCliCancelEnter();
// PARTY_FLAG_SPECIAL.
bool PartyCliTestFlag100();
// The party plays the mission in its alternate mode.
bool PartyCliGetMissionModeFlag();

// The mission client's leave sequence resets the party client.
void PartyCliReset();
// Registers the create and destroy procedures of the party client's property slot
// (PROP_SLOT_PARTY). Entry thread, before the entry point.
void PartyCliRegisterProps();

// UI broadcasts, with their declared payloads below (records valid during the broadcast).
enum : uint32_t {
    PARTY_UI_MSG_CHANGED = 0x10000112,   // the own party set: the party id as received
    PARTY_UI_MSG_PLAYER_VALUE = 0x10000113,
    PARTY_UI_MSG_BATTLES = 0x10000114,
    PARTY_UI_MSG_ENTER_REFUSED = 0x10000115,
    PARTY_UI_MSG_ENTER_WAIT = 0x10000116,   // an entry request began (1) or ended (0)
    UI_MSG_TRAVEL_ANSWER = 0x10000117,      // an error or a refused enter request
    PARTY_UI_MSG_MISSION_MODE = 0x10000118,
    PARTY_UI_MSG_HENCHMAN_ADDED = 0x10000119,
    PARTY_UI_MSG_HENCHMAN_REMOVED = 0x1000011a,
    PARTY_UI_MSG_HENCHMEN_CLEARED = 0x1000011b,
    PARTY_UI_MSG_HERO_ADDED = 0x1000011c,
    PARTY_UI_MSG_HERO_REMOVED = 0x1000011d,
    PARTY_UI_MSG_INVITED_BY = 0x1000011e,   // a party entered the received invitations
    PARTY_UI_MSG_INVITED = 0x1000011f,      // a party entered the sent invitations
    PARTY_UI_MSG_LEADER = 0x10000120,
    PARTY_UI_MSG_PLAYER_JOINED = 0x10000121,   // the player id
    PARTY_UI_MSG_PLAYER_FLAG1_SET = 0x10000122,
    PARTY_UI_MSG_PLAYER_FLAG4_CLEARED = 0x10000123,
    PARTY_UI_MSG_PLAYER_FLAG1_CLEARED = 0x10000124,
    PARTY_UI_MSG_PLAYER_FLAG4_SET = 0x10000125,
    PARTY_UI_MSG_PLAYER_LEFT = 0x10000126,
    PARTY_UI_MSG_PLAYER_READY = 0x10000127,
    PARTY_UI_MSG_SEARCH_CLOSED = 0x10000128,   // the membership lock became held (1) or free (0)
    PARTY_UI_MSG_WINDOW_CHOICE = 0x10000129,   // PARTY_FLAG_SPECIAL set
    PARTY_UI_MSG_CANCEL_ANSWER = 0x1000012a,
    PARTY_UI_MSG_REDIRECT_NOTICE = 0x1000012b,
    PARTY_UI_MSG_FORMATION = 0x1000012c,
    PARTY_UI_MSG_REDIRECT = 0x1000012d,   // the party may advance
    UI_MSG_TRAVEL_RESULT = 0x1000012e,    // the enter state became non-zero (1) or 0 (0)
    PARTY_UI_MSG_INVITATION_GONE = 0x1000012f,
    PARTY_UI_MSG_EXTRA_MEMBERS = 0x10000130,
    PARTY_UI_MSG_SEARCH_ADDED = 0x10000131,
    PARTY_UI_MSG_SEARCH_OWN = 0x10000132,
    PARTY_UI_MSG_SEARCH_REMOVED = 0x10000133,
    PARTY_UI_MSG_SEARCH_CHANGED = 0x10000134,
    PARTY_UI_MSG_SEARCH_REQUEST = 0x10000135,   // an entry asked the own entry: its id
    PARTY_UI_MSG_SEARCH_REQUEST_GONE = 0x10000136,
    PARTY_UI_MSG_SEARCH_REQUEST_SENT = 0x10000137,
    PARTY_UI_MSG_TRAVEL_ANSWER = 0x10000138,
    PARTY_UI_MSG_TEAM_AGENT_ADDED = 0x10000139,
    PARTY_UI_MSG_TEAM_AGENT_REMOVED = 0x1000013a,
    UI_MSG_GAME_QUESTION = 0x1000013c,   // an indexed text (s2c 483)
};

// {party, a word}: a player, agent, reason or count; {party, entry} with the stored record.
struct PartyMsgPartyWord {
    uint32_t party;
    uint32_t value;
};
struct PartyMsgPlayer {
    uint32_t party;
    const PartyPlayer* player;
};
struct PartyMsgHenchman {
    uint32_t party;
    const PartyHenchman* henchman;
};
struct PartyMsgTeamAgent {
    uint32_t party;
    const uint32_t* agent;
};
// {code, text}: a refusal or error with the code's coded text (null when it has none).
struct PartyMsgCode {
    uint32_t code;
    const char16_t* text;
};
// A battle or map request answered: a result code with kind 8, or code 80 with an index 0-7.
struct PartyMsgTravelAnswer {
    uint32_t code;
    uint32_t kind;
    const char16_t* text;
};
struct PartyMsgPlayerValue {
    uint32_t playerId;
    uint32_t value;
    uint32_t clearedPlayerId;
};
// The formation record (s2c 469).
struct PartyFormation {
    TArray<uint32_t> values;
    TArray<int32_t> triples;   // three words an element
};
// An error: {code, its coded text}, in the shape of a chat text.
struct CharCliChatText;
// An enter of the party began (1) or ended (0).
struct UiMsgTravelResult {
    uint32_t value;
};
static_assert(sizeof(UiMsgTravelResult) == 4);
struct UiMsgGameQuestion {
    uint32_t value;
    const char16_t* text;   // coded; null: no dialog
};
static_assert(sizeof(UiMsgGameQuestion) == 2 * sizeof(void*));
struct PartyMsgSearchChanged {
    const PartySearchEntry* entry;
    uint32_t changes;   // 0 the whole entry, 1 value4 and value5, 4 value6, 2 value7
};

// One word the party client hands on: an entry request began (1) or ended (0), a player, a
// search party's index, a closed search (non-zero).
struct PartyMsgValue {
    uint32_t value;
};
static_assert(sizeof(PartyMsgValue) == 4);
static_assert(sizeof(PartyCliHeroAdded) == 2 * sizeof(void*));
// A redirect the mission status shows; an empty text removes it.
struct MissionStatusRedirect {
    const char16_t* text;
    uint32_t cancel;
    uint32_t seconds;
};
static_assert(sizeof(MissionStatusRedirect) == 2 * sizeof(void*));
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_CHANGED, uint32_t);   // the party
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_ENTER_WAIT, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_HERO_ADDED, PartyCliHeroAdded);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_HERO_REMOVED, PartyHero);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_JOINED, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_CLOSED, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_WINDOW_CHOICE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_REDIRECT_NOTICE, MissionStatusRedirect);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_REDIRECT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_REQUEST, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_ANSWER, CharCliChatText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_RESULT, UiMsgTravelResult);
FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_QUESTION, UiMsgGameQuestion);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_VALUE, PartyMsgPlayerValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_BATTLES, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_ENTER_REFUSED, PartyMsgCode);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_MISSION_MODE, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_HENCHMAN_ADDED, PartyMsgHenchman);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_HENCHMAN_REMOVED, PartyMsgPartyWord);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_HENCHMEN_CLEARED, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_INVITED_BY, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_INVITED, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_LEADER, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_FLAG1_SET, PartyMsgPlayer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_FLAG4_CLEARED, PartyMsgPlayer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_FLAG1_CLEARED, PartyMsgPlayer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_FLAG4_SET, PartyMsgPlayer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_LEFT, PartyMsgPartyWord);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_PLAYER_READY, PartyMsgPlayer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_CANCEL_ANSWER, PartyMsgCode);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_FORMATION, const PartyFormation*);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_INVITATION_GONE, PartyMsgPartyWord);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_EXTRA_MEMBERS, PartyMsgPartyWord);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_ADDED, const PartySearchEntry*);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_OWN, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_REMOVED, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_CHANGED, PartyMsgSearchChanged);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_REQUEST_GONE, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_SEARCH_REQUEST_SENT, PartyMsgValue);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_TRAVEL_ANSWER, PartyMsgTravelAnswer);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_TEAM_AGENT_ADDED, PartyMsgTeamAgent);
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_TEAM_AGENT_REMOVED, PartyMsgPartyWord);

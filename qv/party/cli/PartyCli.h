// qv/party/cli/PartyCli.h: the party client's getters: the parties the client knows and their
// players, its travel requests and its reset. Party id 0 is the own party. Main event context
// thread, except PartyCliRegisterProps and PartyCliRegisterMessages. A stand-in for now
// (PartyCliStub.cpp), but for the travel requests (PartyCliTravel.cpp).
#pragma once
#include "net/game/GcGameChannel.h"
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

struct PartyPlayer {
    uint32_t playerId;
    uint32_t value;
    uint32_t flags;   // 0x1, 0x2 ready, 0x4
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

uint32_t PartyCliGetPlayerCount(uint32_t party);
// Null past the end.
const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
// 1 and the index when the player is in the party, else 0 and index 0; index may be null.
uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index);
// 1 when the party holds a member (a hero or henchman) that is this agent, else 0.
uint32_t PartyCliFindMemberByAgent(uint32_t party, uint32_t agent);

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
    PARTY_UI_MSG_CHANGED = 0x10000112,
    PARTY_UI_MSG_ENTER_WAIT = 0x10000116,
    PARTY_UI_MSG_HERO_ADDED = 0x1000011c,
    PARTY_UI_MSG_HERO_REMOVED = 0x1000011d,
    PARTY_UI_MSG_PLAYER_JOINED = 0x10000121,
    PARTY_UI_MSG_SEARCH_CLOSED = 0x10000128,
    PARTY_UI_MSG_WINDOW_CHOICE = 0x10000129,
    PARTY_UI_MSG_REDIRECT_NOTICE = 0x1000012b,
    PARTY_UI_MSG_REDIRECT = 0x1000012d,
    PARTY_UI_MSG_SEARCH_REQUEST = 0x10000135,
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

// The party committed to enter the map it asked for (the mission client's tournament notice).
bool PartyCliIsEnterCommitted();

// The party's battles, the tournament table or the tournament registrations changed: the party
// client and the mission client (its tournaments) both send it.
enum : uint32_t {
    PARTY_UI_MSG_BATTLES = 0x10000114,
};
FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_BATTLES, FrameNoPayload);

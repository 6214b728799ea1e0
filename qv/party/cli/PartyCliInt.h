// qv/party/cli/PartyCliInt.h: the party client's context and records, shared by its units only.
// The context owns every party, battle and search entry; the invitation lists and the own party
// point into `parties` without owning.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/Array.h"
#include "engine/frame/FrameBroadcast.h"
#include "qv/party/cli/PartyCli.h"

// Tables the server grows are capped: a party id, battle id and search id index their arrays,
// and a party, an invitation list or the search table holds at most so many records.
constexpr uint32_t PARTY_MEMBERS_MAX = 64;       // players, heroes, henchmen, team agents each
constexpr uint32_t PARTY_INVITATIONS_MAX = 64;   // each list
constexpr uint32_t PARTY_SEARCH_ENTRIES_MAX = 1024;

enum : uint32_t {
    PARTY_FLAG_ENTER_PENDING = 0x1,
    PARTY_FLAG_CANCEL_PENDING = 0x2,
    PARTY_FLAG_TRAVEL_PENDING = 0x4,
    PARTY_FLAG_PENDING = 0x7,
    PARTY_FLAG_NOTICE = 0x8,
    PARTY_FLAG_MISSION_MODE = 0x10,
    PARTY_FLAG_CAN_ADVANCE = 0x20,
    PARTY_FLAG_ENTER_REQUESTED = 0x40,
    PARTY_FLAG_LEADER = 0x80,
    PARTY_FLAG_SPECIAL = 0x100,
};

enum PARTY_LIST : uint32_t {
    PARTY_LIST_NONE,
    PARTY_LIST_RECEIVED,   // parties that invited the own party
    PARTY_LIST_SENT,       // parties the own party invited
};

namespace PartyClient {

struct Party {
    uint32_t partyId = 0;
    std::vector<PartyPlayer> players;
    std::vector<PartyHenchman> henchmen;
    std::vector<PartyHero> heroes;
    std::vector<uint32_t> teamAgents;
    // The member slots and the two sorted indexes {id, slot}, rebuilt when slotsStale.
    std::vector<PartyMemberSlot> memberSlots;
    std::vector<std::pair<uint32_t, uint32_t>> agentIndex;
    std::vector<std::pair<uint32_t, uint32_t>> playerIndex;
    uint32_t extraMemberCount = 0;
    bool slotsStale = true;
    PARTY_LIST list = PARTY_LIST_NONE;   // the invitation list that holds it
};

}   // namespace PartyClient

struct PartySearchTable {
    uint32_t ownSearchId = 0;
    CBitArray requestsSent;                                   // bit n: the own entry asked entry n
    CBitArray requestsReceived;                               // bit n: entry n asked the own entry
    std::vector<std::unique_ptr<PartySearchEntry>> entries;   // by search id, null when empty
    uint32_t count = 0;                                       // live entries
};

struct PartyClientContext {
    bool formationReceived = false;
    std::vector<std::unique_ptr<PartyBattle>> battles;   // by battle id, null when empty
    uint32_t flags = 0;                                  // PARTY_FLAG_*
    uint32_t partyState = 0;
    std::vector<PartyClient::Party*> received;   // the received invitations, in list order
    std::vector<PartyClient::Party*> sent;       // the sent invitations
    uint32_t m_membershipLockRefCount = 0;
    std::vector<std::unique_ptr<PartyClient::Party>> parties;   // by party id; 0 never used
    std::unique_ptr<PartyClient::Party> m_partyBuilding;
    PartyClient::Party* m_partyClient = nullptr;
    uint32_t enterState = 0;
    // The own party's players by the time their value was last set non-zero, the latest last:
    // player ids, so that a player who leaves or a rebuilt party leaves no stale entry behind.
    std::vector<uint32_t> playerOrder;
    PartyFormation formation;
    PartySearchTable search;
};

PartyClientContext& PartyCliCtx();
// The party of an id (0 the own party), null when unknown.
PartyClient::Party* PartyCliFindParty(uint32_t party);
// The id a broadcast carries for the party: 0 for the own party.
uint32_t PartyCliToldId(const PartyClient::Party& party);
// The party's player, null when absent.
PartyPlayer* PartyCliFindPartyPlayer(PartyClient::Party& party, uint32_t playerId);
// Everything the server told goes: parties, lists, battles, flags, the lock, search entries.
void PartyCliResetContext(PartyClientContext& ctx);
// The membership lock rises or falls, told when it becomes held or free. A fall below 0 is the
// server's fault: logged and dropped.
void PartyCliLockRise(PartyClientContext& ctx);
void PartyCliLockFall(PartyClientContext& ctx, const char* operation);
// The agent views show party membership.
void PartyCliRefreshAgent(uint32_t agent);
void PartyCliRefreshAll();
// Whether a battle shows, by its tournament's state.
bool PartyCliBattleIsVisible(const PartyBattle& battle);
// The mission client above, through the installed procedures.
uint32_t PartyCliMissionMapId();
void PartyCliTournUpdateNotice();
// A refused enter, withdraw or cancel: the code's text in the chat and 0x10000117.
void PartyCliReportCode(uint32_t code);

void PartyCliBroadcast(uint32_t msgId, void* payload);
using PartyCliUi = FrameBroadcastVia<PartyCliBroadcast>;
void PartyCliSend(const void* record, uint32_t bytes);

// The search table's stubs (PartyCliSearch.cpp).
int PartyOnSearchEntry(const void* record, void*);
int PartyOnSearchValues45(const void* record, void*);
int PartyOnSearchValues67(const void* record, void*);
int PartyOnSearchOwn(const void* record, void*);
template <bool Added>
int PartyOnSearchRequest(const void* record, void*);
int PartyOnSearchRemove(const void* record, void*);

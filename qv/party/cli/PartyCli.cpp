// The party client's context, its records and their getters: party lookup, the member slots and
// their sorted indexes, the own party's player order, the team agents of the current map and the
// reset. Main event context thread, except the property procedures' registration.
#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "net/msg/MsgConn.h"
#include "qv/agentview/Av.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/party/cli/PartyCliInt.h"

using PartyClient::Party;

namespace {

FPartyCliSend s_send;             // main context thread only; null: the game connection
FPartyCliBroadcast s_broadcast;   // main context thread only; null: FrameMsgBroadcast
PartyCliMission* s_mission;       // installed at start-up; null: no mission client

// The property system keeps the context as a bare pointer; PartyCliPropDestroy casts it back to
// the same type.
void* PartyCliPropCreate() {
    return new PartyClientContext;
}

// The cast comes before the delete because deleting through a void pointer would not run the
// destructor.
void PartyCliPropDestroy(void* context) {
    auto* ctx = static_cast<PartyClientContext*>(context);
    PartyCliResetContext(*ctx);
    delete ctx;
}

// The getters serve the views of every module, some of which run on property contexts made
// before the party client registered its slot: such a context knows no party.
PartyClientContext* PartyCliCtxOrNull() {
    return static_cast<PartyClientContext*>(PropGet(PROP_SLOT_PARTY));
}

// The context is tested first because PartyCliFindParty asserts when there is none.
Party* FindPartyOrNull(uint32_t party) {
    return PartyCliCtxOrNull() ? PartyCliFindParty(party) : nullptr;
}

// Members in party order: each player with its heroes, then the henchmen, then the team agents;
// the indexes sorted by id.
void RebuildSlots(Party& party) {
    // With players 5 and 3, hero agent 40 owned by 5 and henchman 50, the slots are 0: player 5,
    // 1: agent 40, 2: player 3, 3: agent 50. The player index then holds (3, 2), (5, 0) and the
    // agent index (40, 1), (50, 3).
    party.memberSlots.clear();
    party.agentIndex.clear();
    party.playerIndex.clear();
    const auto add = [&party](uint32_t isAgent, uint32_t id) {
        // Taken before the push, so the number stored in a slot equals its position in
        // memberSlots.
        const uint32_t slot = uint32_t(party.memberSlots.size());
        party.memberSlots.push_back({slot, isAgent, id});
        (isAgent ? party.agentIndex : party.playerIndex).emplace_back(id, slot);
    };
    for (const PartyPlayer& player : party.players) {
        add(0, player.playerId);
        // A hero whose owner is not among the players gets no slot.
        for (const PartyHero& hero : party.heroes)
            if (hero.ownerPlayer == player.playerId)
                add(1, hero.agent);
    }
    for (const PartyHenchman& henchman : party.henchmen)
        add(1, henchman.agentId);
    for (uint32_t agent : party.teamAgents)
        add(1, agent);
    const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Sorting moves only the index pairs; memberSlots keeps party order, so the slot numbers
    // inside the pairs stay right.
    std::sort(party.agentIndex.begin(), party.agentIndex.end(), byId);
    std::sort(party.playerIndex.begin(), party.playerIndex.end(), byId);
    party.slotsStale = false;
}

// The party with its member slots and indexes up to date, null when unknown.
Party* FindPartyWithSlots(uint32_t partyId) {
    // Slots are rebuilt on demand: code that changes members just sets slotsStale, and several
    // changes in a row cost one rebuild at the next lookup.
    Party* party = FindPartyOrNull(partyId);
    if (party && party->slotsStale)
        RebuildSlots(*party);
    return party;
}

// The pointer returned leads into memberSlots and dies with the next rebuild, so callers should
// not keep it across a membership change.
const PartyMemberSlot* FindSlot(uint32_t partyId, uint32_t id, bool agent) {
    const Party* party = FindPartyWithSlots(partyId);
    if (!party)
        return nullptr;
    const auto& index = agent ? party->agentIndex : party->playerIndex;
    const auto at =
        std::lower_bound(index.begin(), index.end(), id,
                         [](const auto& pair, uint32_t key) { return pair.first < key; });
    // lower_bound gives the first id not below the key, which need not be the key: with ids 3 and
    // 5, a search for 4 lands on 5. Hence the equality test.
    return at != index.end() && at->first == id ? &party->memberSlots[at->second] : nullptr;
}

// The pointer holds only until the array next grows or shrinks.
template <typename T>
const T* At(const std::vector<T>& array, uint32_t index) {
    return index < array.size() ? &array[index] : nullptr;
}

// Id 0 means the own party, so callers pass a real id here.
Party& PartyOrCreate(PartyClientContext& ctx, uint32_t partyId) {
    if (Party* party = PartyCliFindParty(partyId))
        return *party;
    // The array is indexed by party id and may have holes: adding party 7 to an empty array makes
    // eight entries, seven of them null. Growing it moves the owning pointers, not the parties, so
    // raw Party pointers held elsewhere stay valid.
    if (ctx.parties.size() <= partyId)
        ctx.parties.resize(partyId + 1);
    ctx.parties[partyId] = std::make_unique<Party>();
    ctx.parties[partyId]->partyId = partyId;
    return *ctx.parties[partyId];
}

// A flag of the party client (PARTY_FLAG_*); none on a context without the party client.
bool HasFlag(uint32_t flag) {
    const PartyClientContext* ctx = PartyCliCtxOrNull();
    return ctx && (ctx->flags & flag);
}

}   // namespace

// ---- Context ----
void PartyCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_PARTY, PartyCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_PARTY, PartyCliPropDestroy);
}

// For code that cannot go on without a party client; getters that must bear its absence use
// PartyCliCtxOrNull.
PartyClientContext& PartyCliCtx() {
    auto* ctx = PartyCliCtxOrNull();
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

void PartyCliResetContext(PartyClientContext& ctx) {
    ctx.enterState = 0;
    // The own party here and the two invitation lists below are plain pointers to parties, so they
    // are dropped before the array that owns parties is cleared.
    ctx.m_partyClient = nullptr;
    ctx.flags = 0;
    // The count is zeroed directly, without the message PartyCliLockFall sends when it reaches
    // zero.
    ctx.m_membershipLockRefCount = 0;
    ctx.m_partyBuilding.reset();
    ctx.received.clear();
    ctx.sent.clear();
    ctx.parties.clear();
    ctx.battles.clear();
    ctx.playerOrder.clear();
    // The own search id and the request bits stay: the server tells them anew.
    ctx.search.entries.clear();
    ctx.search.count = 0;
    ctx.formation.values.Release();
    ctx.formation.triples.Release();
    ctx.formationReceived = false;
}

// A property context made before the slot's procedures were registered has no party client and
// nothing to reset.
void PartyCliReset() {
    if (PartyClientContext* ctx = PartyCliCtxOrNull())
        PartyCliResetContext(*ctx);
}

// Null brings back the default route over the game connection.
void PartyCliSetSendProc(FPartyCliSend proc) {
    s_send = proc;
}

void PartyCliSetBroadcastProc(FPartyCliBroadcast proc) {
    s_broadcast = proc;
}

void PartyCliSetMission(PartyCliMission* mission) {
    s_mission = mission;
}

void PartyCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

// With neither a send procedure nor a game connection the record is dropped silently.
void PartyCliSend(const void* record, uint32_t bytes) {
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// 0 stands for no mission client.
uint32_t PartyCliMissionMapId() {
    return s_mission ? s_mission->MissionCliGetMapId() : 0;
}

void PartyCliTournUpdateNotice() {
    if (s_mission)
        s_mission->MissionCliTournUpdateNotice();
}

// A battle of a tournament the mission client does not know is hidden; type 6 shows while its
// tournament's state is 0, types 7 and 8 once it is not.
bool PartyCliBattleIsVisible(const PartyBattle& battle) {
    // Types 6 to 8 need a tournament lookup even when their tournament id is 0; another type with
    // id 0 is shown at once.
    const bool tournamentType = battle.type >= 6 && battle.type <= 8;
    if (!battle.tournamentId && !tournamentType)
        return true;
    uint32_t state = 0;
    // State is meaningful only when the lookup succeeds, so it is not read before the known test.
    // With state 2, a type 6 battle is hidden and a type 7 one shown.
    const bool known = s_mission && s_mission->MissionCliTournGetState(battle.tournamentId, &state);
    if (!known)
        return false;
    if (battle.type == 6)
        return state == 0;
    if (battle.type == 7 || battle.type == 8)
        return state != 0;
    // Reached by a battle of another type that names a known tournament; its state does not
    // matter.
    return true;
}

void PartyCliRefreshAgent(uint32_t agent) {
    AvCharUpdateParty(agent);
}

void PartyCliRefreshAll() {
    AvCharUpdatePartyAll();
}

// The lock is counted, and the interface hears only of the first rise and the last fall: two rises
// and two falls send one message with 1 and one with 0.
void PartyCliLockRise(PartyClientContext& ctx) {
    if (ctx.m_membershipLockRefCount++ == 0)
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_CLOSED>({1});
}

void PartyCliLockFall(PartyClientContext& ctx, const char* operation) {
    // An unmatched fall is logged and ignored, so the count cannot drop below zero and later rises
    // still pair up.
    if (ctx.m_membershipLockRefCount == 0) {
        LogMsg(2, "%s: the membership lock is not held", operation);
        return;
    }
    if (--ctx.m_membershipLockRefCount == 0)
        PartyCliUi::Send<PARTY_UI_MSG_SEARCH_CLOSED>({0});
}

// ---- Lookups ----
Party* PartyCliFindParty(uint32_t party) {
    PartyClientContext& ctx = PartyCliCtx();
    if (party == 0)
        return ctx.m_partyClient;
    return party < ctx.parties.size() ? ctx.parties[party].get() : nullptr;
}

// The reverse of the rule in PartyCliFindParty: the own party is reported as 0 whatever its real
// id, and that 0 finds it again.
uint32_t PartyCliToldId(const Party& party) {
    return &party == PartyCliCtx().m_partyClient ? 0 : party.partyId;
}

// Returns a pointer into the player array, valid until players are added or removed.
PartyPlayer* PartyCliFindPartyPlayer(Party& party, uint32_t playerId) {
    const auto at =
        std::find_if(party.players.begin(), party.players.end(),
                     [playerId](const PartyPlayer& p) { return p.playerId == playerId; });
    return at != party.players.end() ? &*at : nullptr;
}

// Gives the own party's real id, where PartyCliToldId would say 0. A result of 0 means there is no
// own party.
uint32_t PartyCliGetPartyId() {
    const Party* own = FindPartyOrNull(0);
    return own ? own->partyId : 0;
}

// This and the counts below give 0 for an unknown party, so a caller cannot tell it from an empty
// one.
uint32_t PartyCliGetPlayerCount(uint32_t party) {
    const Party* found = FindPartyOrNull(party);
    return found ? uint32_t(found->players.size()) : 0;
}

uint32_t PartyCliGetHenchmanCount(uint32_t party) {
    const Party* found = FindPartyOrNull(party);
    return found ? uint32_t(found->henchmen.size()) : 0;
}

uint32_t PartyCliGetHeroCount(uint32_t party) {
    const Party* found = FindPartyOrNull(party);
    return found ? uint32_t(found->heroes.size()) : 0;
}

uint32_t PartyCliGetTeamAgentCount(uint32_t party) {
    const Party* found = FindPartyOrNull(party);
    return found ? uint32_t(found->teamAgents.size()) : 0;
}

// This and the three getters after it return null for an unknown party as well as for an index
// past the end, so a loop may simply run until null.
const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index) {
    const Party* found = FindPartyOrNull(party);
    return found ? At(found->players, index) : nullptr;
}

const PartyHenchman* PartyCliGetHenchman(uint32_t party, uint32_t index) {
    const Party* found = FindPartyOrNull(party);
    return found ? At(found->henchmen, index) : nullptr;
}

const PartyHero* PartyCliGetHero(uint32_t party, uint32_t index) {
    const Party* found = FindPartyOrNull(party);
    return found ? At(found->heroes, index) : nullptr;
}

const uint32_t* PartyCliGetTeamAgent(uint32_t party, uint32_t index) {
    const Party* found = FindPartyOrNull(party);
    return found ? At(found->teamAgents, index) : nullptr;
}

// A number stored in the party, not the size of one of its arrays.
uint32_t PartyCliGetExtraMemberCount(uint32_t party) {
    const Party* found = FindPartyOrNull(party);
    return found ? found->extraMemberCount : 0;
}

// 1 and the index of the first record whose id member is the id, else 0 and index 0.
template <typename T>
static uint32_t FindIndex(uint32_t party, const std::vector<T> PartyClient::Party::*array,
                          uint32_t T::*idOf, uint32_t id, uint32_t* index) {
    // The member pointers pick which array to scan and which field to compare, so players and
    // henchmen share one search. An unknown party ends the loop before its first step.
    const Party* found = FindPartyOrNull(party);
    for (uint32_t i = 0; found && i < (found->*array).size(); ++i)
        if ((found->*array)[i].*idOf == id) {
            // The caller may pass null when only the yes or no matters.
            if (index)
                *index = i;
            return 1;
        }
    if (index)
        *index = 0;
    return 0;
}

uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index) {
    return FindIndex(party, &Party::players, &PartyPlayer::playerId, playerId, index);
}

uint32_t PartyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* index) {
    return FindIndex(party, &Party::henchmen, &PartyHenchman::agentId, agent, index);
}

// Hands back the owning player's id, not a position. Unlike the two searches above, it leaves the
// output untouched when nothing is found.
uint32_t PartyCliFindHero(uint32_t party, uint32_t agent, uint32_t* owner) {
    const Party* found = FindPartyOrNull(party);
    if (!found)
        return 0;
    for (const PartyHero& hero : found->heroes)
        if (hero.agent == agent) {
            if (owner)
                *owner = hero.ownerPlayer;
            return 1;
        }
    return 0;
}

// An unknown party counts as ready, but in a known party the player must exist or the assertion
// fires. Readiness is bit 0x2 of the player's flags.
uint32_t PartyCliIsPlayerReady(uint32_t party, uint32_t playerId) {
    Party* found = FindPartyOrNull(party);
    if (!found)
        return 1;
    const PartyPlayer* player = PartyCliFindPartyPlayer(*found, playerId);
    ASSERT_TEXT(player, "player != term");
    return (player->flags & 0x2) ? 1 : 0;
}

// The index is a position in party order over players, heroes, henchmen and team agents together.
const PartyMemberSlot* PartyCliGetMemberSlot(uint32_t partyId, uint32_t index) {
    const Party* party = FindPartyWithSlots(partyId);
    return party ? At(party->memberSlots, index) : nullptr;
}

const PartyMemberSlot* PartyCliFindMemberByAgent(uint32_t party, uint32_t agent) {
    return FindSlot(party, agent, true);
}

const PartyMemberSlot* PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId) {
    return FindSlot(party, playerId, false);
}

const PartyPlayer* PartyCliGetMyPlayerByOrder(uint32_t position) {
    PartyClientContext* ctx = PartyCliCtxOrNull();
    if (!ctx || !ctx->m_partyClient || position >= ctx->playerOrder.size())
        return nullptr;
    // Position 0 is the back of the list, the player whose value was set last: with order 4, 9, 2,
    // position 0 gives 2 and position 2 gives 4. The bound check above keeps the subtraction from
    // wrapping.
    const uint32_t playerId = ctx->playerOrder[ctx->playerOrder.size() - 1 - position];
    return PartyCliFindPartyPlayer(*ctx->m_partyClient, playerId);
}

bool PartyCliIsLeader() {
    return HasFlag(PARTY_FLAG_LEADER);
}

bool PartyCliIsEnterRequested() {
    return HasFlag(PARTY_FLAG_ENTER_REQUESTED);
}

bool PartyCliGetMissionModeFlag() {
    return HasFlag(PARTY_FLAG_MISSION_MODE);
}

bool PartyCliTestFlag100() {
    return HasFlag(PARTY_FLAG_SPECIAL);
}

bool PartyCliIsMembershipLocked() {
    const PartyClientContext* ctx = PartyCliCtxOrNull();
    return ctx && ctx->m_membershipLockRefCount != 0;
}

bool PartyCliIsEnterInProgress() {
    const PartyClientContext* ctx = PartyCliCtxOrNull();
    return ctx && ctx->enterState != 0;
}

// True in enter state 3 or when the lowest bit of partyState is set; either alone is enough.
bool PartyCliIsEnterCommitted() {
    const PartyClientContext* ctx = PartyCliCtxOrNull();
    return ctx && (ctx->enterState == 3 || (ctx->partyState & 1));
}

// Looks through the parties in the sent list for one that contains the player; received
// invitations do not count.
bool PartyCliIsPlayerInvited(uint32_t playerId) {
    const PartyClientContext* ctx = PartyCliCtxOrNull();
    if (!ctx)
        return false;
    for (Party* party : ctx->sent)
        if (PartyCliFindPartyPlayer(*party, playerId))
            return true;
    return false;
}

// Appends to the caller's array without emptying it, so ids already there remain.
static void EnumParties(const std::vector<Party*>& list, TArray<uint32_t>* parties) {
    ASSERT(parties);
    for (const Party* party : list)
        parties->Add(party->partyId);
}

void PartyCliEnumInvitingParties(TArray<uint32_t>* parties) {
    EnumParties(PartyCliCtx().received, parties);
}

void PartyCliEnumInvitedParties(TArray<uint32_t>* parties) {
    EnumParties(PartyCliCtx().sent, parties);
}

// A cursor walk: start with index 0 and call until null. Holes and hidden battles are skipped, and
// the index is moved past a battle before it is returned. With a hole, a hidden and a visible
// battle in entries 0 to 2, the first call returns entry 2 and leaves 3; the next returns null.
const PartyBattle* PartyCliNextBattle(uint32_t* index) {
    ASSERT(index);
    const PartyClientContext& ctx = PartyCliCtx();
    for (; *index < ctx.battles.size(); ++*index) {
        const PartyBattle* battle = ctx.battles[*index].get();
        if (battle && PartyCliBattleIsVisible(*battle)) {
            ++*index;
            return battle;
        }
    }
    return nullptr;
}

// Looks up by id without the visibility test, so it can return a battle that PartyCliNextBattle
// skips. Null for a hole or an id past the end.
const PartyBattle* PartyCliGetBattle(uint32_t battleId) {
    const PartyClientContext& ctx = PartyCliCtx();
    return battleId < ctx.battles.size() ? ctx.battles[battleId].get() : nullptr;
}

// ---- Player order and team agents ----
void PartyCliSetPlayerValue(uint32_t playerId, uint32_t value) {
    PartyClientContext& ctx = PartyCliCtx();
    PartyPlayer* player =
        ctx.m_partyClient ? PartyCliFindPartyPlayer(*ctx.m_partyClient, playerId) : nullptr;
    if (!player)
        return;
    // The old value is read before it is overwritten because a nonzero one means the player may
    // already stand in the order.
    const uint32_t old = player->value;
    player->value = value;
    bool wasLast = false;
    if (old) {
        const auto at = std::find(ctx.playerOrder.begin(), ctx.playerOrder.end(), playerId);
        if (at != ctx.playerOrder.end()) {
            // Must be worked out before the erase, which invalidates the iterator.
            wasLast = at + 1 == ctx.playerOrder.end();
            ctx.playerOrder.erase(at);
        }
    }
    if (value) {
        // The old entry is gone by now, so a player stands in the order once, and setting a value
        // again moves that player to the back.
        ctx.playerOrder.push_back(playerId);
        PartyCliUi::Send<PARTY_UI_MSG_PLAYER_VALUE>({playerId, value, 0});
        return;
    }
    // Clearing a value names a successor only when the cleared player was last. With order 4, 9,
    // clearing 9 reports player 4 with its value and 9 as cleared; clearing 4 instead reports 0, 0
    // and 4.
    const PartyPlayer* top =
        wasLast && !ctx.playerOrder.empty()
            ? PartyCliFindPartyPlayer(*ctx.m_partyClient, ctx.playerOrder.back())
            : nullptr;
    PartyCliUi::Send<PARTY_UI_MSG_PLAYER_VALUE>(
        {top ? top->playerId : 0, top ? top->value : 0, playerId});
}

void PartyCliSetTeamAgent(uint32_t partyId, uint32_t agent) {
    PartyClientContext& ctx = PartyCliCtx();
    // A nonzero id creates the party if it is not known yet; the own party is never created here,
    // so id 0 without one does nothing.
    Party* found = partyId ? &PartyOrCreate(ctx, partyId) : ctx.m_partyClient;
    if (!found)
        return;
    Party& party = *found;
    // An agent already listed is left alone: no second entry and no message.
    if (std::find(party.teamAgents.begin(), party.teamAgents.end(), agent) !=
        party.teamAgents.end())
        return;
    // The limit is on this list alone; players, heroes and henchmen are not counted in.
    if (party.teamAgents.size() >= PARTY_MEMBERS_MAX) {
        LogMsg(2, "PartyCliSetTeamAgent: party %u has its most team agents", partyId);
        return;
    }
    party.teamAgents.push_back(agent);
    // Marked before the message goes out, so a handler that looks up member slots gets them
    // rebuilt with the new agent.
    party.slotsStale = true;
    // The payload points into teamAgents and is good only until that array changes; a handler must
    // copy the id to keep it.
    PartyCliUi::Send<PARTY_UI_MSG_TEAM_AGENT_ADDED>({partyId, &party.teamAgents.back()});
    PartyCliRefreshAgent(agent);
}

// For a known party the removal message goes out whether or not the agent was listed. No party is
// created for an unknown id.
void PartyCliClearTeamAgent(uint32_t partyId, uint32_t agent) {
    if (Party* party = PartyCliFindParty(partyId)) {
        const auto at = std::find(party->teamAgents.begin(), party->teamAgents.end(), agent);
        if (at != party->teamAgents.end())
            party->teamAgents.erase(at);
        party->slotsStale = true;
        PartyCliUi::Send<PARTY_UI_MSG_TEAM_AGENT_REMOVED>({partyId, agent});
    }
    // Outside the test on purpose of order: the agent's view is refreshed after the list has
    // changed, and also when the party is unknown.
    PartyCliRefreshAgent(agent);
}

// The party client's messages on the game channel: the definitions of what it sends and
// receives, and the stubs that unpack a received record and change the party client's records.
// Every stub consumes its message. The server's word is checked before it changes anything: a
// second party build (the unfinished one is dropped), a finished build that was not begun or
// names another party, a battle past the table, an unknown party or player, an invitation link in
// the wrong list state, a lock that is not held, a search entry past the table or missing, and a
// table past its cap are logged (severity 2, with the stub's name) and the message dropped.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCli.h"
#include "qv/comm/CommCli.h"
#include "qv/mission/MissionCli.h"   // the mission notice
#include "qv/party/cli/PartyCliInt.h"

using PartyClient::Party;

namespace {

// Party ids, player ids and agent ids travel as i16: the tables they index stay small.
struct MsgWords {
    // Word 0 of a record is the message id, so msg[1] is the first field. The index is not checked
    // here: a stub must stay within the words its own message carries.
    explicit MsgWords(const void* record) : words(static_cast<const uint32_t*>(record)) {}
    uint32_t operator[](uint32_t index) const { return words[index]; }
    const uint32_t* words;
};

// Laid directly over the received record, so the order and width of the members must match the
// message's definition. The name takes 64 bytes, which puts value1 at offset 76 with no padding.
struct MsgBattle {
    uint32_t id;
    uint32_t battleId, type;
    char16_t name[32];
    uint32_t value1, value2, tournamentId;
};
// Also read in place: three words, then 40 bytes of name, so value1 is at offset 52.
struct MsgHenchman {
    uint32_t id;
    uint32_t party, agent;
    char16_t name[20];
    uint32_t value1, value2;
};
// Two stubs read this shape. PartyOnNotice passes code on as the notice's seconds, while
// PartyOnEnterState takes it as the new enter state.
struct MsgNotice {
    uint32_t id;
    uint32_t code, flag;
    char16_t text[122];
};
struct MsgText {
    uint32_t id;
    char16_t text[122];
};
// Both arrays are always 16 long in the record and the counts say how much of them is filled. The
// 16-bit values take 32 bytes, so elementCount follows at offset 40 and the elements at 44.
struct MsgFormation {
    uint32_t id;
    uint32_t valueCount;
    uint16_t values[16];
    uint32_t elementCount;
    struct {
        int32_t a, b, c;
    } elements[16];
};

template <size_t N, size_t M>
void CopyText(char16_t (&to)[N], const char16_t (&from)[M]) {
    // Both lengths are deduced from the arrays, so changing a text's length in the record or in
    // the buffer alone stops the build instead of cutting or overrunning the copy.
    static_assert(N == M);
    StrCopy(to, from, N);
}

// A party the message names, logged when unknown.
Party* CheckParty(uint32_t partyId, const char* operation) {
    Party* party = PartyCliFindParty(partyId);
    if (!party)
        LogMsg(2, "%s: unknown party %u", operation, partyId);
    return party;
}

// The party must already be resolved. The log names the party's stored id, so an own party
// addressed as 0 still shows its real number.
PartyPlayer* CheckPlayer(Party& party, uint32_t playerId, const char* operation) {
    PartyPlayer* player = PartyCliFindPartyPlayer(party, playerId);
    if (!player)
        LogMsg(2, "%s: player %u is not in party %u", operation, playerId, party.partyId);
    return player;
}

// The party an add message fills: the one under construction when it carries the id (true:
// told to nobody), else the known one.
Party* AddTarget(uint32_t partyId, bool* building) {
    PartyClientContext& ctx = PartyCliCtx();
    *building = ctx.m_partyBuilding && ctx.m_partyBuilding->partyId == partyId;
    // While a party is rebuilt under an id that is already known, its adds go to the new record
    // and the known one stays as it was until PartyOnBuildEnd.
    return *building ? ctx.m_partyBuilding.get() : PartyCliFindParty(partyId);
}

// Called before the insertion with the current size: with a cap of 64, a table of 63 takes one
// more and a table of 64 refuses.
bool CheckRoom(size_t count, uint32_t most, const char* operation) {
    if (count < most)
        return true;
    LogMsg(2, "%s: the table holds its most entries (%u)", operation, most);
    return false;
}

// ---- The own party, battles and requests ----
int PartyOnOwnParty(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    // Id 0 keeps the present own party and only renews its flags. Before any own party is set that
    // pointer is null and the message is dropped below.
    Party* party = msg[1] ? PartyCliFindParty(msg[1]) : ctx.m_partyClient;
    if (!party) {
        LogMsg(2, "PartyOnOwnParty: unknown party %u", msg[1]);
        return 1;
    }
    ctx.m_partyClient = party;
    // Clears the enter, cancel and travel requests together (mask 0x7), so none of them stays
    // pending across a change of own party.
    ctx.flags &= ~PARTY_FLAG_PENDING;
    ctx.flags = msg[2] ? ctx.flags | PARTY_FLAG_LEADER : ctx.flags & ~PARTY_FLAG_LEADER;
    // Sent once the pointer and flags are in place, so a listener that queries the party client
    // gets the new party. The leader message follows only when the player leads.
    PartyCliUi::Send<PARTY_UI_MSG_CHANGED>(msg[1]);
    if (msg[2])
        PartyCliUi::Send<PARTY_UI_MSG_LEADER>();
    // The agent views depend on which party is the own one, so a change can touch any agent, not
    // just one.
    PartyCliRefreshAll();
    return 1;
}

void StoreBattle(const MsgBattle& msg) {
    PartyClientContext& ctx = PartyCliCtx();
    // The battle id is the index, so the table grows with null slots in between: battle 5 into an
    // empty table makes six slots, 0 to 4 null. Readers must expect null.
    if (ctx.battles.size() <= msg.battleId)
        ctx.battles.resize(msg.battleId + 1);
    auto battle = std::make_unique<PartyBattle>();
    *battle = {msg.battleId, msg.type, {}, msg.value1, msg.value2, msg.tournamentId};
    CopyText(battle->name, msg.name);
    // A battle with the same id is replaced and its old record freed, so pointers obtained earlier
    // for that id are dead after this.
    ctx.battles[msg.battleId] = std::move(battle);
}

int PartyOnBattleAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgBattle*>(record);
    StoreBattle(msg);
    // A battle of type 6 is stored without a word to the windows; they see it with the next
    // battles broadcast, such as the one from PartyOnBattleChanged.
    if (msg.type != 6)
        PartyCliUi::Send<PARTY_UI_MSG_BATTLES>();
    return 1;
}

int PartyOnBattleStore(const void* record, void*) {
    // Stores in silence for every type, so several battles can be loaded and then told once
    // through PartyOnBattleChanged.
    StoreBattle(*static_cast<const MsgBattle*>(record));
    return 1;
}

int PartyOnBattleClear(const void*, void*) {
    // The records are freed before the broadcast, so a listener that enumerates the battles finds
    // none.
    PartyCliCtx().battles.clear();
    PartyCliUi::Send<PARTY_UI_MSG_BATTLES>();
    return 1;
}

int PartyOnBattleChanged(const void*, void*) {
    PartyCliUi::Send<PARTY_UI_MSG_BATTLES>();
    return 1;
}

int PartyOnBattleRemove(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    // An id equal to the size is already out of range. A slot inside the table that is empty is
    // accepted: the reset does nothing and the broadcast still goes out.
    if (msg[1] >= ctx.battles.size()) {
        LogMsg(2, "PartyOnBattleRemove: battle %u past the table", msg[1]);
        return 1;
    }
    // The slot is emptied, not erased, because erasing would shift the later battles away from the
    // index that is their id.
    ctx.battles[msg[1]].reset();
    PartyCliUi::Send<PARTY_UI_MSG_BATTLES>();
    return 1;
}

void ShowCode(uint32_t code) {
    // A code without a text shows nothing in the chat; the broadcasts of the callers still carry
    // the code, with a null text.
    if (const char16_t* text = PartyCliGetErrorText(code))
        CommCliDisplayText(10, text);
}

int PartyOnEnterRefused(const void* record, void*) {
    const MsgWords msg(record);
    // The request is over before anyone is told, so a listener no longer finds an enter request
    // pending.
    PartyCliCtx().flags &= ~PARTY_FLAG_ENTER_PENDING;
    ShowCode(msg[1]);
    PartyCliUi::Send<PARTY_UI_MSG_ENTER_REFUSED>({msg[1], PartyCliGetErrorText(msg[1])});
    return 1;
}

int PartyOnEnterRequested(const void*, void*) {
    PartyClientContext& ctx = PartyCliCtx();
    // Raises the membership lock for as long as the request stands; PartyOnEnterWithdrawn is the
    // matching fall. Each rise needs its fall, or the membership stays locked.
    PartyCliLockRise(ctx);
    // The pending request becomes an accepted one: flags 0x81 (leader, enter pending) turn into
    // 0xc0 (leader, enter requested).
    ctx.flags = (ctx.flags & ~PARTY_FLAG_ENTER_PENDING) | PARTY_FLAG_ENTER_REQUESTED;
    PartyCliUi::Send<PARTY_UI_MSG_ENTER_WAIT>({1});
    return 1;
}

int PartyOnEnterWithdrawn(const void*, void*) {
    PartyClientContext& ctx = PartyCliCtx();
    // The battles on offer go with the withdrawn request, and the windows are told of that before
    // the wait ends.
    ctx.battles.clear();
    PartyCliUi::Send<PARTY_UI_MSG_BATTLES>();
    ctx.flags &= ~(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_ENTER_REQUESTED);
    PartyCliUi::Send<PARTY_UI_MSG_ENTER_WAIT>({0});
    // Releases the hold taken in PartyOnEnterRequested. Without such a hold PartyCliLockFall logs
    // this name and leaves the count alone.
    PartyCliLockFall(ctx, "PartyOnEnterWithdrawn");
    return 1;
}

int PartyOnNotice(const void* record, void*) {
    const auto& msg = *static_cast<const MsgNotice*>(record);
    PartyClientContext& ctx = PartyCliCtx();
    ctx.flags = msg.flag ? ctx.flags | PARTY_FLAG_NOTICE : ctx.flags & ~PARTY_FLAG_NOTICE;
    char16_t text[122];
    CopyText(text, msg.text);
    // The payload's order differs from the record's: flag becomes cancel and code becomes seconds.
    // The text is a local buffer, so a listener must copy what it wants to keep.
    PartyCliUi::Send<PARTY_UI_MSG_REDIRECT_NOTICE>({text, msg.flag, msg.code});
    return 1;
}

int PartyOnError(const void* record, void*) {
    PartyCliReportCode(MsgWords(record)[1]);
    return 1;
}

int PartyOnState(const void* record, void*) {
    // Stored before the notice is recomputed, so the mission client works from the new state if it
    // asks back, for example through PartyCliIsEnterCommitted.
    PartyCliCtx().partyState = MsgWords(record)[1];
    PartyCliTournUpdateNotice();
    return 1;
}

int PartyOnMissionMode(const void* record, void*) {
    const uint32_t flag = MsgWords(record)[1];
    PartyClientContext& ctx = PartyCliCtx();
    // Any non-zero word sets the flag, while the broadcast passes the word on as received.
    ctx.flags = flag ? ctx.flags | PARTY_FLAG_MISSION_MODE : ctx.flags & ~PARTY_FLAG_MISSION_MODE;
    PartyCliUi::Send<PARTY_UI_MSG_MISSION_MODE>({flag});
    return 1;
}

// ---- Members ----
int PartyOnHenchmanAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgHenchman*>(record);
    bool building = false;
    Party* party = AddTarget(msg.party, &building);
    // An unknown party and an agent that is already listed are both dropped without a log, so a
    // repeated add changes nothing and is not told twice.
    if (!party || std::any_of(party->henchmen.begin(), party->henchmen.end(),
                              [&msg](const PartyHenchman& h) { return h.agentId == msg.agent; }))
        return 1;
    if (!CheckRoom(party->henchmen.size(), PARTY_MEMBERS_MAX, "PartyOnHenchmanAdd"))
        return 1;
    // The reference points into the vector and the broadcast hands out its address. The next add
    // may move the storage, so it holds only during this call.
    PartyHenchman& henchman = party->henchmen.emplace_back();
    henchman = {msg.agent, {}, msg.value1, msg.value2};
    CopyText(henchman.name, msg.name);
    // The member slots and both indexes are derived from the member lists. Any change to a list
    // has to set this, or lookups would answer from the old order.
    party->slotsStale = true;
    // A party under construction is not told member by member; the refresh below still runs for
    // the agent.
    if (!building)
        PartyCliUi::Send<PARTY_UI_MSG_HENCHMAN_ADDED>({PartyCliToldId(*party), &henchman});
    PartyCliRefreshAgent(msg.agent);
    return 1;
}

int PartyOnHenchmanRemove(const void* record, void*) {
    const MsgWords msg(record);
    // Removals look only at known parties, never at the one under construction; only the add stubs
    // use AddTarget.
    Party* party = PartyCliFindParty(msg[1]);
    if (!party)
        return 1;
    const auto at = std::find_if(party->henchmen.begin(), party->henchmen.end(),
                                 [&msg](const PartyHenchman& h) { return h.agentId == msg[2]; });
    if (at == party->henchmen.end())
        return 1;
    party->henchmen.erase(at);
    party->slotsStale = true;
    PartyCliUi::Send<PARTY_UI_MSG_HENCHMAN_REMOVED>({PartyCliToldId(*party), msg[2]});
    PartyCliRefreshAgent(msg[2]);
    return 1;
}

int PartyOnHenchmenClear(const void* record, void*) {
    const MsgWords msg(record);
    Party* party = PartyCliFindParty(msg[1]);
    if (!party)
        return 1;
    // The henchmen go in one step with a single broadcast, and since their agent ids are gone with
    // the list, all views are refreshed instead of one by one.
    party->henchmen.clear();
    party->slotsStale = true;
    PartyCliUi::Send<PARTY_UI_MSG_HENCHMEN_CLEARED>({PartyCliToldId(*party)});
    PartyCliRefreshAll();
    return 1;
}

int PartyOnHeroAdd(const void* record, void*) {
    const MsgWords msg(record);
    bool building = false;
    Party* party = AddTarget(msg[1], &building);
    if (!party || !CheckRoom(party->heroes.size(), PARTY_MEMBERS_MAX, "PartyOnHeroAdd"))
        return 1;
    PartyHero& hero = party->heroes.emplace_back();
    // The message gives the owner before the agent, the record the other way round, hence msg[3]
    // before msg[2]. value3 and value4 are not in the message and start at 0.
    hero = {msg[3], msg[2], msg[4], 0, 0, msg[5]};
    party->slotsStale = true;
    if (!building)
        PartyCliUi::Send<PARTY_UI_MSG_HERO_ADDED>({PartyCliToldId(*party), &hero});
    PartyCliRefreshAgent(msg[3]);
    return 1;
}

int PartyOnHeroRemove(const void* record, void*) {
    const MsgWords msg(record);
    if (Party* party = PartyCliFindParty(msg[1])) {
        // The agent id alone identifies the hero; the message's second word is not read.
        const auto at = std::find_if(party->heroes.begin(), party->heroes.end(),
                                     [&msg](const PartyHero& h) { return h.agent == msg[3]; });
        if (at != party->heroes.end()) {
            // Copied because the erase destroys the element, while the broadcast needs the whole
            // record after the party has already lost the hero.
            const PartyHero removed = *at;
            party->heroes.erase(at);
            party->slotsStale = true;
            // A hero with hero id 0 leaves without a broadcast.
            if (removed.heroId)
                PartyCliUi::Send<PARTY_UI_MSG_HERO_REMOVED>(removed);
        }
    }
    // Outside the lookup on purpose of its effect: the agent's view is refreshed even when the
    // party or the hero was not found.
    PartyCliRefreshAgent(msg[3]);
    return 1;
}

// ---- Invitations ----
// s2c 450 and 451 link a party into the sent, respectively received, invitations; 452 to 455
// unlink it from the list the message names, told with its reason.
int PartyOnInviteLink(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    Party* party = CheckParty(msg[1], "PartyOnInviteLink");
    if (!party)
        return 1;
    // A party is in at most one invitation list at a time, and its list field says which. A second
    // link, even into the same list, is refused.
    if (party->list != PARTY_LIST_NONE) {
        LogMsg(2, "PartyOnInviteLink: party %u is in an invitation list already", msg[1]);
        return 1;
    }
    // One stub serves two messages, and the message id in word 0 tells which list is meant.
    const bool sent = msg[0] == PARTY_MSG_INVITE_SENT;
    std::vector<Party*>& list = sent ? ctx.sent : ctx.received;
    if (!CheckRoom(list.size(), PARTY_INVITATIONS_MAX, "PartyOnInviteLink"))
        return 1;
    // The pointer in the list and the party's list field must change together, since
    // PartyOnInviteUnlink trusts the field to pick the vector.
    list.push_back(party);
    party->list = sent ? PARTY_LIST_SENT : PARTY_LIST_RECEIVED;
    if (sent)
        PartyCliUi::Send<PARTY_UI_MSG_INVITED>({msg[1]});
    else
        PartyCliUi::Send<PARTY_UI_MSG_INVITED_BY>({msg[1]});
    return 1;
}

int PartyOnInviteUnlink(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    struct Reason {
        uint32_t msgId;
        PARTY_LIST list;
        uint32_t reason;
    };
    // Each message fixes both the list it may touch and the reason told. A sent-accepted message,
    // for instance, is reason 1 and is dropped if the party sits in the received list.
    static constexpr Reason REASONS[] = {{PARTY_MSG_RECEIVED_ACCEPTED, PARTY_LIST_RECEIVED, 0},
                                         {PARTY_MSG_SENT_ACCEPTED, PARTY_LIST_SENT, 1},
                                         {PARTY_MSG_RECEIVED_DECLINED, PARTY_LIST_RECEIVED, 2},
                                         {PARTY_MSG_SENT_CANCELLED, PARTY_LIST_SENT, 3}};
    // The search always finds a row because s_msgs registers this stub for these four ids only.
    // Registering a fifth needs a row here first, as the result is used without a check for the
    // end.
    const Reason* reason = std::find_if(std::begin(REASONS), std::end(REASONS),
                                        [&msg](const Reason& r) { return r.msgId == msg[0]; });
    Party* party = CheckParty(msg[1], "PartyOnInviteUnlink");
    if (!party)
        return 1;
    if (party->list != reason->list) {
        LogMsg(2, "PartyOnInviteUnlink: party %u is not in that invitation list", msg[1]);
        return 1;
    }
    // Only the pointer leaves the list. The party itself stays in the context's table and can be
    // invited again.
    std::erase(reason->list == PARTY_LIST_SENT ? ctx.sent : ctx.received, party);
    party->list = PARTY_LIST_NONE;
    PartyCliUi::Send<PARTY_UI_MSG_INVITATION_GONE>({msg[1], reason->reason});
    return 1;
}

int PartyOnLeader(const void* record, void*) {
    PartyClientContext& ctx = PartyCliCtx();
    ctx.flags =
        MsgWords(record)[1] ? ctx.flags | PARTY_FLAG_LEADER : ctx.flags & ~PARTY_FLAG_LEADER;
    // Told for gaining and for losing the lead alike, whereas PartyOnOwnParty sends this message
    // only when the player leads.
    PartyCliUi::Send<PARTY_UI_MSG_LEADER>();
    return 1;
}

int PartyOnPlayerAdd(const void* record, void*) {
    const MsgWords msg(record);
    bool building = false;
    Party* party = AddTarget(msg[1], &building);
    if (!party) {
        LogMsg(2, "PartyOnPlayerAdd: unknown party %u", msg[1]);
        return 1;
    }
    if (!CheckRoom(party->players.size(), PARTY_MEMBERS_MAX, "PartyOnPlayerAdd"))
        return 1;
    // The value starts at 0 until the character client sets it. The mask keeps only flags 0x1 and
    // 0x2, so 0x7 is stored as 0x3; flag 0x4 comes through PartyOnPlayerFlag alone.
    party->players.push_back({msg[2], 0, msg[3] & 0x3});
    party->slotsStale = true;
    if (!building)
        PartyCliUi::Send<PARTY_UI_MSG_PLAYER_JOINED>({msg[2]});
    return 1;
}

// s2c 458 to 461: a player flag set or cleared, then told. 461 alone ignores an unknown party.
template <uint32_t Id, uint32_t Flag, bool Set>
int PartyOnPlayerFlag(const void* record, void*) {
    const MsgWords msg(record);
    // The UI message id doubles as the switch for the quiet case and is settled at compile time. A
    // player missing from a known party is logged in all four instances.
    constexpr bool quietUnknown = Id == PARTY_UI_MSG_PLAYER_FLAG1_CLEARED;
    Party* party =
        quietUnknown ? PartyCliFindParty(msg[1]) : CheckParty(msg[1], "PartyOnPlayerFlag");
    PartyPlayer* player = party ? CheckPlayer(*party, msg[2], "PartyOnPlayerFlag") : nullptr;
    if (!player)
        return 1;
    // Only the instance's own bit moves: clearing 0x1 in flags 0x3 leaves 0x2, so the ready flag
    // survives.
    player->flags = Set ? player->flags | Flag : player->flags & ~Flag;
    PartyCliUi::Send<Id>({PartyCliToldId(*party), player});
    return 1;
}

int PartyOnPlayerRemove(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    Party* party = PartyCliFindParty(msg[1]);
    if (!party)
        return 1;
    const auto at = std::find_if(party->players.begin(), party->players.end(),
                                 [&msg](const PartyPlayer& p) { return p.playerId == msg[2]; });
    if (at == party->players.end()) {
        LogMsg(2, "PartyOnPlayerRemove: player %u is not in party %u", msg[2], msg[1]);
        return 1;
    }
    party->players.erase(at);
    party->slotsStale = true;
    // The order list covers the own party's players only, so someone leaving another party must
    // not touch it.
    if (party == ctx.m_partyClient)
        std::erase(ctx.playerOrder, msg[2]);
    PartyCliUi::Send<PARTY_UI_MSG_PLAYER_LEFT>({PartyCliToldId(*party), msg[2]});
    // A player without an agent answers 0 here and there is no view to refresh.
    if (const uint32_t agent = CharCliPlayerGetAgent(msg[2]))
        PartyCliRefreshAgent(agent);
    return 1;
}

int PartyOnPlayerReady(const void* record, void*) {
    const MsgWords msg(record);
    Party* party = CheckParty(msg[1], "PartyOnPlayerReady");
    PartyPlayer* player = party ? CheckPlayer(*party, msg[2], "PartyOnPlayerReady") : nullptr;
    if (!player)
        return 1;
    // Bit 0x2 is the ready flag, the same bit that PartyOnPlayerAdd may have set from the joining
    // message.
    player->flags = msg[3] ? player->flags | 0x2 : player->flags & ~0x2u;
    PartyCliUi::Send<PARTY_UI_MSG_PLAYER_READY>({PartyCliToldId(*party), player});
    return 1;
}

// ---- Building a party ----
int PartyOnBuildBegin(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    if (ctx.m_partyBuilding)
        LogMsg(2, "PartyOnBuildBegin: party %u was not finished; dropped",
               ctx.m_partyBuilding->partyId);
    // The assignment frees an unfinished build together with its members. From here on AddTarget
    // sends every add that carries this id into the new record.
    ctx.m_partyBuilding = std::make_unique<Party>();
    ctx.m_partyBuilding->partyId = msg[1];
    return 1;
}

// A known party takes the built players, henchmen and heroes and keeps its team agents, extra
// members and list; an unknown one is the built record.
int PartyOnBuildEnd(const void* record, void*) {
    const MsgWords msg(record);
    PartyClientContext& ctx = PartyCliCtx();
    // A mismatch leaves an unfinished build of another id untouched, so its own end message can
    // still complete it.
    if (!ctx.m_partyBuilding || ctx.m_partyBuilding->partyId != msg[1]) {
        LogMsg(2, "PartyOnBuildEnd: party %u was not begun", msg[1]);
        return 1;
    }
    // Taking the record out first leaves no build open on any path below, including the one that
    // only logs.
    std::unique_ptr<Party> built = std::move(ctx.m_partyBuilding);
    if (Party* party = PartyCliFindParty(msg[1])) {
        // The known record is filled in place, not replaced: the invitation lists and the own
        // party pointer refer to it and would dangle otherwise.
        party->players = std::move(built->players);
        party->henchmen = std::move(built->henchmen);
        party->heroes = std::move(built->heroes);
        party->slotsStale = true;
        // Runs after the new players are in, and drops from the order list those who are no longer
        // members. The remaining ones keep their order.
        if (party == ctx.m_partyClient)
            std::erase_if(ctx.playerOrder, [party](uint32_t playerId) {
                return !PartyCliFindPartyPlayer(*party, playerId);
            });
    } else if (msg[1]) {
        // Indexed by party id, so id 7 in an empty table makes eight slots. Growing moves only the
        // owning pointers; the parties themselves stay put and pointers to them remain valid.
        if (ctx.parties.size() <= msg[1])
            ctx.parties.resize(msg[1] + 1);
        ctx.parties[msg[1]] = std::move(built);
    } else {
        LogMsg(2, "PartyOnBuildEnd: the own party is not known yet");
    }
    // The adds of a build send no broadcasts, so the finished party is shown through this one
    // refresh.
    PartyCliRefreshAll();
    return 1;
}

int PartyOnText(const void* record, void*) {
    const auto& msg = *static_cast<const MsgText*>(record);
    char16_t text[122];
    CopyText(text, msg.text);
    // The mission client's notice, as its own s2c 410 tells it.
    PartyCliUi::Send<UI_MSG_MISSION_NOTICE>({text});
    return 1;
}

int PartyOnSpecial(const void*, void*) {
    // No stub in this table lowers the flag again; it goes when the context is reset.
    PartyCliCtx().flags |= PARTY_FLAG_SPECIAL;
    PartyCliUi::Send<PARTY_UI_MSG_WINDOW_CHOICE>();
    return 1;
}

int PartyOnCancelAnswer(const void* record, void*) {
    const uint32_t code = MsgWords(record)[1];
    // Ends the pending cancel whatever the code says, then shows and tells the code.
    PartyCliCtx().flags &= ~PARTY_FLAG_CANCEL_PENDING;
    ShowCode(code);
    PartyCliUi::Send<PARTY_UI_MSG_CANCEL_ANSWER>({code, PartyCliGetErrorText(code)});
    return 1;
}

int PartyOnFormation(const void* record, void*) {
    const auto& msg = *static_cast<const MsgFormation*>(record);
    PartyClientContext& ctx = PartyCliCtx();
    ctx.formationReceived = true;
    // The previous formation is emptied first, so a new message replaces it and never adds to it.
    ctx.formation.values.SetCount(0);
    // The count comes from the message, so it is held to the array's 16: a count of 20 reads 16
    // values.
    for (uint32_t i = 0; i < std::min<uint32_t>(msg.valueCount, 16); ++i)
        ctx.formation.values.Add(msg.values[i]);
    ctx.formation.triples.SetCount(0);
    // Each element is flattened into three consecutive words: two elements give six, and the
    // second begins at index 3.
    for (uint32_t i = 0; i < std::min<uint32_t>(msg.elementCount, 16); ++i)
        for (int32_t word : {msg.elements[i].a, msg.elements[i].b, msg.elements[i].c})
            ctx.formation.triples.Add(word);
    // The payload is the context's own record, which the next formation message overwrites in
    // place.
    PartyCliUi::Send<PARTY_UI_MSG_FORMATION>(&ctx.formation);
    return 1;
}

int PartyOnCanAdvance(const void*, void*) {
    PartyCliCtx().flags |= PARTY_FLAG_CAN_ADVANCE;
    PartyCliUi::Send<PARTY_UI_MSG_REDIRECT>();
    return 1;
}

// The enter state: a change from 0 raises the membership lock, a change to 0 lowers it; the
// notice text goes with the change from 0.
int PartyOnEnterState(const void* record, void*) {
    const auto& msg = *static_cast<const MsgNotice*>(record);
    const uint32_t state = msg.code, flag = msg.flag;
    PartyClientContext& ctx = PartyCliCtx();
    // Stands before the test for an unchanged state, so even a repeated state ends a pending
    // cancel or travel request.
    ctx.flags &= ~(PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_TRAVEL_PENDING);
    // The notice flag needs a non-zero state as well, so leaving the enter state always clears it.
    ctx.flags = state && flag ? ctx.flags | PARTY_FLAG_NOTICE : ctx.flags & ~PARTY_FLAG_NOTICE;
    if (state == ctx.enterState)
        return 1;
    // Only the edges at 0 touch the lock: going 0, 2, 3, 0 raises it once at the first step, does
    // nothing from 2 to 3, and lowers it once at the end.
    if (ctx.enterState == 0) {
        PartyCliLockRise(ctx);
        PartyCliUi::Send<UI_MSG_TRAVEL_RESULT>({1});
        char16_t text[122];
        CopyText(text, msg.text);
        // An empty text would remove a shown redirect notice, so it is not sent.
        if (text[0])
            PartyCliUi::Send<PARTY_UI_MSG_REDIRECT_NOTICE>({text, flag, 0});
    } else if (state == 0) {
        PartyCliUi::Send<UI_MSG_TRAVEL_RESULT>({0});
        PartyCliLockFall(ctx, "PartyOnEnterState");
    }
    // Stored after the broadcasts, so their listeners still read the old state, but before the
    // tournament notice is recomputed from the new one.
    ctx.enterState = state;
    PartyCliTournUpdateNotice();
    return 1;
}

int PartyOnExtraMembers(const void* record, void*) {
    const MsgWords msg(record);
    Party* party = PartyCliFindParty(msg[1]);
    if (!party)
        return 1;
    // The count replaces the old one and is no part of the member slots, so they need no rebuild.
    party->extraMemberCount = msg[2];
    PartyCliUi::Send<PARTY_UI_MSG_EXTRA_MEMBERS>({PartyCliToldId(*party), msg[2]});
    return 1;
}

// ---- Battle and map answers ----
int PartyOnTravelRefused(const void* record, void*) {
    const uint32_t code = MsgWords(record)[1];
    PartyCliCtx().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    // Kind 8 lies outside the text indexes 0 to 7, which lets the receiver tell this answer from
    // one of PartyOnTravelIndex.
    PartyCliUi::Send<PARTY_UI_MSG_TRAVEL_ANSWER>({code, 8, PartyCliGetErrorText(code)});
    return 1;
}

int PartyOnTravelText(const void* record, void*) {
    const auto& msg = *static_cast<const MsgText*>(record);
    char16_t text[122];
    CopyText(text, msg.text);
    PartyCliCtx().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    // An accepted answer that brings its own text: the OK code with kind 8. The text lives only
    // during the broadcast.
    PartyCliUi::Send<PARTY_UI_MSG_TRAVEL_ANSWER>({PARTY_RESULT_OK, 8, text});
    return 1;
}

// The eight texts of s2c 482 and 483.
constexpr uint32_t INDEX_TEXTS[] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};

bool CheckIndex(uint32_t index, const char* operation) {
    // The table has eight texts, so 7 is the last index that passes and 8 is logged.
    if (index < std::size(INDEX_TEXTS))
        return true;
    LogMsg(2, "%s: text index %u past the table", operation, index);
    return false;
}

int PartyOnTravelIndex(const void* record, void*) {
    const uint32_t index = MsgWords(record)[1];
    // The request ends even when the index turns out to be past the table; then only the broadcast
    // is left out.
    PartyCliCtx().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    if (CheckIndex(index, "PartyOnTravelIndex"))
        PartyCliUi::Send<PARTY_UI_MSG_TRAVEL_ANSWER>(
            {PARTY_RESULT_OK, index, TextEncode(INDEX_TEXTS[index])});
    return 1;
}

int PartyOnIndexText(const void* record, void*) {
    const uint32_t index = MsgWords(record)[1];
    // The same texts as a question to the player. This is no answer to a request, so the travel
    // flag stays as it is.
    if (CheckIndex(index, "PartyOnIndexText"))
        PartyCliUi::Send<UI_MSG_GAME_QUESTION>({index, TextEncode(INDEX_TEXTS[index])});
    return 1;
}

// Ties each received message to its stub. The template stubs stand in extra parentheses because
// the commas between their arguments would otherwise split the macro's arguments. A stub that
// serves several messages tells them apart by word 0.
const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(PARTY_MSG_OWN_PARTY, PartyOnOwnParty),
    MSG_RECV_ENTRY(PARTY_MSG_BATTLE_ADD, PartyOnBattleAdd),
    MSG_RECV_ENTRY(PARTY_MSG_BATTLE_CLEAR, PartyOnBattleClear),
    MSG_RECV_ENTRY(PARTY_MSG_BATTLE_STORE, PartyOnBattleStore),
    MSG_RECV_ENTRY(PARTY_MSG_BATTLE_CHANGED, PartyOnBattleChanged),
    MSG_RECV_ENTRY(PARTY_MSG_BATTLE_REMOVE, PartyOnBattleRemove),
    MSG_RECV_ENTRY(PARTY_MSG_ENTER_REFUSED, PartyOnEnterRefused),
    MSG_RECV_ENTRY(PARTY_MSG_ENTER_REQUESTED, PartyOnEnterRequested),
    MSG_RECV_ENTRY(PARTY_MSG_ENTER_WITHDRAWN, PartyOnEnterWithdrawn),
    MSG_RECV_ENTRY(PARTY_MSG_NOTICE, PartyOnNotice),
    MSG_RECV_ENTRY(PARTY_MSG_ERROR, PartyOnError),
    MSG_RECV_ENTRY(PARTY_MSG_STATE, PartyOnState),
    MSG_RECV_ENTRY(PARTY_MSG_MISSION_MODE, PartyOnMissionMode),
    MSG_RECV_ENTRY(PARTY_MSG_HENCHMAN_ADD, PartyOnHenchmanAdd),
    MSG_RECV_ENTRY(PARTY_MSG_HENCHMAN_REMOVE, PartyOnHenchmanRemove),
    MSG_RECV_ENTRY(PARTY_MSG_HENCHMEN_CLEAR, PartyOnHenchmenClear),
    MSG_RECV_ENTRY(PARTY_MSG_HERO_ADD, PartyOnHeroAdd),
    MSG_RECV_ENTRY(PARTY_MSG_HERO_REMOVE, PartyOnHeroRemove),
    MSG_RECV_ENTRY(PARTY_MSG_INVITE_SENT, PartyOnInviteLink),
    MSG_RECV_ENTRY(PARTY_MSG_INVITE_RECEIVED, PartyOnInviteLink),
    MSG_RECV_ENTRY(PARTY_MSG_SENT_ACCEPTED, PartyOnInviteUnlink),
    MSG_RECV_ENTRY(PARTY_MSG_RECEIVED_ACCEPTED, PartyOnInviteUnlink),
    MSG_RECV_ENTRY(PARTY_MSG_RECEIVED_DECLINED, PartyOnInviteUnlink),
    MSG_RECV_ENTRY(PARTY_MSG_SENT_CANCELLED, PartyOnInviteUnlink),
    MSG_RECV_ENTRY(PARTY_MSG_LEADER, PartyOnLeader),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_ADD, PartyOnPlayerAdd),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_FLAG4_CLEAR,
                   (PartyOnPlayerFlag<PARTY_UI_MSG_PLAYER_FLAG4_CLEARED, 0x4, false>)),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_FLAG4_SET,
                   (PartyOnPlayerFlag<PARTY_UI_MSG_PLAYER_FLAG4_SET, 0x4, true>)),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_FLAG1_SET,
                   (PartyOnPlayerFlag<PARTY_UI_MSG_PLAYER_FLAG1_SET, 0x1, true>)),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_FLAG1_CLEAR,
                   (PartyOnPlayerFlag<PARTY_UI_MSG_PLAYER_FLAG1_CLEARED, 0x1, false>)),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_REMOVE, PartyOnPlayerRemove),
    MSG_RECV_ENTRY(PARTY_MSG_PLAYER_READY, PartyOnPlayerReady),
    MSG_RECV_ENTRY(PARTY_MSG_BUILD_BEGIN, PartyOnBuildBegin),
    MSG_RECV_ENTRY(PARTY_MSG_BUILD_END, PartyOnBuildEnd),
    MSG_RECV_ENTRY(PARTY_MSG_TEXT, PartyOnText),
    MSG_RECV_ENTRY(PARTY_MSG_SPECIAL, PartyOnSpecial),
    MSG_RECV_ENTRY(PARTY_MSG_CANCEL_ANSWER, PartyOnCancelAnswer),
    MSG_RECV_ENTRY(PARTY_MSG_FORMATION, PartyOnFormation),
    MSG_RECV_ENTRY(PARTY_MSG_CAN_ADVANCE, PartyOnCanAdvance),
    MSG_RECV_ENTRY(PARTY_MSG_ENTER_STATE, PartyOnEnterState),
    MSG_RECV_ENTRY(PARTY_MSG_EXTRA_MEMBERS, PartyOnExtraMembers),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_REQUEST_ADD, (PartyOnSearchRequest<true>)),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_REQUEST_REMOVE, (PartyOnSearchRequest<false>)),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_ENTRY, PartyOnSearchEntry),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_OWN, PartyOnSearchOwn),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_REMOVE, PartyOnSearchRemove),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_VALUES45, PartyOnSearchValues45),
    MSG_RECV_ENTRY(PARTY_MSG_SEARCH_VALUES67, PartyOnSearchValues67),
    MSG_RECV_ENTRY(PARTY_MSG_TRAVEL_REFUSED, PartyOnTravelRefused),
    MSG_RECV_ENTRY(PARTY_MSG_TRAVEL_TEXT, PartyOnTravelText),
    MSG_RECV_ENTRY(PARTY_MSG_TRAVEL_INDEX, PartyOnTravelIndex),
    MSG_RECV_ENTRY(PARTY_MSG_INDEX_TEXT, PartyOnIndexText),
};
// The commands have no stubs, only their definitions; a command the party client sends needs its
// entry here.
const MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(PARTY_CMD_ENTER),
    MSG_SEND_ENTRY(PARTY_CMD_WITHDRAW),
    MSG_SEND_ENTRY(PARTY_CMD_FORMATION),
    MSG_SEND_ENTRY(PARTY_CMD_MISSION_MODE),
    MSG_SEND_ENTRY(PARTY_CMD_ACCEPT),
    MSG_SEND_ENTRY(PARTY_CMD_CANCEL_INVITE),
    MSG_SEND_ENTRY(PARTY_CMD_DECLINE),
    MSG_SEND_ENTRY(PARTY_CMD_INVITE_AGENT),
    MSG_SEND_ENTRY(PARTY_CMD_INVITE_PLAYER),
    MSG_SEND_ENTRY(PARTY_CMD_INVITE_NAME),
    MSG_SEND_ENTRY(PARTY_CMD_LEAVE),
    MSG_SEND_ENTRY(PARTY_CMD_CANCEL_ENTER),
    MSG_SEND_ENTRY(PARTY_CMD_ENTER_BATTLE),
    MSG_SEND_ENTRY(PARTY_CMD_ENTER_NO_MAP),
    MSG_SEND_ENTRY(PARTY_CMD_ENTER_MAP),
    MSG_SEND_ENTRY(PARTY_CMD_ADVANCE),
    MSG_SEND_ENTRY(PARTY_CMD_KICK_AGENT),
    MSG_SEND_ENTRY(PARTY_CMD_KICK_PLAYER),
    MSG_SEND_ENTRY(PARTY_CMD_SEARCH_ADVERTISE),
    MSG_SEND_ENTRY(PARTY_CMD_SEARCH_WITHDRAW),
    MSG_SEND_ENTRY(PARTY_CMD_SEARCH_REQUEST),
    MSG_SEND_ENTRY(PARTY_CMD_SEARCH_RESPOND),
    MSG_SEND_ENTRY(PARTY_CMD_SEARCH_KIND),
    MSG_SEND_ENTRY(PARTY_CMD_READY),
    MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_LOCATION),
    MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_MAP),
    MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_DEFAULT),
};

}   // namespace

void PartyCliRegisterMessages() {
    // The counts are taken from the arrays themselves, so a new entry in either table is
    // registered without any change here.
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}

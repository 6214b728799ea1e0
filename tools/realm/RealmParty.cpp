// The realm's parties (tools/realm/RealmParty.h). Transitions, each by the function that makes
// it: a player enters alone (Enter), is invited and invites (Invite), joins by acceptance or ends
// an invitation (Answer), goes alone again (Depart, from a leave, a kick or Leave).
#include "tools/realm/RealmParty.h"

#include <algorithm>

#include "base/rtl/Log.h"
#include "net/game/GcGameChannel.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"

namespace {

// Party ids travel as i16; a party invites so many others at most.
constexpr uint32_t REALM_PARTY_IDS = 0x10000;
constexpr uint32_t REALM_PARTY_INVITATIONS = 16;
constexpr uint32_t REALM_PARTY_MEMBERS = 8;

}   // namespace

const std::vector<uint32_t>& CRealmParty::Commands() {
    static const std::vector<uint32_t> s_commands = {
        PARTY_CMD_ENTER,         PARTY_CMD_WITHDRAW,    PARTY_CMD_ACCEPT,
        PARTY_CMD_CANCEL_INVITE, PARTY_CMD_DECLINE,     PARTY_CMD_INVITE_NAME,
        PARTY_CMD_LEAVE,         PARTY_CMD_KICK_PLAYER, PARTY_CMD_READY};
    return s_commands;
}

void CRealmParty::Refuse(const char* operation, const char* reason) {
    ++m_refused;
    LogMsg(2, "RealmParty: %s refused: %s", operation, reason);
}

CRealmParty::Party* CRealmParty::PartyOf(const CGcChannelConn& conn, uint32_t* index) {
    for (auto& [id, party] : m_parties)
        for (uint32_t i = 0; i < party.members.size(); ++i)
            if (party.members[i].conn == &conn) {
                if (index)
                    *index = i;
                return &party;
            }
    return nullptr;
}

CRealmParty::Party* CRealmParty::Find(uint32_t id) {
    const auto at = m_parties.find(id);
    return at != m_parties.end() ? &at->second : nullptr;
}

CRealmParty::Party& CRealmParty::NewParty(Member member) {
    const auto advance = [this] { m_nextId = m_nextId + 1 < REALM_PARTY_IDS ? m_nextId + 1 : 1; };
    while (m_parties.count(m_nextId))
        advance();
    Party& party = m_parties[m_nextId];
    party.id = m_nextId;
    advance();
    member.ready = false;
    party.members.push_back(std::move(member));
    return party;
}

void CRealmParty::Tell(CGcChannelConn& conn, const Party& party, bool own, bool leader) {
    if (conn.Closed())
        return;
    CGcRecord(PARTY_MSG_BUILD_BEGIN).U32(party.id).SendOn(conn);
    for (const Member& member : party.members)
        CGcRecord(PARTY_MSG_PLAYER_ADD)
            .U32(party.id)
            .U32(member.player)
            .U32(member.ready ? 0x2 : 0)
            .SendOn(conn);
    CGcRecord(PARTY_MSG_BUILD_END).U32(party.id).SendOn(conn);
    if (own)
        CGcRecord(PARTY_MSG_OWN_PARTY).U32(party.id).U32(leader ? 1 : 0).SendOn(conn);
}

void CRealmParty::TellMembers(const Party& party) {
    for (uint32_t i = 0; i < party.members.size(); ++i)
        Tell(*party.members[i].conn, party, true, i == 0);
}

void CRealmParty::Broadcast(const Party& party, uint32_t msgId,
                            std::initializer_list<uint32_t> words) {
    for (const Member& member : party.members) {
        if (member.conn->Closed())
            continue;
        CGcRecord record(msgId);
        for (uint32_t word : words)
            record.U32(word);
        record.SendOn(*member.conn);
    }
}

void CRealmParty::Enter(CGcChannelConn& conn, uint32_t player, const std::u16string& name) {
    Leave(conn);
    Member member;
    member.conn = &conn;
    member.player = player;
    member.name = name;
    Tell(conn, NewParty(std::move(member)), true, true);
}

void CRealmParty::Leave(CGcChannelConn& conn) {
    uint32_t index = 0;
    if (Party* party = PartyOf(conn, &index))
        Depart(*party, index, false);
}

// The member goes; the rest hear it, and the next player leads when the leader went.
void CRealmParty::Depart(Party& party, uint32_t index, bool alone) {
    Member member = std::move(party.members[index]);
    party.members.erase(party.members.begin() + index);
    Broadcast(party, PARTY_MSG_PLAYER_REMOVE, {party.id, member.player});
    if (index == 0 && !party.members.empty() && !party.members[0].conn->Closed())
        CGcRecord(PARTY_MSG_LEADER).U32(1).SendOn(*party.members[0].conn);
    if (party.members.empty())
        Dissolve(party.id);
    if (alone)
        Tell(*member.conn, NewParty(std::move(member)), true, true);
}

// A party left empty ends its invitations both ways and goes.
void CRealmParty::Dissolve(uint32_t id) {
    for (auto& [otherId, other] : m_parties)
        if (std::erase(other.invited, id))
            Broadcast(other, PARTY_MSG_SENT_CANCELLED, {id});
    for (uint32_t invited : m_parties.at(id).invited)
        if (Party* other = Find(invited))
            Broadcast(*other, PARTY_MSG_RECEIVED_DECLINED, {id});
    m_parties.erase(id);
}

void CRealmParty::Invite(Party& party, const std::u16string& name) {
    Party* other = nullptr;
    for (auto& [id, candidate] : m_parties)
        for (const Member& member : candidate.members)
            if (member.name == name)
                other = &candidate;
    if (!other)
        return Refuse("an invitation", "a name no player in the world has");
    if (other == &party)
        return Refuse("an invitation", "a player of the own party");
    const auto invited = [](const Party& from, uint32_t to) {
        return std::find(from.invited.begin(), from.invited.end(), to) != from.invited.end();
    };
    if (invited(party, other->id) || invited(*other, party.id))
        return Refuse("an invitation", "parties with an invitation between them");
    if (party.invited.size() >= REALM_PARTY_INVITATIONS)
        return Refuse("an invitation", "too many invitations");
    party.invited.push_back(other->id);
    for (const Member& member : party.members)
        Tell(*member.conn, *other, false, false);
    Broadcast(party, PARTY_MSG_INVITE_SENT, {other->id});
    for (const Member& member : other->members)
        Tell(*member.conn, party, false, false);
    Broadcast(*other, PARTY_MSG_INVITE_RECEIVED, {party.id});
}

// An answer to an invitation: the invited party accepts or declines one it received, the
// inviting party cancels one it sent.
void CRealmParty::Answer(Party& party, uint32_t msgId, uint32_t otherId) {
    Party* other = Find(otherId);
    Party* inviter = msgId == PARTY_CMD_CANCEL_INVITE ? &party : other;
    Party* invited = msgId == PARTY_CMD_CANCEL_INVITE ? other : &party;
    if (!other || !std::erase(inviter->invited, invited->id))
        return Refuse("an answer", "no such invitation");
    if (msgId != PARTY_CMD_ACCEPT) {
        Broadcast(*inviter, PARTY_MSG_SENT_CANCELLED, {invited->id});
        Broadcast(*invited, PARTY_MSG_RECEIVED_DECLINED, {inviter->id});
        return;
    }
    Broadcast(*inviter, PARTY_MSG_SENT_ACCEPTED, {invited->id});
    Broadcast(*invited, PARTY_MSG_RECEIVED_ACCEPTED, {inviter->id});
    // The invited party's players join; its own party and its invitations go.
    std::vector<Member> joining = std::move(invited->members);
    Dissolve(invited->id);
    for (Member& member : joining) {
        member.ready = false;
        inviter->members.push_back(std::move(member));
    }
    TellMembers(*inviter);
}

void CRealmParty::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    uint32_t index = 0;
    Party* party = PartyOf(conn, &index);
    if (!party)
        return Refuse("a party command", "the connection plays no character");
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id))
        return Refuse("a party command", "a record of the wrong size");
    const bool leader = index == 0;
    const uint32_t word = GcRecordWord(msg, 4);
    const bool membership = msg.id == PARTY_CMD_INVITE_NAME || msg.id == PARTY_CMD_ACCEPT ||
                            msg.id == PARTY_CMD_LEAVE || msg.id == PARTY_CMD_KICK_PLAYER;
    if (membership && party->enterRequested)
        return Refuse("a membership change", "the party asked to enter");
    switch (msg.id) {
        case PARTY_CMD_INVITE_NAME:
            if (!leader)
                return Refuse("an invitation", "a player who does not lead");
            if (party->members.size() >= REALM_PARTY_MEMBERS)
                return Refuse("an invitation", "a full party");
            return Invite(*party, GcRecordText(msg, 4, 20));
        case PARTY_CMD_ACCEPT:
        case PARTY_CMD_DECLINE:
        case PARTY_CMD_CANCEL_INVITE:
            if (!leader)
                return Refuse("an answer", "a player who does not lead");
            if (msg.id == PARTY_CMD_ACCEPT) {
                const Party* other = Find(word);
                if (other && other->members.size() + party->members.size() > REALM_PARTY_MEMBERS)
                    return Refuse("an acceptance", "a party that would be too large");
                if (other && other->enterRequested)
                    return Refuse("an acceptance", "a party that asked to enter");
            }
            return Answer(*party, msg.id, word);
        case PARTY_CMD_LEAVE:
            if (party->members.size() < 2)
                return Refuse("a leave", "a player alone");
            return Depart(*party, index, true);
        case PARTY_CMD_KICK_PLAYER: {
            const auto at = std::find_if(party->members.begin(), party->members.end(),
                                         [word](const Member& m) { return m.player == word; });
            if (!leader || at == party->members.end() || at == party->members.begin())
                return Refuse("a kick", "no leader, or no other member");
            return Depart(*party, uint32_t(at - party->members.begin()), true);
        }
        case PARTY_CMD_READY:
            party->members[index].ready = word != 0;
            return Broadcast(*party, PARTY_MSG_PLAYER_READY,
                             {party->id, party->members[index].player, word ? 1u : 0u});
        case PARTY_CMD_ENTER:
        case PARTY_CMD_WITHDRAW: {
            const bool enter = msg.id == PARTY_CMD_ENTER;
            if (!leader || party->enterRequested == enter) {
                CGcRecord(PARTY_MSG_ENTER_REFUSED).U32(PARTY_RESULT_REFUSED).SendOn(conn);
                return Refuse("an enter request", "no leader, or the request as it stands");
            }
            party->enterRequested = enter;
            return Broadcast(*party, enter ? PARTY_MSG_ENTER_REQUESTED : PARTY_MSG_ENTER_WITHDRAWN,
                             {});
        }
        default:
            return;
    }
}

RealmPartyState CRealmParty::State(uint32_t player) const {
    RealmPartyState state;
    for (const auto& [id, party] : m_parties)
        for (const Member& member : party.members)
            if (member.player == player) {
                state.partyId = id;
                for (const Member& other : party.members)
                    state.players.push_back(other.player);
                state.enterRequested = party.enterRequested;
            }
    return state;
}

// The realm's parties (tools/realm/RealmParty.h). Transitions, each by the function that makes
// it: a player enters alone (Enter), is invited and invites (Invite), joins by acceptance or ends
// an invitation (Answer), goes alone again (Depart, from a leave, a kick or Leave). The henchman
// joins and leaves a party (Henchman) and is free again when its party goes (Dissolve); a party
// enters its battle (EnterBattle) or the map (EnterMap), advertises and withdraws (Search,
// Withdraw).
#include "tools/realm/RealmParty.h"

#include <algorithm>

#include "base/rtl/Log.h"
#include "engine/agent/AgentRecords.h"
#include "net/game/GcGameChannel.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstChar.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmTourney.h"

namespace {

// Party ids travel as i16; a party invites so many others at most.
constexpr uint32_t REALM_PARTY_IDS = 0x10000;
constexpr uint32_t REALM_PARTY_INVITATIONS = 16;
constexpr uint32_t REALM_PARTY_MEMBERS = 8;
// Search cuts an advertised message one character shorter than this, to 31, before storing it.
constexpr uint32_t REALM_PARTY_MESSAGE_CHARS = 32;
constexpr uint32_t REALM_PARTY_NAME_CHARS = 20;
constexpr uint32_t PARTY_NOTICE_CHARS = 122;
// The henchman's class: a humanoid's model, marked as a henchman's; its level and profession, the
// two values its party entry carries.
constexpr uint32_t HENCHMAN_CLASS = CHAR_CLASS_MONSTER_BASE + REALM_HENCHMAN_CLASS_INDEX;
constexpr uint32_t HENCHMAN_CLASS_FLAG = 0x10;
constexpr uint32_t HENCHMAN_LEVEL = 10, HENCHMAN_PROFESSION = 2, HENCHMAN_SEX = 1;
// The battle's type: shown whatever its tournament's state (types 6 to 8 depend on it).
constexpr uint32_t BATTLE_TYPE = 1;

}   // namespace

// The list is built on the first call and shared by reference afterwards. Every command in it has
// a case in OnMessage, so a new command needs both places: one added here alone would fall to that
// switch's default and be dropped without a trace.
const std::vector<uint32_t>& CRealmParty::Commands() {
    static const std::vector<uint32_t> s_commands = {
        PARTY_CMD_ENTER,           PARTY_CMD_WITHDRAW,      PARTY_CMD_ACCEPT,
        PARTY_CMD_CANCEL_INVITE,   PARTY_CMD_DECLINE,       PARTY_CMD_INVITE_NAME,
        PARTY_CMD_LEAVE,           PARTY_CMD_KICK_PLAYER,   PARTY_CMD_READY,
        PARTY_CMD_INVITE_AGENT,    PARTY_CMD_KICK_AGENT,    PARTY_CMD_ENTER_BATTLE,
        PARTY_CMD_ENTER_NO_MAP,    PARTY_CMD_ENTER_MAP,     PARTY_CMD_SEARCH_ADVERTISE,
        PARTY_CMD_SEARCH_WITHDRAW, PARTY_CMD_SEARCH_REQUEST};
    return s_commands;
}

// Entries into a battle or a map are refused through here, not through Refuse alone, since the
// asking client is to get an answer: the refusal is counted and logged, then a record with the
// refused result goes to the given connection.
void CRealmParty::RefuseTravel(CGcChannelConn& conn, const char* operation, const char* reason) {
    Refuse(operation, reason);
    CGcRecord(PARTY_MSG_TRAVEL_REFUSED).U32(PARTY_RESULT_REFUSED).SendOn(conn);
}

// Counts and logs only; the client hears nothing. The count belongs to the whole realm, not to a
// party or player, and State hands it out.
void CRealmParty::Refuse(const char* operation, const char* reason) {
    ++m_refused;
    LogMsg(2, "RealmParty: %s refused: %s", operation, reason);
}

// Finds the party by the address of the connection, so a player is known by its connection and not
// by its number or name. The index written is the member's place, where 0 means the leader. With
// no match the result is null and *index keeps what the caller put there.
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

// Null for an unknown id. Ids arrive from clients and parties may have gone since, so callers
// check the result before they use it.
CRealmParty::Party* CRealmParty::Find(uint32_t id) {
    const auto at = m_parties.find(id);
    return at != m_parties.end() ? &at->second : nullptr;
}

// Gives the member a party of its own, with that member at index 0 and so as its leader. A ready
// mark from an earlier party is not carried over.
CRealmParty::Party& CRealmParty::NewParty(Member member) {
    // The next id wraps below REALM_PARTY_IDS and passes over 0: after 65535, 65536 is not below
    // 0x10000, so the next is 1. Zero must stay free, because Withdraw sends it as the id that
    // stands for no search entry.
    const auto advance = [this] { m_nextId = m_nextId + 1 < REALM_PARTY_IDS ? m_nextId + 1 : 1; };
    // After a wrap, long-lived parties may still hold low ids, and the subscript below would
    // return such a party instead of making one.
    while (m_parties.count(m_nextId))
        advance();
    Party& party = m_parties[m_nextId];
    party.id = m_nextId;
    // Moving on at once keeps the id of a party that soon dissolves from being handed straight to
    // the next one.
    advance();
    member.ready = false;
    party.members.push_back(std::move(member));
    return party;
}

// Sends a whole party between a begin and an end record, the players in member order and then the
// henchmen. With own set, a last record marks it as the receiver's party and says whether the
// receiver leads; Invite leaves own unset to describe the other side's party. A closed connection
// gets nothing.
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
    for (uint32_t agent : party.henchmen)
        HenchmanRecord(party.id, agent).SendOn(conn);
    CGcRecord(PARTY_MSG_BUILD_END).U32(party.id).SendOn(conn);
    if (own)
        CGcRecord(PARTY_MSG_OWN_PARTY).U32(party.id).U32(leader ? 1 : 0).SendOn(conn);
}

// Each member gets its own closing record, as only the one at index 0 is told it leads.
void CRealmParty::TellMembers(const Party& party) {
    for (uint32_t i = 0; i < party.members.size(); ++i)
        Tell(*party.members[i].conn, party, true, i == 0);
}

// Members whose connection has closed are passed over but stay in the party; it is Leave that
// takes them out.
void CRealmParty::Broadcast(const Party& party, const CGcRecord& record) {
    for (const Member& member : party.members)
        if (!member.conn->Closed())
            record.SendOn(*member.conn);
}

// The words follow the message id in the order given, each as a 32-bit value; an empty list makes
// a record of the id alone.
void CRealmParty::Broadcast(const Party& party, uint32_t msgId,
                            std::initializer_list<uint32_t> words) {
    CGcRecord record(msgId);
    for (uint32_t word : words)
        record.U32(word);
    Broadcast(party, record);
}

// Going through the parties reaches the players in the world because a player without company
// still has a party of one, made by Enter or by Depart.
void CRealmParty::BroadcastAll(const CGcRecord& record) {
    for (const auto& [id, party] : m_parties)
        Broadcast(party, record);
}

void CRealmParty::Enter(CGcChannelConn& conn, uint32_t player, const std::u16string& name) {
    // A connection that enters again must first give up its old place, or PartyOf would find it in
    // two parties. Leave also removes the henchman's agent from the client, which is created anew
    // below.
    Leave(conn);
    Member member;
    member.conn = &conn;
    member.player = player;
    member.name = name;
    Tell(conn, NewParty(std::move(member)), true, true);
    // The henchman by the start points, free or in a party, and the map's battle.
    RealmSendMonsterClass(conn, REALM_HENCHMAN_CLASS_INDEX,
                          ConstCharGetModelFileId(HENCHMAN_PROFESSION, HENCHMAN_SEX),
                          HENCHMAN_LEVEL, HENCHMAN_CLASS_FLAG);
    const RealmAgentPoint near = {REALM_HENCHMAN_X, REALM_HENCHMAN_Y};
    RealmAgentPoint at = near;
    // The henchman should stand where the path maps have ground near its fixed point. If none is
    // found, the fixed point itself is used, whatever the failed call left in at.
    if (!RealmPathLocate(near, &at))
        at = near;
    AgentMsgCreate henchman = AgentRecCreate(REALM_HENCHMAN_AGENT, 1, at.x, at.y);
    // Names the class that was sent to this connection just above, so the class record has to go
    // before the agent.
    henchman.serverValue = HENCHMAN_CLASS;
    conn.Send(sizeof henchman, &henchman);
    // Its name, which the labels over it show: a coded literal, as an agent's name is coded.
    CGcRecord(CHAR_MSG_AGENT_NAME)
        .U32(REALM_HENCHMAN_AGENT)
        .Text(RealmCharCodedLiteral(REALM_HENCHMAN_NAME), 32)
        .SendOn(conn);
    // Only a free henchman is added to the set here. While some party has it, the newcomer hears
    // of it later, through TellHenchmanFree, once it is kicked or its party dissolves.
    if (HenchmanFree())
        CGcRecord(CHAR_MSG_AGENT_SET_ADD).U32(REALM_HENCHMAN_AGENT).SendOn(conn);
    CGcRecord(PARTY_MSG_BATTLE_ADD)
        .U32(REALM_PARTY_BATTLE)
        .U32(BATTLE_TYPE)
        .Text(RealmCharCodedId(REALM_TOURNEY_OPEN_NAME), 32)
        .U32(0)
        .U32(0)
        .U32(REALM_TOURNEY_OPEN)
        .SendOn(conn);
    // A newcomer missed the broadcasts Search made earlier, so the standing entries are sent to it
    // one by one.
    for (const auto& [id, party] : m_parties)
        if (party.advertised)
            EntryRecord(party).SendOn(conn);
}

// Takes the player out without giving it a party of its own, hence the false passed to Depart. It
// also works for a connection that is in no party, as on a first Enter, and for a closed one: the
// other members are still told, only the record to the connection itself is left out.
void CRealmParty::Leave(CGcChannelConn& conn) {
    uint32_t index = 0;
    if (Party* party = PartyOf(conn, &index))
        Depart(*party, index, false);
    if (!conn.Closed()) {
        const AgentMsgAgent gone = AgentRecAgent(AGENT_MSG_REMOVE, REALM_HENCHMAN_AGENT);
        conn.Send(sizeof gone, &gone);
    }
}

// The realm has one henchman, so a party with anything in its henchmen list means it is taken.
bool CRealmParty::HenchmanFree() const {
    for (const auto& [id, party] : m_parties)
        if (!party.henchmen.empty())
            return false;
    return true;
}

// Invites or kicks the henchman for a party; OnMessage has already made sure that the leader asks
// and that no enter request stands.
void CRealmParty::Henchman(Party& party, uint32_t msgId, uint32_t agent) {
    if (agent != REALM_HENCHMAN_AGENT)
        return Refuse("a henchman command", "an agent that is no henchman of the realm's");
    if (msgId == PARTY_CMD_KICK_AGENT) {
        // The erase is both test and removal: it returns 0 when this party does not have the
        // henchman, so one party cannot kick it out of another.
        if (!std::erase(party.henchmen, agent))
            return Refuse("a henchman's kick", "a henchman of another party, or of none");
        Broadcast(party, PARTY_MSG_HENCHMAN_REMOVE, {party.id, agent});
        return TellHenchmanFree(agent);
    }
    if (!HenchmanFree())
        return Refuse("a henchman's invitation", "the henchman is in a party");
    // Henchmen take places like players: seven players leave room for the henchman, since 7 is
    // below 8, and eight do not.
    if (party.members.size() + party.henchmen.size() >= REALM_PARTY_MEMBERS)
        return Refuse("a henchman's invitation", "a full party");
    party.henchmen.push_back(agent);
    Broadcast(party, HenchmanRecord(party.id, agent));
}

// Tell and the invitation in Henchman share this record, so a player who gets the full party and
// one who hears of the addition see the same values.
CGcRecord CRealmParty::HenchmanRecord(uint32_t party, uint32_t agent) {
    CGcRecord record(PARTY_MSG_HENCHMAN_ADD);
    record.U32(party)
        .U32(agent)
        .Text(REALM_HENCHMAN_NAME, REALM_PARTY_NAME_CHARS)
        .U32(HENCHMAN_LEVEL)
        .U32(HENCHMAN_PROFESSION);
    return record;
}

// Every player in the world hears the henchman is free to join a party again.
void CRealmParty::TellHenchmanFree(uint32_t agent) {
    BroadcastAll(CGcRecord(CHAR_MSG_AGENT_SET_ADD).U32(agent));
}

// The battle registers the party in the open tournament; the party's request is answered and ends.
void CRealmParty::EnterBattle(Party& party, uint32_t battle) {
    // Index 0 exists because a party whose last member goes is dissolved. Refusals go to the
    // leader alone, who is the one that sent the command.
    CGcChannelConn& leader = *party.members[0].conn;
    // The entry has two steps: PARTY_CMD_ENTER sets enterRequested, and only then may the leader
    // pick a battle.
    if (!party.enterRequested)
        return RefuseTravel(leader, "a battle's entry", "the party did not ask to enter");
    if (battle != REALM_PARTY_BATTLE)
        return RefuseTravel(leader, "a battle's entry", "a battle the map does not list");
    std::vector<CGcChannelConn*> conns;
    for (const Member& member : party.members)
        conns.push_back(member.conn);
    // Without a tournament the entry is refused as well. Every refusal here returns with
    // enterRequested still set, so the leader can try again or withdraw, and membership stays
    // frozen until then.
    if (!m_tourney ||
        !m_tourney->EnterBattle(conns, party.id, party.members[0].name, REALM_TOURNEY_OPEN))
        return RefuseTravel(leader, "a battle's entry", "the party is registered already");
    // The request ends only after the tournament took the party. Clearing it lets OnMessage accept
    // membership changes again, and the two broadcasts bring the clients in line.
    party.enterRequested = false;
    TellEnterState(party, 0);
    Broadcast(party, PARTY_MSG_ENTER_WITHDRAWN, {});
}

void CRealmParty::EnterMap(Party& party, uint32_t map) {
    CGcChannelConn& leader = *party.members[0].conn;
    if (map != REALM_ENTRY_MAP)
        return RefuseTravel(leader, "a map's entry", "a map the realm does not run");
    if (!m_redirect)
        return RefuseTravel(leader, "a map's entry", "the realm cannot redirect");
    // Both states go out before the first redirect, while the members are still on this
    // connection; state 0 follows once the redirects are done.
    TellEnterState(party, REALM_PARTY_ENTER_ASKED);
    TellEnterState(party, REALM_PARTY_ENTER_COMMITTED);
    // One member's failed redirect is counted and logged but does not stop the others or undo
    // those already made.
    for (const Member& member : party.members)
        if (!member.conn->Closed() && !m_redirect(*member.conn))
            Refuse("a member's redirect", "the realm could not redirect it");
    TellEnterState(party, 0);
}

// The enter state (s2c 471) to every member, with no notice.
void CRealmParty::TellEnterState(const Party& party, uint32_t state) {
    Broadcast(party,
              CGcRecord(PARTY_MSG_ENTER_STATE).U32(state).U32(0).Text(u"", PARTY_NOTICE_CHARS));
}

// Describes the party as it is at the moment of the call: the size counts players and henchmen
// together, and the name is the leader's. It reads members[0], so it must not be called for an
// empty party.
CGcRecord CRealmParty::EntryRecord(const Party& party) {
    CGcRecord record(PARTY_MSG_SEARCH_ENTRY);
    record.U32(party.id)
        .U32(uint32_t(party.members.size() + party.henchmen.size()))
        .U32(party.kind)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Text(party.message, REALM_PARTY_MESSAGE_CHARS)
        .Text(party.members[0].name, REALM_PARTY_NAME_CHARS)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0);
    return record;
}

// Handles three commands: withdrawing, asking another advertised party, and, for what is left,
// advertising. OnMessage lets only the leader get here.
void CRealmParty::Search(Party& party, const GcClientMessage& msg) {
    if (msg.id == PARTY_CMD_SEARCH_WITHDRAW) {
        if (!party.advertised)
            return Refuse("a withdrawal from the search", "no entry");
        return Withdraw(party);
    }
    if (msg.id == PARTY_CMD_SEARCH_REQUEST) {
        Party* other = Find(GcRecordWord(msg, 4));
        // Both parties must have an entry, and a party cannot ask itself. The null test on other
        // has to stand before its advertised flag is read.
        if (!party.advertised || !other || !other->advertised || other == &party)
            return Refuse("a search request", "no entry of the own party, or of the other");
        // Both sides get the same pair of ids, the asking party first, so the order tells each
        // client which side asked.
        Broadcast(party, PARTY_MSG_SEARCH_REQUEST_ADD, {party.id, other->id});
        return Broadcast(*other, PARTY_MSG_SEARCH_REQUEST_ADD, {party.id, other->id});
    }
    party.kind = GcRecordWord(msg, 4) & 0xFF;
    party.message = GcRecordText(msg, 8, REALM_PARTY_MESSAGE_CHARS);
    party.message = party.message.substr(0, REALM_PARTY_MESSAGE_CHARS - 1);
    // Advertising again replaces the kind and message and sends the new entry to everyone, but the
    // party's own mark is sent only when the entry is new.
    const bool first = !party.advertised;
    party.advertised = true;
    BroadcastAll(EntryRecord(party));
    if (first)
        Broadcast(party, PARTY_MSG_SEARCH_OWN, {party.id});
}

// Does nothing for a party without an entry, so Dissolve can call it for any party. The members
// hear an own entry of 0, and everyone in a party hears which entry to remove.
void CRealmParty::Withdraw(Party& party) {
    if (!party.advertised)
        return;
    party.advertised = false;
    Broadcast(party, PARTY_MSG_SEARCH_OWN, {0});
    BroadcastAll(CGcRecord(PARTY_MSG_SEARCH_REMOVE).U32(party.id));
}

// The member goes; the rest hear it, and the next player leads when the leader went.
void CRealmParty::Depart(Party& party, uint32_t index, bool alone) {
    // The member is moved out before the erase, as its number is needed for the broadcast and the
    // whole of it for a new party. Once erased it no longer receives the party's broadcasts, so
    // the removal reaches only those who stay.
    Member member = std::move(party.members[index]);
    party.members.erase(party.members.begin() + index);
    Broadcast(party, PARTY_MSG_PLAYER_REMOVE, {party.id, member.player});
    // The erase has moved the next player to index 0, which is all that makes it the leader; the
    // record only tells its client.
    if (index == 0 && !party.members.empty() && !party.members[0].conn->Closed())
        CGcRecord(PARTY_MSG_LEADER).U32(1).SendOn(*party.members[0].conn);
    // Dissolve erases the party from m_parties, so the party reference is dead after this and only
    // the local member may be used.
    if (party.members.empty())
        Dissolve(party.id);
    // A player who left or was kicked stays in the world and needs a party of its own at once,
    // since OnMessage refuses commands from a connection without one. Leave passes false, as its
    // player is going.
    if (alone)
        Tell(*member.conn, NewParty(std::move(member)), true, true);
}

// A party left empty ends its invitations both ways, its search entry and its henchman's place,
// and goes.
void CRealmParty::Dissolve(uint32_t id) {
    // Callers empty the member list first: Depart erases the last member, Answer moves the members
    // out. The id comes by value because they pass the party's own field, which dies with the
    // erase below.
    Party& party = m_parties.at(id);
    Withdraw(party);
    // Taken out first and announced last, so that the henchman is already free by HenchmanFree's
    // rule when the players hear of it.
    const std::vector<uint32_t> henchmen = std::move(party.henchmen);
    // An invitation is stored only with the party that sent it. Those sent to this party are
    // therefore found by searching all the others, and those it sent come from its own list, in
    // the next loop.
    for (auto& [otherId, other] : m_parties)
        if (std::erase(other.invited, id))
            Broadcast(other, PARTY_MSG_SENT_CANCELLED, {id});
    for (uint32_t invited : m_parties.at(id).invited)
        if (Party* other = Find(invited))
            Broadcast(*other, PARTY_MSG_RECEIVED_DECLINED, {id});
    m_parties.erase(id);
    for (uint32_t agent : henchmen)
        TellHenchmanFree(agent);
}

void CRealmParty::Invite(Party& party, const std::u16string& name) {
    Party* other = nullptr;
    // The match is exact, and the search runs through to the end: if two players had the same
    // name, the last one found would count.
    for (auto& [id, candidate] : m_parties)
        for (const Member& member : candidate.members)
            if (member.name == name)
                other = &candidate;
    if (!other)
        return Refuse("an invitation", "a name no player in the world has");
    if (other == &party)
        return Refuse("an invitation", "a player of the own party");
    // Only one invitation may stand between two parties, whichever sent it, so that an answer
    // naming the other party's id has a single meaning.
    const auto invited = [](const Party& from, uint32_t to) {
        return std::find(from.invited.begin(), from.invited.end(), to) != from.invited.end();
    };
    if (invited(party, other->id) || invited(*other, party.id))
        return Refuse("an invitation", "parties with an invitation between them");
    // Only invitations sent and still open count: the sixteenth is accepted, the seventeenth
    // refused until one is answered, cancelled or ended by a dissolved party.
    if (party.invited.size() >= REALM_PARTY_INVITATIONS)
        return Refuse("an invitation", "too many invitations");
    party.invited.push_back(other->id);
    // The invitation records carry just an id, so each side is first sent the other party in full,
    // not marked as its own, and then the record that refers to it.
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
    // Works out the roles from who speaks. If party 5 invited party 9, a cancel comes from 5
    // naming 9, and an accept or decline from 9 naming 5; either way inviter is 5 and invited is
    // 9.
    Party* inviter = msgId == PARTY_CMD_CANCEL_INVITE ? &party : other;
    Party* invited = msgId == PARTY_CMD_CANCEL_INVITE ? other : &party;
    // One of the two pointers is other, so its null test must come first. The erase then proves
    // the invitation existed and ends it in one go, which keeps a repeated answer from working
    // twice.
    if (!other || !std::erase(inviter->invited, invited->id))
        return Refuse("an answer", "no such invitation");
    if (msgId != PARTY_CMD_ACCEPT) {
        Broadcast(*inviter, PARTY_MSG_SENT_CANCELLED, {invited->id});
        Broadcast(*invited, PARTY_MSG_RECEIVED_DECLINED, {inviter->id});
        return;
    }
    // Sent while the invited party still has its members; after the move below a broadcast to it
    // would reach nobody.
    Broadcast(*inviter, PARTY_MSG_SENT_ACCEPTED, {invited->id});
    Broadcast(*invited, PARTY_MSG_RECEIVED_ACCEPTED, {inviter->id});
    // The invited party's players join; its own party and its invitations go.
    std::vector<Member> joining = std::move(invited->members);
    // The players must be out before this, or they would go with the party. If it had the
    // henchman, that becomes free and does not come along. The inviter is still used afterwards,
    // so Dissolve must erase no party but this one.
    Dissolve(invited->id);
    for (Member& member : joining) {
        member.ready = false;
        // Joining players go to the end, so the inviter's leader keeps index 0. Their ready marks
        // are cleared, as those were given to another party.
        inviter->members.push_back(std::move(member));
    }
    // Old and new members alike get the whole party again, with each one's own leader flag.
    TellMembers(*inviter);
}

// Every party command comes in here. The checks that hold for many commands are made first; the
// cases then test who may ask and pass the work on.
void CRealmParty::OnMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    uint32_t index = 0;
    Party* party = PartyOf(conn, &index);
    if (!party)
        return Refuse("a party command", "the connection plays no character");
    // The size is checked before a field is read, so the reads below stay within the record.
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id))
        return Refuse("a party command", "a record of the wrong size");
    const bool leader = index == 0;
    // The first word after the id. What it means depends on the command: a party's id, a player's
    // number, an agent, a battle, a map or a ready flag.
    const uint32_t word = GcRecordWord(msg, 4);
    // While an enter request stands, the party's make-up is frozen, so that the party that enters
    // is the one that asked. Declining and cancelling are left out of the list, as they add or
    // remove no member.
    const bool membership = msg.id == PARTY_CMD_INVITE_NAME || msg.id == PARTY_CMD_ACCEPT ||
                            msg.id == PARTY_CMD_LEAVE || msg.id == PARTY_CMD_KICK_PLAYER ||
                            msg.id == PARTY_CMD_INVITE_AGENT || msg.id == PARTY_CMD_KICK_AGENT;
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
                // The two parties' players are added up: 5 and 3 make 8 and may join, 5 and 4 make
                // 9 and are refused. An unknown id passes both tests here and is refused by
                // Answer.
                if (other && other->members.size() + party->members.size() > REALM_PARTY_MEMBERS)
                    return Refuse("an acceptance", "a party that would be too large");
                if (other && other->enterRequested)
                    return Refuse("an acceptance", "a party that asked to enter");
            }
            return Answer(*party, msg.id, word);
        case PARTY_CMD_LEAVE:
            // A player alone is already in the state a leave would bring about, so nothing is
            // done.
            if (party->members.size() < 2)
                return Refuse("a leave", "a player alone");
            return Depart(*party, index, true);
        case PARTY_CMD_KICK_PLAYER: {
            const auto at = std::find_if(party->members.begin(), party->members.end(),
                                         [word](const Member& m) { return m.player == word; });
            // The leader cannot kick itself; it is always the first member, so a match at begin()
            // is refused along with no match at all.
            if (!leader || at == party->members.end() || at == party->members.begin())
                return Refuse("a kick", "no leader, or no other member");
            return Depart(*party, uint32_t(at - party->members.begin()), true);
        }
        case PARTY_CMD_INVITE_AGENT:
        case PARTY_CMD_KICK_AGENT:
            if (!leader)
                return Refuse("a henchman command", "a player who does not lead");
            return Henchman(*party, msg.id, word);
        case PARTY_CMD_ENTER_BATTLE:
        case PARTY_CMD_ENTER_NO_MAP:
        case PARTY_CMD_ENTER_MAP:
            if (!leader)
                return RefuseTravel(conn, "a battle or map entry", "a player who does not lead");
            if (msg.id == PARTY_CMD_ENTER_BATTLE)
                return EnterBattle(*party, word & 0xFF);
            if (msg.id == PARTY_CMD_ENTER_NO_MAP)
                return RefuseTravel(conn, "an entry without a map", "the realm runs its map only");
            return EnterMap(*party, word);
        case PARTY_CMD_SEARCH_ADVERTISE:
        case PARTY_CMD_SEARCH_WITHDRAW:
        case PARTY_CMD_SEARCH_REQUEST:
            if (!leader)
                return Refuse("a search command", "a player who does not lead");
            return Search(*party, msg);
        // Open to every member, for its own mark only. A nonzero word is sent on as 1, so the
        // clients see just 0 or 1.
        case PARTY_CMD_READY:
            party->members[index].ready = word != 0;
            return Broadcast(*party, PARTY_MSG_PLAYER_READY,
                             {party->id, party->members[index].player, word ? 1u : 0u});
        case PARTY_CMD_ENTER:
        case PARTY_CMD_WITHDRAW: {
            const bool enter = msg.id == PARTY_CMD_ENTER;
            // Asking twice, or withdrawing without a request, is refused like a command from a
            // player who does not lead. Unlike most refusals, this one is also answered to the
            // client.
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

// A copy of what the realm knows of the player's party, with the players in member order and so
// the leader first. For a player in no party only the realm-wide count of refusals is filled in.
RealmPartyState CRealmParty::State(uint32_t player) const {
    RealmPartyState state;
    state.refused = m_refused;
    for (const auto& [id, party] : m_parties)
        for (const Member& member : party.members)
            if (member.player == player) {
                state.partyId = id;
                for (const Member& other : party.members)
                    state.players.push_back(other.player);
                state.henchmen = party.henchmen;
                state.enterRequested = party.enterRequested;
                state.advertised = party.advertised;
            }
    return state;
}

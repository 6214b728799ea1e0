// The realm's tournaments, told with the mission client's messages (s2c 366 to 376) and asked
// with c2s 148.
#include "tools/realm/RealmTourney.h"

#include <algorithm>

#include "base/rtl/Log.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"

namespace {

// Announces a fixed table of tournaments to a connection that enters, registers parties for the
// open one and answers requests for a round. EnterBattle fills m_registered, and OnRound later
// replays it to whoever asks. Both run under m_lock, which also guards the count of refusals; the
// table is constant and needs no lock.
constexpr uint32_t TOURNEY_NAME_CHARS = 64;
constexpr uint32_t TOURNEY_TAG_CHARS = 6;
constexpr uint32_t TOURNEY_KIND_ANY_MAP = 2;   // shown in maps of type 4 and 15 alike
constexpr uint32_t TOURNEY_STATE_ANNOUNCED = 1;
constexpr uint32_t TOURNEY_STATE_OPEN = 2;
constexpr uint32_t TOURNEY_REGISTERED = 1;   // the registration's state
constexpr uint32_t TOURNEY_ROUND_VALUE = 1;

struct RealmTourneyRow {
    uint32_t id;
    uint32_t nameText;
    uint32_t sinceStart;   // seconds
    uint32_t duration;     // seconds
    uint32_t teams;        // the first number: parties a match
    uint32_t state;
};
const RealmTourneyRow s_realmTourneys[] = {
    {REALM_TOURNEY_ANNOUNCED, REALM_TOURNEY_ANNOUNCED_NAME, 0, 3600, 2, TOURNEY_STATE_ANNOUNCED},
    {REALM_TOURNEY_OPEN, REALM_TOURNEY_OPEN_NAME, 60, 900, 4, TOURNEY_STATE_OPEN},
};

// The record's fields go by position: the first line writes fields 1 to 5, the second 6 to 13, the
// loop nine zeros for 14 to 22, and the state is field 23. Adding or dropping one shifts all that
// follow.
void RealmTourneySend(CGcChannelConn& conn, const RealmTourneyRow& row) {
    CGcRecord record(MISSION_MSG_TOURN_ADD);
    record.U32(row.id).U32(TOURNEY_KIND_ANY_MAP).U32(row.nameText).U32(0).U32(row.sinceStart);
    record.U32(0).U32(0).U32(row.duration).U32(0).U32(0).U32(row.teams).U32(0).U32(8);
    for (int field = 14; field <= 22; ++field)
        record.U32(0);
    record.U32(row.state).SendOn(conn);
}

}   // namespace

// The handler holds its own share of the link, not of this object, so it can still be called after
// the object is gone and then finds a null pointer.
CRealmTourney::CRealmTourney(CGcChannelServer& server) : m_link(std::make_shared<Link>()) {
    m_link->tourney = this;
    server.OnMessage(MISSION_CMD_TOURN_ROUND,
                     [link = m_link](CGcChannelConn& conn, const GcClientMessage& msg) {
                         // Held for the whole call, so the destructor waits for a running OnRound.
                         // The order is the link's lock, then m_lock.
                         std::lock_guard<std::mutex> hold(link->lock);
                         if (link->tourney)
                             link->tourney->OnRound(conn, msg);
                     });
}

CRealmTourney::~CRealmTourney() {
    std::lock_guard<std::mutex> hold(m_link->lock);
    m_link->tourney = nullptr;
}

// The rows go between the begin and end records, in table order.
void CRealmTourney::Enter(CGcChannelConn& conn) {
    CGcRecord(MISSION_MSG_TOURN_BATCH_BEGIN).SendOn(conn);
    for (const RealmTourneyRow& row : s_realmTourneys)
        RealmTourneySend(conn, row);
    CGcRecord(MISSION_MSG_TOURN_BATCH_END).SendOn(conn);
}

bool CRealmTourney::EnterBattle(const std::vector<CGcChannelConn*>& conns, uint32_t party,
                                const std::u16string& name, uint32_t tournament) {
    std::lock_guard<std::mutex> hold(m_lock);
    // A party registers once, whatever name it gives. The test and the insertion share one hold of
    // m_lock, so two simultaneous calls for a party cannot both succeed.
    const bool known = std::any_of(m_registered.begin(), m_registered.end(),
                                   [party](const auto& entry) { return entry.first == party; });
    if (tournament != REALM_TOURNEY_OPEN || known) {
        ++m_refused;
        LogMsg(2, "RealmTourney: party %u enters the battle of tournament %u: refused", party,
               tournament);
        return false;
    }
    // Stored before anything is sent, and kept even if all of conns are closed; the call still
    // returns true.
    m_registered.emplace_back(party, name);
    CGcRecord registered(MISSION_MSG_TOURN_REGISTER);
    registered.U32(REALM_TOURNEY_OPEN)
        .U32(party)
        .U32(TOURNEY_REGISTERED)
        .Text(name, TOURNEY_NAME_CHARS);
    for (CGcChannelConn* conn : conns)
        if (!conn->Closed())
            registered.SendOn(*conn);
    return true;
}

uint32_t CRealmTourney::Refused() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_refused;
}

void CRealmTourney::OnRound(CGcChannelConn& conn, const GcClientMessage& msg) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The size must match exactly before the words at bytes 4 and 8 are read.
    if (msg.record.size() != GcServerCommandBytes(GC_PROTOCOL_GAME, msg.id)) {
        ++m_refused;
        LogMsg(2, "RealmTourney: a round request of the wrong size");
        return;
    }
    const uint32_t tournament = GcRecordWord(msg, 4);
    const uint32_t round = GcRecordWord(msg, 8);
    // The round is unsigned and counts from 0, so the last one accepted is REALM_TOURNEY_ROUNDS -
    // 1.
    if ((tournament != REALM_TOURNEY_ANNOUNCED && tournament != REALM_TOURNEY_OPEN) ||
        round >= REALM_TOURNEY_ROUNDS) {
        ++m_refused;
        LogMsg(2, "RealmTourney: round %u of tournament %u: no such round", round, tournament);
        return;
    }
    // The entries go ahead of the round's own record. The announced tournament takes no
    // registrations, so its answer is the round record alone.
    if (tournament == REALM_TOURNEY_OPEN)
        for (const auto& [party, name] : m_registered) {
            CGcRecord entry(MISSION_MSG_TOURN_ENTRY);
            entry.U32(party).Text(name, TOURNEY_NAME_CHARS).Text(u"", TOURNEY_TAG_CHARS);
            // Party, name and an empty tag are fields 1 to 3; these 17 zeros fill 4 to 20.
            for (int field = 4; field <= 20; ++field)
                entry.U32(0);
            entry.SendOn(conn);
        }
    CGcRecord(MISSION_MSG_TOURN_ROUND)
        .U32(tournament)
        .U32(round)
        .U32(TOURNEY_ROUND_VALUE)
        .SendOn(conn);
}

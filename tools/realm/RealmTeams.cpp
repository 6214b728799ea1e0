// The realm's parties as the mission client's teams: s2c 427 and 426.
#include "tools/realm/RealmTeams.h"

#include "qv/mission/MissionCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"

namespace {

// Tells each connection of the map which parties are in it, every party as a 427 record followed
// by a 426 record. Enter files the newcomer in m_seen and crosses it with the connections already
// there; Tell drops what a client already knows, and Leave forgets the connection.
constexpr uint32_t TEAMS_NAME_CHARS = 20;
constexpr uint32_t TEAMS_FLAG_ACCOUNT = 0x1;
constexpr uint32_t TEAMS_VALUE = 0;

}   // namespace

void CRealmTeams::Tell(CGcChannelConn& conn, Seen& seen, const RealmTeamParty& party) {
    // The closed test comes first, so a closed connection's party is not marked as told. The
    // insert then lets a party through once: two characters of party 5 give a client one pair of
    // records.
    if (conn.Closed() || !seen.told.insert(party.party).second)
        return;
    CGcRecord(MISSION_MSG_TEAM_PARTY)
        .U32(party.party)
        .U32(party.token)
        .U32(TEAMS_FLAG_ACCOUNT)
        .U32(party.color)
        .U32(TEAMS_VALUE)
        .Text(party.name, TEAMS_NAME_CHARS)
        .SendOn(conn);
    CGcRecord(MISSION_MSG_TEAM_ACCOUNT)
        .U32(party.party)
        .U32(REALM_TEAM_RANK)
        .U32(REALM_TEAM_ACCOUNT_FLAGS)
        .Text(party.name, TEAMS_NAME_CHARS)
        .SendOn(conn);
}

void CRealmTeams::Enter(CGcChannelConn& conn, const RealmTeamParty& party) {
    Seen& entered = m_seen[&conn];
    // Starts with an empty told set, so a connection entering again hears everything anew.
    entered = Seen{party, {}};
    Tell(conn, entered, party);   // its own first
    for (auto& [other, seen] : m_seen)
        if (other != &conn) {
            Tell(conn, entered, seen.party);
            Tell(*other, seen, party);
        }
}

void CRealmTeams::Leave(CGcChannelConn& conn) {
    // The key is a bare pointer, so the entry must go before the connection does. Other clients
    // keep the party in their told sets.
    m_seen.erase(&conn);
}

// tools/realm/RealmTeams.h: the parties of the realm's map told to its clients as teams (the
// mission client's team table). A connection that enters is told its own party, then each other
// party in the map, and every connection already there is told the new one: a party of an
// account (s2c 427) with its characters' team token, its team colour and its name, then its
// account (s2c 426). Each connection hears of a party once; its client keeps the table until it
// leaves the map. Not locked: its owner (the realm's character) holds its lock around every call.
//
// A character is told as the party the realm's parties (tools/realm/RealmParty.h) have it in when
// it enters the map.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

class CGcChannelConn;

struct RealmTeamParty {
    uint32_t party;
    uint32_t token;   // the team token its characters carry
    uint32_t color;   // team colour 1..7
    std::u16string name;
};

// The rank value and flags the realm gives every account party.
constexpr uint32_t REALM_TEAM_RANK = 1;
constexpr uint32_t REALM_TEAM_ACCOUNT_FLAGS = 0;

class CRealmTeams {
public:
    void Enter(CGcChannelConn& conn, const RealmTeamParty& party);
    void Leave(CGcChannelConn& conn);

private:
    struct Seen {
        RealmTeamParty party;
        std::set<uint32_t> told;   // the parties its client knows
    };
    static void Tell(CGcChannelConn& conn, Seen& seen, const RealmTeamParty& party);
    std::map<CGcChannelConn*, Seen> m_seen;
};

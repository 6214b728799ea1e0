// tools/realm/RealmParty.h: the realm's parties, told with the party client's messages. Each
// entering player leads a party of its own (s2c 464, 457, 465, then 432). A leader invites
// another player's party by the player's name (c2s 159): both sides learn the other party
// (464-465), the inviting side has it in its sent invitations (450), the invited side in its
// received ones (451). The invited leader accepts (154): its players join the inviting party,
// which every member learns anew (464-465, 432), and the invitation goes (452 to the inviter,
// 453 to the invited); declining (156) or cancelling (155) ends it (455 to the inviter, 454 to the
// invited). A player who leaves (160), is kicked (167) or whose connection goes stands alone in a
// new party; the rest hear 462 and, when the leader went, the next player leads (456). Ready
// (173) is told to every member (463). The leader's enter request (150) and its withdrawal (151)
// are told to every member (439, 440): while requested the membership is locked, and
// invitations, answers, leaving and kicks are refused.
//
// The realm's one henchman stands by the start points; every entering player sees it (its class
// marks a henchman, s2c 85) and hears it is available (s2c 112). A leader invites it by its agent
// (c2s 157): it joins that party (445 to every member) and is no longer free; kicked (166) or left
// alone by the party's end, it is free again (446). The map lists one party battle, the open
// tournament's (433); a leader whose party asked to enter enters it (c2s 162): the party registers
// for the tournament (tools/realm/RealmTourney.h) and its request ends (471 {0}, then 440); any
// other battle is refused (480). The leader's entry of the realm's map (c2s 164) runs the enter
// states on every member (471 {2}, {3}), redirects each to the map's game server (419) and ends
// (471 {0}); another map, or a realm that cannot redirect, is refused (480).
//
// The party search: a leader advertises its party (c2s 168) under the party's id as its search id;
// every player in the world hears the entry (475; an entering player hears those that stand), the
// party's members their own id (476). A leader with an entry asks another entry (170): both parties
// hear the request (473). Withdrawing (169), or the party's end, removes the entry (477 to all).
//
// The realm never trusts the client: a command of a connection that plays no character, a record
// of the wrong size, a non-leader's leader command, an invitation of an unknown name, of the own
// party or to a party already invited, an answer to an invitation that does not exist, a second
// enter request or a withdrawal without one is refused and logged (an enter request refused
// answers s2c 438, a battle or map entry refused 480). Not locked: its owner (the realm's
// character) holds its lock around every call.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CGcChannelConn;
class CGcRecord;
class CRealmTourney;
struct GcClientMessage;

// The realm's henchman: its agent, its monster class, its name and where it stands.
constexpr uint32_t REALM_HENCHMAN_AGENT = 31;
constexpr uint32_t REALM_HENCHMAN_CLASS_INDEX = 3;
constexpr const char16_t* REALM_HENCHMAN_NAME = u"Tamsin Reed";
constexpr float REALM_HENCHMAN_X = -1450, REALM_HENCHMAN_Y = 1300;
// The party battle the map lists: the open tournament's.
constexpr uint32_t REALM_PARTY_BATTLE = 1;
// The enter states of a map entry (s2c 471): asked, committed.
constexpr uint32_t REALM_PARTY_ENTER_ASKED = 2;
constexpr uint32_t REALM_PARTY_ENTER_COMMITTED = 3;

// What the realm holds of a player's party, for the tests.
struct RealmPartyState {
    uint32_t partyId = 0;             // 0: the player is not in the world
    std::vector<uint32_t> players;    // the leader first
    std::vector<uint32_t> henchmen;   // agents
    bool enterRequested = false;
    bool advertised = false;   // in the party search
    uint32_t refused = 0;      // party commands refused so far, of every player
};

class CRealmParty {
public:
    static const std::vector<uint32_t>& Commands();
    // Redirects a member's connection to the game server of the realm's map (s2c 419); false
    // when it cannot. Unset, map entries are refused.
    using FRedirect = std::function<bool(CGcChannelConn& conn)>;
    void SetRedirect(FRedirect redirect) { m_redirect = std::move(redirect); }
    // The tournaments a party's battle registers in; before the first connection enters.
    void SetTourney(CRealmTourney* tourney) { m_tourney = tourney; }
    // The connection's player enters: it leads a party of its own.
    void Enter(CGcChannelConn& conn, uint32_t player, const std::u16string& name);
    void OnMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    // The connection's player leaves the world and its party.
    void Leave(CGcChannelConn& conn);
    RealmPartyState State(uint32_t player) const;
    uint32_t Refused() const { return m_refused; }

private:
    struct Member {
        CGcChannelConn* conn = nullptr;
        uint32_t player = 0;
        std::u16string name;
        bool ready = false;
    };
    struct Party {
        uint32_t id = 0;
        std::vector<Member> members;      // the leader first
        std::vector<uint32_t> invited;    // parties this one invited
        std::vector<uint32_t> henchmen;   // agents
        bool enterRequested = false;
        bool advertised = false;
        uint32_t kind = 0;
        std::u16string message;
    };

    Party* PartyOf(const CGcChannelConn& conn, uint32_t* index = nullptr);
    Party* Find(uint32_t id);
    Party& NewParty(Member member);
    // The party told whole to a connection: its build, and when it is the connection's own, the
    // own party message.
    void Tell(CGcChannelConn& conn, const Party& party, bool own, bool leader);
    void TellMembers(const Party& party);
    void Dissolve(uint32_t id);
    void Invite(Party& party, const std::u16string& name);
    void Answer(Party& party, uint32_t msgId, uint32_t other);
    // The member leaves its party for one of its own; the party goes when it is empty.
    void Depart(Party& party, uint32_t index, bool alone);
    // To every member of the party, or of every party (every player in the world).
    void Broadcast(const Party& party, const CGcRecord& record);
    void Broadcast(const Party& party, uint32_t msgId, std::initializer_list<uint32_t> words);
    void BroadcastAll(const CGcRecord& record);
    void Refuse(const char* operation, const char* reason);
    // A battle or map entry refused: the leader's connection hears the code (480).
    void RefuseTravel(CGcChannelConn& conn, const char* operation, const char* reason);
    void Henchman(Party& party, uint32_t msgId, uint32_t agent);
    // The henchman in a party (s2c 445).
    static CGcRecord HenchmanRecord(uint32_t party, uint32_t agent);
    void TellHenchmanFree(uint32_t agent);
    void EnterBattle(Party& party, uint32_t battle);
    void EnterMap(Party& party, uint32_t map);
    void TellEnterState(const Party& party, uint32_t state);
    // The search entry of an advertised party (s2c 475).
    static CGcRecord EntryRecord(const Party& party);
    void Search(Party& party, const GcClientMessage& msg);
    void Withdraw(Party& party);
    bool HenchmanFree() const;

    std::map<uint32_t, Party> m_parties;   // by id
    uint32_t m_nextId = 1;
    uint32_t m_refused = 0;
    FRedirect m_redirect;
    CRealmTourney* m_tourney = nullptr;
};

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
// The realm never trusts the client: a command of a connection that plays no character, a record
// of the wrong size, a non-leader's leader command, an invitation of an unknown name, of the own
// party or to a party already invited, an answer to an invitation that does not exist, a second
// enter request or a withdrawal without one is refused and logged (an enter request refused
// answers s2c 438). Not locked: its owner (the realm's character) holds its lock around every
// call.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CGcChannelConn;
struct GcClientMessage;

// What the realm holds of a player's party, for the tests.
struct RealmPartyState {
    uint32_t partyId = 0;            // 0: the player is not in the world
    std::vector<uint32_t> players;   // the leader first
    bool enterRequested = false;
};

class CRealmParty {
public:
    static const std::vector<uint32_t>& Commands();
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
        std::vector<Member> members;     // the leader first
        std::vector<uint32_t> invited;   // parties this one invited
        bool enterRequested = false;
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
    void Broadcast(const Party& party, uint32_t msgId, std::initializer_list<uint32_t> words);
    void Refuse(const char* operation, const char* reason);

    std::map<uint32_t, Party> m_parties;   // by id
    uint32_t m_nextId = 1;
    uint32_t m_refused = 0;
};

// tools/realm/RealmTourney.h: the realm's tournaments. A connection whose client knows the
// mission client's messages is told the table in one batch on entering (s2c 366, two tournaments
// of s2c 368, 367): one announced, one open for registration. A party that enters the open one's
// battle registers for it (s2c 372, its party id as the value and its name); a party registers
// once. A round's entries are asked for with c2s 148: the open tournament's first round lists the
// registered parties (s2c 375 each, then 376), the announced one's is empty (376 alone); a round
// of no tournament of the realm, or a record of the wrong size, is refused and logged. Commands
// run on the connections' threads; the registrations are locked.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CGcChannelConn;
class CGcChannelServer;
struct GcClientMessage;

constexpr uint32_t REALM_TOURNEY_ANNOUNCED = 1;
constexpr uint32_t REALM_TOURNEY_OPEN = 2;
constexpr uint32_t REALM_TOURNEY_ROUNDS = 1;
// The tournaments' name texts (tools/strings/StringTable.cpp).
constexpr uint32_t REALM_TOURNEY_ANNOUNCED_NAME = 99960;
constexpr uint32_t REALM_TOURNEY_OPEN_NAME = 99961;

class CRealmTourney {
public:
    // Answers c2s 148 on this game server; before it starts.
    explicit CRealmTourney(CGcChannelServer& server);
    ~CRealmTourney();
    CRealmTourney(const CRealmTourney&) = delete;
    CRealmTourney& operator=(const CRealmTourney&) = delete;

    void Enter(CGcChannelConn& conn);
    // The party enters the battle of a tournament: the open one's registers it and tells its
    // members' connections; false (logged) for any other tournament or a party already registered.
    bool EnterBattle(const std::vector<CGcChannelConn*>& conns, uint32_t party,
                     const std::u16string& name, uint32_t tournament);
    uint32_t Refused() const;

private:
    void OnRound(CGcChannelConn& conn, const GcClientMessage& msg);

    struct Link {
        std::mutex lock;
        CRealmTourney* tourney = nullptr;
    };
    std::shared_ptr<Link> m_link;
    mutable std::mutex m_lock;
    std::vector<std::pair<uint32_t, std::u16string>> m_registered;   // party, name
    uint32_t m_refused = 0;
};

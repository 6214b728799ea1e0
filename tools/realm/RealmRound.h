// tools/realm/RealmRound.h: a short round 900 west of the start points, off the walks that the
// tests take. A character that first comes within REALM_ROUND_RANGE of the marked point starts it
// for its own connection (its client must know the mission client's messages): a mission clock
// counts down from REALM_ROUND_SECONDS beside a progress bar that fills on its own and a score
// line whose timer counts down too; halfway the caption changes and the score line stands still
// for REALM_ROUND_PAUSE_MS, and at the end the clock goes and the bar, full, and the score line go
// a little later. Not
// locked: its owner (the realm's character) holds its lock around every call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

class CGcChannelConn;

constexpr float REALM_ROUND_X = -2400, REALM_ROUND_Y = 1200;
constexpr float REALM_ROUND_RANGE = 150;
constexpr uint32_t REALM_ROUND_SECONDS = 3;
constexpr uint32_t REALM_ROUND_BAR = 0;
constexpr uint32_t REALM_ROUND_SCORE = 0;
constexpr uint32_t REALM_ROUND_PAUSE_MS = 250;

class CRealmRound {
public:
    void Enter(CGcChannelConn& conn);
    // The connection's character stands at (x, y) at now (ms): the round starts, or its due steps
    // are sent.
    void Tell(CGcChannelConn& conn, float x, float y, uint64_t now);
    void Leave(CGcChannelConn& conn);
    // When the next step of any round is due; UINT64_MAX without one.
    uint64_t NextDue() const;

private:
    struct Seen {
        bool started = false;
        uint64_t start = 0;
        size_t next = 0;   // the next step to send
    };
    std::map<const CGcChannelConn*, Seen> m_seen;
};

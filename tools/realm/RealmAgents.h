// tools/realm/RealmAgents.h: the realm game server's own agent world: its clock, the player's
// agent, and a wanderer that walks a loop of waypoints along the walks the path code finds
// between them on the realm's map, pausing and turning at each waypoint. It tells
// the entered connections with the server's agent messages (clock, creation, movement, rest
// checks, removal). Not locked: its owner (the realm's character) holds its lock around every
// call.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

class CGcTestConn;

constexpr uint32_t REALM_WANDERER_AGENT = 22;
constexpr uint32_t REALM_AGENT_TICK_MS = 100;
constexpr float REALM_WANDERER_MAX_SPEED = 200;
constexpr float REALM_WANDERER_MOVE_SPEED = 0.5f;
constexpr uint32_t REALM_WANDERER_PAUSE_MS = 400;

struct RealmAgentPoint {
    float x, y;
};

// The wanderer's loop, in walking order, on the walkable ground; it starts standing on the first.
const std::vector<RealmAgentPoint>& RealmWandererWaypoints();
// Per waypoint the path code's walk from it to the next: its turning points, the next waypoint
// last. Empty when the realm has no path maps (the wanderer then stands still).
const std::vector<std::vector<RealmAgentPoint>>& RealmWandererWalks();

class CRealmAgentWorld {
public:
    // The world's clock starts at now (the owner's ms).
    void Start(uint64_t now);
    // The world's time at the owner's now, and the latest time the connections were told.
    uint32_t Time(uint64_t now) const;
    uint32_t SentTime() const { return m_sentTime; }

    // The clock, the player's agent resting at (x, y, plane) facing the angle (radians from the
    // x axis), and the wanderer as it stands.
    void Enter(CGcTestConn& conn, uint64_t now, float x, float y, uint32_t plane, float facing);
    // Both agents leave the connection's world.
    void Leave(CGcTestConn& conn);
    // Every tick due by now: the time to each connection, then the wanderer's next step.
    void Tick(uint64_t now);
    // The owner's ms of the next tick; UINT64_MAX while no connection entered.
    uint64_t NextTick() const;
    // The player's agent heads for the point at its walking speed.
    void MovePlayer(float x, float y, uint32_t plane);
    // Where the wanderer is at a world time (within the last few legs).
    RealmAgentPoint WandererAt(uint32_t time) const;

private:
    struct Leg {
        uint32_t start, stop;
        RealmAgentPoint from, to;
    };
    void StepWanderer(uint32_t time);
    void AddLeg(uint32_t time, const RealmAgentPoint& from, const RealmAgentPoint& to, float speed);
    template <typename T>
    void SendAll(const T& record);

    uint64_t m_epoch = 0;
    uint64_t m_nextTick = 0;
    uint32_t m_sentTime = 0;
    std::map<CGcTestConn*, uint32_t> m_told;   // entered connections: the time each was told
    std::vector<Leg> m_legs;                   // the latest few
    uint32_t m_waypoint = 0;                   // where it stands
    uint32_t m_walk = 0;                       // the walk it is on
    uint32_t m_turn = 0;                       // the walk's point it heads for
    bool m_walking = false;
    uint32_t m_pauseEnd = 0;
};

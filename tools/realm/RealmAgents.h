// tools/realm/RealmAgents.h: the realm game server's own agent world: its clock, the agents of
// the characters in the world (each connection's own, which the others see as well), and a
// wanderer that walks a loop of waypoints along the walks the path code finds
// between them on the realm's map, pausing and turning at each waypoint. It tells
// the entered connections with the server's agent messages (clock, creation, movement, rest
// checks, removal), and rings the bell near the start points every REALM_BELL_PERIOD_MS of its
// time (a positioned sound, s2c 167, to every entered connection). Not locked: its owner (the
// realm's character) holds its lock around every call.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

class CGcChannelConn;
class CRealmScene;
class CGcRecord;

constexpr uint32_t REALM_WANDERER_AGENT = 22;
constexpr uint32_t REALM_AGENT_TICK_MS = 100;
constexpr float REALM_WANDERER_MAX_SPEED = 200;
constexpr float REALM_WANDERER_MOVE_SPEED = 0.5f;
constexpr uint32_t REALM_WANDERER_PAUSE_MS = 400;
// The wanderer's monster class and the humanoid it stands in: a profession's and sex's character
// model among the start-up files.
constexpr uint32_t REALM_WANDERER_CLASS_INDEX = 1;
constexpr uint32_t REALM_WANDERER_PROFESSION = 5, REALM_WANDERER_SEX = 1;

// The bell: where it stands (plane 0), how often it rings in world ms, and the positioned-sound
// message that rings it (CHAR_MSG_SOUND_AT): {x, y as float bits, plane, sound file id}.
constexpr float REALM_BELL_X = -1700, REALM_BELL_Y = 1350;
constexpr uint32_t REALM_BELL_PERIOD_MS = 30000;

struct RealmAgentPoint {
    float x, y;
};

// A character's agent as the world shows it: where it stands, and the point it walks to when it
// walks.
struct RealmAgentMover {
    uint32_t agent = 0;
    uint32_t classValue = 0;
    float x = 0, y = 0;
    uint32_t plane = 0;
    float facing = 0;   // radians from the x axis
    bool walking = false;
    RealmAgentPoint to = {};
};

// A monster class as the realm's world tells it (s2c 85) before any agent of the class: its model
// file (a character model, so it is drawn and animated as the characters are), no skin file, no
// look shift or scale, the class flags (none but a henchman's), the level, and no name of its own.
void RealmSendMonsterClass(CGcChannelConn& conn, uint32_t classIndex, uint32_t modelFileId,
                           uint32_t level, uint32_t flags = 0);

// The wanderer's loop, in walking order, on the walkable ground; it starts standing on the first.
const std::vector<RealmAgentPoint>& RealmWandererWaypoints();
// Per waypoint the path code's walk from it to the next: its turning points, the next waypoint
// last. Empty when the realm has no path maps (the wanderer then stands still).
const std::vector<std::vector<RealmAgentPoint>>& RealmWandererWalks();

class CRealmAgentWorld {
public:
    // The fight the world plays, told on its ticks (none: the wanderer only walks).
    void SetScene(CRealmScene* scene) { m_scene = scene; }
    // The world's clock starts at now (the owner's ms).
    void Start(uint64_t now);
    // The world's time at the owner's now, and the latest time the connections were told.
    uint32_t Time(uint64_t now) const;
    uint32_t SentTime() const { return m_sentTime; }

    // The clock, the connection's own agent, the other characters' agents and the wanderer as
    // they stand; the connections already in the world see the newcomer's agent appear.
    void Enter(CGcChannelConn& conn, uint64_t now, const RealmAgentMover& self,
               const std::vector<RealmAgentMover>& others);
    // The connection's agent leaves the others' worlds, and every agent leaves its own (unless it
    // closed).
    void Leave(CGcChannelConn& conn);
    // Every tick due by now: the time to each connection, then the wanderer's next step.
    void Tick(uint64_t now);
    // The owner's ms of the next tick; UINT64_MAX while no connection entered.
    uint64_t NextTick() const;
    // A character's agent heads for the point at its walking speed, in every connection's world.
    void MoveAgent(uint32_t agent, float x, float y, uint32_t plane);
    // One connection's copies of its own agent are put where the server's copy is, and walk on
    // with it: the correction of a move the realm refused.
    void Correct(CGcChannelConn& conn, const RealmAgentMover& self);
    // Where the wanderer is at a world time (within the last few legs).
    RealmAgentPoint WandererAt(uint32_t time) const;
    // The player's skill use at the wanderer, answered in every entered connection's world.
    void CastAtWanderer(uint32_t caster, uint32_t skill);

private:
    struct Leg {
        uint32_t start, stop;
        RealmAgentPoint from, to;
    };
    void StepWanderer(uint32_t time);
    // Rings the bell now, in every entered connection's world.
    void RingBell();
    // The wanderer stops where it is at the time and lies there; it walks on when it rises.
    void HoldWanderer(uint32_t time);
    void AddLeg(uint32_t time, const RealmAgentPoint& from, const RealmAgentPoint& to, float speed);
    void SendAllBytes(uint32_t bytes, const void* record);
    template <typename T>
    void SendAll(const T& record);
    void SendAll(const CGcRecord& record);
    static void SendCreate(CGcChannelConn& conn, const RealmAgentMover& mover);

    struct Told {
        uint32_t time = 0;    // the world time the connection was told last
        uint32_t agent = 0;   // its own agent
    };

    uint64_t m_epoch = 0;
    uint64_t m_nextTick = 0;
    uint32_t m_sentTime = 0;
    std::map<CGcChannelConn*, Told> m_told;   // the entered connections
    std::vector<Leg> m_legs;                  // the latest few
    uint32_t m_waypoint = 0;                  // where it stands
    uint32_t m_walk = 0;                      // the walk it is on
    uint32_t m_turn = 0;                      // the walk's point it heads for
    bool m_walking = false;
    bool m_held = false;        // stopped on a walk by its death
    uint32_t m_bellRings = 0;   // rung on the world's clock since it started
    uint32_t m_pauseEnd = 0;
    CRealmScene* m_scene = nullptr;
};

// tools/realm/RealmCharacter.h: the game server's side of the realm's role-playing character.
// Entering sends what the character client holds of it (account, players, team, professions,
// attributes and points, pools, statistics, faction points, a title, a quest, a marker, the
// explored map, the skill bar and a greeting); afterwards the server answers the character
// commands of every entered connection from its own copy of the character and refuses (and logs)
// whatever that copy does not allow: moves off the map, off its walkable ground or faster than the
// character walks, skills not on the bar, recharging or too dear, attribute changes the points or
// professions forbid, and records whose fields break their rules. Its agent world
// (tools/realm/RealmAgents.h) moves the character's agent where the commands lead and a wanderer
// by the plateau; a connection that leaves sees both go. Commands run on the connections'
// threads; the copy is locked.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/realm/RealmAgents.h"

class CGcTestConn;
class CGcTestServer;
struct GcTestMessage;

constexpr uint32_t REALM_CHAR_PLAYER = 3;
constexpr uint32_t REALM_CHAR_AGENT = 21;
constexpr uint32_t REALM_CHAR_TEAM = 0x100;
constexpr uint32_t REALM_CHAR_PROFESSION = 2;
constexpr uint32_t REALM_CHAR_SECOND_PROFESSION = 0;
constexpr uint32_t REALM_CHAR_POINTS = 30;
constexpr uint32_t REALM_CHAR_POINTS_MAX = 100;
// Pool 0 and 1 share one range, pool 2 has its own; pool 0 refills at a fraction a second.
constexpr uint32_t REALM_CHAR_POOL_RANGE = 100;
constexpr uint32_t REALM_CHAR_POOL2_RANGE = 480;
constexpr float REALM_CHAR_POOL2_FRACTION = 0.75f;
constexpr float REALM_CHAR_POOL_RATE = 0.01f;
// The map in world units and the explored-map grid laid over it.
constexpr float REALM_CHAR_MAP_X0 = -8192, REALM_CHAR_MAP_Y0 = -8192;
constexpr float REALM_CHAR_MAP_X1 = 8192, REALM_CHAR_MAP_Y1 = 8192;
constexpr uint32_t REALM_CHAR_EXPLORED_CELLS = 64;   // in x and in y
constexpr float REALM_CHAR_START_X = -1500, REALM_CHAR_START_Y = 1200;
// Walking speed in units a second, and what a report may stray beyond it (timing of the ends).
constexpr float REALM_CHAR_SPEED = 288;
constexpr float REALM_CHAR_MOVE_SLACK = 32;
constexpr uint32_t REALM_CHAR_CHAT_CHANNEL = 0;

// What the server's copy says of the character; a snapshot.
struct RealmCharState {
    float x = 0, y = 0;
    uint32_t plane = 0;
    float facing = 0;
    float pool0 = 0;   // at the time of the snapshot
    uint32_t points = 0;
    std::vector<uint32_t> ranks;   // per attribute row, 0 for those the professions do not hold
    std::vector<uint32_t> bar;     // skill ids of the slots
    uint32_t refused = 0;          // client messages refused so far
    uint32_t handled = 0;          // client messages handled so far, refused ones too
};

// The coded texts the realm sends: a text id with a plain text as its literal parameter, and a
// text id alone. Any thread.
std::u16string RealmCharCodedLiteral(const std::u16string& text);
std::u16string RealmCharCodedId(uint32_t stringId);
std::u16string RealmCharGreeting();

class CRealmCharacter {
public:
    // Answers the character commands on this game server; before it starts.
    explicit CRealmCharacter(CGcTestServer& server);
    ~CRealmCharacter();
    CRealmCharacter(const CRealmCharacter&) = delete;
    CRealmCharacter& operator=(const CRealmCharacter&) = delete;

    // The milliseconds the copy walks and recharges by (a steady clock unless set); Tick sends the
    // recharge ends that are due by it (the server's own thread does so on the steady clock).
    void SetClock(std::function<uint64_t()> clock);
    void Tick();

    // Where the character stands and faces (radians from the x axis) when it next enters, as if
    // it had walked there; for a test's start, while no connection is in its world.
    void Place(float x, float y, float facing);
    // Sends the character to a connection, which then hears the map's chat and may command it.
    void Enter(CGcTestConn& conn);
    RealmCharState State() const;
    // A connection that went (closed at either end) leaves the character's world.
    void Gone(CGcTestConn& conn);
    // The agent world's latest time told to the connections, and where the wanderer stood at a
    // time of that world.
    uint32_t AgentTime() const;
    RealmAgentPoint WandererAt(uint32_t time) const;

private:
    struct Slot {
        uint32_t skill = 0;
        uint64_t readyAt = 0;   // the clock's ms; 0 when ready
        bool ending = false;    // a recharge whose end is still to be sent
    };

    void OnMessage(CGcTestConn& conn, const GcTestMessage& msg);
    void Refuse(const char* operation, const char* reason);
    uint64_t Now() const;
    void OnMove(CGcTestConn& conn, const GcTestMessage& msg);
    void OnTurn(const GcTestMessage& msg);
    void OnSkill(CGcTestConn& conn, const GcTestMessage& msg);
    void OnAttribute(CGcTestConn& conn, const GcTestMessage& msg);
    void OnChat(CGcTestConn& conn, const GcTestMessage& msg);
    void OnLeave(CGcTestConn& conn);
    bool MarkAround();
    void MarkExplored(CGcTestConn& conn);
    float Pool0(uint64_t now) const;
    // Where the copy stands at `now` on its walk to the last go-to's point, and how many
    // milliseconds of the walk that took; the walk's own state moves on in Walk.
    void WalkedTo(uint64_t now, float* x, float* y, uint64_t* walkedMs) const;
    void Walk(uint64_t now);
    void SendAttribute(CGcTestConn& conn, uint32_t attribute) const;
    void TimerLoop();
    void SendDue(uint64_t now);

    // The server keeps its handlers until it goes, which may be after the character: they reach
    // the character through this, emptied when it goes.
    struct Link {
        std::mutex lock;
        CRealmCharacter* character = nullptr;
    };
    std::shared_ptr<Link> m_link;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<uint64_t()> m_clock;
    std::vector<CGcTestConn*> m_entered;
    float m_x = REALM_CHAR_START_X, m_y = REALM_CHAR_START_Y;
    uint32_t m_plane = 0;
    float m_facing = 0;
    uint64_t m_moveTime = 0;
    // A go-to's point the copy walks to at the character's speed, from m_walkTime on.
    bool m_walking = false;
    float m_goalX = 0, m_goalY = 0;
    uint64_t m_walkTime = 0;
    float m_pool0 = 1.0f;   // fraction of the range at m_poolTime
    uint64_t m_poolTime = 0;
    uint32_t m_points = REALM_CHAR_POINTS;
    std::vector<uint32_t> m_ranks;
    std::vector<uint32_t> m_explored;   // REALM_CHAR_EXPLORED_CELLS squared bits
    std::vector<Slot> m_bar;
    uint32_t m_refused = 0;
    uint32_t m_handled = 0;
    CRealmAgentWorld m_agents;
    bool m_stopping = false;
    std::thread m_timer;
};

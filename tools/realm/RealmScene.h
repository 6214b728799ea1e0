// tools/realm/RealmScene.h: the fight the realm's world plays for whoever is in it. A guard stands
// beside the wanderer's loop and casts a projectile skill at the wanderer every few seconds; each
// hit takes a fifth of its health, and at none it dies, lies a while and rises whole. The
// wanderer shows an emote at every pause. Told with the character client's agent values, statuses
// and view messages; the agent world drives it from its ticks and holds the wanderer while it lies
// dead. Not locked: the agent world's owner holds its lock.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/realm/RealmAgents.h"

class CGcChannelConn;
class CGcRecord;

constexpr uint32_t REALM_GUARD_AGENT = 23;
// The guard's monster class and the humanoid it stands in.
constexpr uint32_t REALM_GUARD_CLASS_INDEX = 2;
constexpr uint32_t REALM_GUARD_PROFESSION = 1, REALM_GUARD_SEX = 0;
constexpr uint32_t REALM_SCENE_SKILL = 32;    // activation 1 s
constexpr uint32_t REALM_SCENE_EFFECT = 20;   // the projectile: the effect's model
constexpr uint32_t REALM_SCENE_FIRST_CAST_MS = 3000;
constexpr uint32_t REALM_SCENE_CAST_MS = 6000;
constexpr uint32_t REALM_SCENE_DEAD_MS = 10000;
constexpr uint32_t REALM_SCENE_EMOTE = 0x31939CBB;
constexpr float REALM_SCENE_DAMAGE = 0.2f;
constexpr float REALM_SCENE_FLIGHT_SECONDS = 0.8f;

// Where the guard stands: on the walkable ground beside the loop.
RealmAgentPoint RealmGuardPoint();

class CRealmScene {
public:
    using FSendAll = std::function<void(const CGcRecord& record)>;

    void Start();
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled; }
    // A newcomer sees the guard, and the wanderer lying dead when it is.
    void Enter(CGcChannelConn& conn) const;
    // The casts and the rise due by the world time; the wanderer stands at `wanderer`. True when
    // the wanderer died at this tick (the agent world then stops it where it is).
    bool Tick(uint32_t time, const RealmAgentPoint& wanderer, const FSendAll& sendAll);
    // The wanderer paused at a waypoint.
    void OnPause(const FSendAll& sendAll) const;
    bool WandererDead() const { return m_dead; }
    // The player's skill use at the wanderer: answered as the guard's casts are, from the agent.
    void CastAt(uint32_t time, uint32_t caster, uint32_t skill, const RealmAgentPoint& wanderer,
                const FSendAll& sendAll);

private:
    // True when the hit killed the wanderer.
    bool Hit(uint32_t time, uint32_t caster, uint32_t skill, const RealmAgentPoint& wanderer,
             const FSendAll& sendAll);

    bool m_enabled = true;
    uint32_t m_nextCast = REALM_SCENE_FIRST_CAST_MS;
    float m_health = 1.0f;
    bool m_dead = false;
    uint32_t m_riseAt = 0;
};

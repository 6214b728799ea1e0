// The realm's fight. A cast is the caster's skill at its target (value kind 50, from the target),
// the projectile toward where the target stands (message 163) and the damage it brings (float
// kind 16, from the caster, as a fraction of the health). A death is status 0x10; the rise is
// status 0 and full health again (value kind 32).
#include "tools/realm/RealmScene.h"

#include <bit>

#include "engine/agent/AgentRecords.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstChar.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmPath.h"

namespace {
// The class as the agent's serverValue carries it, with the base added; RealmSendMonsterClass is
// given the bare index.
constexpr uint32_t GUARD_CLASS = CHAR_CLASS_MONSTER_BASE + REALM_GUARD_CLASS_INDEX;
constexpr uint32_t GUARD_LEVEL = 10;
constexpr uint32_t KIND_EMOTE = 22;
constexpr uint32_t KIND_DAMAGE = 16;
constexpr uint32_t KIND_RISE = 32;
constexpr uint32_t KIND_CAST = 50;
constexpr uint32_t STATUS_DEAD = 0x10;
constexpr RealmAgentPoint GUARD_NEAR = {1900, 1150};

}   // namespace

// When the path lookup fails the unadjusted point is used, so the guard has a place either way.
RealmAgentPoint RealmGuardPoint() {
    RealmAgentPoint located;
    return RealmPathLocate(GUARD_NEAR, &located) ? located : GUARD_NEAR;
}

// The first cast is set as an absolute world time, so with a clock already past 3000 the next Tick
// casts at once. Whether the scene is enabled stays as it was.
void CRealmScene::Start() {
    m_nextCast = REALM_SCENE_FIRST_CAST_MS;
    m_health = 1.0f;
    m_dead = false;
    m_riseAt = 0;
}

void CRealmScene::Enter(CGcChannelConn& conn) const {
    if (!m_enabled)
        return;
    // The class goes out before the agent whose serverValue names it.
    RealmSendMonsterClass(conn, REALM_GUARD_CLASS_INDEX,
                          ConstCharGetModelFileId(REALM_GUARD_PROFESSION, REALM_GUARD_SEX),
                          GUARD_LEVEL);
    const RealmAgentPoint at = RealmGuardPoint();
    AgentMsgCreate guard = AgentRecCreate(REALM_GUARD_AGENT, 1, at.x, at.y);
    guard.serverValue = GUARD_CLASS;
    conn.Send(sizeof guard, &guard);
    // The death status is sent once, at the killing hit, so whoever enters later has to be told
    // here.
    if (m_dead)
        CGcRecord(CHAR_MSG_AGENT_STATUS).U32(REALM_WANDERER_AGENT).U32(STATUS_DEAD).SendOn(conn);
}

// Both callers first check that the scene is enabled and the wanderer alive; Hit does not, and on
// a dead wanderer it would push the rise back. The health falls at once, without waiting for the
// projectile's flight.
bool CRealmScene::Hit(uint32_t time, uint32_t caster, uint32_t skill,
                      const RealmAgentPoint& wanderer, const FSendAll& sendAll) {
    // The agent a value belongs to comes before the one it is from: here the caster, then the
    // wanderer, but for the damage below the wanderer, then the caster.
    sendAll(CGcRecord(CHAR_MSG_AGENT_VALUE_FROM)
                .U32(KIND_CAST)
                .U32(caster)
                .U32(REALM_WANDERER_AGENT)
                .U32(skill));
    sendAll(CGcRecord(CHAR_MSG_PROJECTILE)
                .U32(caster)
                .U32(std::bit_cast<uint32_t>(wanderer.x))
                .U32(std::bit_cast<uint32_t>(wanderer.y))
                .U32(0)
                .U32(std::bit_cast<uint32_t>(REALM_SCENE_FLIGHT_SECONDS))
                .U32(REALM_SCENE_EFFECT)
                .U32(REALM_WANDERER_AGENT)
                .U32(0));
    sendAll(CGcRecord(CHAR_MSG_AGENT_FLOAT_FROM)
                .U32(KIND_DAMAGE)
                .U32(REALM_WANDERER_AGENT)
                .U32(caster)
                .U32(std::bit_cast<uint32_t>(-REALM_SCENE_DAMAGE)));
    m_health -= REALM_SCENE_DAMAGE;
    // Taking 0.2 away five times in floats need not end at exactly 0; the small margin makes the
    // fifth hit kill all the same.
    if (m_health > 1e-4f)
        return false;
    m_health = 0.0f;
    m_dead = true;
    m_riseAt = time + REALM_SCENE_DEAD_MS;
    sendAll(CGcRecord(CHAR_MSG_AGENT_STATUS).U32(REALM_WANDERER_AGENT).U32(STATUS_DEAD));
    return true;
}

bool CRealmScene::Tick(uint32_t time, const RealmAgentPoint& wanderer, const FSendAll& sendAll) {
    if (!m_enabled)
        return false;
    // Ticked on time and without player casts, the guard hits at 3000, 9000, 15000, 21000 and
    // 27000 ms; the fifth kills, the rise comes at 37000 and the next cast at 43000. Moving
    // m_nextCast here keeps a cast that fell due during the death from striking in the same tick.
    if (m_dead && time >= m_riseAt) {
        m_dead = false;
        m_health = 1.0f;
        m_nextCast = time + REALM_SCENE_CAST_MS;
        sendAll(CGcRecord(CHAR_MSG_AGENT_STATUS).U32(REALM_WANDERER_AGENT).U32(0));
        sendAll(CGcRecord(CHAR_MSG_AGENT_VALUE).U32(KIND_RISE).U32(REALM_WANDERER_AGENT).U32(0));
    }
    if (!m_dead && time >= m_nextCast) {
        // Counted from this tick, not from the time that was due, so a late tick delays the later
        // casts and does not bunch them.
        m_nextCast = time + REALM_SCENE_CAST_MS;
        return Hit(time, REALM_GUARD_AGENT, REALM_SCENE_SKILL, wanderer, sendAll);
    }
    return false;
}

void CRealmScene::OnPause(const FSendAll& sendAll) const {
    if (m_enabled && !m_dead)
        sendAll(CGcRecord(CHAR_MSG_AGENT_VALUE)
                    .U32(KIND_EMOTE)
                    .U32(REALM_WANDERER_AGENT)
                    .U32(REALM_SCENE_EMOTE));
}

// Leaves m_nextCast alone, so the guard keeps its own rhythm. A kill made here shows through
// WandererDead, as nothing is returned.
void CRealmScene::CastAt(uint32_t time, uint32_t caster, uint32_t skill,
                         const RealmAgentPoint& wanderer, const FSendAll& sendAll) {
    if (m_enabled && !m_dead)
        Hit(time, caster, skill, wanderer, sendAll);
}

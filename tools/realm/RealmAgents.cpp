// The realm's agent world. The client's server copies must land exactly where the realm's do,
// so every segment's stop time is computed as the client computes it, the waypoints are plain
// floats, and the wanderer moves only on a tick, right after the time message that brings the
// client's server clock to that tick.
#include "tools/realm/RealmAgents.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/agent/AgentRecords.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstChar.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/RealmScene.h"
#include "tools/sound/SoundRealm.h"

namespace {

constexpr float WANDERER_TURN_RATE = 4.0f;
constexpr uint32_t WANDERER_CLASS = CHAR_CLASS_MONSTER_BASE + REALM_WANDERER_CLASS_INDEX;
constexpr uint32_t WANDERER_LEVEL = 3;
constexpr uint32_t MONSTER_NAME_CHARS = 8;
constexpr uint32_t KEPT_LEGS = 16;

// The check of an agent at rest: its point's and zero velocity's bit patterns, XORed.
AgentMsgValue RestCheck(uint32_t agent, float x, float y, uint32_t plane) {
    return AgentRecValue(AGENT_MSG_POSITION_CHECK, agent,
                         std::bit_cast<uint32_t>(x) ^ std::bit_cast<uint32_t>(y) ^ plane);
}

// The ms a segment takes, as the client's agents compute it.
uint32_t SegmentMs(const RealmAgentPoint& from, const RealmAgentPoint& to, float speed) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    return uint32_t(std::floor(double(distance) * 1000.0 / double(speed)));
}

// The loop before it is put on the ground: beside the plateau's south-western corner, so that
// two of its walks must turn round the corner's cliffs.
constexpr RealmAgentPoint WANDERER_LOOP[] = {{1300, 1500}, {1700, 950}, {2100, 950}};

struct CWandererLoop {
    std::vector<RealmAgentPoint> waypoints;
    std::vector<std::vector<RealmAgentPoint>> walks;
};

// Each point moved onto the walkable ground, and the path code's walk from each to the next. A
// point the ground does not hold, or that no walk joins to the loop, is left out; without path
// maps the wanderer stands on the loop's first point.
CWandererLoop MakeLoop() {
    CWandererLoop loop;
    for (const RealmAgentPoint& point : WANDERER_LOOP) {
        RealmAgentPoint located;
        if (!RealmPathLocate(point, &located))
            continue;
        if (!loop.waypoints.empty() && RealmPathFind(loop.waypoints.back(), located).empty())
            continue;
        loop.waypoints.push_back(located);
    }
    for (size_t i = 0; loop.waypoints.size() > 1 && i < loop.waypoints.size(); ++i) {
        loop.walks.push_back(
            RealmPathFind(loop.waypoints[i], loop.waypoints[(i + 1) % loop.waypoints.size()]));
        if (loop.walks.back().empty())
            loop.walks.clear();
    }
    if (loop.walks.empty())
        loop.waypoints = {WANDERER_LOOP[0]};
    return loop;
}

const CWandererLoop& Loop() {
    static const CWandererLoop s_loop = MakeLoop();
    return s_loop;
}

}   // namespace

void RealmSendMonsterClass(CGcChannelConn& conn, uint32_t classIndex, uint32_t modelFileId,
                           uint32_t level, uint32_t flags) {
    CGcRecord(CHAR_MSG_MONSTER_CLASS)
        .U32(classIndex)
        .U32(modelFileId)   // words 0 to 4: model, skin, look, -, flags
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(flags)
        .U32(0)   // word 5
        .U32(level)
        .Text(u"", MONSTER_NAME_CHARS)
        .SendOn(conn);
}

const std::vector<RealmAgentPoint>& RealmWandererWaypoints() {
    return Loop().waypoints;
}

const std::vector<std::vector<RealmAgentPoint>>& RealmWandererWalks() {
    return Loop().walks;
}

void CRealmAgentWorld::Start(uint64_t now) {
    m_epoch = now;
    m_nextTick = now + REALM_AGENT_TICK_MS;
    m_sentTime = 0;
    m_legs.clear();
    m_waypoint = m_walk = m_turn = 0;
    m_walking = m_held = false;
    m_bellRings = 0;
    m_pauseEnd = REALM_WANDERER_PAUSE_MS;
    if (m_scene)
        m_scene->Start();
}

uint32_t CRealmAgentWorld::Time(uint64_t now) const {
    return uint32_t(now - std::min(now, m_epoch));
}

uint64_t CRealmAgentWorld::NextTick() const {
    return m_told.empty() ? UINT64_MAX : m_nextTick;
}

void CRealmAgentWorld::SendAllBytes(uint32_t bytes, const void* record) {
    for (auto& [conn, told] : m_told) {
        if (!conn->Closed())
            conn->Send(bytes, record);
    }
}

template <typename T>
void CRealmAgentWorld::SendAll(const T& record) {
    SendAllBytes(AgentMsgGetRecordBytes(record.id), &record);
}

void CRealmAgentWorld::SendAll(const CGcRecord& record) {
    SendAllBytes(record.Size(), record.Data());
}

void CRealmAgentWorld::SendCreate(CGcChannelConn& conn, const RealmAgentMover& mover) {
    AgentMsgCreate record = AgentRecCreate(mover.agent, 1, mover.x, mover.y);
    record.serverValue = mover.classValue;
    record.plane = record.targetPlane = record.segmentPlane = mover.plane;
    record.teamToken = REALM_CHAR_TEAM;
    record.maxSpeed = REALM_CHAR_SPEED;
    record.facing[0] = std::cos(mover.facing);
    record.facing[1] = std::sin(mover.facing);
    conn.Send(sizeof record, &record);
    if (mover.walking) {
        const AgentMsgMove move = AgentRecMove(mover.agent, mover.to.x, mover.to.y, 0, mover.plane);
        conn.Send(AgentMsgGetRecordBytes(move.id), &move);
    }
}

void CRealmAgentWorld::Enter(CGcChannelConn& conn, uint64_t now, const RealmAgentMover& self,
                             const std::vector<RealmAgentMover>& others) {
    if (m_epoch == 0 && m_told.empty())
        Start(now);
    // A connection joins on a tick's time, so its clock and the others' stay one.
    const AgentMsgTime clock = AgentRecTimeSet(m_sentTime);
    conn.Send(sizeof clock, &clock);
    for (auto& [other, told] : m_told)
        if (!other->Closed())
            SendCreate(*other, self);
    m_told[&conn] = {m_sentTime, self.agent};
    RealmAgentMover standing = self;
    standing.walking = false;
    SendCreate(conn, standing);
    for (const RealmAgentMover& other : others)
        SendCreate(conn, other);
    RealmSendMonsterClass(conn, REALM_WANDERER_CLASS_INDEX,
                          ConstCharGetModelFileId(REALM_WANDERER_PROFESSION, REALM_WANDERER_SEX),
                          WANDERER_LEVEL);
    const RealmAgentPoint at = WandererAt(m_sentTime);
    AgentMsgCreate wanderer = AgentRecCreate(REALM_WANDERER_AGENT, 1, at.x, at.y);
    wanderer.serverValue = WANDERER_CLASS;
    wanderer.maxSpeed = REALM_WANDERER_MAX_SPEED;
    wanderer.moveSpeed = REALM_WANDERER_MOVE_SPEED;
    if (m_walking) {
        const Leg& leg = m_legs.back();
        const float dx = leg.to.x - leg.from.x, dy = leg.to.y - leg.from.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float speed = REALM_WANDERER_MAX_SPEED * REALM_WANDERER_MOVE_SPEED;
        wanderer.position[0] = leg.from.x;
        wanderer.position[1] = leg.from.y;
        wanderer.timeSegment = leg.start;
        wanderer.timeStopMovement = leg.stop;
        wanderer.velocity[0] = dx / distance * speed;
        wanderer.velocity[1] = dy / distance * speed;
        wanderer.targetPoint[0] = wanderer.segmentPoint[0] = leg.to.x;
        wanderer.targetPoint[1] = wanderer.segmentPoint[1] = leg.to.y;
    }
    conn.Send(sizeof wanderer, &wanderer);
    if (m_scene)
        m_scene->Enter(conn);
    const AgentMsgValue rest = RestCheck(self.agent, self.x, self.y, self.plane);
    conn.Send(sizeof rest, &rest);
}

void CRealmAgentWorld::Leave(CGcChannelConn& conn) {
    auto it = m_told.find(&conn);
    if (it == m_told.end())
        return;
    const uint32_t agent = it->second.agent;
    m_told.erase(it);
    std::vector<uint32_t> known = {REALM_WANDERER_AGENT, agent};
    if (m_scene && m_scene->Enabled())
        known.push_back(REALM_GUARD_AGENT);
    const AgentMsgAgent gone = AgentRecAgent(AGENT_MSG_REMOVE, agent);
    for (auto& [other, told] : m_told) {
        known.push_back(told.agent);
        if (!other->Closed())
            other->Send(sizeof gone, &gone);
    }
    if (conn.Closed())
        return;
    for (uint32_t id : known) {
        const AgentMsgAgent record = AgentRecAgent(AGENT_MSG_REMOVE, id);
        conn.Send(sizeof record, &record);
    }
}

void CRealmAgentWorld::Correct(CGcChannelConn& conn, const RealmAgentMover& self) {
    if (!m_told.count(&conn) || conn.Closed())
        return;
    const AgentMsgTeleport place = AgentRecTeleport(self.agent, self.x, self.y, self.plane);
    conn.Send(sizeof place, &place);
    if (self.walking) {
        const AgentMsgMove move = AgentRecMove(self.agent, self.to.x, self.to.y, 0, self.plane);
        conn.Send(AgentMsgGetRecordBytes(move.id), &move);
    }
}

void CRealmAgentWorld::Tick(uint64_t now) {
    while (!m_told.empty() && m_nextTick <= now) {
        const uint32_t time = Time(m_nextTick);
        for (auto& [conn, told] : m_told) {
            if (conn->Closed())
                continue;
            const AgentMsgTime advance = AgentRecTime(time - told.time);
            conn->Send(sizeof advance, &advance);
            told.time = time;
        }
        m_sentTime = time;
        if (m_scene && m_scene->Tick(time, WandererAt(time),
                                     [this](const CGcRecord& record) { SendAll(record); }))
            HoldWanderer(time);
        StepWanderer(time);
        // On the tick that reaches each whole period: a connection that enters between two
        // rings hears the next one.
        if (time / REALM_BELL_PERIOD_MS > m_bellRings) {
            m_bellRings = time / REALM_BELL_PERIOD_MS;
            RingBell();
        }
        m_nextTick += REALM_AGENT_TICK_MS;
    }
}

void CRealmAgentWorld::RingBell() {
    // The client puts the sound on the ground at that point of the plane.
    SendAll(CGcRecord(CHAR_MSG_SOUND_AT)
                .U32(std::bit_cast<uint32_t>(REALM_BELL_X))
                .U32(std::bit_cast<uint32_t>(REALM_BELL_Y))
                .U32(0)
                .U32(SOUND_REALM_BELL));
}

void CRealmAgentWorld::HoldWanderer(uint32_t time) {
    if (m_walking) {
        const RealmAgentPoint at = WandererAt(time);
        Leg& leg = m_legs.back();
        leg.to = at;
        leg.stop = std::max(leg.start, time);
        m_walking = false;
        m_held = true;
    }
    // No rest check: the client stops its copy where its own steps put it, which agrees with
    // the realm's point only to rounding; the next waypoint's check is exact again.
    SendAll(AgentRecAgent(AGENT_MSG_STOP, REALM_WANDERER_AGENT));
}

void CRealmAgentWorld::CastAtWanderer(uint32_t caster, uint32_t skill) {
    if (m_scene)
        m_scene->CastAt(m_sentTime, caster, skill, WandererAt(m_sentTime),
                        [this](const CGcRecord& record) { SendAll(record); });
    if (m_scene && m_scene->WandererDead())
        HoldWanderer(m_sentTime);
}

void CRealmAgentWorld::StepWanderer(uint32_t time) {
    const std::vector<RealmAgentPoint>& loop = RealmWandererWaypoints();
    const std::vector<std::vector<RealmAgentPoint>>& walks = RealmWandererWalks();
    const float speed = REALM_WANDERER_MAX_SPEED * REALM_WANDERER_MOVE_SPEED;
    if (m_scene && m_scene->WandererDead())
        return;
    if (m_held) {
        // Risen where it fell: on toward the turning point it was heading for.
        m_held = false;
        const RealmAgentPoint at = m_legs.back().to;
        const RealmAgentPoint to = walks[m_walk][m_turn];
        AddLeg(time, at, to, speed);
        m_walking = true;
        SendAll(AgentRecSpeed(REALM_WANDERER_AGENT, REALM_WANDERER_MOVE_SPEED, 1));
        SendAll(AgentRecMove(REALM_WANDERER_AGENT, to.x, to.y));
        return;
    }
    if (m_walking && time >= m_legs.back().stop) {
        const RealmAgentPoint at = m_legs.back().to;
        const std::vector<RealmAgentPoint>& walk = walks[m_walk];
        if (++m_turn < walk.size()) {
            // A turning point of the walk: straight on toward the next.
            AddLeg(time, at, walk[m_turn], speed);
            SendAll(AgentRecMove(REALM_WANDERER_AGENT, walk[m_turn].x, walk[m_turn].y));
            return;
        }
        // Arrived: it stands, turns toward where the next walk starts and rests a while.
        m_walking = false;
        m_waypoint = (m_walk + 1) % uint32_t(loop.size());
        const RealmAgentPoint next = walks[m_waypoint].front();
        SendAll(AgentRecAgent(AGENT_MSG_STOP, REALM_WANDERER_AGENT));
        SendAll(AgentRecRotate(REALM_WANDERER_AGENT, std::atan2(next.y - at.y, next.x - at.x),
                               WANDERER_TURN_RATE));
        SendAll(RestCheck(REALM_WANDERER_AGENT, at.x, at.y, 0));
        m_pauseEnd = time + REALM_WANDERER_PAUSE_MS;
        if (m_scene)
            m_scene->OnPause([this](const CGcRecord& record) { SendAll(record); });
        return;
    }
    if (m_walking || time < m_pauseEnd || walks.empty())
        return;
    m_walk = m_waypoint;
    m_turn = 0;
    const RealmAgentPoint to = walks[m_walk].front();
    AddLeg(time, loop[m_waypoint], to, speed);
    m_walking = true;
    SendAll(AgentRecSpeed(REALM_WANDERER_AGENT, REALM_WANDERER_MOVE_SPEED, 1));
    SendAll(AgentRecMove(REALM_WANDERER_AGENT, to.x, to.y));
}

void CRealmAgentWorld::AddLeg(uint32_t time, const RealmAgentPoint& from, const RealmAgentPoint& to,
                              float speed) {
    m_legs.push_back({time, time + SegmentMs(from, to, speed), from, to});
    if (m_legs.size() > KEPT_LEGS)
        m_legs.erase(m_legs.begin());
}

void CRealmAgentWorld::MoveAgent(uint32_t agent, float x, float y, uint32_t plane) {
    SendAll(AgentRecMove(agent, x, y, 0, plane));
}

RealmAgentPoint CRealmAgentWorld::WandererAt(uint32_t time) const {
    const std::vector<RealmAgentPoint>& loop = RealmWandererWaypoints();
    if (m_legs.empty() || time < m_legs.front().start)
        return m_legs.empty() ? loop[m_waypoint] : m_legs.front().from;
    for (const Leg& leg : m_legs) {
        if (time > leg.stop)
            continue;
        if (time < leg.start)
            return leg.from;
        const float dx = leg.to.x - leg.from.x, dy = leg.to.y - leg.from.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float speed = REALM_WANDERER_MAX_SPEED * REALM_WANDERER_MOVE_SPEED;
        const float travelled = speed * float(time - leg.start) * 0.001f;
        return {leg.from.x + dx / distance * travelled, leg.from.y + dy / distance * travelled};
    }
    return m_legs.back().to;
}

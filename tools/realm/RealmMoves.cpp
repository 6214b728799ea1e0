// The realm's character on the move: its walks along the path map, the commands that steer, lead
// and turn it, and the explored cells it marks on the way.
#include "tools/realm/RealmCharacter.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/AgentMsg.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/comm/CommCli.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/explored/ExploredWriter.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacterInt.h"
#include "tools/realm/RealmCine.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmPath.h"

void CRealmCharacter::WalkedTo(const Body& body, uint64_t now, float* x, float* y,
                               uint64_t* walkedMs, size_t* passed) const {
    *x = body.x;
    *y = body.y;
    *walkedMs = 0;
    *passed = 0;
    if (body.path.empty())
        return;
    const uint64_t elapsed = now - std::min(now, body.walkTime);
    float walked = 0;
    *passed = Follow(x, y, body.path, REALM_CHAR_SPEED * float(elapsed) / 1000.0f, &walked);
    *walkedMs =
        *passed == body.path.size() ? uint64_t(walked / REALM_CHAR_SPEED * 1000.0f) : elapsed;
}

// The walk goes on up to now. The time it took is the character's, not idle time: a later move
// may cover only the distance the idle time since allows.
void CRealmCharacter::Walk(Body& body, uint64_t now) {
    if (body.path.empty())
        return;
    uint64_t walkedMs = 0;
    size_t passed = 0;
    WalkedTo(body, now, &body.x, &body.y, &walkedMs, &passed);
    body.moveTime = std::min(now, std::max(body.moveTime, body.walkTime) + walkedMs);
    body.walkTime = now;
    body.path.erase(body.path.begin(), body.path.begin() + ptrdiff_t(passed));
    body.told -= std::min(body.told, passed);
}

void CRealmCharacter::TellWalks(uint64_t now) {
    for (Body& body : m_bodies) {
        if (!body.conn || body.path.empty())
            continue;
        float x, y;
        uint64_t walkedMs = 0;
        size_t passed = 0;
        WalkedTo(body, now, &x, &y, &walkedMs, &passed);
        // A walk that passed several points since (or arrived) tells the latest.
        const size_t next = std::min(passed, body.path.size() - 1);
        if (next >= body.told) {
            m_agents.MoveAgent(body.agent, body.path[next].x, body.path[next].y, body.plane);
            body.told = next + 1;
        }
    }
}

RealmAgentMover CRealmCharacter::Mover(const Body& body, uint64_t now) const {
    RealmAgentMover mover;
    mover.agent = body.agent;
    mover.classValue = CHAR_CLASS_PLAYER_BASE + body.player;
    mover.plane = body.plane;
    mover.facing = body.facing;
    uint64_t walkedMs = 0;
    size_t passed = 0;
    WalkedTo(body, now, &mover.x, &mover.y, &walkedMs, &passed);
    mover.walking = passed < body.path.size();
    if (mover.walking)
        mover.to = body.path[passed];
    return mover;
}

// A steer (59) and a sync (69) report where the character stands, which must be within the
// walking distance along the ground since the last accepted move; a go-to (60) and a move-to (70)
// name where it is to go, and the copy walks there along the path code's walk at the character's
// speed. Every point lies on the map, on the character's plane and on the ground the path maps
// let it walk, and the ground gives a walk to it from where the copy stands.
void CRealmCharacter::OnMove(Body& body, const GcClientMessage& msg) {
    const float x = Float(msg, 4), y = Float(msg, 8);
    const uint32_t plane = GcRecordWord(msg, 12);
    if (!std::isfinite(x) || !std::isfinite(y))
        return Correct(body, "a point that is no number");
    if (!Inside(x, y))
        return Correct(body, "a point off the map");
    if (plane != body.plane)
        return Correct(body, "a point on another plane");
    if (!RealmPathIsWalkable(x, y))
        return Correct(body, "a point off the walkable ground");
    if (msg.id == CHAR_CMD_STEER) {
        const float dx = Float(msg, 16), dy = Float(msg, 20);
        const uint32_t moveType = GcRecordWord(msg, 24);
        if (!std::isfinite(dx) || !std::isfinite(dy) || moveType < 1 || moveType > 8)
            return Correct(body, "a steering direction outside the rules");
    }
    const uint64_t now = Now();
    Walk(body, now);
    std::vector<RealmAgentPoint> walk = {{x, y}};
    if (x != body.x || y != body.y)
        walk = RealmPathFind({body.x, body.y}, {x, y});
    if (walk.empty())
        return Correct(body, "a point the ground gives no walk to");
    const bool report = msg.id == CHAR_CMD_STEER || msg.id == CHAR_CMD_SYNC_POSITION;
    if (report) {
        const float reach = REALM_CHAR_SPEED * float(now - std::min(now, body.moveTime)) / 1000.0f;
        if (WalkLength(body.x, body.y, walk) > reach + REALM_CHAR_MOVE_SLACK)
            return Correct(body, "a move faster than the character walks");
        body.x = x;
        body.y = y;
        walk.clear();
    }
    // A go-to's walk starts as it arrives, whatever time passed idle before it: the client's copy
    // set out when it sent it (the reports' slack covers the way between).
    body.moveTime = now;
    body.path = std::move(walk);
    body.walkTime = now;
    MarkExplored(body);
    // A go-to heads for its walk's next point; a steer and a sync for where the client says it
    // stands.
    const RealmAgentPoint heading =
        body.path.empty() ? RealmAgentPoint{body.x, body.y} : body.path[0];
    body.told = body.path.empty() ? 0 : 1;
    m_agents.MoveAgent(body.agent, heading.x, heading.y, body.plane);
}

// Turning: an angle in [-pi, pi] and a factor in [-1, 1].
void CRealmCharacter::OnTurn(Body& body, const GcClientMessage& msg) {
    const float angle = Float(msg, 4), factor = Float(msg, 8);
    if (!(std::fabs(angle) <= 3.1415927f) || !(std::fabs(factor) <= 1.0f))
        return Refuse("RealmCharacterTurn", "an angle or factor outside the rules");
    body.facing = angle;
}

// Marks the 3 x 3 cells around the character, as the client does for 139; true when one of them
// was new.
bool CRealmCharacter::MarkAround(const Body& body) {
    const uint32_t cx = Cell(body.x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1);
    const uint32_t cy = Cell(body.y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1);
    const uint32_t last = REALM_CHAR_EXPLORED_CELLS - 1;
    bool fresh = false;
    for (uint32_t y = cy ? cy - 1 : 0; y <= std::min(cy + 1, last); ++y)
        for (uint32_t x = cx ? cx - 1 : 0; x <= std::min(cx + 1, last); ++x) {
            const uint32_t bit = x + y * REALM_CHAR_EXPLORED_CELLS;
            fresh |= !(m_explored[bit / 32] >> (bit % 32) & 1);
            m_explored[bit / 32] |= 1u << (bit % 32);
        }
    return fresh;
}

void CRealmCharacter::MarkExplored(const Body& body) {
    if (MarkAround(body) && !body.conn->Closed())
        CGcRecord(CHAR_MSG_EXPLORED_MARK)
            .U32(Cell(body.x, REALM_CHAR_MAP_X0, REALM_CHAR_MAP_X1))
            .U32(Cell(body.y, REALM_CHAR_MAP_Y0, REALM_CHAR_MAP_Y1))
            .SendOn(*body.conn);
}

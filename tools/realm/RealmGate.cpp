// The gate and its post, told with the gadget client's messages (s2c 262 to 276) and the agent
// messages that place the post.
#include "tools/realm/RealmGate.h"

#include <cmath>

#include "engine/agent/AgentRecords.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmCharacter.h"

namespace {

// The post is selectable (class word 0x4) and unscaled.
constexpr uint32_t POST_CLASS_FLAGS = 0x4;
// Prop animation flags: bit 1 plays the animation once and holds its end.
constexpr uint32_t ANIM_ONCE = 2;

void SendState(CGcChannelConn& conn, bool open) {
    CGcRecord(GADGET_MSG_STATE).U32(REALM_GATE_AGENT).U32(open ? 1 : 0).SendOn(conn);
    CGcRecord(GADGET_MSG_PROP_ANIM)
        .U32(REALM_GATE_PROP)
        .U32(open ? REALM_GATE_ANIM_OPEN : REALM_GATE_ANIM_IDLE)
        .U32(open ? ANIM_ONCE : 0)
        .SendOn(conn);
    // Blocker 0 is the door: its state bit set opens it.
    CGcRecord(GADGET_MSG_PROP_BLOCKERS).U32(REALM_GATE_PROP).U32(open ? 1 : 0).U32(1).SendOn(conn);
}

}   // namespace

void CRealmGate::Enter(CGcChannelConn& conn) {
    CGcRecord(GADGET_MSG_CLASS)
        .U32(REALM_GATE_CLASS)
        .U32(REALM_MODEL_GATE_POST)
        .U32(POST_CLASS_FLAGS)
        .U32(100)
        .Text(RealmCharCodedLiteral(u"Gate Post"), GADGET_NAME_CHARS)
        .SendOn(conn);
    AgentMsgCreate post = AgentRecCreate(REALM_GATE_AGENT, 2, REALM_GATE_POST_X, REALM_GATE_POST_Y);
    post.serverValue = REALM_GATE_CLASS;
    conn.Send(sizeof post, &post);
    CGcRecord(GADGET_MSG_NAME)
        .U32(REALM_GATE_AGENT)
        .Text(RealmCharCodedLiteral(u"Old Gate"), GADGET_NAME_CHARS)
        .SendOn(conn);
    SendState(conn, false);
    m_seen[&conn] = Seen{};
}

bool CRealmGate::Near(CGcChannelConn& conn, float x, float y) {
    auto it = m_seen.find(&conn);
    if (it == m_seen.end())
        return false;
    Seen& seen = it->second;
    const float distance = std::hypot(x - REALM_GATE_X, y - REALM_GATE_Y);
    if (!seen.open && distance <= REALM_GATE_OPEN_RANGE)
        Open(conn);
    else if (seen.open && distance > REALM_GATE_CLOSE_RANGE)
        Close(conn);
    // Through the door: across its line between the posts while it stands open.
    const bool crossed = seen.placed && (seen.x - REALM_GATE_X) * (x - REALM_GATE_X) < 0;
    const bool firstPass =
        seen.open && crossed && std::fabs(y - REALM_GATE_Y) < 110 && !seen.passed;
    if (firstPass)
        seen.passed = true;
    seen.x = x;
    seen.placed = true;
    return firstPass;
}

void CRealmGate::Leave(CGcChannelConn& conn) {
    m_seen.erase(&conn);
}

bool CRealmGate::IsOpen(const CGcChannelConn& conn) const {
    auto it = m_seen.find(&conn);
    return it != m_seen.end() && it->second.open;
}

void CRealmGate::Open(CGcChannelConn& conn) {
    m_seen[&conn].open = true;
    SendState(conn, true);
    // Said in the chat: a gadget's dialog text opens the NPC interaction window, which this
    // client does not fill yet.
    RealmCharSendLine(conn, RealmCharCodedLiteral(REALM_GATE_LINE), u"Old Gate");
}

void CRealmGate::Close(CGcChannelConn& conn) {
    m_seen[&conn].open = false;
    SendState(conn, false);
}

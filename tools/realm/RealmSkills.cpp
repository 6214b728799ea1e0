// The realm's character's skills and attributes: its skill bar, the skill-use commands with their
// energy and recharge, and the attribute commands answered from the server's points.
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

bool RealmCharProfessionPlays(uint32_t profession) {
    return profession > 0 && profession < CHAR_PROFESSIONS;
}

std::vector<uint32_t> RealmCharBarSkills(uint32_t profession) {
    std::vector<uint32_t> skills = {REALM_SCENE_SKILL};
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < BAR_SLOTS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        if (skill == REALM_SCENE_SKILL || !row || row->profession != profession || row->type == 0 ||
            row->type == 17 || row->adrenaline || row->recharge == 0 ||
            row->recharge >= SKILL_RECHARGE_NONE || row->recharge > 60 ||
            SkillEnergy(*row) > SKILL_ENERGY_MAX)
            continue;
        skills.push_back(skill);
    }
    return skills;
}

// A skill use {skill, copy, target, value}: a skill of the bar (copy 0), sent with the id its type
// takes, whose slot is ready and whose energy pool 0 holds. The use is settled, pool 0 drains by
// the energy, and the slot recharges; the end follows when the recharge is over.
void CRealmCharacter::OnSkill(Body& body, const GcClientMessage& msg) {
    CGcChannelConn& conn = *body.conn;
    static const char s_op[] = "RealmCharacterSkill";
    const uint32_t skill = GcRecordWord(msg, 4), copy = GcRecordWord(msg, 8);
    auto slot = std::find_if(body.bar.begin(), body.bar.end(),
                             [&](const Slot& s) { return s.skill == skill; });
    if (slot == body.bar.end() || copy != 0)
        return Refuse(s_op, "a skill that is not on the bar");
    const ConstSkillData& row = *ConstSkillGetData(skill);
    if ((row.type == SKILL_TYPE_SEPARATE_USE) != (msg.id == CHAR_CMD_USE_SKILL_SEPARATE))
        return Refuse(s_op, "a skill used with the other command");
    const uint64_t now = Now();
    if (slot->readyAt > now)
        return Refuse(s_op, "a skill that is recharging");
    const uint32_t energy = SkillEnergy(row);
    const float pool = Pool0(body, now);
    if (pool * REALM_CHAR_POOL_RANGE < float(energy))
        return Refuse(s_op, "a skill that costs more energy than the pool holds");
    // A skill that takes no target goes to no one, whatever agent the message names: only a
    // target that passed the checks is hit.
    const bool targeted = ConstSkillGetTargetKind(row) != 0;
    const uint32_t target = targeted ? GcRecordWord(msg, 12) : 0;
    if (targeted)
        if (const char* why = TargetRefusal(body, target, now))
            return Refuse(s_op, why);
    const uint32_t agent = body.agent;
    CGcRecord(CHAR_MSG_SKILL_PENDING_RELEASE).U32(agent).U32(skill).U32(copy).SendOn(conn);
    if (energy) {
        const float drain = float(energy) / float(REALM_CHAR_POOL_RANGE);
        body.pool0 = pool - drain;
        body.poolTime = now;
        CGcRecord(CHAR_MSG_AGENT_FLOAT)
            .U32(FLOAT_POOL_ADD)
            .U32(agent)
            .U32(std::bit_cast<uint32_t>(-drain))
            .SendOn(conn);
    }
    CGcRecord(CHAR_MSG_SKILL_RECHARGE_START)
        .U32(agent)
        .U32(skill)
        .U32(copy)
        .U32(row.recharge)
        .SendOn(conn);
    if (target == REALM_WANDERER_AGENT) {
        m_agents.CastAtWanderer(agent, skill);
        ++m_hits;
    }
    slot->readyAt = now + uint64_t(row.recharge) * 1000;
    slot->ending = true;
    m_changed.notify_all();
}

// Why a skill that takes a target may not go to this one, or null: the target is an agent of the
// world (the wanderer, the fight's guard, a character in the world), alive, and within the skill
// range of where the caster's copy stands. Which kinds of agent suit the skill is the client's
// choice; the realm keeps no allegiances.
const char* CRealmCharacter::TargetRefusal(Body& body, uint32_t target, uint64_t now) {
    Walk(body, now);
    RealmAgentPoint at;
    if (target == REALM_WANDERER_AGENT) {
        if (m_scene.WandererDead())
            return "a target that is dead";
        at = m_agents.WandererAt(m_agents.SentTime());
    } else if (target == REALM_GUARD_AGENT && m_scene.Enabled()) {
        at = RealmGuardPoint();
    } else {
        auto other = std::find_if(m_bodies.begin(), m_bodies.end(), [&](const Body& b) {
            return b.agent == target && b.conn && !b.conn->Closed();
        });
        if (other == m_bodies.end())
            return "a target that is not in the world";
        if (&*other == &body)
            return nullptr;
        size_t passed;
        uint64_t walked;
        WalkedTo(*other, now, &at.x, &at.y, &walked, &passed);
    }
    if (std::hypot(at.x - body.x, at.y - body.y) > REALM_CHAR_SKILL_RANGE)
        return "a target out of the skill's range";
    return nullptr;
}

// Sends the arrival hints that are due, and the ends of the recharges that are over to the
// connections that play the bars; a body out of the world finds its slots ready when it enters.
void CRealmCharacter::SendDue(uint64_t now) {
    for (Body& body : m_bodies) {
        if (body.hintAt && body.hintAt <= now) {
            body.hintAt = 0;
            if (body.conn && !body.conn->Closed())
                CGcRecord(CHAR_MSG_HINT)
                    .U32(REALM_CHAR_HINT_ID)
                    .Text(RealmCharCodedId(REALM_CHAR_HINT_TEXT), 8)
                    .U32(REALM_CHAR_HINT_SECONDS)
                    .U32(0)
                    .U32(0)
                    .SendOn(*body.conn);
        }
        for (Slot& slot : body.bar) {
            if (!slot.ending || slot.readyAt > now)
                continue;
            slot.ending = false;
            slot.readyAt = 0;
            if (body.conn && !body.conn->Closed())
                CGcRecord(CHAR_MSG_SKILL_RECHARGE_DONE)
                    .U32(body.agent)
                    .U32(slot.skill)
                    .U32(0)
                    .SendOn(*body.conn);
        }
    }
}

void CRealmCharacter::SendAttribute(CGcChannelConn& conn, const Body& body, uint32_t attribute) {
    CGcRecord(CHAR_MSG_ATTRIB_SET)
        .U32(body.agent)
        .U32(attribute)
        .U32(body.ranks[attribute])
        .U32(body.ranks[attribute])
        .SendOn(conn);
}

// An attribute change {agent, sequence, attribute}: a raise the points pay for below the highest
// rank, or a lower above rank 0, of an attribute the professions hold. The answer is the value,
// the points and the acknowledgement; a refused change is acknowledged with the value unchanged.
void CRealmCharacter::OnAttribute(Body& body, const GcClientMessage& msg) {
    CGcChannelConn& conn = *body.conn;
    static const char s_op[] = "RealmCharacterAttribute";
    const uint32_t agent = GcRecordWord(msg, 4), sequence = GcRecordWord(msg, 8);
    const uint32_t attribute = GcRecordWord(msg, 12);
    if (agent != body.agent)
        return Refuse(s_op, "a change for another agent");
    const bool known = attribute < ATTRIBS && AttributeFits(attribute, body.profession);
    bool done = false;
    if (known && msg.id == CHAR_CMD_ATTRIB_RAISE) {
        const uint32_t rank = body.ranks[attribute];
        const uint32_t cost = rank < ATTRIB_RANK_MAX ? CharDataAttribGetCost(rank) : 0;
        if (rank < ATTRIB_RANK_MAX && cost <= body.points) {
            body.points -= cost;
            ++body.ranks[attribute];
            done = true;
        }
    } else if (known && body.ranks[attribute] > 0) {
        --body.ranks[attribute];
        body.points += CharDataAttribGetRefund(body.ranks[attribute]);
        done = true;
    }
    if (!done)
        Refuse(s_op, known ? "a change the points or ranks do not allow"
                           : "an attribute the professions do not hold");
    if (known)
        SendAttribute(conn, body, attribute);
    if (done)
        CGcRecord(CHAR_MSG_ATTRIB_POINTS).U32(agent).U32(body.points).SendOn(conn);
    CGcRecord(CHAR_MSG_ATTRIB_ACK).U32(agent).U32(sequence).SendOn(conn);
}

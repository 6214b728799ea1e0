// A character view's effects and triggers: the visible results of what happens to a character,
// queued per target and played in order, those that an action causes only once its trigger
// fires; and the view's timed triggers, which hold animation flags while pending and are
// handled by kind when they fire.
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {
// Each view keeps a queue of effects and a list of triggers. QueueEffect puts an effect at the end
// of its target's queue and, while an action is current, on that action's own list too;
// PumpEffects plays from the front and stops at the first effect still held by an action.
// HandleTrigger passes the actions of some trigger kinds to CompleteWaiting, which has
// FireActionEffects play their effects and then discards them. PlayEffect frees what it plays, so
// an effect pointer is dead after it. Pending triggers raise bits in m_animFlags, which are
// cleared once no trigger of that kind needs them.
struct TriggerKindInfo {
    uint32_t bits;
    bool fireOnFlush;
};
// Indexed by trigger kind, so the rows must stay in the order of the kind numbers. No two kinds
// share a bit: 3 holds 0x40, 4 holds 0x100, 5 holds 0x200 and 10 holds 0x80. Clearing one kind's
// bits therefore cannot drop those of another. fireOnFlush decides between firing and cancelling
// in FireDueTriggers.
const TriggerKindInfo s_triggerKindInfo[CHAR_TRIGGER_KINDS] = {
    {0, false}, {0, true}, {0, true},  {0x40, true}, {0x100, true}, {0x200, true},
    {0, true},  {0, true}, {0, true},  {0, false},   {0x80, false}, {0, false},
    {0, false}, {0, true}, {0, true},  {0, true},    {0, true},     {0, false},
    {0, true},  {0, true}, {0, false}, {0, true},
};

enum : uint32_t {
    DAMAGE_NO_REACTION = 0x10000,
};

constexpr uint32_t TEXT_ENERGY_GAIN = 1149;
constexpr uint32_t TEXT_NUMBER = 1150;
constexpr uint32_t LEVEL_UP_GHOST_FILE = 9190;
constexpr uint32_t RELEASE_LINK_FILE = 8502;   // attached at a release
constexpr float AURA_SCALE_RADIUS = 14.0f;
// Repeated entries are weights for the random pick at an attack result: slot 2 comes up in 3 of 8
// draws, slot 3 in 2, and slots 4, 5 and 6 in 1 each.
const uint8_t s_armourSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};

// Effect params are plain 32-bit words, and a float travels in one as its bit pattern: 0x3f800000
// reads back as 1.0, where a numeric cast would give about a billion.
float AsFloat(uint32_t word) {
    return std::bit_cast<float>(word);
}

bool StopsHitReaction(const EffectChar* effect) {
    return effect->code == CHAR_EFFECT_KNOCK_DOWN ||
           (effect->code == CHAR_EFFECT_STATUS_LATER && (effect->params[0] & AV_CHAR_STATUS_DEAD));
}

// Agent 0 stands for effects that belong to no character and maps to the null view. An agent
// without a view gives null, which the callers test for.
CharView* ViewOf(uint32_t agent) {
    return agent ? AvManagerFindChar(agent) : AvCharGetNullView();
}

bool IsFocus(const CharView* view) {
    return (view->m_viewFlags & CHAR_VIEW_FOCUS) != 0;
}
}   // namespace

// An unknown kind yields 0, which makes both setting and clearing its bits a no-op.
uint32_t AvCharTriggerKindBits(uint32_t kind) {
    return kind < CHAR_TRIGGER_KINDS ? s_triggerKindInfo[kind].bits : 0;
}

// ---- Effects ----
EffectChar* CharView::QueueEffect(uint32_t type) {
    // The params are still to be filled in by the caller when this returns, so the effect must not
    // be played from in here.
    EffectChar* effect = AvEffectAlloc();
    effect->code = type;
    effect->agent = m_agentId;
    m_effectQueue.LinkTail(effect);
    // waitsFor and membership of action->effects go together: both are set here and both are
    // undone together, which FreeEffect asserts.
    if (ActionChar* action = AvCharEffectAction()) {
        effect->waitsFor = action;
        action->effects.LinkTail(effect);
    }
    return effect;
}

// Takes the effect out of the action's list and the view's queue before the memory goes back, as
// either list would otherwise keep a dangling entry.
void CharView::FreeEffect(EffectChar* effect) {
    if (effect->waitsFor) {
        ASSERT(effect->effectLink.IsLinked() && "effect->effectLink.IsLinked()");
        effect->effectLink.Unlink();
        effect->waitsFor = nullptr;
    }
    ASSERT(effect->queueLink.IsLinked() && "effect->queueLink.IsLinked()");
    effect->queueLink.Unlink();
    AvEffectFree(effect);
}

void CharView::PumpEffects(bool syncStats) {
    while (EffectChar* effect = m_effectQueue.Head()) {
        // A held effect also holds back what is queued behind it, even effects that wait for no
        // action, so the target's order is kept. Returning here skips the stat update below as
        // well.
        if (effect->waitsFor)
            return;
        PlayEffect(effect);
    }
    // Nothing waits for a blow: the shown stats may take up what the data already holds.
    if (!m_data || !syncStats)
        return;
    for (uint32_t stat : {AV_CHAR_STAT_ENERGY, AV_CHAR_STAT_HEALTH}) {
        const IAgentView::CCharStat& data = m_data->stats[stat];
        // The smaller of the two is shown: with value 40 and value2 55 the visible value2 becomes
        // 40.
        m_dataVisible.stats[stat].value2 = std::fmin(data.value, data.value2);
    }
}

// Marks first, plays second: the marking pass needs the effects still queued, and playing frees
// them.
void CharView::FireActionEffects(ActionChar* action) {
    // A blow whose target also dies or falls by it shows no hit reaction: the last damage of
    // that target gets the mark.
    for (EffectChar* effect = action->effects.Head(); effect;
         effect = action->effects.Next(effect)) {
        if (!StopsHitReaction(effect))
            continue;
        CharView* target = ViewOf(effect->agent);
        if (!target)
            continue;
        EffectChar* damage = nullptr;
        // The search ends at the stopping effect, so damage queued after it stays unmarked. With
        // damage A, damage B and a knock-down in the queue, B is marked and A still shows its
        // reaction. Damage from other actions counts too.
        for (EffectChar* e = target->m_effectQueue.Head(); e && e != effect;
             e = target->m_effectQueue.Next(e))
            if (e->code == CHAR_EFFECT_DAMAGE)
                damage = e;
        if (damage)
            damage->params[4] |= DAMAGE_NO_REACTION;
    }
    // The head is read anew each time because playing an effect frees it and thereby unlinks it
    // from this list, which is what moves the loop on.
    while (EffectChar* effect = action->effects.Head()) {
        CharView* target = ViewOf(effect->agent);
        // Without a view there is nothing to show the effect on, so it is unlinked from both lists
        // and freed, as FreeEffect would do.
        if (!target) {
            effect->effectLink.Unlink();
            effect->waitsFor = nullptr;
            effect->queueLink.Unlink();
            AvEffectFree(effect);
            continue;
        }
        // Played up to it: what was queued before shows first.
        for (;;) {
            // Effects of other actions that stand in front are played early rather than skipped.
            // With A held by another action, then B, then this effect, all three play now in that
            // order.
            EffectChar* head = target->m_effectQueue.Head();
            if (!head)
                break;
            // Compared before playing, since head is freed by PlayEffect.
            const bool last = head == effect;
            target->PlayEffect(head);
            if (last)
                break;
        }
        // Lets effects behind this one play too, up to the next one that an action holds.
        target->PumpEffects();
    }
}

// What the params mean depends on the code. Each case ends in a break, so that refused codes and
// out-of-range params reach FreeEffect as well; a return from inside the switch would leave the
// effect at the head of the queue, to be played again.
void CharView::PlayEffect(EffectChar* effect) {
    const uint32_t* p = effect->params;
    switch (effect->code) {
        case CHAR_EFFECT_AURA:
            if (!p[1]) {
                AvCharRemoveLinkObjects(this, 1, p[0], false);
            } else if (p[0] < CONST_AURAS) {
                // The aura is sized to the body: a radius of 21 gives a scale of 1.5.
                AvCharAttachLinkObject(this, 1, p[0], ConstAuraGetData(p[0])->fileId,
                                       Radius() / AURA_SCALE_RADIUS, 0);
            } else {
                AvLogAgentf(2, m_agentId, u"aura %u refused", p[0]);
            }
            break;
        case CHAR_EFFECT_SHAKE: {
            AvUi::Send<AV_MSG_SHAKE>({16.0f, 0.25f, m_agentId});
            break;
        }
        case CHAR_EFFECT_STANCE: {
            m_stance = uint8_t(p[0]);
            AvUi::Send<AV_MSG_STANCE>({m_agentId, p[0]});
            break;
        }
        case CHAR_EFFECT_ENERGY_GAIN: {
            const uint32_t colour = 0xff00ff00;
            AgentView::TextAt(2, TextEncodeParams(TEXT_ENERGY_GAIN, TEXT_PARAM_NUM_FIRST, p[0], 0),
                              &colour, 8, 0);
            break;
        }
        case CHAR_EFFECT_COLOURED_NUMBER: {
            static const uint32_t colours[4] = {0xff0000ff, 0xffff0000, 0xfffadc46, 0xff7d6e96};
            // An index past the table falls back to opaque white.
            const uint32_t colour = p[0] < 4 ? colours[p[0]] : 0xffffffff;
            AgentView::TextAt(2, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, p[1], 0),
                              &colour, 8, 0);
            break;
        }
        case CHAR_EFFECT_LEVEL: {
            m_dataVisible.level = uint8_t(p[0]);
            AvCharGhostFile(LEVEL_UP_GHOST_FILE, m_agentId, 0, nullptr, 0, IsFocus(this) ? 5 : 1);
            AvUi::Send<AV_MSG_LEVEL>({m_agentId, p[0]});
            break;
        }
        case CHAR_EFFECT_ATTACK_RESULT: {
            // The attack result: both sides in combat stance, the blow's material sound.
            EnterCombat();
            // The attacker is known only through the action the effect waits for. An effect
            // without one still puts this view in combat but makes no sound and no hit ghost.
            const uint32_t attackerId = effect->waitsFor ? effect->waitsFor->agent : 0;
            CharView* attacker = attackerId ? AvManagerFindChar(attackerId) : nullptr;
            if (attacker) {
                attacker->EnterCombat();
                const uint32_t slot = s_armourSlots[RandUnsigned() % 8];
                AvSoundPlayMaterial(AvCharAttackSoundKind(attacker), AvCharArmourBits(this, slot),
                                    p[1], m_position, IsFocus(this) || IsFocus(attacker));
                if (p[1] == 0)
                    AvCharSpawnHitGhost(this, p[0], 1);
            }
            // The test for nonzero keeps agent 0 from matching when there is no focus agent.
            if (p[0] && p[0] == AvManagerGetFocusAgent()) {
                static const uint32_t texts[6] = {471, 473, 475, 476, 478, 480};
                // Results of 5 and above share the last text: a p[1] of 7 picks entry 5, which is
                // 480.
                AgentView::EffectTextAt(TextEncode(texts[p[1] < 5 ? p[1] : 5]), 0xffffff00, 9, 2);
            }
            break;
        }
        case CHAR_EFFECT_ALLEGIANCE:
            m_allegiance = uint8_t(p[0]);
            AvSelectRefresh(m_agentId);
            AvCharRecolourBars(this);
            break;
        case CHAR_EFFECT_GHOST:
            if (p[1] < CONST_EFFECTS)
                AvCharGhostFile(ConstEffectGetData(p[1])->fileId, m_agentId, p[0], nullptr, 0,
                                IsFocus(this) ? 8 : 0);
            break;
        case CHAR_EFFECT_GLOBAL_GHOST:
            if (p[1] < CONST_EFFECTS) {
                // p[2] and p[3] are float bit patterns and may hold infinity or NaN, hence the
                // check below. p[4] is an integer converted by value, so it is finite whatever it
                // holds.
                const Vector3 at = {AsFloat(p[2]), AsFloat(p[3]), float(p[4])};
                if (std::isfinite(at.x) && std::isfinite(at.y))
                    AvCharGhostFile(ConstEffectGetData(p[1])->fileId, 0, 0, &at, p[5], p[6]);
            }
            break;
        case CHAR_EFFECT_STAT_VALUE:
            // p[0] comes from the queued params and indexes the stats array, so anything from 2 up
            // is ignored.
            if (p[0] < 2) {
                m_dataVisible.stats[p[0]].value = AsFloat(p[1]);
                m_dataVisible.stats[p[0]].rate = AsFloat(p[2]);
            }
            break;
        case CHAR_EFFECT_NUMBER:
            AgentView::NumberAt(int32_t(p[1]), m_agentId, 1);
            break;
        case CHAR_EFFECT_STAT_RATE2:
            if (p[0] < 2)
                m_dataVisible.stats[p[0]].rate2 = AsFloat(p[1]);
            break;
        case CHAR_EFFECT_DAMAGE:
        case CHAR_EFFECT_STAT_CHANGE:
        case CHAR_EFFECT_STAT_MAX:
        case CHAR_EFFECT_STAT_ADJUST:
        case CHAR_EFFECT_STATUS:
        case CHAR_EFFECT_STATUS_LATER:
        case CHAR_EFFECT_KNOCK_DOWN:
            // waitsFor is passed on while it is still set; FreeEffect clears it below.
            AvCharPlayStatEffect(this, effect->code, effect->params, effect->waitsFor);
            break;
        default:
            AvLogAgentf(2, m_agentId, u"effect %u refused", effect->code);
            break;
    }
    FreeEffect(effect);
}

// Queues an effect with its params for an agent, or for the null view when the agent is 0. It is
// dropped when the agent has no view.
void AvCharQueueEffect(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params) {
    CharView* view = ViewOf(agent);
    if (!view)
        return;
    if (code == CHAR_EFFECT_STANCE && params.size() && *params.begin() == 0) {
        // Leaving the stance shows at once and cancels a stance still waiting.
        for (EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e))
            if (e->code == CHAR_EFFECT_STANCE) {
                // The loop must stop here, as e is freed and has no next. The first stance in the
                // queue is the one removed.
                view->FreeEffect(e);
                break;
            }
    }
    EffectChar* effect = view->QueueEffect(code);
    uint32_t i = 0;
    // Params beyond the size of the array are dropped.
    for (uint32_t param : params)
        if (i < std::size(effect->params))
            effect->params[i++] = param;
    // These two are played out of turn, past whatever still waits in the queue. A global ghost
    // that belongs to an action is left to FireActionEffects.
    const bool atOnce = (code == CHAR_EFFECT_STANCE && !effect->params[0]) ||
                        (code == CHAR_EFFECT_GLOBAL_GHOST && !agent && !effect->waitsFor);
    if (atOnce) {
        // Detached from the action first, so that the effect plays as one that waits for nothing.
        if (effect->waitsFor) {
            effect->effectLink.Unlink();
            effect->waitsFor = nullptr;
        }
        view->PlayEffect(effect);
    }
}

// ---- Triggers ----
CTrigger* CharView::AddTrigger(float delay, uint32_t kind, uint32_t a, uint32_t b) {
    // Raised at once, not when the delay ends: the bits stand for a pending trigger.
    m_animFlags |= AvCharTriggerKindBits(kind);
    CTrigger* trigger = AvTriggerCreate(kind, delay, a, b, m_agentId);
    m_triggerList.LinkTail(trigger);
    return trigger;
}

// Also finds triggers that have fired but are still in the list; FindPendingTrigger leaves those
// out.
CTrigger* CharView::FindTrigger(uint32_t kind) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == kind)
            return t;
    return nullptr;
}

CTrigger* CharView::FindPendingTrigger(uint32_t kind) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == kind && !t->fired)
            return t;
    return nullptr;
}

namespace {
// Triggers with actions attached are spared by the two removal methods, because effects are
// waiting for those actions.
bool Carries(CTrigger* trigger) {
    return trigger->actions && trigger->actions->Head();
}

// Whether another trigger of the kind than `except` stays in the list.
bool KindRemains(const TList<CTrigger>& list, uint32_t kind, const CTrigger* except,
                 bool unfiredOnly) {
    for (CTrigger* t = list.Head(); t; t = list.Next(t))
        if (t != except && t->type == kind && !(unfiredOnly && t->fired))
            return true;
    return false;
}
}   // namespace

// Cancels the unfired triggers of a kind that carry no action. The bits stay up if any of that
// kind is left, whether it fired or was spared.
void CharView::RemoveTriggers(uint32_t kind) {
    for (CTrigger* t = m_triggerList.Head(); t;) {
        // Taken before the cancel, which may take t out of the list.
        CTrigger* next = m_triggerList.Next(t);
        if (t->type == kind && !t->fired && !Carries(t))
            AvTriggerCancel(t);
        t = next;
    }
    if (!KindRemains(m_triggerList, kind, nullptr, false))
        m_animFlags &= ~AvCharTriggerKindBits(kind);
}

// Like RemoveTriggers, but cancels just the first match.
void CharView::RemoveTrigger(uint32_t kind) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == kind && !t->fired && !Carries(t)) {
            AvTriggerCancel(t);
            break;
        }
    if (!KindRemains(m_triggerList, kind, nullptr, false))
        m_animFlags &= ~AvCharTriggerKindBits(kind);
}

// Empties out the pending triggers without looking at their delays. With all set each one fires;
// otherwise the kind table chooses, so kind 3 fires while kind 10 is cancelled and its 0x80 is
// cleared.
void CharView::FireDueTriggers(bool all) {
    // The triggers of the list as it stands now; a handler may remove later ones or add more.
    TArray<CTrigger*> due;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        due.Add(t);
    for (CTrigger* trigger : due) {
        bool present = false;
        // An earlier handler may have freed this trigger, so its address is looked up in the list
        // before it is read.
        for (CTrigger* t = m_triggerList.Head(); t && !present; t = m_triggerList.Next(t))
            present = t == trigger;
        if (!present || trigger->fired)
            continue;
        const uint32_t kind = trigger->type;
        if (all || (kind < CHAR_TRIGGER_KINDS && s_triggerKindInfo[kind].fireOnFlush)) {
            AvTriggerFire(trigger);
        } else {
            AvTriggerCancel(trigger);
            if (!KindRemains(m_triggerList, kind, nullptr, false))
                m_animFlags &= ~AvCharTriggerKindBits(kind);
        }
    }
}

namespace {
// The actions that waited for a completion (6) or second blow (7): their effects show now.
bool CompleteWaiting(CharView* view, CTrigger* trigger, bool completion) {
    bool any = false;
    if (!trigger->actions)
        return false;
    // Each action is unlinked before its effects play, so the loop advances and the trigger no
    // longer refers to an action that is about to be discarded.
    while (ActionChar* action = trigger->actions->Head()) {
        any = true;
        action->triggerLink.Unlink();
        if (completion) {
            switch (action->code) {
                case 0:
                    AvCharRemoveLinkObjects(view, 0, 0, true);
                    break;
                case 1:
                case 18:
                    ASSERT(!"a second-blow action at a completion trigger");
                    break;
                case 11:
                    AvCharLaunchProjectile(view, action);
                    break;
                case 17:
                case 22: {
                    // Sends m_currentSkill, so this has to run before HandleTrigger resets it to
                    // 0.
                    AvUi::Send<AV_MSG_ACTION_DONE>({view->m_agentId, view->m_currentSkill});
                    break;
                }
                default:
                    break;
            }
        }
        // The effects must play before the action is discarded, because they read it through
        // waitsFor, for instance to find the attacker.
        CharView::FireActionEffects(action);
        view->DiscardAction(action);
    }
    return any;
}
}   // namespace

void CharView::HandleTrigger(CTrigger* trigger) {
    const uint32_t kind = trigger->type;
    // Done before the handler runs, so that bits raised by a handler adding a new trigger of this
    // kind are not wiped afterwards. Here fired triggers do not count as holding the bits, unlike
    // in the removal methods.
    if (!KindRemains(m_triggerList, kind, trigger, true))
        m_animFlags &= ~AvCharTriggerKindBits(kind);
    switch (kind) {
        case CHAR_TRIGGER_COMBAT_END:
            LeaveCombat(true);
            break;
        case CHAR_TRIGGER_RELEASE:
            AvCharAttachLinkObject(this, 0, 0, RELEASE_LINK_FILE, 1.0f, 1);
            break;
        case CHAR_TRIGGER_ROW_END:
            OnRowEnd(trigger->value);
            break;
        case CHAR_TRIGGER_SWING:
        case CHAR_TRIGGER_CAST:
            AvCharOnSwingTrigger(this, trigger);
            break;
        case CHAR_TRIGGER_DONE:
            m_animFlags &= ~CHAR_ANIM_BLOCKED;
            // The skill is kept if nothing was waiting, or if a second blow is still in the list
            // and will end it.
            if (CompleteWaiting(this, trigger, true) && !FindTrigger(CHAR_TRIGGER_SECOND_BLOW)) {
                m_currentSkill = 0;
                m_streakClass = 0;
            }
            break;
        case CHAR_TRIGGER_SECOND_BLOW:
            if (trigger->value)
                AvCharPlayHitReaction(this, trigger->value, DAMAGE_NO_REACTION);
            m_animFlags &= ~CHAR_ANIM_BLOCKED;
            if (CompleteWaiting(this, trigger, false)) {
                m_currentSkill = 0;
                m_streakClass = 0;
            }
            break;
        case CHAR_TRIGGER_BLOW:
            AvCharOnHit(this, trigger);
            break;
        case CHAR_TRIGGER_FIDGET:
            Fidget();
            break;
        case CHAR_TRIGGER_FOOTSTEP:
            AvCharFootstep(this, trigger->value);
            break;
        case CHAR_TRIGGER_HIT_FLASH_END:
            AvCharHitFlashEnd(this);
            break;
        case CHAR_TRIGGER_IMPACT:
            // Releases the waiting effects but leaves the current skill and the blocked flag as
            // they are.
            CompleteWaiting(this, trigger, false);
            break;
        case CHAR_TRIGGER_PICKUP:
            AvItemPickupDone(m_agentId);
            break;
        case CHAR_TRIGGER_SWING_SOUND:
            if (m_flags & AV_VIEW_DRAWN)
                AvSoundPlayModelSound(m_model, 5, m_position, IsFocus(this));
            break;
        case CHAR_TRIGGER_KNOCKDOWN_END:
            AvCharKnockDownEnd(this, trigger->value);
            break;
        case CHAR_TRIGGER_LINK_FADE_END:
            AvCharLinkFadeEnd(this, trigger->value, trigger->extra);
            break;
        default:
            break;
    }
}

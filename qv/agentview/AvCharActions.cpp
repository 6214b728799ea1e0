// A character view's action queue: what the server reports the character doing, played in
// order; an action that takes time blocks the queue until its trigger fires, and the results
// that follow it wait with it. The global sequence list keeps every view's actions in creation
// order, so that a callback runs once everything queued before it has played.
#include <bit>
#include <cmath>
#include <initializer_list>

#include "base/rtl/Assert.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {
struct ActionState {
    TList<ActionChar> sequence{LIST_LINK_OFFSET(ActionChar, sequenceLink)};
    // The action that effects queued from now on wait for: the first of this code in the
    // agent's queue (agent 0: none).
    uint32_t effectAgent = 0;
    uint32_t effectCode = 0;
    uint32_t alternate = 0;   // carried by the next action 3 or 21
};
ActionState s_actions;   // main context thread only

constexpr uint32_t PUMP_ROUNDS = 500;
constexpr uint32_t FLUSH_ROUNDS = 100;
constexpr double BACKLOG_SECONDS = 2.0;
constexpr double BACKLOG_MIN_AGE = 0.05;
constexpr double CONGESTION_SECONDS = 6.0;
constexpr double STALE_SECONDS = 5.0;
constexpr double STALE_CLOCK = 30.0;
constexpr uint32_t CAST_END_GHOST_FILE = 22223;

// Bit 1: may join a blow or completion trigger; bit 2: may join a second-blow trigger; bit 4:
// the blow trigger (kind 8) rather than the completion trigger (kind 6).
uint32_t ActionFlags(uint32_t code) {
    switch (code) {
        case 0:
        case 17:
            return 5;
        case 1:
        case 18:
            return 2;
        case 11:
        case 22:
            return 1;
        default:
            return 0;
    }
}

bool ValidCode(uint32_t code) {
    return code <= 27 && code != 4 && code != 10 && code != 14 && code != 16 && code != 26;
}

double Age(const ActionChar* action) {
    return AvTriggerGetTime() - action->queuedAt;
}
}   // namespace

ActionChar* CharView::QueueAction(uint32_t code) {
    ActionChar* action = AvActionAlloc();
    action->code = code;
    action->agent = m_agentId;
    action->queuedAt = AvTriggerGetTime();
    m_actionQueue.LinkTail(action);
    s_actions.sequence.LinkTail(action);
    return action;
}

void CharView::SidelineAction(ActionChar* action, bool leaveGlobal) {
    ASSERT(action->queueLink.IsLinked() && "action->queueLink.IsLinked()");
    action->queueLink.Unlink();
    m_actionSidelineQueue.LinkTail(action);
    if (leaveGlobal) {
        ASSERT(action->sequenceLink.IsLinked() && "action->sequenceLink.IsLinked()");
        action->sequenceLink.Unlink();
        AvCharRunGlobalCallbacks();
    }
}

void CharView::DiscardAction(ActionChar* action) {
    AvActionFree(action);   // its effects stop waiting
    AvCharRunGlobalCallbacks();
}

void AvRunAfterSequences(void (*fn)(void* arg), void* arg) {
    if (!s_actions.sequence.Head()) {
        fn(arg);
        return;
    }
    ActionChar* action = AvActionAlloc();
    action->code = 16;
    action->queuedAt = AvTriggerGetTime();
    action->callback = fn;
    action->callbackArg = arg;
    s_actions.sequence.LinkTail(action);
}

void AvCharRunGlobalCallbacks() {
    while (ActionChar* head = s_actions.sequence.Head()) {
        if (head->code != 16)
            return;
        void (*fn)(void*) = head->callback;
        void* arg = head->callbackArg;
        AvActionFree(head);
        fn(arg);
    }
}

bool AvCharIsStale() {
    const ActionChar* head = s_actions.sequence.Head();
    return head && Age(head) > STALE_SECONDS && AvTriggerGetTime() > STALE_CLOCK;
}

void AvCharActionsShutdown() {
    // The views are gone: what is left are callbacks that nothing will play before.
    while (ActionChar* action = s_actions.sequence.Head())
        AvActionFree(action);
    AvCharActionsReset();
}

void AvCharActionsReset() {
    s_actions.effectAgent = 0;
    s_actions.effectCode = 0;
    s_actions.alternate = 0;
}

void AvCharMarkNextAction() {
    s_actions.alternate = 1;
}

// The first action of the recorded code in the recorded agent's queue, or null.
ActionChar* AvCharEffectAction() {
    if (!s_actions.effectAgent)
        return nullptr;
    CharView* view = AvManagerFindChar(s_actions.effectAgent);
    if (!view)
        return nullptr;
    for (ActionChar* action = view->m_actionQueue.Head(); action;
         action = view->m_actionQueue.Next(action))
        if (action->code == s_actions.effectCode)
            return action;
    return nullptr;
}

void AvCharQueueAction(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params) {
    CharView* view = agent ? AvManagerFindChar(agent) : AvCharGetNullView();
    if (!view)
        return;
    ASSERT(ValidCode(code) && "No valid case for switch variable 'action->code'");
    ActionChar* action = view->QueueAction(code);
    uint32_t i = 0;
    for (uint32_t param : params)
        if (i < std::size(action->params))
            action->params[i++] = param;
    switch (code) {
        case 0:
        case 1:
        case 11:
        case 12:
        case 17:
        case 18:
        case 22:
            s_actions.effectAgent = agent;
            s_actions.effectCode = code;
            break;
        case 2:
        case 19:
        case 23:
        case 24:
            break;
        default:
            s_actions.effectAgent = 0;
            break;
    }
    if (code == 3 || code == 21) {
        action->params[3] = s_actions.alternate;
        s_actions.alternate = 0;
    }
    // The null view is never pumped: its projectile waits stand aside at once, for the gadget
    // that lands them (AvCharReleaseNullWait).
    if (!agent && code == 12)
        view->SidelineAction(action, true);
}

void AvCharReleaseNullWait(uint32_t key) {
    CharView* view = AvCharGetNullView();
    if (!view)
        return;
    for (auto* queue : {&view->m_actionQueue, &view->m_actionSidelineQueue})
        for (ActionChar* action = queue->Head(); action; action = queue->Next(action))
            if (action->code == 12 && action->params[0] == key) {
                CharView::FireActionEffects(action);
                view->DiscardAction(action);
                return;
            }
}

namespace {
// Joins the trigger of the kind (a new one due now when none is pending), in combat stance;
// the queue stays blocked until the trigger's work is done.
void Attach(CharView* view, ActionChar* action, uint32_t kind) {
    CTrigger* trigger = view->FindPendingTrigger(kind);
    if (!trigger)
        trigger = view->AddTrigger(0.0f, kind, 0, 0);
    trigger->Actions().LinkTail(action);
    view->EnterCombat();
    view->SidelineAction(action, false);
    view->m_animFlags |= CHAR_ANIM_BLOCKED;
}

// The trigger kind an action of the code joins, or 0 for one that joins none.
uint32_t JoinKind(uint32_t code) {
    const uint32_t flags = ActionFlags(code);
    if (flags & 1)
        return (flags & 4) ? CHAR_TRIGGER_BLOW : CHAR_TRIGGER_DONE;
    return (flags & 2) ? uint32_t(CHAR_TRIGGER_SECOND_BLOW) : 0u;
}

// The actions after a blocking one that may join its triggers do so now; the first that may
// not waits for the block to end.
void AttachFollowing(CharView* view) {
    while (ActionChar* action = view->m_actionQueue.Head()) {
        const uint32_t kind = JoinKind(action->code);
        if (!kind)
            return;
        Attach(view, action, kind);
    }
}

// Ends an attack (2) or a cast (19 with row 45, 23 with a cast row).
void EndAction(CharView* view, ActionChar* action) {
    const uint32_t code = action->code;
    if (code != 23)
        AvCharRemoveLinkObjects(view, 0, 0, true);
    view->m_nextCastOverride = INFINITY;
    if (code == 23) {
        if (view->m_animFlags & CHAR_ANIM_CAST_PENDING)
            view->RemoveTrigger(CHAR_TRIGGER_CAST);
        view->RemoveTrigger(CHAR_TRIGGER_DONE);
    } else {
        if (view->m_animFlags & CHAR_ANIM_SWING_PENDING)
            view->RemoveTrigger(CHAR_TRIGGER_SWING);
        for (uint32_t kind : {CHAR_TRIGGER_RELEASE, CHAR_TRIGGER_SWING_SOUND, CHAR_TRIGGER_BLOW,
                              CHAR_TRIGGER_DONE, CHAR_TRIGGER_SECOND_BLOW})
            view->RemoveTrigger(kind);
    }
    const uint32_t row = view->m_animRow;
    bool rest = false;
    if (code == 2)
        rest = (row >= 41 && row <= 44) || row == 35;
    else if (code == 19)
        rest = row == 45;
    else
        rest = (AvCharRowInfo(row).setMask & CHAR_ANIM_CASTING) != 0;
    if (rest)
        view->PlayRow(view->GetRestRow());
    if (code != 2) {
        const bool focus = (view->m_viewFlags & CHAR_VIEW_FOCUS) != 0;
        AvCharGhostFile(CAST_END_GHOST_FILE, view->m_agentId, 0, nullptr, 0, focus ? 8 : 0);
        AvUi::Send<AV_MSG_CAST_ENDED>(view->m_agentId);
        if (code == 23)
            AvSoundPlayEffect(0, view->m_position, (view->m_viewFlags & CHAR_VIEW_FOCUS) != 0);
    }
    view->DiscardAction(action);
    view->m_currentSkill = 0;
    view->m_streakClass = 0;
}

// Code 12: waits for the impact of its projectile (which may have landed already).
void WaitForImpact(CharView* view, ActionChar* action) {
    const uint32_t key = action->params[0];
    view->SidelineAction(action, true);
    CTrigger* found = nullptr;
    for (CTrigger* t = view->m_triggerList.Head(); t && !found; t = view->m_triggerList.Next(t))
        if (t->type == CHAR_TRIGGER_IMPACT && !t->fired && t->value == key)
            found = t;
    if (!found)
        found = view->AddTrigger(0.0f, CHAR_TRIGGER_IMPACT, key, 0);
    found->Actions().LinkTail(action);
}

void PlayAction(CharView* view, ActionChar* action) {
    const uint32_t* p = action->params;
    switch (action->code) {
        case 0:
        case 1:
        case 11:
        case 17:
        case 18:
        case 22:
            Attach(view, action, JoinKind(action->code));
            return;
        case 2:
        case 19:
        case 23:
            EndAction(view, action);
            return;
        case 12:
            WaitForImpact(view, action);
            return;
        case 3:
            AvCharAttack(view, action);
            break;
        case 5:
            AvCharPlayEmote(view, action);
            break;
        case 6:
            AvCharPlayProfessionEmote(view, action);
            break;
        case 7:
        case 8:
            AvCharPlayLevelAnim(view, action);
            break;
        case 9:
            AvCharEquip(view, p[0], p[1]);
            break;
        case 13: {
            if (AvCharRowInfo(view->m_animRow).priority < 0x50)
                view->PlayRow(33);
            float at = view->m_model && view->m_sequenceIndex >= 0
                           ? AvSeqTriggerTime(view->m_model, view->m_sequenceIndex, 1)
                           : 0.0f;
            if (!std::isfinite(at))
                at = 0.0f;
            view->AddTrigger(at / view->m_animSpeed, CHAR_TRIGGER_PICKUP, 0, 0);
            break;
        }
        case 15:
            AvCharRefreshBody(view);
            break;
        case 20:
            if (AvCharRowInfo(view->m_animRow).priority < 0x111)
                view->PlayRow(40);
            break;
        case 21:
            AvCharUseSkill(view, action);
            break;
        case 24:
            view->m_nextCastOverride = std::bit_cast<float>(p[0]);
            break;
        case 25:
            AvCharCastSkill(view, action);
            break;
        case 27:
            AvCharUnequip(view, p[0]);
            break;
        default:
            ASSERT_NO_CASE(action->code);
    }
    view->DiscardAction(action);
}
}   // namespace

void CharView::PumpActions() {
    for (uint32_t loop = 0;; ++loop) {
        if (!m_actionQueue.Head())
            return;
        // A queue this long plays on next frame rather than stalling this one.
        if (loop >= PUMP_ROUNDS) {
            AvLogAgentf(2, m_agentId, u"ActionChar pump stopped after %u rounds", loop);
            return;
        }
        if (m_animFlags & CHAR_ANIM_BLOCKED) {
            AttachFollowing(this);
            return;
        }
        PlayAction(this, m_actionQueue.Head());
    }
}

void CharView::UpdateActions() {
    if (m_viewFlags & CHAR_VIEW_SHOW_DEATH) {
        AvCharShowDeath(this);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    if (m_animFlags & CHAR_ANIM_BLOCKED) {
        if (Age(head) <= CONGESTION_SECONDS)
            return;
        AvLogAgentf(2, m_agentId, u"ActionChar queue congestion");
        m_animFlags &= ~CHAR_ANIM_BLOCKED;
    }
    if (Age(head) < BACKLOG_SECONDS) {
        PumpActions();
        return;
    }
    // A backlog plays through in one frame, its triggers fired as it goes.
    for (uint32_t loop = 0; loop < PUMP_ROUNDS; ++loop) {
        head = m_actionQueue.Head();
        if (!head || Age(head) < BACKLOG_MIN_AGE)
            return;
        FireDueTriggers(true);
        PumpActions();
        // A block that no trigger ends (a knock-down row) keeps its action for a later frame.
        if (m_actionQueue.Head() == head && !m_triggerList.Head())
            return;
    }
}

void CharView::FlushActions() {
    PumpEffects(false);
    if (!(m_animFlags & CHAR_ANIM_BLOCKED))
        PumpActions();
    uint32_t loop = 0;
    for (; loop < FLUSH_ROUNDS && (m_triggerList.Head() || m_actionQueue.Head()); ++loop) {
        FireDueTriggers(false);
        m_animFlags &= ~CHAR_ANIM_BLOCKED;
        PumpActions();
    }
    if (loop == FLUSH_ROUNDS)
        AvLogAgentf(2, m_agentId, u"ActionChar flush stopped after %u rounds", loop);
    FireDueTriggers(false);
    while (ActionChar* action = m_actionQueue.Head())
        DiscardAction(action);
    while (ActionChar* action = m_actionSidelineQueue.Head())
        DiscardAction(action);
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
    m_animFlags &= ~(CHAR_ANIM_BLOCKED | CHAR_ANIM_ROW_PENDING | CHAR_ANIM_STEP_PENDING |
                     CHAR_ANIM_SWING_PENDING | CHAR_ANIM_CAST_PENDING);
    ASSERT(!m_actionQueue.Head() && "!m_actionQueue.Head()");
    ASSERT(!m_actionSidelineQueue.Head() && "!m_actionSidelineQueue.Head()");
    ASSERT(!m_triggerList.Head() && "!m_triggerList.Head()");
    PumpEffects(false);
}

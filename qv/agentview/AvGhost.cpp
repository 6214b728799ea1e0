// Ghosts: free-standing effect models (spell bursts, auras, beams, water rings, the target cursor,
// flags). The unit owns them in one list, moves and animates them once a frame and ends them on
// their triggers, letting their particles run out first.
#include <cmath>
#include <new>

#include "base/rtl/Assert.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/ConstColor.h"

using IAgentView::CTrigger;

namespace {
// Ties a water ghost to the agent it follows, so AvGhostFindWaterEffect can search by agent.
// AvGhostFollowAgent adds the entries.
struct WaterEffect {
    uint32_t agentId;
    AvGhost* ghost;
};

// A record goes from active to destroyed, then to free, and back to active when reused; memory is
// given back only at shutdown. The three lists share one link field, so a ghost can be in just one
// of them, and linking it to another list is what moves it.
struct GhostState {
    TList<AvGhost> active{LIST_LINK_OFFSET(AvGhost, m_ghostLink)};
    // Destroyed since the last update: their records stay intact for the rest of the frame, so a
    // handler or callback that still holds one reads valid memory.
    TList<AvGhost> destroyed{LIST_LINK_OFFSET(AvGhost, m_ghostLink)};
    TList<AvGhost> free{LIST_LINK_OFFSET(AvGhost, m_ghostLink)};
    // Every record ever made, by record number: the triggers name their ghost by it.
    TArray<AvGhost*> records;
    TArray<WaterEffect> water;
};
GhostState s_ghost;   // main context thread only

void GhostTriggerHandler(CTrigger* trigger);

AvGhost* GhostFromTrigger(const CTrigger* trigger) {
    ASSERT(trigger->value < s_ghost.records.Count());
    return s_ghost.records[trigger->value];
}

// The trigger carries the record number rather than a pointer, and GhostFromTrigger turns it back.
// Linking it to the ghost lets GhostCleanUp cancel it.
void GhostAddTrigger(AvGhost* ghost, uint32_t type, float delay) {
    CTrigger* trigger =
        AvTriggerCreateCallback(type, delay, ghost->m_record, 0, GhostTriggerHandler);
    ghost->m_triggers.LinkTail(trigger);
}

void WaterForget(const AvGhost* ghost) {
    // Walking backwards makes the unordered removal safe: the entry moved into the hole comes from
    // the end, which has been checked already.
    for (uint32_t i = s_ghost.water.Count(); i-- > 0;)
        if (s_ghost.water[i].ghost == ghost)
            s_ghost.water.DeleteUnordered(i);
}

// The model handle goes, every trigger is cancelled with the actions it carries, and the water
// table forgets the ghost.
void GhostCleanUp(AvGhost* ghost) {
    HandleReleaseSafe(ghost->m_model);
    // A null model also marks the ghost as destroyed for GhostTriggerHandler, and makes a second
    // clean-up harmless.
    ghost->m_model = nullptr;
    while (CTrigger* trigger = ghost->m_triggers.Head()) {
        if (trigger->actions)
            while (IAgentView::ActionChar* action = trigger->actions->Head())
                AvActionFree(action);
        ghost->m_triggers.Unlink(trigger);
        AvTriggerCancel(trigger);
    }
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT)
        WaterForget(ghost);
}

// Takes over the caller's model handle. A duration of 0 plays the sequence once and ends the ghost
// after its length, so a sequence of 2.5 seconds sets the trigger at 2.5. INFINITY sets no
// trigger, and the ghost stays until something else ends it.
AvGhost* GhostNew(HModel model, uint32_t animId, float duration, const Vector3& position,
                  uint32_t flags) {
    ASSERT_TEXT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
                "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    AvGhost* ghost = s_ghost.free.Head();
    if (ghost) {
        const uint32_t record = ghost->m_record;
        s_ghost.free.Unlink(ghost);
        // Rebuilding the object in place resets its fields. The record number is carried over,
        // because s_ghost.records still refers to this address by it.
        ghost->~AvGhost();
        new (ghost) AvGhost;
        ghost->m_record = record;
    } else {
        ghost = new AvGhost;
        ghost->m_record = s_ghost.records.Add(ghost);
    }
    ghost->m_flags = flags;
    ghost->m_model = model;
    ghost->m_position = position;

    uint32_t count = 0, index = 0;
    ModelSeqFind(model, animId, &count, &index);
    // A model without the animation plays its first sequence instead.
    if (!count)
        index = 0;
    uint32_t playFlags = MODEL_PLAY_NO_FADE;
    if (duration == 0.0f) {
        ModelSeqInfo info{};
        ModelSeqQuery(model, index, &info);
        duration = info.duration;
        playFlags |= MODEL_PLAY_ONCE;
    }
    ModelSeqPlayIndex(model, index, playFlags);
    if (duration != INFINITY)
        GhostAddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    s_ghost.active.LinkTail(ghost);
    return ghost;
}

// Ends a ghost in two stages. The first runs the callback and stops the emitters; if particles
// remain for, say, 1.5 seconds, a final trigger is set for then, and otherwise the ghost is
// destroyed at once.
void GhostTriggerHandler(CTrigger* trigger) {
    const uint32_t type = trigger->GetType();
    ASSERT(type == TRIGGER_TYPE_GHOST_DESTROY_START || type == TRIGGER_TYPE_GHOST_DESTROY_FINAL);
    AvGhost* ghost = GhostFromTrigger(trigger);
    if (type == TRIGGER_TYPE_GHOST_DESTROY_FINAL) {
        // Unlinked first, so that the clean-up does not cancel the trigger that is being handled.
        ghost->m_triggers.Unlink(trigger);
        AvGhostDestroy(ghost);
        return;
    }
    if (ghost->m_destroyCallback)
        ghost->m_destroyCallback(ghost);
    // The callback may have destroyed the ghost (and cancelled this trigger with the others).
    if (!ghost->m_model)
        return;
    ghost->m_triggers.Unlink(trigger);
    const float remaining = ModelStopEmitters(ghost->m_model);
    if (remaining != 0.0f) {
        // From now on the update hides the geosets while the remaining particles run out.
        ghost->m_flags |= GHOST_FLAG_ENDING;
        GhostAddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, remaining);
    } else {
        AvGhostDestroy(ghost);
    }
}

// A point of the view for a beam end: the first action point of the link point, else half the
// view's height up from its position.
Vector3 BeamPoint(AgentView* view, uint32_t linkPoint) {
    Vector3 point{};
    if (!AvGetActionPoint(view->m_model, linkPoint, &point)) {
        point = view->m_position;
        // Up is towards smaller z: a view at z 0 with height 80 gives -40.
        point.z -= view->Height() * 0.5f;
    }
    return point;
}

void GhostFollow(AvGhost* ghost) {
    ASSERT_TEXT(ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    AgentView* view = ManagerFindAgent(ghost->m_agentId);
    // When the agent is gone, the ghost stays where it last was.
    if (!view)
        return;
    ghost->m_flags |= GHOST_FLAG_MOVED;
    bool placed = false;
    // Link points are used only if the agent was drawn; otherwise the ghost falls back to the
    // agent's position below.
    if (ghost->m_linkPoint && (view->m_flags & AV_VIEW_DRAWN)) {
        AgentView* target =
            (ghost->m_flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(ghost->m_target) : nullptr;
        if (target && (target->m_flags & AV_VIEW_DRAWN)) {
            const Vector3 from = BeamPoint(view, ghost->m_linkPoint);
            const Vector3 to = BeamPoint(target, ghost->m_linkPoint);
            const float source[4] = {from.x, from.y, from.z, 0.0f};
            const float dest[4] = {to.x, to.y, to.z, 0.0f};
            // The beam's two ends reach the model through effect colour slots 1 and 2, as
            // coordinates rather than colours.
            ModelSetEffectColor(ghost->m_model, 1, source);
            ModelSetEffectColor(ghost->m_model, 2, dest);
            ghost->m_position = view->m_position;
            placed = true;
        } else {
            placed = AvGetActionPoint(view->m_model, ghost->m_linkPoint, &ghost->m_position);
        }
    }
    if (!placed) {
        ghost->m_position = view->m_position;
        if (ghost->m_flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->m_position.z -= view->Height() * 0.5f;
    }
    // Done last, so it overrides whatever height was chosen above. The half unit puts the ghost
    // just above the water, as up is negative.
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT)
        ghost->m_position.z = MapGetWaterHeight() - 0.5f;
}

// Following comes first, because facing a target is worked out from the ghost's new position.
// Facing a target takes precedence over copying the followed agent's direction.
void GhostUpdateOne(AvGhost* ghost, float elapsed, TArray<HGrModel>* out) {
    if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT)
        GhostFollow(ghost);
    if (ghost->m_flags & GHOST_FLAG_FACE_TARGET) {
        if (AgentView* target = ManagerFindAgent(ghost->m_target)) {
            const float dx = target->m_position.x - ghost->m_position.x;
            const float dy = target->m_position.y - ghost->m_position.y;
            float scale = dx * dx + dy * dy;
            // Turns the squared distance into one over the distance. For dx 3 and dy 4, 25 becomes
            // about 0.2 and the facing about (0.6, 0.8).
            MathFastRecipSqrt(&scale);
            ghost->m_facing[0] = dx * scale;
            ghost->m_facing[1] = dy * scale;
            ghost->m_flags |= GHOST_FLAG_MOVED;
        }
    } else if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT) {
        if (AgentView* view = ManagerFindAgent(ghost->m_agentId)) {
            ghost->m_facing[0] = view->m_facing[0];
            ghost->m_facing[1] = view->m_facing[1];
            ghost->m_flags |= GHOST_FLAG_MOVED;
        }
    }
    // A ghost that was never given a direction faces along x, so the model is not handed a zero
    // vector.
    if (ghost->m_facing[0] == 0.0f && ghost->m_facing[1] == 0.0f)
        ghost->m_facing[0] = 1.0f;
    if (ghost->m_flags & GHOST_FLAG_MOVED)
        ModelSetPosition(ghost->m_model, ghost->m_position,
                         {ghost->m_facing[0], ghost->m_facing[1], 0.0f});
    ModelUpdate(ghost->m_model, elapsed, out, ghost->m_flags & GHOST_FLAG_ENDING);
    ghost->m_flags &= ~GHOST_FLAG_MOVED;
}
}   // namespace

// GhostUpdateOne passes the masked ghost flag straight to ModelUpdate, which works only while the
// two bits are equal.
static_assert(uint32_t(GHOST_FLAG_ENDING) == uint32_t(MODEL_UPDATE_HIDE_GEOSETS),
              "an ending ghost's flag is the update's hide-geosets flag");

AvGhost* AvGhostCreateAtPoint(HModel model, uint32_t animId, float duration,
                              const Vector3& position, uint32_t flags) {
    // The ghost gets a handle of its own, and the caller keeps and must release the one passed in.
    return GhostNew(HandleDuplicate(model), animId, duration, position, flags);
}

AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t animId, float duration, uint32_t agentId,
                              uint32_t flags) {
    // If the agent has no view, the ghost is still created, at the origin.
    Vector3 position{};
    if (AgentView* view = ManagerFindAgent(agentId)) {
        position = view->m_position;
        if (flags & GHOST_FLAG_CENTER_ON_BODY)
            position.z -= view->Height() * 0.5f;
        ModelSetPoint(model, position);
    }
    return GhostNew(HandleDuplicate(model), animId, duration, position, flags);
}

AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t animId, float duration,
                               const Vector3& position, uint32_t flags) {
    // Returns null when the preload does not succeed, so callers must check the result unless they
    // pass GHOST_FLAG_NO_PRELOAD.
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(fileName))
        return nullptr;
    HModel model =
        ModelCreate(fileName, position, (flags & GHOST_FLAG_MODEL_OPTION) ? 10 : 2, nullptr);
    ModelSetRenderGroup(model, 2);
    return GhostNew(model, animId, duration, position, flags);
}

void AvGhostFollowAgent(AvGhost* ghost, uint32_t agentId) {
    ghost->m_agentId = agentId;
    // Read from the model once; zero means no link point, and GhostFollow then uses the agent's
    // position.
    ghost->m_linkPoint = ModelGetLinkPoint(ghost->m_model);
    ghost->m_flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_MOVED;
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT)
        s_ghost.water.Add({agentId, ghost});
}

// Takes effect through GhostFollow, so the ghost must also follow an agent and have a link point.
// The target field is shared with AvGhostFaceAgent, and the later call wins.
void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agentId) {
    ghost->m_target = agentId;
    ghost->m_flags |= GHOST_FLAG_BEAM | GHOST_FLAG_MOVED;
}

void AvGhostFaceAgent(AvGhost* ghost, uint32_t agentId) {
    ghost->m_target = agentId;
    ghost->m_flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_MOVED;
}

void AvGhostSetFacing(AvGhost* ghost, const Vector2& facing) {
    ghost->m_facing[0] = facing.x;
    ghost->m_facing[1] = facing.y;
    // Without clearing the flag, the next update would turn the ghost back to its target. A ghost
    // that follows an agent still takes on that agent's facing.
    ghost->m_flags = (ghost->m_flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_MOVED;
}

void AvGhostPlaySequence(AvGhost* ghost, uint32_t animId) {
    ModelSeqPlay(ghost->m_model, animId, 0);
}

void AvGhostSetTeamColor(AvGhost* ghost, uint32_t colorId) {
    HGrTexture texture = nullptr, second = nullptr;
    ModelGetTexture(ghost->m_model, 0, &texture, &second);
    HandleReleaseSafe(second);
    if (!texture)
        return;
    const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
    HandleRelease(texture);
}

void AvGhostSetScale(AvGhost* ghost, float scale) {
    if (scale != 0.0f)
        ModelSetScale(ghost->m_model, scale);
}

// Called when the ending starts, before the emitters stop. A direct AvGhostDestroy does not call
// it.
void AvGhostSetDestroyCallback(AvGhost* ghost, void (*callback)(AvGhost*)) {
    ghost->m_destroyCallback = callback;
}

void AvGhostDestroyAfter(AvGhost* ghost, float delay) {
    // Forgotten at once, so AvGhostFindWaterEffect no longer returns a ghost that is due to end.
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT)
        WaterForget(ghost);
    GhostAddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

// Linking moves the ghost off the active list. Its record can be reused only after the next
// AvGhostUpdate has put it on the free list.
void AvGhostDestroy(AvGhost* ghost) {
    GhostCleanUp(ghost);
    s_ghost.destroyed.LinkTail(ghost);
}

AvGhost* AvGhostFindWaterEffect(uint32_t agentId) {
    for (const WaterEffect& pair : s_ghost.water)
        if (pair.agentId == agentId)
            return pair.ghost;
    return nullptr;
}

void AvGhostUpdate(float elapsed, TArray<HGrModel>* out) {
    // Ghosts destroyed since the last update become reusable here, before the active ones are
    // updated.
    while (AvGhost* ghost = s_ghost.destroyed.Head())
        s_ghost.free.LinkTail(ghost);
    for (AvGhost* ghost = s_ghost.active.Head(); ghost; ghost = s_ghost.active.Next(ghost))
        GhostUpdateOne(ghost, elapsed, out);
}

// Counts by walking the list. Ghosts whose particles are still running out are included, destroyed
// ones are not.
uint32_t AvGhostCount() {
    uint32_t count = 0;
    for (AvGhost* ghost = s_ghost.active.Head(); ghost; ghost = s_ghost.active.Next(ghost))
        ++count;
    return count;
}

AvGhost* AvGhostNewest() {
    return s_ghost.active.Tail();
}

void AvGhostShutdown() {
    for (TList<AvGhost>* list : {&s_ghost.destroyed, &s_ghost.active, &s_ghost.free})
        while (AvGhost* ghost = list->Head()) {
            // Ghosts on the destroyed and free lists were cleaned up before, so this finds nothing
            // left to release for them. The records are deleted afterwards through the array, once
            // no list refers to them.
            GhostCleanUp(ghost);
            list->Unlink(ghost);
        }
    for (AvGhost* ghost : s_ghost.records)
        delete ghost;
    s_ghost.records.Release();
    s_ghost.water.Release();
}

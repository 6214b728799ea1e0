// The agent module's context in slot 2 of the property block and the functions through which
// other modules reach agents: readers and movement of the client copy, definitions, the world
// rectangle, the frame step and the removal of every agent.
#include "engine/agent/Agent.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/agent/AgentInt.h"

static void* AgentContextCreate() {
    return new AgentContext();
}

// Runs when a property block is torn down. Each agent is marked as belonging to no world before
// its delete, and its slot is nulled through the reference, so the tables keep no pointer to a
// freed agent while the rest go.
static void AgentContextDestroy(void* object) {
    auto* context = static_cast<AgentContext*>(object);
    // Agents still alive at the end (no clear-all ran) go without notifications.
    for (AgentWorld& world : context->world) {
        for (Agent*& agent : world.agents) {
            if (!agent)
                continue;
            agent->m_world = AGENT_WORLD_GONE;
            delete agent;
            agent = nullptr;
        }
    }
    delete context;
}

// The initializer runs during static initialization, so both procs are registered before main. The
// bool exists only to make that happen.
[[maybe_unused]] static const bool s_agentSlotRegistered = [] {
    PropRegisterCreateProc(PROP_SLOT_AGENT, AgentContextCreate);
    PropRegisterDestroyProc(PROP_SLOT_AGENT, AgentContextDestroy);
    return true;
}();

// A thread working in the default property block gets its context on first use.
AgentContext& AgentCtx() {
    auto* context = static_cast<AgentContext*>(PropGet(PROP_SLOT_AGENT));
    if (!context) {
        context = new AgentContext();
        PropSet(PROP_SLOT_AGENT, context);
    }
    return *context;
}

// For callers that can handle an absent agent: an id past the table and an empty slot both give
// null. The world index is not checked.
Agent* AgentFind(uint32_t world, uint32_t agent) {
    const std::vector<Agent*>& agents = AgentCtx().world[world].agents;
    return agent < agents.size() ? agents[agent] : nullptr;
}

// For callers that require the agent to exist: a missing one is an assertion, not a null result.
Agent* AgentGet(uint32_t world, uint32_t agent) {
    const std::vector<Agent*>& agents = AgentCtx().world[world].agents;
    ASSERT_TEXT(agent < agents.size(), "index < m_count");
    Agent* ptr = agents[agent];
    ASSERT_TEXT(ptr, "ptr");
    return ptr;
}

// A NaN coordinate comes out as the lower edge, because fmax returns its other operand. The
// point's other fields pass through unchanged.
AgentPoint AgentClampToWorld(AgentPoint point) {
    const RectF& dims = AgentCtx().worldDims;
    point.x = std::fmin(std::fmax(point.x, dims.x0), dims.x1);
    point.y = std::fmin(std::fmax(point.y, dims.y0), dims.y1);
    return point;
}

// All four edges count as inside, so a point from AgentClampToWorld passes. NaN does not.
bool AgentInsideWorld(float x, float y) {
    const RectF& dims = AgentCtx().worldDims;
    return x >= dims.x0 && y >= dims.y0 && x <= dims.x1 && y <= dims.y1;
}

// Takes off or adds one turn at most, so the result lies within -PI to PI only for inputs up to 3
// PI either way, which covers the difference of two wrapped angles. For example 3.5 becomes about
// -2.78, while exactly PI stays as it is.
float AgentWrapPi(float a) {
    if (a > AGENT_PI)
        a -= 2 * AGENT_PI;
    else if (a < -AGENT_PI)
        a += 2 * AGENT_PI;
    return a;
}

static void AgentCheckBounds(const AgentPoint& pos) {
    const RectF& worldDims = AgentCtx().worldDims;
    ASSERT_TEXT(pos.x >= worldDims.x0, "pos.x >= worldDims.x0");
    ASSERT_TEXT(pos.y >= worldDims.y0, "pos.y >= worldDims.y0");
    ASSERT_TEXT(pos.x <= worldDims.x1, "pos.x <= worldDims.x1");
    ASSERT_TEXT(pos.y <= worldDims.y1, "pos.y <= worldDims.y1");
}

int32_t AgentUpdate(int32_t elapsedMs) {
    ASSERT_TEXT(elapsedMs >= 0, "(int)elapsedMs >= 0");
    AgentContext& context = AgentCtx();
    // The client queue advances by the time AgentTrackRate returns, which need not equal the
    // elapsedMs passed in.
    const uint32_t elapsed = AgentTrackRate(uint32_t(elapsedMs));
    AgentTrackStep();
    context.world[WORLD_CLIENT].timerQueue.Advance(elapsed, AgentNotifyFlush);
    return -1;
}

// Returns the clearing depth left after this call: 0 from the outermost, more from a nested one.
// With withUpdate, a zero-length step runs before and after the removal.
uint32_t AgentClearAll(uint32_t withUpdate) {
    AgentContext& context = AgentCtx();
    if (withUpdate)
        AgentUpdate(0);
    // A counter rather than a flag, so a nested clear cannot end the state for the outer one.
    ++context.apiClearing;
    for (uint32_t w = 0; w < 2; ++w) {
        std::vector<Agent*>& agents = context.world[w].agents;
        // Counts down with the test before the decrement, since size_t cannot go below zero: a
        // table of 3 visits 2, 1, 0 and an empty one nothing.
        for (size_t i = agents.size(); i-- > 0;) {
            if (agents[i] && !agents[i]->IsDestroying())
                agents[i]->RemoveFromWorld();
        }
    }
    if (withUpdate)
        AgentUpdate(0);
    ASSERT_TEXT(context.apiClearing, "context->apiClearing");
    return --context.apiClearing;
}

// Id 0 is refused, and registering an id again replaces its factory. The entry belongs to the
// current property block's context.
void AgentDefRegister(uint32_t agentDef, AgentClassFactory factory) {
    ASSERT_TEXT(agentDef, "agentDef");
    ASSERT_TEXT(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < AGENT_MAX_DEF_COUNT");
    AgentCtx().def[agentDef] = {factory, AGENT_DEF_SPACING};
}

void AgentIgnorePositionSync() {
    AgentCtx().ignorePositionSync = 1;
}

// Held per context, apart from the process-wide pointer that AgSetConnection stores.
void AgentSetConnection(MsgConn* connection) {
    AgentCtx().tracker.connection = connection;
}

MsgConn* AgentGetConnection() {
    return AgentCtx().tracker.connection;
}

void AgentSetWorldDims(const RectF& rect) {
    AgentContext& context = AgentCtx();
    // A margin of 1024 on every side: a map of -12288 to 12288 gives a world of -13312 to 13312.
    const RectF dims = {rect.x0 - 1024, rect.y0 - 1024, rect.x1 + 1024, rect.y1 + 1024};
    context.worldDims = dims;
    // floor, because a plain cast would round negative coordinates towards zero into the wrong
    // cell. The upper bounds are one past the cell holding the edge. Every index must fit int8_t,
    // -128 to 127.
    const AgentCellRect cells = {int8_t(std::floor(dims.x0 / AGENT_CELL_SIZE)),
                                 int8_t(std::floor(dims.y0 / AGENT_CELL_SIZE)),
                                 int8_t(std::floor(dims.x1 / AGENT_CELL_SIZE) + 1),
                                 int8_t(std::floor(dims.y1 / AGENT_CELL_SIZE) + 1)};
    for (AgentWorld& world : context.world)
        world.grid.SetDims(cells);
}

// Looks in the sync world, unlike the readers below, and zeroes both outputs when the agent is
// absent. Registrations are indexed by the same agent id.
uint32_t AgentGetDefInfo(uint32_t agent, uint32_t* agentDef, uintptr_t* ownerValue) {
    AgentContext& context = AgentCtx();
    Agent* ptr = AgentFind(WORLD_SYNC, agent);
    if (!ptr) {
        *agentDef = 0;
        *ownerValue = 0;
        return 0;
    }
    *agentDef = ptr->m_agentDef;
    *ownerValue = context.notifyQueue.registrations[agent].owner;
    return 1;
}

// An agent being destroyed is reported as invalid although AgentGet still returns it.
uint32_t AgentIsValid(uint32_t agent) {
    Agent* ptr = AgentFind(WORLD_CLIENT, agent);
    return ptr && !ptr->IsDestroying() ? 1 : 0;
}

float* AgentGetFacing(float out[2], uint32_t agent) {
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    ptr->FacingAt(ptr->Now(), out);
    return out;
}

// The position is computed for the agent's current time, then asserted to lie within the world,
// not clamped.
AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent) {
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    *out = ptr->Position(ptr->Now());
    AgentCheckBounds(*out);
    return out;
}

float* AgentGetPositionXY(float out[2], uint32_t agent) {
    AgentPoint point;
    AgentGetPosition(&point, agent);
    out[0] = point.x;
    out[1] = point.y;
    return out;
}

uint32_t AgentGetTeamToken(uint32_t agent) {
    return AgentGet(WORLD_CLIENT, agent)->m_teamToken;
}

// Copies the stored velocity; unlike position and facing, it is not evaluated for the current
// time.
float* AgentGetVelocity(float out[2], uint32_t agent) {
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    out[0] = ptr->m_velocity[0];
    out[1] = ptr->m_velocity[1];
    return out;
}

void AgentStop(uint32_t agent, uint32_t param) {
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    // Stored first, so that Stop runs with the new value in place.
    ptr->m_moveParam = param;
    ptr->Stop();
}

void AgentStopRotation(uint32_t agent, uint32_t param) {
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    ptr->m_rotateParam = param;
    ptr->StopRotation();
}

void AgentSetFacing(uint32_t agent, const float vector[2], uint32_t facing) {
    ASSERT_TEXT(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    AgentTrackTakeControl(agent);
    ptr->Snapshot();
    ptr->SetFacing(vector, facing);
}

// The target must already lie within the world, so clamp it with AgentClampToWorld if it may not.
// Returns what MoveTo returns.
int32_t AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                    uint32_t param) {
    ASSERT_TEXT(AgentPointIsValid(target), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_TEXT(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    AgentCheckBounds(target);
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    AgentTrackTakeControl(agent);
    // SetSpeed is skipped when neither speed nor facing mode changes. Facing bits outside the mask
    // are dropped here, where AgentSetFacing asserts.
    if (moveSpeed != ptr->m_moveSpeed || (facing & AGENT_FACING_MASK) != ptr->m_facingMode)
        ptr->SetSpeed(moveSpeed, facing & AGENT_FACING_MASK);
    ptr->m_moveParam = param;
    return ptr->MoveTo(target, 0, -1);
}

// A finite target must lie within -PI to PI, while an infinite one of either sign is accepted. The
// rate must be positive and is then clamped to the allowed range.
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t param) {
    const bool infinity = std::isinf(targetAngle);
    ASSERT_TEXT(infinity || (targetAngle >= -AGENT_PI), "infinity || (targetAngle >= -PI)");
    ASSERT_TEXT(infinity || (targetAngle <= AGENT_PI), "infinity || (targetAngle <= PI)");
    ASSERT_TEXT(rotationRate > 0, "rotationRate > 0");
    Agent* ptr = AgentGet(WORLD_CLIENT, agent);
    rotationRate =
        std::fmin(std::fmax(rotationRate, AGENT_MIN_ROTATION_RATE), AGENT_MAX_ROTATION_RATE);
    ptr->m_rotateParam = param;
    ptr->RotateTo(targetAngle, rotationRate);
}

void AgentReleaseControl(uint32_t agent) {
    AgentTrackEndControl(agent);
}

void AgentResyncFromServer() {
    AgentTrackResyncAll(true);
}

uint32_t AgentGetTime() {
    return AgentCtx().world[WORLD_SYNC].timerQueue.GetTime();
}

// A timer already queued stays with its own queue, and a new one goes to the sync world's, whose
// clock AgentGetTime reads.
void AgentTimerSchedule(AgentTimer* timer, uint32_t dueMs) {
    AgentTimerQueue* queue = AgentTimerQueue::QueueOf(timer);
    if (!queue)
        queue = &AgentCtx().world[WORLD_SYNC].timerQueue;
    // Comes after QueueOf, which needs the timer still linked, and before Schedule, so that the
    // timer is never queued twice.
    AgentTimerQueue::Remove(timer);
    queue->Schedule(timer, dueMs);
}

void AgentTimerUnschedule(AgentTimer* timer) {
    AgentTimerQueue::Remove(timer);
}

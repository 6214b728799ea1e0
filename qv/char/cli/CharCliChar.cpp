// The character object of every character agent. For the player-controlled character it also
// moves the local agent ahead of the server:
//   1. A steer or go-to walks to the first point of a map path at once and keeps up to eight
//      more in m_path; each arrival whose sequence number is current walks to the next.
//   2. A stop, a block or a stale arrival empties the path and arms the face timer, which turns
//      a standing character toward the direction it last moved and tells the server (62).
//   3. The follow timer tracks the movement direction while the character moves and gives up
//      2000 ms after the last movement change.
// Both timers share the one agent timer (CharCliTimerSchedule).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/agentview/Av.h"
#include "engine/map/Map.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/CharData.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Creates, drives and destroys the character object behind a character agent. The factory hands
// out a callback and the object's address; notifications then come through CharCliCharacterNotify,
// which sets the character up, gives the player control of it, walks it along its path and finally
// deletes it. Steer, go-to, stop and turn calls act on the agent at once and share their state
// with the two timers: m_moveDir is the direction to face, m_moveSeq tells the current move from
// older ones, and m_timers holds the armed bits. The setters at the end change the status and
// flags that gate these calls.
static constexpr float CHAR_PI = 3.14159265f;
static constexpr uint32_t CHAR_FACE_MS = 250;
static constexpr uint32_t CHAR_FOLLOW_MS = 100;
static constexpr uint32_t CHAR_FOLLOW_GIVE_UP_MS = 2000;
// One point to walk to at once plus the eight that m_path holds. CharStorePath asserts on more, so
// this and PATH_POINTS must change together.
static constexpr uint32_t CHAR_TRACE_POINTS = 9;

// Infinite coordinates mark a free slot in m_path; the first one ends the path.
static const AgentPoint s_invalidPoint = {CHAR_INF, CHAR_INF, 0, 0};

static bool CharPointValid(const AgentPoint& point) {
    return !(std::isinf(point.x) && std::isinf(point.y));
}

static AgentPoint CharFromPath(const PathPoint& point) {
    AgentPoint out;
    memcpy(&out, &point, sizeof out);
    return out;
}

static bool CharIsMoving(uint32_t agent) {
    float velocity[2];
    AgentGetVelocity(velocity, agent);
    return velocity[0] != 0.0f || velocity[1] != 0.0f;
}

static float CharFacingAngle(uint32_t agent) {
    float facing[2];
    AgentGetFacing(facing, agent);
    return std::atan2(facing[1], facing[0]);
}

// Zeroing the sequence number along with the points means that, while the path is empty, an
// arrival from a move numbered 1 or higher does not match and is taken as a stop.
static void CharResetPath(CharCliCharacter* character) {
    std::fill(std::begin(character->m_path), std::end(character->m_path), s_invalidPoint);
    character->m_moveSeq = 0;
}

static void CharSchedule(CharCliCharacter* character) {
    CharCliTimerSchedule(character, character->m_timers, CharCliCharacter::TIMERS,
                         character->m_timerDue);
}

static void CharArm(CharCliCharacter* character, uint32_t bit, uint32_t ms) {
    character->m_timers |= bit;
    // The index must equal the bit's position, because CharCliTimerSchedule pairs bit i with
    // dueTimes[i].
    character->m_timerDue[bit == CharCliCharacter::TIMER_FACE ? 0 : 1] = AgentGetTime() + ms;
    CharSchedule(character);
}

// An armed face timer keeps its deadline, so a stream of direction changes cannot keep pushing the
// turn back. Dead, halted and uncontrolled characters are turned away here.
static void CharCliCharacterArmFace(CharCliCharacter* character) {
    if ((character->m_status & CHAR_STATUS_DEAD) ||
        (character->m_flags & CharCliCharacter::FLAG_HALTED) ||
        !(character->m_flags & CharCliCharacter::FLAG_CONTROLLED) ||
        (character->m_timers & CharCliCharacter::TIMER_FACE))
        return;
    CharArm(character, CharCliCharacter::TIMER_FACE, CHAR_FACE_MS);
}

static void CharCliCharacterArmFollow(CharCliCharacter* character) {
    if ((character->m_status & CHAR_STATUS_DEAD) ||
        !(character->m_flags & CharCliCharacter::FLAG_CONTROLLED) ||
        (character->m_timers & CharCliCharacter::TIMER_FOLLOW))
        return;
    CharArm(character, CharCliCharacter::TIMER_FOLLOW, CHAR_FOLLOW_MS);
}

static void CharSendTurn(CharCliCharacter* character, float angle, float factor) {
    struct {
        uint32_t id;
        float angle, factor;
    } record = {CHAR_CMD_TURN, angle, factor};
    CharCliSend(&record, sizeof record);
    character->m_sentTurn[0] = angle;
    character->m_sentTurn[1] = factor;
}

void CharCliTimerSchedule(AgentTimer* timer, uint32_t armedBits, uint32_t count,
                          const uint32_t* dueTimes) {
    bool any = false;
    uint32_t earliest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(armedBits & (1u << i)))
            continue;
        // The signed difference orders times across the wrap of the 32-bit clock: 0x10 against
        // 0xFFFFFFF0 gives +32 and counts as later. The any flag is needed because 0 is a valid
        // due time.
        if (!any || int32_t(dueTimes[i] - earliest) < 0)
            earliest = dueTimes[i];
        any = true;
    }
    if (any)
        AgentTimerSchedule(timer, earliest);
    else
        AgentTimerUnschedule(timer);
}

// ---- Construction and notifications ----
CharCliCharacter::CharCliCharacter(uint32_t agent, uint32_t classId)
    : m_agent(agent), m_class(classId) {
    CharResetPath(this);
    CharCliContext& context = CharCliCtx();
    const auto pools = context.pools.find(agent);
    if (pools != context.pools.end())
        m_status = pools->second.status;
    context.characters.LinkTail(this);
}

CharCliCharacter::~CharCliCharacter() {
    // The link and the agent timer leave their list and queue with their destructors.
}

static void CharCliCharacterFace(CharCliCharacter* character);
static void CharCliCharacterFollow(CharCliCharacter* character);

void CharCliCharacter::Fire() {
    ASSERT(IsLinked());
    // Read once before the handlers run, since a handler that arms a timer reschedules and changes
    // the target. Timers that share this due time both run in this call.
    const uint32_t due = GetTargetMs();
    if ((m_timers & TIMER_FACE) && m_timerDue[0] == due) {
        m_timers &= ~TIMER_FACE;
        CharCliCharacterFace(this);
    }
    if ((m_timers & TIMER_FOLLOW) && m_timerDue[1] == due) {
        // The bit must be cleared before the call: CharCliCharacterFollow renews itself through
        // CharCliCharacterArmFollow, which refuses a timer still marked as armed.
        m_timers &= ~TIMER_FOLLOW;
        CharCliCharacterFollow(this);
    }
    CharSchedule(this);
    ASSERT(!IsLinked() || int32_t(GetTargetMs() - AgentGetTime()) >= 0);
}

// The player's character, by the local player id or by the server's word (control flag 1). A
// team token that disagrees is the server's fault: logged, and the character is not taken.
static bool CharTakeControl(CharCliCharacter* character, const char* operation) {
    CharCliContext& context = CharCliCtx();
    if (!CharCliServerCheck(context.playerTeamToken == AgentGetTeamToken(character->m_agent),
                            operation, "context->playerTeamToken == AgentGetTeamToken(m_agent)"))
        return false;
    character->m_flags |= CharCliCharacter::FLAG_CONTROLLED;
    context.playerControlledChar = character;
    return true;
}

static void CharOnCreate(CharCliCharacter* character) {
    CharCliContext& context = CharCliCtx();
    // Starting from the present facing means that a face timer firing before any movement or turn
    // finds nothing to correct.
    AgentGetFacing(character->m_moveDir, character->m_agent);
    const uint32_t base = character->m_class & CHAR_CLASS_BASE_MASK;
    const uint32_t index = character->m_class & ~CHAR_CLASS_BASE_MASK;
    // The mission client knows the player's id before the player's agent exists.
    const uint32_t playerId = CharCliOuter().MissionCliGetPlayerId();
    // An id of 0 is treated as not known yet; without that test a class index of 0 would match it.
    if (base == CHAR_CLASS_PLAYER_BASE && playerId && index == playerId) {
        context.localPlayerId = playerId;
        CharTakeControl(character, "CharCliCharacterCreate");
    }
    if (base == CHAR_CLASS_MONSTER_BASE) {
        AvCharCreate(character->m_agent, character->m_class);
        const uint32_t flags = CharCliClassGetData(character->m_class)[4];
        if (flags & 0x10)
            character->m_flags |= CharCliCharacter::FLAG_ALLY_KEPT;
        if (flags & 0x20)
            character->m_flags |= CharCliCharacter::FLAG_ALLY;
        if (flags & 0x1000)
            character->m_flags |= CharCliCharacter::FLAG_NO_TURN;
        if (CharCliOuter().MissionCliGetMap() == 1 && CharCliDisplayFind(character->m_agent))
            character->m_flags |= CharCliCharacter::FLAG_DISPLAYED;
    } else if (CharCliServerCheck(base == CHAR_CLASS_PLAYER_BASE, "CharCliCharacterCreate",
                                  "baseClass == CHAR_CLASS_PLAYER_BASE")) {
        AvCharCreatePlayer(character->m_agent, character->m_class, index);
    }
}

static void CharOnDestroy(CharCliCharacter* character) {
    CharCliContext& context = CharCliCtx();
    const uint32_t agent = character->m_agent;
    // The context must let go of the pointer before the object is deleted below.
    if (context.playerControlledChar == character) {
        context.playerControlledChar = nullptr;
        context.syncPos = CharCliPos{};
    }
    const uint32_t base = character->m_class & CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_MONSTER_BASE && agent < context.agentInfo.size()) {
        const bool keptInOutpost = (character->m_flags & CharCliCharacter::FLAG_ALLY_KEPT) &&
                                   CharCliOuter().MissionCliGetMap() == 0;
        if (!keptInOutpost && !CharCliDisplayFind(agent))
            context.agentInfo[agent] = CharCliAgentInfo{};
    }
    if (base == CHAR_CLASS_PLAYER_BASE && AgentGetTeamToken(agent) != context.playerTeamToken)
        AvCharResetData(agent);
    AvDestroy(agent);
    delete character;
}

static void CharCliCharacterSetControl(CharCliCharacter* character, uint32_t flags) {
    CharCliContext& context = CharCliCtx();
    if (flags & 2) {
        context.missionIds.clear();
        context.syncPos = CharCliPos{};
        // Speaker-dependent texts follow the sex (appearance slot 6) of the character taken.
        if (character->IsPlayer())
            TextSetGender(CharDataAppearanceGet(6, CharCliClassGetData(character->m_class)[3]));
    }
    // Bit 1 asks for control and is cleared by the first check that fails, so the player id and
    // the UI message below are skipped while the work of bit 2 goes on.
    if ((flags & 1) &&
        !CharCliServerCheck(character->IsPlayer(), "CharCliCharacterSetControl", "IsPlayer()"))
        flags &= ~1u;
    if ((flags & 1) && !CharTakeControl(character, "CharCliCharacterSetControl"))
        flags &= ~1u;
    if (flags & 1)
        context.localPlayerId = character->m_class - CHAR_CLASS_PLAYER_BASE;
    if (flags & 2)
        CharCliUi::Send<UI_MSG_AGENT_INIT_REPORTING>();
    if (flags & 1)
        CharCliUi::Send<UI_MSG_CHAR_CONTROLLED>(context.localPlayerId);
    AvSetFocus(character->m_agent);
}

static void CharOnStopped(CharCliCharacter* character) {
    CharResetPath(character);
    CharCliCharacterArmFace(character);
}

static void CharOnArrived(CharCliCharacter* character, uint32_t param) {
    // The number is the one passed to AgentMoveTo, so an arrival from a replaced move fails the
    // test. An arrival with no points left finds an invalid first slot and also ends as a stop.
    if (param != character->m_moveSeq || !CharPointValid(character->m_path[0])) {
        CharOnStopped(character);
        return;
    }
    float speed = character->m_moveSpeed;
    // A go-to leaves the steer direction zero and walks its legs at m_moveSpeed. A steered leg is
    // slowed by its angle to the steer direction: with (1, 0), an offset of (3, 4) gives 3/5 =
    // 0.6, and (-3, 4) gives -0.6, raised to 0.33.
    if (character->m_steerDir[0] != 0.0f || character->m_steerDir[1] != 0.0f) {
        AgentPoint position;
        AgentGetPosition(&position, character->m_agent);
        float dx = character->m_path[0].x - position.x, dy = character->m_path[0].y - position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        float dot = 0.0f;
        if (length > 0.0f)
            dot = (dx * character->m_steerDir[0] + dy * character->m_steerDir[1]) / length;
        speed *= std::max(std::min(dot, 1.0f), 0.33f);
    }
    character->m_moveSeq += 1;
    AgentMoveTo(character->m_agent, character->m_path[0], speed, character->m_facingMode,
                character->m_moveSeq);
    // Moves the points one slot forward; the freed last slot must be marked invalid, or its old
    // point would stay behind and be walked to again.
    std::copy(character->m_path + 1, character->m_path + CharCliCharacter::PATH_POINTS,
              character->m_path);
    character->m_path[CharCliCharacter::PATH_POINTS - 1] = s_invalidPoint;
}

static void CharCliCharacterNotify(const AgentNotifyRecord* notify) {
    auto* target = reinterpret_cast<CharCliCharacter*>(notify->ownerValue);
    ASSERT_TEXT(target, "targetChar");
    ASSERT_TEXT(notify->kind == AGENT_NOTIFY_CREATED || notify->agent == target->m_agent,
                "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == "
                "targetChar->m_agent)");
    switch (notify->kind) {
        case AGENT_NOTIFY_CREATED:
            CharOnCreate(target);
            break;
        case AGENT_NOTIFY_REMOVED:
            CharOnDestroy(target);
            break;
        case AGENT_NOTIFY_SERVER_EVENT:
            CharCliCharacterSetControl(target, notify->param);
            break;
        case AGENT_NOTIFY_TEAM_CHANGED:
            AvCharEffect8(target->m_agent, CharCliAgentGetAllegiance(target->m_agent));
            break;
        case AGENT_NOTIFY_MOVE_BLOCKED:
            CharOnStopped(target);
            break;
        case AGENT_NOTIFY_MOVE_ARRIVED:
            CharOnArrived(target, notify->param);
            break;
        default:
            break;
    }
}

// The new object lives until CharOnDestroy deletes it on the removal notice. The visibility
// outputs keep the values the caller put in.
void CharCliCharacterFactory(uint32_t agent, uint32_t classArg, uint32_t serverData,
                             AgentNotifyFunc* notifyFunc, uintptr_t* ownerValue,
                             float visibilityRadius[3], uint32_t visibilityDefMask[3]) {
    *notifyFunc = CharCliCharacterNotify;
    *ownerValue = reinterpret_cast<uintptr_t>(new CharCliCharacter(agent, classArg));
}

// ---- Local movement ----
// Drops leading points within one path unit of the position on its plane; returns how many of
// the count remain at the front of points.
static uint32_t CharDropNearPoints(const AgentPoint& position, PathPoint* points, uint32_t count) {
    const PathPoint from = CharCliToPath(position);
    uint32_t first = 0;
    // Stops at the first point that is farther off or on another plane, so a path that comes back
    // near the start keeps its later points: distances 0.4, 0.9, 5 and 0.5 leave the last two.
    while (first < count && points[first].plane == from.plane &&
           MapPathDistance(points[first], from, 1.0f, 1) <= 1.0f)
        ++first;
    std::copy(points + first, points + count, points);
    return count - first;
}

static void CharStorePath(CharCliCharacter* character, const PathPoint* points, uint32_t count) {
    std::fill(std::begin(character->m_path), std::end(character->m_path), s_invalidPoint);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TEXT(i < CharCliCharacter::PATH_POINTS, "index < arrsize(m_path)");
        character->m_path[i] = CharFromPath(points[i]);
    }
}

static uint32_t CharFinishMove(CharCliCharacter* character) {
    ASSERT_TEXT(character == CharCliCtx().playerControlledChar,
                "this == context->playerControlledChar");
    CharCliResetSyncPos();
    return 1;
}

uint32_t CharCliCharacterSteer(CharCliCharacter* character, const AgentPoint& position,
                               const float direction[2], const float scaledDirection[2],
                               uint32_t moveType) {
    if ((character->m_status & (CHAR_STATUS_NO_MOVE | CHAR_STATUS_DEAD)) ||
        (character->m_flags & CharCliCharacter::FLAG_HALTED)) {
        AgentReleaseControl(character->m_agent);
        return CharFinishMove(character);
    }
    PathPoint points[CHAR_TRACE_POINTS];
    uint32_t count = 0;
    MapTracePath(CharCliToPath(position), scaledDirection, 0, CHAR_TRACE_POINTS, &count, points);
    count = std::min(count, CHAR_TRACE_POINTS);
    // Leaving here changes nothing: an earlier move, its stored path and its number stay in force.
    if (!count)
        return 0;
    count = CharDropNearPoints(position, points, count);
    if (!count)
        return 0;
    const float ddx = direction[0] - character->m_steerDir[0];
    const float ddy = direction[1] - character->m_steerDir[1];
    // Small changes of direction are not passed on. For unit vectors the limit is a distance of
    // about 0.017, near one degree; since the comparison is with the last direction accepted, slow
    // drift adds up until it passes.
    if (ddx * ddx + ddy * ddy >= 0.0003f || moveType != character->m_moveType) {
        character->m_steerDir[0] = direction[0];
        character->m_steerDir[1] = direction[1];
        character->m_moveType = moveType;
        AgentSetFacing(character->m_agent, direction, moveType);
    }
    character->m_moveSpeed = moveType <= 3 ? 1.0f : moveType <= 6 ? 0.66f : 0.75f;
    float dx = points[0].x - position.x, dy = points[0].y - position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    float dot = 0.0f;
    if (length > 0.0f)
        dot = (dx * character->m_steerDir[0] + dy * character->m_steerDir[1]) / length;
    // The added 0.01 lets a leg that is almost straight ahead run at full speed. Move type 5 with
    // a dot of 0.6 walks at 0.66 * 0.61, about 0.40.
    const float factor = std::max(std::min(dot + 0.01f, 1.0f), 0.33f);
    character->m_moveSeq += 1;
    // Mode 0 keeps CharCliCharacterFollow from overwriting m_moveDir with the velocity.
    character->m_facingMode = 0;
    // m_moveSpeed is stored without the factor, because CharOnArrived scales it anew for each
    // following leg.
    AgentMoveTo(character->m_agent, CharFromPath(points[0]), character->m_moveSpeed * factor, 0,
                character->m_moveSeq);
    CharStorePath(character, points + 1, count - 1);
    return CharFinishMove(character);
}

uint32_t CharCliCharacterGoTo(CharCliCharacter* character, const AgentPoint& target) {
    AgentPoint position;
    AgentGetPosition(&position, character->m_agent);
    // Skips a zero-length offset, which could not be normalised; an offset of (3, 4) becomes (0.6,
    // 0.8).
    if (target.x != position.x || target.y != position.y) {
        const float dx = target.x - position.x, dy = target.y - position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        character->m_moveDir[0] = dx / length;
        character->m_moveDir[1] = dy / length;
        CharCliCharacterArmFace(character);
    }
    character->m_moveTime = AgentGetTime();
    CharCliCharacterArmFollow(character);
    if ((character->m_status & CHAR_STATUS_NO_MOVE) ||
        (character->m_flags & CharCliCharacter::FLAG_HALTED)) {
        AgentReleaseControl(character->m_agent);
    } else if (MapPathDistance(CharCliToPath(target), CharCliToPath(position), 1.0f, 1) > 1.0f) {
        PathPoint points[CHAR_TRACE_POINTS];
        uint32_t count = 0;
        MapFindPath(CharCliToPath(position), CharCliToPath(target), 10000.0f, CHAR_TRACE_POINTS,
                    &count, points);
        count = std::min(count, CHAR_TRACE_POINTS);
        if (!count)
            return 0;
        count = CharDropNearPoints(position, points, count);
        if (!count)
            return 0;
        character->m_moveSeq += 1;
        // Without this, CharOnArrived would slow the following legs by an old steer direction.
        character->m_steerDir[0] = character->m_steerDir[1] = 0.0f;
        character->m_moveSpeed = 1.0f;
        character->m_moveType = 1;
        character->m_facingMode = 1;
        AgentMoveTo(character->m_agent, CharFromPath(points[0]), 1.0f, 1, character->m_moveSeq);
        CharStorePath(character, points + 1, count - 1);
    }
    return CharFinishMove(character);
}

void CharCliCharacterTurn(CharCliCharacter* character, float rotation) {
    if ((character->m_status & CHAR_STATUS_DEAD) ||
        (character->m_flags & CharCliCharacter::FLAG_HALTED) ||
        !(character->m_flags & CharCliCharacter::FLAG_CONTROLLED)) {
        // A leftover turn input would make CharCliCharacterFace wait and re-arm for as long as it
        // stayed set.
        character->m_turnInput = 0;
        return;
    }
    if (character->m_flags & CharCliCharacter::FLAG_NO_TURN)
        return;
    character->m_turnInput = rotation;
    float angle, factor;
    if (rotation != 0.0f) {
        // A held turn has no end angle, so infinity with the sign of the input is used. Input -0.5
        // gives -CHAR_INF and half of CHAR_TURN_RATE.
        angle = rotation > 0.0f ? CHAR_INF : -CHAR_INF;
        factor = std::fabs(rotation);
        AgentRotateTo(character->m_agent, angle, factor * CHAR_TURN_RATE, 0);
    } else {
        angle = CharFacingAngle(character->m_agent);
        factor = 1.0f;
        AgentStopRotation(character->m_agent, 0);
    }
    // Nothing is sent while the character moves or when angle and factor equal the last pair sent.
    // Infinities of one sign compare equal, so a turn held at the same strength is not sent again.
    if (!CharIsMoving(character->m_agent) &&
        (angle != character->m_sentTurn[0] || factor != character->m_sentTurn[1]))
        CharSendTurn(character, angle, factor);
}

static void CharCliCharacterFace(CharCliCharacter* character) {
    ASSERT_TEXT(character->m_flags & CharCliCharacter::FLAG_CONTROLLED,
                "m_flags & FLAG_CONTROLLED");
    // These cases end the timer without renewal, since waiting would not change them.
    if ((character->m_flags & CharCliCharacter::FLAG_NO_TURN) ||
        (character->m_moveDir[0] == 0.0f && character->m_moveDir[1] == 0.0f) ||
        !(character->m_flags & CharCliCharacter::FLAG_AUTO_FACE))
        return;
    // These states can pass, so the timer waits another 250 ms. CharArm is called directly because
    // CharCliCharacterArmFace would refuse a dead or halted character and end the wait.
    if ((character->m_status & CHAR_STATUS_DEAD) ||
        (character->m_flags & CharCliCharacter::FLAG_HALTED) || character->m_turnInput != 0.0f ||
        CharIsMoving(character->m_agent)) {
        CharArm(character, CharCliCharacter::TIMER_FACE, CHAR_FACE_MS);
        return;
    }
    const float target = std::atan2(character->m_moveDir[1], character->m_moveDir[0]);
    // The raw difference may pass half a turn; folding it picks the shorter way. Target 3.0 and
    // facing -3.0 give 6.0, folded to about -0.283.
    float diff = target - CharFacingAngle(character->m_agent);
    if (diff > CHAR_PI)
        diff -= 2 * CHAR_PI;
    else if (diff < -CHAR_PI)
        diff += 2 * CHAR_PI;
    const float a = std::fabs(diff) / CHAR_TURN_RATE;
    // Short turns are slowed. A difference of a quarter of CHAR_TURN_RATE gives a = 0.25 and
    // factor 0.5; a = 0.04 gives 0.08, which is below the limit and ends without a command.
    const float factor = a >= 0.5f ? 1.0f : 2 * a;
    if (factor < 0.1f)
        return;
    AgentRotateTo(character->m_agent, target, factor * CHAR_TURN_RATE, 0);
    CharSendTurn(character, target, factor);
}

static void CharCliCharacterFollow(CharCliCharacter* character) {
    ASSERT_TEXT(character->m_flags & CharCliCharacter::FLAG_CONTROLLED,
                "m_flags & FLAG_CONTROLLED");
    float velocity[2];
    AgentGetVelocity(velocity, character->m_agent);
    // Velocity is taken as the direction of travel in mode 1 alone. It is stored unscaled, which
    // is enough because m_moveDir is tested for zero and given to atan2.
    if (!(character->m_status & CHAR_STATUS_DEAD) && character->m_facingMode == 1 &&
        (velocity[0] != 0.0f || velocity[1] != 0.0f)) {
        character->m_moveDir[0] = velocity[0];
        character->m_moveDir[1] = velocity[1];
        CharCliCharacterArmFace(character);
        character->m_moveTime = AgentGetTime();
    }
    // Unsigned subtraction stays right when the clock wraps. At 1900 ms since the last movement
    // the timer is renewed, at 2000 ms it lapses; a dead character is refused by the arm function.
    if (AgentGetTime() - character->m_moveTime < CHAR_FOLLOW_GIVE_UP_MS)
        CharCliCharacterArmFollow(character);
}

void CharCliCharacterStop(CharCliCharacter* character) {
    AgentReleaseControl(character->m_agent);
    CharResetPath(character);
    character->m_moveTime = AgentGetTime();
    // The follow timer is armed rather than the face timer, so after a go-to, movement that has
    // not yet died down can still update the direction to face.
    CharCliCharacterArmFollow(character);
    if (character == CharCliCtx().playerControlledChar)
        CharCliUi::Send<UI_MSG_CHAR_STOPPED>();
}

void CharCliCharacterSetMoveDir(CharCliCharacter* character, const float direction[2]) {
    character->m_moveDir[0] = direction[0];
    character->m_moveDir[1] = direction[1];
    CharCliCharacterArmFace(character);
}

void CharCliCharacterSetAutoFace(CharCliCharacter* character, uint32_t on) {
    if (on) {
        character->m_flags |= CharCliCharacter::FLAG_AUTO_FACE;
        // Nothing is armed here during a cinematic. Switching off needs no disarming, since
        // CharCliCharacterFace tests the flag and returns.
        if (!AvIsCinematic())
            CharCliCharacterArmFace(character);
    } else {
        character->m_flags &= ~CharCliCharacter::FLAG_AUTO_FACE;
    }
}

void CharCliCharacterSyncStop(CharCliCharacter* character) {
    AgentStop(character->m_agent, 0);
}

void CharCliCharacterSetStatus(CharCliCharacter* character, uint32_t flags) {
    const uint32_t changed = flags ^ character->m_status;
    if (changed & CHAR_STATUS_DEAD) {
        if (flags & CHAR_STATUS_DEAD) {
            AgentStop(character->m_agent, 0);
            // m_status still holds the old value here; had the new one been stored first,
            // CharCliCharacterTurn would see a dead character and return before stopping the
            // rotation.
            CharCliCharacterTurn(character, 0.0f);
        } else {
            CharCliCharacterArmFace(character);
        }
    }
    // True only for a bit that goes from clear to set, so a repeated or lifted movement ban does
    // not stop the agent.
    if ((changed & flags) & CHAR_STATUS_NO_MOVE)
        AgentStop(character->m_agent, 0);
    character->m_status = flags;
}

void CharCliCharacterSetValue(CharCliCharacter* character, uint32_t kind, uint32_t agentOrValue,
                              uint32_t value) {
    switch (kind) {
        case 4:
        case 50:
            // For these kinds agentOrValue is an agent. Its position is a snapshot and does not
            // follow the agent; an invalid agent leaves the earlier point and time, though the
            // float is still cleared.
            if (AgentIsValid(agentOrValue)) {
                AgentGetPosition(&character->m_targetPoint, agentOrValue);
                character->m_targetTime = AgentGetTime() ? AgentGetTime() : 1;
            }
            character->m_floatValue = 0;
            break;
        case 60:
            character->m_floatValue = 0;
            break;
        case 8:
            if (value) {
                character->m_flags |= CharCliCharacter::FLAG_HALTED;
                CharCliCharacterTurn(character, 0.0f);
            } else {
                // Cleared first, because CharCliCharacterArmFace refuses a halted character.
                character->m_flags &= ~CharCliCharacter::FLAG_HALTED;
                CharCliCharacterArmFace(character);
            }
            break;
        case 13:
            character->m_hiddenParts = value;
            break;
        default:
            break;
    }
}

void CharCliCharacterSetFloat(CharCliCharacter* character, uint32_t kind, float value) {
    // Fills the field that CharCliCharacterSetValue clears for kinds 4, 50 and 60; other kinds are
    // ignored.
    if (kind == 5 || kind == 51 || kind == 61)
        character->m_floatValue = value;
}

void CharCliCharacterSetItem(CharCliCharacter* character, uint32_t slot, uint32_t itemId) {
    ASSERT(slot < CHAR_EQUIP_SLOTS);
    character->m_itemId[slot] = itemId;
    // Slot 0 alone decides the weapon type; an item id of 0 means there is no item to ask, so a
    // fixed type is used.
    if (slot == 0)
        character->m_weaponType = itemId ? CharCliOuter().ItemCliGetType(itemId) : 46;
}

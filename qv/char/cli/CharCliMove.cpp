// Walking, turning, the position sync and skill use of the controlled character, and the target
// test of skills. Each command moves the character locally at once through its character object
// and tells the server; a local refusal stops the character and, when its position is not on the
// map, takes every agent back from the server's copy rather than keep a wrong position.
#include <cmath>

#include "base/rtl/Assert.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/ConstSkill.h"

// Milliseconds after a move during which CharCliIsRecentlyMoved still answers 1.
static constexpr uint32_t CHAR_RECENT_MOVE_MS = 2500;

// The position is read after the stop, so the map test judges the place the character holds once
// it is stopped. A position on the path map needs no resync.
static void CharRefused(CharCliCharacter* character) {
    CharCliCharacterStop(character);
    AgentPoint position;
    AgentGetPosition(&position, character->m_agent);
    if (!MapPathContainsPoint(CharCliToPath(position)))
        AgentResyncFromServer();
}

// The low edges belong to the map and the high edges don't: with x from 0 to 100, 0 passes and 100
// fails. A NaN coordinate fails the comparisons and is refused too.
static bool CharInMapRect(const AgentPoint& point) {
    const RectF rect = MapGetRect();
    return point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1;
}

// Only the signs of a and b matter. Negative, zero and positive become index 0, 1 and 2, with a
// choosing the row and b the column: a = 5, b = -2 reads row 2, column 0 and gives 2, while a =
// -3, b = 0 gives 4. Both zero gives 1, the same as a positive with b zero.
uint32_t CharCliMoveType(int32_t a, int32_t b) {
    static const uint8_t s_types[3][3] = {{5, 4, 6}, {7, 1, 8}, {2, 1, 3}};
    return s_types[(a > 0) - (a < 0) + 1][(b > 0) - (b < 0) + 1];
}

void CharCliTurn(float rotation) {
    ASSERT_TEXT((rotation >= -1.0f) && (rotation <= 1.0f),
                "(rotation >= -1.0f) && (rotation <= 1.0f)");
    CharCliCharacter* character;
    // CharCliControlledAlive returns 0 when the character can act and a refusal code otherwise,
    // hence the negation.
    if (!CharCliControlledAlive(&character))
        CharCliCharacterTurn(character, rotation);
}

// The character receives both the plain and the scaled direction, the server record just the
// scaled one. With send at 0 the steering stays local.
void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b, uint32_t send) {
    CharCliCharacter* character;
    if (CharCliControlledAlive(&character))
        return;
    AgentPoint position;
    // Read before steering, so the record carries the position from which the movement starts.
    AgentGetPosition(&position, character->m_agent);
    const float scaled[2] = {direction[0] * scale, direction[1] * scale};
    const uint32_t moveType = CharCliMoveType(a, b);
    // A local refusal stops the character but doesn't cancel the record below.
    if (!CharCliCharacterSteer(character, position, direction, scaled, moveType))
        CharRefused(character);
    if (send)
        CharCliSendSteerRecord(position, scaled, moveType);
}

// A point outside the map rectangle is dropped before the character or the server hears of it.
void CharCliGoTo(const AgentPoint& point) {
    if (!CharInMapRect(point))
        return;
    CharCliCharacter* character;
    if (CharCliControlledAlive(&character))
        return;
    if (!CharCliCharacterGoTo(character, point))
        CharRefused(character);
    // Sent even when the character refused the point locally.
    CharCliSendMoveRecord(CHAR_CMD_GO_TO, point);
}

// Sends the command without moving the character here. Null is passed to the alive test because
// just its verdict is needed.
void CharCliSendMoveTo(const AgentPoint& point) {
    if (!CharInMapRect(point) || CharCliControlledAlive(nullptr))
        return;
    CharCliSendMoveRecord(CHAR_CMD_MOVE_TO, point);
}

void CharCliSyncPosition() {
    CharCliCharacter* character;
    if (CharCliControlledAlive(&character))
        return;
    AgentPoint position;
    AgentGetPosition(&position, character->m_agent);
    CharCliContext& context = CharCliCtx();
    CharCliPos& last = context.syncPos;
    // Skips the report while both axes are less than 1 unit from the last one sent and the plane
    // is the same. The stored position is left alone on a skip, so small steps add up: from x =
    // 100, a step to 100.6 is skipped and the next to 101.2 is sent.
    if (std::fabs(position.x - last.x) < 1.0f && std::fabs(position.y - last.y) < 1.0f &&
        uint32_t(position.plane) == last.plane)
        return;
    ASSERT_TEXT(character == context.playerControlledChar,
                "character == context->playerControlledChar");
    uint32_t extra;
    // Copies the bits of z rather than converting the number: 1.0f becomes 0x3F800000.
    memcpy(&extra, &position.z, sizeof extra);
    // Becomes the reference for the next call's distance test, so it must change together with the
    // sending below.
    last = CharCliPos{position.x, position.y, uint32_t(position.plane), extra};
    CharCliCharacterSyncStop(character);
    CharCliSendMoveRecord(CHAR_CMD_SYNC_POSITION, position);
}

// Returns 0 when the direction was set, else the refusal code of the alive test.
uint32_t CharCliMove(const float direction[2]) {
    CharCliCharacter* character;
    if (const uint32_t refused = CharCliControlledAlive(&character))
        return refused;
    CharCliCharacterSetMoveDir(character, direction);
    return 0;
}

// Needs a controlled character but not a living one; without one the flag is dropped.
void CharCliSetAutoFace(uint32_t flag) {
    if (CharCliCharacter* character = CharCliCtx().playerControlledChar)
        CharCliCharacterSetAutoFace(character, flag);
}

void CharCliGetMoveDirection(float out[2]) {
    const CharCliCharacter* character = CharCliCtx().playerControlledChar;
    out[0] = character ? character->m_moveDir[0] : 0.0f;
    out[1] = character ? character->m_moveDir[1] : 0.0f;
}

// A move time of 0 means no move is recorded. With a stamp of 1000, a clock of 3499 gives 2499 and
// answers 1, and 3500 answers 0. The signed comparison also counts a stamp slightly ahead of the
// clock as recent.
uint32_t CharCliIsRecentlyMoved() {
    const CharCliCharacter* character = CharCliCtx().playerControlledChar;
    if (!character || !character->m_moveTime)
        return 0;
    return int32_t(AgentGetTime() - character->m_moveTime) < int32_t(CHAR_RECENT_MOVE_MS);
}

uint32_t CharCliIsHalted() {
    const CharCliCharacter* character = CharCliCtx().playerControlledChar;
    return character && (character->m_flags & CharCliCharacter::FLAG_HALTED) ? 1 : 0;
}

// ---- Skill use ----
// Why the slot cannot be used now: 1 when it is empty, else the milliseconds its recharge has
// left; 0 when it may be used.
static uint32_t CharSkillSlotTest(uint32_t agent, uint32_t hotKey, CharCliHotKey* slot) {
    CharCliSkills* skills = CharCliCtx().skills;
    // The order matters: slot->skill is read after the getter has reported success.
    if (!CharCliHotKeyGet(skills, agent, hotKey, slot) || !slot->skill)
        return 1;
    return CharCliHotKeyGetRecharge(skills, agent, hotKey);
}

// The chapter bit the account lacks for the skill on the current map, else 0; on the maps whose
// skills go by a fixed deck, 1 without an access test.
static uint32_t CharSkillAccess(const ConstSkillData& data, uint32_t* reason) {
    const CharCliOuterProcs& outer = CharCliOuter();
    const uint32_t mapId = outer.MissionCliGetMapId();
    if ((mapId >= 721 && mapId <= 725) || ConstSealedDeckIsDeckMap(mapId)) {
        *reason = 1;
        return 0;
    }
    // Bit 11 of the player flags chooses which of the two access masks is tested.
    const uint32_t mask = CharCliPlayerTestFlagBit11() ? outer.MissionCliGetChapterAccessPvp()
                                                       : outer.MissionCliGetChapterAccess();
    *reason = 1u << (data.chapter % 32);
    // The reason is set even when access is granted. For chapter 2 the bit is 4: a mask of 3 lacks
    // it and returns 4, a mask of 7 holds it and returns 0.
    return mask & *reason ? 0 : *reason;
}

// Returns 0 once the skill is sent, otherwise the code of the first test that failed. The tests
// run from map to character, slot, access and skill type, and none of them changes the pending
// list or stops the character.
uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t value) {
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    // Skills are not used in outposts; the outpost's kind, 0, would read as sent.
    const uint32_t mapKind = CharCliOuter().MissionCliGetMap();
    if (mapKind != CHAR_MAP_GAME)
        return mapKind == CHAR_MAP_OUTPOST ? CHAR_SKILL_REFUSED_OUTPOST : mapKind;
    CharCliCharacter* character;
    if (const uint32_t refused = CharCliControlledAlive(&character))
        return refused;
    CharCliHotKey slot;
    if (const uint32_t refused = CharSkillSlotTest(agent, hotKey, &slot))
        return refused;
    const ConstSkillData* data = ConstSkillGetData(slot.skill);
    uint32_t reason;
    if (const uint32_t missing = CharSkillAccess(*data, &reason))
        return missing;
    // These types can't be used from the bar. The reason is non-zero on both paths of
    // CharSkillAccess, so the caller doesn't mistake it for success.
    if (data->type == 0 || data->type == 17)
        return reason;
    // The character stops before using the skill unless its type is exempt or this flag bit is
    // set.
    if (!ConstSkillIsTypeExempt(data->type) && !(data->flags & 0x800000))
        CharCliCharacterStop(character);
    // Marked pending before the command leaves, so the use is on record locally when the server
    // answers.
    CharCliHotKeyPendingAdd(CharCliCtx().skills, agent, slot.skill, slot.copy);
    CharCliSendSkillRecord(data->type == 14 ? CHAR_CMD_USE_SKILL_SEPARATE : CHAR_CMD_USE_SKILL,
                           slot.skill, slot.copy, target, value);
    return 0;
}

bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CharCliHotKey slot = {};
    const bool held = CharCliHotKeyGet(CharCliCtx().skills, agent, hotKey, &slot) && slot.skill;
    *skill = held ? slot.skill : 0;
    *copy = held ? slot.copy : 0;
    return held;
}

// Continues after the id in *skill, so a caller starts with 0 and passes the result back for the
// next match. When nothing is left it returns 0 and changes neither output.
uint32_t CharCliSkillEnumByKey(uint32_t chapter, uint32_t profession, uint32_t* skill,
                               uint32_t* id) {
    for (uint32_t next = *skill + 1; next <= 3432; ++next) {
        const ConstSkillData* data = ConstSkillGetData(next);
        if (data->chapter == chapter && data->profession == profession && data->small[3] == 1) {
            *skill = *id = next;
            return 1;
        }
    }
    return 0;
}

// ---- Targets ----
static bool CharIsCharacterAgent(uint32_t agent) {
    uint32_t agentDef;
    uintptr_t owner;
    return AgentGetDefInfo(agent, &agentDef, &owner) && agentDef == QV_AGENTDEF_CHAR;
}

static bool CharIsPartyMember(const CharCliCharacter* target) {
    const CharCliOuterProcs& outer = CharCliOuter();
    // Clearing the base bits leaves the player number that the party lookup takes; other
    // characters are looked up by agent.
    if (target->IsPlayer())
        return outer.PartyCliFindMemberByPlayer(0, target->m_class & ~CHAR_CLASS_BASE_MASK) != 0;
    return outer.PartyCliFindMemberByAgent(0, target->m_agent) != 0;
}

// Returns non-zero when the target suits the type. An agent that isn't a character is refused for
// any type, while a zero target or a missing controlled character is an assertion failure.
uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent) {
    ASSERT_TEXT(targetAgent, "targetAgent");
    if (!CharIsCharacterAgent(targetAgent))
        return 0;
    const uint32_t controlledAgent = CharCliAgentGetControlled();
    ASSERT_TEXT(controlledAgent, "controlledAgent");
    ASSERT_TEXT(CharIsCharacterAgent(controlledAgent), "agentDef == QV_AGENTDEF_CHAR");
    const CharCliCharacter* target = CharCliCharacterFind(targetAgent);
    const uint32_t allegiance = CharCliAgentGetAllegiance(targetAgent);
    // Allegiance 3 is the one value that counts as hostile here.
    const bool friendly = allegiance != 3;
    const uint32_t flags = CharCliAgentGetClassData(targetAgent)[4];
    const bool dead = target->m_status & CHAR_STATUS_DEAD;
    const bool self = targetAgent == controlledAgent;
    switch (targetType) {
        case 0:
            return !dead && self;
        case 1:
            return !dead;
        case 2:
            return !dead && !self;
        case 3:
            return friendly && !dead;
        case 4:
            return friendly && !dead && !self;
        case 5:
        case 16:
            return !friendly && !dead;
        case 6:
            // The party lookup comes last, so it runs just for a dead target other than the
            // controlled character.
            return dead && !self && CharIsPartyMember(target);
        case 7:
            // The pets facet is not here yet: no dead pet of the controlled agent is known.
            return 0;
        case 8:
        case 10:
            return 0;
        case 9:
            return !dead && (flags & 0x200);
        case 11:
            // Status bit 4 means something only on a dead character: a live one is refused.
            return dead && !(target->m_status & 4) && (flags & 8);
        case 12:
            return !dead && target->IsPlayer();
        case 13:
            return !dead && target->IsPlayer() && !self;
        case 14:
            return friendly && !dead && (flags & 0x100);
        case 15:
            return friendly && dead && !self;
        case 18:
            return friendly && !dead && (flags & 0x4000);
        case 19:
            return !dead && (flags & 0x4000);
        // Type 17 has no case, so it ends here with the unknown numbers.
        default:
            ASSERT_NO_CASE(targetType);
            return 0;
    }
}

void CharCliFaceAgent(CharCliCharacter* character, uint32_t agent) {
    if (!AgentIsValid(agent) || (character->m_flags & CharCliCharacter::FLAG_NO_TURN))
        return;
    AgentPoint own, other;
    AgentGetPosition(&own, character->m_agent);
    AgentGetPosition(&other, agent);
    // Two agents at the same point give no direction; atan2 would return 0 and turn the character
    // to that angle.
    if (own.x == other.x && own.y == other.y)
        return;
    // The arguments are the y and then the x difference, giving radians from the positive x axis:
    // a target straight along positive y yields about 1.571.
    AgentRotateTo(character->m_agent, std::atan2(other.y - own.y, other.x - own.x), CHAR_TURN_RATE,
                  0);
}

// The per-code entries of the agent-view API: each queues one action or effect on the agent's
// character view with its words in the order the action and effect tables give them. What a code
// does when it plays is the action queue's and the effects' business.
#include <algorithm>
#include <bit>

#include "base/rtl/Assert.h"
#include "qv/agentview/AvInt.h"

// Codes without parameters hand over an empty word list, so the code number alone tells the queue
// what to play. No lookup of the view happens here; the agent id goes straight to
// AvCharQueueAction.
void AvCharAction0(uint32_t agent) {
    AvCharQueueAction(agent, 0, {});
}

void AvCharAction1(uint32_t agent) {
    AvCharQueueAction(agent, 1, {});
}

void AvCharAction2(uint32_t agent) {
    AvCharQueueAction(agent, 2, {});
}

// The projectile streak word stays 0; the alternate mark is added as the action is queued.
void AvCharAction3(uint32_t agent, uint32_t target, uint32_t value) {
    AvCharQueueAction(agent, 3, {target, 0, value});
}

// The position of a word is its meaning: the queue gets bare numbers, so swapping two of them here
// would still compile and play wrongly.
void AvCharAction5(uint32_t agent, uint32_t animId, uint32_t flags, uint32_t variant) {
    AvCharQueueAction(agent, 5, {animId, flags, variant});
}

void AvCharAction6(uint32_t agent, uint32_t a, uint32_t b) {
    AvCharQueueAction(agent, 6, {a, b});
}

void AvCharAction7(uint32_t agent, uint32_t a, uint32_t b) {
    AvCharQueueAction(agent, 7, {a, b});
}

void AvCharAction8(uint32_t agent, uint32_t a, uint32_t b) {
    AvCharQueueAction(agent, 8, {a, b});
}

// The agent must have a character view by now. AvCharRefreshWeapons checks for one before it
// calls, and calls this just for slots that hold an item.
void AvCharAction9(uint32_t agent, uint32_t slot, uint32_t itemId) {
    ASSERT(AvManagerFindChar(agent) && "agent");
    AvCharQueueAction(agent, 9, {slot, itemId});
}

// The words are 32-bit integers, so the floats travel as their bit patterns, not as rounded
// numbers: a flight of 1.0 s is queued as 0x3f800000. The reader has to bit_cast them back.
void AvCharAction11(uint32_t agent, const AgentPoint& target, float flightSeconds,
                    uint32_t effectId, uint32_t targetAgent) {
    AvCharQueueAction(
        agent, 11,
        {std::bit_cast<uint32_t>(target.x), std::bit_cast<uint32_t>(target.y),
         uint32_t(target.plane), std::bit_cast<uint32_t>(flightSeconds), effectId, targetAgent});
}

void AvCharAction12(uint32_t agent, uint32_t key) {
    AvCharQueueAction(agent, 12, {key});
}

void AvCharAction13(uint32_t agent) {
    AvCharQueueAction(agent, 13, {});
}

void AvCharAction15(uint32_t agent) {
    AvCharQueueAction(agent, 15, {});
}

void AvCharAction17(uint32_t agent) {
    AvCharQueueAction(agent, 17, {});
}

void AvCharAction18(uint32_t agent) {
    AvCharQueueAction(agent, 18, {});
}

void AvCharAction19(uint32_t agent) {
    AvCharQueueAction(agent, 19, {});
}

void AvCharAction21(uint32_t agent, uint32_t target, uint32_t word, uint32_t skillId) {
    AvCharQueueAction(agent, 21, {target, word, skillId});
}

void AvCharAction22(uint32_t agent) {
    AvCharQueueAction(agent, 22, {});
}

void AvCharAction23(uint32_t agent) {
    AvCharQueueAction(agent, 23, {});
}

// The time goes as its bit pattern; a plain conversion would turn 0.5 s into 0.
void AvCharAction24(uint32_t agent, float seconds) {
    AvCharQueueAction(agent, 24, {std::bit_cast<uint32_t>(seconds)});
}

void AvCharAction25(uint32_t agent, uint32_t target, uint32_t skillId) {
    AvCharQueueAction(agent, 25, {target, skillId});
}

// The counterpart of action 9 for one slot. It too needs an existing view, and
// AvCharRefreshWeapons queues it for both slots when asked to clear.
void AvCharAction27(uint32_t agent, uint32_t slot) {
    ASSERT(AvManagerFindChar(agent) && "agentPtr");
    AvCharQueueAction(agent, 27, {slot});
}

// One effect serves both ways: the second word tells whether the aura goes on or off.
void AvCharEffect0(uint32_t agent, uint32_t auraId, uint32_t on) {
    AvCharQueueEffect(agent, CHAR_EFFECT_AURA, {auraId, on});
}

void AvCharEffect1(uint32_t agent) {
    AvCharQueueEffect(agent, CHAR_EFFECT_SHAKE, {});
}

void AvCharEffect3(uint32_t agent, uint32_t stance) {
    AvCharQueueEffect(agent, CHAR_EFFECT_STANCE, {stance});
}

void AvCharEffect4(uint32_t agent, uint32_t number) {
    AvCharQueueEffect(agent, CHAR_EFFECT_ENERGY_GAIN, {number});
}

void AvCharEffect5(uint32_t agent, uint32_t colour, uint32_t number) {
    AvCharQueueEffect(agent, CHAR_EFFECT_COLOURED_NUMBER, {colour, number});
}

// The level shows with its ghost when the effect plays; the stored data takes it at once.
void AvCharQueueLevel(uint32_t agent, uint8_t level) {
    AvCharDataGet(agent)->level = level;
    AvCharQueueEffect(agent, CHAR_EFFECT_LEVEL, {level});
}

void AvCharEffect7(uint32_t agent, uint32_t attacker, uint32_t result) {
    AvCharQueueEffect(agent, CHAR_EFFECT_ATTACK_RESULT, {attacker, result});
}

void AvCharEffect8(uint32_t agent, uint32_t category) {
    AvCharQueueEffect(agent, CHAR_EFFECT_ALLEGIANCE, {category});
}

void AvCharEffect9(uint32_t agent, uint32_t attachTo, uint32_t effectId) {
    AvCharQueueEffect(agent, CHAR_EFFECT_GHOST, {attachTo, effectId});
}

void AvCharEffect13(uint32_t agent, uint32_t word, uint32_t value) {
    AvCharQueueEffect(agent, CHAR_EFFECT_NUMBER, {word, value});
}

// The effect belongs to no character, so it is queued under agent 0 and carries its own place.
void AvQueueGlobalEffect(const AgentPoint& at, uint32_t word, uint32_t effectId, uint32_t scale,
                         uint32_t flags) {
    // The plane keeps its low 16 bits and the flags their low 8. The scale is clamped instead of
    // masked: 300 becomes 255, where a mask would leave 44 and shrink a large effect.
    AvCharQueueEffect(0, CHAR_EFFECT_GLOBAL_GHOST,
                      {word, effectId, std::bit_cast<uint32_t>(at.x), std::bit_cast<uint32_t>(at.y),
                       uint32_t(at.plane) & 0xFFFF, std::min(scale, 255u), flags & 0xFF});
}

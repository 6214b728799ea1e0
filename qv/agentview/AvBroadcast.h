// qv/agentview/AvBroadcast.h: the UI broadcasts of the agent views (FrameMsgBroadcast) and what
// travels with each (engine/frame/FrameBroadcast.h).
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

enum : uint32_t {
    AV_MSG_VIEW_CREATED = 0x10000007,
    AV_MSG_VIEW_DESTROYED = 0x10000008,
    AV_MSG_STATUS = 0x10000009,
    AV_MSG_STANCE = 0x1000000a,
    AV_MSG_DAMAGE = 0x1000000b,
    AV_MSG_TEXT = 0x1000000d,
    AV_MSG_FLOAT_TEXT_END = 0x1000000e,
    AV_MSG_NUMBER = 0x1000000f,
    AV_MSG_NUMBER_MODEL_END = 0x10000010,
    AV_MSG_EFFECT_TEXT = 0x10000011,
    AV_MSG_TEXT_MODEL_END = 0x10000012,
    AV_MSG_LEVEL = 0x10000014,
    AV_MSG_ANIM_MONITOR = 0x10000015,
    AV_MSG_TAG_ADDED = 0x10000019,
    AV_MSG_TAG_REMOVED = 0x1000001a,
    AV_MSG_TAG_CHANGED = 0x1000001b,
    AV_MSG_MARKER_UPDATE = 0x1000001c,
    AV_MSG_PROFESSIONS = 0x1000001d,
    AV_MSG_HIDDEN_NUMBER = 0x1000001f,
    AV_MSG_SELECTION = 0x10000020,
    AV_MSG_FOCUS = 0x10000022,
    AV_MSG_SKILL_CANCELED = 0x10000023,
    AV_MSG_ACTION_DONE = 0x10000024,
    AV_MSG_CAST_ENDED = 0x10000026,
    AV_MSG_SKILL_TIMES = 0x10000027,
    AV_MSG_FOCUS_MARKER = 0x1000006f,
    AV_MSG_SHAKE = 0x10000072,
    AV_MSG_DYING_SHOWN = 0x1000008b,
    AV_MSG_RISEN = 0x1000008c,
    AV_MSG_ITEM_PICKED_UP = 0x100000f4,
};

// An agent, alone in the payload word.
using AvMsgAgent = uint32_t;

// The reported status bits of an agent and which of them changed.
struct AvMsgStatus {
    uint32_t agent;
    uint32_t status;
    uint32_t changed;
};
static_assert(sizeof(AvMsgStatus) == 12);

struct AvMsgStance {
    uint32_t agent;
    uint32_t stance;
};
static_assert(sizeof(AvMsgStance) == 8);

// Damage the player's side took: the points (positive) and the skill that dealt them, or 0.
struct AvMsgDamage {
    uint32_t damage;
    uint32_t skill;
};
static_assert(sizeof(AvMsgDamage) == 8);

// A floating text over an agent; each member is a whole pointer-sized word.
struct AvMsgText {
    uintptr_t agent;
    uintptr_t kind;
    const char16_t* text;
    uintptr_t colour;
    uintptr_t form;
    uintptr_t extra;
};
static_assert(sizeof(AvMsgText) == 6 * sizeof(void*));

// A floating number or effect text over an agent.
struct AgentFloatText {
    uint32_t agent;
    uint32_t extra;
    const char16_t* text;
    uint32_t colour;
    uint32_t form;
    uint32_t unused;
    uint32_t skillId;
    uint32_t style;
    uint32_t sourceAgent;
    int32_t amount;
};
static_assert(sizeof(AgentFloatText) == 32 + 2 * sizeof(void*));

struct AvMsgLevel {
    uint32_t agent;
    uint32_t level;
};
static_assert(sizeof(AvMsgLevel) == 8);

// The animation monitor's report (its window is not built yet).
struct AvMsgAnimReport {
    uint32_t words[4];
};
static_assert(sizeof(AvMsgAnimReport) == 16);

// An agent's name tag, shown or changed (also handed on to the tag as AV_MSG_MARKER_UPDATE).
struct AgentTagMsg {
    uint32_t agent;
    uint32_t full[2];
    const char16_t* text;
    int32_t style;
    uint32_t colour;
    uint32_t extra;
    uint32_t highlighted;
    const char16_t* secondText;
    uint32_t secondColour;
    uint32_t secondExtra;
};
static_assert(sizeof(AgentTagMsg) == 40 + 2 * sizeof(void*));

struct AvMsgProfessions {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};
static_assert(sizeof(AvMsgProfessions) == 12);

// A number dealt to an agent the player does not see: its colour and how many there were.
struct AvMsgHiddenNumber {
    uint32_t colour;
    uint32_t count;
};
static_assert(sizeof(AvMsgHiddenNumber) == 8);

// The new target, auto-target and manual selection, each with whether it changed.
struct AvMsgSelection {
    uint32_t target;
    uint32_t targetChanged;
    uint32_t autoTarget;
    uint32_t autoChanged;
    uint32_t manual;
    uint32_t manualChanged;
};
static_assert(sizeof(AvMsgSelection) == 24);

// A skill an agent canceled or finished.
struct AvMsgSkill {
    uint32_t agent;
    uint32_t skill;
};
static_assert(sizeof(AvMsgSkill) == 8);

// A skill's warm-up: the time done and the time it takes.
struct AvMsgSkillTimes {
    uint32_t agent;
    uint32_t skill;
    float done;
    float target;
};
static_assert(sizeof(AvMsgSkillTimes) == 16);

// The marker the camera looks at and the character client's four words of it.
struct AvMsgFocusMarker {
    uint32_t marker;
    uint32_t words[4];
};
static_assert(sizeof(AvMsgFocusMarker) == 20);

// A camera shake from an agent, fading with the distance to the focus agent.
struct AvMsgShake {
    float amplitude;
    float seconds;
    uint32_t agent;
};
static_assert(sizeof(AvMsgShake) == 12);

using AvMsgItem = uint32_t;

FRAME_BROADCAST_PAYLOAD(AV_MSG_VIEW_CREATED, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_VIEW_DESTROYED, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_STATUS, AvMsgStatus);
FRAME_BROADCAST_PAYLOAD(AV_MSG_STANCE, AvMsgStance);
FRAME_BROADCAST_PAYLOAD(AV_MSG_DAMAGE, AvMsgDamage);
FRAME_BROADCAST_PAYLOAD(AV_MSG_TEXT, AvMsgText);
FRAME_BROADCAST_PAYLOAD(AV_MSG_FLOAT_TEXT_END, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_NUMBER, AgentFloatText);
FRAME_BROADCAST_PAYLOAD(AV_MSG_NUMBER_MODEL_END, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_EFFECT_TEXT, AgentFloatText);
FRAME_BROADCAST_PAYLOAD(AV_MSG_TEXT_MODEL_END, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_LEVEL, AvMsgLevel);
FRAME_BROADCAST_PAYLOAD(AV_MSG_ANIM_MONITOR, AvMsgAnimReport);
FRAME_BROADCAST_PAYLOAD(AV_MSG_TAG_ADDED, AgentTagMsg);
FRAME_BROADCAST_PAYLOAD(AV_MSG_TAG_REMOVED, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_TAG_CHANGED, AgentTagMsg);
FRAME_BROADCAST_PAYLOAD(AV_MSG_MARKER_UPDATE, AgentTagMsg);
FRAME_BROADCAST_PAYLOAD(AV_MSG_PROFESSIONS, AvMsgProfessions);
FRAME_BROADCAST_PAYLOAD(AV_MSG_HIDDEN_NUMBER, AvMsgHiddenNumber);
FRAME_BROADCAST_PAYLOAD(AV_MSG_SELECTION, AvMsgSelection);
FRAME_BROADCAST_PAYLOAD(AV_MSG_FOCUS, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_SKILL_CANCELED, AvMsgSkill);
FRAME_BROADCAST_PAYLOAD(AV_MSG_ACTION_DONE, AvMsgSkill);
FRAME_BROADCAST_PAYLOAD(AV_MSG_CAST_ENDED, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_SKILL_TIMES, AvMsgSkillTimes);
FRAME_BROADCAST_PAYLOAD(AV_MSG_FOCUS_MARKER, AvMsgFocusMarker);
FRAME_BROADCAST_PAYLOAD(AV_MSG_SHAKE, AvMsgShake);
FRAME_BROADCAST_PAYLOAD(AV_MSG_DYING_SHOWN, AvMsgAgent);
FRAME_BROADCAST_PAYLOAD(AV_MSG_RISEN, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(AV_MSG_ITEM_PICKED_UP, AvMsgItem);

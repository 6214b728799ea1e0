// qv/ui/game/controls/GmCtlSkillCard.h: the small controls the skill windows combine with the
// skill image: the skill card (icon, name, tag, description and costs; the skill lists' drag
// source), the skill statistic (one cost's icon and value), the skill progress (an icon over an
// action bar, for activations) with its flashes, and the edit box that gives up the keyboard
// focus. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// A skill dragged from a window: drag kind 8, hotKey 8 when it comes from a skill list.
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
constexpr uint32_t GM_SKILL_DRAG_FROM_LIST = 8;
struct GmSkillDrag {
    uint32_t skill;
    uint32_t agent;
    uint32_t hotKey;
};
static_assert(sizeof(GmSkillDrag) == 12);

// Skill card messages, flags and notifications to its parent.
enum : uint32_t {
    GM_SKILL_CARD_MSG_SET_AGENT = 70,   // FrameMsgWord agent whose ranks fill in (0: the range)
    GM_SKILL_CARD_MSG_SET_FLAGS = 71,   // FrameMsgWord GM_SKILL_CARD_FLAG_*
    GM_SKILL_CARD_MSG_SET_SKILL = 72,   // FrameMsgWord skill, 0 none
    GM_SKILL_CARD_FLAG_DESATURATE = 0x1,
    GM_SKILL_CARD_FLAG_TAG_FIRST = 0x2,    // tag text 903
    GM_SKILL_CARD_FLAG_TAG_SECOND = 0x4,   // tag text 904
    GM_SKILL_CARD_NOTIFY_DRAG_SIZE = 6,    // p1: Vector2* the drag image's size, preset 56 x 56
    GM_SKILL_CARD_NOTIFY_DRAG_ALLOW = 7,   // p1: uint32_t* the parent sets nonzero to allow
};
uint32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Skill statistic kinds; the create parameter is a GmSkillStatCreate.
enum : uint32_t {
    GM_SKILL_STAT_ADRENALINE = 1,
    GM_SKILL_STAT_ENERGY = 3,
    GM_SKILL_STAT_SACRIFICE = 4,
    GM_SKILL_STAT_ACTIVATION = 5,
    GM_SKILL_STAT_RECHARGE = 6,
    GM_SKILL_STAT_UPKEEP = 7,
    GM_SKILL_STAT_VALUE = 9,   // the number the tooltip shows (SKILL_FLAG_TOOLTIP_VALUE)
    GM_SKILL_STAT_KINDS = 10,
};
struct GmSkillStatCreate {
    uint32_t skill;
    uint32_t kind;
};
uint32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Whether skill has the cost of the kind (adrenaline, energy, sacrifice, the tooltip's value,
// recharge, activation or upkeep).
bool GmSkillHasStat(uint32_t skill, uint32_t kind);
// The kinds skill shows, in the card's order of children 1 to 4 (GM_SKILL_STAT_KINDS: none):
// energy or adrenaline, activation, recharge, then upkeep, sacrifice or the tooltip's value.
void GmSkillStatGetKinds(uint32_t skill, uint32_t kinds[4]);

// Skill progress messages; style GM_SKILL_PROGRESS_STYLE_PLAIN leaves out the icon and flashes.
// The parent hears its children's notification 5 as 7 and the bar's 6 as 6.
enum : uint32_t {
    GM_SKILL_PROGRESS_STYLE_PLAIN = 0x1000,
    GM_SKILL_PROGRESS_MSG_FINISHED = 70,
    GM_SKILL_PROGRESS_MSG_FINISHED_AT_ONCE = 71,   // the bar shown full
    GM_SKILL_PROGRESS_MSG_INTERRUPTED = 72,
    GM_SKILL_PROGRESS_MSG_GET_SKILL = 73,   // out u32*
    GM_SKILL_PROGRESS_MSG_SET_SKILL = 74,   // FrameMsgWord skill
    GM_SKILL_PROGRESS_MSG_START = 75,       // const float* seconds of activation
};
uint32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* payload, void* out);

// A flash of sliced art over a frame: it fades in to its peak opacity, then out (an infinite
// fade-out time keeps it).
struct GmSkillFlashCreate {
    uint32_t art;
    float fadeIn;
    float peak;
    float fadeOut;
};
uint32_t GmCtlSkillFlashProc(const FrameMsgHdr* hdr, void* payload, void* out);

// An edit box that drops the keyboard focus on its notifications 9, 10 and 11, unless its class
// flags 1, 2 or 4 keep it.
uint32_t GmCtlEditNoFocusProc(const FrameMsgHdr* hdr, void* payload, void* out);

// qv/ui/game/controls/GmTipSkill.h: the tooltip of a skill: its name and cost statistics in a band,
// its description below at the rank that applies, and an optional hint about a hero's use of
// it. Frames set it as their tip (FrameSetTip with a copied TipSkillMsgCreate). Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct TipSkillMsgCreate {
    enum : uint32_t {
        FLAG_SHOW_DISABLE_AI_HINT = 1,   // text 54515
        FLAG_SHOW_ENABLE_AI_HINT = 2,    // text 56680; never with the first
    };
    enum : uint32_t {
        POWER_AGENT = 0,   // at the rank of agent
        POWER_RANGE = 1,   // over the default rank range
        POWER_RANK = 2,    // at rank
    };
    uint32_t skill;   // nonzero
    uint32_t flags;
    uint32_t powerType;
    uint32_t agent;
    uint32_t rank;
};
static_assert(sizeof(TipSkillMsgCreate) == 20);

uint32_t GmTipSkillProc(const FrameMsgHdr* hdr, void* payload, void* out);

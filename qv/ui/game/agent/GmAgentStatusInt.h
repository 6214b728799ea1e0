// qv/ui/game/agent/GmAgentStatusInt.h: what the status bar, its dots and the target frame share
// inside qv/ui/game/agent, and the numbers a bar shows for a stat record.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameImgList.h"
#include "qv/agentview/Av.h"

enum : uint32_t {
    GM_CORE_ACTION_MSG_SET_AGENT = 70,   // value: the target agent
    GM_AGENT_DOT_MSG_SET_AGENT = 70,     // value: agent id, 0 for none
};

// What a stat bar shows of 2048: the filled part, the marker, and on the HUD the number and the
// signed count of rate arrows.
struct GmAgentStatusBar {
    uint32_t value;
    uint32_t marker;
    bool labelled;
    uint32_t label;
    int32_t arrows;
};
// cap below 1 stops the bar and its marker at that fraction; a label never falls below
// minimumLabel unless the agent is dead.
GmAgentStatusBar GmAgentStatusBarValues(const AvCharStat& stat, float divisor,
                                        uint32_t minimumLabel, float cap, bool hud);

// A class's list of side x side images cut from an art file of artW x artH: made when the class is
// first used, released with it (HandleReleaseAndClear).
void GmAgentImagesMake(HFrameImageList* list, uint32_t art, uint32_t side, uint32_t artW,
                       uint32_t artH);

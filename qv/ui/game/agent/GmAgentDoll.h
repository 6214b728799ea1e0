// qv/ui/game/agent/GmAgentDoll.h: the agent doll, a character doll that shows one agent (the
// player, a hero, a pet or any agent with a view), dresses it from the agent's equipment and
// follows its changes; the commanders and rosters drive it with the messages below, never with the
// inner doll's own. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000,   // the inner doll draws its background
    GM_AGENT_DOLL_STYLE_FRAME_ART = 0x2000,        // a frame-art child around it
    GM_AGENT_DOLL_STYLE_NAME_TIP = 0x4000,         // the agent's name as the doll's tooltip
};

enum : uint32_t {
    GM_AGENT_DOLL_CHILD_FRAME_ART = 0,
    GM_AGENT_DOLL_CHILD_DOLL = 1,
    GM_AGENT_DOLL_CHILD_OVERLAY = 2,   // the highlights, made on first use
};

enum : uint32_t {
    GM_AGENT_DOLL_MSG_SET_AGENT = 84,     // value: agent id, 0 for none
    GM_AGENT_DOLL_MSG_BACKGROUND = 85,    // const u32[2] {ARGB, snap}; needs the background style
    GM_AGENT_DOLL_MSG_HIGHLIGHT = 86,     // value: the first highlight on or off
    GM_AGENT_DOLL_MSG_HIGHLIGHT_2 = 87,   // value: the second highlight on or off
    GM_AGENT_DOLL_MSG_SET_CONTROL = 88,   // const GmDollControl*
    GM_AGENT_DOLL_MSG_SET_EMBLEM = 89,    // const u32[7] emblem record (copied), or null
    GM_AGENT_DOLL_MSG_SET_FRAMING = 90,   // const u32[2] {framing row, snap}
};

// The highlights' frame art: the first drawn over the doll, the second behind it.
enum : uint32_t {
    GM_AGENT_DOLL_ART_HIGHLIGHT = 265544,
    GM_AGENT_DOLL_ART_HIGHLIGHT_2 = 257163,
};

// Notifications to the parent: the inner doll was pressed (p1: const FrameMouseMsg*) or hovered
// (p1: the hover word).
enum : uint32_t {
    GM_AGENT_DOLL_NOTIFY_PRESSED = 8,
    GM_AGENT_DOLL_NOTIFY_HOVER = 9,
};

uint32_t GmAgentDollProc(const FrameMsgHdr* hdr, void* payload, void* out);

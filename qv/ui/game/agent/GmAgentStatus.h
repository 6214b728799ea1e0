// qv/ui/game/agent/GmAgentStatus.h: the agent status bar (an agent's health and energy bars, its
// name, condition dots and combo) and the target frame that shows the selected agent in one. The
// game view makes both as HUD children; the commanders and party rows hold status bars of their
// own. Game view thread; each follows the agent views' broadcasts.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    AGENT_STATUS_STYLE_NO_DOT = 0x1000,
    AGENT_STATUS_STYLE_PROPORTIONAL = 0x2000,   // bar thickness 8 % of its length
    AGENT_STATUS_STYLE_SHOW_ACTION = 0x4000,
    AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000,   // hover and selected highlights, a yellow name
    AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000,
    AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000,
    AGENT_STATUS_STYLE_TRACK_PRESENCE = 0x40000,   // greyed while the agent has no view
    AGENT_STATUS_STYLE_HUD = 0x80000,              // bars only, with numbers and rate arrows
    AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000,
    AGENT_STATUS_STYLE_ALTERNATE = 0x200000,
    AGENT_STATUS_STYLE_FULL_WHEN_ABSENT = 0x400000,
};

enum : uint32_t {
    GM_AGENT_STATUS_MSG_SET_AGENT = 70,         // value: agent id, 0 for none
    GM_AGENT_STATUS_MSG_ENABLE = 71,            // value: 0 disables
    GM_AGENT_STATUS_MSG_SET_PLAYER = 72,        // value: player id
    GM_AGENT_STATUS_MSG_SET_SELECTED = 73,      // value
    GM_AGENT_STATUS_MSG_SET_NAME = 74,          // coded text of the name line
    GM_AGENT_STATUS_MSG_SET_PROFESSIONS = 75,   // const GmAgentProfessions*
    GM_AGENT_STATUS_NOTIFY_SELECTED = 6,        // p1: 1
};

enum : uint32_t {
    GM_AGENT_STATUS_CHILD_ACTION = 0,
    GM_AGENT_STATUS_CHILD_READY = 1,
    GM_AGENT_STATUS_CHILD_NAME = 2,
    GM_AGENT_STATUS_CHILD_HEALTH = 3,
    GM_AGENT_STATUS_CHILD_ENERGY = 4,
    GM_AGENT_STATUS_CHILD_DOTS = 5,
};

// Art of the bars' marks: four condition dots and three combo states (16 x 16 cells of 32 x 32),
// the ready mark (32 x 32 cells of 128 x 32) and the target frame's close button (16 x 16 cells
// of 64 x 16).
enum : uint32_t {
    GM_AGENT_ART_DOTS = 265640,
    GM_AGENT_ART_COMBO = 265641,
    GM_AGENT_ART_READY = 265642,
    GM_AGENT_ART_CLOSE = 265643,
};

uint32_t GmAgentStatusProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentStatusReadyProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, void* payload, void* out);

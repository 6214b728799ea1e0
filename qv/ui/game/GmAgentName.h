// qv/ui/game/GmAgentName.h: the agent name label (an agent's name over its profession-and-level
// line) that the party labels, rosters and commanders show, and the text of that line. Game view
// thread; the label follows its agent's changes through the agent views' broadcasts.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    GM_AGENT_NAME_STYLE_NO_LEVEL = 0x1000,    // the profession line leaves the level out
    GM_AGENT_NAME_STYLE_NO_NAME = 0x2000,     // the profession line alone
    GM_AGENT_NAME_STYLE_DIM = 0x4000,         // drawn at half opacity
    GM_AGENT_NAME_STYLE_CHARACTER = 0x8000,   // named as a character whatever the view's kind
};

enum : uint32_t {
    GM_AGENT_NAME_MSG_SET_AGENT = 70,         // value: agent id, 0 for none
    GM_AGENT_NAME_MSG_SET_COLOR = 71,         // const u32*: both lines' colour
    GM_AGENT_NAME_MSG_SET_LIVE = 72,          // value: 0 freezes the texts, nonzero refreshes them
    GM_AGENT_NAME_MSG_SET_EFFECTS = 73,       // value: both lines' markup effects
    GM_AGENT_NAME_MSG_SET_PLAYER = 74,        // value: player id, 0 for none
    GM_AGENT_NAME_MSG_SET_NAME = 75,          // coded text of the name line
    GM_AGENT_NAME_MSG_SET_PROFESSIONS = 76,   // const GmAgentProfessions*
};

struct GmAgentProfessions {
    uint32_t primary;
    uint32_t secondary;
    int32_t level;   // -1: none
};
static_assert(sizeof(GmAgentProfessions) == 12);

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, void* payload, void* out);

// "W/Mo 20": professions by their short forms (0 for none) and the level (-1 for none). The coded
// text lives in the text system's scratch buffers.
const char16_t* GmAgentProfessionText(uint32_t primary, uint32_t secondary, int32_t level);
// The same for an agent's professions, with its level when asked.
const char16_t* GmAgentProfessionTextById(uint32_t agent, bool withLevel);

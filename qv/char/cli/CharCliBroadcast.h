// qv/char/cli/CharCliBroadcast.h: the UI broadcasts of the character client (FrameMsgBroadcast).
// Those with a declared payload (FRAME_BROADCAST_PAYLOAD, engine/frame/FrameBroadcast.h) are sent
// and read through it; the others' payloads are still described by the comments beside them.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

enum : uint32_t {
    UI_MSG_AGENT_TEXT = 0x1000000c,   // CharCliAgentText
    UI_MSG_AGENT_INIT_REPORTING = 0x10000013,
    UI_MSG_AGENT_SAYS = 0x10000017,   // CharCliAgentSays
    UI_MSG_MONOLOGUE_END = 0x10000018,
    UI_MSG_AGENT_NAME = 0x1000001e,
    UI_MSG_CHAR_CONTROLLED = 0x10000021,
    UI_MSG_AGENT_VALUE_48 = 0x10000025,
    UI_MSG_SERVER_TEXT = 0x10000028,           // the text itself, by value
    UI_MSG_TEXT_LINE = 0x10000029,             // CharCliTextLine
    UI_MSG_ACCOUNT_CREATED = 0x1000002a,       // const CharCliAccountData*
    UI_MSG_ACCOUNT_NAME = 0x1000002b,          // const CharCliAccountData*
    UI_MSG_ACCOUNT_VALUES = 0x1000002c,        // const CharCliAccountData*
    UI_MSG_ATTRIB_LIST_REMOVED = 0x1000002d,   // {agent, attribute}
    UI_MSG_ATTRIB_POINTS = 0x1000002e,         // {agent, points}
    UI_MSG_ATTRIB_POINTS_MAX = 0x1000002f,     // {agent, value}
    UI_MSG_ATTRIB_CHANGED = 0x10000030,        // {agent, pointer to the CharCliAttrib}
    UI_MSG_BUNDLE_TAKEN = 0x10000031,
    UI_MSG_BUNDLE_DROPPED = 0x10000032,
    UI_MSG_SERVER_VALUE_SCALED = 0x10000034,   // {b, f32 a / 5}
    UI_MSG_SERVER_VALUE_111 = 0x10000035,      // {value}
    UI_MSG_AGENT_SET_ADDED = 0x10000036,       // {agent}
    UI_MSG_AGENT_GONE = 0x10000037,
    UI_MSG_HERO_ACTIVATED = 0x10000038,      // the new CharCliHeroActive
    UI_MSG_HERO_ADDED = 0x10000039,          // the new CharCliHeroData
    UI_MSG_HERO_AI_MODE = 0x1000003a,        // the CharCliHeroActive
    UI_MSG_HERO_DEACTIVATED = 0x1000003b,    // a copy of the removed CharCliHeroActive
    UI_MSG_HERO_DISABLED = 0x1000003c,       // the CharCliHeroData
    UI_MSG_HERO_ENABLED = 0x1000003d,        // the CharCliHeroData
    UI_MSG_HERO_VALUE = 0x1000003e,          // the CharCliHeroData
    UI_MSG_HERO_TARGET = 0x1000003f,         // the CharCliHeroActive
    UI_MSG_AGENT_EVENT_FLAGS = 0x10000040,   // {agent, value & 1, value & 2}
    UI_MSG_AGENT_EVENT = 0x10000041,         // {agent}
    UI_MSG_AGENT_EVENT_VALUE = 0x10000042,   // {agent, value}
    UI_MSG_AGENT_EVENT_3 = 0x10000043,       // no payload, likewise 0x10000044, 0x10000045
    UI_MSG_MERCENARY_ROSTER = 0x10000044,
    UI_MSG_AGENT_PAIR = 0x10000046,
    UI_MSG_MORALE = 0x10000047,
    UI_MSG_GROUP_CHANGED = 0x10000048,
    UI_MSG_PET_ADDED = 0x10000049,
    UI_MSG_PET_REMOVED = 0x1000004a,
    UI_MSG_PET_AI_MODE = 0x1000004b,
    UI_MSG_PET_TARGET = 0x1000004c,
    UI_MSG_SECONDARY_BITS = 0x1000004d,
    UI_MSG_PROFESSIONS = 0x1000004e,   // {agent}: the character's professions or bar
    UI_MSG_CHAR_STOPPED = 0x1000004f,
    UI_MSG_SKILL_INV_ADDED = 0x10000051,       // {skill, copy, -1}
    UI_MSG_LISTS_SWAPPED = 0x10000052,         // CharCliListsSwapped
    UI_MSG_SKILL_CAPTURE = 0x10000053,         // no payload
    UI_MSG_SKILL_REPLACED = 0x10000054,        // {target skill}
    UI_MSG_BUFF_TARGET_ADDED = 0x10000055,     // {target agent, pointer to the CharCliBuffTarget}
    UI_MSG_BUFF_EXTENDED = 0x10000056,         // {buff id, value, f32 duration}
    UI_MSG_BUFF_TARGET_REMOVED = 0x10000057,   // the buff id by value
    UI_MSG_ADRENALINE_GAINED = 0x10000058,     // {agent, f32 25.0}
    UI_MSG_ADRENALINE_SHOWN = 0x10000059,      // {agent}
    UI_MSG_HOTKEY_TOGGLE = 0x1000005a,         // {agent, slot, bit}
    UI_MSG_HOTKEY_PENDING = 0x1000005b,        // {agent, skill, copy, 1 added / 0 removed}
    UI_MSG_HOTKEY_ACTIVE = 0x1000005c,         // {agent, skill, copy, 1 / 0}
    UI_MSG_HOTKEY_RECHARGE = 0x1000005d,       // {agent, skill, copy, f32 total, f32 left}
    UI_MSG_HOTKEY_BAR = 0x1000005e,            // {agent}
    UI_MSG_SKILL_INV_BITS = 0x1000005f,        // no payload
    UI_MSG_SKILL_INV_REMOVED = 0x10000060,     // {skill, copy}
    UI_MSG_SEALED_SEED = 0x10000061,           // the seed, by value
    UI_MSG_BUFF_SOURCE_ADDED = 0x10000062,     // {source agent, pointer to the CharCliBuffSource}
    UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063,   // {source agent, buff id}
    UI_MSG_PLAYER_TITLE = 0x10000064,
    UI_MSG_TITLE = 0x10000065,
    UI_MSG_STAT = 0x10000066,
    UI_MSG_FACTION0 = 0x10000067,
    UI_MSG_FACTION1 = 0x10000068,
    UI_MSG_FACTION3 = 0x10000069,
    UI_MSG_FACTION2 = 0x1000006a,
    UI_MSG_VISIBILITY = 0x1000006b,
    UI_MSG_SERVER_VALUE_PAIR = 0x1000006c,       // {a, b}
    UI_MSG_VOTE = 0x1000006d,                    // CharCliValueText
    UI_MSG_VIEW_POINT = 0x10000070,              // {f32 a, f32 b}
    UI_MSG_VIEW_PLACE = 0x10000073,              // {f32 a, f32 b, f32 x, f32 y, plane, 0}
    UI_MSG_CHAR_CHAT_TEXT = 0x1000007e,          // {channel, coded text}
    UI_MSG_CHAR_CHAT_LINE = 0x1000007f,          // {channel, text, speaker, agent, 0}
    UI_MSG_CHAR_CHAT_NAMED_LINE = 0x10000080,    // {channel, text, name, suffix}
    UI_MSG_CHAR_CHAT_PLAYER_LINE = 0x10000081,   // {channel, text, player id}
    UI_MSG_EXPLORED = 0x1000008e,
    UI_MSG_MARKER = 0x1000008f,
    UI_MSG_MINIMAP_DRAWING = 0x1000009c,   // CharCliMinimapDrawing
    UI_MSG_MINIMAP_POINT = 0x1000009d,     // {i32 x, i32 y, b}
    UI_MSG_HERO_MOVE_ORDER = 0x1000009e,   // {agent, f32 x, f32 y, plane, 0}
    UI_MSG_SERVER_MARKER = 0x1000009f,
    UI_MSG_SERVER_TEXT_VALUES = 0x100000a1,   // CharCliTextValues
    UI_MSG_SKILL_SHOWN = 0x100000a3,          // {skill, agent, 1 when known}
    UI_MSG_SPEECH = 0x100000a4,               // {1, agent, text or null}
    UI_MSG_PET_NAME = 0x100000ab,
    UI_MSG_DIALOG = 0x100000b3,              // {kind, dialog agent, word 2, flag, ...}
    UI_MSG_DIALOG_NOTE = 0x100000b4,         // {kind, value}
    UI_MSG_ITEM_OFFERS = 0x100000b5,         // CharCliItemOffers
    UI_MSG_LIST = 0x100000b6,                // CharCliList
    UI_MSG_LIST_PAIR = 0x100000b7,           // CharCliListPair
    UI_MSG_LISTS = 0x100000b8,               // CharCliLists
    UI_MSG_DIALOG_CLOSE_NOTE = 0x100000b9,   // {value}
    UI_MSG_SERVER_TRIPLE = 0x100000ba,       // {15, a, b}
    UI_MSG_SERVER_PAIR = 0x100000bb,         // {a, b}
    UI_MSG_MAP_BIT5 = 0x100000c0,
    UI_MSG_MAP_BITS = 0x100000c5,
    UI_MSG_HINT = 0x100000df,               // UiMsgHint
    UI_MSG_SERVER_VALUE_122 = 0x100000e0,   // {value}
    UI_MSG_OBSERVER_TEAMS = 0x1000010c,
    UI_MSG_NOTICE_ADDED = 0x10000147,      // CharCliNotice
    UI_MSG_NOTICES_CLEARED = 0x10000148,   // no payload
    UI_MSG_QUEST_ADDED = 0x10000149,
    UI_MSG_QUEST_DESCRIPTION = 0x1000014a,
    UI_MSG_QUEST_CLEARED = 0x1000014b,
    UI_MSG_QUEST_MARKER = 0x1000014c,
    UI_MSG_QUEST_REMOVED = 0x1000014d,
    UI_MSG_QUEST_ACTIVE = 0x1000014e,
    UI_MSG_QUEST_MARKER_SET = 0x1000014f,
    UI_MSG_QUEST_REWARD = 0x10000150,         // CharCliRewardList
    UI_MSG_QUEST_REWARD_2 = 0x10000151,       // CharCliRewardList
    UI_MSG_DIALOG_OFFERS = 0x10000152,        // CharCliDialogOffers
    UI_MSG_QUEST_REWARD_FLAGS = 0x10000153,   // CharCliRewardFlags
    UI_MSG_MAP_BIT6 = 0x10000154,
    UI_MSG_MISSION_ADDED = 0x10000155,
    UI_MSG_MISSION_FLAGGED = 0x10000156,
    UI_MSG_QUEST_MISSION_TEXT = 0x10000157,
    UI_MSG_SERVER_TEXT_PAIR = 0x10000158,   // CharCliTextPair
    UI_MSG_SCORE_REPLACED = 0x10000159,
    UI_MSG_SCORE_APPENDED = 0x1000015a,
};

// A skill an agent used at once.
struct CharCliMsgSkillUsed {
    uint32_t agent;
    uint32_t skill;
};
static_assert(sizeof(CharCliMsgSkillUsed) == 8);

FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_VALUE_48, CharCliMsgSkillUsed);

// An agent or a player, alone in the payload word.
using CharCliMsgAgentId = uint32_t;
using CharCliMsgPlayerId = uint32_t;
using CharCliMsgBuffId = uint32_t;

// A resolved coded text in a chat channel (comm type). The texts of every chat record are valid
// during the broadcast only.
struct CharCliChatText {
    uint32_t channel;
    const char16_t* text;
};
static_assert(sizeof(CharCliChatText) == 2 * sizeof(void*));

// A line an agent said, with the speaker's name.
struct CharCliChatLine {
    uint32_t channel;
    const char16_t* line;
    const char16_t* speaker;
    uint32_t agent;
    uint32_t reserved;   // non-zero: a line that shows no speech over the agent
};
static_assert(sizeof(CharCliChatLine) == 8 + 3 * sizeof(void*));

// A line under a name and its suffix (which may be empty).
struct CharCliChatNamedLine {
    uint32_t channel;
    const char16_t* line;
    const char16_t* name;
    const char16_t* suffix;
};
static_assert(sizeof(CharCliChatNamedLine) == 4 * sizeof(void*));

// A line a player said.
struct CharCliChatPlayerLine {
    uint32_t channel;
    const char16_t* line;
    uint32_t playerId;
};
static_assert(sizeof(CharCliChatPlayerLine) == 3 * sizeof(void*));

// An NPC's line over its agent.
struct CharCliAgentText {
    uint32_t agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t zero;
    uint32_t value;   // non-zero: the first dialogue queue
};
static_assert(sizeof(CharCliAgentText) == 4 * sizeof(void*));

// An agent's monologue.
struct CharCliAgentSays {
    uint32_t agent;
    const char16_t* text;
    uint32_t zero[2];
};
static_assert(sizeof(CharCliAgentSays) == 8 + 2 * sizeof(void*));

// A buff another agent put on the controlled character's side, owned by the character client.
struct CharCliBuffTarget;
struct CharCliMsgBuffAdded {
    uint32_t agent;
    const CharCliBuffTarget* buff;
};
static_assert(sizeof(CharCliMsgBuffAdded) == 2 * sizeof(void*));

FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_TEXT, CharCliAgentText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_SAYS, CharCliAgentSays);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MONOLOGUE_END, CharCliMsgAgentId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CONTROLLED, CharCliMsgPlayerId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_GROUP_CHANGED, CharCliMsgPlayerId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_STOPPED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_TARGET_ADDED, CharCliMsgBuffAdded);
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_TARGET_REMOVED, CharCliMsgBuffId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_TEXT, CharCliChatText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_LINE, CharCliChatLine);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_NAMED_LINE, CharCliChatNamedLine);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_PLAYER_LINE, CharCliChatPlayerLine);

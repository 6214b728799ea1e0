// qv/ui/game/msg/GmBroadcast.h: the UI broadcasts of the game view and its windows
// (FrameMsgBroadcast), each with its declared payload (engine/frame/FrameBroadcast.h). Texts a
// record points at are valid during the broadcast only.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

enum : uint32_t {
    GM_MSG_WHISPER_NAME = 0x10000090,
    GM_MSG_SELECT_AGENT = 0x100000b1,
    GM_MSG_SELECT_PLAYER = 0x100000b2,
    GM_MSG_HOVER_NAME = 0x10000185,
    GM_MSG_TOURNAMENT_QUERY = 0x10000186,
    GM_MSG_STATUS_BUTTON_2 = 0x10000187,
    GM_MSG_TOURNAMENT_BUTTON = 0x10000188,
    GM_MSG_INSERT_TEXT = 0x10000189,
    GM_MSG_DECK_BUILDER = 0x1000018d,
    GM_MSG_DYE = 0x10000190,
    GM_MSG_EXAMINE = 0x10000191,
    GM_MSG_EXAMINE_MODE = 0x10000192,
    GM_MSG_HAIR_STYLE_CHAT = 0x10000193,
    GM_MSG_RECENT_MAPS_CHANGED = 0x10000194,
    GM_MSG_RECENT_SKILLS_CHANGED = 0x10000195,
    GM_MSG_HELP = 0x10000196,
    GM_MSG_COMMANDER_CLOSE = 0x10000197,
    GM_MSG_COMMANDER_OPEN = 0x10000198,
    GM_MSG_COMMANDER_TOGGLE = 0x10000199,
    GM_MSG_HINT_SHOWN = 0x1000019a,
    GM_MSG_ACTIONS_SUPPRESSED = 0x1000019b,
    GM_MSG_USE_ITEM_ON_AGENT = 0x1000019d,
    GM_MSG_MOVE_ITEM = 0x1000019e,
    GM_MSG_TRADE_WITH_AGENT = 0x100001a0,
    GM_MSG_UPGRADE_BEGIN = 0x100001a1,
    GM_MSG_STATUS_BUTTON_0 = 0x100001a2,
    GM_MSG_PARTY_BATTLE = 0x100001a3,
    GM_MSG_PARTY_SEARCH_TOGGLE = 0x100001a8,
    GM_MSG_PET_CLOSE = 0x100001aa,
    GM_MSG_PET_QUERY = 0x100001ac,
    GM_MSG_PET_OPEN = 0x100001ad,
    GM_MSG_PET_TOGGLE = 0x100001af,
    GM_MSG_TEMPLATE_CLOSE = 0x100001b4,
    GM_MSG_TEMPLATE_QUERY = 0x100001b5,
    GM_MSG_TEMPLATE_LOAD = 0x100001b6,
    GM_MSG_TEMPLATE_MANAGE = 0x100001b7,
    GM_MSG_TEMPLATE_SAVE = 0x100001b8,
    GM_MSG_TEMPLATE_CODE = 0x100001b9,
};

// A selection by the keys or the pointer.
struct UiMsgGameSelect {
    enum : uint32_t {
        FLAG_DBL_CLICK = 1,
        FLAG_DUE_TO_CLICK = 2,
        FLAG_NO_INTERACT = 4,
    };
    uint32_t flags;
    uint32_t id;   // agent (GM_MSG_SELECT_AGENT) or player (GM_MSG_SELECT_PLAYER)
};
static_assert(sizeof(UiMsgGameSelect) == 8);

// An agent, a hero, a pet, a template kind or an image id, alone in the payload word.
using GmMsgWord = uint32_t;

// The mission status entry's extra word, with a click on its button 0 or 2.
struct GmMsgStatusButton {
    uint32_t extra;
};
static_assert(sizeof(GmMsgStatusButton) == 4);

// Nonzero disables the mission status entry's tournament button.
struct GmMsgTournamentButton {
    uint32_t disabled;
};
static_assert(sizeof(GmMsgTournamentButton) == 4);

// The inventory's dye record, handed to the dye dialog as it stands (defined with its window).
struct GmMsgDye;

struct GmMsgUseItemOnAgent {
    uint32_t item;
    uint32_t agent;
};
static_assert(sizeof(GmMsgUseItemOnAgent) == 8);

struct GmMsgMoveItem {
    uint32_t item;
    uint32_t bag, slot;
    uint32_t split;   // nonzero: ask how many first
};
static_assert(sizeof(GmMsgMoveItem) == 16);

// An upgrade begins: the view keeps a, item and c for the item client.
struct GmMsgUpgradeBegin {
    uint32_t first;
    uint32_t a, item, c;
};
static_assert(sizeof(GmMsgUpgradeBegin) == 16);

// A template window of the controlled agent: which of two (1 or 0, 2 to manage).
struct GmMsgTemplate {
    uint32_t which;
    uint32_t agent;
};
static_assert(sizeof(GmMsgTemplate) == 8);

// A template code the chat log's link names.
struct GmChatTemplateLink {
    uint32_t zero;
    uint32_t type;
    const char16_t* code;
    const char16_t* name;
};
static_assert(sizeof(GmChatTemplateLink) == 3 * sizeof(void*));

FRAME_BROADCAST_PAYLOAD(GM_MSG_WHISPER_NAME, const char16_t*);
FRAME_BROADCAST_PAYLOAD(GM_MSG_SELECT_AGENT, UiMsgGameSelect);
FRAME_BROADCAST_PAYLOAD(GM_MSG_SELECT_PLAYER, UiMsgGameSelect);
FRAME_BROADCAST_PAYLOAD(GM_MSG_HOVER_NAME, GmMsgWord);                      // the agent, 0 for none
FRAME_BROADCAST_QUERY(GM_MSG_TOURNAMENT_QUERY, FrameNoPayload, uint32_t);   // nonzero: disabled
FRAME_BROADCAST_PAYLOAD(GM_MSG_STATUS_BUTTON_2, GmMsgStatusButton);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TOURNAMENT_BUTTON, GmMsgTournamentButton);
FRAME_BROADCAST_PAYLOAD(GM_MSG_INSERT_TEXT, const char16_t*);
FRAME_BROADCAST_PAYLOAD(GM_MSG_DECK_BUILDER, GmMsgWord);   // the agent
FRAME_BROADCAST_PAYLOAD(GM_MSG_DYE, GmMsgDye);
FRAME_BROADCAST_PAYLOAD(GM_MSG_EXAMINE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_EXAMINE_MODE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_HAIR_STYLE_CHAT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_RECENT_MAPS_CHANGED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_RECENT_SKILLS_CHANGED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_HELP, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_COMMANDER_CLOSE, GmMsgWord);   // the hero
FRAME_BROADCAST_PAYLOAD(GM_MSG_COMMANDER_OPEN, GmMsgWord);
FRAME_BROADCAST_PAYLOAD(GM_MSG_COMMANDER_TOGGLE, GmMsgWord);
FRAME_BROADCAST_PAYLOAD(GM_MSG_HINT_SHOWN, GmMsgWord);   // the hint's image id
FRAME_BROADCAST_QUERY(GM_MSG_ACTIONS_SUPPRESSED, FrameNoPayload, uint32_t);
FRAME_BROADCAST_PAYLOAD(GM_MSG_USE_ITEM_ON_AGENT, GmMsgUseItemOnAgent);
FRAME_BROADCAST_PAYLOAD(GM_MSG_MOVE_ITEM, GmMsgMoveItem);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TRADE_WITH_AGENT, GmMsgWord);   // the agent
FRAME_BROADCAST_PAYLOAD(GM_MSG_UPGRADE_BEGIN, GmMsgUpgradeBegin);
FRAME_BROADCAST_PAYLOAD(GM_MSG_STATUS_BUTTON_0, GmMsgStatusButton);
FRAME_BROADCAST_PAYLOAD(GM_MSG_PARTY_BATTLE, GmMsgWord);   // nonzero: open
FRAME_BROADCAST_PAYLOAD(GM_MSG_PARTY_SEARCH_TOGGLE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GM_MSG_PET_CLOSE, GmMsgWord);           // the pet's agent
FRAME_BROADCAST_QUERY(GM_MSG_PET_QUERY, GmMsgWord, uint32_t);   // nonzero: its window is open
FRAME_BROADCAST_PAYLOAD(GM_MSG_PET_OPEN, GmMsgWord);
FRAME_BROADCAST_PAYLOAD(GM_MSG_PET_TOGGLE, GmMsgWord);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TEMPLATE_CLOSE, GmMsgWord);           // the template kind
FRAME_BROADCAST_QUERY(GM_MSG_TEMPLATE_QUERY, GmMsgWord, uint32_t);   // nonzero: open
FRAME_BROADCAST_PAYLOAD(GM_MSG_TEMPLATE_LOAD, GmMsgTemplate);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TEMPLATE_MANAGE, GmMsgTemplate);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TEMPLATE_SAVE, GmMsgTemplate);
FRAME_BROADCAST_PAYLOAD(GM_MSG_TEMPLATE_CODE, GmChatTemplateLink);

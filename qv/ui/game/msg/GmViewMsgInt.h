// qv/ui/game/msg/GmViewMsgInt.h: what the files of the game view's answers to the UI broadcasts
// share: the message ids, the frame messages to its children, the payload readers and the tables
// of answers, one a file by sender (GmViewMsg*.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/frame/Frame.h"
#include "qv/ui/game/msg/GmMsgsInt.h"

// UI message ids (0x10000000 + n) as the game view reads them.
enum : uint32_t {
    MSG_ACCOUNT_FEATURE = 0x10000001,
    MSG_VIEW_CREATED = 0x10000007,
    MSG_VIEW_REMOVED = 0x10000008,
    MSG_TEXT_STATE = 0x10000009,
    MSG_NPC_LINE = 0x1000000c,
    MSG_FLOAT_TEXT = 0x1000000d,
    MSG_FLOAT_TEXT_END = 0x1000000e,
    MSG_NUMBER_MODEL = 0x1000000f,
    MSG_NUMBER_MODEL_END = 0x10000010,
    MSG_TEXT_MODEL = 0x10000011,
    MSG_TEXT_MODEL_END = 0x10000012,
    MSG_ANIM_MONITOR = 0x10000015,
    MSG_MONOLOGUE = 0x10000017,
    MSG_MONOLOGUE_END = 0x10000018,
    MSG_MARKER = 0x10000019,
    MSG_MARKER_END = 0x1000001a,
    MSG_MARKER_CHANGE = 0x1000001b,
    MSG_MARKER_UPDATE = 0x1000001c,
    MSG_TARGET_CHANGED = 0x10000020,
    MSG_CONTROLLED = 0x10000021,
    MSG_FOCUS_AGENT = 0x10000022,
    MSG_SKILL_CANCELED = 0x10000023,
    MSG_SKILL_WARMUP = 0x10000027,
    MSG_ANNOUNCEMENT = 0x10000028,
    MSG_MAP_LABEL = 0x10000029,
    MSG_SCREEN_EFFECT = 0x10000034,
    MSG_HERO_ACTIVATED = 0x10000038,
    MSG_HERO_AI_MODE = 0x1000003a,
    MSG_INV_ACCOUNT = 0x10000040,
    MSG_AUTO_TOURN = 0x10000041,
    MSG_FEAT_BOARD = 0x10000042,
    MSG_HAIR_STYLE = 0x10000043,
    MSG_MERCENARY_ROSTER = 0x10000044,
    MSG_GROUP_CHANGED = 0x10000048,
    MSG_CHAR_RESET = 0x1000004f,
    MSG_SKILL_CAPTURE = 0x10000052,
    MSG_BUFF_ADDED = 0x10000055,
    MSG_BUFF_REMOVED = 0x10000057,
    MSG_STATISTIC = 0x10000066,
    MSG_VOTE = 0x1000006d,
    MSG_CAMERA_QUERY = 0x1000006e,
    MSG_MARKER_FOCUS = 0x1000006f,
    MSG_SHAKE = 0x10000070,
    MSG_SHAKE_SMOOTH = 0x10000071,
    MSG_SHAKE_AGENT = 0x10000072,
    MSG_SHAKE_POINT = 0x10000073,
    MSG_CINEMATIC_START = 0x10000075,
    MSG_CINEMATIC_END = 0x10000079,
    MSG_DISPLAY_LINE = 0x1000007e,
    MSG_SPEECH_LINE = 0x1000007f,
    VIEW_MSG_PLAYER_LINE = 0x10000081,
    MSG_PLAYER_FLAGS = 0x1000008a,
    MSG_DIED = 0x1000008b,
    MSG_REVIVED = 0x1000008c,
    MSG_WHISPER_NAME = 0x10000090,
    MSG_NOTIFY_TEXT = 0x100000a0,
    MSG_GADGET_DIALOG = 0x100000a2,
    MSG_SKILL_PLACE = 0x100000a3,
    MSG_NPC_INTERACT = 0x100000a4,
    MSG_SELECT_AGENT = 0x100000b1,
    MSG_SELECT_PLAYER = 0x100000b2,
    MSG_GUILD_HALL_A = 0x100000c9,
    MSG_GUILD_HALL_B = 0x100000ca,
    MSG_GUILD_INVITE = 0x100000d3,
    MSG_HINT = 0x100000df,
    MSG_HINT_WITHDRAW = 0x100000e0,
    MSG_BAG_ADDED = 0x100000e1,
    MSG_PARTY_CHANGED = 0x10000112,
    MSG_PARTY_NOTICE = 0x10000117,
    MSG_PARTY_WINDOW_CHOICE = 0x10000129,
    VIEW_MSG_PREF_FLAG = 0x1000013f,
    MSG_TRADE_START = 0x10000160,
    MSG_AUTO_TOURN_TOGGLE = 0x1000016a,
    MSG_PARTY_BATTLE_KIND = 0x10000187,
    MSG_DECK_BUILDER = 0x1000018d,
    MSG_DYE = 0x10000190,
    VIEW_MSG_EXAMINE = 0x10000191,
    VIEW_MSG_EXAMINE_MODE = 0x10000192,
    MSG_HAIR_STYLE_CHAT = 0x10000193,
    MSG_HELP_GUIDE = 0x10000196,
    MSG_ACTIONS_SUPPRESSED = 0x1000019b,
    MSG_PARTY_BATTLE = 0x100001a3,
    MSG_PARTY_SEARCH_TOGGLE = 0x100001a8,
    MSG_TEMPLATE_CLOSE = 0x100001b4,
    MSG_TEMPLATE_QUERY = 0x100001b5,
    MSG_TEMPLATE_MANAGE = 0x100001b7,
    MSG_HOVER_NAME = 0x10000185,
    MSG_OVERLAY = 0x1000001f,
    MSG_VENDOR = 0x100000b3,
    MSG_UNLOCK_HERO = 0x100000bc,
    MSG_UNLOCK_PVP = 0x100000be,
    MSG_UNLOCK_MISSION = 0x100000c0,
    MSG_UNLOCK_SKILL = 0x100000c1,
    MSG_QUEST_COMPLETE_FIRST = 0x10000150,
    MSG_QUEST_COMPLETE_LAST = 0x10000154,
    MSG_PARTY_ENTRY = 0x1000012e,
    MSG_PARTY_SEARCH_CLOSED = 0x10000128,
    MSG_TEMPLATE_LOAD = 0x100001b6,
    MSG_TEMPLATE_SAVE = 0x100001b8,
    MSG_TEMPLATE_CODE = 0x100001b9,
    MSG_TRADE_WITH_AGENT = 0x100001a0,
    MSG_PARTY_ENTRY_STATE = 0x10000116,
    MSG_PLAYER_JOINED = 0x10000121,
    MSG_HERO_REMOVED = 0x1000011d,
    MSG_COMMANDER_CLOSE = 0x10000197,
    MSG_COMMANDER_OPEN = 0x10000198,
    MSG_COMMANDER_TOGGLE = 0x10000199,
    MSG_PET_CLOSE = 0x100001aa,
    MSG_PET_QUERY = 0x100001ac,
    MSG_PET_OPEN = 0x100001ad,
    MSG_PET_TOGGLE = 0x100001af,
    VIEW_MSG_QUEST_ADDED = 0x10000149,
    MSG_ATTRIB_REMOVED = 0x1000002d,
    MSG_ATTRIB_CHANGED = 0x10000030,
    MSG_USE_ITEM_ON_AGENT = 0x1000019d,
    MSG_MOVE_ITEM = 0x1000019e,
    MSG_SKILL_TOME = 0x10000101,
    MSG_UPGRADE_DONE = 0x10000108,
    MSG_SALVAGE_DONE = 0x100000fc,
    MSG_DISTRICT = 0x100000c3,
    MSG_UPGRADE_BEGIN = 0x100001a1,
    MSG_UPGRADE_SELECTED = 0x10000106,
    MSG_UPGRADE_READY = 0x10000107,
    MSG_SALVAGE_TOOL = 0x10000100,
    MSG_SALVAGE_START = 0x100000fb,
    MSG_SALVAGE_CANCELLED = 0x100000fe,
    MSG_SALVAGE_ENDED = 0x100000ff,
    MSG_ITEM_CHANGED = 0x100000ef,
    MSG_ITEM_REMOVED = 0x100000f7,
    MSG_ITEM_ICON_A = 0x10000104,
    MSG_ITEM_ICON_B = 0x10000105,
    MSG_SCORE_SUMMARY = 0x10000158,
    MSG_BOOK = 0x100000f2,
    MSG_PICKED_UP = 0x100000f4,
    MSG_REDIRECT = 0x1000012d,
    MSG_CREDITS = 0x1000016b,
    MSG_CREDITS_ROLL = 0x10000097,
    MSG_SEARCH_REQUEST = 0x10000135,
    MSG_HERO_ADDED = 0x1000011c,
};

// Frame messages the view sends its children.
enum : uint32_t {
    GM_VIEW_CHILD_MSG_PARAM = 70,
    GM_VIEW_CHILD_MSG_QUERY = 71,
    GM_VIEW_CHILD_MSG_BAG = 72,
    GM_VIEW_CHILD_MSG_QUEUE_WITHDRAW = 74,
    GM_VIEW_CHILD_MSG_QUEUE_ADD = 75,
    GM_VIEW_CHILD_MSG_QUEUE_HAS = 77,
};

// Account features and the hero AI modes the server may name.
constexpr uint32_t GM_VIEW_ACCOUNT_FEATURES = 132;
constexpr uint32_t GM_VIEW_HERO_AI_MODES = 3;
constexpr float GM_VIEW_SHAKE_FADE_PER_UNIT = 0.0032f;

inline const GmMsgsWorld& GmViewMsgW() {
    return GmMsgsGetWorld();
}

inline uint32_t GmViewMsgWord(const void* payload, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

inline float GmViewMsgFloat(const void* payload, uint32_t index) {
    float value;
    memcpy(&value, static_cast<const uint32_t*>(payload) + index, sizeof(value));
    return value;
}

inline bool GmViewMsgInGameMapWithFlag(uint32_t flag) {
    return GmViewMsgW().MissionCliGetMap() == 1 && (GmViewMsgW().MissionCliGetMapFlags() & flag);
}

inline void GmViewMsgDestroyIfAny(FrameId frame) {
    if (frame)
        FrameDestroy(frame);
}

// One answer to a UI message.
struct GmViewMsgRow {
    uint32_t msgId;
    void (*handler)(FrameId frame, void* payload, void* out);
};
struct GmViewMsgRows {
    const GmViewMsgRow* rows;
    size_t count;
};
GmViewMsgRows GmViewMsgAgentRows();
GmViewMsgRows GmViewMsgCharRows();
GmViewMsgRows GmViewMsgPartyRows();
GmViewMsgRows GmViewMsgItemRows();

// The agent of the last NPC conversation; it lives with the view.
uint32_t& GmViewMsgNpcPartner();
// The upgrade under way and the salvage tool are forgotten when the view registers again.
void GmViewMsgItemReset();

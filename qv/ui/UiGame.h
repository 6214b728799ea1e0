// qv/ui/UiGame.h: the Game frame, the root frame's child 2 and the switch between the screens:
// loading, pregame, account pages, character creation, the store and the game view. It also
// turns travel requests into party commands or mission-client enter requests. Main event context
// thread only; one Game frame per run.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"

// Children of the Game frame.
enum : uint32_t {
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    CONTROL_GAME_VIEW = 6,
    UI_GAME_CHILD_CONCISE_OFFER = 7,
    UI_GAME_CHILD_ENTER_WAIT = 8,
    UI_GAME_CHILD_RECONNECT = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_NOTICE = 11,
    UI_GAME_CHILD_QUESTION = 12,
    UI_GAME_CHILD_TRAVEL_WAIT = 13,
    UI_GAME_CHILD_MSGBOX = 14,
    UI_GAME_CHILD_ACCOUNT_WAIT = 15,   // the account screens' wait or error box
    UI_GAME_CHILD_ENTER_ERROR = 16,    // an enter request's error box; character creation's wait
    UI_GAME_CHILD_CLOSED_BOX = 17,
};

// UI broadcasts the Game frame receives or sends besides the shell's, with their declared
// payloads below.
enum : uint32_t {
    UI_MSG_GAME_DISCONNECT = 0x1000008d,
    UI_MSG_GAME_CLOSE_QUERY = 0x10000168,
    UI_MSG_GAME_PLAY_DEFAULT = 0x1000016f,
    UI_MSG_TRAVEL_TUTORIAL = 0x10000176,
    UI_MSG_TRAVEL_LOCATION = 0x10000177,
    UI_MSG_TRAVEL_RETURN = 0x10000178,
    UI_MSG_TRAVEL_DEFAULT = 0x10000179,
    UI_MSG_TRAVEL_DISTRICT = 0x1000017a,
    UI_MSG_GAME_AUTO_TOURN_TOGGLE = 0x1000016a,
    UI_MSG_GAME_CREDITS = 0x1000016b,
};

struct UiMsgSkillFiles {
    uint32_t count;
    const uint32_t* fileIds;
};
struct UiMsgTravelDistrict {
    uint32_t map;
    int32_t territory;
    int32_t language;
    uint32_t district;
};
static_assert(sizeof(UiMsgTravelDistrict) == 16);
// A guild hall to travel to.
struct UiMsgTravelLocation {
    uint32_t location[4];
};
static_assert(sizeof(UiMsgTravelLocation) == 16);

FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_DISCONNECT, FrameNoPayload);
// Non-zero keeps the default away.
FRAME_BROADCAST_QUERY(UI_MSG_GAME_CLOSE_QUERY, FrameNoPayload, uint32_t);
FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_PLAY_DEFAULT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_TUTORIAL, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_LOCATION, UiMsgTravelLocation);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_RETURN, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_DEFAULT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TRAVEL_DISTRICT, UiMsgTravelDistrict);
FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_AUTO_TOURN_TOGGLE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_GAME_CREDITS, FrameNoPayload);

enum : uint32_t {
    UI_GAME_TARGET_LOCATION = 0,
    UI_GAME_TARGET_MAP = 1,
    UI_GAME_TARGET_DEFAULT = 2,
    UI_GAME_TARGET_NONE = 3,
};
constexpr int32_t UI_GAME_TERRITORY_KEEP = -3;
constexpr int32_t UI_GAME_TERRITORY_INTERNATIONAL = -2;

// A travel destination.
struct UiGameTarget {
    uint32_t location[4];   // a guild hall; zero when the target is not a location
    uint32_t district;      // 0: any
    int32_t language;       // -1: any
    uint32_t map;           // MISSIONS: none
    int32_t territory;      // -3 keep the current one, -2 international
    uint32_t kind;          // UI_GAME_TARGET_*
};
void UiGameTargetNone(UiGameTarget* target);
void UiGameTargetMap(UiGameTarget* target, uint32_t map);
void UiGameTargetDistrict(UiGameTarget* target, uint32_t map, uint32_t district, int32_t language,
                          int32_t territory);
void UiGameTargetLocation(UiGameTarget* target, const uint32_t location[4]);

// The Game frame's state bits (UiGameGetFlags, for tests and the screens that ask).
enum : uint32_t {
    UI_GAME_FLAG_ENTERING = 0x1,       // a play or creation request is under way
    UI_GAME_FLAG_PVP_CREATE = 0x2,     // the creation that follows makes a PvP character
    UI_GAME_FLAG_LOGOUT_AFTER = 0x4,   // the game ends with a logout
    UI_GAME_FLAG_LEAVING = 0x8,        // the player asked to leave the game
};
uint32_t UiGameGetFlags(FrameId game);

// Screen switches and the road into and out of the world; the frame is the Game frame.
void UiGameShowPregame(FrameId game);
void UiGameOpenAccountCreate(FrameId game, uint32_t styles, const void* param);
void UiGameOpenAccountEdit(FrameId game, uint32_t styles);
void UiGameEnterWorld(FrameId game, uint32_t map, const uint32_t location[4], uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary);
void UiGameLeave(FrameId game);
void UiGameUploadSummary(FrameId game, uint32_t map, uint32_t value);
const UiGameTarget& UiGameGetTarget(FrameId game);

// Class messages of the Game frame (FrameMsgSend).
enum : uint32_t {
    // Asked before child 5 is made: out FFrameProc, the pregame frame's class (UiPregameProc
    // unless a class pushed over the Game frame, as a test's, answers its own).
    UI_GAME_MSG_GET_PREGAME_PROC = 70,
};

// qv/friend/Friend.h: the friends list: the player's account-wide list of friends, ignored
// players and two kinds of entries kept only on the client, each with its online status. It
// follows the authentication server's friend events and asks that server to change entries.
// Process-wide; main event context thread, nothing is locked.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// Categories: 0 none, 1 friends, 2 ignored, 3 and 4 kept on the client only.
constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_CATEGORY_NONE = 0;
constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;
constexpr uint32_t FRIEND_CATEGORY_IGNORED = 2;
// Statuses: 0 offline, 1 to 3 online; FRIEND_STATUSES means not known.
constexpr uint32_t FRIEND_STATUSES = 4;
constexpr uint32_t FRIEND_NAME_CHARS = 20;
constexpr uint32_t FRIEND_KEY_BYTES = 16;

struct FriendRecord {
    uint32_t category;                      // 0 to 4
    uint32_t status;                        // 0 to 4; 0 = offline
    uint8_t accountKey[FRIEND_KEY_BYTES];   // all zero: none
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t friendId;
    uint32_t locationValue;
};

// UI broadcasts of the list, with their declared payloads.
enum : uint32_t {
    FRIEND_UI_MSG_ADDED = 0x10000085,
    FRIEND_UI_MSG_REFUSED = 0x10000086,
    FRIEND_UI_MSG_REMOVED = 0x10000087,
    FRIEND_UI_MSG_RENAMED = 0x10000088,
    FRIEND_UI_MSG_CHANGED = 0x10000089,
};
// A rename was answered.
struct FriendMsgRenamed {
    const char16_t* name;
    uint32_t error;
};
static_assert(sizeof(FriendMsgRenamed) == 2 * sizeof(void*));
struct FriendMsgChanged {
    const FriendRecord* record;
    uint32_t previousCategory;
    uint32_t previousStatus;
};
static_assert(sizeof(FriendMsgChanged) == 2 * sizeof(void*));

FRAME_BROADCAST_PAYLOAD(FRIEND_UI_MSG_ADDED, FriendRecord);
FRAME_BROADCAST_PAYLOAD(FRIEND_UI_MSG_REFUSED, FrameNoPayload);   // a category request
FRAME_BROADCAST_PAYLOAD(FRIEND_UI_MSG_REMOVED, uint32_t);         // the friend id
FRAME_BROADCAST_PAYLOAD(FRIEND_UI_MSG_RENAMED, FriendMsgRenamed);
FRAME_BROADCAST_PAYLOAD(FRIEND_UI_MSG_CHANGED, FriendMsgChanged);

// Constructs the table empty. Entry thread, before the entry point.
void FriendTableConstruct();
// Every record goes, unbroadcast; the player's status becomes not known.
void FriendTableClear();
// With a game session: the table starts empty and follows the authentication server's events;
// at the stop the player goes offline and the table is cleared.
void FriendStart();
void FriendStop();
// The player's own status (below FRIEND_STATUSES), sent to the authentication server.
void FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();

// Categories 0 to 2 ask the server; 3 and 4 add a local record, or return the one of that friend
// name unchanged.
const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendSetCategory(uint32_t friendId, uint32_t category);
void FriendRename(uint32_t friendId, const char16_t* newFriendName);

// The record or null.
const FriendRecord* FriendFindByName(const char16_t* friendName);
const FriendRecord* FriendFindByCharacter(const char16_t* characterName);
const FriendRecord* FriendFindByGuid(const uint8_t accountKey[FRIEND_KEY_BYTES]);
// The record of a used id.
const FriendRecord* FriendGet(uint32_t friendId);
// The next used record at or after *id (then advanced past it), null at the end.
const FriendRecord* FriendNext(uint32_t* id);
uint32_t FriendGetCategoryCount(uint32_t category);
// 1 when the character is on the ignore list.
uint32_t FriendIsIgnored(const char16_t* characterName);

// The authentication server's events (EVENT_APP; FriendStart registers it).
struct EvtHandlerHdr;
void FriendOnAuthEvent(const EvtHandlerHdr* hdr, const void* payload);

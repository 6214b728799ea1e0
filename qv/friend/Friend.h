// qv/friend/Friend.h: the friends list: the player's account-wide list of friends, ignored
// players and two kinds of entries kept only on the client. Main event context thread.
#pragma once
#include <cstdint>

constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_NAME_CHARS = 20;

struct FriendRecord {
    uint32_t category;   // 0 to 4
    uint32_t status;     // 0 to 4; 0 = offline
    uint8_t accountKey[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t friendId;
    uint32_t locationValue;
};

// The record of that character name, or null.
const FriendRecord* FriendFindByCharacter(const char16_t* characterName);
// The next used record at or after *id (then advanced past it), null at the end.
const FriendRecord* FriendNext(uint32_t* id);

// The friend client's start and stop with a game session, the player's own status, and the reset
// when an account logs in (stand-ins until the friend client is built).
void FriendStart();
void FriendStop();
void FriendSetPlayerStatus(uint32_t status);
void FriendCliReset();
// Constructs the friend table empty. Entry thread, before the entry point.
void FriendTableConstruct();

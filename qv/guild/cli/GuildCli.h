// qv/guild/cli/GuildCli.h: the guild client's getters of the own guild, its guild hall and its
// roster, and its resets. Main event context thread, except GuildCliRegisterProps. A stand-in for
// now (GuildCliStub.cpp): no guild.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

constexpr uint32_t GUILD_NAME_CHARS = 20;

// The public part of a roster member.
struct GuildMember {
    char16_t name[GUILD_NAME_CHARS];
    char16_t displayName[GUILD_NAME_CHARS];
    char16_t text20[GUILD_NAME_CHARS];
    char16_t note[64];
    uint32_t status;
    uint32_t statusTime;
    uint32_t value7;
    uint32_t rank;
    uint32_t value8;
};

// An invitation the guild client holds (UI message 0x100000d3 carries a pointer to it): kind 0
// alliance, 1 guest, 2 membership.
struct GuildInvitation {
    char16_t guildName[32];
    char16_t tag[5];
    char16_t characterName[32];
    uint32_t value2;
    uint32_t arrivalTime;
    uint32_t value1;
    uint32_t slot;
    uint32_t kind;
    uint8_t guildKey[16];
};

// The number of invitations of a kind (0 alliance, 1 guest, 2 membership) the client holds.
uint32_t GuildCliGetContextCounter(uint32_t kind);

// The player's own member name, null when empty.
const char16_t* GuildCliGetMyMemberName();
// The member at or after *slot (then advanced past it), null at the end.
const GuildMember* GuildCliNextRosterMember(uint32_t* slot);

// The own guild's level; 0 without a guild.
uint32_t GuildCliGetGuildLevel();
// The guild whose hall the player is in, and its 16-byte location; 0 when none.
uint32_t GuildCliGetHallGuildId();
void GuildCliGetHallLocation(uint32_t location[4]);
bool GuildCliGuildHasFlag(uint32_t guildId, uint32_t flag);
// A known guild's name and tag (literal texts), null when unknown.
const char16_t* GuildCliGetName(uint32_t guildId);
const char16_t* GuildCliGetTag(uint32_t guildId);
// The alliance table's entry stored under a map id: its guild's name and tag; false when none.
bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name, const char16_t** tag);
// The names of the known guilds: start with *cursor = 0, null after the last; a name may come
// twice.
const char16_t* GuildCliNextName(uint32_t* cursor);
// The guild's mark value (from the guild messages), which the mission client hands to the game
// connection it opens.
uint32_t GuildCliGetMark();

// Resets: the guild table when the game connection closes (the leave sequence), the membership
// when it opens, and everything before an interrupted entry is resumed.
void GuildCliResetGuilds();
void GuildCliClearMembership();
void GuildCliReset();
// Registers the create and destroy procedures of the guild client's property slot
// (PROP_SLOT_GUILD). Entry thread, before the entry point.
void GuildCliRegisterProps();

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    GUILD_UI_MSG_LINK_ADDED = 0x100000c6,
    GUILD_UI_MSG_LINK_REMOVED = 0x100000c7,
    GUILD_UI_MSG_LINKS_CLEARED = 0x100000c8,
    GUILD_UI_MSG_HALL_JOINED = 0x100000c9,
    GUILD_UI_MSG_HALL_LEFT = 0x100000ca,
    GUILD_UI_MSG_AUTH_REQUESTED = 0x100000cc,
    GUILD_UI_MSG_INVITE = 0x100000d3,
    GUILD_UI_MSG_INVITE_REMOVED = 0x100000d4,
};
// The records of the links and the removed invitation, defined with their guild messages.
struct GuildMsgLink;
struct GuildMsgInviteRemoved;

FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINK_ADDED, GuildMsgLink);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINK_REMOVED, GuildMsgLink);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINKS_CLEARED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_HALL_JOINED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_HALL_LEFT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_AUTH_REQUESTED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_INVITE, GuildInvitation);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_INVITE_REMOVED, GuildMsgInviteRemoved);

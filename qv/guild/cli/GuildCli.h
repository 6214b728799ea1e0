// qv/guild/cli/GuildCli.h: the guild client: the client's copy of the player's guild (its id, key,
// rank, announcement, alliance, roster and history) and of every guild the server describes, the
// invitations it holds, and the commands the guild windows send. Guild id 0 in a getter means the
// own guild. Main event context thread, except the registrations; the context lives in property
// slot 15.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

constexpr uint32_t GUILD_NAME_CHARS = 20;
constexpr uint32_t GUILD_GUILD_NAME_CHARS = 32;
constexpr uint32_t GUILD_TAG_CHARS = 5;
constexpr uint32_t GUILD_KEY_BYTES = 16;
constexpr uint32_t GUILD_TABARD_WORDS = 7;
constexpr uint32_t GUILD_EVENT_CHARS = 64;
constexpr uint32_t GUILD_ANNOUNCEMENT_CHARS = 256;
constexpr uint32_t GUILD_RANKS = 6;   // 0 to 5, 5 the highest
constexpr uint32_t GUILD_NO_MAP = 877;
constexpr uint32_t GUILD_FACTION_NONE = 4;
constexpr uint32_t GUILD_TERRITORY_UNKNOWN = 7;

// Results of s2c 305 that the client also reports itself when it refuses a command.
enum : uint32_t {
    GUILD_RESULT_NO_INVITATION = 17,
    GUILD_RESULT_RANK = 25,
};

// Invitation kinds.
enum : uint32_t {
    GUILD_INVITE_ALLIANCE = 0,
    GUILD_INVITE_GUEST = 1,
    GUILD_INVITE_MEMBER = 2,
};

// Alliance link states: 3 the alliance's leading guild, 2 a member; others are linked, not counted.
enum : uint32_t {
    GUILD_LINK_INVITED = 1,
    GUILD_LINK_MEMBER = 2,
    GUILD_LINK_LEADING = 3,
};

namespace GuildClient {
// A guild the server described (s2c 287, 288); flags GUILD_FLAG_*.
struct Guild {
    uint8_t guildKey[GUILD_KEY_BYTES];
    uint32_t guildId;
    uint32_t valueA;
    uint32_t level;
    char16_t name[GUILD_GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t faction, factionValue;
    uint32_t valueC;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t tabard[GUILD_TABARD_WORDS];
    uint32_t territory;
};
}   // namespace GuildClient

enum : uint32_t {
    GUILD_FLAG_ALLIED = 0x1,   // linked to the player's alliance
    GUILD_FLAG_FULL = 0x2,     // the full record arrived
    GUILD_FLAG_4 = 0x4,
    GUILD_FLAG_HALL = 0x8,   // the current map is this guild's hall
};

// A guild linked to the player's alliance.
struct GuildAllianceLink {
    uint32_t guildId;   // 0 while the guild is not known
    uint32_t value;
    uint32_t state;   // GUILD_LINK_*
    uint8_t guildKey[GUILD_KEY_BYTES];
};

// An entry of the alliance table (s2c 281), sorted by guildId, the map id it holds.
struct GuildAllianceEntry {
    uint32_t value;
    uint32_t side;   // 0 or 1
    uint32_t value2;
    char16_t name[GUILD_GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t tabard[GUILD_TABARD_WORDS];
    uint32_t guildId;
};

// An entry of the guild history; id is its index.
struct GuildEvent {
    uint32_t value;
    char16_t text[GUILD_EVENT_CHARS];
    uint32_t id;
};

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

// An invitation the guild client holds: kind GUILD_INVITE_*.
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

// ---- Guilds (0: the own guild; an unknown guild answers the default named) ----
uint32_t GuildCliGetGuildId();
// Name and tag (literal texts), null when unknown.
const char16_t* GuildCliGetName(uint32_t guildId);
const char16_t* GuildCliGetTag(uint32_t guildId);
// The fields, 0 when unknown; the territory 7.
uint32_t GuildCliGetGuildLevel(uint32_t guildId = 0);
uint32_t GuildCliGetValueA(uint32_t guildId);
uint32_t GuildCliGetValueB(uint32_t guildId);
uint32_t GuildCliGetValueC(uint32_t guildId);
uint32_t GuildCliGetTerritory(uint32_t guildId);
// Faction 4 and value 0 when unknown.
void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* value);
// The tabard's seven words from level 20 on, else null.
const uint32_t* GuildCliGetTabard(uint32_t guildId);
bool GuildCliIsInAlliance(uint32_t guildId);
bool GuildCliIsGuildFlag4(uint32_t guildId);
bool GuildCliGuildHasFlag(uint32_t guildId, uint32_t flag);

// ---- The own guild ----
uint32_t GuildCliGetMyRank();
// The player's own member name, null when empty.
const char16_t* GuildCliGetMyMemberName();
// The guild whose hall the player is in (0 when none); the own guild's 16-byte key, the
// destination of a travel to its hall; the hall's map id from level 40 on, else 877.
uint32_t GuildCliGetHallGuildId();
void GuildCliGetHallLocation(uint32_t location[4]);
uint32_t GuildCliGetHallMapId();
const char16_t* GuildCliGetAnnouncement();
// The author when the announcement is not empty, else the (empty) announcement.
const char16_t* GuildCliGetAnnouncementAuthor();
// The guild's mark value, which the mission client hands to the game connection it opens.
uint32_t GuildCliGetMark();

// ---- The alliance ----
// The leading link's guild, else the own link's, else 0.
uint32_t GuildCliGetAllianceLeaderId();
// The own guild is set, its rank is 5 and it leads the alliance.
bool GuildCliLeadsAlliance();
// The state of the link of a guild (GUILD_LINK_*), 0 when none; its key, null when none.
uint32_t GuildCliGetAllianceState(uint32_t guildId);
const uint8_t* GuildCliGetAllianceLinkKey(uint32_t guildId);
// From null: the first link (the own one when no other); then the next, null after the last.
const GuildAllianceLink* GuildCliNextListEntry(const GuildAllianceLink* previous);
// The alliance's faction and the sum of its members' values of it; 4 and 0 when none.
void GuildCliGetFaction(uint32_t* faction, uint32_t* value);
// The alliance table's entry stored under a map id: its guild's name and tag; false when none.
const GuildAllianceEntry* GuildCliFindAllianceEntry(uint32_t mapId);
bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name, const char16_t** tag);
uint32_t GuildCliGetAllianceTableValue();
// The names the help guide lists: the alliance's guilds (the own one first), then the roster's
// members (start with *cursor = 0, null after the last; a name may come twice).
const char16_t* GuildCliNextName(uint32_t* cursor);

// ---- History, invitations, roster ----
const GuildEvent* GuildCliGetEvent(uint32_t id);
const GuildInvitation* GuildCliGetInvitation(uint32_t slot);
const uint8_t* GuildCliGetInvitationKey(uint32_t slot);
// The invitation at or after *slot (then advanced past it), null at the end.
const GuildInvitation* GuildCliNextInvitation(uint32_t* slot);
// The number of invitations of a kind the client holds.
uint32_t GuildCliGetContextCounter(uint32_t kind);
// The alliance standing list's third counter (its entries of category 2). Not built yet: a
// recording stand-in (GuildCliStub.cpp).
uint32_t GuildCliGetStandingCount();
const GuildMember* GuildCliGetMember(uint32_t slot);
// The member at or after *slot (then advanced past it), null at the end.
const GuildMember* GuildCliNextRosterMember(uint32_t* slot);
// Members of ranks 3 to 5.
uint32_t GuildCliGetSeniorCount();

// ---- Commands: the transaction id goes first and comes back in 0x100000dd. A command the rank
// does not allow sends nothing and broadcasts {transaction, 25} ----
void GuildCliSend177(uint32_t transaction, const char16_t* characterName);   // rank 5
void GuildCliSend178(uint32_t transaction, const char16_t* characterName);   // rank 5
// Kind 0 (alliance) at rank 5, kinds 1 and 2 (guest, member) at rank 4 and up.
void GuildCliSend179(uint32_t transaction, const char16_t* guildName, uint32_t kind);
// The answers to the invitation in a slot (c2s 180, 181); {transaction, 17} when none is there.
void GuildCliAcceptInvite(uint32_t transaction, uint32_t slot);
void GuildCliDeclineInvite(uint32_t transaction, uint32_t slot);
void GuildCliSend182(uint32_t transaction, const char16_t* characterName);   // rank 4 and up
void GuildCliSend183(uint32_t transaction, uint32_t guildId);                // rank 5
void GuildCliSend184(uint32_t transaction, const char16_t* characterName);   // rank 4 and up
void GuildCliSend185(uint32_t transaction);
// Nothing, and nothing broadcast, while the own guild leads the alliance.
void GuildCliSend186(uint32_t transaction);
void GuildCliSend187(uint32_t transaction, const char16_t* characterName);   // rank 4 and up
void GuildCliSetAnnouncement(uint32_t transaction, const char16_t* text);    // rank 4 and up
void GuildCliSend189(uint32_t transaction, const char16_t* guildName, uint32_t kind);   // 4 up

// ---- Resets ----
// The guild table when the game connection closes (the leave sequence), the membership when it
// opens, and everything before an interrupted entry is resumed.
void GuildCliResetGuilds();
void GuildCliClearMembership();
void GuildCliReset();

// ---- Registration (unit initialisers) ----
// Registers the create and destroy procedures of the guild client's property slot
// (PROP_SLOT_GUILD). Entry thread, before the entry point.
void GuildCliRegisterProps();
// Files the guild client's messages in the game channel's tables; before any game connection.
void GuildCliRegisterMessages();
// The player's character name, copied when the own guild is set or left: the mission client's,
// which the program installs (null: none).
using FGuildCliCharacterName = const char16_t* (*)();
void GuildCliSetCharacterNameProc(FGuildCliCharacterName proc);

// Tests catch what the client sends and broadcasts; null restores the game connection and
// FrameMsgBroadcast.
using FGuildCliSend = void (*)(const void* record, uint32_t bytes);
void GuildCliSetSendProc(FGuildCliSend proc);
using FGuildCliBroadcast = void (*)(uint32_t msgId, void* payload);
void GuildCliSetBroadcastProc(FGuildCliBroadcast proc);

// UI broadcasts, with their declared payloads.
enum : uint32_t {
    GUILD_UI_MSG_LINK_ADDED = 0x100000c6,     // a link added, or the own link announced again
    GUILD_UI_MSG_LINK_REMOVED = 0x100000c7,   // a link removed, or the own link displaced
    GUILD_UI_MSG_LINKS_CLEARED = 0x100000c8,
    GUILD_UI_MSG_HALL_JOINED = 0x100000c9,   // the own guild set
    GUILD_UI_MSG_HALL_LEFT = 0x100000ca,     // the own guild left or reset
    GUILD_UI_MSG_TABLE_COMPLETE = 0x100000cb,
    GUILD_UI_MSG_AUTH_REQUESTED = 0x100000cc,
    GUILD_UI_MSG_RANK = 0x100000cd,
    GUILD_UI_MSG_GUILD_FULL = 0x100000ce,
    GUILD_UI_MSG_GUILD_SHORT = 0x100000cf,
    GUILD_UI_MSG_VALUE_C = 0x100000d0,
    GUILD_UI_MSG_EVENT = 0x100000d1,
    GUILD_UI_MSG_FACTION = 0x100000d2,
    GUILD_UI_MSG_INVITE = 0x100000d3,
    GUILD_UI_MSG_INVITE_REMOVED = 0x100000d4,
    GUILD_UI_MSG_LEVEL = 0x100000d5,
    GUILD_UI_MSG_MEMBER_ADDED = 0x100000d6,
    GUILD_UI_MSG_MEMBER_REMOVED = 0x100000d7,
    GUILD_UI_MSG_MEMBER_UPDATED = 0x100000d8,
    GUILD_UI_MSG_HALL_MAP = 0x100000d9,
    GUILD_UI_MSG_ANNOUNCEMENT = 0x100000da,
    GUILD_UI_MSG_VALUE_A = 0x100000db,
    GUILD_UI_MSG_VALUE_B = 0x100000dc,
    GUILD_UI_MSG_RESULT = 0x100000dd,
    GUILD_UI_MSG_TABARD = 0x100000de,   // the tabard views reload the own guild's tabard
};
struct GuildMsgLink {
    const GuildAllianceLink* link;
};
struct GuildMsgGuildId {
    uint32_t guildId;
};
struct GuildMsgOwnGuild {
    const char16_t* name;
    const char16_t* tag;
    uint32_t tabard[GUILD_TABARD_WORDS];
};
struct GuildMsgValue {
    uint32_t value;
};
struct GuildMsgGuild {
    uint32_t guildId;
    const GuildClient::Guild* guild;
};
struct GuildMsgEvent {
    const GuildEvent* event;
};
struct GuildMsgFaction {
    uint32_t faction;
    uint32_t factionValue;
};
struct GuildMsgSlot {
    uint32_t slot;
};
struct GuildMsgLevel {
    uint32_t guildId;
    uint32_t level;
};
struct GuildMsgMemberUpdated {
    const GuildMember* member;
    uint32_t previousStatusTime;
    uint32_t previousValue8;
};
struct GuildMsgAnnouncement {
    const char16_t* text;
    const char16_t* author;   // the empty text when the announcement is empty
};
struct GuildMsgResult {
    uint32_t transaction;
    uint32_t result;
};

FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINK_ADDED, GuildMsgLink);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINK_REMOVED, GuildMsgGuildId);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LINKS_CLEARED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_HALL_JOINED, GuildMsgOwnGuild);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_HALL_LEFT, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_TABLE_COMPLETE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_AUTH_REQUESTED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_RANK, GuildMsgValue);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_GUILD_FULL, GuildMsgGuild);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_GUILD_SHORT, GuildMsgGuild);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_VALUE_C, GuildMsgValue);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_EVENT, GuildMsgEvent);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_FACTION, GuildMsgFaction);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_INVITE, GuildInvitation);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_INVITE_REMOVED, GuildMsgSlot);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_LEVEL, GuildMsgLevel);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_MEMBER_ADDED, GuildMember);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_MEMBER_REMOVED, GuildMsgSlot);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_MEMBER_UPDATED, GuildMsgMemberUpdated);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_HALL_MAP, GuildMsgValue);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_ANNOUNCEMENT, GuildMsgAnnouncement);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_VALUE_A, GuildMsgValue);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_VALUE_B, GuildMsgValue);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_RESULT, GuildMsgResult);
FRAME_BROADCAST_PAYLOAD(GUILD_UI_MSG_TABARD, FrameNoPayload);

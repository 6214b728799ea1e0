// qv/guild/cli/GuildCliInt.h: the guild client's context and the operations its messages run.
// Private to qv/guild/cli (and its tests). Main event context thread only.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/game/GcGameChannel.h"   // the guild rows: GUILD_CMD_*, GUILD_MSG_*
#include "qv/guild/cli/GuildCli.h"

// The tables the server grows are capped: past these a message is logged and dropped.
constexpr uint32_t GUILD_LINKS_MAX = 64;
constexpr uint32_t GUILD_TABLE_ENTRIES_MAX = 1024;
constexpr uint32_t GUILD_EVENTS_MAX = 1024;
constexpr uint32_t GUILD_INVITATIONS_MAX = 256;
constexpr uint32_t GUILD_MEMBERS_MAX = 1024;

using GuildKey = std::array<uint8_t, GUILD_KEY_BYTES>;

struct GuildKeyHash {
    size_t operator()(const GuildKey& key) const;
};

inline GuildKey GuildKeyOf(const uint8_t (&bytes)[GUILD_KEY_BYTES]) {
    GuildKey key;
    memcpy(key.data(), bytes, key.size());
    return key;
}

// Ranks: 5 leads the guild (and may lead the alliance), 4 and up keep the roster, 3 and up are
// counted senior.
constexpr uint32_t GUILD_RANK_LEADER = GUILD_RANKS - 1;
constexpr uint32_t GUILD_RANK_OFFICER = 4;
constexpr uint32_t GUILD_RANK_SENIOR = 3;

enum : uint32_t {
    GUILD_UPDATE_DISPLAY_NAME = 0x1,
    GUILD_UPDATE_NOTE = 0x2,
    GUILD_UPDATE_STATUS = 0x4,
    GUILD_UPDATE_RANK = 0x8,
};

// The parts of a member's update the server sends one message each, applied by s2c 297.
struct GuildMemberUpdate {
    uint32_t flags;
    char16_t displayName[GUILD_NAME_CHARS];
    char16_t note[64];
    uint32_t status;
    uint32_t rank;
    uint32_t value8;
};

struct GuildMemberRecord {
    GuildMember member;
    uint32_t slot;
};

// In property slot 15, one per thread's property block.
struct GuildContext {
    // The alliance: the own link, the others in alliance order (the leading one first).
    std::unique_ptr<GuildAllianceLink> ownLink;
    std::list<std::unique_ptr<GuildAllianceLink>> links;
    char16_t myMemberName[GUILD_NAME_CHARS];
    uint32_t authRequested;
    uint32_t guildId;
    uint8_t guildKey[GUILD_KEY_BYTES];
    uint32_t hallMapId = GUILD_NO_MAP;
    char16_t announcement[GUILD_ANNOUNCEMENT_CHARS];
    char16_t announcementAuthor[GUILD_NAME_CHARS];
    uint32_t myRank;
    uint32_t markValue;
    // The alliance table.
    std::vector<GuildAllianceEntry> table;
    uint32_t sideCounts[2];
    uint32_t tableValue, tableComplete, tableKey;
    // The history, by id.
    std::vector<std::unique_ptr<GuildEvent>> events;
    // The guilds, by id, and their keys.
    uint32_t hallGuildId;
    std::vector<std::unique_ptr<GuildClient::Guild>> guilds;
    std::unordered_map<GuildKey, GuildClient::Guild*, GuildKeyHash> guildsByKey;
    // The invitations by slot (slot 0 never used), their counts by kind, the free slots.
    std::vector<std::unique_ptr<GuildInvitation>> invitations =
        std::vector<std::unique_ptr<GuildInvitation>>(1);
    uint32_t inviteCounts[3];
    std::vector<uint32_t> freeInviteSlots;
    // The roster by slot (slot 0 never used), the counts, the free slots, the names.
    std::vector<std::unique_ptr<GuildMemberRecord>> members =
        std::vector<std::unique_ptr<GuildMemberRecord>>(1);
    uint32_t memberCount;
    uint32_t rankCounts[GUILD_RANKS];
    std::vector<uint32_t> freeMemberSlots;
    std::unordered_map<std::u16string, GuildMemberRecord*> membersByName;
    std::unique_ptr<GuildMemberUpdate> memberUpdate;
};

// The context of the calling thread's property block; asserts that it exists.
GuildContext& GuildCtx();
void GuildCliBroadcast(uint32_t msgId, void* payload);
using GuildUi = FrameBroadcastVia<GuildCliBroadcast>;
void GuildCliSend(const void* record, uint32_t bytes);
// The own guild's record, null when none or unknown; a known guild's record (0: the own guild).
GuildClient::Guild* GuildCliFindGuild(uint32_t guildId);

// The operations behind the messages (GuildCli.cpp). Each asserts its own preconditions; the
// message stubs (GuildCliMsg.cpp) check what the server sent before they call one.
struct GuildRecordFields {
    uint32_t guildId;
    GuildKey key;
    const char16_t* name;
    const char16_t* tag;
    uint32_t level;
    uint32_t tabard[GUILD_TABARD_WORDS];
    uint32_t faction, factionValue;
    uint32_t flags;   // the message's flag byte
    // The full form's.
    bool full;
    uint32_t territory, valueA, valueB, valueC;
};
void GuildCliStoreGuild(const GuildRecordFields& fields);
void GuildCliAddLink(uint32_t guildId, const GuildKey& key, uint32_t state, uint32_t value);
void GuildCliRemoveLink(const GuildKey& key);
// guildId 0, or a guild the table knows.
void GuildCliSetOwnGuild(uint32_t guildId, const GuildKey& key, uint32_t rank);
// Leaving (s2c 280) or the reset of the own guild's data (s2c 304).
void GuildCliLeaveOwnGuild(bool reset);
void GuildCliAddTableEntry(const GuildAllianceEntry& entry);
void GuildCliCloseTable(uint32_t tableKey, uint32_t tableValue);
void GuildCliAddEvent(uint32_t value, const char16_t* text);
void GuildCliAddInvitation(const GuildInvitation& invitation);
void GuildCliRemoveInvitation(const GuildKey& key, uint32_t kind);
void GuildCliAddMember(const GuildMember& member);
void GuildCliRemoveMember(const char16_t* name);
GuildMemberUpdate& GuildCliPendingUpdate();
// A pending update for a member of the roster.
void GuildCliApplyUpdate(GuildMemberRecord& member);
GuildMemberRecord* GuildCliFindMember(const char16_t* name);
void GuildCliSetAnnouncementText(const char16_t* text, const char16_t* author);
// The mission client's character name, null when the program installed none.
const char16_t* GuildCliCharacterName();

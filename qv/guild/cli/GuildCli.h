// qv/guild/cli/GuildCli.h: the guild client's getters of the own guild's roster. Main event
// context thread.
#pragma once
#include <cstdint>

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

// The player's own member name, null when empty.
const char16_t* GuildCliGetMyMemberName();
// The member at or after *slot (then advanced past it), null at the end.
const GuildMember* GuildCliNextRosterMember(uint32_t* slot);

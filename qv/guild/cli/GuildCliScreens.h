// qv/guild/cli/GuildCliScreens.h: the guild client as the game's screens reach it. One interface:
// its program implementation forwards, the fake of qv/guild/cli/tests/support scripts the
// answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class GuildCliScreens {
public:
    // The guild whose hall the player is in (0 when none) and a guild's name and tag (literal
    // texts, null when unknown).
    virtual uint32_t GuildCliGetHallGuildId() = 0;
    virtual const char16_t* GuildCliGetName(uint32_t guildId) = 0;
    virtual const char16_t* GuildCliGetTag(uint32_t guildId) = 0;
    // The guild that holds a map for its alliance: false when none.
    virtual bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name,
                                           const char16_t** tag) = 0;
    // The seven tabard values of the guild that holds a map for its alliance; null when none.
    virtual const uint32_t* GuildCliFindAllianceTabard(uint32_t mapId) = 0;
    // The known guilds' names from *cursor = 0, null after the last.
    virtual const char16_t* GuildCliNextName(uint32_t* cursor) = 0;
    // The invitations waiting of a kind (0 alliance, 1 guest, 2 membership).
    virtual uint32_t GuildCliGetContextCounter(uint32_t kind) = 0;
    // The player's own guild (0 when none).
    virtual uint32_t GuildCliGetGuildId() = 0;
    // A guild's seven tabard values (0: the own guild) from its level 20 on, else null.
    virtual const uint32_t* GuildCliGetTabard(uint32_t guildId) = 0;
    // The alliance standing list's third counter (its entries of category 2).
    virtual uint32_t GuildCliGetStandingCount() = 0;

protected:
    ~GuildCliScreens() = default;
};

GuildCliScreens& GuildCliGetScreens();
// Tests install their fake; null puts the program's client back.
void GuildCliSetScreens(GuildCliScreens* screens);

// qv/guild/cli/tests/support/GuildCliFake.h: the guild client as the screens' tests script it.
// Built, it stands in for the client until destroyed; each answer is a field. A test that needs
// more derives and overrides.
#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qv/guild/cli/GuildCliScreens.h"

// Answers the screens' questions from public fields that a test fills in, and installs itself for
// as long as it lives. Only one should live at a time: destroying either of two brings back the
// program's client. The names, tags and alliance tabards it returns point into its own containers,
// so a test must not replace an entry while a screen still holds its pointer.
class CGuildCliFake : public GuildCliScreens {
public:
    CGuildCliFake() { GuildCliSetScreens(this); }
    virtual ~CGuildCliFake() { GuildCliSetScreens(nullptr); }
    // A copy would not install itself, yet its destructor would still uninstall the original.
    CGuildCliFake(const CGuildCliFake&) = delete;
    CGuildCliFake& operator=(const CGuildCliFake&) = delete;

    uint32_t GuildCliGetHallGuildId() override { return hallGuild; }
    const char16_t* GuildCliGetName(uint32_t guildId) override {
        auto found = guilds.find(guildId);
        return found == guilds.end() ? nullptr : found->second.first.c_str();
    }
    const char16_t* GuildCliGetTag(uint32_t guildId) override {
        auto found = guilds.find(guildId);
        return found == guilds.end() ? nullptr : found->second.second.c_str();
    }
    bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name,
                                   const char16_t** tag) override {
        auto found = alliances.find(mapId);
        // The map's guild must also be in guilds. Otherwise the answer is false and the two
        // outputs are left untouched.
        if (found == alliances.end() || !GuildCliGetName(found->second))
            return false;
        *name = GuildCliGetName(found->second);
        *tag = GuildCliGetTag(found->second);
        return true;
    }
    const uint32_t* GuildCliFindAllianceTabard(uint32_t mapId) override {
        auto found = allianceTabards.find(mapId);
        return found == allianceTabards.end() ? nullptr : found->second.data();
    }
    const char16_t* GuildCliNextName(uint32_t* cursor) override {
        // The cursor is an index into names and stops at the end, so further calls keep answering
        // null.
        return *cursor < names.size() ? names[(*cursor)++].c_str() : nullptr;
    }
    uint32_t GuildCliGetContextCounter(uint32_t kind) override {
        auto found = invitations.find(kind);
        return found == invitations.end() ? 0 : found->second;
    }
    // The own guild is fixed at none; a test that needs one overrides this.
    uint32_t GuildCliGetGuildId() override { return 0; }
    const uint32_t* GuildCliGetTabard(uint32_t guildId) override {
        return guildId == 0 ? ownTabard : nullptr;
    }
    uint32_t GuildCliGetStandingCount() override { return standingCount; }

    uint32_t hallGuild = 0;
    std::map<uint32_t, std::pair<std::u16string, std::u16string>> guilds;   // id: name, tag
    std::map<uint32_t, uint32_t> alliances;                                 // map id: guild id
    std::map<uint32_t, std::array<uint32_t, 7>> allianceTabards;            // map id: tabard
    std::vector<std::u16string> names;                                      // the known names
    std::map<uint32_t, uint32_t> invitations;                               // kind: count
    // Not owned: the test keeps the array alive.
    const uint32_t* ownTabard = nullptr;                                    // 7 values, or none
    uint32_t standingCount = 0;
};

// The guild client's own implementation of what the screens reach: each call forwards.
#include "qv/guild/cli/GuildCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/guild/cli/GuildCli.h"

namespace {

// Puts the free guild client functions behind the GuildCliScreens interface, so that screens can
// be handed another implementation in their place. GuildCliGetScreens returns whatever the slot
// holds and GuildCliSetScreens changes it. The leading :: in the calls is needed: without it the
// member's own name would be found first and the method would call itself.
class CGuildCliProgram final : public GuildCliScreens {
public:
    uint32_t GuildCliGetHallGuildId() override { return ::GuildCliGetHallGuildId(); }
    const char16_t* GuildCliGetName(uint32_t guildId) override {
        return ::GuildCliGetName(guildId);
    }
    const char16_t* GuildCliGetTag(uint32_t guildId) override { return ::GuildCliGetTag(guildId); }
    bool GuildCliFindAllianceGuild(uint32_t mapId, const char16_t** name,
                                   const char16_t** tag) override {
        return ::GuildCliFindAllianceGuild(mapId, name, tag);
    }
    const uint32_t* GuildCliFindAllianceTabard(uint32_t mapId) override {
        // The interface hands out the tabard words alone, so a map without an entry has to be
        // caught before the member is read.
        const GuildAllianceEntry* entry = ::GuildCliFindAllianceEntry(mapId);
        return entry ? entry->tabard : nullptr;
    }
    const char16_t* GuildCliNextName(uint32_t* cursor) override {
        return ::GuildCliNextName(cursor);
    }
    uint32_t GuildCliGetContextCounter(uint32_t kind) override {
        return ::GuildCliGetContextCounter(kind);
    }
    uint32_t GuildCliGetGuildId() override { return ::GuildCliGetGuildId(); }
    const uint32_t* GuildCliGetTabard(uint32_t guildId) override {
        return ::GuildCliGetTabard(guildId);
    }
    uint32_t GuildCliGetStandingCount() override { return ::GuildCliGetStandingCount(); }
};

CGuildCliProgram s_guildCliProgram;
// Defined after the program object because it is built from a reference to it.
TInterfaceSlot<GuildCliScreens> s_guildCliScreens{s_guildCliProgram};

}   // namespace

GuildCliScreens& GuildCliGetScreens() {
    return s_guildCliScreens.Get();
}

void GuildCliSetScreens(GuildCliScreens* screens) {
    s_guildCliScreens.Set(screens);
}

// Stand-in for the guild client: no guild, with its lookups, resets and start-up recorded.
#include "qv/guild/cli/GuildCli.h"

#include <cstring>

#include "platform/stub/Stub.h"

const char16_t* GuildCliGetMyMemberName() {
    StubRecord("GuildCliGetMyMemberName");
    return nullptr;
}

const GuildMember* GuildCliNextRosterMember(uint32_t* slot) {
    StubRecordf("GuildCliNextRosterMember", "%u", *slot);
    return nullptr;
}

uint32_t GuildCliGetContextCounter(uint32_t kind) {
    StubRecordf("GuildCliGetContextCounter", "%u", kind);
    return 0;
}

uint32_t GuildCliGetGuildLevel() {
    return 0;
}

uint32_t GuildCliGetHallGuildId() {
    return 0;
}

void GuildCliGetHallLocation(uint32_t location[4]) {
    memset(location, 0, 4 * sizeof location[0]);
}

bool GuildCliGuildHasFlag(uint32_t, uint32_t) {
    return false;
}

// The guild client keeps no names of other guilds yet: labels show the map's name alone and the
// help guide lists no guild.
const char16_t* GuildCliGetName(uint32_t) {
    return nullptr;
}

const char16_t* GuildCliGetTag(uint32_t) {
    return nullptr;
}

bool GuildCliFindAllianceGuild(uint32_t, const char16_t**, const char16_t**) {
    return false;
}

const char16_t* GuildCliNextName(uint32_t*) {
    return nullptr;
}

uint32_t GuildCliGetMark() {
    StubRecord("GuildCliGetMark");
    return 0;
}

void GuildCliResetGuilds() {
    StubRecord("GuildCliResetGuilds");
}

void GuildCliClearMembership() {
    StubRecord("GuildCliClearMembership");
}

void GuildCliReset() {
    StubRecord("GuildCliReset");
}

void GuildCliRegisterProps() {
    StubRecord("GuildCliRegisterProps");
}

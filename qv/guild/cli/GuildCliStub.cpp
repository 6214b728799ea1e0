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

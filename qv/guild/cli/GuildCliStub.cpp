// Stand-in for the guild client: no guild, with its lookups recorded.
#include "qv/guild/cli/GuildCli.h"

#include "platform/stub/Stub.h"

const char16_t* GuildCliGetMyMemberName() {
    StubRecord("GuildCliGetMyMemberName");
    return nullptr;
}

const GuildMember* GuildCliNextRosterMember(uint32_t* slot) {
    StubRecordf("GuildCliNextRosterMember", "%u", *slot);
    return nullptr;
}

// Stand-ins for the guild client's parts not built yet: each records its call
// (platform/stub/Stub.h).
#include "platform/stub/Stub.h"
#include "qv/guild/cli/GuildCli.h"

uint32_t GuildCliGetStandingCount() {
    StubRecord("GuildCliGetStandingCount");
    return 0;
}

// Stand-ins for the guild window and its context: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/guild/GuildWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t GuildDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("GuildDlgProc", hdr, payload, out);
}

void GuildContextCreate() {
    StubRecord("GuildContextCreate");
}

void GuildContextDestroy() {
    StubRecord("GuildContextDestroy");
}

void GuildContextReset() {
    StubRecord("GuildContextReset");
}

// Stand-ins for the automated tournament window and its context: each records its calls
// (platform/stub/Stub.h).
#include "qv/ui/game/autotourn/AtnWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t AutoTournDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AutoTournDlgProc", hdr, payload, out);
}

void AtnContextCreate() {
    StubRecord("AtnContextCreate");
}

void AtnContextDestroy() {
    StubRecord("AtnContextDestroy");
}

void AtnContextReset() {
    StubRecord("AtnContextReset");
}

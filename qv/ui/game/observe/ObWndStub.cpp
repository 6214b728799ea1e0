// Stand-ins for the observer windows and their context: each records its calls
// (platform/stub/Stub.h).
#include "qv/ui/game/observe/ObWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Lets the observer windows be called before they exist: the window procedures pass their name and
// unchanged arguments to UiStandInProc and return its result, while the context functions have no
// arguments to pass and record just their name through StubRecord.
uint32_t ObserveAutoProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ObserveAutoProc", hdr, payload, out);
}

uint32_t ObservedPartiesHudProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ObservedPartiesHudProc", hdr, payload, out);
}

uint32_t ObserveSelectDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("ObserveSelectDlgProc", hdr, payload, out);
}

void ObContextCreate() {
    StubRecord("ObContextCreate");
}

void ObContextDestroy() {
    StubRecord("ObContextDestroy");
}

void ObContextReset() {
    StubRecord("ObContextReset");
}

// Stand-ins for the party windows: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/party/PartyWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Gives each party window a procedure that can already be installed in a frame: it forwards the
// header, payload and out pointer unchanged to UiStandInProc under its own name, which tells the
// windows apart in the record, and returns whatever that call answers.
uint32_t PtFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PtFrameProc", hdr, payload, out);
}

uint32_t PartyBattleDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PartyBattleDlgProc", hdr, payload, out);
}

uint32_t PartyMinionsDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PartyMinionsDlgProc", hdr, payload, out);
}

uint32_t PartySearchDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PartySearchDlgProc", hdr, payload, out);
}

uint32_t PtRedirectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PtRedirectProc", hdr, payload, out);
}

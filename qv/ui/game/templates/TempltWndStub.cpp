// Stand-ins for the template windows: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/templates/TempltWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t TempltCodeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The literal is the one argument that tells the four procedures apart, and renaming a
    // function does not change it, so keep the two alike.
    return UiStandInProc("TempltCodeDlgProc", hdr, payload, out);
}

uint32_t TempltLoadDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("TempltLoadDlgProc", hdr, payload, out);
}

uint32_t TempltManageDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("TempltManageDlgProc", hdr, payload, out);
}

uint32_t TempltSaveDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Nothing is handled here: the frame gets whatever UiStandInProc returns.
    return UiStandInProc("TempltSaveDlgProc", hdr, payload, out);
}

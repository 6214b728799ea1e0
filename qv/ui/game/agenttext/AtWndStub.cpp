// Stand-ins for the kinds of text over agents not built yet: each records its calls
// (platform/stub/Stub.h).
#include "qv/ui/game/agenttext/AtWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t AtMonologProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtMonologProc", hdr, payload, out);
}

uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtFloatProc", hdr, payload, out);
}

uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtModelNumberProc", hdr, payload, out);
}

uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AtModelTextProc", hdr, payload, out);
}

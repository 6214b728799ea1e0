// Stand-ins for the dialog skins and the shell services the error boxes call (see the header).
#include "qv/ui/dialog/UiDialogPendingStub.h"

#include "engine/dialog/DlgMsg.h"
#include "platform/stub/Stub.h"

// Adds no drawing or handling of its own: a frame wearing it behaves as its base class does.
uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

// The class query names the engine's message dialog as base, and every message, the query
// included, is then forwarded.
uint32_t UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = DlgMsgProc;
    return FrameMsgCallBase(hdr, payload, out);
}

// Opens nothing; the id is recorded in decimal under the function's name.
void UiOpenUrl(uint32_t urlId) {
    StubRecordf("UiOpenUrl", "%u", urlId);
}

// Territories 5 and 6 share a string; unlisted values, -1 among them, get 100298.
uint32_t UiTerritoryGetTextId(int32_t territory) {
    switch (territory) {
        case 0:
            return 2576;
        case 1:
            return 2580;
        case 2:
            return 2578;
        case 3:
            return 2581;
        case 4:
            return 2579;
        case 5:
        case 6:
            return 2577;
        case -2:
            return 2575;
        default:
            return 100298;
    }
}

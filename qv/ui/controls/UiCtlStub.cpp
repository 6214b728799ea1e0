// Stand-ins for product controls not built yet: each records its creation and does the least its
// users need (the hide-UI toggle is a toggle button, the URL link a plain control, the text tip
// a tip with a text, the action bar the engine's bar).
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "platform/stub/Stub.h"
#include "qv/ui/controls/UiCtl.h"

uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        query->baseProc = UiCtlBtnProc;
        *query->styles |= CTL_BTN_STYLE_TOGGLE;
    } else if (hdr->msgId == FRAME_MSG_CREATE) {
        StubRecord("UiCtlHideUiProc");
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    else if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf("UiCtlUrlProc", "%zu",
                    size_t(reinterpret_cast<uintptr_t>(*static_cast<void**>(payload))));
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("UiCtlDistrictProc");
    else if (hdr->msgId == 70 && payload)
        StubRecordf("UiCtlDistrictProc", "70 %u %u", static_cast<const uint32_t*>(payload)[0],
                    static_cast<const uint32_t*>(payload)[3]);
    return FrameDefProc(hdr, payload, out);
}

// Stand-in for the account screens: the re-authentication dialog is an empty dialog that records
// its creation; nothing in it logs in yet.
#include "qv/ui/account/Act.h"

#include "engine/controls/Ctl.h"
#include "platform/stub/Stub.h"

uint32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
    else if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord("ActDlgAuthProc");
    return FrameMsgCallBase(hdr, payload, out);
}

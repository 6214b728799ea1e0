// qv/ui/account/ActDlgInt.h: what the dialogs after a login share: the class procedure of a dialog
// on the standard dialog base (each laid out by its UiCtlLayoutInstance). Main event context
// thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"
#include "qv/ui/controls/UiCtlLayout.h"

// The procedure of a dialog class T on the standard dialog base.
template <typename T>
uint32_t ActDlgClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefDlgProc;
        static_cast<FrameMsgClassQuery*>(payload)->baseCreateParam = nullptr;
    }
    return UiCtlInstanceClassProc<T>(hdr, payload, out);
}

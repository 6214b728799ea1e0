// Stand-ins for the vendor window: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/vendor/VendorWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t VendorDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("VendorDlgProc", hdr, payload, out);
}

// Stand-ins for the vendor window: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/vendor/VendorWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t VendorDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("VendorDlgProc", hdr, payload, out);
}

// The fixed bag-to-preference mapping, recorded.
uint32_t VnBagGetPrefFlag(uint32_t bag) {
    StubRecordf("VnBagGetPrefFlag", "%u", bag);
    static const uint32_t PREFS[] = {61, 62, 63, 64, 79};
    return bag < 5 ? PREFS[bag] : 93;
}

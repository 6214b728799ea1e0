// Stand-ins for the product controls not built yet: each records its calls (platform/stub/Stub.h).
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"

uint32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("UiCtlMissionImageProc", hdr, payload, out);
}

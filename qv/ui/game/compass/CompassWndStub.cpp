// Stand-ins for the compass: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/compass/CompassWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t CompassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("CompassProc", hdr, payload, out);
}

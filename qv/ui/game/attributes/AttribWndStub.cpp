// Stand-ins for the attributes window: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/attributes/AttribWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t AttributesDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("AttributesDlgProc", hdr, payload, out);
}

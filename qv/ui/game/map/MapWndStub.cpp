// Stand-ins for the world map window: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/map/MapWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t MapWindowDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("MapWindowDlgProc", hdr, payload, out);
}

// Stand-ins for the PvP item window: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/pvpitem/PvpItemWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t PvpItemCreateDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("PvpItemCreateDlgProc", hdr, payload, out);
}

// Stand-ins for the feat board: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/feat/FeatWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t FeatBoardDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("FeatBoardDlgProc", hdr, payload, out);
}

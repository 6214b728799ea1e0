// Stand-ins for the quest log: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/quest/QuestWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

uint32_t QuestDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("QuestDlgProc", hdr, payload, out);
}

// Stand-ins for the inventory windows: each records its calls (platform/stub/Stub.h).
#include "qv/ui/game/inventory/InvWnd.h"

#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"

// Answers the messages of the inventory windows without any window behaviour of their own. Each
// procedure hands its name as text, together with the unchanged header, payload and out, to the
// shared UiStandInProc and returns its result. The name is what tells the windows apart there, so
// it has to match the function; no state is kept here.
uint32_t InventoryDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InventoryDlgProc", hdr, payload, out);
}

uint32_t InvAccountDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InvAccountDlgProc", hdr, payload, out);
}

uint32_t InvAggregateDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InvAggregateDlgProc", hdr, payload, out);
}

uint32_t InvAuxiliaryDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InvAuxiliaryDlgProc", hdr, payload, out);
}

uint32_t InvEquipSetDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InvEquipSetDlgProc", hdr, payload, out);
}

uint32_t InvUpgradeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("InvUpgradeDlgProc", hdr, payload, out);
}

uint32_t SalvageDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("SalvageDlgProc", hdr, payload, out);
}

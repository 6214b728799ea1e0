// qv/ui/dialog/UiDialogPendingStub.h: stand-ins for what the error boxes call that is being built
// elsewhere at the same time: the product's dialog frame and message dialog skins (product
// controls) and the shell's URL and territory services (UI start-up). The dialog skins pass every
// message to their bases; the services record their calls (Stub.h). Delete each one when the
// real one lands. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The product's dialog frame: pushed on a dialog, it draws the window around it.
uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The product's message dialog: the engine message dialog wearing the product's skins.
uint32_t UiCtlDlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Opens the web page of a URL id (1..51).
void UiOpenUrl(uint32_t urlId);
// The string id naming a territory (100298 = no text).
uint32_t UiTerritoryGetTextId(int32_t territory);

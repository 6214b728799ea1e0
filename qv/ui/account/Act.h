// qv/ui/account/Act.h: the login screen and the account dialogs. For now a stand-in: only the
// re-authentication dialog that the error boxes open. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The re-authentication dialog ("ActDlgAuth"): logs in again; notifies its parent 6 when logged
// in, 7 when cancelled.
uint32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* payload, void* out);

// qv/ui/account/Act.h: the login screen and the account dialogs. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The re-authentication dialog ("ActDlgAuth"): logs in again; notifies its parent 6 when logged
// in, 7 when cancelled.
uint32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The login screen ("ActFrLogin"), child 0 of the pregame frame.
uint32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The login dialog (`DLG_LOGIN`, form "ActDlgLogin").
uint32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* payload, void* out);

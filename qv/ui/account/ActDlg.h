// qv/ui/account/ActDlg.h: the dialogs that may follow a login, and the message of the day.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Licence agreement (`DLG_EULA`, form "ActDlgEula") and the message of the day ("Motd").
uint32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActMotdProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Grid card (`DLG_MATRIX_CARD`), secondary code (`DLG_SECONDARY_AUTH`) and game-account choice
// (`DLG_CHOOSE_ACCOUNT`).
uint32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* payload, void* out);
// E-mail validation problem (`DLG_VALIDATION_ERROR`) and change of e-mail (`DLG_CHANGE_EMAIL`).
uint32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ActDlgChangeEmailProc(const FrameMsgHdr* hdr, void* payload, void* out);

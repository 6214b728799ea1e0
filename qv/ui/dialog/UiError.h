// qv/ui/dialog/UiError.h: the error and message boxes every screen shows: server results and
// error codes turned into coded text (with the server address and a numbered code for support),
// and the modal boxes that show it as children of the caller's frame. A box tells its parent how
// it was closed (UI_ERRORBOX_NOTIFY_CLOSED or UI_ERRORBOX_NOTIFY_AGAIN) and then destroys itself.
// Main event context thread; the returned texts are scratch strings of the thread's text context
// (valid until the next TextRecycleBuffers). The module keeps no state besides the
// re-authentication dialog's procedure.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct ExeAddr;

// Styles of the box frames.
enum : uint32_t {
    UI_MSGBOX_STYLE_ONE_BUTTON = 0x1000,   // no icon
    UI_MSGBOX_STYLE_NO_HELP = 0x2000,      // the wide inner dialog
};

// Notifications to the caller's frame.
enum : uint32_t {
    UI_ERRORBOX_NOTIFY_CLOSED = 6,   // message box: its button; confirm box: slot 2 (cancel)
    UI_ERRORBOX_NOTIFY_AGAIN = 7,    // confirm box: slot 5 (OK); re-authentication: logged in
};

// Codes with a box of their own.
enum : uint32_t {
    UI_ERROR_CODE_REAUTH = 14,
    UI_ERROR_CODE_CONFIRM = 104,
    UI_ERROR_CODE_WIDE = 227,
};

FrameId UiMsgBoxCreate(FrameId parent, uint32_t childCode, const char16_t* text, uint32_t oneButton,
                       uint32_t noHelp);
FrameId UiErrorBoxCreate(FrameId parent, uint32_t childCode, const char16_t* text, uint32_t code);
// record: the result record of a server transaction of this kind, laid out as the reply's result
// (GcTransResult.h), or one the caller filled in that layout.
FrameId UiErrorBoxCreateForResult(FrameId parent, uint32_t childCode, uint32_t kind,
                                  const void* record);
FrameId UiErrorBoxCreateForCode(FrameId parent, uint32_t childCode, uint32_t code);
// text: a literal text (parameter 7) for codes 25, 29 and 31.
FrameId UiErrorBoxCreateWithText(FrameId parent, uint32_t childCode, uint32_t code,
                                 const char16_t* text);
FrameId UiErrorReauthBoxCreate(FrameId parent, uint32_t childCode);
// A screen that is not built yet says so in a one-button message box; the box notifies
// UI_ERRORBOX_NOTIFY_CLOSED when the player has read it.
constexpr uint32_t UI_STRING_NOT_AVAILABLE = 91000;
FrameId UiNotAvailableBoxCreate(FrameId parent, uint32_t childCode);
// Whether a message of the parent is the notification of that box being read.
bool UiNotAvailableBoxRead(const FrameMsgHdr* hdr, const void* payload, uint32_t childCode);

// The text of a result; *errorCode receives the code the box should show (the record's code, or
// code x 10000 + sub-code for the store's results).
const char16_t* UiErrorGetResultText(uint32_t kind, const void* record, uint32_t* errorCode);
const char16_t* UiErrorGetCodeText(uint32_t code);
// address: shown when present (any byte non-zero).
const char16_t* UiErrorTerritoryText(int32_t territory, const ExeAddr* address);
// duration: seconds, shown as whole minutes rounded up; type: what is suspended.
const char16_t* UiErrorDurationText(uint32_t duration, uint32_t type);
// The text followed by the server address (null or all zero: none) and, for code 7, the address
// the resume record would return to when it is another one.
const char16_t* UiErrorAppendAddress(const char16_t* text, uint32_t code, const ExeAddr* address);

// The box procedures.
uint32_t UiMsgBoxProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiErrorConfirmProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiErrorReauthProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The account screens' re-authentication dialog ("ActDlgAuth"): it lives above this module, so the
// screens hand its procedure down at start-up (null: an empty dialog). It notifies the box:
enum : uint32_t {
    UI_REAUTH_NOTIFY_DONE = 6,   // logged in again
    UI_REAUTH_NOTIFY_CANCELLED = 7,
};
void UiErrorSetReauthDialogProc(FFrameProc proc);

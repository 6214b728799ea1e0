// qv/ui/pregame/UiReconnect.h: the reconnect dialog ("DlgReconnect"), children 9 and 10 of the Game
// frame, and the seconds timer of countdowns. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// A count of seconds that runs upward; a countdown starts negative and ends at 0.
using UiSecondsTimer = float;

// *changed := 1 when the whole second (floor) moved, else 0.
void UiTimerAdvance(UiSecondsTimer* timer, float seconds, uint32_t* changed);
int32_t UiTimerGetSeconds(const UiSecondsTimer* timer);
void UiTimerSetSeconds(UiSecondsTimer* timer, int32_t seconds);
// Coded text 1130 {7: minutes, 8: seconds} of the whole seconds' magnitude, two digits each; a
// scratch string (Text.h).
const char16_t* UiTimerFormatMinSec(const UiSecondsTimer* timer);

// Create parameter of UiReconnectProc; the dialog copies nothing it needs after creation.
struct UiReconnectParams {
    uint32_t countdown;        // nonzero: "Yes" waits UI_RECONNECT_COUNTDOWN seconds
    const char16_t* message;   // coded
};

// Child codes, texts and notifications to the parent.
enum : uint32_t {
    UI_RECONNECT_CHILD_ICON = 0,
    UI_RECONNECT_CHILD_MESSAGE = 1,
    UI_RECONNECT_CHILD_TIMER = 2,
    UI_RECONNECT_CHILD_YES = 3,
    UI_RECONNECT_CHILD_NO = 4,
    UI_RECONNECT_NOTIFY_YES = 6,
    UI_RECONNECT_NOTIFY_NO = 7,
    UI_RECONNECT_TEXT_YES = 25,
    UI_RECONNECT_TEXT_NO = 26,
    UI_TIMER_TEXT_MIN_SEC = 1130,
    UI_RECONNECT_ART_ICONS = 144535,   // 256 by 64: four 64 by 64 icons
};
constexpr int32_t UI_RECONNECT_COUNTDOWN = 3;

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, void* payload, void* out);

// qv/ui/Ui.h: the UI layer's start and shut-down. Main context thread.
#pragma once
#include <cstdint>

struct LogQueueReader;
struct MainLoginInfo;

// Starts the UI layer, the render device and the frame system. logQueue is the address of the
// start-up's log queue reader, read for as long as the UI runs; login is copied. 0 = failed (the
// failure is already reported to the player).
[[nodiscard]] int UiInitialize(LogQueueReader** logQueue, const MainLoginInfo* login);
// Creates the root frame and applies the screen form.
void UiStart();
void UiShutdown();
// Frame-rate limit = request (0 counts as 400) capped by the "fps" switch or the preference.
void UiApplyFrameRateLimit(uint32_t request);

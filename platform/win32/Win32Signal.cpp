#include "platform/win32/Win32Signal.h"

#include <atomic>
#include <signal.h>

// Lock-free, so that the handler may set it from whatever thread the signal lands on.
static std::atomic<int> s_quitRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);

static constexpr int s_quitSignals[] = {SIGTERM, SIGINT};

static void Win32SignalOnQuit(int) {
    s_quitRequested.store(1);
}

static void Win32SignalSetAll(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    // Calls the signal interrupts go on: the request is read by the pump, not by them.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : s_quitSignals)
        sigaction(signal, &action, nullptr);
}

void Win32SignalInstallQuit() {
    Win32SignalSetAll(Win32SignalOnQuit);
}

void Win32SignalRemoveQuit() {
    Win32SignalSetAll(SIG_DFL);
    s_quitRequested.store(0);
}

bool Win32SignalTakeQuit() {
    return s_quitRequested.exchange(0) != 0;
}

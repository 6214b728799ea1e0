// qv/main/MainInt.h: the main module's inner parts, shared by its units and its tests only.
#pragma once
#include <cstdint>

struct LogQueueReader;

// Entry-thread state of the start-up; see Main.cpp.
struct MainState {
    LogQueueReader* logQueue;     // created at start-up, destroyed at shut-down
    uint32_t downloaderStarted;   // the shut-down stops the downloader only when set
    uint32_t installedCopy;       // written before the main context exists, read by it
    // WinMain's result: 1 once the start-up ended without completing and without handing over
    // to another program. Written before EventQuit, read after the shut-down event it signals.
    int exitCode;
};
// Ends the start-up early through EventQuit; failed sets the exit code 1.
void MainEndStartup(bool failed);
MainState& MainGetState();

// MainInstCheck for a given running program's full path.
[[nodiscard]] int MainInstCheckProgram(const char16_t* programPath, int32_t showFlags);

// The multimedia timer's resolution around the program's run: the period set, or 0 for none.
uint32_t MainTimerBeginPeriod();
void MainTimerEndPeriod(uint32_t period);

// Starts the game client's network layer (portal library, connections) on the file client's
// port; false: the program must end.
bool MainNetStart(uint32_t port);

// Clears every flag of the module (also the main context's focus flag), for the next test.
void MainResetState();

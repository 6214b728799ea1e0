// qv/main/Main.h: the program's entry, its start-up and shut-down sequences and the handler of
// the main event context. WinMain, MainStartup, MainShutdown and MainInstCheck run on the entry
// thread; MainContextProc and the event handlers on the main context's thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct EvtHandlerHdr;
struct UiStartupSettings;
using MainLoginInfo = UiStartupSettings;

// Starts the program, waits for the shut-down event, shuts down. Returns 0, or 1 when the
// start-up ended without completing and without handing over to another program (its failure
// was written on standard error).
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// Returns once the main event context exists or the program has decided to quit.
void MainStartup();
// Runs once, after the shut-down event.
void MainShutdown();
// Creation handler of the main event context: payload = EventCreateHeader + MainLoginInfo.
void MainContextProc(const EvtHandlerHdr* hdr, const void* payload);

void MainCliGetLoginInfo(MainLoginInfo* info);
// The installed-copy check: 0 = quit now (with the exit code 1 set unless another program took
// over or the removal was done), 1 = go on with the start-up. showFlags is passed on to the start
// of the installed copy.
[[nodiscard]] int MainInstCheck(int32_t showFlags);
// 1 when this process runs as the installed copy (decided by MainInstCheck).
uint32_t MainInstIsInstalledCopy();
// Hands the installer its texts and the product's install identifier.
void MainSetInstallTexts();

// The byte hash that seeds the random generator.
uint32_t HashBytes(const void* data, size_t count);

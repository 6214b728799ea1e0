// base/os/win32/exe/errdump/ErrInt.h: the report writer shared by the assertion, exception and
// window units of the crash report. Private to base/os/win32/exe/errdump.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/Win32Crash.h"

constexpr uint32_t ERR_REPORT_TEXT_BYTES = 524288;
constexpr uint32_t ERR_REPORT_PATH_CHARS = 260;

// Allocated as raw pages so a report works with the heap exhausted or corrupt.
struct ErrReport {
    uint32_t used;                             // bytes of text so far
    char16_t logPath[ERR_REPORT_PATH_CHARS];   // the base path joined with "Tolmarch.log"
    char text[ERR_REPORT_TEXT_BYTES];
    char terminator;   // text never reaches past this zero byte
};

ErrReport* ErrReportCreate();
void ErrReportFree(ErrReport* report);

void ErrPrint(ErrReport* report, const char* format, ...);
void ErrPrintPrintable(ErrReport* report, const uint8_t* bytes, uint32_t count);
void ErrAppendLog(const ErrReport* report);

void ErrPrintAppBlock(ErrReport* report);
void ErrPrintSystemBlock(ErrReport* report);
constexpr uint32_t ERR_TRACE_FRAMES = 100;
// The calling thread's return addresses from the instruction at rip outwards.
uint32_t ErrCaptureTrace(uint64_t rip, uint64_t* frames, uint32_t maxFrames);
void ErrPrintThreadBlock(ErrReport* report, const char16_t* label, uint64_t thread,
                         const Win32CrashRegs& regs, bool dumpMemory, const uint64_t* frames,
                         uint32_t frameCount);
void ErrPrintErrorLogs(ErrReport* report);
void ErrPrintExtraSections(ErrReport* report);

// Shows the report (crash window, or the error stream without a display).
void ErrShowCrashWindow(ErrReport* report, const char* title, const char* file, int line);

// The crash window as the window layer's dialog: its texts, the notes box and one button per
// visible control (the e-mail check box a button that toggles, the send button the default).
struct Win32DialogSpec;
struct ErrCrashWindow;
void ErrCrashDialogSpec(const ErrCrashWindow* window, Win32DialogSpec* spec);
// Shows the dialog through ask until the window ends: each answer is that button's command
// (the notes taken from the field first); while the send runs its timer steps every 50 ms. An
// answer below 0 (the dialog could not be shown) writes the report to the error stream instead.
using FErrCrashDialogAsk = int32_t (*)(Win32DialogSpec* spec);
void ErrCrashDialogRunWith(ErrCrashWindow* window, FErrCrashDialogAsk ask);

// The assertion report and the end of the process.
[[noreturn]] void ErrReportAssertion(const char* expression, const char* file, int line,
                                     const Win32CrashRegs& regs);

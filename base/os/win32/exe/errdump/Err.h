// base/os/win32/exe/errdump/Err.h: the crash report. A failed assertion (base/rtl/Assert.h) or a
// fatal signal appends a report to "Tolmarch.log" in the base folder, offers it in the crash
// window and ends the process with exit code 1, running no exit handler. Any thread.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Crash.h"

constexpr uint32_t ERR_FATAL_TEXTS = 10;

// Every later report ends with this section: "*--> title <--*" and the text. Never cleared.
void ErrReportAddSection(const char* title, const char* text);

// Replaces one of the crash window's texts (index < ERR_FATAL_TEXTS, others are ignored); the
// text must live for the rest of the process.
void ErrSetFatalText(uint32_t index, const char* text);
const char* ErrGetFatalText(uint32_t index);

// Routes the fatal signals (access violation, bus error, arithmetic fault, illegal instruction,
// abort, breakpoint) to the exception report. Installed once at start-up, after any runtime that
// installs its own handlers; threads started afterwards call ErrReportThreadInit.
void ErrReportInstallHandler();
void ErrReportThreadInit();

// One stopped thread of a deadlock check, as its caller captured it: name, registers and the
// return addresses of its stack, innermost first.
struct ErrDeadlockThread {
    const char16_t* name;
    uint64_t threadId;
    Win32CrashRegs regs;
    const uint64_t* frames;
    uint32_t frameCount;
};

// Appends a "Check Deadlock" report with a block per thread to the crash log and returns; the
// caller holds the threads stopped while it runs.
void ErrReportDeadlock(const ErrDeadlockThread* threads, uint32_t count);

// The crash window's content: nine controls in dialog units, the details pane hidden at first.
enum : uint16_t {
    ERR_CTL_SEND = 1,
    ERR_CTL_CANCEL = 2,
    ERR_CTL_MESSAGE1 = 1000,
    ERR_CTL_MESSAGE2 = 1001,
    ERR_CTL_NOTES_LABEL = 1002,
    ERR_CTL_DETAILS_TEXT = 1003,
    ERR_CTL_NOTES = 1004,
    ERR_CTL_EMAIL_CHECK = 1005,
    ERR_CTL_DETAILS = 1006,
};

enum : uint32_t {
    ERR_CTL_STATIC,
    ERR_CTL_BUTTON,
    ERR_CTL_EDIT,
};

constexpr uint32_t ERR_CRASH_CONTROLS = 9;
constexpr uint32_t ERR_CRASH_NOTES_CHARS = 512;

struct ErrCrashControl {
    uint16_t id;
    uint32_t kind;          // ERR_CTL_STATIC / BUTTON / EDIT
    int x, y, width, height;
    const char* text;
    bool visible;
    bool isDefault;         // the default push button
    bool readOnly;
};

struct ErrCrashWindow {
    const char* title;      // the program file's name
    int y, width, height;   // dialog units; y moves when the details open, the window is centred
    ErrCrashControl controls[ERR_CRASH_CONTROLS];
    bool emailChecked;
    uint16_t focusId;
    bool ended;
};

void ErrCrashWindowBuild(ErrCrashWindow* window, const char* title, const char* reportText);
// The details button: grows the window to show the report, half upwards and half downwards.
void ErrCrashWindowShowDetails(ErrCrashWindow* window);
// A button or the close command; sets ended for cancel and close.
void ErrCrashWindowCommand(ErrCrashWindow* window, uint16_t id);
ErrCrashControl* ErrCrashWindowFind(ErrCrashWindow* window, uint16_t id);

// Runs the crash window modally; installed by the window layer when there is a display. Without
// one the report goes to the standard error stream instead.
using FErrCrashWindowRun = void (*)(ErrCrashWindow* window);
void ErrSetCrashWindowRun(FErrCrashWindowRun run);

// base/os/win32/exe/errdump/Err.h: the crash report. A failed assertion (base/rtl/Assert.h) or a
// fatal signal appends a report to "Tolmarch.log" in the base folder, offers it in the crash
// window and ends the process with exit code 1, running no exit handler. Any thread.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Crash.h"

constexpr uint32_t ERR_FATAL_TEXTS = 10;

// Every later report ends with this section: "*--> title <--*" and the text. Never cleared.
void ErrReportAddSection(const char* title, const char* text);
// The account name that later reports name. A stand-in for now (ErrStub.cpp): it records the call.
void ErrReportSetAccountName(const char* name);

// The exception guard of the calling thread: a fatal signal on the thread calls proc(param)
// before its report is written, so that a section it adds (ErrReportAddSection) is in that
// report. Returns the guard it replaces, for the caller to put back; {null, null} is none.
using FErrExceptionGuard = void (*)(void* param);
struct ErrExceptionGuard {
    FErrExceptionGuard proc;
    void* param;
};
ErrExceptionGuard ErrReportSetExceptionGuard(ErrExceptionGuard guard);

// Replaces one of the crash window's texts (index < ERR_FATAL_TEXTS, others are ignored); the
// text must live for the rest of the process.
void ErrSetFatalText(uint32_t index, const char* text);
const char* ErrGetFatalText(uint32_t index);

// Routes the fatal signals (access violation, bus error, arithmetic fault, illegal instruction,
// abort, breakpoint) to the exception report. Installed once at start-up, after any runtime that
// installs its own handlers; threads started afterwards call ErrReportThreadInit.
void ErrReportInstallHandler();
void ErrReportThreadInit();

struct Win32Thread;

// One thread of a deadlock check. With a thread handle the report stops the thread itself and
// captures its id, registers and stack trace; without one it prints the id, registers and return
// addresses (innermost first) its caller captured.
struct ErrDeadlockThread {
    const char16_t* name;
    uint64_t threadId;
    Win32CrashRegs regs;
    const uint64_t* frames;
    uint32_t frameCount;
    Win32Thread* thread;
};

// How long the report waits for a thread to stop, on the real clock; one that does not stop in
// time is left running and its block says so.
constexpr uint32_t ERR_DEADLOCK_STOP_MS = 1000;

// Appends a "Check Deadlock" report to the crash log and returns: stops every thread that has a
// handle (an ended one is left out), prints a block per thread and resumes them all. The caller
// keeps the listed threads from ending and freeing their handles while it runs (the executive
// holds its thread-list lock); a listed caller is captured where it stands, not stopped.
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
    uint32_t kind;   // ERR_CTL_STATIC / BUTTON / EDIT
    int x, y, width, height;
    const char* text;
    bool visible;
    bool isDefault;   // the default push button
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

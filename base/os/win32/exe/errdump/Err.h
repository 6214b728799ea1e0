// base/os/win32/exe/errdump/Err.h: the crash report. A failed assertion (base/rtl/Assert.h) or a
// fatal signal appends a report to "Tolmarch.log" in the base folder, offers it in the crash
// window and ends the process with exit code 1, running no exit handler. Any thread.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Crash.h"

constexpr uint32_t ERR_FATAL_TEXTS = 10;

// Every later report ends with this section: "*--> title <--*" and the text. Never cleared.
void ErrReportAddSection(const char* title, const char* text);
// The reply address of a mailed report (the account's e-mail, given after login): at most 127
// bytes are kept. Until it is set the report's own sender address stands.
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
    bool disabled;
};

constexpr uint32_t ERR_CRASH_NOTES_BYTES = 1536;
struct ErrMailSender;
constexpr uint32_t ERR_CRASH_TIMER_MS = 50;

struct ErrCrashWindow {
    const char* title;      // the program file's name
    int y, width, height;   // dialog units; y moves when the details open, the window is centred
    ErrCrashControl controls[ERR_CRASH_CONTROLS];
    bool emailChecked;
    uint16_t focusId;
    bool ended;
    // The report the send button mails: its area (the text at its start) and where it arose.
    char* reportArea;
    uint32_t reportAreaBytes;
    const char* titleWord;   // "Assertion" or "Exception"
    const char* file;
    int line;
    char
        notes[ERR_CRASH_NOTES_BYTES + 1];   // the notes box as typed, ANSI; set by the window layer
    // The send: while timerRunning the window layer calls ErrCrashWindowTimer every 50 ms.
    uint32_t attempts;
    ErrMailSender* sender;
    uint64_t deadline;   // Win32ClockGetMs
    int64_t shownSeconds;
    bool timerRunning;
    char sendText[32];
    int32_t resultText;   // the fatal text of the closing message box once shown, else -1
};

// The report area may be null: the send button then does nothing.
void ErrCrashWindowBuild(ErrCrashWindow* window, const char* title, const char* reportText,
                         char* reportArea = nullptr, uint32_t reportAreaBytes = 0);
// The details button: grows the window to show the report, half upwards and half downwards.
void ErrCrashWindowShowDetails(ErrCrashWindow* window);
// A button or the close command; sets ended for cancel and close. The send button (first press
// only) starts mailing the report to ERR_MAIL_SERVICE and the countdown.
void ErrCrashWindowCommand(ErrCrashWindow* window, uint16_t id);
// The countdown's step: shows the seconds left on the send button; once the send has ended, or
// ERR_MAIL_TIME_LIMIT_MS has passed, shows fatal text 6 (sent) or 7 (failed) in a message box and
// ends the window.
void ErrCrashWindowTimer(ErrCrashWindow* window);
// Stops a send that still runs; the window layer calls it as the window goes.
void ErrCrashWindowDestroy(ErrCrashWindow* window);
ErrCrashControl* ErrCrashWindowFind(ErrCrashWindow* window, uint16_t id);

// ---- The mailed report ----
// The error-report service ("host:port"; no port: 25) and the addresses the report goes with.
constexpr char ERR_MAIL_SERVICE[] = "errors.quelvane.test:6112";
constexpr char ERR_MAIL_DOMAIN[] = "quelvane.test";
constexpr char ERR_MAIL_SENDER[] = "crash@quelvane.test";
constexpr char ERR_MAIL_RECIPIENTS[] = "crash@quelvane.test; qa@quelvane.test";
// One attempt; a service that has not taken the report by then has failed.
constexpr uint32_t ERR_MAIL_TIME_LIMIT_MS = 60000;
constexpr uint32_t ERR_MAIL_NOTES_BYTES = 1536;   // UTF-8, without the terminator

// A running or finished send. It lives at the end of the report area it was given, which must
// stay valid (and unread past the cut report text) until ErrMailClose.
struct ErrMailSender;

// Mails reportText with the notes (UTF-8) to the service. The parameter block goes at the end of
// the report area of areaBytes that starts at reportText, and the text is cut just before it.
// Asynchronous: a thread runs the dialogue; synchronous: it has run when this returns. Null when
// the area is too small or no thread could start.
ErrMailSender* ErrMailReport(const char* windowTitle, const char* service, const char* titleWord,
                             const char* file, int line, const char* notes, uint32_t areaBytes,
                             char* reportText, bool synchronous, bool includeReplyAddress);
// True once the send has ended, with its exit code: 0 when the service took the report, else 1.
bool ErrMailEnded(ErrMailSender* sender, uint32_t* exitCode);
// Stops a send that still runs (it notices within 100 ms), waits for it and frees its thread.
void ErrMailClose(ErrMailSender* sender);

// Runs the crash window modally; installed by the window layer when there is a display. Without
// one the report goes to the standard error stream instead.
using FErrCrashWindowRun = void (*)(ErrCrashWindow* window);
void ErrSetCrashWindowRun(FErrCrashWindowRun run);
// Installs the window layer's modal dialog as the crash window's runner. Where that dialog
// cannot come up (no display, or the display is another thread's) the report still goes to the
// standard error stream.
void ErrReportInstallCrashWindow();

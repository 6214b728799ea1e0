// The crash window: its content and the decisions behind its buttons. The window itself is run
// by the window layer when there is a display; the send button mails the report (ErrMail.cpp).
#include "base/os/win32/exe/errdump/Err.h"

#include <atomic>

#include "base/os/win32/OsStr.h"
#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32MsgBox.h"

// Null until a window layer registers, and ErrShowCrashWindow then writes the report to the error
// stream. Atomic because the failing thread need not be the one that registered.
static std::atomic<FErrCrashWindowRun> s_run{nullptr};

void ErrSetCrashWindowRun(FErrCrashWindowRun run) {
    s_run.store(run);
}

// Clears the whole window first, so fields the caller sets itself (titleWord, file, line) must be
// set after this call. Title, report text and report area are kept as pointers, not copied: they
// must outlive the window.
void ErrCrashWindowBuild(ErrCrashWindow* window, const char* title, const char* reportText,
                         char* reportArea, uint32_t reportAreaBytes) {
    *window = {};
    window->title = title;
    window->reportArea = reportArea;
    window->reportAreaBytes = reportAreaBytes;
    window->titleWord = "";
    window->file = "";
    // -1 stands for no result yet; ErrCrashWindowFinish stores the index of the text it showed, 6
    // or 7.
    window->resultText = -1;
    window->width = 420;
    // The notes box ends at 84 + 33 = 117 and the details box starts at 121, so this height leaves
    // the details out until ErrCrashWindowShowDetails grows the window.
    window->height = 122;
    window->emailChecked = true;
    window->focusId = ERR_CTL_NOTES;
    const ErrCrashControl controls[ERR_CRASH_CONTROLS] = {
        {ERR_CTL_MESSAGE1, ERR_CTL_STATIC, 10, 3, 399, 24, ErrGetFatalText(2), true, false, false,
         false},
        {ERR_CTL_MESSAGE2, ERR_CTL_STATIC, 10, 30, 399, 16, ErrGetFatalText(3), true, false, false,
         false},
        {ERR_CTL_DETAILS, ERR_CTL_BUTTON, 10, 49, 66, 14, ErrGetFatalText(9), true, false, false,
         false},
        {ERR_CTL_SEND, ERR_CTL_BUTTON, 212, 49, 120, 14, ErrGetFatalText(0), true, true, false,
         false},
        {ERR_CTL_CANCEL, ERR_CTL_BUTTON, 339, 49, 70, 14, ErrGetFatalText(1), true, false, false,
         false},
        {ERR_CTL_EMAIL_CHECK, ERR_CTL_BUTTON, 212, 64, 185, 10, ErrGetFatalText(5), true, false,
         false, false},
        {ERR_CTL_NOTES_LABEL, ERR_CTL_STATIC, 10, 73, 399, 8, ErrGetFatalText(4), true, false,
         false, false},
        {ERR_CTL_NOTES, ERR_CTL_EDIT, 10, 84, 399, 33, "", true, false, false, false},
        {ERR_CTL_DETAILS_TEXT, ERR_CTL_EDIT, 10, 121, 399, 126, reportText, false, false, true,
         false},
    };
    for (uint32_t i = 0; i < ERR_CRASH_CONTROLS; ++i)
        window->controls[i] = controls[i];
}

// Gives null for an id that is not in the table. The callers in this file use the result
// unchecked, so every id they pass needs its row in ErrCrashWindowBuild.
ErrCrashControl* ErrCrashWindowFind(ErrCrashWindow* window, uint16_t id) {
    for (ErrCrashControl& control : window->controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

// One way only: the button goes away and nothing hides the details again. The early return keeps a
// second call from growing the window twice.
void ErrCrashWindowShowDetails(ErrCrashWindow* window) {
    ErrCrashControl* details = ErrCrashWindowFind(window, ERR_CTL_DETAILS_TEXT);
    ErrCrashControl* notes = ErrCrashWindowFind(window, ERR_CTL_NOTES);
    ErrCrashControl* button = ErrCrashWindowFind(window, ERR_CTL_DETAILS);
    if (details->visible)
        return;
    // From the bottom of the notes to the bottom of the details: (121 + 126) - (84 + 33) = 130.
    // The height goes from 122 to 252 and the top moves up by 65, which keeps the vertical centre
    // in place.
    int grow = (details->y + details->height) - (notes->y + notes->height);
    window->y -= grow / 2;
    window->height += grow;
    button->visible = false;
    details->visible = true;
}

static void ErrCrashWindowShowSeconds(ErrCrashWindow* window) {
    // Taken as signed, so a deadline already passed comes out negative and shows as 0. Whole
    // seconds are rounded down: 2999 ms left shows 2.
    int64_t left = int64_t(window->deadline - Win32ClockGetMs());
    int64_t seconds = left > 0 ? left / 1000 : 0;
    if (seconds == window->shownSeconds)
        return;
    window->shownSeconds = seconds;
    StrPrintfA(window->sendText, sizeof window->sendText, ErrGetFatalText(8), unsigned(seconds));
    // The label points into the window's own buffer, so a copy of the window would still show the
    // text of the first one.
    ErrCrashWindowFind(window, ERR_CTL_SEND)->text = window->sendText;
}

// Later presses while a send runs do nothing; the window ends with the send's result.
static void ErrCrashWindowSend(ErrCrashWindow* window) {
    if (window->timerRunning || !window->reportArea)
        return;
    ++window->attempts;
    window->timerRunning = true;
    ErrCrashControl* emailCheck = ErrCrashWindowFind(window, ERR_CTL_EMAIL_CHECK);
    // The choices are frozen while the send runs: the notes and the check box state are handed
    // over once, below.
    emailCheck->visible = false;
    emailCheck->disabled = true;
    ErrCrashWindowFind(window, ERR_CTL_CANCEL)->visible = false;
    ErrCrashWindowFind(window, ERR_CTL_NOTES)->disabled = true;
    // ANSI as typed, then UTF-16 as the notes box holds it, then UTF-8 for the mail.
    char16_t wide[ERR_CRASH_NOTES_CHARS];
    OsAnsiToWide(wide, window->notes, ERR_CRASH_NOTES_CHARS);
    char notes[ERR_MAIL_NOTES_BYTES + 1];
    StrToUtf8(notes, wide, sizeof notes);
    // A null sender is not handled here: the next timer step takes it for a failed send and shows
    // the failure text.
    window->sender = ErrMailReport(window->title, ERR_MAIL_SERVICE, window->titleWord, window->file,
                                   window->line, notes, window->reportAreaBytes, window->reportArea,
                                   false, window->emailChecked);
    window->deadline = Win32ClockGetMs() + ERR_MAIL_TIME_LIMIT_MS;
    // No count is ever negative, so this makes the call below write the label even if the count
    // equals the last one shown.
    window->shownSeconds = -1;
    ErrCrashWindowShowSeconds(window);
}

// The timer flag drops before the message box opens, so a timer step made meanwhile returns at
// once. The window ends only after the box is answered, which is what the run loop waits for.
static void ErrCrashWindowFinish(ErrCrashWindow* window, int32_t text) {
    window->timerRunning = false;
    ErrCrashWindowFind(window, ERR_CTL_SEND)->visible = false;
    window->resultText = text;
    char16_t message[1024];
    char16_t caption[128];
    OsAnsiToWide(message, ErrGetFatalText(uint32_t(text)), 1024);
    OsAnsiToWide(caption, window->title, 128);
    Win32MessageBox(0, message, caption, MB_OK | MB_TASKMODAL);
    window->ended = true;
}

void ErrCrashWindowTimer(ErrCrashWindow* window) {
    if (!window->timerRunning)
        return;
    ErrCrashWindowShowSeconds(window);
    // Stays 1 when there is no sender, since ErrMailEnded is then not asked; that path ends as a
    // failure.
    uint32_t exitCode = 1;
    bool ended = !window->sender || ErrMailEnded(window->sender, &exitCode);
    // No second attempt: a service that has not answered in time has failed.
    if (!ended && int64_t(window->deadline - Win32ClockGetMs()) > 0)
        return;
    ErrMailClose(window->sender);
    window->sender = nullptr;
    // Text 6 needs a sender that ended with exit code 0. A timeout, another exit code or a missing
    // sender gives text 7.
    ErrCrashWindowFinish(window, ended && exitCode == 0 ? 6 : 7);
}

// Needed when the window ends before its send does; after a finished send the sender is already
// null.
void ErrCrashWindowDestroy(ErrCrashWindow* window) {
    ErrMailClose(window->sender);
    window->sender = nullptr;
    window->timerRunning = false;
}

// Does not look at whether the control is visible or disabled: the caller offers only the active
// ones. ErrCrashWindowSend guards itself against repeated presses.
void ErrCrashWindowCommand(ErrCrashWindow* window, uint16_t id) {
    switch (id) {
        case ERR_CTL_DETAILS:
            ErrCrashWindowShowDetails(window);
            break;
        case ERR_CTL_EMAIL_CHECK:
            window->emailChecked = !window->emailChecked;
            break;
        case ERR_CTL_CANCEL:
            window->ended = true;
            break;
        case ERR_CTL_SEND:
            ErrCrashWindowSend(window);
            break;
        default:
            break;
    }
}

void ErrShowCrashWindow(ErrReport* report, const char* title, const char* file, int line) {
    FErrCrashWindowRun run = s_run.load();
    if (!run) {
        // No display: the report goes where a console user sees it.
        Win32CrashWriteStderr(report->text, report->used);
        return;
    }
    // Static storage also keeps the window off the failing thread's stack, which may be nearly
    // used up.
    static ErrCrashWindow s_window;   // only the one reporting thread gets here
    // The same buffer serves as the details text and as the area to mail. The caller frees the
    // report after this function returns, so run must not keep the window in use past its own
    // return.
    ErrCrashWindowBuild(&s_window, "Qv.exe", report->text, report->text, ERR_REPORT_TEXT_BYTES);
    s_window.titleWord = title;
    s_window.file = file ? file : "";
    s_window.line = line;
    run(&s_window);
    ErrCrashWindowDestroy(&s_window);
}

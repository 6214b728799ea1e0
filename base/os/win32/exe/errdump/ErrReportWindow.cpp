// The crash window: its content and the decisions behind its buttons. The window itself is run
// by the window layer when there is a display; the send button's mail is not offered yet.
#include "base/os/win32/exe/errdump/Err.h"

#include <atomic>

#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/rtl/Str.h"

static std::atomic<FErrCrashWindowRun> s_run{nullptr};

void ErrSetCrashWindowRun(FErrCrashWindowRun run) {
    s_run.store(run);
}

void ErrCrashWindowBuild(ErrCrashWindow* window, const char* title, const char* reportText) {
    *window = {};
    window->title = title;
    window->width = 420;
    window->height = 122;
    window->emailChecked = true;
    window->focusId = ERR_CTL_NOTES;
    const ErrCrashControl controls[ERR_CRASH_CONTROLS] = {
        {ERR_CTL_MESSAGE1, ERR_CTL_STATIC, 10, 3, 399, 24, ErrGetFatalText(2), true, false, false},
        {ERR_CTL_MESSAGE2, ERR_CTL_STATIC, 10, 30, 399, 16, ErrGetFatalText(3), true, false, false},
        {ERR_CTL_DETAILS, ERR_CTL_BUTTON, 10, 49, 66, 14, ErrGetFatalText(9), true, false, false},
        {ERR_CTL_SEND, ERR_CTL_BUTTON, 212, 49, 120, 14, ErrGetFatalText(0), true, true, false},
        {ERR_CTL_CANCEL, ERR_CTL_BUTTON, 339, 49, 70, 14, ErrGetFatalText(1), true, false, false},
        {ERR_CTL_EMAIL_CHECK, ERR_CTL_BUTTON, 212, 64, 185, 10, ErrGetFatalText(5), true, false,
         false},
        {ERR_CTL_NOTES_LABEL, ERR_CTL_STATIC, 10, 73, 399, 8, ErrGetFatalText(4), true, false,
         false},
        {ERR_CTL_NOTES, ERR_CTL_EDIT, 10, 84, 399, 33, "", true, false, false},
        {ERR_CTL_DETAILS_TEXT, ERR_CTL_EDIT, 10, 121, 399, 126, reportText, false, false, true},
    };
    for (uint32_t i = 0; i < ERR_CRASH_CONTROLS; ++i)
        window->controls[i] = controls[i];
}

ErrCrashControl* ErrCrashWindowFind(ErrCrashWindow* window, uint16_t id) {
    for (ErrCrashControl& control : window->controls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

void ErrCrashWindowShowDetails(ErrCrashWindow* window) {
    ErrCrashControl* details = ErrCrashWindowFind(window, ERR_CTL_DETAILS_TEXT);
    ErrCrashControl* notes = ErrCrashWindowFind(window, ERR_CTL_NOTES);
    ErrCrashControl* button = ErrCrashWindowFind(window, ERR_CTL_DETAILS);
    if (details->visible)
        return;
    int grow = (details->y + details->height) - (notes->y + notes->height);
    window->y -= grow / 2;
    window->height += grow;
    button->visible = false;
    details->visible = true;
}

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
        default:
            break;   // send: the mailed report is not offered yet
    }
}

void ErrShowCrashWindow(const ErrReport* report, const char* title, const char* file, int line) {
    FErrCrashWindowRun run = s_run.load();
    if (!run) {
        // No display: the report goes where a console user sees it.
        Win32CrashWriteStderr(report->text, report->used);
        return;
    }
    static ErrCrashWindow s_window;   // only the one reporting thread gets here
    ErrCrashWindowBuild(&s_window, "Qv.exe", report->text);
    run(&s_window);
}

// The crash window on the display: the window layer's modal dialog shows its texts, the notes
// box and its buttons, one press at a time, until the window ends.
#include <cstring>
#include <string>

#include "base/os/win32/OsStr.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/os/win32/exe/errdump/ErrInt.h"
#include "platform/win32/Win32Crash.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Thread.h"
#include "platform/win32/Win32Window.h"

// The details pane shows the report's start: a dialog that wraps half a megabyte would never
// come up, and the whole report is in the crash log.
constexpr uint32_t ERR_DIALOG_DETAILS_CHARS = 2048;

// A control's text as the dialog shows it: ANSI to UTF-16, the mnemonic marks dropped.
static std::u16string ErrDialogText(const char* text, uint32_t maxChars = 1024) {
    std::u16string wide(maxChars + 1, u'\0');
    OsAnsiToWide(wide.data(), text, maxChars + 1);
    wide.resize(std::char_traits<char16_t>::length(wide.data()));
    std::u16string shown;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == u'&' && i + 1 < wide.size())
            ++i;
        shown += wide[i] == u'\r' ? u' ' : wide[i];
    }
    return shown;
}

// The window's control of that id, read only here.
static const ErrCrashControl* ErrDialogControl(const ErrCrashWindow* window, uint16_t id) {
    return ErrCrashWindowFind(const_cast<ErrCrashWindow*>(window), id);
}

// A visible, enabled control as a button labelled with its text after prefix.
static void ErrDialogAddButton(Win32DialogSpec* spec, const ErrCrashWindow* window, uint16_t id,
                               const char16_t* prefix = u"") {
    const ErrCrashControl* control = ErrDialogControl(window, id);
    if (!control->visible || control->disabled)
        return;
    spec->buttons.push_back(prefix + ErrDialogText(control->text));
    spec->ids.push_back(id);
}

void ErrCrashDialogSpec(const ErrCrashWindow* window, Win32DialogSpec* spec) {
    *spec = {};
    spec->caption = ErrDialogText(window->title);
    spec->text = ErrDialogText(ErrDialogControl(window, ERR_CTL_MESSAGE1)->text) + u"\n\n" +
                 ErrDialogText(ErrDialogControl(window, ERR_CTL_MESSAGE2)->text) + u"\n\n" +
                 ErrDialogText(ErrDialogControl(window, ERR_CTL_NOTES_LABEL)->text);
    const ErrCrashControl* details = ErrDialogControl(window, ERR_CTL_DETAILS_TEXT);
    if (details->visible && details->text) {
        std::u16string report = ErrDialogText(details->text, ERR_DIALOG_DETAILS_CHARS);
        spec->text += u"\n\n" + report;
    }
    spec->edit = true;
    spec->editText = ErrDialogText(window->notes, ERR_CRASH_NOTES_CHARS);
    ErrDialogAddButton(spec, window, ERR_CTL_DETAILS);
    ErrDialogAddButton(spec, window, ERR_CTL_EMAIL_CHECK, window->emailChecked ? u"[x] " : u"[ ] ");
    ErrDialogAddButton(spec, window, ERR_CTL_SEND);
    ErrDialogAddButton(spec, window, ERR_CTL_CANCEL);
    for (uint32_t i = 0; i < spec->ids.size(); ++i) {
        if (spec->ids[i] == ERR_CTL_SEND)
            spec->defaultButton = i;
    }
    spec->cancelId = ERR_CTL_CANCEL;
}

void ErrCrashDialogRunWith(ErrCrashWindow* window, FErrCrashDialogAsk ask) {
    while (!window->ended) {
        if (window->timerRunning) {
            // The send runs: its countdown steps until the result's box has been answered.
            Win32Sleep(ERR_CRASH_TIMER_MS);
            ErrCrashWindowTimer(window);
            continue;
        }
        Win32DialogSpec spec;
        ErrCrashDialogSpec(window, &spec);
        int32_t id = ask(&spec);
        if (id < 0) {
            // The dialog cannot be shown here (another thread's display): the error stream.
            const char* report = ErrCrashWindowFind(window, ERR_CTL_DETAILS_TEXT)->text;
            Win32CrashWriteStderr(report, uint32_t(strlen(report)));
            return;
        }
        OsWideToAnsi(window->notes, spec.editText.c_str(), ERR_CRASH_NOTES_BYTES + 1);
        ErrCrashWindowCommand(window, uint16_t(id));
    }
}

static void ErrCrashDialogRun(ErrCrashWindow* window) {
    ErrCrashDialogRunWith(window, Win32DialogRun);
}

void ErrReportInstallCrashWindow() {
    if (!Win32WindowIsHeadless())
        ErrSetCrashWindowRun(ErrCrashDialogRun);
}

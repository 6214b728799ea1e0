// The installed-copy choice: shown when the program starts from somewhere other than its
// registered installation. Entry thread.
#include "qv/download/Download.h"

#include "base/os/win32/OsWindow.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32MsgBox.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnDlg.h"
#include "qv/download/DnInt.h"

namespace {

// Asks what to do about an already installed copy and returns one of the DN_SPLASH values.
// DnSplashChoose builds a dialog on the stack, fills it with rows of links and a label, and pumps
// messages until a link's id reaches Command, which stores the answer in m_result. An installed
// override answers before any window exists, and an unattended run takes its default without
// pumping.
constexpr uint32_t DN_SPLASH_PATH_BYTES = 520;

class DnSplashDialog : public DnDialog {
public:
    DnSplashDialog() : DnDialog(AlertGetText(ALERT_TEXT_TITLE)) {}
    void Command(uint32_t id) override {
        // Link ids are the DN_SPLASH values plus one: id 3 stores 2, DN_SPLASH_UNINSTALL. Other
        // ids leave m_result at -1, so the loop goes on.
        if (id >= 1 && id <= 3)
            m_result = int(id) - 1;
    }
    int m_result = -1;
};

DnCtl* DnSplashLink(uint32_t row, uint32_t id, uint32_t textEmb) {
    return DnCtlTextButton(DnLayoutInstalledRow(row), id, DnText(textEmb), DN_COLOUR_TEXT,
                           DN_COLOUR_TEXT_FOCUS, ALERT_TEXT_VCENTRE, ALERT_CTL_TAB_STOP);
}

DnCtl* DnSplashLabel(uint32_t row, uint32_t textEmb) {
    return DnCtlLabel(DnLayoutInstalledRow(row), 0, DnText(textEmb), DN_COLOUR_TEXT,
                      ALERT_TEXT_VCENTRE);
}

}   // namespace

int DnSplashChoose(const char16_t* installPath, uint32_t uninstallSwitch) {
    if (const DownloadOverride* override = DnGetOverride())
        return override->splashChoose(installPath, uninstallSwitch);
    DnSplashDialog dlg;
    char path[DN_SPLASH_PATH_BYTES];
    StrPrintfA(path, sizeof(path), "%S", installPath);   // the window shows code page 1252
    DnLayoutInstalledCopy(&dlg, path);
    if (uninstallSwitch) {
        // With the uninstall switch no link carries id 1, so starting the installed copy is not
        // offered.
        AlertWindowAddControls(&dlg, DnSplashLabel(0, DN_TEXT_WHAT_TO_DO),
                               DnSplashLink(1, 2, DN_TEXT_REINSTALL),
                               DnSplashLink(2, 3, DN_TEXT_UNINSTALL), static_cast<DnCtl*>(nullptr));
    } else {
        AlertWindowAddControls(&dlg, DnSplashLink(0, 1, DN_TEXT_RUN_INSTALLED),
                               DnSplashLabel(1, DN_TEXT_WHAT_TO_DO),
                               DnSplashLink(2, 2, DN_TEXT_REINSTALL),
                               DnSplashLink(3, 3, DN_TEXT_UNINSTALL), static_cast<DnCtl*>(nullptr));
    }
    dlg.Redraw();
    if (DnRunUnattended()) {
        // Nobody can choose: the window takes its default once. The uninstall switch already is
        // the player's answer; otherwise the first choice, the installed copy, is started.
        int answer = uninstallSwitch ? DN_SPLASH_UNINSTALL : DN_SPLASH_START_INSTALLED;
        char line[DN_SPLASH_PATH_BYTES + 256];
        StrPrintfA(line, sizeof(line), "%s %s: %s", DnText(DN_TEXT_INSTALLED_AT), path,
                   DnText(uninstallSwitch ? DN_TEXT_UNINSTALL : DN_TEXT_RUN_INSTALLED));
        // The path goes in as an argument, not as the format, so a percent sign in it is printed
        // as it is.
        LogMsg(1, "%s", line);
        Win32WriteErrorLine(AlertGetText(ALERT_TEXT_TITLE), line);
        return answer;
    }
    // Losing the window handle ends the loop as well; m_result is then still -1 and becomes
    // DN_SPLASH_QUIT.
    while (dlg.m_result < 0 && OsWindowGetHandle(&dlg) && OsWindowPump(true)) {
    }
    return dlg.m_result < 0 ? DN_SPLASH_QUIT : dlg.m_result;
}

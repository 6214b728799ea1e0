// The alert box: built, run and destroyed within one call, on the caller's stack. Its message
// loop is the window layer's pump, so the program's other windows keep their messages flowing.
#include "qv/alert/Alert.h"

#include <string>

#include "base/os/win32/OsStr.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/services/Url.h"
#include "qv/alert/AlertWindow.h"
#include "qv/const/ConstTxtEmb.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32MsgBox.h"

static const AlertServices* s_services;   // set once at start-up, before any window exists

void AlertSetServices(const AlertServices* services) {
    s_services = services;
}

const char* AlertGetText(uint32_t textEmb) {
    if (s_services && s_services->getText)
        return s_services->getText(textEmb);
    return ConstTxtEmbGetString(textEmb);
}

// A text of the box (in the code page the box draws) as standard error takes it: UTF-8.
static std::string AlertUtf8(const char* text) {
    std::u16string wide(OsAnsiToWide(nullptr, text, 0) + 1, u'\0');
    OsAnsiToWide(wide.data(), text, unsigned(wide.size()));
    return Win32ToUtf8(wide.c_str());
}

uint32_t AlertGetCodePage() {
    return (s_services && s_services->getCodePage) ? s_services->getCodePage() : OsGetCodePageId();
}

uint32_t AlertGetUserLanguage() {
    return (s_services && s_services->getUserLanguage) ? s_services->getUserLanguage()
                                                       : OsGetUserLanguage();
}

static FAlertIdleHook s_idleHook;
static FAlertScript s_script;

void AlertSetScript(FAlertScript script) {
    s_script = script;
}

void AlertSetIdleHook(FAlertIdleHook hook) {
    s_idleHook = hook;
}

enum : uint32_t {
    ALERT_ID_LINK = 1,
    ALERT_ID_YES = 2,   // "OK" in the one-button box
    ALERT_ID_NO = 3,
};

constexpr uint32_t ALERT_WIDTH = 600;
constexpr uint32_t ALERT_HEIGHT = 200;
constexpr uint32_t ALERT_FACE = 0xFFECE9D8;
constexpr uint32_t ALERT_INK = 0xFF000000;
constexpr uint32_t ALERT_LINK = 0xFF003399;
constexpr uint32_t ALERT_LINK_HOVER = 0xFFFF3300;
constexpr uint32_t ALERT_URL_CHARS = 260;

namespace {

class CAlertBox : public AlertWindow {
public:
    CAlertBox(uint32_t urlId, bool twoButtons)
        : AlertWindow(AlertGetText(ALERT_TEXT_TITLE), ALERT_WIDTH, ALERT_HEIGHT, true),
          m_urlId(urlId),
          m_twoButtons(twoButtons) {}

    void Idle() override {
        if (s_idleHook)
            s_idleHook(this, m_idleCount++);
        AlertWindow::Idle();
    }

    void Command(uint32_t id) override {
        switch (id) {
            case ALERT_ID_LINK:
                // The game's full-screen window would cover the browser.
                if (s_services && s_services->deviceExists && s_services->deviceExists() &&
                    s_services->minimizeDevice)
                    s_services->minimizeDevice();
                UrlOpenId(m_urlId);
                break;
            case ALERT_ID_YES:
            case ALERT_ID_NO:
                if (id == ALERT_ID_NO && !m_twoButtons)
                    break;
                OsWindowDestroy(this);
                m_done = 1;
                m_answer = id == ALERT_ID_YES ? 1 : 0;
                break;
            default:
                break;
        }
    }

    // Ends with the box answered, or closed through its frame (which destroys the native window
    // while other windows of the program may keep the pump alive). Without a display nobody can
    // answer: the box takes its default button, the first, once, and its text goes to the log
    // and standard error.
    void Run(const char* text) {
        if (Win32WindowIsHeadless() && !s_idleHook) {
            LogMsg(1, "%s", text);
            Win32WriteErrorLine(AlertUtf8(AlertGetText(ALERT_TEXT_TITLE)).c_str(),
                                AlertUtf8(text).c_str());
            m_answer = 1;
            m_done = 1;
            return;
        }
        while (!m_done && OsWindowGetHandle(this) && OsWindowPump(true)) {
        }
    }

    uint32_t m_done = 0;
    uint32_t m_urlId;
    uint32_t m_answer = 0;
    bool m_twoButtons;
    uint32_t m_idleCount = 0;
};

}   // namespace

static AlertCtl* AlertMakeLink(const AlertRect& rect, uint32_t urlId) {
    char address[ALERT_URL_CHARS];
    UrlGet(urlId, ALERT_URL_CHARS, address);
    return new AlertCtlLink(rect, ALERT_ID_LINK, address, ALERT_LINK, ALERT_LINK_HOVER,
                            ALERT_TEXT_UNDERLINE);
}

void AlertShow(const char* text, uint32_t urlId) {
    if (s_script) {
        s_script(text, nullptr, urlId);
        return;
    }
    CAlertBox box(urlId, false);
    AlertWindowAddControls(
        &box, new AlertCtlFrame({0, 0, 600, 200}, ALERT_FACE),
        new AlertCtlLabel({16, 16, 584, 128}, text, ALERT_INK, ALERT_TEXT_WRAP),
        new AlertCtlButton({262, 167, 338, 190}, ALERT_ID_YES, AlertGetText(ALERT_TEXT_OK),
                           ALERT_FACE, ALERT_INK, ALERT_CTL_DEFAULT),
        AlertMakeLink({16, 128, 584, 144}, urlId), static_cast<AlertCtl*>(nullptr));
    box.Run(text);
}

uint32_t AlertAskYesNo(const char* firstText, const char* secondText, uint32_t urlId) {
    if (s_script)
        return s_script(firstText, secondText, urlId) ? 1 : 0;
    CAlertBox box(urlId, true);
    AlertWindowAddControls(
        &box, new AlertCtlFrame({0, 0, 600, 200}, ALERT_FACE),
        new AlertCtlLabel({16, 16, 584, 96}, firstText, ALERT_INK, ALERT_TEXT_WRAP),
        new AlertCtlLabel({16, 128, 584, 144}, secondText, ALERT_INK, ALERT_TEXT_WRAP),
        new AlertCtlButton({220, 167, 296, 190}, ALERT_ID_YES, AlertGetText(ALERT_TEXT_YES),
                           ALERT_FACE, ALERT_INK, ALERT_CTL_DEFAULT),
        new AlertCtlButton({304, 167, 380, 190}, ALERT_ID_NO, AlertGetText(ALERT_TEXT_NO),
                           ALERT_FACE, ALERT_INK, ALERT_CTL_NEGATIVE),
        AlertMakeLink({16, 96, 584, 128}, urlId), static_cast<AlertCtl*>(nullptr));
    std::string text = std::string(firstText) + "\n" + secondText;
    box.Run(text.c_str());
    return box.m_answer;
}

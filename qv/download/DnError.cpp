#include "qv/download/DnError.h"

#include "base/os/win32/exe/Exe.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnDlg.h"

constexpr uint32_t DN_ERROR_PUMP_MS = 10;
constexpr uint32_t DN_ERROR_ID_OK = 1;

namespace {

class CDnErrorBox : public DnDialog {
public:
    CDnErrorBox() : DnDialog(AlertGetText(ALERT_TEXT_TITLE)) {}
    void Command(uint32_t id) override {
        if (id == DN_ERROR_ID_OK)
            m_done = true;
    }
    bool m_done = false;
};

}   // namespace

void DnErrorBox(const char* text) {
    CDnErrorBox box;
    DnLayoutErrorBox(&box, text);
    box.Redraw();
    // Other windows of the program may keep the pump busy, so the box's own window is watched.
    while (!box.m_done && OsWindowGetHandle(&box)) {
        if (!OsWindowPump(false) || box.m_done || !OsWindowGetHandle(&box))
            break;
        ExeSleep(DN_ERROR_PUMP_MS);
    }
}

// qv/download/DnDlg.h: the download windows' base and their layouts. A download window is drawn
// by the program into the bitmap of a window-layer window before any game graphics exist. Used
// only on the thread that pumps it; the window owns its controls.
#pragma once
#include <cstdint>

#include "qv/alert/Alert.h"
#include "qv/alert/AlertWindow.h"
#include "qv/download/DnCtl.h"

constexpr uint32_t DN_DIALOG_WIDTH = 512;
constexpr uint32_t DN_DIALOG_HEIGHT = 360;

// Key codes of the input records that the download windows act on.
enum : uint32_t {
    DN_KEY_RETURN = 20,
    DN_KEY_SPACE = 21,
    DN_KEY_TAB = 22,
    DN_KEY_DOWN = 28,
    DN_KEY_LEFT = 29,
    DN_KEY_RIGHT = 30,
    DN_KEY_UP = 31,
};

class DnDialog : public AlertWindow {
public:
    DnDialog(const char* title, uint32_t width = DN_DIALOG_WIDTH,
             uint32_t height = DN_DIALOG_HEIGHT, bool systemMenu = true);
    ~DnDialog() override;   // controls in reverse order, then the window

    void Input(const OsInputEvent& event) override;
    virtual void MediaArrived() {}

    // The control with this id; asserts "control".
    DnCtl* GetControl(uint32_t id);
    // Replace a control's data by a copy and mark the window dirty. Assert "control" when the
    // layout has no such id.
    void SetControlData(uint32_t id, const void* data, uint32_t bytes);
    void SetControlText(uint32_t id, const char* text);
    void SetControlValue(uint32_t id, uint32_t value);
    // Paints now.
    void Redraw();
    void Idle() override;   // the idle hook, then the repaint when dirty
};

// Called by every download window whenever the pump runs out of messages, before it repaints,
// with the number of earlier calls in this process: lets tests drive the windows. Null for none.
using FDnIdleHook = void (*)(DnDialog* dlg, uint32_t idleCount);
void DnDialogSetIdleHook(FDnIdleHook hook);

// The box of w x h centred in area, kept inside a window of windowWidth x windowHeight.
AlertRect DnCenterRect(const AlertRect& area, int32_t w, int32_t h, int32_t windowWidth,
                       int32_t windowHeight);

// Colours of the download windows.
enum : uint32_t {
    DN_COLOUR_TEXT = 0xFFE8E0C8,
    DN_COLOUR_TEXT_FOCUS = 0xFFFFD060,
    DN_COLOUR_PANEL = 0xFF9C8A60,
    DN_COLOUR_BAR = 0xFFD8A830,
    DN_COLOUR_FACE = 0xFF4A4236,
};

// Layouts. Each clears the window's controls first and lays out the whole window: the pattern
// background, the product logo and the controls of its kind (ids as named). Texts are the
// embedded texts of the user's language.
void DnLayoutRepair(DnDialog* dlg);                       // bar 4096 id 1
void DnLayoutDiscInstall(DnDialog* dlg);                  // percent bar id 2
void DnLayoutDiscPrompt(DnDialog* dlg, uint32_t disc);    // button id 1
void DnLayoutErrorBox(DnDialog* dlg, const char* text);   // button id 1
// The installed-copy choice: the path heading and panel; the caller adds its rows with
// DnLayoutInstalledRow (rows 0 to 3).
void DnLayoutInstalledCopy(DnDialog* dlg, const char* installPath);
AlertRect DnLayoutInstalledRow(uint32_t row);
void DnLayoutProgress(DnDialog* dlg);                // percent bar id 2, labels 3 and 4
void DnLayoutProgressConnectFailed(DnDialog* dlg);   // default button id 6
void DnLayoutInstallConnecting(DnDialog* dlg);       // bar 4096 id 5
// After the connection: the corner image with the sweep (id 1, value 0) over it.
void DnLayoutInstallConnected(DnDialog* dlg);
void DnLayoutInstallChooseFolder(DnDialog* dlg, const char* folder);   // buttons 2 and 3
void DnLayoutInstallDownloading(DnDialog* dlg);                        // bar 4096 id 5
void DnLayoutInstallConnectFailed(DnDialog* dlg);                      // button id 4
void DnLayoutInstallFailed(DnDialog* dlg);                             // button id 4

// Embedded texts of the download windows.
enum : uint32_t {
    DN_TEXT_INSTALLED_AT = 0,
    DN_TEXT_WHAT_TO_DO = 1,
    DN_TEXT_RUN_INSTALLED = 3,
    DN_TEXT_REINSTALL = 4,
    DN_TEXT_UNINSTALL = 5,
    DN_TEXT_REPAIRING = 7,
    DN_TEXT_CONNECT_FAILED = 8,
    DN_TEXT_INSTALL_FAILED = 9,
    DN_TEXT_ARCHIVE_FAILED = 10,
    DN_TEXT_ALREADY_RUNNING = 11,
    DN_TEXT_CHANGE = 12,
    DN_TEXT_OK = 13,
    DN_TEXT_CONNECTING = 14,
    DN_TEXT_INSTALL_CONNECTING = 15,
    DN_TEXT_INSTALL_DOWNLOADING = 16,
    DN_TEXT_DOWNLOADING_MB = 17,
    DN_TEXT_DOWNLOADING_KB = 18,
    DN_TEXT_DECOMPRESSING = 19,
    DN_TEXT_LOADING = 20,
    DN_TEXT_DOWNLOAD_FAILED = 21,
    DN_TEXT_FILE_REMAINING = 22,
    DN_TEXT_FILES_REMAINING = 23,
    DN_TEXT_INSTALLING_ARCHIVE = 24,
    DN_TEXT_INSERT_DISC = 25,
    DN_TEXT_VIRUS_SCANNER = 26,
};

// The embedded texts the download windows show (the tables of the program's constants; the
// alert box's services are used).
const char* DnText(uint32_t textEmb);

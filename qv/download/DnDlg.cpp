/*
 * Gives the download windows their shared behaviour and builds their fixed layouts. A layout
 * function normally clears the window through DnLayoutBase, adds the background and logo, then its
 * own controls; callers later change these by id through the SetControl functions. Such a change
 * only marks the window dirty, and the painting follows when the pump goes idle or at once through
 * Redraw. Layouts must therefore be in place before their ids are used, since a missing id
 * asserts.
 */
#include "qv/download/DnDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/os/win32/OsInputQueue.h"
#include "base/rtl/Assert.h"
#include "qv/alert/Alert.h"

DnDialog::DnDialog(const char* title, uint32_t width, uint32_t height, bool systemMenu)
    : AlertWindow(title, width, height, systemMenu) {}

DnDialog::~DnDialog() = default;

void DnDialog::Input(const OsInputEvent& event) {
    // Device changes end here, removals included; the alert box's own handling sees the other
    // events.
    if (event.type == OS_INPUT_DEVICE_CHANGE) {
        if (event.key == 1)   // arrival, not removal
            MediaArrived();
        return;
    }
    AlertWindow::Input(event);
}

// Searches in list order and returns the first match. Several layouts give more than one label id
// 0, so that id does not single out a control.
DnCtl* DnDialog::GetControl(uint32_t id) {
    DnCtl* control = nullptr;
    for (DnCtl* each : m_controls) {
        if (each->m_id == id) {
            control = each;
            break;
        }
    }
    ASSERT(control);
    return control;
}

void DnDialog::SetControlData(uint32_t id, const void* data, uint32_t bytes) {
    GetControl(id)->SetData(data, bytes);
    m_dirty = 1;
}

// The length includes the terminating zero, so the control's copy is a complete string.
void DnDialog::SetControlText(uint32_t id, const char* text) {
    SetControlData(id, text, uint32_t(strlen(text) + 1));
}

// Passing the address of a parameter works because the control keeps a copy of the data.
void DnDialog::SetControlValue(uint32_t id, uint32_t value) {
    SetControlData(id, &value, sizeof(value));
}

static FDnIdleHook s_idleHook;
// Counts hook calls over all download windows, not per window; it stands still while no hook is
// set.
static uint32_t s_idleCount;

// Setting a hook, even the same one, restarts the count at 0.
void DnDialogSetIdleHook(FDnIdleHook hook) {
    s_idleHook = hook;
    s_idleCount = 0;
}

// The hook runs first so that what it changes is painted in this same idle step.
void DnDialog::Idle() {
    if (s_idleHook)
        s_idleHook(this, s_idleCount++);
    AlertWindow::Idle();
}

// Paints without waiting for an idle pump, which a long copy on this thread would not reach. The
// flag is cleared first, so the next idle step does not paint the same state again.
void DnDialog::Redraw() {
    m_dirty = 0;
    OsWindowRepaint(this);
}

AlertRect DnCenterRect(const AlertRect& area, int32_t w, int32_t h, int32_t windowWidth,
                       int32_t windowHeight) {
    AlertRect r;
    // The logo, 320 x 76 in {28, 50, 488, 186}, gets x0 = 28 + 230 - 160 = 98 and y0 = 50 + 68 -
    // 38 = 80, so {98, 80, 418, 156}.
    r.x0 = area.x0 + (area.x1 - area.x0) / 2 - w / 2;
    r.x1 = r.x0 + w;
    // A box past the right edge is moved left at full width; the bottom edge is treated the same
    // way below.
    if (r.x1 > windowWidth) {
        r.x1 = windowWidth;
        r.x0 = windowWidth - w;
    }
    r.y0 = area.y0 + (area.y1 - area.y0) / 2 - h / 2;
    r.y1 = r.y0 + h;
    if (r.y1 > windowHeight) {
        r.y1 = windowHeight;
        r.y0 = windowHeight - h;
    }
    // Tested after the right edge because that step can push the box past the left one. A box 600
    // wide in a 512 window ends as 0 to 512: here it is cut to the window, not just moved.
    if (r.x0 < 0) {
        r.x1 = std::min(r.x1 - r.x0, windowWidth);
        r.x0 = 0;
    }
    if (r.y0 < 0) {
        r.y1 = std::min(r.y1 - r.y0, windowHeight);
        r.y0 = 0;
    }
    return r;
}

const char* DnText(uint32_t textEmb) {
    return AlertGetText(textEmb);
}

// Four colours repeated by column give vertical stripes with a period of 4 pixels.
static const uint32_t s_background[] = {0xFF1C1914, 0xFF201C16, 0xFF1A1712, 0xFF1E1A15};
static const uint32_t s_discBackground[] = {0xFF2A241B, 0xFF2E271D, 0xFF28221A, 0xFF2C261C};
constexpr uint32_t DN_PANEL_FILL = 0xC0181410;
// 80 x 64, the size of the corner picture, so it is drawn once and not repeated. The sweep uses
// the same rectangle to stay on the emblem.
constexpr AlertRect DN_CORNER_RECT = {415, 292, 495, 356};
constexpr uint32_t DN_LABEL_FORMAT = ALERT_TEXT_WRAP;

// The pattern background and the product logo, after clearing the old layout.
static void DnLayoutBase(DnDialog* dlg) {
    // Controls of the old layout are gone after this; pointers from GetControl must not be kept
    // across a layout change.
    dlg->ClearControls();
    const DnImage& logo = DnImageGet(DN_IMAGE_LOGO);
    AlertRect logoRect = DnCenterRect({28, 50, 488, 186}, int32_t(logo.width), int32_t(logo.height),
                                      int32_t(DN_DIALOG_WIDTH), int32_t(DN_DIALOG_HEIGHT));
    // The pattern covers the whole window and so has to come first, with everything else over it.
    // A typed null ends the list in every such call.
    AlertWindowAddControls(dlg,
                           DnCtlPattern({0, 0, int32_t(DN_DIALOG_WIDTH), int32_t(DN_DIALOG_HEIGHT)},
                                        s_background, uint32_t(std::size(s_background))),
                           DnCtlImage(logoRect, logo), static_cast<DnCtl*>(nullptr));
}

static DnCtl* DnPanel(const AlertRect& rect) {
    return DnCtlFill(rect, DN_PANEL_FILL);
}

static DnCtl* DnPanelFrame(const AlertRect& rect) {
    return DnCtlFrame(rect, DN_COLOUR_PANEL);
}

static DnCtl* DnCorner() {
    return DnCtlImage(DN_CORNER_RECT, DnImageGet(DN_IMAGE_CORNER));
}

static DnCtl* DnButton(const AlertRect& rect, uint32_t id, uint32_t textEmb, uint32_t flags) {
    return DnCtlButton(rect, id, DnText(textEmb), DN_COLOUR_FACE, DN_COLOUR_TEXT, flags);
}

static DnCtl* DnLabel(const AlertRect& rect, uint32_t id, const char* text,
                      uint32_t format = DN_LABEL_FORMAT) {
    return DnCtlLabel(rect, id, text, DN_COLOUR_TEXT, format);
}

// The bar counts to 4096 and is 324 pixels wide: a value of 2048 fills 162.
void DnLayoutRepair(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnCtlBar({80, 330, 404, 334}, 1, 0, DN_COLOUR_BAR),
                           DnLabel({80, 298, 404, 326}, 0, DnText(DN_TEXT_REPAIRING)),
                           static_cast<DnCtl*>(nullptr));
}

// The bar starts at 0 each time, also when DnDiscPrompt brings this layout back; the next progress
// call sets it again.
void DnLayoutDiscInstall(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(
        dlg, DnLabel({56, 310, 484, 350}, 0, DnText(DN_TEXT_VIRUS_SCANNER)),
        DnCtlPercentBar({28, 254, 484, 278}, 2, 0, DN_COLOUR_BAR, DN_COLOUR_TEXT),
        DnLabel({28, 234, 484, 254}, 0, DnText(DN_TEXT_INSTALLING_ARCHIVE)),
        static_cast<DnCtl*>(nullptr));
}

// The second pattern covers the lower part of the window, from row 230 down, and sets the question
// apart from the logo above.
void DnLayoutDiscPrompt(DnDialog* dlg, uint32_t disc) {
    DnLayoutBase(dlg);
    char text[128];
    // A longer text is cut to 127 characters.
    snprintf(text, sizeof(text), DnText(DN_TEXT_INSERT_DISC), disc);
    AlertWindowAddControls(
        dlg,
        DnCtlPattern({0, 230, 512, 360}, s_discBackground, uint32_t(std::size(s_discBackground))),
        DnLabel({28, 250, 484, 300}, 0, text),
        DnButton({350, 308, 484, 332}, 1, DN_TEXT_OK, ALERT_CTL_DEFAULT),
        static_cast<DnCtl*>(nullptr));
}

// The caller's text is shown as it is, wrapped inside the panel; unlike the failure layouts it
// does not come from a text id.
void DnLayoutErrorBox(DnDialog* dlg, const char* text) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnPanel({32, 158, 480, 294}), DnPanelFrame({32, 158, 480, 294}),
                           DnLabel({36, 162, 476, 290}, 0, text),
                           DnButton({388, 258, 468, 282}, 1, DN_TEXT_OK, ALERT_CTL_DEFAULT),
                           static_cast<DnCtl*>(nullptr));
}

// Leaves everything from row 240 down free for the caller's choices.
void DnLayoutInstalledCopy(DnDialog* dlg, const char* installPath) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnLabel({54, 180, 502, 204}, 0, DnText(DN_TEXT_INSTALLED_AT)),
                           DnPanel({54, 204, 466, 228}), DnPanelFrame({54, 204, 466, 228}),
                           DnCtlImage({61, 208, 77, 224}, DnImageGet(DN_IMAGE_FOLDER)),
                           DnLabel({81, 208, 464, 226}, 0, installPath, ALERT_TEXT_VCENTRE),
                           static_cast<DnCtl*>(nullptr));
}

// Rows are 24 pixels high without gaps: row 3 spans 312 to 336, the last that the 360-pixel window
// is laid out for.
AlertRect DnLayoutInstalledRow(uint32_t row) {
    ASSERT(row < 4);
    int32_t top = 240 + int32_t(row) * 24;
    return {54, top, 502, top + 24};
}

// Labels 3 and 4 share one rectangle: 4 is right-aligned and starts empty, 3 holds the status, so
// together they form one line above the bar.
void DnLayoutProgress(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(
        dlg, DnCtlPercentBar({28, 254, 484, 278}, 2, 0, DN_COLOUR_BAR, DN_COLOUR_TEXT),
        DnLabel({28, 234, 484, 254}, 4, "", ALERT_TEXT_RIGHT),
        DnLabel({28, 234, 484, 254}, 3, DnText(DN_TEXT_CONNECTING), 0),
        static_cast<DnCtl*>(nullptr));
}

// Replaces the progress layout, so the bar and labels 2, 3 and 4 no longer exist and setting them
// would assert.
void DnLayoutProgressConnectFailed(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnPanel({20, 180, 492, 340}), DnPanelFrame({20, 180, 492, 340}),
                           DnLabel({24, 184, 470, 334}, 0, DnText(DN_TEXT_CONNECT_FAILED)),
                           DnButton({400, 308, 484, 332}, 6, DN_TEXT_OK, ALERT_CTL_DEFAULT),
                           static_cast<DnCtl*>(nullptr));
}

// Uses bar id 5, like DnLayoutInstallDownloading, so the same value update works in both.
void DnLayoutInstallConnecting(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnCtlBar({80, 330, 404, 334}, 5, 0, DN_COLOUR_BAR),
                           DnLabel({60, 298, 502, 326}, 0, DnText(DN_TEXT_INSTALL_CONNECTING)),
                           static_cast<DnCtl*>(nullptr));
}

// Adds to the layout already shown instead of clearing it; calling it twice would add a second
// emblem and sweep. The emblem's dimmest drawn colour, (159, 119, 39), lies above the low bound
// (96, 48, 0).
void DnLayoutInstallConnected(DnDialog* dlg) {
    // The sweep brightens the emblem's gold and leaves the dark background alone.
    AlertWindowAddControls(dlg, DnCorner(),
                           DnCtlSweep(DN_CORNER_RECT, 1, 0, 0x00603000, 0x00FFFFFF, 0x00FFFFF0),
                           static_cast<DnCtl*>(nullptr));
}

// The shading strip is 84 rows high, the height of its picture, so only its 4 columns repeat. The
// folder's rectangle is 18 high for a 16-row picture; the two repeated rows are its empty top
// ones.
void DnLayoutInstallChooseFolder(DnDialog* dlg, const char* folder) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnCtlShadedImage({0, 214, 512, 298}, DnImageGet(DN_IMAGE_SHADING)),
                           DnPanel({15, 230, 404, 254}), DnPanelFrame({15, 230, 404, 254}),
                           DnCtlImage({22, 234, 38, 252}, DnImageGet(DN_IMAGE_FOLDER)),
                           DnLabel({42, 234, 402, 252}, 0, folder, ALERT_TEXT_VCENTRE),
                           DnButton({417, 230, 496, 254}, 2, DN_TEXT_CHANGE, 0),
                           DnButton({417, 258, 496, 282}, 3, DN_TEXT_OK, ALERT_CTL_DEFAULT),
                           DnCorner(), static_cast<DnCtl*>(nullptr));
}

// Clears the window, which also removes the sweep; the emblem is put back without it.
void DnLayoutInstallDownloading(DnDialog* dlg) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnCtlBar({80, 330, 404, 334}, 5, 0, DN_COLOUR_BAR),
                           DnLabel({60, 298, 502, 326}, 0, DnText(DN_TEXT_INSTALL_DOWNLOADING)),
                           DnCorner(), static_cast<DnCtl*>(nullptr));
}

// Shared body of the two install failures. Its button has id 4, so a caller can tell it from the
// choose-folder buttons 2 and 3.
static void DnLayoutInstallFailure(DnDialog* dlg, uint32_t textEmb, bool corner) {
    DnLayoutBase(dlg);
    AlertWindowAddControls(dlg, DnPanel({32, 158, 480, 294}), DnPanelFrame({32, 158, 480, 294}),
                           DnLabel({36, 162, 458, 290}, 0, DnText(textEmb)),
                           DnButton({388, 258, 468, 282}, 4, DN_TEXT_OK, ALERT_CTL_DEFAULT),
                           static_cast<DnCtl*>(nullptr));
    // Added after the panel, since the emblem's top two rows, 292 and 293, overlap the panel's
    // lower edge.
    if (corner)
        AlertWindowAddControls(dlg, DnCorner(), static_cast<DnCtl*>(nullptr));
}

// No emblem here: the failure comes before the connected layout would have shown it.
void DnLayoutInstallConnectFailed(DnDialog* dlg) {
    DnLayoutInstallFailure(dlg, DN_TEXT_CONNECT_FAILED, false);
}

void DnLayoutInstallFailed(DnDialog* dlg) {
    DnLayoutInstallFailure(dlg, DN_TEXT_INSTALL_FAILED, true);
}

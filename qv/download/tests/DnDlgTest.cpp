/*
 * Drives the download dialogs with input records or window messages and checks which commands come
 * back, where the focus sits and what is painted. Several tests lay out a recording dialog that
 * notes command ids instead of acting on them. The error box test goes through the real blocking
 * call instead, with a script run from the idle hook playing the player. The headless mode, the
 * alert services and the idle hook outlast a test body, so the fixture sets the first before each
 * test and clears the other two afterwards.
 */
#include "qv/download/DnDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "platform/win32/Win32Window.h"
#include "qv/alert/Alert.h"
#include "qv/download/DnError.h"

namespace {

// Command ids are kept in arrival order, so a test can compare order and repeats, not just whether
// a command came.
class CRecordingDialog : public DnDialog {
public:
    // Three bytes per pixel. The base class is built first, so Width() and Height() can already
    // size the buffer here.
    CRecordingDialog() : DnDialog("Quelvane"), m_buffer(size_t(Width()) * Height() * 3) {}
    void Command(uint32_t id) override { m_commands.push_back(id); }
    void MediaArrived() override { ++m_arrivals; }
    void PaintAll() { Paint(m_buffer.data(), Width()); }
    // Press and release take separate points, so a test can let go over a different control than
    // the one it pressed.
    void Click(int32_t downX, int32_t downY, int32_t upX, int32_t upY) {
        Input({OS_INPUT_BUTTON_DOWN, downX, downY, 0, 0, 0});
        Input({OS_INPUT_BUTTON_UP, upX, upY, 0, 0, 0});
    }
    void Key(uint32_t type, uint32_t key) { Input({type, 0, 0, key, 0, 0}); }
    std::vector<uint32_t> m_commands;
    uint32_t m_arrivals = 0;
    std::vector<uint8_t> m_buffer;
};

class DnDlg : public testing::Test {
protected:
    void SetUp() override { Win32WindowSetHeadless(true); }
    void TearDown() override {
        AlertSetServices(nullptr);
        DnDialogSetIdleHook(nullptr);
    }
};

TEST(DnCenterRect, CentresAndKeepsTheBoxInsideTheWindow) {
    struct Case {
        AlertRect area;
        int32_t w, h;
        AlertRect want;
    };
    // The box is centred on the area first and then brought into the 512 by 360 window. In the
    // first case the centre is (258, 118), so a 320 by 76 box starts at 258 - 160 = 98 and 118 -
    // 38 = 80. In the second, centring gives 350 to 550, which moves left by 38 and keeps its
    // width; a box too wide for the window is cut to 0 to 512 instead.
    const Case cases[] = {
        {{28, 50, 488, 186}, 320, 76, {98, 80, 418, 156}},
        {{400, 0, 500, 20}, 200, 20, {312, 0, 512, 20}},   // pushed back from the right edge
        {{0, 0, 20, 20}, 100, 100, {0, 0, 100, 100}},      // moved right and down from below 0
        {{0, 0, 512, 360}, 600, 10, {0, 175, 512, 185}},   // wider than the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.area.x0 << "," << c.area.y0 << " " << c.w << "x" << c.h);
        AlertRect r = DnCenterRect(c.area, c.w, c.h, 512, 360);
        EXPECT_EQ(std::vector<int32_t>({r.x0, r.y0, r.x1, r.y1}),
                  std::vector<int32_t>({c.want.x0, c.want.y0, c.want.x1, c.want.y1}));
    }
}

TEST_F(DnDlg, CommandsRunOnlyWhenPressAndReleaseMeet) {
    CRecordingDialog dlg;
    DnLayoutInstallChooseFolder(&dlg, "C:\\Games\\Quelvane");
    dlg.Click(450, 240, 450, 270);   // "Change..." pressed, released over "OK"
    EXPECT_TRUE(dlg.m_commands.empty());
    // The two points differ by a pixel but lie in the same button, which is enough for a command.
    dlg.Click(450, 270, 451, 271);
    dlg.Click(450, 240, 450, 241);
    EXPECT_EQ(dlg.m_commands, (std::vector<uint32_t>{3, 2}));

    // Return presses the focused button ("Change...", the first tab stop) and fires on release;
    // Tab moves to "OK".
    dlg.Key(OS_INPUT_KEY_DOWN, DN_KEY_RETURN);
    dlg.Key(OS_INPUT_KEY_UP, DN_KEY_RETURN);
    dlg.Key(OS_INPUT_KEY_DOWN, DN_KEY_TAB);
    dlg.Key(OS_INPUT_KEY_DOWN, DN_KEY_SPACE);
    dlg.Key(OS_INPUT_KEY_UP, DN_KEY_SPACE);
    // The list still holds the two clicks; Return added 2 and Space, after the Tab, added 3.
    EXPECT_EQ(dlg.m_commands, (std::vector<uint32_t>{3, 2, 2, 3}));

    dlg.Input({OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0, 0});   // removal
    // The fourth field tells arrival (1) from removal (0), and just the arrival may reach
    // MediaArrived.
    dlg.Input({OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, 0});
    EXPECT_EQ(dlg.m_arrivals, 1u);
}

TEST_F(DnDlg, HoverMovesTheFocusToATextButton) {
    CRecordingDialog dlg;
    DnLayoutInstalledCopy(&dlg, "C:\\Games\\Quelvane");
    AlertWindowAddControls(
        &dlg,
        DnCtlTextButton(DnLayoutInstalledRow(0), 1, DnText(DN_TEXT_RUN_INSTALLED), 0xFFC0C0C0,
                        0xFFFFFF00, 0, 0),
        DnCtlTextButton(DnLayoutInstalledRow(1), 2, DnText(DN_TEXT_REINSTALL), 0xFFC0C0C0,
                        0xFFFFFF00, 0, 0),
        static_cast<DnCtl*>(nullptr));
    // No input has been sent yet, so the first button holds the focus from the layout alone.
    EXPECT_TRUE(dlg.GetControl(1)->m_flags & ALERT_CTL_FOCUS);
    dlg.Input({OS_INPUT_MOUSE_MOVE, 100, 270, 0, 0, 0});
    EXPECT_TRUE(dlg.GetControl(2)->m_flags & ALERT_CTL_HOVERED);
    // The move marks the button as hovered; the focus is checked after a timer input, which lets
    // it follow the pointer.
    dlg.Input({OS_INPUT_TIMER, 0, 0, 0, 0, 0});
    EXPECT_TRUE(dlg.GetControl(2)->m_flags & ALERT_CTL_FOCUS);
    EXPECT_FALSE(dlg.GetControl(1)->m_flags & ALERT_CTL_FOCUS);
    dlg.Key(OS_INPUT_KEY_DOWN, DN_KEY_RETURN);
    dlg.Key(OS_INPUT_KEY_UP, DN_KEY_RETURN);
    // Return goes to the focused control, so a single 2 proves that the focus really moved and not
    // just its flag.
    EXPECT_EQ(dlg.m_commands, std::vector<uint32_t>{2});
}

TEST_F(DnDlg, EveryLayoutPaintsAndOffersItsControlIds) {
    struct Case {
        const char* name;
        std::function<void(DnDialog*)> layout;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"repair", DnLayoutRepair, {1}},
        {"disc install", DnLayoutDiscInstall, {2}},
        {"disc prompt", [](DnDialog* d) { DnLayoutDiscPrompt(d, 2); }, {1}},
        {"error", [](DnDialog* d) { DnLayoutErrorBox(d, "Broken"); }, {1}},
        {"progress", DnLayoutProgress, {2, 3, 4}},
        {"progress failed", DnLayoutProgressConnectFailed, {6}},
        {"connecting",
         [](DnDialog* d) {
             // Both steps run on the same dialog, as the second changes the window the first laid
             // out; ids 5 and 1 must exist after the pair.
             DnLayoutInstallConnecting(d);
             DnLayoutInstallConnected(d);
         },
         {5, 1}},
        {"choose folder", [](DnDialog* d) { DnLayoutInstallChooseFolder(d, "C:\\Q"); }, {2, 3}},
        {"downloading", DnLayoutInstallDownloading, {5}},
        {"connect failed", DnLayoutInstallConnectFailed, {4}},
        {"install failed", DnLayoutInstallFailed, {4}},
    };
    // One dialog takes the layouts in turn, so each has to work on top of what the previous one
    // left behind.
    CRecordingDialog dlg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.layout(&dlg);
        for (uint32_t id : c.ids)
            EXPECT_EQ(dlg.GetControl(id)->m_id, id);
        dlg.PaintAll();
        // The logo's first letter, gold over the dark pattern, centred in its area.
        EXPECT_GT(dlg.PixelAt(147, 97)[2], 200);
    }
    DnLayoutProgress(&dlg);
    EXPECT_STREQ(dlg.GetControl(3)->Text(), "Connecting to Tolmarch");
    // The progress layout has no control 9, and naming a missing id ends the process. The death
    // test runs in a child process, so this dialog is untouched.
    EXPECT_DEATH(dlg.SetControlText(9, "x"), "control");
}

TEST_F(DnDlg, TraditionalChineseSystemsGetTheSecondLogo) {
    // The two tables differ in one result, 3 against 1, so nothing else can cause a change of
    // logo. They are static because the services stay set until TearDown, after the locals of the
    // test are gone.
    static const AlertServices s_chinese = {nullptr, [] { return 3u; }, [] { return 6u; }, nullptr,
                                            nullptr};
    static const AlertServices s_english = {nullptr, [] { return 1u; }, [] { return 6u; }, nullptr,
                                            nullptr};
    AlertSetServices(&s_english);
    const uint8_t* usual = DnImageGet(DN_IMAGE_LOGO).blocks;
    AlertSetServices(&s_chinese);
    // Compares the addresses of the image data, not the pixels.
    EXPECT_NE(DnImageGet(DN_IMAGE_LOGO).blocks, usual);
}

// Step n runs at idle count n, while the box under test is inside its own loop.
std::vector<std::function<void(DnDialog*)>> s_dlgScript;

void DnTestIdle(DnDialog* dlg, uint32_t idleCount) {
    if (idleCount < s_dlgScript.size())
        s_dlgScript[idleCount](dlg);
    else
        OsWindowDestroy(dlg);   // a script that did not end the box must not hang the test
}

TEST_F(DnDlg, ErrorBoxEndsWithItsButtonOrItsWindow) {
    DnDialogSetIdleHook(DnTestIdle);
    bool sawText = false;
    static bool* s_sawText;
    s_sawText = &sawText;
    // The lambda captures nothing and reaches the local flag through the static pointer. The click
    // on the button is what makes DnErrorBox return, so the flag is read after that call.
    s_dlgScript = {[](DnDialog* d) {
        *s_sawText = std::string(AlertWindowFindAt(d, 40, 170)->Text()) == "Unable To Connect";
        d->Input({OS_INPUT_BUTTON_DOWN, 400, 270, 0, 0, 0});
        d->Input({OS_INPUT_BUTTON_UP, 400, 270, 0, 0, 0});
    }};
    DnErrorBox("Unable To Connect");
    EXPECT_TRUE(sawText);

    uint32_t windows = Win32WindowCount();
    // Setting the hook again restarts the idle count at 0. Without that the one-step script would
    // be passed over and the hook itself would destroy the window, hiding whether WM_CLOSE works.
    DnDialogSetIdleHook(DnTestIdle);
    s_dlgScript = {[](DnDialog* d) { Win32WindowInject(OsWindowGetHandle(d), WM_CLOSE, 0, 0); }};
    DnErrorBox("Unable To Connect");
    EXPECT_EQ(Win32WindowCount(), windows);
}

}   // namespace

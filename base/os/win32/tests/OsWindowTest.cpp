/*
 * Runs windows without a display and checks their life cycle, message pump, input, fonts and text
 * drawing, and also the FPU precision setting. Messages are posted or injected, the pump hands
 * them to the window's virtual methods, and CTestWindow records what arrived. Time stands still
 * unless a test moves the fixture's clock. Text is judged by the pixels it leaves, so those tests
 * draw inside a paint and then scan the window's bitmap.
 */
#include "base/os/win32/OsWindow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/OsFpu.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/tests/support/OsHostFake.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Fpu.h"
#include "platform/win32/Win32Signal.h"

namespace {

// Counts idle and paint calls and keeps the input types in order of arrival. A test puts its own
// drawing into onPaint, which may be empty.
class CTestWindow : public COsWindow {
public:
    CTestWindow(uint32_t width = 200, uint32_t height = 100)
        : COsWindow("Test", width, height, true) {}
    void Idle() override { ++idles; }
    void Input(const OsInputEvent& event) override { inputs.push_back(event.type); }
    void Paint(uint8_t* pixels, uint32_t width) override {
        ++paints;
        if (onPaint)
            onPaint(pixels, width);
    }
    std::function<void(uint8_t*, uint32_t)> onPaint;
    uint32_t idles = 0, paints = 0;
    std::vector<uint32_t> inputs;
};

class OsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Win32WindowSetHeadless(true);
        // The clock takes a pointer, so adding to m_now moves time on for the timers. TearDown has
        // to detach it before the fixture and its member are gone.
        Win32ClockSetManual(&m_now);
        OsInputTestReset();
        m_host.codePageId = 1;
        m_host.userLanguage = 0;
    }
    void TearDown() override {
        Win32ClockSetManual(nullptr);
        OsInputTestReset();
    }
    // Pumps without waiting until only idle steps are left.
    static void Settle() {
        Win32Message message;
        // This peek leaves the message in the queue; the pump then takes it. The loop ends when
        // nothing is pending, so a test can count the idle steps that follow.
        while (Win32PeekMessage(&message, false))
            OsWindowPump(false);
    }
    uint64_t m_now = 1000;
    COsHostFake m_host;   // the code page and language the fonts and line breaking go by
};

TEST_F(OsWindowTest, SizeRoundsUpToFourAndFreedRecordsAreReused) {
    {
        CTestWindow small(10, 7);
        Settle();
        uint32_t width = 0, height = 0;
        EXPECT_NE(OsWindowGetBits(&small, &width, &height), nullptr);
        // Rounding 10 up to 12 makes a row of 3-byte pixels 36 bytes long, a multiple of four as
        // Windows bitmaps require, so rows follow each other without padding.
        EXPECT_EQ(width, 12u);
        EXPECT_EQ(height, 8u);
        Win32Rect client;
        ASSERT_TRUE(Win32GetClientRect(OsWindowGetHandle(&small), &client));
        EXPECT_EQ(client.right, 12);
        EXPECT_EQ(client.bottom, 8);
    }
    CTestWindow first;
    auto* second = new CTestWindow;
    CTestWindow* third = nullptr;
    // The small window's record was freed at the end of its block, so numbering starts at 0 again.
    EXPECT_EQ(first.GetRecordIndex(), 0u);
    EXPECT_EQ(second->GetRecordIndex(), 1u);
    // The first window still holds record 0, so the next one must take the freed record 1 and not
    // 2.
    delete second;
    third = new CTestWindow;
    EXPECT_EQ(third->GetRecordIndex(), 1u);
    EXPECT_EQ(OsWindowGetCurrent(), OsWindowGetHandle(third));
    delete third;
    // The first window is still alive, but it does not become current in its place.
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);   // the current window went with it
}

TEST_F(OsWindowTest, PumpPaintsThenIdlesAndStopsWithTheLastWindow) {
    // With no window the pump reports 0, which is what ends a program's loop.
    EXPECT_EQ(OsWindowPump(false), 0u);
    CTestWindow window;
    window.onPaint = [](uint8_t* pixels, uint32_t width) {
        // Row 3, column 2: (3 * 200 + 2) * 3 = byte 1806. The bytes run blue, green, red, so 0xFF
        // in the third reads back as 0xFF0000.
        uint8_t* pixel = pixels + (3 * width + 2) * 3;
        pixel[0] = 0;
        pixel[1] = 0;
        pixel[2] = 0xFF;
    };
    EXPECT_EQ(OsWindowPump(false), 1u);   // the first message is the paint
    EXPECT_EQ(window.paints, 1u);
    EXPECT_EQ(window.idles, 0u);
    OsHwnd handle = OsWindowGetHandle(&window);
    // The paint above did not touch this pixel, so the bitmap is filled with the button face
    // before Paint is called.
    EXPECT_EQ(Win32WindowReadPixel(handle, 0, 0), Win32GetButtonFaceColour());
    EXPECT_EQ(Win32WindowReadPixel(handle, 2, 3), 0xFF0000u);
    EXPECT_EQ(OsWindowPump(false), 1u);
    EXPECT_EQ(window.idles, 1u);
    // Paints before it returns, without the pump; the text helpers below depend on that.
    OsWindowRepaint(&window);
    EXPECT_EQ(window.paints, 2u);
    EXPECT_TRUE(OsWindowDestroy(&window));
    // Destroying closes the system window but leaves the object usable, so a second call finds
    // nothing and returns false.
    EXPECT_FALSE(OsWindowDestroy(&window));
    EXPECT_EQ(OsWindowPump(true), 0u);
    OsWindowRepaint(&window);   // no window: nothing happens
    EXPECT_EQ(window.paints, 2u);
}

TEST_F(OsWindowTest, WaitingPumpReturnsWhenAnIdleClosedTheLastWindow) {
    struct CClosing : CTestWindow {
        void Idle() override { OsWindowDestroy(this); }
    } window;
    // Takes the pending paint out of the way, so the next pump step is the idle that closes the
    // window.
    Settle();
    // This step still did work and returns 1; the next call finds no window and returns 0.
    EXPECT_EQ(OsWindowPump(true), 1u);   // nothing could ever arrive: it must not wait
    EXPECT_EQ(OsWindowGetHandle(&window), nullptr);
    EXPECT_EQ(OsWindowPump(true), 0u);
}

// SIGTERM while a loop of its own runs (a modal box at start-up): the loop ends at once and the
// quit stays queued for every loop outside it, up to the program's. The program's loops run on a
// thread of their own, not the one that installed the handlers.
TEST_F(OsWindowTest, TerminationSignalEndsALoopAndStaysForTheOuterOnes) {
    Win32SignalInstallQuit();
    for (bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        // A failed ASSERT leaves just this lambda, so the handlers are still removed at the end of
        // the test.
        auto loops = [] {
            CTestWindow window;
            Settle();
            // raise returns after the handler has run, so the quit is already due when the pump is
            // called.
            ASSERT_EQ(raise(SIGTERM), 0);
            ASSERT_EQ(OsWindowPump(false), 0u);   // else the waiting pump below would wait on
            EXPECT_EQ(OsWindowPump(true), 0u);
            Win32Message message;
            // Both pumps saw the quit without using it up. Removing it here gives the second round
            // a clean queue.
            ASSERT_TRUE(Win32PeekMessage(&message, true));
            EXPECT_EQ(message.message, uint32_t(WM_QUIT));
            // The quit ends loops but does not destroy the window.
            EXPECT_NE(OsWindowGetHandle(&window), nullptr);
        };
        if (otherThread)
            std::thread(loops).join();
        else
            loops();
    }
    Win32SignalRemoveQuit();
}

TEST_F(OsWindowTest, TimerAndInputReachTheOwner) {
    CTestWindow window;
    Settle();
    OsWindowSetTimer(&window, 500);
    // One step short of the 500 period: nothing may arrive yet, and the next single step brings
    // exactly one event.
    m_now += 499;
    Settle();
    EXPECT_TRUE(window.inputs.empty());
    m_now += 1;
    Settle();
    EXPECT_EQ(window.inputs, std::vector<uint32_t>{OS_INPUT_TIMER});
    OsWindowKillTimer(&window);
    m_now += 5000;
    Settle();
    // Still the one event from before: ten periods have passed since the timer was stopped.
    EXPECT_EQ(window.inputs.size(), 1u);

    // A left press captures the mouse until its release.
    OsHwnd handle = OsWindowGetHandle(&window);
    window.inputs.clear();
    // The position is packed as x in the low word and y in the high word, here (5, 6).
    Win32WindowInject(handle, WM_LBUTTONDOWN, 1, (intptr_t)Win32MakeLong(5, 6));
    Settle();
    EXPECT_EQ(Win32GetCapture(), handle);
    Win32WindowInject(handle, WM_LBUTTONUP, 0, (intptr_t)Win32MakeLong(5, 6));
    Settle();
    EXPECT_EQ(Win32GetCapture(), nullptr);
    EXPECT_EQ(window.inputs, (std::vector<uint32_t>{OS_INPUT_BUTTON_DOWN, OS_INPUT_BUTTON_UP}));

    // Activation sets the process priority; closing destroys the window.
    struct Case {
        uintptr_t active;
        uint32_t want;
    };
    // Deactivation comes first, so the process is left at normal priority.
    for (const Case& c : {Case{0, IDLE_PRIORITY_CLASS}, Case{1, NORMAL_PRIORITY_CLASS}}) {
        Win32WindowInject(handle, WM_ACTIVATEAPP, c.active, 0);
        Settle();
        EXPECT_EQ(Win32WindowGetPriorityClass(), c.want);
    }
    Win32WindowInject(handle, WM_CLOSE, 0, 0);
    Settle();
    // Closing by message clears the handle and the current window, while the C++ object lives on
    // until the end of the test.
    EXPECT_EQ(OsWindowGetHandle(&window), nullptr);
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);
    EXPECT_EQ(OsWindowPump(false), 0u);
}

TEST_F(OsWindowTest, FontClassGoesByLanguageAndHeight) {
    CTestWindow window;
    uint32_t fonts[5];
    // The sign of a height does not matter. The values sit on the limits: 11 is in class 1, 12 and
    // 17 in class 2, 18 and 22 in class 3.
    const int32_t heights[5] = {-11, 12, -17, 18, -22};
    for (int i = 0; i < 5; ++i)
        fonts[i] = OsWindowAddFont(&window, heights[i], false, false);
    EXPECT_EQ(fonts[4], 4u);
    EXPECT_EQ(OsWindowFontHeight(&window, fonts[2]), 17u);
    // An index that was not handed out gives height 0.
    EXPECT_EQ(OsWindowFontHeight(&window, 9), 0u);
    struct Case {
        int32_t codePage, language;
        uint32_t want[5];
    };
    for (const Case& c : {Case{1, 0, {0, 0, 0, 0, 0}}, Case{0, 2, {0, 0, 0, 0, 0}},
                          Case{1, 2, {1, 2, 2, 3, 3}}, Case{5, 8, {1, 2, 2, 3, 3}}}) {
        SCOPED_TRACE(testing::Message() << c.codePage << "/" << c.language);
        // The host values change after the fonts were added, so the class must be worked out on
        // each call and not stored with the font.
        m_host.codePageId = uint32_t(c.codePage);
        m_host.userLanguage = uint32_t(c.language);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(OsWindowFontClass(&window, fonts[i]), c.want[i]) << heights[i];
    }
}

// Bounds of what a paint drew over the button face.
struct Ink {
    // The bounds start inside out, so the first drawn pixel sets all four, and a blank drawing is
    // left with right = -1.
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

// Draws and measures text from inside a paint, the one time the window can do so. Both helpers
// swap in their own onPaint, repaint at once and remove it again.
class CTextWindow : public CTestWindow {
public:
    CTextWindow() : CTestWindow(240, 80) { m_font = OsWindowAddFont(this, -15, false, false); }
    // Draws once with the arguments and returns the ink and the next-line pointer.
    Ink Draw(const OsWindowRect& rect, uint32_t flags, const char* text, const char** next) {
        // Captures by reference, which works because the repaint runs it before Draw returns. It
        // is cleared afterwards, since a later paint would use arguments that no longer exist.
        onPaint = [&](uint8_t*, uint32_t) {
            OsWindowDrawText(this, m_font, 0x000000, rect, flags, text, next);
        };
        OsWindowRepaint(this);
        onPaint = nullptr;
        Ink ink;
        uint32_t width, height;
        const uint8_t* bits = OsWindowGetBits(this, &width, &height);
        uint32_t face = Win32GetButtonFaceColour();
        for (int32_t y = 0; y < (int32_t)height; ++y) {
            for (int32_t x = 0; x < (int32_t)width; ++x) {
                const uint8_t* p = bits + ((size_t)y * width + x) * 3;
                // The three bytes are put together as red, green, blue to match the button face; a
                // pixel that differs counts as ink.
                if ((uint32_t)(p[2] << 16 | p[1] << 8 | p[0]) == face)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }
    uint32_t Width(const char* text) {
        uint32_t width = 0;
        onPaint = [&](uint8_t*, uint32_t) { width = OsWindowTextWidth(this, m_font, text); };
        OsWindowRepaint(this);
        onPaint = nullptr;
        return width;
    }
    uint32_t m_font;
};

TEST_F(OsWindowTest, DrawTextAlignsByItsFlags) {
    CTextWindow window;
    const OsWindowRect rect = {20, 10, 220, 70};
    // Outside a paint there is nothing to measure with, and the width is 0.
    EXPECT_EQ(OsWindowTextWidth(&window, window.m_font, "HHH"), 0u);   // not painting
    int32_t width = (int32_t)window.Width("HHH");
    ASSERT_GT(width, 20);
    Ink left = window.Draw(rect, 0, "HHH", nullptr);
    EXPECT_NEAR(left.left, 20, 2);
    EXPECT_GT(left.top, 10);
    Ink right = window.Draw(rect, OS_DRAW_RIGHT, "HHH", nullptr);
    // The right edge 220 is exclusive, so the last usable column is 219.
    EXPECT_NEAR(right.right, 219, 2);
    Ink centre = window.Draw(rect, OS_DRAW_CENTRE, "HHH", nullptr);
    // The middle of 20 and 220 is 120. The small tolerances allow for the blank margins within the
    // glyphs.
    EXPECT_NEAR((centre.left + centre.right) / 2, 120, 2);
    Ink baseline = window.Draw(rect, OS_DRAW_BASELINE, "HHH", nullptr);
    EXPECT_EQ(baseline.bottom, 69);   // capitals stand on the bottom edge
    Ink middle = window.Draw(rect, OS_DRAW_VCENTRE, "HHH", nullptr);
    // The middle of 10 and 70 is 40. The next check shows that vertical centring leaves the
    // horizontal position alone.
    EXPECT_NEAR((middle.top + middle.bottom) / 2, 40, 3);
    EXPECT_EQ(middle.left, left.left);
    // Without the fit flag the rectangle clips.
    Ink clipped = window.Draw({20, 10, 20 + width / 2, 70}, 0, "HHH", nullptr);
    // The rectangle is half as wide as the text, so ink at or past its right edge would mean that
    // clipping failed.
    EXPECT_LT(clipped.right, 20 + width / 2);
}

TEST_F(OsWindowTest, FitFlagCutsAtABlankAndNextLineSkipsBlanksAndOneBreak) {
    CTextWindow window;
    const char* text = "Hello world again";
    // Measured with the font itself, so the limit falls inside "world" whatever font is installed;
    // the extra pixel lets all eight characters fit.
    int32_t fits = (int32_t)window.Width("Hello wo") + 1;
    struct Case {
        int32_t codePage, language;
        uint32_t flags;
        int32_t width;
        const char* text;
        const char* wantNext;
    };
    // The next pointer passes the blanks before a break and the break itself, but not blanks after
    // it: "One" continues at "  Two", while "Ab   " continues at "Cd". The end of the text is
    // returned when everything fits. Moving on by at least one character keeps a caller's line
    // loop from standing still at width 0.
    const Case cases[] = {
        {1, 2, OS_DRAW_FIT, fits, text, text + 6},   // back to the blank: "world again"
        {5, 8, OS_DRAW_FIT, fits, text, text + 8},   // these scripts break anywhere
        {2, 1, OS_DRAW_FIT, fits, text, text + 8},
        {1, 2, OS_DRAW_FIT, 200, "Hi there", "Hi there" + 8},   // fits whole
        {1, 2, OS_DRAW_FIT, 0, "Wide", "Wide" + 1},   // nothing fits: one character still moves on
        {1, 2, 0, 200, "One\n  Two", "One\n  Two" + 4},
        {1, 2, 0, 200, "Ab   \nCd", "Ab   \nCd" + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.codePage << " " << c.width);
        m_host.codePageId = uint32_t(c.codePage);
        m_host.userLanguage = uint32_t(c.language);
        const char* next = nullptr;
        Ink ink = window.Draw({10, 10, 10 + c.width, 40}, c.flags, c.text, &next);
        EXPECT_EQ(next, c.wantNext);
        // The width 0 row is left out: its one character can't lie within the rectangle.
        if (c.flags & OS_DRAW_FIT && c.width) {
            EXPECT_LT(ink.right, 10 + c.width);
        }
    }
    // Bad font index: nothing drawn, next untouched.
    const char* next = nullptr;
    window.onPaint = [&](uint8_t*, uint32_t) {
        OsWindowDrawText(&window, 7, 0, {0, 0, 100, 20}, 0, "x", &next);
    };
    OsWindowRepaint(&window);
    EXPECT_EQ(next, nullptr);
}

TEST_F(OsWindowTest, CentreMinimiseAndRestore) {
    CTestWindow window(200, 100);
    OsHwnd handle = OsWindowGetHandle(&window);
    Win32Rect rect;
    ASSERT_TRUE(Win32GetWindowRect(handle, &rect));
    // The screen is 1024 by 768 here, so the corner is at 412, 334.
    EXPECT_EQ(rect.left, (1024 - 200) / 2);   // created centred
    EXPECT_EQ(rect.top, (768 - 100) / 2);
    // Moved away first, so that centring has something to correct.
    Win32MoveWindow(handle, 3, 4);
    OsWindowCentre(handle);
    ASSERT_TRUE(Win32GetWindowRect(handle, &rect));
    EXPECT_EQ(rect.left, 412);
    EXPECT_EQ(rect.right - rect.left, 200);
    {
        CTestWindow huge(2000, 1000);   // larger than the screen: top-left stays on it
        ASSERT_TRUE(Win32GetWindowRect(OsWindowGetHandle(&huge), &rect));
        // Plain centring would give (1024 - 2000) / 2 = -488 and (768 - 1000) / 2 = -116; both are
        // raised to 0.
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
    }
    OsWindowMinimize(handle);
    EXPECT_TRUE(Win32IsIconic(handle));
    OsWindowRestore(handle);
    EXPECT_FALSE(Win32IsIconic(handle));
    OsWindowMinimize(nullptr);   // unknown windows are ignored
}

// Setting returns the precision that was in force before. The last step puts the first value back,
// so the control word is unchanged for the tests that follow.
TEST(OsFpu, SettingThePrecisionKeepsTheOtherBits) {
    uint16_t before = Win32FpuGetControl();
    uint32_t current = OsFpuGetPrecision();
    EXPECT_EQ(OsFpuSetPrecision(current), current);   // the same precision changes nothing
    EXPECT_EQ(Win32FpuGetControl(), before);
    // Picks whichever setting differs from the present one, so the change can be seen.
    uint32_t other = current == OS_FPU_PRECISION_24 ? OS_FPU_PRECISION_53 : OS_FPU_PRECISION_24;
    EXPECT_EQ(OsFpuSetPrecision(other), current);
    EXPECT_EQ(OsFpuGetPrecision(), other);
    EXPECT_EQ(Win32FpuGetControl() & ~OS_FPU_PRECISION_MASK, before & ~OS_FPU_PRECISION_MASK);
    EXPECT_EQ(OsFpuSetPrecision(current | 0x1000), other);   // bits outside the mask are ignored
    EXPECT_EQ(Win32FpuGetControl(), before);
}

// The paint still uses the window's drawing context, so the destructor asserts that none is open.
// The crash happens in a child process, and the test run goes on.
TEST_F(OsWindowTest, DeletingAWindowFromItsOwnPaintAsserts) {
    EXPECT_DEATH(
        {
            auto* window = new CTestWindow;
            window->onPaint = [window](uint8_t*, uint32_t) { delete window; };
            OsWindowRepaint(window);
        },
        "!data->memDc");
}

}   // namespace

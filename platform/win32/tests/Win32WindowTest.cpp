/*
 * Drives windows, the message queue, timers, mouse capture, focus and surfaces in headless mode.
 * Tests inject input or advance m_now, which serves as the clock, and then pump the queue with
 * Drain. There are two records to compare: Drain returns what was taken from the queue, while
 * s_seen holds what reached RecordingProc, including messages sent straight to it, such as
 * WM_DESTROY. Tests therefore clear s_seen just before the step they check.
 */
#include "platform/win32/Win32Window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Keyboard.h"

namespace {

struct Seen {
    Win32Hwnd window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

std::vector<Seen> s_seen;
uintptr_t s_createParam;

intptr_t RecordingProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // For WM_CREATE lParam is a pointer to the creation data, so the parameter is read out here
    // while the message is being handled.
    if (message == WM_CREATE)
        s_createParam = reinterpret_cast<const Win32CreateStruct*>(lParam)->createParam;
    s_seen.push_back({window, message, wParam, lParam});
    // Painting validates the window. Without it WM_PAINT would be offered again and again, and the
    // loop in Drain would not end.
    if (message == WM_PAINT) {
        Win32BeginPaint(window);
        Win32EndPaint(window);
    }
    return Win32DefWindowProc(window, message, wParam, lParam);
}

class Win32WindowTest : public testing::Test {
protected:
    void SetUp() override {
        Win32WindowSetHeadless(true);
        Win32KeyboardReset();
        // The clock reads m_now through this pointer, so a test moves time by adding to the
        // member. TearDown must detach it before the fixture goes away.
        Win32ClockSetManual(&m_now);
        (void)Win32RegisterClass(u"Win32WindowTest", RecordingProc);
        s_seen.clear();
    }
    void TearDown() override {
        // The list also keeps handles that a test has already destroyed, so this call can meet a
        // dead one.
        for (Win32Hwnd window : m_windows)
            Win32DestroyWindow(window);
        Win32ReleaseCapture();
        Win32ClockSetManual(nullptr);
        Drain();
    }
    // Every window is visible and 64 by 32; the pixel and geometry tests count on that size.
    Win32Hwnd Create(uintptr_t param = 0, int32_t x = 0, int32_t y = 0) {
        Win32Hwnd window =
            Win32CreateWindow(u"Win32WindowTest", u"Title", WS_VISIBLE, x, y, 64, 32, param);
        m_windows.push_back(window);
        return window;
    }
    // Takes and dispatches everything queued; returns the messages taken, in order.
    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> taken;
        Win32Message message;
        // Translating a key-down queues its character, which this same loop then takes. Time
        // stands still meanwhile, so a timer that has fired is not due again before the loop ends.
        while (Win32PeekMessage(&message, true)) {
            taken.push_back(message.message);
            Win32TranslateMessage(message);
            Win32DispatchMessage(message);
        }
        return taken;
    }
    uint64_t m_now = 5000;
    std::vector<Win32Hwnd> m_windows;
};

TEST_F(Win32WindowTest, CreateHandsOverItsParameterAndDestroyForgetsTheWindow) {
    Win32Hwnd window = Create(77);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(s_createParam, 77u);
    EXPECT_EQ(Win32GetFocus(), window);   // a visible new window takes the keyboard focus
    Win32SetWindowUserData(window, 123);
    EXPECT_EQ(Win32GetWindowUserData(window), 123u);
    EXPECT_TRUE(Win32PostMessage(window, WM_APP, 1, 2));
    // Drops the creation messages, so that the destroy must account for the single entry expected
    // below.
    s_seen.clear();
    EXPECT_TRUE(Win32DestroyWindow(window));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].message, WM_DESTROY);
    EXPECT_FALSE(Win32IsWindow(window));
    EXPECT_EQ(Win32GetFocus(), nullptr);
    EXPECT_FALSE(Win32PostMessage(window, WM_APP, 0, 0));
    EXPECT_TRUE(Drain().empty());   // the message posted before the destroy went with it
    EXPECT_EQ(Win32CreateWindow(u"NoSuchClass", u"", 0, 0, 0, 1, 1, 0), nullptr);

    // Alt+F4 reaches the default procedure and closes the window through WM_CLOSE.
    Win32Hwnd other = Create();
    // lParam packs a repeat count of 1, the scan code 0x3E from bit 16 and the Alt flag in bit 29,
    // giving 0x203E0001.
    Win32WindowInject(other, WM_SYSKEYDOWN, VK_F4, (intptr_t)(1 | 0x3E << 16 | 1 << 29));
    Drain();
    EXPECT_FALSE(Win32IsWindow(other));
}

TEST_F(Win32WindowTest, QueueOrderIsPostedThenQuitThenPaintThenTimer) {
    Win32Hwnd window = Create();
    Win32SetTimer(window, 9, 100);
    // Now everything is ready at once: the new window wants its first paint and the timer is just
    // due. The order seen below is thus one of priority, not of time.
    m_now += 100;
    Win32PostMessage(window, WM_APP + 1, 0, 0);
    Win32PostQuitMessage(3);
    Win32Message message;
    ASSERT_TRUE(Win32PeekMessage(&message, false));   // a look leaves it queued
    EXPECT_EQ(message.message, WM_APP + 1);
    ASSERT_TRUE(Win32GetMessage(&message));
    EXPECT_EQ(message.message, WM_APP + 1);
    // The false return marks WM_QUIT, yet the message is filled in and carries the exit code 3. It
    // is used up here, so the Drain below does not see it.
    EXPECT_FALSE(Win32GetMessage(&message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{WM_PAINT, WM_TIMER}));
}

TEST_F(Win32WindowTest, TimersFollowTheManualClock) {
    Win32Hwnd window = Create();
    Drain();   // the first paint
    ASSERT_TRUE(Win32SetTimer(window, 1, 500));
    // Set at 5000, the timer is due at 5500: nothing comes at 5499, and it fires one step later.
    m_now += 499;
    EXPECT_TRUE(Drain().empty());
    m_now += 1;
    EXPECT_EQ(Drain(), std::vector<uint32_t>{WM_TIMER});
    EXPECT_TRUE(Drain().empty());   // next due one interval after it fired
    // At 6000 the timer is due again, but setting it anew before the queue is looked at drops that
    // and makes it due at 7000.
    m_now += 500;
    ASSERT_TRUE(Win32SetTimer(window, 1, 1000));   // setting again restarts it
    EXPECT_TRUE(Drain().empty());
    m_now += 1000;
    EXPECT_EQ(Drain(), std::vector<uint32_t>{WM_TIMER});
    EXPECT_TRUE(Win32KillTimer(window, 1));
    EXPECT_FALSE(Win32KillTimer(window, 1));
    m_now += 5000;
    EXPECT_TRUE(Drain().empty());
}

TEST_F(Win32WindowTest, PaintIsOfferedUntilValidatedAndAfterRestore) {
    Win32Hwnd window = Create();
    EXPECT_EQ(Drain(), std::vector<uint32_t>{WM_PAINT});
    Win32InvalidateWindow(window);
    // Minimising comes while a paint is pending: it is held back, and the restore brings a single
    // WM_PAINT.
    Win32ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(Win32IsIconic(window));
    EXPECT_TRUE(Drain().empty());   // nothing to paint while minimised
    Win32ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(Win32IsIconic(window));
    EXPECT_EQ(Drain(), std::vector<uint32_t>{WM_PAINT});
}

TEST_F(Win32WindowTest, CaptureChangesTellTheLoserAndRouteTheMouse) {
    Win32Hwnd a = Create(0, 100, 100);
    Win32Hwnd b = Create(0, 300, 100);
    Drain();
    s_seen.clear();
    EXPECT_EQ(Win32SetCapture(a), nullptr);
    EXPECT_TRUE(s_seen.empty());
    // The call returns the previous holder, and the notice to that holder names the new one in
    // lParam.
    EXPECT_EQ(Win32SetCapture(b), a);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].window, a);
    EXPECT_EQ(s_seen[0].message, WM_CAPTURECHANGED);
    EXPECT_EQ(s_seen[0].lParam, (intptr_t)b);

    // A move over a while b holds the capture reaches b in b's coordinates.
    s_seen.clear();
    // The point (10, 20) in a, whose corner is (100, 100), is (110, 120) on the screen. Seen from
    // b at (300, 100) it is (-190, 20), so the halves of lParam must be read as signed.
    Win32WindowInject(a, WM_MOUSEMOVE, 0, (intptr_t)Win32MakeLong(10, 20));
    Drain();
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].window, b);
    EXPECT_EQ(Win32LoShort((uint32_t)s_seen[0].lParam), 110 - 300);
    EXPECT_EQ(Win32HiShort((uint32_t)s_seen[0].lParam), 20);
    Win32Point cursor;
    ASSERT_TRUE(Win32GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 110);
    EXPECT_EQ(cursor.y, 120);

    s_seen.clear();
    EXPECT_TRUE(Win32ReleaseCapture());
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].window, b);
    // Zero, because no window takes over the capture.
    EXPECT_EQ(s_seen[0].lParam, 0);
    EXPECT_EQ(Win32GetCapture(), nullptr);

    // Destroying the capturing window tells it it lost the capture first.
    Win32SetCapture(a);
    s_seen.clear();
    Win32DestroyWindow(a);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].message, WM_CAPTURECHANGED);
    EXPECT_EQ(s_seen[1].message, WM_DESTROY);
    EXPECT_EQ(Win32GetCapture(), nullptr);
}

TEST_F(Win32WindowTest, FocusAndMouseLeaveNotices) {
    Win32Hwnd a = Create();
    Win32Hwnd b = Create();
    Drain();
    s_seen.clear();
    // The window created last, b, holds the focus. Both notices are in s_seen without a Drain, the
    // loser's first.
    EXPECT_EQ(Win32SetFocus(a), b);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].window, b);
    EXPECT_EQ(s_seen[0].message, WM_KILLFOCUS);
    EXPECT_EQ(s_seen[1].window, a);
    EXPECT_EQ(s_seen[1].message, WM_SETFOCUS);

    // The pointer leaving gives one WM_MOUSELEAVE per request, none without one.
    Win32WindowInject(a, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(Drain().empty());
    ASSERT_TRUE(Win32TrackMouseLeave(a));
    Win32WindowInject(a, WM_MOUSELEAVE, 0, 0);
    Win32WindowInject(a, WM_MOUSELEAVE, 0, 0);
    // Two leaves were injected for one request; the first uses it up.
    EXPECT_EQ(Drain(), std::vector<uint32_t>{WM_MOUSELEAVE});
}

TEST_F(Win32WindowTest, TranslatedKeyDownTypesItsCharacterBeforeTheKeyUp) {
    Win32Hwnd window = Create();
    Drain();
    const uint32_t scanA = 0x1E;
    Win32WindowInject(window, WM_KEYDOWN, 'A', (intptr_t)(1 | scanA << 16));
    // Queued before the key-down is translated, so WM_CHAR has to overtake it to arrive in
    // between.
    Win32WindowInject(window, WM_KEYUP, 'A',
                      (intptr_t)(1 | scanA << 16 | KF_REPEAT_BIT | KF_UP_BIT));
    s_seen.clear();
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    ASSERT_EQ(s_seen.size(), 3u);
    // Lower case, as no Shift key is down; the virtual key is the capital letter.
    EXPECT_EQ(s_seen[1].wParam, (uintptr_t)u'a');
    EXPECT_FALSE(Win32KeyboardIsAsyncKeyDown('A'));
}

TEST_F(Win32WindowTest, PresentedSurfaceIsWhatTheWindowShows) {
    Win32Hwnd window = Create();
    Win32Dib* dib = Win32CreateDib(64, 32);
    ASSERT_NE(dib, nullptr);
    uint8_t* bits = Win32DibGetBits(dib);
    // Three bytes a pixel, rows from the top, 64 * 3 = 192 bytes each. Pixel (7, 5) is number 5 *
    // 64 + 7 = 327 and starts at byte 981.
    uint8_t* pixel = bits + (5 * 64 + 7) * 3;
    pixel[0] = 0x33;   // blue
    pixel[1] = 0x22;
    pixel[2] = 0x11;                                     // red
    EXPECT_EQ(Win32WindowReadPixel(window, 7, 5), 0u);   // nothing shown yet
    ASSERT_TRUE(Win32PresentDib(window, dib));
    EXPECT_FALSE(Win32WindowHasDisplay(window));   // kept, but shown nowhere
    // The bytes 33, 22, 11 are stored blue first and read back with red on top, as 0x112233.
    EXPECT_EQ(Win32WindowReadPixel(window, 7, 5), 0x112233u);
    // Columns run from 0 to 63, so 64 is the first one outside and reads as 0.
    EXPECT_EQ(Win32WindowReadPixel(window, 64, 0), 0u);
    Win32DeleteDib(dib);
    EXPECT_EQ(Win32CreateDib(0, 10), nullptr);
}

TEST_F(Win32WindowTest, GeometryIsScreenPixelsFromTheWindowsCorner) {
    Win32Hwnd window = Create(0, 40, 30);
    Win32Rect rect;
    ASSERT_TRUE(Win32GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 32);
    Win32Point point = {2, 3};
    ASSERT_TRUE(Win32ClientToScreen(window, &point));
    // The corner (40, 30) plus (2, 3), with no border or title bar added between window and client
    // area.
    EXPECT_EQ(point.x, 42);
    EXPECT_EQ(point.y, 33);
    ASSERT_TRUE(Win32MoveWindow(window, 0, 0));
    ASSERT_TRUE(Win32GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    int32_t width, height;
    Win32GetScreenSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // The call returns a display count, not a success flag. Hiding takes it from 0 to -1 and
    // showing puts it back, so the test leaves the count as it found it.
    EXPECT_EQ(Win32ShowCursor(false), -1);
    EXPECT_EQ(Win32ShowCursor(true), 0);
}

}   // namespace

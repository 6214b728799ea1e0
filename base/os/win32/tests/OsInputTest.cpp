#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputQueue.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/rtl/Mem.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"
#include "platform/win32/Win32Window.h"

namespace {

// The client windows' procedure: every message goes to the input queue, nothing to the default
// procedure (a close waits for the queue); painting only validates.
intptr_t OsInputTestProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_PAINT && Win32BeginPaint(window))
        Win32EndPaint(window);
    return OsInputQueueWindowMessage(window, message, wParam, lParam);
}

uint32_t KeyLParam(uint32_t scan, bool extended = false, bool repeat = false) {
    return Win32MakeLong(1, int32_t(scan)) | (extended ? KF_EXTENDED_BIT : 0) |
           (repeat ? KF_REPEAT_BIT : 0);
}

class OsInputTest : public testing::Test {
protected:
    Win32Hwnd m_window = nullptr;

    void SetUp() override {
        Win32WindowSetHeadless(true);
        Win32SetFocus(nullptr);
        Win32KeyboardReset();
        OsInputTestReset();
        (void)Win32RegisterClass(u"OsInputTest", OsInputTestProc);
    }

    void TearDown() override {
        if (m_window && Win32IsWindow(m_window))
            Win32DestroyWindow(m_window);
        Win32SetFocus(nullptr);
        OsInputTestReset();
        Win32KeyboardReset();
    }

    Win32Hwnd Open(int32_t x = 0, int32_t y = 0, int32_t width = 200, int32_t height = 100) {
        m_window = Win32CreateWindow(u"OsInputTest", u"", 0, x, y, width, height, 0);
        EXPECT_NE(m_window, nullptr);
        OsInputTestReset();   // what creating the window queued
        return m_window;
    }

    // Queues messages as the window procedure would and returns the events they give.
    std::vector<OsInputEvent> Feed(std::initializer_list<OsInputMsg> records) {
        for (const OsInputMsg& r : records)
            (void)OsInputQueueWindowMessage(r.window ? r.window : m_window, r.message, r.wParam,
                                            r.lParam);
        return Drain();
    }

    static std::vector<OsInputEvent> Drain() {
        std::vector<OsInputEvent> events;
        OsInputEvent event;
        while (OsInputGetEvent(&event))
            events.push_back(event);
        return events;
    }
};

}   // namespace

// The translation cases: each row is one message and the event it gives (type 99: none).
TEST_F(OsInputTest, TranslatesMessagesToEvents) {
    constexpr uint32_t NONE = 99;
    Win32Hkl french = Win32KeyboardLoadLayout(u"0000040C");
    struct Case {
        const char* what;
        Win32Hkl layout;
        uint32_t message, wParam, lParam;
        uint32_t type, key, flags;
        int32_t x = 0, y = 0;
    };
    const Case cases[] = {
        // The key labelled A on a French keyboard sits where the US layout has Q.
        {"azerty A down", french, WM_KEYDOWN, 'A', KeyLParam(0x10), OS_INPUT_KEY_DOWN, 81, 0},
        {"azerty A char", french, WM_CHAR, 'a', KeyLParam(0x10), OS_INPUT_CHAR, 'a', 0},
        {"keypad 8, Num Lock off", nullptr, WM_KEYDOWN, VK_UP, KeyLParam(0x48), OS_INPUT_KEY_DOWN,
         103, 0},
        {"Up arrow", nullptr, WM_KEYDOWN, VK_UP, KeyLParam(0x48, true), OS_INPUT_KEY_DOWN, 31, 0},
        {"keypad 8, Num Lock on", nullptr, WM_KEYDOWN, VK_NUMPAD0 + 8, KeyLParam(0x48),
         OS_INPUT_KEY_DOWN, 103, 0},
        {"Alt+F4", nullptr, WM_SYSKEYDOWN, VK_F4, KeyLParam(0x3E), NONE, 0, 0},
        {"Alt+Enter", nullptr, WM_SYSKEYDOWN, VK_RETURN, KeyLParam(0x1C), NONE, 0, 0},
        {"Alt+F5", nullptr, WM_SYSKEYDOWN, VK_F1 + 4, KeyLParam(0x3F), OS_INPUT_KEY_DOWN, 36, 0},
        {"Alt+F4 up", nullptr, WM_SYSKEYUP, VK_F4, KeyLParam(0x3E), OS_INPUT_KEY_UP, 35, 0},
        {"backspace char", nullptr, WM_CHAR, 8, KeyLParam(0x0E), NONE, 0, 0},
        {"backspace down", nullptr, WM_KEYDOWN, VK_BACK, KeyLParam(0x0E), OS_INPUT_KEY_DOWN, 18, 0},
        {"delete char", nullptr, WM_CHAR, 127, KeyLParam(0x53), NONE, 0, 0},
        {"repeated char", nullptr, WM_CHAR, 0x10041, KeyLParam(0x1E, false, true), OS_INPUT_CHAR,
         0x41, 0x4000},
        {"input-method char", nullptr, OS_MSG_IME_CHAR, 0x4E2D, 0, OS_INPUT_IME_CHAR, 0x4E2D, 0},
        {"repeated key", nullptr, WM_KEYDOWN, 'A', KeyLParam(0x1E, false, true), OS_INPUT_KEY_DOWN,
         65, 0x4000},
        {"print screen", nullptr, WM_KEYUP, VK_SNAPSHOT, KeyLParam(0x37, true), OS_INPUT_KEY_UP, 16,
         0},
        {"editor has the key", nullptr, WM_KEYDOWN, VK_PROCESSKEY, KeyLParam(0x1E), NONE, 0, 0},
        {"keypad Enter", nullptr, WM_KEYDOWN, VK_RETURN, KeyLParam(0x1C, true), OS_INPUT_KEY_DOWN,
         105, 0},
        {"keypad divide", nullptr, WM_KEYDOWN, VK_DIVIDE, KeyLParam(0x35, true), OS_INPUT_KEY_DOWN,
         93, 0},
        {"right Ctrl", nullptr, WM_KEYDOWN, VK_CONTROL, KeyLParam(0x1D, true), OS_INPUT_KEY_DOWN,
         115, 0},
        {"unknown key", nullptr, WM_KEYDOWN, 0xFF, KeyLParam(0x7E), OS_INPUT_KEY_DOWN, OS_KEY_OTHER,
         0},
        {"double click", nullptr, WM_RBUTTONDBLCLK, 0, Win32MakeLong(-2, 7), OS_INPUT_BUTTON_DOWN,
         2, 1, -2, 7},
        {"X button 2 up", nullptr, WM_XBUTTONUP, XBUTTON2 << 16, Win32MakeLong(3, 4),
         OS_INPUT_BUTTON_UP, 4, 0, 3, 4},
        {"wheel", nullptr, WM_MOUSEWHEEL, uint32_t(-120) << 16, Win32MakeLong(30, 40),
         OS_INPUT_WHEEL, uint32_t(-120), 0, 30, 40},
        {"move", nullptr, WM_MOVE, 0, Win32MakeLong(-5, 6), OS_INPUT_WINDOW_MOVED, 0, 0, -5, 6},
        {"size", nullptr, WM_SIZE, 0, Win32MakeLong(640, 480), OS_INPUT_RESIZED, 0, 0, 640, 480},
        {"activate", nullptr, WM_ACTIVATE, 0x10002, 0, OS_INPUT_WINDOW_ACTIVATE, 1, 0},
        {"deactivate", nullptr, WM_ACTIVATE, 0x10000, 0, OS_INPUT_WINDOW_ACTIVATE, 0, 0},
        {"app activate", nullptr, WM_ACTIVATEAPP, 7, 0, OS_INPUT_APP_ACTIVATE, 7, 0},
        {"timer", nullptr, WM_TIMER, 1, 0, OS_INPUT_TIMER, 0, 0},
        {"device arrival", nullptr, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, OS_INPUT_DEVICE_CHANGE,
         1, 0},
        {"device removal", nullptr, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0,
         OS_INPUT_DEVICE_CHANGE, 0, 0},
        {"other device change", nullptr, WM_DEVICECHANGE, 7, 0, NONE, 0, 0},
        {"device error", nullptr, OS_MSG_DEVICE_ERROR, 0, 0, OS_INPUT_DEVICE_ERROR, 0, 0},
        {"device reset", nullptr, OS_MSG_DEVICE_RESET, 0, 0, OS_INPUT_DEVICE_RESET, 0, 0},
        {"focus gained", nullptr, WM_SETFOCUS, 0, 0, OS_INPUT_FOCUS_GAINED, 0, 0},
        {"focus lost", nullptr, WM_KILLFOCUS, 0, 0, OS_INPUT_FOCUS_LOST, 0, 0},
        {"composition", nullptr, WM_IME_COMPOSITION, 0, 0, NONE, 0, 0},
        {"editor's own", nullptr, OS_MSG_IME_FIRST + 1, 0, 0, NONE, 0, 0},
        {"paint", nullptr, WM_PAINT, 0, 0, NONE, 0, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Win32KeyboardSetLayout(c.layout);
        std::vector<OsInputEvent> got = Feed({{nullptr, c.message, c.wParam, c.lParam, 0}});
        if (c.type == NONE) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, c.type);
        EXPECT_EQ(got[0].key, c.key);
        EXPECT_EQ(got[0].flags, c.flags);
        EXPECT_EQ(got[0].x, c.x);
        EXPECT_EQ(got[0].y, c.y);
        EXPECT_EQ(got[0].data, 0u);
        OsInputEvent again;
        OsInputMsg record = {m_window, c.message, c.wParam, c.lParam, 0};
        ASSERT_EQ(OsInputTranslate(record, &again), 1u);   // the dialogs' direct route
        EXPECT_EQ(again.key, c.key);
    }
}

// Every key position maps to its code and back: 111 virtual keys, and each code reached from a
// key message of the US scan code its virtual key has.
TEST_F(OsInputTest, KeyTableCoversEveryPositionBothWays) {
    std::set<uint32_t> codes;
    uint32_t pairs = 0;
    for (uint32_t extended : {0u, 0x80000000u}) {
        for (uint32_t vKey = 0; vKey < 256; ++vKey) {
            uint32_t key = OsInputKeyFromVirtualKey(vKey | extended);
            if (key == OS_KEY_OTHER)
                continue;
            ++pairs;
            codes.insert(key);
        }
    }
    EXPECT_EQ(pairs, 111u);
    std::set<uint32_t> want;
    for (uint32_t key = 0; key <= 115; ++key) {
        bool gap = key == 16 || (key >= 44 && key <= 47) || (key >= 58 && key <= 64) ||
                   (key >= 107 && key <= 111);
        if (!gap)
            want.insert(key);
    }
    EXPECT_EQ(codes, want);

    // Letters and digits come back from the message of their US key, on any layout.
    Win32Hkl us = Win32KeyboardLoadLayout(u"00000409");
    Open();
    Win32KeyboardSetLayout(Win32KeyboardLoadLayout(u"0000040C"));
    for (uint32_t key : want) {
        if (!((key >= 48 && key <= 57) || (key >= 65 && key <= 90)))
            continue;
        uint32_t scan = Win32KeyboardMapVirtualKey(key, MAPVK_VK_TO_VSC, us);
        std::vector<OsInputEvent> got = Feed({{nullptr, WM_KEYUP, 0, KeyLParam(scan), 0}});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].key, key);
    }
}

TEST_F(OsInputTest, KeyCharFollowsTheCurrentLayout) {
    struct Case {
        const char16_t* layout;
        uint32_t key;
        uint32_t ch;
    };
    for (const Case& c :
         {Case{u"00000409", 65, u'A'}, Case{u"00000409", 3, u'\''}, Case{u"0000040C", 81, u'A'},
          Case{u"0000040C", 65, u'Q'}, Case{u"0000040C", 3, u'\u00f9'}, Case{u"0000040C", 49, u'&'},
          Case{u"0000040C", 103, 0}, Case{u"00000409", 116, 0}, Case{u"00000409", 500, 0}}) {
        SCOPED_TRACE(testing::Message() << "key=" << c.key);
        Win32KeyboardSetLayout(Win32KeyboardLoadLayout(c.layout));
        EXPECT_EQ(OsInputGetKeyChar(c.key), c.ch);
    }
}

// The capture is taken at the first held button and released only when the last one is up.
TEST_F(OsInputTest, CaptureLastsWhileAnyButtonIsHeld) {
    Win32Hwnd window = Open();
    std::vector<OsInputEvent> got = Feed({{nullptr, WM_LBUTTONDOWN, 0, 0, 0}});
    EXPECT_EQ(Win32GetCapture(), window);
    Feed({{nullptr, WM_RBUTTONDOWN, 0, 0, 0}, {nullptr, WM_LBUTTONUP, 0, 0, 0}});
    EXPECT_EQ(Win32GetCapture(), window);
    got = Feed({{nullptr, WM_RBUTTONUP, 0, 0, 0}});
    EXPECT_EQ(Win32GetCapture(), nullptr);
    ASSERT_EQ(got.size(), 1u);   // the release's own WM_CAPTURECHANGED gives nothing
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_BUTTON_UP));

    // Losing the capture while a button is held reports it once and forgets the buttons.
    Feed({{nullptr, WM_MBUTTONDOWN, 0, 0, 0}});
    got = Feed({{nullptr, WM_CAPTURECHANGED, 0, 0, 0}, {nullptr, WM_CAPTURECHANGED, 0, 0, 0}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_CAPTURE_LOST));
    Feed({{nullptr, WM_LBUTTONDOWN, 0, 0, 0}});   // no button held: captures again
    EXPECT_EQ(Win32GetCapture(), window);
}

TEST_F(OsInputTest, RelativeMouseReportsMotionFromTheParkPoint) {
    EXPECT_EQ(OsInputBeginRelativeMouse(), 0u);   // no focused window to park in
    Win32Hwnd window = Open(100, 50, 200, 100);
    Win32SetFocus(window);
    ASSERT_TRUE(Win32SetCursorPos(5, 6));
    int32_t shown = Win32ShowCursor(true) - 1;
    Win32ShowCursor(false);

    ASSERT_EQ(OsInputBeginRelativeMouse(), 1u);
    EXPECT_EQ(OsInputBeginRelativeMouse(), 1u);   // already on: nothing saved again
    EXPECT_EQ(Win32ShowCursor(true) - 1, shown - 1);
    Win32ShowCursor(false);
    Win32Point cursor;
    ASSERT_TRUE(Win32GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 200);   // the window's centre on the screen
    EXPECT_EQ(cursor.y, 100);

    (void)Drain();   // the focus messages
    std::vector<OsInputEvent> got = Feed({{nullptr, WM_MOUSEMOVE, 0, Win32MakeLong(110, 60), 0},
                                          {nullptr, WM_MOUSEMOVE, 0, Win32MakeLong(95, 45), 0}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_MOUSE_MOVE));
    EXPECT_EQ(got[0].x, 10);
    EXPECT_EQ(got[0].y, 10);
    EXPECT_EQ(got[1].x, -5);
    EXPECT_EQ(got[1].y, -5);

    OsInputEndRelativeMouse();
    EXPECT_FALSE(OsInputIsRelativeMouse());
    ASSERT_TRUE(Win32GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 5);
    EXPECT_EQ(cursor.y, 6);
    EXPECT_EQ(Win32ShowCursor(true) - 1, shown);
    Win32ShowCursor(false);
    got = Feed({{nullptr, WM_MOUSEMOVE, 0, Win32MakeLong(110, 60), 0}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 110);
}

TEST_F(OsInputTest, MouseLeaveIsRequestedOncePerStay) {
    Open();
    std::vector<OsInputEvent> got = Feed({{nullptr, WM_MOUSEMOVE, 0, Win32MakeLong(3, 4), 0}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 3);
    EXPECT_EQ(got[0].y, 4);
    got = Feed({{nullptr, WM_MOUSELEAVE, 0, Win32MakeLong(3, 4), 0}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_MOUSE_LEAVE));
    EXPECT_EQ(got[0].x, 0);
    EXPECT_EQ(got[0].y, 0);
    // The request is renewed by the next move: the system then delivers one more leave.
    Feed({{nullptr, WM_MOUSEMOVE, 0, 0, 0}});
    ASSERT_TRUE(Win32WindowInject(m_window, WM_MOUSELEAVE, 0, 0));
    bool quit = false;
    while (OsInputPump(&quit)) {
    }
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_MOUSE_LEAVE));
}

// Trimming: what was read goes at the next trim; an unread record survives two trims and goes
// at the third, and a close record going unread destroys its window then.
TEST_F(OsInputTest, TrimDropsReadRecordsAndStaleUnreadOnes) {
    Win32Hwnd window = Open();
    (void)OsInputQueueWindowMessage(window, WM_TIMER, 1, 0);
    (void)OsInputQueueWindowMessage(window, WM_TIMER, 2, 0);
    OsInputEvent event;
    ASSERT_EQ(OsInputGetEvent(&event), 1u);
    EXPECT_EQ(OsInputTestQueuedCount(), 2u);
    OsInputTrimQueue(window);
    EXPECT_EQ(OsInputTestQueuedCount(), 1u);   // the read one
    EXPECT_EQ(OsInputTestUnreadCount(), 1u);
    OsInputTrimQueue(window);
    EXPECT_EQ(OsInputTestQueuedCount(), 1u);
    OsInputTrimQueue(window);
    EXPECT_EQ(OsInputTestQueuedCount(), 0u);   // unread across two trims

    // A payload of an unread record is freed with it (the leak check sees it otherwise).
    OsInputMsg posted = {window, OS_MSG_IME_FIRST + 3, 0, 0,
                         uintptr_t(MEMALLOC(16, MEM_FLAG_ZERO))};
    ASSERT_EQ(OsInputQueueMessage(posted), 1u);
    (void)OsInputQueueWindowMessage(window, WM_CLOSE, 0, 0);
    OsInputTrimQueue(window);
    OsInputTrimQueue(window);
    EXPECT_TRUE(Win32IsWindow(window));
    EXPECT_EQ(OsInputTestQueuedCount(), 2u);
    OsInputTrimQueue(window);
    EXPECT_FALSE(Win32IsWindow(window));
    // Its WM_DESTROY arrived after the trim and waits for the reader.
    EXPECT_EQ(OsInputTestQueuedCount(), 1u);
}

TEST_F(OsInputTest, ReadingACloseDestroysTheWindowOnce) {
    Win32Hwnd window = Open();
    std::vector<OsInputEvent> got = Feed({{nullptr, WM_CLOSE, 0, 0, 0}});
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(Win32IsWindow(window));
    OsInputTrimQueue(nullptr);
    OsInputTrimQueue(nullptr);
    OsInputTrimQueue(nullptr);
    EXPECT_EQ(OsInputTestQueuedCount(), 0u);

    // Read ahead of unread records: destroyed at once all the same.
    Win32Hwnd second = Open();
    (void)OsInputQueueWindowMessage(second, WM_CLOSE, 0, 0);
    (void)OsInputQueueWindowMessage(second, WM_TIMER, 0, 0);
    OsInputEvent event;
    ASSERT_EQ(OsInputGetEvent(&event), 1u);   // the close gave none, the timer one
    EXPECT_FALSE(Win32IsWindow(second));
    EXPECT_EQ(event.type, uint32_t(OS_INPUT_TIMER));
}

// The real message loop: a key from the device becomes a key event and the character the
// current layout types; WM_QUIT ends the loop.
TEST_F(OsInputTest, PumpDispatchesThroughTheWindowAndReportsQuit) {
    Win32Hwnd window = Open();
    Win32KeyboardSetLayout(Win32KeyboardLoadLayout(u"0000040C"));
    bool quit = false;
    while (OsInputPump(&quit)) {   // whatever creating the window posted
    }
    OsInputTestReset();
    uint32_t vKey = Win32KeyboardScanToVk(0x10, false);
    ASSERT_TRUE(Win32WindowInject(window, WM_KEYDOWN, vKey, KeyLParam(0x10)));
    uint32_t pumped = 0;
    while (OsInputPump(&quit))
        ++pumped;
    EXPECT_FALSE(quit);
    EXPECT_EQ(pumped, 2u);   // the key, then the character it typed
    std::vector<OsInputEvent> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(got[0].key, 81u);
    EXPECT_EQ(got[1].type, uint32_t(OS_INPUT_CHAR));
    EXPECT_EQ(got[1].key, uint32_t(u'a'));

    Win32PostQuitMessage(0);
    EXPECT_EQ(OsInputPump(&quit), 1u);
    EXPECT_TRUE(quit);
    EXPECT_EQ(OsInputPump(&quit), 0u);

    OsInputTestRequestQuit();
    quit = false;
    EXPECT_EQ(OsInputPump(&quit), 1u);
    EXPECT_TRUE(quit);
}

TEST_F(OsInputTest, PagingKeysReachTheFocusedWindowAsKeyDowns) {
    Win32Hwnd window = Open();
    OsInputPressPageDown();   // no focus: nothing
    Win32SetFocus(window);
    bool quit = false;
    while (OsInputPump(&quit)) {
    }
    OsInputTestReset();
    OsInputPressPageDown();
    OsInputPressPageUp();
    while (OsInputPump(&quit)) {
    }
    std::vector<OsInputEvent> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, uint32_t(OS_INPUT_KEY_DOWN));
    EXPECT_EQ(got[0].key, uint32_t(OS_KEY_PAGE_DOWN));
    EXPECT_EQ(got[1].key, uint32_t(OS_KEY_PAGE_UP));
}

TEST_F(OsInputTest, KeyStateQueriesAnswerTheirKeysOnly) {
    struct Case {
        uint32_t key, vKey;
    };
    for (const Case& c :
         {Case{OS_KEY_ALT, VK_MENU}, Case{OS_KEY_CTRL, VK_CONTROL}, Case{OS_KEY_SHIFT, VK_SHIFT},
          Case{OS_KEY_SPACE, VK_SPACE}, Case{OS_KEY_RIGHT, VK_RIGHT}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(OsInputIsKeyDown(c.key), 0u);
        Win32KeyboardSetAsyncKey(c.vKey, true);
        EXPECT_EQ(OsInputIsKeyDown(c.key), 1u);
        Win32KeyboardSetAsyncKey(c.vKey, false);
    }
    // Shift as the taken messages left it, not as the device has it now.
    Open();
    Win32KeyboardSetAsyncKey(VK_SHIFT, true);
    EXPECT_EQ(OsInputIsShiftDown(OS_KEY_SHIFT), 0u);
    Feed({{nullptr, WM_KEYDOWN, VK_SHIFT, KeyLParam(0x2A), 0}});
    EXPECT_EQ(OsInputIsShiftDown(OS_KEY_SHIFT), 1u);
    EXPECT_EQ(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK), 0u);
    Win32KeyboardSetToggle(VK_CAPITAL, true);
    EXPECT_EQ(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK), 1u);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OsInputIsKeyDown(OS_KEY_CAPS_LOCK), testing::ExitedWithCode(1),
                "No valid case for switch variable 'key'");
    EXPECT_EXIT(OsInputIsShiftDown(OS_KEY_CTRL), testing::ExitedWithCode(1), "OS_KEY_SHIFT");
    EXPECT_EXIT(OsInputGetEvent(nullptr), testing::ExitedWithCode(1), "osMsg");
}

// The input-method module over the platform's own input method manager: the display's text
// editing events become the IME messages of the focused window, and the module makes the edit
// events of them.
#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32Imm.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/tests/support/Win32ScopedEnv.h"

// Opening the display connects SDL to the message bus when there is one, and the bus library
// keeps buffers nobody points at until the process ends; the display is never closed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

intptr_t ImeSdlProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_PAINT && Win32BeginPaint(window))
        Win32EndPaint(window);
    return OsInputQueueWindowMessage(window, message, wParam, lParam);
}

struct Edit {
    uint32_t type;
    ImeCompositionInfo info;
    std::u16string text;
    std::vector<ImeRun> runs;
};

// Dispatches what the thread has queued and returns the composition events it gave (other
// events by type only).
std::vector<Edit> Pump() {
    Win32Message message;
    for (int i = 0; i < 100 && Win32PeekMessage(&message, true); ++i)
        (void)Win32DispatchMessage(message);
    std::vector<Edit> edits;
    OsInputEvent event;
    while (OsInputGetEvent(&event)) {
        Edit edit = {event.type, {}, {}, {}};
        if (event.type == OS_INPUT_IME_COMP_STRING && event.data) {
            const auto* block = reinterpret_cast<const uint8_t*>(event.data);
            memcpy(&edit.info, block, sizeof edit.info);
            edit.text.assign(reinterpret_cast<const char16_t*>(block + sizeof edit.info),
                             edit.info.textBytes / 2 - 1);
            edit.runs.resize(edit.info.runCount);
            memcpy(edit.runs.data(), block + sizeof edit.info + edit.info.textBytes,
                   edit.info.runBytes);
        }
        if (event.data)
            MemFree(reinterpret_cast<void*>(event.data));
        if (event.type != OS_INPUT_FOCUS_GAINED && event.type != OS_INPUT_FOCUS_LOST)
            edits.push_back(edit);
    }
    return edits;
}

SDL_Event Editing(const char* text, int32_t start, int32_t length) {
    SDL_Event event{};
    event.edit.type = SDL_TEXTEDITING;
    SDL_strlcpy(event.edit.text, text, sizeof event.edit.text);
    event.edit.start = start;
    event.edit.length = length;
    return event;
}

SDL_Event Input(const char* text) {
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
}

class ImeSdlTest : public testing::Test {
protected:
    void SetUp() override {
        Win32KeyboardReset();
        OsInputTestReset();
        Win32SetKeyboardLayoutId(0);
    }
    void TearDown() override {
        if (m_window) {
            ImeDetachWindow(m_window);
            Win32DestroyWindow(m_window);
            m_window = nullptr;
        }
        Win32SetFocus(nullptr);
        OsInputTestReset();
    }

    // The module on the platform's manager, input on in a focused window.
    void Open(uint32_t style) {
        (void)Win32RegisterClass(u"ImeSdlTest", ImeSdlProc);
        ImeInitialize();
        m_window = Win32CreateWindow(u"ImeSdlTest", u"ImeSdlTest", style, 0, 0, 64, 32, 0);
        ASSERT_NE(m_window, nullptr);
        Win32SetFocus(m_window);
        ImeAttachWindow(m_window);
        ImeEnable(m_window);
        std::vector<Edit> opened = Pump();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().type, OS_INPUT_IME_STATUS);
    }

    // SDL's queue to the field, on the display-less driver.
    void QueueRoad();

    Win32Hwnd m_window = nullptr;
};

TEST_F(ImeSdlTest, TextEditingBecomesTheFieldsComposition) {
    CWin32ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
    Win32WindowSetHeadless(true);
    Win32ImmRegister();
    Open(0);

    Win32ImmTranslateEvent(Editing("にほんご", 2, 2));
    std::vector<Edit> edits = Pump();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].text, u"にほんご");
    EXPECT_EQ(edits[0].info.composing, 1u);
    EXPECT_EQ(edits[0].info.caret, 2u);
    ASSERT_EQ(edits[0].runs.size(), 2u);
    EXPECT_EQ(edits[0].runs[0].start, 0u);
    EXPECT_EQ(edits[0].runs[0].end, 2u);
    EXPECT_EQ(edits[0].runs[0].attribute, 0u);
    EXPECT_EQ(edits[0].runs[1].start, 2u);
    EXPECT_EQ(edits[0].runs[1].end, 4u);
    EXPECT_EQ(edits[0].runs[1].attribute, 1u);

    // The commit and a further composition, read ahead before either is dispatched.
    Win32ImmTranslateEvent(Input("日本語"));
    Win32ImmTranslateEvent(Editing("か", 1, 0));
    edits = Pump();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].text, u"日本語");
    EXPECT_EQ(edits[0].info.composing, 0u);
    EXPECT_EQ(edits[1].info.composing, 0u);
    EXPECT_EQ(edits[2].text, u"日本語か");
    EXPECT_EQ(edits[2].info.composing, 1u);
    // A composition given up leaves the field as it was.
    Win32ImmTranslateEvent(Editing("", 0, 0));
    edits = Pump();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].text, u"日本語");
    EXPECT_EQ(edits[1].info.composing, 0u);

    // Text a key already typed comes once, through the key; a commit of its own comes once.
    Win32ImmNoteTypedChar(u'a');
    Win32ImmTranslateEvent(Input("a"));
    EXPECT_TRUE(Pump().empty());
    Win32ImmTranslateEvent(Input("。"));
    edits = Pump();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].text, u"日本語。");

    // A composition longer than the plain event holds comes whole through the extended one.
    std::string long40 = "あいうえおかきくけこさしすa";
    ASSERT_EQ(long40.size(), 40u);
    SDL_Event ext{};
    ext.editExt.type = SDL_TEXTEDITING_EXT;
    ext.editExt.text = SDL_strdup(long40.c_str());
    ext.editExt.start = 14;
    Win32ImmTranslateEvent(ext);
    edits = Pump();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].text, u"日本語。あいうえおかきくけこさしすa");
    EXPECT_EQ(edits[0].info.caret, 18u);

    // Cancelling drops the desktop's composition: the field's composition ends.
    ImeCancelComposition(m_window);
    edits = Pump();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].info.composing, 0u);
    EXPECT_EQ(edits[1].text, u"日本語。");
}

TEST_F(ImeSdlTest, CompletingCommitsTheCompositionAndDisablingStopsTextInput) {
    CWin32ScopedEnv locale("LC_ALL", "ko_KR.UTF-8");
    Win32WindowSetHeadless(true);
    Win32ImmRegister();
    Open(0);
    Win32ImmTranslateEvent(Editing("한", 1, 0));
    std::vector<Edit> edits = Pump();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].info.interim, 1u);
    ImeCompleteComposition(m_window);
    edits = Pump();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].text, u"한");
    EXPECT_EQ(edits[0].info.composing, 0u);
    // Without the context the display's reports reach nobody.
    ImeDisable(m_window);
    (void)Pump();
    Win32ImmTranslateEvent(Input("가"));
    EXPECT_TRUE(Pump().empty());
}

// The whole road on SDL's display-less driver: events pushed into SDL's queue. The display is
// decided once a process, so the road runs in a process of its own.
TEST_F(ImeSdlTest, EventsFromSdlsQueueReachTheField) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QueueRoad();
            TearDown();   // the window goes before the process ends
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

void ImeSdlTest::QueueRoad() {
    CWin32ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    CWin32ScopedEnv display("DISPLAY", ":qv-test", false);
    CWin32ScopedEnv headless("QV_HEADLESS", "0");
    CWin32ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
    Win32WindowSetHeadless(false);
    ASSERT_FALSE(Win32WindowIsHeadless()) << SDL_GetError();
    Open(WS_VISIBLE);
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event editing = Editing("にほんご", 2, 2);
    ASSERT_EQ(SDL_PushEvent(&editing), 1) << SDL_GetError();
    SDL_Event input = Input("日本語");
    ASSERT_EQ(SDL_PushEvent(&input), 1) << SDL_GetError();
    std::vector<Edit> edits = Pump();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].info.composing, 1u);
    EXPECT_EQ(edits[0].runs.size(), 2u);
    EXPECT_EQ(edits[1].text, u"日本語");
    EXPECT_EQ(edits[2].text, u"日本語");
    EXPECT_EQ(edits[2].info.composing, 0u);
    ImeDisable(m_window);
    EXPECT_FALSE(SDL_IsTextInputActive());
    Win32WindowSetHeadless(true);
}

}   // namespace

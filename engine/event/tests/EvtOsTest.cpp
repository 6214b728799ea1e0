/*
 * Checks how raw window input records are translated into engine events, and what state is left
 * behind. A test pushes records, Pump lets EvtOsPump translate the batch into the queue, then
 * reads the events back as ids and words to compare with an exact list. That list also proves
 * which records are dropped and in what order the rest come out. Held keys, held buttons, cursor
 * position and window size live outside the fixture and last from one Pump to the next, so SetUp
 * and TearDown both reset them. Cursor lock tests need a real focused window as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/rtl/Mem.h"
#include "engine/event/EventInt.h"
#include "platform/stub/Stub.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Signal.h"
#include "platform/win32/Win32Window.h"

namespace {

// One translated event: its id and payload as u32 words (floats shown as their values).
struct Out {
    uint32_t id;
    // Whole words only: a payload whose size is not a multiple of 4 would lose its last bytes
    // here.
    std::vector<uint32_t> words;
    bool operator==(const Out&) const = default;
};

// googletest finds this operator through the namespace of Out, so a failed comparison prints ids
// and words instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Out& out) {
    os << out.id << " {";
    for (uint32_t word : out.words)
        os << " " << word;
    return os << " }";
}

class EvtOsTest : public testing::Test {
protected:
    // EvtOsLockCursor writes to this queue directly, so its events come out ahead of records
    // pushed later.
    EvtQueue queue;
    // Null unless the test called OpenFocusedWindow; TearDown destroys it only when set.
    Win32Hwnd m_window = nullptr;

    // Relative mouse mode parks the cursor in the focused window: open one that takes focus.
    void OpenFocusedWindow() {
        (void)Win32RegisterClass(
            u"EvtOsTest",
            [](Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
                if (message == WM_PAINT && Win32BeginPaint(window))
                    Win32EndPaint(window);   // the pump would see the paint again otherwise
                return Win32DefWindowProc(window, message, wParam, lParam);
            });
        m_window = Win32CreateWindow(u"EvtOsTest", u"", WS_VISIBLE, 0, 0, 64, 48, 0);
        // A failed ASSERT returns from this helper only; the calling test goes on without a
        // focused window.
        ASSERT_NE(m_window, nullptr);
        Win32SetFocus(m_window);
    }

    // The input state is shared by the whole process, so a key or button left held by an earlier
    // test would change which records are dropped here.
    void SetUp() override {
        EvtOsReset();
        OsInputTestReset();
        Win32KeyboardReset();
        Win32WindowSetHeadless(true);
        StubTakeCalls();
    }
    // The window goes before the resets, so input state that its destruction may leave behind is
    // cleared too.
    void TearDown() override {
        EvtQueueDestroy(&queue);
        if (m_window)
            Win32DestroyWindow(m_window);
        OsInputTestReset();
        Win32KeyboardReset();
        EvtOsReset();
    }

    // The meaning of the arguments depends on the type: a and b are a position, a size or a
    // relative move, c is a key, button or character, and d is the repeat flag of a key. The last
    // field, the block pointer of input-method records, stays 0 here, so tests with blocks push
    // their records directly.
    static void Push(uint32_t type, int32_t a, int32_t b, uint32_t c, uint32_t d = 0) {
        OsInputTestPushEvent({type, a, b, c, d, 0});
    }

    // Translates what was pushed and notes every event as the context would dispatch it.
    std::vector<Out> Pump() {
        // A pending quit would fail the test at this point, so the quit tests call EvtOsPump
        // themselves.
        EXPECT_FALSE(EvtOsPump(&queue));
        EvtQueueReader reader;
        EvtQueueReaderOpen(&reader, &queue);
        std::vector<Out> out;
        uint32_t id, bytes, source;
        while (const void* data = EvtQueueRead(&reader, &id, &bytes, &source)) {
            // The whole batch is translated before the first note. Modifiers and held buttons
            // inside a payload therefore cannot come from notes of the same batch.
            EvtOsNote(id, data, bytes);
            std::vector<uint32_t> words(bytes / 4);
            // An event without payload leaves the vector empty, and its data() may be null, which
            // memcpy must not get.
            if (bytes)
                memcpy(words.data(), data, words.size() * 4);
            out.push_back({id, words});
        }
        EvtQueueReaderClose(&reader);
        return out;
    }
};

// Floats are compared by their bits, with no tolerance: an expected value must be the very float
// the translation yields, and 0 and -0 differ.
uint32_t FloatBits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

// Move events carry BUTTONS, which is no valid button index, in the word where presses and
// releases carry their button.
const uint32_t NONE = BUTTONS;

}   // namespace

TEST_F(EvtOsTest, AutoRepeatGivesOneKeyDownPerRepeatAndOneKeyUp) {
    Push(OS_INPUT_KEY_DOWN, 0, 0, KEY_SHIFT);
    Push(OS_INPUT_KEY_DOWN, 0, 0, KEY_A);
    Push(OS_INPUT_KEY_DOWN, 0, 0, KEY_A, 1);
    Push(OS_INPUT_KEY_DOWN, 0, 0, KEY_A, 1);
    Push(OS_INPUT_CHAR, 0, 0, 'A', 1);
    Push(OS_INPUT_KEY_UP, 0, 0, KEY_A);
    Push(OS_INPUT_KEY_UP, 0, 0, KEY_A);   // not held any more: dropped
    Push(OS_INPUT_KEY_DOWN, 0, 0, 500);   // no such token: any other key
    // The words are key, repeat flag and modifiers. Shift counts in its own press and in the
    // events after it, as no release of it was pushed.
    EXPECT_EQ(Pump(), (std::vector<Out>{{EVENT_KEY_DOWN, {KEY_SHIFT, 0, MODIFIER_SHIFT}},
                                        {EVENT_KEY_DOWN, {KEY_A, 0, MODIFIER_SHIFT}},
                                        {EVENT_KEY_DOWN, {KEY_A, 1, MODIFIER_SHIFT}},
                                        {EVENT_KEY_DOWN, {KEY_A, 1, MODIFIER_SHIFT}},
                                        {EVENT_CHAR, {'A', 1, MODIFIER_SHIFT}},
                                        {EVENT_KEY_UP, {KEY_A, 0, MODIFIER_SHIFT}},
                                        {EVENT_KEY_DOWN, {KEY_OTHER, 0, MODIFIER_SHIFT}}}));
    EXPECT_EQ(EvtOsIsKeyDown(KEY_A), 0u);
    EXPECT_EQ(EvtOsIsKeyDown(KEY_SHIFT), 1u);
}

// The window reports only the release of Print Screen.
TEST_F(EvtOsTest, PrintScreenReleaseGetsItsPress) {
    // Print Screen is the exception to the rule that the release of a key not held is dropped, as
    // happens to KEY_A in the test above.
    Push(OS_INPUT_KEY_UP, 0, 0, KEY_PRINT_SCREEN);
    EXPECT_EQ(Pump(), (std::vector<Out>{{EVENT_KEY_DOWN, {KEY_PRINT_SCREEN, 0, 0}},
                                        {EVENT_KEY_UP, {KEY_PRINT_SCREEN, 0, 0}}}));
    EXPECT_EQ(EvtOsIsKeyDown(KEY_PRINT_SCREEN), 0u);
}

TEST_F(EvtOsTest, DeactivationReleasesHeldKeysInAscendingOrder) {
    for (uint32_t key :
         {uint32_t(KEY_A), uint32_t(KEY_SHIFT), uint32_t(KEY_F1), uint32_t(KEY_CTRL)})
        Push(OS_INPUT_KEY_DOWN, 0, 0, key);
    Push(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1);   // activation changes nothing
    Pump();
    Push(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0);
    Push(OS_INPUT_KEY_DOWN, 0, 0, KEY_SPACE);
    // The order is that of the key values, not of the presses. The modifiers are already 0 in the
    // first release, although Shift is released only after Ctrl: they are cleared before any
    // release is written.
    EXPECT_EQ(Pump(), (std::vector<Out>{{EVENT_KEY_UP, {KEY_CTRL, 0, 0}},
                                        {EVENT_KEY_UP, {KEY_SHIFT, 0, 0}},
                                        {EVENT_KEY_UP, {KEY_F1, 0, 0}},
                                        {EVENT_KEY_UP, {KEY_A, 0, 0}},
                                        {EVENT_KEY_DOWN, {KEY_SPACE, 0, 0}}}));
    EXPECT_EQ(EvtOsIsKeyDown(KEY_A), 0u);
}

// With a window of 200 by 100, x is 50 / 200 = 0.25 and y is (100 - 1 - 49) / 100 = 0.5. The top
// row 0 thus gives 0.99 and the bottom row 99 gives 0, while x reaches 1 at 200.
TEST_F(EvtOsTest, MousePositionsAreWindowFractionsWithYUp) {
    Push(OS_INPUT_RESIZED, 200, 100, 0);
    Push(OS_INPUT_MOUSE_MOVE, 50, 49, 0);
    Push(OS_INPUT_MOUSE_MOVE, 50, 49, 0);   // same position: nothing
    Push(OS_INPUT_BUTTON_DOWN, 100, 0, 2, 1);
    Push(OS_INPUT_BUTTON_DOWN, 100, 0, 2);   // already held: dropped
    // The wheel delta arrives as 16 bits, 65416 here, and has to be sign-extended to come out as
    // -120.
    Push(OS_INPUT_WHEEL, 0, 99, uint32_t(uint16_t(-120)));
    Push(OS_INPUT_BUTTON_UP, 0, 0, 1);   // not held: dropped
    Push(OS_INPUT_BUTTON_UP, 200, 99, 2);
    Push(OS_INPUT_BUTTON_DOWN, 0, 0, 7);   // no such button
    // The fifth word is the mask of held buttons after the event: 1 << 2 = 4 once button 2 is
    // down, still 4 in the wheel event, 0 after the release.
    EXPECT_EQ(Pump(),
              (std::vector<Out>{
                  {EVENT_WINDOW_RESIZED, {200, 100}},
                  {EVENT_MOUSE_MOVE, {NONE, 0, FloatBits(0.25f), FloatBits(0.5f), 0, 0}},
                  {EVENT_MOUSE_DOWN, {2, 1, FloatBits(0.5f), FloatBits(0.99f), 4, 0}},
                  {EVENT_MOUSE_WHEEL, {uint32_t(-120), 0, FloatBits(0), FloatBits(0), 4, 0}},
                  {EVENT_MOUSE_UP, {2, 0, FloatBits(1), FloatBits(0), 0, 0}}}));
    uint32_t size[2];
    EvtOsGetScreenSize(size);
    EXPECT_EQ(size[0], 200u);
    EXPECT_EQ(size[1], 100u);
    EXPECT_EQ(EvtOsIsButtonDown(2), 0u);
}

TEST_F(EvtOsTest, ZeroSizedWindowGivesZeroForThatAxis) {
    struct Case {
        int32_t width, height;
        float x, y;
    };
    for (const Case& c : {Case{200, 0, 0.25f, 0}, Case{0, 100, 0, 0.5f}, Case{-5, -5, 0, 0}}) {
        SCOPED_TRACE(c.width);
        // Puts the cursor back at (0, 0). Without it the third case would start from the (0, 0.5)
        // of the second, and its (0, 0) would count as a move.
        EvtOsReset();
        Push(OS_INPUT_RESIZED, c.width, c.height, 0);
        Push(OS_INPUT_MOUSE_MOVE, 50, 49, 0);
        std::vector<Out> got = Pump();
        ASSERT_FALSE(got.empty());
        if (c.x == 0 && c.y == 0) {
            EXPECT_EQ(got.size(), 1u);   // (0, 0) is where the cursor was: no move
            continue;
        }
        // The first event is the resize, so the move is at index 1.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], (Out{EVENT_MOUSE_MOVE, {NONE, 0, FloatBits(c.x), FloatBits(c.y), 0, 0}}));
    }
}

TEST_F(EvtOsTest, LockedCursorMovesRelativelyAndDropsWheel) {
    Push(OS_INPUT_RESIZED, 200, 100, 0);
    Push(OS_INPUT_MOUSE_MOVE, 20, 59, 0);
    Push(OS_INPUT_BUTTON_DOWN, 20, 59, 0);
    Pump();
    OpenFocusedWindow();
    // A position unlike any pushed one, so the check at the end can tell that the cursor was put
    // back.
    Win32SetCursorPos(7, 9);
    EvtOsLockCursor(0, &queue);
    EXPECT_TRUE(OsInputIsRelativeMouse());
    Push(OS_INPUT_MOUSE_MOVE, 4, -2, 0);
    Push(OS_INPUT_WHEEL, 3, 3, 120);
    Push(OS_INPUT_BUTTON_DOWN, 150, 10, 2);
    Push(OS_INPUT_BUTTON_UP, 150, 10, 2);
    Push(OS_INPUT_BUTTON_UP, 150, 10, 0);   // the lock button: the lock ends
    // The relative move of (4, -2) becomes 4 / 200 and 2 / 100, both 0.02, with y turned upwards.
    // The word of EVENT_CURSOR_LOCK is 0 when the lock begins and 1 when it ends, not the button.
    // The end is reported before the release that causes it.
    EXPECT_EQ(
        Pump(),
        (std::vector<Out>{
            {EVENT_CURSOR_LOCK, {0}},
            {EVENT_MOUSE_LOCKED_MOVE, {NONE, 0, FloatBits(0.02f), FloatBits(0.02f), 1, 0}},
            {EVENT_MOUSE_DOWN, {2, 0, FloatBits(INFINITY), FloatBits(1.0f - 60.0f / 100.0f), 5, 0}},
            {EVENT_MOUSE_UP, {2, 0, FloatBits(0.75f), FloatBits(0.89f), 1, 0}},
            {EVENT_CURSOR_LOCK, {1}},
            {EVENT_MOUSE_UP, {0, 0, FloatBits(0.75f), FloatBits(0.89f), 0, 0}}}));
    EXPECT_FALSE(OsInputIsRelativeMouse());
    Win32Point cursor;
    ASSERT_TRUE(Win32GetCursorPos(&cursor));   // back where the lock began
    EXPECT_EQ(cursor.x, 7);
    EXPECT_EQ(cursor.y, 9);
}

TEST_F(EvtOsTest, CursorLockNeedsHeldButtonAndPlatformLock) {
    Push(OS_INPUT_BUTTON_DOWN, 0, 0, 0);
    Pump();
    EvtOsLockCursor(1, &queue);   // not held
    EvtOsLockCursor(0, &queue);   // the platform refuses: no focused window to park in
    // Neither refusal leaves an event in the queue.
    EXPECT_EQ(Pump(), std::vector<Out>{});
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EvtOsReset();
    // The reset leaves no button held, and asking for a lock then is an assertion. Above, with
    // button 0 held, asking for button 1 merely did nothing.
    EXPECT_EXIT(EvtOsLockCursor(0, &queue), testing::ExitedWithCode(1), "buttonState");
}

TEST_F(EvtOsTest, CaptureLostReleasesLockAndEveryHeldButton) {
    Push(OS_INPUT_RESIZED, 100, 100, 0);
    Push(OS_INPUT_BUTTON_UP, 0, 0, 0);
    Push(OS_INPUT_BUTTON_DOWN, 10, 89, 4);
    Push(OS_INPUT_BUTTON_DOWN, 10, 89, 0);
    Pump();
    OpenFocusedWindow();
    EvtOsLockCursor(4, &queue);
    Push(OS_INPUT_CAPTURE_LOST, 0, 0, 0);
    Push(OS_INPUT_BUTTON_UP, 0, 0, 0);   // already released
    // The lock ends first, then the buttons go in ascending order, 0 before 4, though 4 was
    // pressed first. Both releases carry position (0, 0) rather than the last one, and a held mask
    // of 0, even while button 4 is still to come.
    EXPECT_EQ(Pump(),
              (std::vector<Out>{{EVENT_CURSOR_LOCK, {0}},
                                {EVENT_CURSOR_LOCK, {1}},
                                {EVENT_MOUSE_UP, {0, 0, FloatBits(0), FloatBits(0), 0, 0}},
                                {EVENT_MOUSE_UP, {4, 0, FloatBits(0), FloatBits(0), 0, 0}}}));
    EXPECT_FALSE(OsInputIsRelativeMouse());
}

TEST_F(EvtOsTest, WindowRecordsBecomeTheirEvents) {
    Push(OS_INPUT_APP_ACTIVATE, 0, 0, 7);
    Push(OS_INPUT_APP_ACTIVATE, 0, 0, 0);
    Push(OS_INPUT_FOCUS_LOST, 0, 0, 0);
    Push(OS_INPUT_FOCUS_GAINED, 0, 0, 0);
    Push(OS_INPUT_WINDOW_MOVED, -3, 4, 0);
    Push(OS_INPUT_MOUSE_LEAVE, 0, 0, 0);
    Push(OS_INPUT_DEVICE_CHANGE, 0, 0, 0);
    Push(OS_INPUT_DEVICE_ERROR, 0, 0, 0);
    Push(OS_INPUT_DEVICE_RESET, 0, 0, 0);
    Push(OS_INPUT_CHAR, 0, 0, 0x10041);   // only the code unit is kept
    Push(OS_INPUT_IME_STATUS, 9, 0, 1, 2);
    Push(99, 0, 0, 0);
    // Twelve records give ten events: the device change and the unknown type 99 yield none. Any
    // nonzero activation value, such as 7, becomes 1.
    EXPECT_EQ(Pump(), (std::vector<Out>{{EVENT_ACTIVATE_APP, {1}},
                                        {EVENT_ACTIVATE_APP, {0}},
                                        {EVENT_FOCUS_LOST, {}},
                                        {EVENT_FOCUS_GAINED, {}},
                                        {EVENT_WINDOW_MOVED, {uint32_t(-3), 4}},
                                        {EVENT_MOUSE_LEAVE, {}},
                                        {EVENT_DEVICE_ERROR, {}},
                                        {EVENT_DEVICE_RESET, {}},
                                        {EVENT_CHAR, {0x41, 0, 0}},
                                        {EVENT_IME_STATUS, {9, 1, 2}}}));
    EXPECT_EQ(EvtOsGetImeState(), 1u);
    EXPECT_EQ(EvtOsGetImeMode(), 2u);
}

// Input-method blocks are copied and freed; a block whose stated length runs past its end is
// dropped rather than read beyond it.
TEST_F(EvtOsTest, InputMethodBlocksAreCopiedWithinTheirSize) {
    // Builds a block whose words count up from 0x100, so a word copied to the wrong place shows,
    // and puts the stated length at wordIndex. The block is handed over with its record and is not
    // freed here.
    auto block = [](uint32_t bytes, uint32_t wordIndex, uint32_t stated) {
        auto* data = static_cast<uint32_t*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
        for (uint32_t i = 0; i < bytes / 4; ++i)
            data[i] = 0x100 + i;
        data[wordIndex] = stated;
        return data;
    };
    // The text begins after four words, so 16 + 8 fills the 24 bytes exactly, and the 9 of the
    // next record is one byte too many.
    OsInputTestPushEvent({OS_INPUT_IME_READING, 0, 0, 0, 0, uintptr_t(block(24, 3, 8))});
    OsInputTestPushEvent({OS_INPUT_IME_READING, 0, 0, 0, 0, uintptr_t(block(24, 3, 9))});
    // Here the data begins after eight words: 32 + 4 = 36 just fits. For the next record a 32-bit
    // sum of 32 + 0xFFFFFFFF would wrap to 31 and seem to fit, so the check has to withstand
    // overflow.
    OsInputTestPushEvent({OS_INPUT_IME_CAND_OPENED, 0, 0, 0, 0, uintptr_t(block(36, 7, 4))});
    OsInputTestPushEvent(
        {OS_INPUT_IME_CAND_CHANGED, 0, 0, 0, 0, uintptr_t(block(36, 7, 0xFFFFFFFF))});
    // A composition block states two lengths, in words 6 and 7, and 32 + 4 + 4 = 40 uses it up.
    // Its event is one word longer than the block: a word of 8 stands between the lengths and the
    // data.
    uint32_t* comp = block(40, 6, 4);
    comp[7] = 4;
    OsInputTestPushEvent({OS_INPUT_IME_COMP_STRING, 0, 0, 0, 0, uintptr_t(comp)});
    OsInputTestPushEvent(
        {OS_INPUT_IME_COMP_STRING, 0, 0, 0, 0, uintptr_t(block(40, 7, 0xFFFFFFFC))});
    OsInputTestPushEvent({OS_INPUT_IME_CAND_CLOSED, 0, 0, 0, 0, 0});
    EXPECT_EQ(Pump(),
              (std::vector<Out>{{EVENT_IME_READING, {0x100, 0x101, 0x102, 8, 0x104, 0x105}},
                                {EVENT_IME_CAND_OPENED,
                                 {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 4, 0x108}},
                                {EVENT_IME_COMP_STRING,
                                 {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 4, 4, 8, 0x108, 0x109}},
                                {EVENT_IME_CAND_CLOSED, {}}}));
}

TEST_F(EvtOsTest, QuitRequestIsReportedAndCapsLockIsAsked) {
    OsInputTestRequestQuit();
    EXPECT_TRUE(EvtOsPump(&queue));
    EXPECT_FALSE(EvtOsPump(&queue));
    // The toggle is read from the platform's keyboard state, not from key events: none is pushed
    // here, yet the answer changes. For KEY_A it stays 0.
    EXPECT_EQ(EvtOsIsKeyToggled(KEY_CAPS_LOCK), 0u);
    Win32KeyboardSetToggle(VK_CAPITAL, true);
    EXPECT_EQ(EvtOsIsKeyToggled(KEY_CAPS_LOCK), 1u);
    EXPECT_EQ(EvtOsIsKeyToggled(KEY_A), 0u);
}

// SIGTERM or SIGINT ends the run as closing the window does: the pump reports the quit once.
TEST_F(EvtOsTest, TerminationSignalIsTheWindowsQuit) {
    // Without the handler, raise would end the test process by the signal's default action.
    Win32SignalInstallQuit();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // raise returns only after the handler has run, so the next pump must already see the
        // quit. The second signal needs no new installation.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(EvtOsPump(&queue));
        EXPECT_FALSE(EvtOsPump(&queue));
    }
    Win32SignalRemoveQuit();
}

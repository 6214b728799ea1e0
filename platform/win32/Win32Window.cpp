/*
 * Models windows, message queues, timers, focus, mouse capture and the cursor inside the process,
 * and mirrors them to an SDL display when one can be used. One table under one lock holds the
 * windows, and each window keeps the queue of the thread that created it. Input enters through
 * Win32DeliverInput and is queued; a loop takes it with Win32GetMessage or Win32PeekMessage, may
 * turn key presses into characters with Win32TranslateMessage, and hands it to the window
 * procedure with Win32DispatchMessage. Functions that must call a procedure copy what they need
 * under the lock, release it and then call.
 */
#include "platform/win32/Win32Window.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32Imm.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Signal.h"
#include "platform/win32/Win32WindowInt.h"

// Invariants:
// 1. Every table below is guarded by IWin32Windows::lock; a window procedure is never called
//    while it is held, since procedures call back in.
// 2. Window ids only grow, so a destroyed window's handle never names a later window.
// 3. A window's messages sit in the queue of its creating thread; only that thread takes them.

constexpr int32_t WIN32_HEADLESS_SCREEN_WIDTH = 1024;
constexpr int32_t WIN32_HEADLESS_SCREEN_HEIGHT = 768;
constexpr uint32_t WIN32_BUTTON_FACE = 0xD6D3CE;   // a light warm grey
// Longest single wait in Win32GetMessage. A timer falling due, a display event or a request to end
// does not signal the queue, so the loop has to wake and look; the slice bounds how late it
// notices them.
constexpr uint32_t WIN32_GET_MESSAGE_SLICE_MS = 10;

// One thread's queue. It has no lock of its own: the fields are guarded by the table's lock, which
// wake also waits with.
struct CWin32Queue {
    std::condition_variable wake;
    std::deque<Win32Message> posted;
    // A flag and not a queued message, so that everything in posted goes out first, even what is
    // posted after the request.
    bool quit = false;
    int32_t exitCode = 0;
};

struct CWin32Timer {
    uintptr_t id;
    uint32_t interval;
    // Absolute time in Win32ClockGetMs milliseconds.
    uint64_t due;
};

struct CWin32Window {
    uintptr_t id = 0;
    Win32WndProc proc = nullptr;
    std::u16string title;
    uint32_t style = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uintptr_t userData = 0;
    // Shared with the creating thread, so the queue stays valid for the window even after that
    // thread has ended.
    std::shared_ptr<CWin32Queue> queue;
    // Starts true, so a new window is offered a first WM_PAINT without anyone asking.
    bool invalid = true;
    bool minimised = false;
    bool topmost = false;
    // A one-time request: the WM_MOUSELEAVE it allows also clears it.
    bool trackLeave = false;
    std::vector<CWin32Timer> timers;
    std::vector<uint8_t> shown;   // the presented pixels, width x height x 3, blue first
    // False until the first Win32PresentDib after creation or a change of size;
    // Win32WindowReadPixel returns 0 until then.
    bool presented = false;
    // The display's own window, or null without a display. Win32DestroyWindow frees it.
    void* display = nullptr;
};

struct IWin32Windows {
    std::mutex lock;
    // Ordered by id, so of several windows waiting for a paint or a timer the oldest is served
    // first.
    std::map<uintptr_t, std::unique_ptr<CWin32Window>> windows;
    std::map<std::u16string, Win32WndProc> classes;
    // Starts at 1, which leaves 0 free to mean no window in capture, focus and a null handle.
    uintptr_t nextId = 1;
    uintptr_t capture = 0;
    uintptr_t focus = 0;
    Win32Point cursor = {WIN32_HEADLESS_SCREEN_WIDTH / 2, WIN32_HEADLESS_SCREEN_HEIGHT / 2};
    int32_t cursorCount = 0;
    std::atomic<bool> forceHeadless{false};   // read without the lock
    uint32_t priorityClass = NORMAL_PRIORITY_CLASS;
};

// Built on first use, so it is ready even for a call made while other static objects are still
// being set up.
static IWin32Windows& Win32Windows() {
    static IWin32Windows s_windows;
    return s_windows;
}

// Each thread gets its queue the first time it asks. Windows copy the pointer, so ending the
// thread does not free a queue that a window still uses.
static std::shared_ptr<CWin32Queue>& Win32ThreadQueue() {
    thread_local std::shared_ptr<CWin32Queue> t_queue = std::make_shared<CWin32Queue>();
    return t_queue;
}

// A handle is just the id cast to a pointer and must not be dereferenced. This is what lets a
// stale handle be looked up and fail cleanly.
static uintptr_t Win32HwndId(Win32Hwnd window) {
    return reinterpret_cast<uintptr_t>(window);
}
static Win32Hwnd Win32HwndFromId(uintptr_t id) {
    return reinterpret_cast<Win32Hwnd>(id);
}

// Caller holds the lock.
static CWin32Window* Win32FindWindow(IWin32Windows& table, Win32Hwnd window) {
    auto it = table.windows.find(Win32HwndId(window));
    return it == table.windows.end() ? nullptr : it->second.get();
}

// What `use` returns for the window, under the table's lock; `missing` when there is no such
// window.
template <class T, class F>
static auto Win32OnWindow(Win32Hwnd window, T missing, F&& use) {
    using Result = std::invoke_result_t<F&, CWin32Window&>;
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    CWin32Window* found = Win32FindWindow(table, window);
    // The lock is held while the callback runs and is not recursive, so the callback must not call
    // anything that takes it again, window procedures included. The fallback is converted to the
    // callback's own result type, which lets a caller pass nullptr or 0.
    return found ? use(*found) : Result(missing);
}

// Runs `use` on the window under the table's lock; false when there is no such window.
template <class F>
static bool Win32WithWindow(Win32Hwnd window, F&& use) {
    return Win32OnWindow(window, false, [&](CWin32Window& found) {
        use(found);
        return true;
    });
}

// Copies the procedure out, so that the caller can run it after the lock has been released.
static Win32WndProc Win32FindProc(Win32Hwnd window) {
    return Win32OnWindow(window, nullptr, [](const CWin32Window& found) { return found.proc; });
}

// Display use is decided per call, so a test's forced headless mode holds from its first line.
static bool Win32UseDisplay() {
    // Tested first, so forced headless mode does not even try to start the display.
    if (Win32Windows().forceHeadless)
        return false;
    return Win32SdlStart();
}

bool Win32RegisterClass(const char16_t* className, Win32WndProc proc) {
    if (!className || !proc)
        return false;
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    // An existing name is not replaced: registering it again returns false and the first procedure
    // stays.
    return table.classes.emplace(className, proc).second;
}

// Windows here have no frame, so the client area is the whole window and the rectangle is already
// right.
void Win32AdjustWindowRect(Win32Rect* rect, uint32_t style) {
    (void)rect;
    (void)style;
}

// The window is entered in the table, then its procedure gets WM_CREATE, then the display window
// is made, and last a visible window takes the focus. An unknown class, a refusal in WM_CREATE or
// a window destroyed during it gives a null handle.
Win32Hwnd Win32CreateWindow(const char16_t* className, const char16_t* title, uint32_t style,
                            int32_t x, int32_t y, int32_t width, int32_t height,
                            uintptr_t createParam) {
    IWin32Windows& table = Win32Windows();
    Win32Hwnd handle = nullptr;
    Win32WndProc proc = nullptr;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        auto cls = table.classes.find(className ? className : u"");
        if (cls == table.classes.end())
            return nullptr;
        auto window = std::make_unique<CWin32Window>();
        window->id = table.nextId++;
        window->proc = proc = cls->second;
        window->title = title ? title : u"";
        window->style = style;
        window->x = x;
        window->y = y;
        // Negative sizes become 0 so that the buffer size computed below cannot wrap to a huge
        // number.
        window->width = std::max(width, 0);
        window->height = std::max(height, 0);
        window->minimised = (style & WS_MINIMIZE) != 0;
        // The calling thread's queue, so the window has to be created on the thread whose loop
        // will serve it.
        window->queue = Win32ThreadQueue();
        window->shown.assign((size_t)window->width * window->height * 3, 0);
        handle = Win32HwndFromId(window->id);
        // Entered before WM_CREATE is sent, as the procedure may already use the handle, for
        // instance to set its user data or a timer.
        table.windows.emplace(window->id, std::move(window));
    }
    // Lives on this stack frame: the procedure must copy what it wants to keep.
    Win32CreateStruct create = {createParam, x, y, width, height};
    // A result of -1 refuses the window. It is then destroyed in the normal way, so the procedure
    // still gets WM_DESTROY and can free what it had set up.
    if (proc(handle, WM_CREATE, 0, (intptr_t)&create) == -1) {
        Win32DestroyWindow(handle);
        return nullptr;
    }
    if (!Win32IsWindow(handle))
        return nullptr;   // the procedure destroyed it while being created
    if (Win32UseDisplay()) {
        void* display = Win32SdlCreateWindow(handle, title ? title : u"", x, y, width, height,
                                             (style & WS_VISIBLE) != 0);
        std::lock_guard<std::mutex> hold(table.lock);
        if (CWin32Window* window = Win32FindWindow(table, handle))
            window->display = display;
    }
    if (style & WS_VISIBLE)
        Win32SetFocus(handle);
    return handle;
}

// Runs in three stages: focus and capture are given up under the lock, the procedure is told
// without it, and then the entry is removed under the lock again. The window stays in the table
// during WM_DESTROY, so the handler can still use its handle.
bool Win32DestroyWindow(Win32Hwnd window) {
    IWin32Windows& table = Win32Windows();
    Win32WndProc proc = nullptr;
    bool hadCapture = false;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        if (!found)
            return false;
        proc = found->proc;
        // Cleared without a WM_KILLFOCUS; WM_DESTROY is the notice the window gets.
        if (table.focus == found->id)
            table.focus = 0;
        if (table.capture == found->id) {
            table.capture = 0;
            hadCapture = true;
            if (found->display)
                Win32SdlCaptureMouse(false);
        }
    }
    if (hadCapture)
        proc(window, WM_CAPTURECHANGED, 0, 0);
    proc(window, WM_DESTROY, 0, 0);
    // Declared outside the locked block so that the window and its buffers are freed after the
    // lock is released.
    std::unique_ptr<CWin32Window> gone;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        auto it = table.windows.find(Win32HwndId(window));
        if (it == table.windows.end())
            return true;   // destroyed again from its own WM_DESTROY
        gone = std::move(it->second);
        table.windows.erase(it);
        // Posted messages for this handle are dropped with the window, while those of the thread's
        // other windows keep their order.
        std::deque<Win32Message>& posted = gone->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [window](const Win32Message& m) { return m.window == window; }),
                     posted.end());
    }
    if (gone->display)
        Win32SdlDestroyWindow(gone->display);
    return true;
}

bool Win32IsWindow(Win32Hwnd window) {
    return Win32WithWindow(window, [](const CWin32Window&) {});
}

intptr_t Win32DefWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)lParam;
    switch (message) {
        case WM_CLOSE:
            Win32DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own, so they are masked off
            // first: 0xF063 counts as SC_CLOSE, 0xF060.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    Win32ShowWindow(window, SW_MINIMIZE);
                    break;
                case SC_RESTORE:
                    Win32ShowWindow(window, SW_RESTORE);
                    break;
                case SC_CLOSE:
                    // Posted rather than destroyed here, so the window's procedure meets WM_CLOSE
                    // in its normal loop and can ask the user or refuse.
                    Win32PostMessage(window, WM_CLOSE, 0, 0);
                    break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4)   // Alt+F4 closes the window, as the system menu would
                Win32SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_PAINT:
            // Nobody painted: validate so the queue stops offering WM_PAINT.
            Win32BeginPaint(window);
            Win32EndPaint(window);
            return 0;
    }
    return 0;
}

uintptr_t Win32GetWindowUserData(Win32Hwnd window) {
    return Win32OnWindow(window, 0, [](const CWin32Window& found) { return found.userData; });
}

void Win32SetWindowUserData(Win32Hwnd window, uintptr_t value) {
    Win32WithWindow(window, [&](CWin32Window& found) { found.userData = value; });
}

// Caller holds the lock.
static Win32Message Win32MakeMessage(IWin32Windows& table, Win32Hwnd window, uint32_t message,
                                     uintptr_t wParam, intptr_t lParam) {
    // The time is cut to 32 bits and wraps after about 49.7 days, so times are compared by
    // unsigned difference. The cursor is where it stood when the message was made, which for
    // paints and timers is when they are peeked.
    return {window, message, wParam, lParam, (uint32_t)Win32ClockGetMs(), table.cursor};
}

bool Win32PostMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    CWin32Window* found = Win32FindWindow(table, window);
    if (!found)
        return false;
    // Goes to the queue of the window's own thread, whichever thread is calling.
    found->queue->posted.push_back(Win32MakeMessage(table, window, message, wParam, lParam));
    found->queue->wake.notify_all();
    return true;
}

// Calls the procedure at once on the calling thread, past the queue, even for a window made by
// another thread. Must not be called with the table's lock held. An unknown window gives 0, which
// looks the same as a procedure returning 0.
intptr_t Win32SendMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Win32WndProc proc = Win32FindProc(window);
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// Concerns the calling thread's queue alone. A second request before the first is taken just
// replaces the exit code, so one WM_QUIT arrives.
void Win32PostQuitMessage(int32_t exitCode) {
    IWin32Windows& table = Win32Windows();
    std::shared_ptr<CWin32Queue> queue = Win32ThreadQueue();
    std::lock_guard<std::mutex> hold(table.lock);
    queue->quit = true;
    queue->exitCode = exitCode;
    queue->wake.notify_all();
}

// Caller holds the lock. Posted messages, then the quit request, then a paint, then a timer.
static bool Win32PeekLocked(IWin32Windows& table, CWin32Queue& queue, Win32Message* out,
                            bool remove) {
    if (!queue.posted.empty()) {
        *out = queue.posted.front();
        if (remove)
            queue.posted.pop_front();
        return true;
    }
    if (queue.quit) {
        *out = Win32MakeMessage(table, nullptr, WM_QUIT, (uintptr_t)queue.exitCode, 0);
        // Clearing the flag makes each request yield one WM_QUIT; a peek that does not remove
        // leaves it standing.
        if (remove)
            queue.quit = false;
        return true;
    }
    for (auto& [id, window] : table.windows) {
        // Taking a paint does not clear it: the window stays invalid until Win32BeginPaint. A
        // procedure that skips that call is offered WM_PAINT again and again, and timers, which
        // come later, do not get their turn. Minimised windows are passed over and painted once
        // restored.
        if (window->queue.get() == &queue && window->invalid && !window->minimised) {
            *out = Win32MakeMessage(table, Win32HwndFromId(id), WM_PAINT, 0, 0);
            return true;
        }
    }
    uint64_t now = Win32ClockGetMs();
    for (auto& [id, window] : table.windows) {
        if (window->queue.get() != &queue)
            continue;
        for (CWin32Timer& timer : window->timers) {
            if (now < timer.due)
                continue;
            *out = Win32MakeMessage(table, Win32HwndFromId(id), WM_TIMER, timer.id, 0);
            // Counted from now and not from the missed time, so late ticks merge into one. With an
            // interval of 100 and a due time of 1000, a timer taken at 1250 gives a single message
            // and is next due at 1350.
            if (remove)
                timer.due = now + timer.interval;
            return true;
        }
    }
    return false;
}

static bool Win32PeekInternal(Win32Message* message, bool remove) {
    // Done before the lock is taken, because input arriving through Win32WindowFromDisplay needs
    // the same lock.
    if (Win32UseDisplay())
        Win32SdlPumpEvents();
    // The system asked the program to end: a quit message, after what was posted before, for the
    // thread whose loops serve the display (the program's event loop and its modal boxes).
    if (!Win32SdlIsOtherThread() && Win32SignalTakeQuit())
        Win32PostQuitMessage(0);
    IWin32Windows& table = Win32Windows();
    std::shared_ptr<CWin32Queue> queue = Win32ThreadQueue();
    bool found;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        found = Win32PeekLocked(table, *queue, message, remove);
    }
    // The queue's key state advances as messages are removed, not when they are merely looked at,
    // so each key counts once and Win32KeyChar sees the modifiers that belong to the message in
    // hand.
    if (found && remove)
        Win32KeyboardNoteMessage(message->message, (uint32_t)message->wParam,
                                 (uint32_t)message->lParam);
    return found;
}

bool Win32PeekMessage(Win32Message* message, bool remove) {
    return Win32PeekInternal(message, remove);
}

// Blocks until a message comes. Returns false for WM_QUIT, with the message filled in, so the exit
// code can be read from its wParam.
bool Win32GetMessage(Win32Message* message) {
    IWin32Windows& table = Win32Windows();
    std::shared_ptr<CWin32Queue> queue = Win32ThreadQueue();
    while (!Win32PeekInternal(message, true)) {
        std::unique_lock<std::mutex> hold(table.lock);
        // Checked again under the lock, since a message may have been posted after the peek above
        // failed; without this its signal would be missed and the loop would sleep through a
        // slice.
        if (queue->posted.empty() && !queue->quit)
            queue->wake.wait_for(hold, std::chrono::milliseconds(WIN32_GET_MESSAGE_SLICE_MS));
    }
    return message->message != WM_QUIT;
}

// The character a key-down types: the layout's character for the held modifiers, the control
// characters of Backspace, Tab, Enter and Escape, and Ctrl+letter as its control code.
static char16_t Win32KeyChar(uint32_t vk) {
    // Asks for the key state as of the messages taken so far, not the physical one, which may
    // already be ahead when typing outruns the loop.
    bool ctrl = Win32KeyboardIsQueueKeyDown(VK_CONTROL);
    bool alt = Win32KeyboardIsQueueKeyDown(VK_MENU);
    uint32_t modifiers = 0;
    if (Win32KeyboardIsQueueKeyDown(VK_SHIFT))
        modifiers |= WIN32_KBD_SHIFT;
    if (Win32KeyboardIsToggled(VK_CAPITAL))
        modifiers |= WIN32_KBD_CAPS;
    // Ctrl and Alt held together count as AltGr, which selects the layout's third character.
    if (ctrl && alt)
        modifiers |= WIN32_KBD_ALTGR;
    // The codes of these four keys equal their control characters, Enter being 13 in both, so the
    // cast is the whole conversion.
    switch (vk) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            return (char16_t)vk;
    }
    char16_t ch = Win32KeyboardVkToChar(vk, modifiers, nullptr);
    // Keeping the low five bits gives the control code for either case: c is 0x63 and C is 0x43,
    // and both become 3. AltGr combinations are left out, because they type real characters.
    if (ctrl && !alt && ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')))
        ch = (char16_t)(ch & 0x1F);
    return ch;
}

void Win32TranslateMessage(const Win32Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return;
    char16_t ch = Win32KeyChar((uint32_t)message.wParam);
    // Keys that type nothing, such as the arrows, yield no character message.
    if (!ch)
        return;
    uint32_t charMessage = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    CWin32Window* found = Win32FindWindow(table, message.window);
    if (!found)
        return;
    // Taken before the key's later messages, as the character belongs to this key press.
    found->queue->posted.push_front(
        Win32MakeMessage(table, message.window, charMessage, ch, message.lParam));
}

intptr_t Win32DispatchMessage(const Win32Message& message) {
    // A message without a window, such as WM_QUIT from the queue, has no procedure to go to.
    if (!message.window)
        return 0;
    // The input method code sees the message before the window procedure does.
    Win32ImmNoteDispatch(message);
    return Win32SendMessage(message.window, message.message, message.wParam, message.lParam);
}

// Setting an id that is already running restarts that timer with the new interval rather than
// adding a second. The queue is not signalled: a waiting loop notices a new timer at its next
// slice.
bool Win32SetTimer(Win32Hwnd window, uintptr_t id, uint32_t intervalMs) {
    return Win32WithWindow(window, [&](CWin32Window& found) {
        uint64_t due = Win32ClockGetMs() + intervalMs;
        for (CWin32Timer& timer : found.timers) {
            if (timer.id == id) {
                timer.interval = intervalMs;
                timer.due = due;
                return;
            }
        }
        found.timers.push_back({id, intervalMs, due});
    });
}

// Timer messages are made when the queue is peeked and not stored, so nothing has to be removed
// from the queue. Returns false when the window or the timer does not exist.
bool Win32KillTimer(Win32Hwnd window, uintptr_t id) {
    return Win32OnWindow(window, false, [id](CWin32Window& found) {
        auto& timers = found.timers;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [id](const CWin32Timer& timer) { return timer.id == id; });
        if (it == timers.end())
            return false;
        timers.erase(it);
        return true;
    });
}

// Sets a flag, so any number of calls before the next paint lead to one WM_PAINT.
void Win32InvalidateWindow(Win32Hwnd window) {
    Win32WithWindow(window, [](CWin32Window& found) {
        found.invalid = true;
        found.queue->wake.notify_all();
    });
}

// The flag is cleared when painting starts and not when it ends, so an invalidation made during
// the paint is kept and brings another one.
bool Win32BeginPaint(Win32Hwnd window) {
    return Win32WithWindow(window, [](CWin32Window& found) { found.invalid = false; });
}

void Win32EndPaint(Win32Hwnd window) {
    (void)window;
}

// Paints now instead of waiting for the queue to run dry. The flag is read under the lock and the
// message sent after it, as the paint handler calls back in to validate the window.
void Win32UpdateWindow(Win32Hwnd window) {
    bool invalid;
    {
        IWin32Windows& table = Win32Windows();
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        invalid = found && found->invalid;
    }
    if (invalid)
        Win32SendMessage(window, WM_PAINT, 0, 0);
}

// Three bytes a pixel, with no padding at the end of a row: row y starts at y x width x 3.
struct Win32Dib {
    uint32_t width, height;
    std::vector<uint8_t> bits;
};

Win32Dib* Win32CreateDib(uint32_t width, uint32_t height) {
    // The limit of 16384 a side keeps the buffer at or below 16384 x 16384 x 3 bytes, about 805
    // million.
    if (!width || !height || width > 0x4000 || height > 0x4000)
        return nullptr;
    auto* dib = new Win32Dib{width, height, {}};
    dib->bits.assign((size_t)width * height * 3, 0);
    return dib;
}

void Win32DeleteDib(Win32Dib* dib) {
    delete dib;
}

// The pointer belongs to the bitmap and is valid until Win32DeleteDib.
uint8_t* Win32DibGetBits(Win32Dib* dib) {
    return dib ? dib->bits.data() : nullptr;
}

// Copies the part that fits both the bitmap and the window, from the top left corner. A 100 x 50
// bitmap in an 80 x 60 window copies 50 rows of 240 bytes, and the ten rows below keep what they
// showed.
bool Win32PresentDib(Win32Hwnd window, const Win32Dib* dib) {
    if (!dib)
        return false;
    IWin32Windows& table = Win32Windows();
    void* display = nullptr;
    std::vector<uint8_t> copy;
    int32_t width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        if (!found)
            return false;
        width = found->width;
        height = found->height;
        uint32_t rows = std::min<uint32_t>(dib->height, (uint32_t)height);
        uint32_t rowBytes = std::min<uint32_t>(dib->width, (uint32_t)width) * 3;
        for (uint32_t row = 0; row < rows; ++row)
            memcpy(&found->shown[(size_t)row * width * 3], &dib->bits[(size_t)row * dib->width * 3],
                   rowBytes);
        found->presented = true;
        display = found->display;
        // The display is given its own copy, so that it can be drawn after the lock is released
        // while another thread presents or resizes. Without a display the copy is skipped.
        if (display)
            copy = found->shown;
    }
    if (display)
        Win32SdlPresent(display, copy.data(), width, height);
    return true;
}

bool Win32WindowHasDisplay(Win32Hwnd window) {
    return Win32OnWindow(window, false,
                         [](const CWin32Window& found) { return bool(found.display); });
}

bool Win32GetClientRect(Win32Hwnd window, Win32Rect* rect) {
    return Win32WithWindow(window, [&](const CWin32Window& found) {
        *rect = {0, 0, found.width, found.height};
    });
}

bool Win32GetWindowRect(Win32Hwnd window, Win32Rect* rect) {
    return Win32WithWindow(window, [&](const CWin32Window& found) {
        *rect = {found.x, found.y, found.x + found.width, found.y + found.height};
    });
}

// A window's position is also the origin of its client area, so conversion is one addition, with
// sign 1 towards the screen and -1 back. For a window at 100, 50 the client point 10, 10 is 110,
// 60 on the screen.
static bool Win32OffsetPoint(Win32Hwnd window, Win32Point* point, int32_t sign) {
    if (!point)
        return false;
    return Win32WithWindow(window, [&](const CWin32Window& found) {
        point->x += sign * found.x;
        point->y += sign * found.y;
    });
}

bool Win32ClientToScreen(Win32Hwnd window, Win32Point* point) {
    return Win32OffsetPoint(window, point, 1);
}

bool Win32ScreenToClient(Win32Hwnd window, Win32Point* point) {
    return Win32OffsetPoint(window, point, -1);
}

// Unlike Win32SetWindowPos, this sends no WM_MOVE.
bool Win32MoveWindow(Win32Hwnd window, int32_t x, int32_t y) {
    void* display = nullptr;
    const bool known = Win32WithWindow(window, [&](CWin32Window& found) {
        found.x = x;
        found.y = y;
        display = found.display;
    });
    if (!known)
        return false;
    if (display)
        Win32SdlMoveWindow(display, x, y);
    return true;
}

bool Win32SetWindowPos(Win32Hwnd window, int32_t x, int32_t y, int32_t width, int32_t height) {
    void* display = nullptr;
    bool moved, sized;
    width = std::max(width, 0);
    height = std::max(height, 0);
    {
        IWin32Windows& table = Win32Windows();
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        if (!found)
            return false;
        // Compared before the new values are stored; the results decide which messages go out
        // after the lock is released.
        moved = found->x != x || found->y != y;
        sized = found->width != width || found->height != height;
        found->x = x;
        found->y = y;
        if (sized) {
            found->width = width;
            found->height = height;
            // The old pixels are laid out for the old width, so they are dropped and a full paint
            // is asked for.
            found->shown.assign((size_t)width * height * 3, 0);
            found->presented = false;
            found->invalid = true;
        }
        display = found->display;
    }
    if (display) {
        Win32SdlMoveWindow(display, x, y);
        if (sized)
            Win32SdlResizeWindow(display, width, height);
    }
    // Sent, not posted: the caller's state must see the new placement before this returns.
    if (moved)
        Win32SendMessage(window, WM_MOVE, 0,
                         (intptr_t)((uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16));
    // Width goes in the low 16 bits and height in the high ones: 640 x 480 is 0x01E00280. The
    // casts through uint16_t matter for WM_MOVE above, where a negative x would otherwise spread
    // its sign bits over y: -5, 10 gives 0x000AFFFB.
    if (sized)
        Win32SendMessage(window, WM_SIZE, SIZE_RESTORED,
                         (intptr_t)((uint32_t)(uint16_t)width | (uint32_t)(uint16_t)height << 16));
    return true;
}

uint32_t Win32SetWindowStyle(Win32Hwnd window, uint32_t style) {
    return Win32OnWindow(window, 0u, [style](CWin32Window& found) {
        uint32_t old = found.style;
        constexpr uint32_t kept = WS_VISIBLE | WS_MINIMIZE;
        // The visible and minimised bits stay as they were whatever the caller passes, so a change
        // of style cannot show or hide a window behind Win32ShowWindow's back.
        found.style = (old & kept) | (style & ~kept);
        return old;
    });
}

bool Win32SetWindowTopmost(Win32Hwnd window, bool topmost) {
    return Win32WithWindow(window, [&](CWin32Window& found) { found.topmost = topmost; });
}

bool Win32WindowIsTopmost(Win32Hwnd window) {
    return Win32OnWindow(window, false,
                         [](const CWin32Window& found) { return bool(found.topmost); });
}

// Stores a move that the display has already made. It does not call the display, which would move
// the window a second time, and it sends no WM_MOVE.
void Win32WindowDisplayMoved(Win32Hwnd window, int32_t x, int32_t y) {
    Win32WithWindow(window, [x, y](CWin32Window& found) {
        found.x = x;
        found.y = y;
    });
}

void Win32GetScreenSize(int32_t* width, int32_t* height) {
    if (Win32UseDisplay() && Win32SdlGetScreenSize(width, height))
        return;
    *width = WIN32_HEADLESS_SCREEN_WIDTH;
    *height = WIN32_HEADLESS_SCREEN_HEIGHT;
}

// Returns whether the window was visible before the call, not whether the call worked, so false
// also stands for an unknown window.
bool Win32ShowWindow(Win32Hwnd window, uint32_t command) {
    void* display = nullptr;
    bool wasVisible;
    {
        IWin32Windows& table = Win32Windows();
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        if (!found)
            return false;
        wasVisible = (found->style & WS_VISIBLE) != 0;
        switch (command) {
            case SW_HIDE:
                found->style &= ~WS_VISIBLE;
                break;
            case SW_MINIMIZE:
                found->minimised = true;
                // A minimised window still counts as visible; minimised is what tells the two
                // states apart.
                found->style |= WS_VISIBLE;
                break;
            case SW_RESTORE:
            case SW_SHOWNORMAL:
                // Paints are held back while a window is minimised, so restoring it asks for one.
                if (found->minimised)
                    found->invalid = true;
                found->minimised = false;
                found->style |= WS_VISIBLE;
                break;
        }
        display = found->display;
    }
    if (display)
        Win32SdlShowWindow(display, command);
    return wasVisible;
}

bool Win32IsIconic(Win32Hwnd window) {
    return Win32OnWindow(window, false,
                         [](const CWin32Window& found) { return bool(found.minimised); });
}

bool Win32SetWindowTitle(Win32Hwnd window, const char16_t* title) {
    void* display = nullptr;
    const bool known = Win32WithWindow(window, [&](CWin32Window& found) {
        // Kept even without a display, so Win32WindowGetTitle answers the same in headless mode.
        found.title = title ? title : u"";
        display = found.display;
    });
    if (!known)
        return false;
    if (display)
        Win32SdlSetTitle(display, title ? title : u"");
    return true;
}

// Recorded for Win32WindowGetPriorityClass; the process's scheduling is not touched.
void Win32SetPriorityClass(uint32_t priorityClass) {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    table.priorityClass = priorityClass;
}

uint32_t Win32GetButtonFaceColour() {
    return WIN32_BUTTON_FACE;
}

Win32Hwnd Win32SetCapture(Win32Hwnd window) {
    IWin32Windows& table = Win32Windows();
    uintptr_t previous;
    void* display = nullptr;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        CWin32Window* found = Win32FindWindow(table, window);
        // An unknown or null window leaves the present capture alone; giving it up is the job of
        // Win32ReleaseCapture.
        if (!found)
            return nullptr;
        previous = table.capture;
        table.capture = found->id;
        display = found->display;
    }
    if (display)
        Win32SdlCaptureMouse(true);
    // The former holder is told who takes over, after the lock is released. A window that captures
    // again while holding the capture gets no message.
    if (previous && previous != Win32HwndId(window))
        Win32SendMessage(Win32HwndFromId(previous), WM_CAPTURECHANGED, 0, (intptr_t)window);
    return Win32HwndFromId(previous);
}

bool Win32ReleaseCapture() {
    IWin32Windows& table = Win32Windows();
    uintptr_t previous;
    bool display = false;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        previous = table.capture;
        // Cleared before the message goes out, so a handler that releases the capture once more
        // finds none and the calls do not go round in circles.
        table.capture = 0;
        if (CWin32Window* found = Win32FindWindow(table, Win32HwndFromId(previous)))
            display = found->display != nullptr;
    }
    if (display)
        Win32SdlCaptureMouse(false);
    if (previous)
        Win32SendMessage(Win32HwndFromId(previous), WM_CAPTURECHANGED, 0, 0);
    return true;
}

Win32Hwnd Win32GetCapture() {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    return Win32HwndFromId(table.capture);
}

bool Win32GetCursorPos(Win32Point* point) {
    if (!point)
        return false;
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    *point = table.cursor;
    return true;
}

// Moves the recorded cursor and, with a display, the real one; it queues no mouse message itself.
bool Win32SetCursorPos(int32_t x, int32_t y) {
    {
        IWin32Windows& table = Win32Windows();
        std::lock_guard<std::mutex> hold(table.lock);
        table.cursor = {x, y};
    }
    if (Win32UseDisplay())
        Win32SdlWarpCursor(x, y);
    return true;
}

int32_t Win32ShowCursor(bool show) {
    int32_t count;
    {
        IWin32Windows& table = Win32Windows();
        std::lock_guard<std::mutex> hold(table.lock);
        // A running count and not a switch: the cursor shows while it is 0 or more. Two hides take
        // it from 0 to -2, and one show then leaves it hidden at -1.
        count = table.cursorCount += show ? 1 : -1;
    }
    if (Win32UseDisplay())
        Win32SdlShowCursor(count >= 0);
    return count;
}

// A null window takes the focus away from all windows. Null is also returned when the window is
// unknown or nothing had the focus before.
Win32Hwnd Win32SetFocus(Win32Hwnd window) {
    IWin32Windows& table = Win32Windows();
    uintptr_t previous;
    {
        std::lock_guard<std::mutex> hold(table.lock);
        if (window && !Win32FindWindow(table, window))
            return nullptr;
        previous = table.focus;
        // Set before the messages are sent, so Win32GetFocus called from WM_KILLFOCUS already
        // gives the new window. The loser is told before the winner.
        table.focus = Win32HwndId(window);
    }
    if (previous == Win32HwndId(window))
        return window;
    if (previous)
        Win32SendMessage(Win32HwndFromId(previous), WM_KILLFOCUS, Win32HwndId(window), 0);
    if (window)
        Win32SendMessage(window, WM_SETFOCUS, previous, 0);
    return Win32HwndFromId(previous);
}

Win32Hwnd Win32GetFocus() {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    return Win32HwndFromId(table.focus);
}

// Good for one leave; the window has to ask again afterwards.
bool Win32TrackMouseLeave(Win32Hwnd window) {
    return Win32WithWindow(window, [](CWin32Window& found) { found.trackLeave = true; });
}

// Takes effect from the next call that asks about the display. Windows that already have a display
// window keep it.
void Win32WindowSetHeadless(bool headless) {
    Win32Windows().forceHeadless = headless;
}

bool Win32WindowIsHeadless() {
    return !Win32UseDisplay();
}

static bool Win32IsMouseMessage(uint32_t message) {
    // The wheel's code lies inside this range but is left out, because its lParam carries screen
    // coordinates and not client ones.
    return message >= WM_MOUSEMOVE && message <= WM_XBUTTONDBLCLK && message != WM_MOUSEWHEEL;
}

static bool Win32IsKeyMessage(uint32_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

// Input as the system delivers it: key messages move the physical key state, client-relative
// mouse messages move the cursor and go to the capturing window when there is one, and leaving
// a window with a leave request queues its WM_MOUSELEAVE.
static bool Win32DeliverInput(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    CWin32Window* target = Win32FindWindow(table, window);
    if (!target)
        return false;
    if (Win32IsKeyMessage(message)) {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // The physical key state changes on arrival, ahead of the queue's state, which follows
        // when the message is taken.
        Win32KeyboardSetAsyncKey((uint32_t)wParam, down);
    } else if (message == WM_MOUSELEAVE) {
        // Nobody asked for the notice, so it is dropped; the result is still true, as the window
        // exists.
        if (!target->trackLeave)
            return true;
        target->trackLeave = false;
    } else if (Win32IsMouseMessage(message)) {
        // Read as signed 16-bit values, since a drag may go left of or above the window.
        int32_t screenX = target->x + Win32LoShort((uint32_t)lParam);
        int32_t screenY = target->y + Win32HiShort((uint32_t)lParam);
        table.cursor = {screenX, screenY};
        CWin32Window* capture = Win32FindWindow(table, Win32HwndFromId(table.capture));
        if (capture && capture != target) {
            target = capture;
            window = Win32HwndFromId(capture->id);
            // The point is expressed again relative to the capturing window. A move at 10, 20 in a
            // window at 100, 100 is 110, 120 on the screen, and becomes -190, -80 for a capturing
            // window at 300, 200.
            lParam = (intptr_t)Win32MakeLong(screenX - capture->x, screenY - capture->y);
        }
    } else if (message == WM_MOUSEWHEEL) {
        table.cursor = {Win32LoShort((uint32_t)lParam), Win32HiShort((uint32_t)lParam)};
    }
    // Made after the cursor was updated, so the message carries the new position.
    target->queue->posted.push_back(Win32MakeMessage(table, window, message, wParam, lParam));
    target->queue->wake.notify_all();
    return true;
}

bool Win32WindowInject(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Win32DeliverInput(window, message, wParam, lParam);
}

// The result is dropped: input for a window that has gone in the meantime is simply lost.
void Win32WindowFromDisplay(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Win32DeliverInput(window, message, wParam, lParam);
}

uint32_t Win32WindowReadPixel(Win32Hwnd window, int32_t x, int32_t y) {
    return Win32OnWindow(window, 0u, [x, y](const CWin32Window& found) {
        // Outside the window, or before anything was presented, the answer is 0, which is also
        // black.
        if (!found.presented || x < 0 || y < 0 || x >= found.width || y >= found.height)
            return 0u;
        const uint8_t* pixel = &found.shown[((size_t)y * found.width + x) * 3];
        // Blue is stored first, so the bytes 0x10, 0x20, 0x30 are returned as 0x302010, with red
        // on top.
        return (uint32_t)pixel[2] << 16 | (uint32_t)pixel[1] << 8 | pixel[0];
    });
}

uint32_t Win32WindowCount() {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    return (uint32_t)table.windows.size();
}

void Win32WindowGetTitle(Win32Hwnd window, char16_t* dest, uint32_t chars) {
    if (!dest || !chars)
        return;
    // The title is copied under the lock and written out after it. An unknown window leaves an
    // empty string in dest.
    std::u16string title = Win32OnWindow(window, std::u16string(),
                                         [](const CWin32Window& found) { return found.title; });
    // The size counts the terminator, so with 8 units at most 7 of the title fit, and with 1 the
    // result is empty.
    size_t count = std::min<size_t>(title.size(), chars - 1);
    memcpy(dest, title.data(), count * sizeof(char16_t));
    dest[count] = 0;
}

bool Win32WindowHasTimer(Win32Hwnd window, uintptr_t id) {
    return Win32OnWindow(window, false, [id](const CWin32Window& found) {
        return std::any_of(found.timers.begin(), found.timers.end(),
                           [id](const CWin32Timer& timer) { return timer.id == id; });
    });
}

uint32_t Win32WindowGetStyle(Win32Hwnd window) {
    return Win32OnWindow(window, 0, [](const CWin32Window& found) { return found.style; });
}

uint32_t Win32WindowGetPriorityClass() {
    IWin32Windows& table = Win32Windows();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.priorityClass;
}
